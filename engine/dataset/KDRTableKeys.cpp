// TKDRTable: key search and ranges on the active index. The caller fills a
// key buffer with values of the index columns, through the field objects in
// the key-editing state, and the cursor positions on the matching record
// (FindKey, GotoKey, FindNearest, GotoNearest) or shows only the records
// between two such buffers (SetRange, ApplyRange, CancelRange).
//
// Key header of a key buffer, at the cursor's FKeyOffset:
//   offset 0, 1 byte   Modified: values were set since the buffer was cleared
//   offset 1, 1 byte   Exclusive: search strictly after the key; for a range
//                      bound, the bound itself is left out
//   offset 2, 4 bytes  FieldCount (int32, little-endian): leading index
//                      columns that take part, 0 for all of them
#include <cstring>

#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRDiskLocks.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

// Each key operation works on one of several key buffers, chosen by kind: lookup, range start and
// end as edited, range start and end as applied, and a saved copy for undo. Editing points
// FKeyBuffer at one of them and puts the dataset in dsSetKey, so that the index fields write
// there. A search copies the lookup buffer into the cursor, while a range compares the edited pair
// with the applied pair and reaches the cursor only if they differ. A master link drives the same
// range buffers with the master's field values.
TKDRTableWaits KDRTableWaits;

namespace {

using plat::TDataSetState;

constexpr const char* NilPointerText = "Nil pointer occured";


}  // namespace

// ---------------------------------------------------------------- key header

bool TKDRTable::KeyModified(const uint8_t* Buffer) const { return Buffer[FHandle->FKeyOffset] != 0; }
void TKDRTable::SetKeyModified(uint8_t* Buffer, bool Value) const { Buffer[FHandle->FKeyOffset] = Value ? 1 : 0; }
bool TKDRTable::KeyExclusiveOf(const uint8_t* Buffer) const { return Buffer[FHandle->FKeyOffset + 1] != 0; }
int32_t TKDRTable::KeyFieldCountOf(const uint8_t* Buffer) const { return le::LoadI32(Buffer + FHandle->FKeyOffset + 2); }
void TKDRTable::SetKeyFieldCountOf(uint8_t* Buffer, int32_t Value) const { le::StoreI32(Buffer + FHandle->FKeyOffset + 2, Value); }

// Code ends up only in the exception for a table without a cursor; a wrong state is reported
// through DatabaseError without it.
void TKDRTable::CheckKeyEditing(int32_t Code) const {
  if (FHandle == nullptr) throw EKDRException(Code, NilPointerText);
  if (GetState() != TDataSetState::dsSetKey) plat::DatabaseError("Dataset not in edit or insert mode", this);
}

bool TKDRTable::GetKeyExclusive() const {
  CheckKeyEditing(10282);
  return KeyExclusiveOf(FKeyBuffer);
}

void TKDRTable::SetKeyExclusive(bool Value) {
  CheckKeyEditing(10283);
  FKeyBuffer[FHandle->FKeyOffset + 1] = Value ? 1 : 0;
}

int32_t TKDRTable::GetKeyFieldCount() const {
  CheckKeyEditing(10284);
  return KeyFieldCountOf(FKeyBuffer);
}

void TKDRTable::SetKeyFieldCount(int32_t Value) {
  CheckKeyEditing(10285);
  SetKeyFieldCountOf(FKeyBuffer, Value);
}

plat::TField* TKDRTable::GetIndexField(int32_t Index) const {
  if (Index < 0 || Index >= FIndexFieldCount) plat::DatabaseError("Field index out of range", this);
  // The map holds field numbers that count from 1, hence the minus one when the field definitions
  // are indexed below: an entry of 3 means the definition at position 2.
  const int32_t fieldNo = FIndexFieldMap[static_cast<size_t>(Index)];
  plat::TField* field = FieldByNumber(fieldNo);
  if (field == nullptr)
    plat::DatabaseErrorFmt("Cannot access index field '%s'",
                           {const_cast<TKDRTable*>(this)->GetFieldDefs()[fieldNo - 1].Name}, this);
  return field;
}

