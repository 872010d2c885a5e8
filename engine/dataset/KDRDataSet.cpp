// TKDRDataSet: database binding, opening and closing, record buffers, field
// data, key buffers and the active index's column map.
#include "engine/dataset/KDRDataSet.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/dataset/KDRDefinitionConverters.h"
#include "engine/dataset/KDRLocalEngineSessionList.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRMainSession.h"
#include "engine/dataset/KDRUIHooks.h"
#include "engine/foundation/KDRDateFormat.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/tables/KDRBaseTable.h"

namespace kdr {

namespace {

using plat::TDataSetState;
using plat::TFieldType;

// Kept as a double so that day arithmetic stays in floating point. Products of this constant and
// ordinary day numbers are whole numbers far below 2^53 and therefore exact.
constexpr double MSecsPerDay = 86'400'000.0;

// A range test on enumerator values. It holds only while the integer types stay contiguous in the
// enum, from bftSignedInt8 to bftUnsignedInt32; IsSigned relies on the order in the same way.
bool IsIntegerBase(TKDRBaseFieldType Type) { return Type >= bftSignedInt8 && Type <= bftUnsignedInt32; }

bool IsSigned(TKDRBaseFieldType Type) { return Type >= bftSignedInt8 && Type <= bftSignedInt64; }

// The range of values an integer base type stores.
void IntegerRange(TKDRBaseFieldType Type, int64_t& Min, int64_t& Max) {
  switch (Type) {
    case bftSignedInt8: Min = INT8_MIN, Max = INT8_MAX; break;
    case bftSignedInt16: Min = INT16_MIN, Max = INT16_MAX; break;
    case bftSignedInt32: Min = INT32_MIN, Max = INT32_MAX; break;
    case bftUnsignedInt8: Min = 0, Max = UINT8_MAX; break;
    case bftUnsignedInt16: Min = 0, Max = UINT16_MAX; break;
    case bftUnsignedInt32: Min = 0, Max = UINT32_MAX; break;
    // Everything not listed gets the full 64-bit range, so the check in WriteDataField refuses
    // nothing for a 64-bit column.
    default: Min = INT64_MIN, Max = INT64_MAX; break;
  }
}

// Bytes of a native integer of the framework's field type; 0 for other types.
int32_t NativeIntegerWidth(TFieldType Type) {
  // The read and write paths also use the 0 result as their test for "not an integer field".
  switch (Type) {
    case plat::ftSmallint:
    case plat::ftWord: return 2;
    case plat::ftInteger:
    case plat::ftAutoInc: return 4;
    case plat::ftLargeint: return 8;
    default: return 0;
  }
}

// Bytes the record field routines move between a caller's buffer and the
// record for a field of this definition (KDRBaseEngineFields.h): the widened
// forms of shortint, cardinal, single and extended, nothing for BLOBs, else
// the field's memory size.
int32_t EngineValueWidth(const TKDRFieldDef& Def) {
  switch (Def.GetAdvancedFieldType()) {
    case aftShortint: return 2;
    case aftCardinal:
    case aftSingle:
    case aftExtended: return 8;
    default: return IsBlobAdvancedFieldType(Def.GetAdvancedFieldType()) ? 0 : Def.GetMemoryDataSize();
  }
}

// Whether the engine's value of Def arrives signed in its width.
bool EngineValueSigned(const TKDRFieldDef& Def) {
  // A cardinal counts as signed although its base type is unsigned: it arrives widened to 8 bytes,
  // where its largest value, 4294967295, leaves the sign bit clear.
  const TKDRAdvancedFieldType t = Def.GetAdvancedFieldType();
  return t == aftShortint || t == aftCardinal || IsSigned(Def.FBaseFieldType);
}

// Copies Width bytes (at most 8) into the low end of a zeroed 64-bit value, which relies on
// little-endian order. memcpy lets Source have any alignment.
int64_t LoadInteger(const void* Source, int32_t Width, bool Signed) {
  uint64_t raw = 0;
  std::memcpy(&raw, Source, static_cast<size_t>(Width));
  if (Signed && Width < 8) {
    const uint64_t sign = uint64_t{1} << (Width * 8 - 1);
    // Sign extension without a branch. For a 2-byte -1, raw is 65535 and sign 32768: the xor gives
    // 32767 and the subtraction -1. For 5, the xor gives 32773 and the subtraction brings back 5.
    raw = (raw ^ sign) - sign;
  }
  return static_cast<int64_t>(raw);
}

// Keeps the low Width bytes and checks no range, so WriteDataField tests the column's limits
// before it calls this.
void StoreInteger(int64_t Value, void* Dest, int32_t Width) {
  const auto raw = static_cast<uint64_t>(Value);
  std::memcpy(Dest, &raw, static_cast<size_t>(Width));
}

// The framework's time stamp: six 16-bit parts (year to second), then the
// milliseconds as 32 bits.
void StoreTimeStamp(const plat::TSQLTimeStamp& Value, uint8_t* Dest) {
  // The parts fill bytes 0 to 11 and the milliseconds bytes 12 to 15. The year is narrowed to 16
  // bits here, and LoadTimeStamp restores its sign through int16_t.
  const uint16_t parts[6] = {static_cast<uint16_t>(Value.Year), Value.Month, Value.Day,
                             Value.Hour, Value.Minute, Value.Second};
  std::memcpy(Dest, parts, sizeof parts);
  std::memcpy(Dest + sizeof parts, &Value.Fractions, 4);
}

plat::TSQLTimeStamp LoadTimeStamp(const uint8_t* Source) {
  uint16_t parts[6];
  std::memcpy(parts, Source, sizeof parts);
  plat::TSQLTimeStamp value;
  value.Year = static_cast<int16_t>(parts[0]);
  value.Month = parts[1], value.Day = parts[2], value.Hour = parts[3], value.Minute = parts[4], value.Second = parts[5];
  std::memcpy(&value.Fractions, Source + sizeof parts, 4);
  return value;
}

// The physical definition behind visible field FieldNo; out of range: Code.
const TKDRFieldDef& PhysicalDefOf(const TKDRCursor& Cursor, int32_t FieldNo, int32_t Code) {
  // FieldNo is 0-based and counts visible fields, which a projection may have reduced or
  // reordered; FFieldNoReference leads from there to the physical definition. Callers pass the
  // framework's number minus 1, so a field numbered 0 arrives as -1 and is refused.
  const TKDRFieldDefs& visible = *Cursor.GetVisibleFieldDefs();
  if (FieldNo < 0 || FieldNo >= visible.GetCount())
    throw EKDRException(Code, "Invalid field number - FieldNo = %d, FieldCount = %d", {FieldNo, visible.GetCount()});
  return *Cursor.GetFieldDefs()->GetDef(visible.GetDef(FieldNo)->FFieldNoReference);
}

// Whether the engine's value of Def and the framework's of Field are the same
// bytes: same width, no date or time to convert, and an integer only when
// the column is as wide as the field and of its signedness.
bool SameForm(const TKDRFieldDef& Def, const plat::TField& Field) {
  if (EngineValueWidth(Def) != Field.GetDataSize() || IsDateTimeFieldType(Def.FBaseFieldType)) return false;
  if (!IsIntegerBase(Def.FBaseFieldType)) return true;
  // The engine widens a shortint to 2 bytes, so it passes the width test against a 2-byte field.
  // Comparing the column's own size here still sends it through the conversion, where a write gets
  // its range check. ftWord is the one field type taken as unsigned.
  return Def.GetMemoryDataSize() == Field.GetDataSize() &&
         IsSigned(Def.FBaseFieldType) == (Field.GetDataType() != plat::ftWord);
}

// A zeroed value of at least 8 bytes, on the stack when it is small.
class TValueBuffer {
public:
  // Sizes up to 64 bytes, 0 included, use the inline array. Both stores start zeroed, and
  // WriteDataField depends on that when it fills only part of a value.
  explicit TValueBuffer(int32_t Size) {
    if (Size > static_cast<int32_t>(sizeof FSmall)) FLarge.assign(static_cast<size_t>(Size), 0);
  }
  uint8_t* Data() { return FLarge.empty() ? FSmall : FLarge.data(); }

private:
  uint8_t FSmall[64] = {};
  std::vector<uint8_t> FLarge;
};

}  // namespace

TKDRDataSet::TKDRDataSet(plat::TComponent* AOwner)
    : plat::TDataSet(AOwner),
      FKDRConstraintDefs(std::make_unique<TKDRConstraintDefs>()),
      FKDRFieldDefs(std::make_unique<TKDRFieldDefs>()),
      FKDRIndexDefs(std::make_unique<TKDRIndexDefs>()),
      FAdvIndexDefs(this),
      FRestructureIndexDefs(this) {
  // The flag is only ever switched on here. InternalInitFieldDefs passes it to the cursor unless
  // FIgnoreDesignMode is set.
  if (AOwner != nullptr && AOwner->IsDesigning()) KDRDesignMode = true;
}

TKDRDataSet::~TKDRDataSet() {
  Destroying();
  // Freed while the cursor still exists, so that the buffer goes back through it.
  FreeEditRecordBuffer();
  try {
    // Virtual calls made during this Close reach this class's versions, because a descendant's
    // part is already destroyed. The exception is handled here since one leaving a destructor
    // would end the program.
    Close();
  } catch (const std::exception& E) {
    InternalHandleException(E);
  }
}

// Each caller passes its own code, so the number in the exception points to the operation that
// found no cursor.
TKDRCursor& TKDRDataSet::Cursor(int32_t Code) const {
  if (FHandle == nullptr) throw EKDRException(Code, "Nil pointer occured");
  return *FHandle;
}

void TKDRDataSet::FreeEditRecordBuffer() {
  if (FEditRecordBuffer == nullptr) return;
  // Without a cursor the buffer goes straight to the engine's memory manager, so it can still be
  // released after the cursor is gone.
  if (FHandle != nullptr) FHandle->FreeRecordBuffer(FEditRecordBuffer);
  else KDRMemoryManager->FreeAndNillMem(FEditRecordBuffer);
}

// ---------------------------------------------------------------- database binding

TKDRSession* TKDRDataSet::GetDBSession() const {
  if (FDatabase != nullptr && FDatabase->GetSession() != nullptr) return FDatabase->GetSession();
  if (KDRSessions == nullptr) throw EKDRException(20007, "Database Engine is not initialized");
  if (auto* s = dynamic_cast<TKDRSession*>(KDRSessions->FindSession(FSessionName))) return s;
  // Gives null when there is no default session or it is of another class; GetDatabaseNameList
  // checks for that.
  return dynamic_cast<TKDRSession*>(KDRDefaultSession);
}

TKDRDatabase* TKDRDataSet::OpenDatabase() {
  if (KDRSessions == nullptr) throw EKDRException(20007, "Database Engine is not initialized");
  auto* session = dynamic_cast<TKDRSession*>(KDRSessions->GetSessionByName(FSessionName));
  // The cast yields null both for a missing session and for one of another class, and both are
  // reported as an invalid name.
  if (session == nullptr) throw EKDRException(20002, "Invalid session name '%s'", {FSessionName});
  return session->OpenDatabaseFor(FDatabaseName, GetOwner());
}

void TKDRDataSet::ResolveDatabaseSession() {
  if (FSessionName.empty() || FDatabaseName.empty() || KDRSessions == nullptr) return;
  auto* named = dynamic_cast<TKDRSession*>(KDRSessions->FindSession(FSessionName));
  auto* standard = dynamic_cast<TKDRSession*>(KDRDefaultSession);
  if (named == nullptr || standard == nullptr || named->FindDatabase(FDatabaseName) != nullptr) return;
  if (TKDRDatabase* database = standard->FindDatabase(FDatabaseName)) database->CheckSessionName(true);
}

void TKDRDataSet::CloseDatabase(TKDRDatabase* Database) {
  if (Database != nullptr && Database->GetSession() != nullptr) Database->GetSession()->CloseDatabase(Database);
}

// FDBFlags is a set of bits, not a counter. Holding dbfOpened (bit 0) and dbfFieldDefs (bit 4)
// makes it 17; releasing dbfOpened leaves 16 and the database stays attached, and releasing
// dbfFieldDefs makes it 0 and detaches it. Taking the same flag twice holds it once, so the first
// release ends it.
void TKDRDataSet::SetDatabaseUseFlag(int32_t Flag, bool Value) {
  const auto bit = static_cast<uint16_t>(1u << Flag);
  if (Value) {
    if ((FDBFlags & bit) != 0) return;
    if (FDBFlags == 0) {
      // Runs before OpenDatabase so that a component moved out of the default session is already
      // in the named one when that session is asked for it.
      ResolveDatabaseSession();
      FDatabase = OpenDatabase();
      FDatabase->RegisterDataSet(this);
    }
    // Set only after the database is open and joined. If opening throws, the flags stay 0 and the
    // next request starts from the beginning.
    FDBFlags |= bit;
    return;
  }
  if ((FDBFlags & bit) == 0) return;
  FDBFlags &= static_cast<uint16_t>(~bit);
  if (FDBFlags != 0 || FDatabase == nullptr) return;
  // The database and its session are kept in locals because FDatabase is cleared before the close,
  // and the session that was locked must be the one unlocked, on the normal path and on the
  // failing one alike.
  TKDRDatabase* database = FDatabase;
  TKDRSession* session = database->GetSession();
  if (session != nullptr) session->LockSession();
  try {
    database->UnregisterDataSet(this);
    FDatabase = nullptr;
    CloseDatabase(database);
  } catch (...) {
    if (session != nullptr) session->UnlockSession();
    throw;
  }
  if (session != nullptr) session->UnlockSession();
}

void TKDRDataSet::GetDatabaseNameList(std::vector<std::string>& List) const {
  // Cleared before the session is looked up, so a null session leaves an empty list and not the
  // caller's old entries.
  List.clear();
  TKDRSession* session = GetDBSession();
  if (session == nullptr) return;
  for (int32_t i = 0; i < session->GetDatabaseCount(); ++i) List.push_back(session->GetDatabase(i)->GetDatabaseName());
}

void TKDRDataSet::SetDatabaseName(const std::string& Value) {
  // While the component is being read, the name is stored with no state check and no change event.
  if (IsLoading()) {
    FDatabaseName = Value;
    FInMemory = plat::SameDefName(Value, "MEMORY");
    return;
  }
  // An exact comparison: a name that differs only in case still goes through the checks and raises
  // the event.
  if (Value == FDatabaseName) return;
  CheckInactive();
  // An inactive dataset can still be attached for another reason, such as dbfFieldDefs, so
  // CheckInactive alone is not enough.
  if (FDatabase != nullptr) plat::DatabaseError("Cannot perform this operation on an open database", this);
  FDatabaseName = Value;
  FInMemory = plat::SameDefName(Value, "MEMORY");
  DataEvent(plat::TDataEvent::dePropertyChange, 0);
}

void TKDRDataSet::SetSessionName(const std::string& Value) {
  CheckInactive();
  // There is no shortcut for an unchanged name: the change event is raised even when Value equals
  // the current one.
  FSessionName = Value;
  DataEvent(plat::TDataEvent::dePropertyChange, 0);
}

void TKDRDataSet::SetInMemory(bool Value) {
  CheckInactive();
  FInMemory = Value;
  // Switching the flag off leaves DatabaseName as it is.
  if (Value) FDatabaseName = "MEMORY";
}

// ---------------------------------------------------------------- opening and closing

void TKDRDataSet::OpenCursor(bool InfoQuery) {
  if (FDatabaseName.empty()) plat::DatabaseError("DatabaseName property is blank", this);
  // The database is attached before the cursor is made and released after the cursor is freed,
  // here on failure and in CloseCursor. The cursor therefore lives entirely within the attachment.
  SetDatabaseUseFlag(dbfOpened, true);
  FFieldDefsBuiltFrom = nullptr;
  try {
    // A cursor already present, such as one handed in from outside, is used as it stands.
    if (FHandle == nullptr) FHandle = CreateCursorHandle();
    if (FHandle == nullptr) throw EKDRException(20001, "Error creating table handle");
  } catch (...) {
    FreeCursorHandle();
    SetDatabaseUseFlag(dbfOpened, false);
    throw;
  }
  // A failure from here on closes the dataset through CloseCursor.
  plat::TDataSet::OpenCursor(InfoQuery);
}

void TKDRDataSet::InternalOpen() {
  if (FHandle == nullptr) return;
  // Making the cursor may have built the definitions from it already (the
  // index definitions need them); nothing has changed the cursor since.
  const bool builtFromCursor = FFieldDefsBuiltFrom == FHandle && GetFieldDefs().GetUpdated();
  // The mark serves one open only. Left standing, it could match a later cursor that happened to
  // get the same address.
  FFieldDefsBuiltFrom = nullptr;
  if (!builtFromCursor) {
    // Clearing the flag forces Update to build the definitions again. That sets
    // FFieldDefsBuiltFrom through InternalInitFieldDefs, which is why it is cleared once more
    // afterwards.
    GetFieldDefs().SetUpdated(false);
    GetFieldDefs().Update();
    FFieldDefsBuiltFrom = nullptr;
  }
  LoadIndexFieldMap();
  FreeEditRecordBuffer();
  // Done before CreateFields so that new field objects take this size. 38 is the length of a GUID
  // as text: 32 digits, 4 hyphens and 2 braces.
  for (int32_t i = 0; i < GetFieldDefs().GetCount(); ++i)
    if (GetFieldDefs()[i].DataType == plat::ftGuid) GetFieldDefs()[i].Size = 38;
  if (GetDefaultFields()) CreateFields();
  BindFields(true);
  FHandle->Dataset = this;
  // Record buffers come from the cursor, so its buffer size must take in the calculated area
  // before they are allocated. With the area at offset 120 and one 8-byte calculated field plus
  // its flag byte, the size becomes 129.
  if (GetCalcFieldsSize() > 0) FHandle->FRecordBufferSize = FHandle->FCalculatedFieldsOffset + GetCalcFieldsSize();
  if (GetFiltered())
    ActivateFilters();
  else
    DeactivateFilters();
  // Must come before ClearCursorRange, which looks at the two range buffers. That call also resets
  // the cursor's own range, so the dataset opens without one.
  CreateKeyBuffers();
  ClearCursorRange();
  CursorOpened();
}

void TKDRDataSet::InternalInitFieldDefs() {
  plat::TFieldDefs& defs = GetFieldDefs();
  // Cleared first and set again only at the end: if a step in between throws, InternalOpen does
  // not take half-built definitions for finished ones.
  FFieldDefsBuiltFrom = nullptr;
  defs.Clear();
  // Without a cursor the definitions are simply left empty.
  if (FHandle == nullptr) return;
  // Has to be set before the cursor builds its definitions on the next line.
  if (!FIgnoreDesignMode) FHandle->FIsDesignMode = KDRDesignMode;
  FHandle->InternalInitFieldDefs();
  FKDRFieldDefs->Assign(*FHandle->GetVisibleFieldDefs());
  KDRFieldDefsToFieldDefs(*FHandle->GetVisibleFieldDefs(), *FHandle->GetConstraintDefs(), defs);
  KDRFieldDefsToAdvFieldDefs(*FHandle->GetVisibleFieldDefs(), *FHandle->GetFieldDefs(), *FHandle->GetConstraintDefs(),
                             FAdvFieldDefs);
  FRestructureFieldDefs.Assign(FAdvFieldDefs);
  FFieldDefsBuiltFrom = FHandle;
}

void TKDRDataSet::CloseCursor() {
  // The base class closes first, while the cursor is still there for InternalClose to release the
  // buffers. The cursor goes next and the database last.
  plat::TDataSet::CloseCursor();
  if (FHandle != nullptr) FreeCursorHandle();
  SetDatabaseUseFlag(dbfOpened, false);
}

void TKDRDataSet::InternalClose() {
  if (FHandle != nullptr) {
    FreeEditRecordBuffer();
    ReleaseKeyBuffers();
  }
  // Field objects are unbound before they are destroyed, and only those the dataset created by
  // default are destroyed; the others stay, unbound.
  BindFields(false);
  if (GetDefaultFields()) DestroyFields();
  // The restructure definitions are not cleared with these, so the working copy outlives the
  // close.
  FAdvFieldDefs.Clear();
  FKDRFieldDefs->Clear();
  FAdvIndexDefs.Clear();
  FKDRIndexDefs->Clear();
  FIndexFieldCount = 0;
  FIndexFieldMap.clear();
  FKeySize = 0;
}

void TKDRDataSet::FreeCursorHandle() {
  // A cursor handed in from outside is only forgotten, with none of its members touched. Since
  // FExternalHandle is cleared as well, it must be handed in again before it can be used for
  // another open.
  if (FHandle != nullptr && FHandle != FExternalHandle) {
    // The cursor's current buffer is one of this dataset's record buffers
    // (freed with the window), never the cursor's own.
    FHandle->FCurrentRecordBuffer = nullptr;
    FHandle->FSettingProjection = false;
    FOwnedHandle.reset();
  }
  FHandle = nullptr;
  FExternalHandle = nullptr;
}

// ---------------------------------------------------------------- record buffers

plat::TRecordBuffer TKDRDataSet::AllocRecordBuffer() { return Cursor(10052).AllocateRecordBuffer(); }

void TKDRDataSet::FreeRecordBuffer(plat::TRecordBuffer& Buffer) { Cursor(10053).FreeRecordBuffer(Buffer); }

int32_t TKDRDataSet::GetRecordSize() {
  // Null flags and field values: the record image without its id and flag.
  const int32_t size = Cursor(10055).FRecordSize - 7;
  // The 7 bytes taken off are the 6-byte record id and the bookmark flag: a 107-byte image gives
  // 100. A negative result means the cursor's record size is not valid.
  if (size < 0) throw EKDRException(10055, "Invalid record size %d", {FHandle->FRecordSize});
  return size;
}

void TKDRDataSet::ClearCalcFields(plat::TRecordBuffer Buffer) {
  if (GetCalcFieldsSize() <= 0) return;
  if (Buffer == nullptr) throw EKDRException(10039, "Nil pointer occured");
  // Zeroing the area clears each field's leading flag byte, so all calculated fields read as null
  // until they are set.
  std::memset(Buffer + Cursor(10040).FCalculatedFieldsOffset, 0, static_cast<size_t>(GetCalcFieldsSize()));
}

plat::TRecordBuffer TKDRDataSet::CurrentStateBuffer() const {
  switch (GetState()) {
    // An empty dataset has no record to show, so its fields read as null. The edit and insert
    // states skip this test because inserting into an empty table needs the buffer.
    case TDataSetState::dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert: return ActiveBuffer();
    case TDataSetState::dsSetKey: return FKeyBuffer;
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc: return CalcBuffer();
    case TDataSetState::dsFilter: return FFilterBuffer;
    // Null unless an edit has saved the record, in which case the old value reads as null.
    case TDataSetState::dsOldValue: return FEditRecordBuffer;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------- field data

bool TKDRDataSet::GetFieldData(const plat::TField* Field, void* Buffer) {
  const plat::TRecordBuffer record = CurrentStateBuffer();
  // Tested before the cursor is asked for, so reading a field of a closed dataset gives "no value"
  // and not an exception.
  if (!GetActive() || record == nullptr) return false;
  const TKDRCursor& cursor = Cursor(10050);
  if (Field->IsCalculated()) {
    // With the area at offset 120 and a field offset of 9, the flag is at byte 129 and the value
    // starts at 130. A null Buffer asks only whether there is a value.
    const uint8_t* slot = record + cursor.FCalculatedFieldsOffset + Field->GetOffset();
    if (slot[0] == 0) return false;
    if (Buffer != nullptr) std::memcpy(Buffer, slot + 1, static_cast<size_t>(Field->GetDataSize()));
    return true;
  }
  return ReadDataField(*Field, Buffer, record);
}

bool TKDRDataSet::ReadDataField(const plat::TField& Field, void* Buffer, const uint8_t* RecordBuffer) {
  const TKDRCursor& cursor = *FHandle;
  // The framework numbers fields from 1, the cursor from 0.
  const int32_t fieldNo = Field.GetFieldNo() - 1;
  // Only asks whether the field has a value, so no conversion is needed.
  if (Buffer == nullptr) return cursor.GetFieldData(fieldNo, nullptr, RecordBuffer);
  const TKDRFieldDef& def = PhysicalDefOf(cursor, fieldNo, 10005);
  const int32_t engineWidth = EngineValueWidth(def);
  const int32_t nativeWidth = Field.GetDataSize();
  const TFieldType type = Field.GetDataType();
  const int32_t intWidth = NativeIntegerWidth(type);
  if (SameForm(def, Field))
    return cursor.GetFieldData(fieldNo, Buffer, RecordBuffer);

  // The engine's value in its own width, then the framework's form of it.
  TValueBuffer scratch(engineWidth);
  uint8_t* value = scratch.Data();
  if (!cursor.GetFieldData(fieldNo, value, RecordBuffer)) return false;
  if (intWidth > 0 && IsIntegerBase(def.FBaseFieldType)) {
    // A byte or shortint field shows as a 2-byte field, a cardinal as an
    // 8-byte one, the small autoincrements as 4-byte ones: extend the value.
    StoreInteger(LoadInteger(value, std::min(engineWidth, 8), EngineValueSigned(def)), Buffer, intWidth);
    return true;
  }
  switch (type) {
    case plat::ftDate: {
      int32_t date;
      std::memcpy(&date, value, 4);
      // Whole days are taken from the converted date and shifted by KDRDateDelta to the
      // framework's day count; WriteDataField subtracts the same amount.
      const int32_t days = static_cast<int32_t>(std::trunc(KDRDateToDateTime(date))) + KDRDateDelta;
      std::memcpy(Buffer, &days, 4);
      return true;
    }
    case plat::ftTime: {
      int32_t time;
      std::memcpy(&time, value, 4);
      const double fraction = KDRTimeToDateTime(time);
      // Any whole days are dropped and the rest is rounded, because a binary fraction can land
      // just below the intended millisecond and truncation would lose it. Noon, 0.5, gives
      // 43200000.
      const auto ms = static_cast<int32_t>(std::nearbyint((fraction - std::trunc(fraction)) * MSecsPerDay));
      std::memcpy(Buffer, &ms, 4);
      return true;
    }
    case plat::ftDateTime:
    case plat::ftTimeStamp: {
      // The engine's value is 8 bytes: the date in the first 4, the time in the last 4.
      TKDRDateTime dt;
      std::memcpy(&dt.Date, value, 4);
      std::memcpy(&dt.Time, value + 4, 4);
      // Only a time stamp goes through a fractional date-time.
      if (type == plat::ftTimeStamp) {
        StoreTimeStamp(plat::DateTimeToSQLTimeStamp(KDRDateTimeToDateTime(dt)), static_cast<uint8_t*>(Buffer));
        return true;
      }
      // The framework's milliseconds (day number times a day's milliseconds
      // plus the time of day), composed exactly so that no millisecond is
      // lost to rounding through a fractional date-time.
      const double ms = static_cast<double>(dt.Date) * MSecsPerDay + dt.Time;
      std::memcpy(Buffer, &ms, 8);
      return true;
    }
    default: break;
  }
  // Same form on both sides; copy what both widths hold, zero the rest.
  const int32_t n = std::min(engineWidth, nativeWidth);
  if (n > 0) std::memcpy(Buffer, value, static_cast<size_t>(n));
  if (nativeWidth > n) std::memset(static_cast<uint8_t*>(Buffer) + n, 0, static_cast<size_t>(nativeWidth - n));
  return true;
}

void TKDRDataSet::SetFieldData(plat::TField* Field, const void* Buffer) {
  const TDataSetState state = GetState();
  const bool writable = state == TDataSetState::dsEdit || state == TDataSetState::dsInsert ||
                        state == TDataSetState::dsSetKey || state == TDataSetState::dsCalcFields ||
                        state == TDataSetState::dsFilter || state == TDataSetState::dsNewValue ||
                        state == TDataSetState::dsInternalCalc;
  if (!writable) throw EKDRException(10007, "Dataset not in edit or insert mode");
  // While a search key is edited, only columns of the active index may be written. When no index
  // map is loaded, FIndexFieldCount is 0 and just the field number is tested.
  if (state == TDataSetState::dsSetKey &&
      (Field->GetFieldNo() < 0 || (FIndexFieldCount > 0 && !GetIsIndexField(Field))))
    throw EKDRException(20019, "Field %s is not in the current index", {Field->GetDisplayName()});
  const TKDRCursor& cursor = Cursor(10051);
  plat::TRecordBuffer record = CurrentStateBuffer();
  if (record == nullptr) throw EKDRException(10051, "Nil pointer occured");
  if (Field->IsCalculated()) {
    uint8_t* slot = record + cursor.FCalculatedFieldsOffset + Field->GetOffset();
    // Clearing the flag is enough to make the field null; the old value bytes stay behind it but
    // are no longer read.
    slot[0] = Buffer != nullptr ? 1 : 0;
    if (Buffer != nullptr) std::memcpy(slot + 1, Buffer, static_cast<size_t>(Field->GetDataSize()));
  } else {
    WriteDataField(*Field, Buffer, record);
  }
  // Values set while calculating fields, filtering or writing new values raise no change event;
  // dsInternalCalc does raise it.
  if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter && state != TDataSetState::dsNewValue)
    DataEvent(plat::TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(Field));
}

void TKDRDataSet::WriteDataField(const plat::TField& Field, const void* Buffer, uint8_t* RecordBuffer) {
  TKDRCursor& cursor = *FHandle;
  const int32_t fieldNo = Field.GetFieldNo() - 1;
  // A null Buffer stores null, so neither a definition nor a conversion is needed.
  if (Buffer == nullptr) {
    cursor.SetFieldData(fieldNo, nullptr, RecordBuffer);
    return;
  }
  const TKDRFieldDef& def = PhysicalDefOf(cursor, fieldNo, 10006);
  const int32_t engineWidth = EngineValueWidth(def);
  const int32_t nativeWidth = Field.GetDataSize();
  const TFieldType type = Field.GetDataType();
  const int32_t intWidth = NativeIntegerWidth(type);
  if (SameForm(def, Field)) {
    cursor.SetFieldData(fieldNo, Buffer, RecordBuffer);
    return;
  }

  TValueBuffer scratch(engineWidth);
  uint8_t* value = scratch.Data();
  if (intWidth > 0 && IsIntegerBase(def.FBaseFieldType)) {
    // The framework's integer is wider than some columns: a value the column
    // cannot hold is refused, never cut to its low bytes.
    const int64_t v = LoadInteger(Buffer, intWidth, type != plat::ftWord);
    int64_t lo = 0, hi = 0;
    // A column of bftUnsignedInt8 gets the bounds 0 and 255: 255 is stored, while 256 and -1 are
    // refused.
    IntegerRange(def.FBaseFieldType, lo, hi);
    if (v < lo || v > hi)
      throw EKDRException(20060, "Value %s is out of range for field %s", {std::to_string(v), Field.GetDisplayName()});
    StoreInteger(v, value, std::min(engineWidth, 8));
  } else if (type == plat::ftDate || type == plat::ftTime) {
    int32_t native;
    std::memcpy(&native, Buffer, 4);
    // The reverse of the reading side: days lose KDRDateDelta, and milliseconds become a fraction
    // of a day, 43200000 giving 0.5.
    const int32_t engine =
        type == plat::ftDate ? DateTimeToKDRDate(static_cast<double>(native) - KDRDateDelta)
                             : DateTimeToKDRTime(static_cast<double>(native) / MSecsPerDay);
    std::memcpy(value, &engine, 4);
  } else if (type == plat::ftDateTime || type == plat::ftTimeStamp) {
    TKDRDateTime dt;
    if (type == plat::ftTimeStamp) {
      dt = DateTimeToKDRDateTime(plat::SQLTimeStampToDateTime(LoadTimeStamp(static_cast<const uint8_t*>(Buffer))));
    } else {
      double ms;
      std::memcpy(&ms, Buffer, 8);
      // This has to come before the limits below, since NaN compares false with both and would
      // reach the integer cast. Infinities are refused here too, under the same text.
      if (!std::isfinite(ms)) throw EKDRException(20060, "Value %s is out of range for field %s",
                                                  {std::string("NaN"), Field.GetDisplayName()});
      // Day number and milliseconds of the day, split exactly.
      const double total = std::nearbyint(ms);
      // floor keeps the time of day from going negative before day 0. A total of 172801000 splits
      // into day 2 and 1000 ms; -1000 splits into day -1 and 86399000 ms.
      const double days = std::floor(total / MSecsPerDay);
      // Converting a double outside the int32 range is undefined in C++, so the day number is
      // checked before the cast.
      if (days < INT32_MIN || days > INT32_MAX)
        throw EKDRException(20060, "Value %s is out of range for field %s",
                            {std::to_string(total), Field.GetDisplayName()});
      dt.Date = static_cast<int32_t>(days);
      dt.Time = static_cast<int32_t>(total - days * MSecsPerDay);
    }
    std::memcpy(value, &dt.Date, 4);
    std::memcpy(value + 4, &dt.Time, 4);
  } else {
    // Copies what both widths hold. When the field is narrower, the remaining engine bytes stay
    // zero because the scratch buffer starts zeroed.
    const int32_t n = std::min(engineWidth, nativeWidth);
    if (n > 0) std::memcpy(value, Buffer, static_cast<size_t>(n));
  }
  cursor.SetFieldData(fieldNo, value, RecordBuffer);
}

// ---------------------------------------------------------------- index map and key buffers

bool TKDRDataSet::GetIsIndexField(const plat::TField* Field) {
  // LoadIndexFieldMap stores 0 for an index column it cannot find, so a field numbered 0 must be
  // turned away before the search or it would match that entry.
  if (Field->GetFieldNo() <= 0) return false;
  for (int32_t n : FIndexFieldMap)
    if (n == Field->GetFieldNo()) return true;
  return false;
}

void TKDRDataSet::LoadIndexFieldMap() {
  FIndexFieldMap.clear();
  FIndexFieldCount = 0;
  FKeySize = 0;
  // With no active index the map stays empty, and SetFieldData then does not limit key editing to
  // index columns.
  if (FHandle == nullptr || FHandle->GetIndexName().empty()) return;
  // The cursor refreshes its index list on each request: ask once.
  FKDRIndexDefs->Assign(*FHandle->GetIndexDefs());
  const TKDRIndexDef* index = FKDRIndexDefs->GetIndexDefByName(FHandle->GetIndexName());
  if (index == nullptr) throw EKDRException(10325, "Cannot find index %s", {FHandle->GetIndexName()});
  const TKDRFieldDefs& fields = *FHandle->GetFieldDefs();
  for (int32_t i = 0; i < index->GetColumnCount(); ++i) {
    const int32_t n = fields.GetDefNumberByName(index->GetIndexColumn(i)->GetFieldName());
    // The 0-based number becomes the 1-based one: 4 is stored as 5, and -1 for a missing column as
    // 0. A missing column keeps its place in the map but adds nothing to the key size.
    FIndexFieldMap.push_back(n + 1);
    if (n >= 0) FKeySize += fields.GetDef(n)->GetMemoryDataSize();
  }
  FIndexFieldCount = index->GetColumnCount();
}

void TKDRDataSet::ChangeCursorIndex(const std::string& IndexName) {
  // The range is dropped while the old index is still active, since its bounds are keys of that
  // index. This call also throws when there is no cursor, so FHandle can be used directly below.
  ClearCursorRange();
  // Puts the cursor on the dataset's active record before the index changes.
  UpdateCursorPos();
  FHandle->SetIndexName(IndexName);
  FKeySize = 0;
  FIndexFieldCount = 0;
  LoadIndexFieldMap();
}

bool TKDRDataSet::ClearCursorRange() {
  TKDRCursor& cursor = Cursor(10287);
  bool cleared = false;
  uint8_t* start = FKeyBuffers[kiRangeStart];
  uint8_t* end = FKeyBuffers[kiRangeEnd];
  // A nonzero byte at FKeyOffset marks a bound as set. One set bound is enough for both buffers to
  // be cleared.
  if ((start != nullptr && start[cursor.FKeyOffset] != 0) || (end != nullptr && end[cursor.FKeyOffset] != 0)) {
    PrepareKeyBuffer(start);
    PrepareKeyBuffer(end);
    cleared = true;
  }
  // Runs even when neither bound was set; the return value reports only what the buffers held.
  cursor.ResetRange();
  return cleared;
}

// Overwrites the six slots without freeing them, so buffers from an earlier open must have been
// released first.
void TKDRDataSet::CreateKeyBuffers() {
  TKDRCursor& cursor = Cursor(10281);
  try {
    for (uint8_t*& b : FKeyBuffers) {
      // Stored in its slot before it is prepared, so a failure in either step lets
      // ReleaseKeyBuffers free what was made so far.
      b = cursor.AllocateKeyRecordBuffer();
      PrepareKeyBuffer(b);
    }
  } catch (...) {
    ReleaseKeyBuffers();
    throw;
  }
}

void TKDRDataSet::ReleaseKeyBuffers() {
  for (uint8_t*& b : FKeyBuffers)
    if (b != nullptr) KDRMemoryManager->FreeAndNillMem(b);
  // FKeyBuffer only points at a key buffer owned elsewhere, so it must not outlive the release.
  FKeyBuffer = nullptr;
}

uint8_t* TKDRDataSet::PrepareKeyBuffer(uint8_t* Buffer) {
  TKDRCursor& cursor = Cursor(10280);
  // A null buffer is passed through, which lets ClearCursorRange hand over both bounds unchecked.
  // A cursor is needed even then.
  if (Buffer != nullptr) cursor.InternalInitKeyBuffer(Buffer);
  return Buffer;
}

// May run while another exception is unwinding the scope, when a second one escaping would end the
// program. A failure to attach, by contrast, leaves the constructor and reaches the caller.
TKDRDatabaseUse::~TKDRDatabaseUse() {
  try {
    FDataSet.SetDatabaseUseFlag(FFlag, false);
  } catch (const std::exception& E) {
    KDRHandleException(E, &FDataSet);
  }
}

}  // namespace kdr
