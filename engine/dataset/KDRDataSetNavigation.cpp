// TKDRDataSet: record fetching, bookmarks, record numbers and the record
// count, answered by the cursor. Each fetch reads one record into the buffer
// the framework hands in; record numbers go through the cursor to the table
// core, which counts along the active index.
#include <cstring>

#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRDataSetCursorHelpers.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {

namespace {

// Ties the framework's record buffers to the cursor through seven bytes at FBookmarkOffset: six of
// record ID, then one flag byte. GetRecord stamps them after each successful fetch, and
// InternalSetToRecord and GetRecNo read the ID back to put the cursor on the record a buffer
// shows. The cursor reads into whatever FCurrentRecordBuffer points at, so a method that borrows
// it for another buffer has to put the old pointer back. GetRecNo and BookmarkValid also move the
// position, and do so under a position guard.
constexpr int32_t BookmarkSize = 7;

}  // namespace

plat::TGetResult TKDRDataSet::GetRecord(plat::TRecordBuffer Buffer, plat::TGetMode GetMode, bool DoCheck) {
  TKDRCursor& cursor = Cursor(10041);
  TKDRGetRecordMode mode = grmCurrent;
  if (GetMode == plat::TGetMode::gmNext) mode = grmNext;
  else if (GetMode == plat::TGetMode::gmPrior) mode = grmPrior;
  // Must be set before the fetch, which writes through this pointer; unlike in GetCurrentRecord it
  // stays set afterwards.
  cursor.FCurrentRecordBuffer = Buffer;
  const TKDRGetRecordResult result = cursor.GetRecordBuffer(mode);
  switch (result) {
    case grrOK:
      // Taken after the fetch, because a move to the next or prior record changes CurrentRecordID.
      KDRStoreRecordID(Buffer + cursor.FBookmarkOffset, cursor.CurrentRecordID);
      Buffer[cursor.FBookmarkOffset + 6] = static_cast<uint8_t>(plat::TBookmarkFlag::bfCurrent);
      // Buffers are reused, so a calculated field the handler leaves alone would otherwise show
      // the value of an earlier record.
      ClearCalcFields(Buffer);
      GetCalcFields(Buffer);
      return plat::TGetResult::grOK;
    case grrBOF: return plat::TGetResult::grBOF;
    case grrEOF: return plat::TGetResult::grEOF;
    default:
      if (DoCheck) throw EKDRException(10026, "Cannot retrieve record");
      return plat::TGetResult::grError;
  }
}

// Reads the active record again into the caller's buffer, adding neither bookmark bytes nor
// calculated fields. A record still being inserted is refused by its flag, since there is nothing
// stored to read.
bool TKDRDataSet::GetCurrentRecord(plat::TRecordBuffer Buffer) {
  if (FHandle == nullptr) return false;
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != plat::TBookmarkFlag::bfCurrent) return false;
  // grmCurrent reads wherever the cursor stands, which need not be the active record.
  UpdateCursorPos();
  uint8_t* previous = FHandle->FCurrentRecordBuffer;
  FHandle->FCurrentRecordBuffer = Buffer;
  TKDRGetRecordResult result;
  try {
    result = FHandle->GetRecordBuffer(grmCurrent);
  } catch (...) {
    // Restored on the failing path too, or the cursor would go on writing into a buffer the caller
    // may have released.
    FHandle->FCurrentRecordBuffer = previous;
    throw;
  }
  FHandle->FCurrentRecordBuffer = previous;
  return result == grrOK;
}

void TKDRDataSet::InternalFirst() { Cursor(10044).InternalFirst(); }

void TKDRDataSet::InternalLast() { Cursor(10045).InternalLast(); }

void TKDRDataSet::InternalSetToRecord(plat::TRecordBuffer Buffer) {
  const TKDRCursor& cursor = Cursor(10046);
  if (Buffer == nullptr) throw EKDRException(10047, "Nil pointer occured");
  // An inserted record is nowhere yet: the cursor stays where it was.
  if (Buffer[cursor.FBookmarkOffset + 6] == static_cast<uint8_t>(plat::TBookmarkFlag::bfInserted)) return;
  plat::TBookmark bookmark;
  bookmark.assign(Buffer + cursor.FBookmarkOffset, Buffer + cursor.FBookmarkOffset + 6);
  InternalGotoBookmark(bookmark);
}

// Only sets the position and reads nothing, so a bookmark whose record is gone shows up at the
// next fetch, not here.
void TKDRDataSet::InternalGotoBookmark(const plat::TBookmark& Bookmark) {
  if (Bookmark.size() < 6) throw EKDRException(10037, "Nil pointer occured");
  TKDRCursor& cursor = Cursor(10038);
  cursor.CurrentRecordID = KDRRecordIDAt(Bookmark.data());
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
}

void TKDRDataSet::GetBookmarkData(plat::TRecordBuffer Buffer, plat::TBookmark& Data) {
  if (Buffer == nullptr) throw EKDRException(10034, "Nil pointer occured");
  const TKDRCursor& cursor = Cursor(10036);
  // The seventh byte stays zero: the flag belongs to the buffer and does not travel with the
  // bookmark.
  Data.assign(BookmarkSize, 0);
  std::memcpy(Data.data(), Buffer + cursor.FBookmarkOffset, 6);
}

void TKDRDataSet::SetBookmarkData(plat::TRecordBuffer Buffer, const plat::TBookmark& Data) {
  const TKDRCursor& cursor = Cursor(10058);
  if (Buffer == nullptr) throw EKDRException(10061, "Nil pointer occured");
  if (Data.size() < 6) return;
  std::memcpy(Buffer + cursor.FBookmarkOffset, Data.data(), 6);
}

