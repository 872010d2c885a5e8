// TKDRDataSet: the write side. Insert, edit, cancel, delete and post hand the
// state buffer to the cursor, and the error the cursor reports afterwards in
// FErrorCode comes back as EKDREngineError; BLOB values are read and written
// through TKDRBLOBStream on the cursor's engine streams.
//
// The record as editing began is kept in FEditRecordBuffer, owned by the
// dataset. A post hands the cursor a copy of it in the cursor's own edit
// buffer, so that each buffer has one owner.
#include <cstring>

#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRDataSetBLOBStream.h"
#include "engine/dataset/KDRDataSetCursorHelpers.h"
#include "engine/dataset/KDRLocalEngineErrors.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {

namespace {

using plat::TDataSetState;

// Carries edits from the dataset to its cursor. Edit, cancel, delete and post point the cursor's
// FCurrentRecordBuffer at a dataset buffer, call the cursor's counterpart and then raise what it
// left in FErrorCode. InternalEdit keeps a before image that InternalPost requires and
// InternalCancel drops. For BLOBs, CreateBlobStream builds a TKDRBLOBStream, which calls back into
// CreateCursorBlobStream to open and CloseBlob to close.
constexpr const char* NilPointerText = "Nil pointer occured";
constexpr const char* NotOpenedText = "Dataset is not opened";
constexpr const char* NotEditingText = "Dataset is not in insert or edit mode";
constexpr const char* ReadOnlyText = "Dataset is in read only mode";

bool IsEditing(TDataSetState State) { return State == TDataSetState::dsEdit || State == TDataSetState::dsInsert; }

void RaiseReported(const TKDRCursor& Cursor) { RaiseCursorError(Cursor.FErrorCode, Cursor.FErrorMessage); }

TKDRBLOBOpenMode CursorOpenMode(plat::TBlobStreamMode Mode) {
  switch (Mode) {
    case plat::TBlobStreamMode::bmWrite: return bomWrite;
    case plat::TBlobStreamMode::bmReadWrite: return bomReadWrite;
    default: return bomRead;
  }
}

}  // namespace

void TKDRDataSet::SetActive(bool Value) {
  // The cancel has to come before the base class deactivates the dataset, because InternalCancel
  // still needs the cursor and the state buffer.
  if (!Value && IsEditing(GetState())) InternalCancel();
  plat::TDataSet::SetActive(Value);
}

void TKDRDataSet::InternalInsert() {
  if (!FReadOnly && FHandle != nullptr) FHandle->InternalInsert();
}

void TKDRDataSet::InternalEdit() {
  if (FReadOnly) return;
  TKDRCursor& cursor = Cursor(10065);
  plat::TRecordBuffer active = ActiveBuffer();
  if (active == nullptr) throw EKDRException(10067, NilPointerText);
  FreeEditRecordBuffer();
  FEditRecordBuffer = cursor.AllocateRecordBuffer();
  // The copy is taken before the cursor's InternalEdit runs, so it holds the record as it was
  // before any change.
  std::memcpy(FEditRecordBuffer, active, static_cast<size_t>(cursor.FRecordSize));
  cursor.FCurrentRecordBuffer = active;
  try {
    cursor.InternalEdit();
    RaiseReported(cursor);
  } catch (...) {
    // A refused edit leaves no before image behind, whether the cursor threw or only reported an
    // error code.
    FreeEditRecordBuffer();
    throw;
  }
}

void TKDRDataSet::InternalAddRecord(plat::TRecordBuffer Buffer, bool /*Append*/) {
  if (!GetActive()) throw EKDRException(10075, NotOpenedText);
  if (GetState() != TDataSetState::dsInsert) throw EKDRException(10076, NotEditingText);
  if (FReadOnly) throw EKDRException(10077, ReadOnlyText);
  TKDRCursor& cursor = Cursor(10078);
  cursor.FCurrentRecordBuffer = Buffer;
  cursor.InternalPost(true);
  RaiseReported(cursor);
}

void TKDRDataSet::InternalCancel() {
  TKDRCursor& cursor = Cursor(10066);
  FreeEditRecordBuffer();
  cursor.FCurrentRecordBuffer = CurrentStateBuffer();
  cursor.InternalCancel(GetState() == TDataSetState::dsInsert);
  RaiseReported(cursor);
}

void TKDRDataSet::InternalDelete() {
  if (!GetActive()) throw EKDRException(10068, NotOpenedText);
  if (FReadOnly) throw EKDRException(10069, ReadOnlyText);
  TKDRCursor& cursor = Cursor(10070);
  plat::TRecordBuffer active = ActiveBuffer();
  if (active == nullptr) throw EKDRException(10071, NilPointerText);
  cursor.FCurrentRecordBuffer = active;
  cursor.InternalDelete();
  RaiseReported(cursor);
}