void TKDRTable::SetIndexField(int32_t Index, const plat::TField& Value) { GetIndexField(Index)->Assign(Value); }

// ---------------------------------------------------------------- key editing

void TKDRTable::BeginKeyEdit(int32_t Kind, bool Clear) {
  CheckBrowseMode();
  TKDRCursor& cursor = Cursor(10286);
  FKeyBuffer = FKeyBuffers[static_cast<size_t>(Kind)];
  // The copy is taken before the buffer is cleared, so Cancel after SetKey brings back the key
  // that was there before, not an empty one.
  std::memcpy(FKeyBuffers[kiSaved], FKeyBuffer, static_cast<size_t>(cursor.FKeyBufferSize));
  if (Clear) PrepareKeyBuffer(FKeyBuffer);
  SetState(TDataSetState::dsSetKey);
  // Editing an already modified key starts out as modified, so a Post without further changes
  // keeps the flag.
  SetModified(KeyModified(FKeyBuffer));
  DataEvent(plat::TDataEvent::deDataSetChange, 0);
}

void TKDRTable::EndKeyEdit(bool Commit) {
  // Sent while the state is still dsSetKey and before the modified flag is read, so a value that a
  // listener writes in response still belongs to this key.
  DataEvent(plat::TDataEvent::deCheckBrowseMode, 0);
  TKDRCursor& cursor = Cursor(10288);
  if (Commit) SetKeyModified(FKeyBuffer, GetModified());
  else std::memcpy(FKeyBuffer, FKeyBuffers[kiSaved], static_cast<size_t>(cursor.FKeyBufferSize));
  SetState(TDataSetState::dsBrowse);
  DataEvent(plat::TDataEvent::deDataSetChange, 0);
}

void TKDRTable::SetKey() { BeginKeyEdit(kiLookup, true); }
void TKDRTable::EditKey() { BeginKeyEdit(kiLookup, false); }
void TKDRTable::SetRangeStart() { BeginKeyEdit(kiRangeStartEdit, true); }
void TKDRTable::SetRangeEnd() { BeginKeyEdit(kiRangeEndEdit, true); }
void TKDRTable::EditRangeStart() { BeginKeyEdit(kiRangeStartEdit, false); }
void TKDRTable::EditRangeEnd() { BeginKeyEdit(kiRangeEndEdit, false); }

// The inherited Post runs first; the state is then tested again, and only a key edit is left to
// finish here. Cancel follows the same order.
void TKDRTable::Post() {
  TKDRDataSet::Post();
  if (GetState() == TDataSetState::dsSetKey) EndKeyEdit(true);
}

void TKDRTable::Cancel() {
  TKDRDataSet::Cancel();
  if (GetState() == TDataSetState::dsSetKey) EndKeyEdit(false);
}