plat::TBookmarkFlag TKDRDataSet::GetBookmarkFlag(plat::TRecordBuffer Buffer) {
  if (Buffer == nullptr) throw EKDRException(10059, "Nil pointer occured");
  const uint8_t flag = Buffer[Cursor(10060).FBookmarkOffset + 6];
  // Any byte outside 1 to 3 counts as bfCurrent, so a buffer filled with 0xAA reads as a current
  // record.
  return flag >= 1 && flag <= 3 ? static_cast<plat::TBookmarkFlag>(flag) : plat::TBookmarkFlag::bfCurrent;
}

void TKDRDataSet::SetBookmarkFlag(plat::TRecordBuffer Buffer, plat::TBookmarkFlag Value) {
  const TKDRCursor& cursor = Cursor(10057);
  if (Buffer == nullptr) throw EKDRException(10057, "Nil pointer occured");
  if (static_cast<uint8_t>(Value) <= 3) Buffer[cursor.FBookmarkOffset + 6] = static_cast<uint8_t>(Value);
}

// Two full bookmarks compare by the cursor's record order. A missing one sorts after a full one,
// and two missing ones are equal.
int32_t TKDRDataSet::CompareBookmarks(const plat::TBookmark& Bookmark1, const plat::TBookmark& Bookmark2) {
  TKDRCursor& cursor = Cursor(10063);
  const bool has1 = Bookmark1.size() >= 6;
  const bool has2 = Bookmark2.size() >= 6;
  if (has1 && has2) return cursor.CompareRecordsOrder(KDRRecordIDAt(Bookmark1.data()), KDRRecordIDAt(Bookmark2.data()));
  if (has1) return -1;
  return has2 ? 1 : 0;
}

// Tests a bookmark by fetching its record into a scratch buffer; the visible record and the
// cursor's place are kept.
bool TKDRDataSet::BookmarkValid(const plat::TBookmark& Bookmark) {
  if (FHandle == nullptr || Bookmark.size() < 6) return false;
  TKDRCursor& cursor = *FHandle;
  CursorPosChanged();
  uint8_t* previous = cursor.FCurrentRecordBuffer;
  uint8_t* scratch = cursor.AllocateRecordBuffer();
  struct TRestore {
    TKDRCursor& Cursor;
    uint8_t* Previous;
    uint8_t*& Scratch;
    ~TRestore() {
      Cursor.FCurrentRecordBuffer = Previous;
      Cursor.FreeRecordBuffer(Scratch);
    }
  } restore{cursor, previous, scratch};
  // Declared after restore and so destroyed before it: the position goes back first, then the
  // buffer pointer, and the scratch buffer is freed last.
  TKDRCursorPositionGuard position(cursor);
  cursor.FCurrentRecordBuffer = scratch;
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
  cursor.CurrentRecordID = KDRRecordIDAt(Bookmark.data());
  return cursor.GetRecordBuffer(grmCurrent) == grrOK;
}

int32_t TKDRDataSet::GetRecordCount() {
  if (!GetActive()) return 0;
  const int64_t count = Cursor(10056).GetRecordCount();
  // The cursor counts in 64 bits; 3,000,000,000 records are reported as 2,147,483,647.
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

int32_t TKDRDataSet::GetRecNo() {
  TKDRCursor& cursor = Cursor(10043);
  if (GetState() == plat::TDataSetState::dsInsert) return -1;
  // While fields are calculated, the record in question lies in CalcBuffer and not in the active
  // buffer.
  plat::TRecordBuffer buffer =
      GetState() == plat::TDataSetState::dsCalcFields ? CalcBuffer() : (IsEmpty() ? nullptr : ActiveBuffer());
  if (buffer == nullptr) return -1;
  TKDRCursorPositionGuard position(cursor);
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
  cursor.CurrentRecordID = KDRRecordIDAt(buffer + cursor.FBookmarkOffset);
  const int64_t recNo = cursor.GetRecNo();
  return recNo > INT32_MAX ? INT32_MAX : static_cast<int32_t>(recNo);
}

void TKDRDataSet::SetRecNo(int32_t Value) {
  // Has to come first: pending edits are settled before the cursor leaves their record.
  CheckBrowseMode();
  TKDRCursor& cursor = Cursor(10042);
  DoBeforeScroll();
  cursor.SetRecNo(Value);
  // SetRecNo moves only the cursor; Resync reloads the framework's buffers around the new place.
  Resync(plat::rmCenter);
  DoAfterScroll();
}

void TKDRDataSet::InitRecord(plat::TRecordBuffer Buffer) {
  plat::TDataSet::InitRecord(Buffer);
  const TKDRCursor& cursor = Cursor(10054);
  // This flag makes InternalSetToRecord leave the cursor where it is, so the placeholder ID stored
  // next is not used as a position.
  Buffer[cursor.FBookmarkOffset + 6] = static_cast<uint8_t>(plat::TBookmarkFlag::bfInserted);
  KDRStoreRecordID(Buffer + cursor.FBookmarkOffset, TKDRPageItemID{-1, 0xFFFF});
}

void TKDRDataSet::InternalInitRecord(plat::TRecordBuffer Buffer) { Cursor(10054).InternalInitRecord(Buffer, true); }

void TKDRDataSet::InternalRefresh() {
  // A filter callback may answer differently now: its records are tested again.
  if (GetActive() && GetFiltered() && GetOnFilterRecord() && FHandle != nullptr) FHandle->DisableRecordBitmap();
}

}  // namespace kdr