void TKDRDataSet::InternalPost() {
  plat::TDataSet::InternalPost();
  if (!GetActive()) throw EKDRException(10029, NotOpenedText);
  if (!IsEditing(GetState())) throw EKDRException(10030, NotEditingText);
  if (FReadOnly) throw EKDRException(10032, ReadOnlyText);
  TKDRCursor& cursor = Cursor(10048);
  const bool inserting = GetState() == TDataSetState::dsInsert;
  cursor.FCurrentRecordBuffer = CurrentStateBuffer();
  if (!inserting) {
    // Only InternalEdit fills this buffer, so a post in edit state without it has no before image
    // to hand over.
    if (FEditRecordBuffer == nullptr) throw EKDRException(10048, NilPointerText);
    // The cursor's before image is its own copy: the dataset frees its buffer
    // after a successful post, the cursor frees its buffer itself.
    if (cursor.FEditRecordBuffer == nullptr) cursor.FEditRecordBuffer = cursor.AllocateRecordBuffer();
    std::memcpy(cursor.FEditRecordBuffer, FEditRecordBuffer, static_cast<size_t>(cursor.FRecordSize));
  }
  cursor.InternalPost(inserting);
  // Must run before RaiseReported, which may throw. After a failed post the before image stays, so
  // the record can be corrected and posted again without meeting the null check above.
  if (!inserting && cursor.FErrorCode == 0) FreeEditRecordBuffer();
  RaiseReported(cursor);
}

// ---------------------------------------------------------------- BLOB access

std::unique_ptr<plat::TStream> TKDRDataSet::CreateBlobStream(plat::TField* Field, plat::TBlobStreamMode Mode) {
  // Runs before the wrapper's own read-only check, so callers coming through here get 10107, while
  // constructing TKDRBLOBStream directly gives 10106.
  if (Mode != plat::TBlobStreamMode::bmRead && FReadOnly) throw EKDRException(10107, ReadOnlyText);
  auto stream = std::make_unique<TKDRBLOBStream>(Field, Mode);
  if (stream->HasEngineStream()) return stream;
  if (Mode != plat::TBlobStreamMode::bmRead)
    throw EKDRException(10109, "Cannot open BLOB field '%s' for writing: the record cannot be read",
                        {Field->GetFieldName()});
  // The flag stops recursion: if Refresh leads to another BLOB read that gets no engine stream,
  // that inner call skips the refresh and returns its empty stream.
  if (!FIsRefreshing) {
    FIsRefreshing = true;
    try {
      Refresh();
    } catch (...) {
      FIsRefreshing = false;
      throw;
    }
    FIsRefreshing = false;
  }
  // The stream is not reopened after the refresh, so this caller still reads nothing; a new call
  // is needed to see the value.
  return stream;
}

TKDRStream* TKDRDataSet::CreateCursorBlobStream(plat::TField* Field, plat::TBlobStreamMode Mode) {
  TKDRCursor& cursor = Cursor(10108);
  const TDataSetState state = GetState();
  if (Mode != plat::TBlobStreamMode::bmRead && !IsEditing(state))
    throw EKDRException(10111, "Dataset not in edit or insert mode");
  plat::TRecordBuffer buffer = CurrentStateBuffer();
  // Guards unwind in reverse order: the position is restored first and the buffer pointer last,
  // also when opening the stream throws.
  TKDRCursorBufferGuard pointed(cursor, buffer);
  // The cursor counts fields from 0 and the dataset from 1, so field number 1 becomes 0; CloseBlob
  // subtracts the same 1 to reach the same field.
  const int32_t fieldNo = Field->GetFieldNo() - 1;
  // Without a buffer there is no record id to read, so the call passes the insert flag and returns
  // before the id is loaded.
  if (buffer == nullptr) return cursor.InternalCreateBlobStream(true, false, fieldNo, CursorOpenMode(Mode), false);
  TKDRCursorPositionGuard position(cursor);
  // The cursor may stand on another record than the one shown, so the id comes from the buffer
  // itself: bytes 05 00 00 00 02 00 give page 5, item 2.
  cursor.CurrentRecordID = KDRRecordIDAt(buffer + cursor.FBookmarkOffset);
  return cursor.InternalCreateBlobStream(state == TDataSetState::dsInsert, state == TDataSetState::dsEdit, fieldNo,
                                         CursorOpenMode(Mode), state == TDataSetState::dsBrowse);
}

void TKDRDataSet::CloseBlob(plat::TField* Field) {
  TKDRCursor& cursor = Cursor(10108);
  TKDRCursorBufferGuard pointed(cursor, CurrentStateBuffer());
  cursor.InternalCloseBLOB(Field->GetFieldNo() - 1);
}

}  // namespace kdr