// Values go to the leading index columns in order. Two values on a three-column index give a
// FieldCount of 2, so the third column takes no part; an empty list gives 0, which counts as all
// columns. More values than index columns raise the error of GetIndexField, and the previous state
// is restored before it goes on.
void TKDRTable::FillKeyFields(int32_t Kind, const std::vector<plat::Variant>& Values) {
  if (!HasActiveIndex()) plat::DatabaseError("No index currently active", this);
  Cursor(10289);
  const TDataSetState saved = SetTempState(TDataSetState::dsSetKey);
  try {
    FKeyBuffer = PrepareKeyBuffer(FKeyBuffers[static_cast<size_t>(Kind)]);
    for (size_t i = 0; i < Values.size(); ++i) GetIndexField(static_cast<int32_t>(i))->SetAsVariant(Values[i]);
    SetKeyFieldCountOf(FKeyBuffer, static_cast<int32_t>(Values.size()));
    SetKeyModified(FKeyBuffer, GetModified());
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

// ---------------------------------------------------------------- search

// The lookup buffer as the cursor's key, in the cursor's own key buffer.
void TKDRTable::HandLookupKeyToCursor(TKDRCursor& Cursor) {
  const uint8_t* lookup = FKeyBuffers[kiLookup];
  // The cursor's buffer is allocated at the first search and reused by later ones.
  if (Cursor.FKeyBuffer == nullptr) Cursor.FKeyBuffer = Cursor.AllocateKeyRecordBuffer();
  std::memcpy(Cursor.FKeyBuffer, lookup, static_cast<size_t>(Cursor.FKeyBufferSize));
  const int32_t count = KeyFieldCountOf(lookup);
  // The cursor gets an explicit number: with three index columns, a stored 0 becomes 3 and a
  // stored 2 stays 2.
  Cursor.FKeyFieldCount = count != 0 ? count : FIndexFieldCount;
}

// Runs Step under a shared table lock when one can be had, else without.
template <class F>
void TKDRTable::UnderSharedLock(F&& Step) {
  TKDRCursor& cursor = *FHandle;
  // Failing to get the lock is not an error, so the result must be kept: only a lock taken here
  // may be released, on the normal path and on the exception path alike.
  const bool locked = cursor.LockTable(ltS, KDRTableWaits.SharedTries, KDRTableWaits.SharedDelay, true);
  try {
    Step();
  } catch (...) {
    if (locked) cursor.UnlockTable(ltS, true);
    throw;
  }
  if (locked) cursor.UnlockTable(ltS, true);
}

bool TKDRTable::FindKey(const std::vector<plat::Variant>& KeyValues) {
  CheckBrowseMode();
  FillKeyFields(kiLookup, KeyValues);
  return GotoKey();
}

void TKDRTable::FindNearest(const std::vector<plat::Variant>& KeyValues) {
  CheckBrowseMode();
  FillKeyFields(kiLookup, KeyValues);
  GotoNearest();
}

bool TKDRTable::GotoKey() {
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  TKDRCursor& cursor = Cursor(10290);
  HandLookupKeyToCursor(cursor);
  // GotoKey searches for equality whatever the Exclusive flag says. Without a match it returns
  // before Resync and DoAfterScroll.
  if (!cursor.FindKey(TKDRSearchCondition::scEqual)) return false;
  UnderSharedLock([this] { Resync(plat::rmExact | plat::rmCenter); });
  DoAfterScroll();
  return true;
}

void TKDRTable::GotoNearest() {
  CheckBrowseMode();
  CursorPosChanged();
  TKDRCursor& cursor = Cursor(10291);
  HandLookupKeyToCursor(cursor);
  // With keys 10, 20 and 30 in ascending order, a lookup of 20 lands on 20, or on 30 when
  // Exclusive is set. A lookup of 35 finds nothing, and the table then goes to its last record.
  const bool found = cursor.FindKey(KeyExclusiveOf(FKeyBuffers[kiLookup]) ? TKDRSearchCondition::scGreater : TKDRSearchCondition::scGreaterEqual);
  UnderSharedLock([this, found] {
    if (!found) Last();
    Resync(plat::rmCenter);
  });
}

// ---------------------------------------------------------------- ranges

void TKDRTable::SetRange(const std::vector<plat::Variant>& StartValues, const std::vector<plat::Variant>& EndValues) {
  CheckBrowseMode();
  FillKeyFields(kiRangeStartEdit, StartValues);
  FillKeyFields(kiRangeEndEdit, EndValues);
  ApplyRange();
}

void TKDRTable::ApplyRange() {
  CheckBrowseMode();
  // An unchanged range returns false, and the current record then stays where it is.
  if (SetCursorRange()) UnderSharedLock([this] { First(); });
}

bool TKDRTable::SetCursorRange() {
  TKDRCursor& cursor = Cursor(10296);
  const size_t size = static_cast<size_t>(cursor.FKeyBufferSize);
  // The buffers are compared byte by byte below, so leftover bytes in string fields would make
  // equal keys look different. All four are cleaned for that reason.
  for (int32_t kind : {kiRangeStartEdit, kiRangeEndEdit, kiRangeStart, kiRangeEnd})
    cursor.ClearStringFieldsGarbage(FKeyBuffers[static_cast<size_t>(kind)]);
  uint8_t* start = FKeyBuffers[kiRangeStartEdit];
  uint8_t* end = FKeyBuffers[kiRangeEndEdit];
  if (std::memcmp(start, FKeyBuffers[kiRangeStart], size) == 0 && std::memcmp(end, FKeyBuffers[kiRangeEnd], size) == 0)
    return false;
  const int32_t startCount = KeyFieldCountOf(start) != 0 ? KeyFieldCountOf(start) : FIndexFieldCount;
  const int32_t endCount = KeyFieldCountOf(end) != 0 ? KeyFieldCountOf(end) : FIndexFieldCount;
  std::memcpy(FKeyBuffers[kiRangeStart], start, size);
  std::memcpy(FKeyBuffers[kiRangeEnd], end, size);
  // The cursor receives the applied pair, not the edited one, so a later edit of a bound writes to
  // other buffers until the range is applied again.
  cursor.ApplyRange(FKeyBuffers[kiRangeStart], FKeyBuffers[kiRangeEnd], startCount, endCount,
                    KeyExclusiveOf(start), KeyExclusiveOf(end));
  return true;
}

void TKDRTable::CancelRange() {
  CheckBrowseMode();
  // Brings the cursor to the current record before the range goes, so that Resync starts from
  // there.
  UpdateCursorPos();
  if (ClearCursorRange()) UnderSharedLock([this] { Resync(0); });
}

// ---------------------------------------------------------------- master-detail

void TKDRTable::SetMasterSource(plat::TDataSource* Value) {
  if (IsLinkedTo(Value)) plat::DatabaseError("Circular datalinks are not allowed", this);
  FMasterLink.SetDataSource(Value);
}

// Start and end get the same values, which leaves the detail records whose leading index columns
// equal the master's fields: a master value of 7 gives the range 7 to 7. Master field i is paired
// with index column i, so the order of the link's fields matters.
void TKDRTable::SetMasterKeyRange(const std::vector<plat::TField*>& Fields) {
  Cursor(10299);
  const TDataSetState saved = SetTempState(TDataSetState::dsSetKey);
  try {
    FKeyBuffer = PrepareKeyBuffer(FKeyBuffers[kiRangeStartEdit]);
    SetKeyModified(FKeyBuffer, true);
    for (size_t i = 0; i < Fields.size(); ++i) GetIndexField(static_cast<int32_t>(i))->Assign(*Fields[i]);
    SetKeyFieldCountOf(FKeyBuffer, static_cast<int32_t>(Fields.size()));
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  std::memcpy(FKeyBuffers[kiRangeEndEdit], FKeyBuffers[kiRangeStartEdit], static_cast<size_t>(FHandle->FKeyBufferSize));
}

void TKDRTable::MasterLinkChanged() {
  CheckBrowseMode();
  SetMasterKeyRange(FMasterLink.GetFields());
  ApplyRange();
}

void TKDRTable::MasterLinkDisabled() { CancelRange(); }

// Sets the range on the cursor without checking browse mode or moving to the first record, unlike
// MasterLinkChanged. An inactive link or one without fields leaves the range alone.
void TKDRTable::ApplyMasterRange() {
  if (!FMasterLink.GetActive() || FMasterLink.GetFields().empty()) return;
  SetMasterKeyRange(FMasterLink.GetFields());
  SetCursorRange();
}

void TKDRTable::DoOnNewRecord() {
  if (FMasterLink.GetActive() && !FMasterLink.GetFields().empty()) {
    const std::vector<plat::TField*>& fields = FMasterLink.GetFields();
    // The link columns are filled before the inherited handling runs, so the new record already
    // carries the master's values at that point.
    for (size_t i = 0; i < fields.size(); ++i) GetIndexField(static_cast<int32_t>(i))->Assign(*fields[i]);
  }
  TKDRDataSet::DoOnNewRecord();
  WriteBlobDefaultValues();
}

}  // namespace kdr
