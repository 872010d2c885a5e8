// The concrete operations of the cursor interface: field access, buffers,
// positions (layout in KDRCursor.h), projection, index name, ranges, filters.
#include "engine/foundation/KDRCursor.h"

#include <cstring>

#include "engine/foundation/KDRBaseEngineFields.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRVariant.h"
#include "platform/SysUtils.h"

namespace kdr {

namespace {

// The function object is built at the first call, so a registration made during static
// initialization does not depend on the order in which source files are initialized. All cursors
// share it.
std::function<void(TKDRRecordBitmap&)>& RecordBitmapClear() {
  static std::function<void(TKDRRecordBitmap&)> clear;
  return clear;
}

constexpr const char* InvalidFieldNumberText = "Invalid field number - FieldNo = %d, FieldCount = %d";

}  // namespace

// A later registration replaces the earlier one, and an empty function puts the unregistered state
// back.
void KDRRegisterRecordBitmapClear(std::function<void(TKDRRecordBitmap& Bitmap)> Clear) {
  RecordBitmapClear() = std::move(Clear);
}

// The four lists exist from the start, so the getters and lookups of this class can use them
// without a null test even before a table is open.
TKDRCursor::TKDRCursor()
    : FConstraintDefs(std::make_unique<TKDRConstraintDefs>()),
      FFieldDefs(std::make_unique<TKDRFieldDefs>()),
      FVisibleFieldDefs(std::make_unique<TKDRFieldDefs>()),
      FIndexDefs(std::make_unique<TKDRIndexDefs>()) {}

// Just these raw buffers need freeing by hand; lists, BLOB streams and filter expressions go with
// their unique_ptr members. The bitmap, the index position and the position cache are not released
// here and stay the duty of the implementing class.
TKDRCursor::~TKDRCursor() {
  for (uint8_t** buffer : {&FCurrentRecordBuffer, &FDistinctRecordBuffer, &FEditRecordBuffer, &FKeyBuffer})
    if (*buffer != nullptr) KDRMemoryManager->FreeMem(*buffer);
}

// --- operations with a base body ---------------------------------------------

void TKDRCursor::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  TKDRFieldDef* def = FFieldDefs->GetFieldDefByName(FieldName);
  if (def == nullptr) throw EKDRException(30345, "Field '%s' not found", {FieldName});
  // Renaming a field to the name it already has is refused too, since the lookup then finds the
  // field itself. Visible fields copied earlier by ApplyProjection keep their old name.
  if (FFieldDefs->GetFieldDefByName(NewFieldName) != nullptr)
    throw EKDRException(30346, "Cannot rename field '%s'. Field '%s' already exists", {FieldName, NewFieldName});
  def->SetName(NewFieldName);
}

TKDRIndexDefs* TKDRCursor::GetIndexDefs() { return FIndexDefs.get(); }

void TKDRCursor::FreeRecordBuffer(uint8_t*& Buffer) { KDRMemoryManager->FreeAndNillMem(Buffer); }

// --- field access ------------------------------------------------------------

bool TKDRCursor::GetFieldData(int32_t FieldNo, void* Buffer, const uint8_t* RecordBuffer) const {
  if (FieldNo < 0 || FieldNo >= FVisibleFieldDefs->GetCount())
    throw EKDRException(10005, InvalidFieldNumberText, {FieldNo, FVisibleFieldDefs->GetCount()});
  // The visible position is translated to the position in FFieldDefs, which the record layout
  // follows: after projecting fields A, B, C to C, A, FieldNo 0 reads physical field 2.
  return GetRecordFieldData(FVisibleFieldDefs->GetDef(FieldNo)->FFieldNoReference, *FFieldDefs, Buffer, RecordBuffer);
}

void TKDRCursor::SetFieldData(int32_t FieldNo, const void* Buffer, uint8_t* RecordBuffer) {
  if (FieldNo < 0 || FieldNo >= FVisibleFieldDefs->GetCount())
    throw EKDRException(10006, InvalidFieldNumberText, {FieldNo, FVisibleFieldDefs->GetCount()});
  SetRecordFieldData(FVisibleFieldDefs->GetDef(FieldNo)->FFieldNoReference, *FFieldDefs, Buffer, RecordBuffer);
}

void TKDRCursor::ClearStringFieldsGarbage(uint8_t* RecordBuffer) const {
  for (int32_t i = 0; i < FFieldDefs->GetCount(); ++i) {
    const TKDRFieldDef& def = *FFieldDefs->GetDef(i);
    uint8_t* slot = RecordBuffer + def.FMemoryOffset;
    const auto size = static_cast<size_t>(def.FMemoryDataSize);
    const bool ansi = def.FBaseFieldType == bftChar || def.FBaseFieldType == bftVarchar;
    const bool wide = def.FBaseFieldType == bftWideChar || def.FBaseFieldType == bftWideVarchar;
    if (!ansi && !wide) continue;
    // The null flags lie at the start of the record, one bit for each field by its position in
    // FFieldDefs; a set bit means null.
    if (KDRGetBit(i, RecordBuffer)) {
      std::memset(slot, 0, size);
    } else if (ansi) {
      const void* end = std::memchr(slot, 0, size);
      // The text ends at its first zero byte, and everything from there is cleared: 'a' 'b' 00 'x'
      // 'y' becomes 'a' 'b' 00 00 00. A slot without a zero byte is full and has nothing to clear.
      if (end != nullptr) {
        const size_t from = static_cast<size_t>(static_cast<const uint8_t*>(end) - slot);
        std::memset(slot + from, 0, size - from);
      }
    } else {
      // Steps by whole characters, because two adjacent zero bytes may belong to different ones:
      // in 41 00 00 01 the middle pair is no terminator. Writing the bound as from + 1 keeps the
      // pair inside the slot and also holds for size 0, where size - 1 would wrap.
      for (size_t from = 0; from + 1 < size; from += 2) {
        if (slot[from] == 0 && slot[from + 1] == 0) {
          std::memset(slot + from, 0, size - from);
          break;
        }
      }
    }
  }
}

// Shared by GetFieldValue and SetFieldValue, which pass their own failure codes. PhysicalFieldNo
// returns the position in FFieldDefs, which is also the field's bit number among the null flags,
// so callers must use it instead of FieldNo.
const TKDRFieldDef* TKDRCursor::FieldOf(int32_t FieldNo, bool DirectAccess, int32_t DirectRangeCode,
                                        int32_t VisibleRangeCode, int32_t& PhysicalFieldNo) const {
  if (DirectAccess) {
    if (FieldNo < 0 || FieldNo >= FFieldDefs->GetCount())
      throw EKDRException(DirectRangeCode, InvalidFieldNumberText, {FieldNo, FFieldDefs->GetCount()});
    PhysicalFieldNo = FieldNo;
  } else {
    if (FieldNo < 0 || FieldNo >= FVisibleFieldDefs->GetCount())
      throw EKDRException(VisibleRangeCode, InvalidFieldNumberText, {FieldNo, FVisibleFieldDefs->GetCount()});
    PhysicalFieldNo = FVisibleFieldDefs->GetDef(FieldNo)->FFieldNoReference;
    // The reference is a stored number and is checked against the physical list before it is used
    // as an index there. The message then names the physical number and count.
    if (PhysicalFieldNo < 0 || PhysicalFieldNo >= FFieldDefs->GetCount())
      throw EKDRException(VisibleRangeCode, InvalidFieldNumberText, {PhysicalFieldNo, FFieldDefs->GetCount()});
  }
  return FFieldDefs->GetDef(PhysicalFieldNo);
}

void TKDRCursor::GetFieldValue(TKDRVariant& Value, int32_t FieldNo, bool DirectAccess) const {
  int32_t fieldNo;
  const TKDRFieldDef* def = FieldOf(FieldNo, DirectAccess, 20191, 10317, fieldNo);
  if (FCurrentRecordBuffer == nullptr) throw EKDRException(DirectAccess ? 20191 : 10317, "Nil pointer occured");
  // The slot is not read for a null field, because SetFieldValue leaves the former bytes in it.
  if (KDRGetBit(fieldNo, FCurrentRecordBuffer)) {
    Value.Clear(bftUnknown);
    return;
  }
  // Value points into FCurrentRecordBuffer, so it must not be used after that buffer is refilled
  // or freed.
  Value.SetData(FCurrentRecordBuffer + def->FMemoryOffset, def->FMemoryDataSize, def->FBaseFieldType, false);
}

void TKDRCursor::SetFieldValue(const TKDRVariant& Value, int32_t FieldNo, bool DirectAccess, uint8_t* RecordBuffer) {
  int32_t fieldNo;
  const TKDRFieldDef* def = FieldOf(FieldNo, DirectAccess, 20192, 20193, fieldNo);
  uint8_t* record = RecordBuffer != nullptr ? RecordBuffer : FCurrentRecordBuffer;
  if (record == nullptr) throw EKDRException(DirectAccess ? 20192 : 20193, "Nil pointer occured");
  if (Value.GetIsNull()) {
    // The slot keeps its old bytes; for string fields ClearStringFieldsGarbage zeroes them when
    // records have to be compared.
    KDRSetBit(true, fieldNo, record);
    return;
  }
  // The caller's value is left as it is: a borrowing copy is cast instead.
  TKDRVariant value;
  value.Assign(Value, false);
  // The cast comes before the first change to the record, so an exception from it leaves both the
  // flag and the slot as they were.
  value.Cast(def->FBaseFieldType);
  KDRSetBit(false, fieldNo, record);
  value.CopyDataToAddress(record + def->FMemoryOffset, def->FMemoryDataSize);
}

// --- buffers and positions ---------------------------------------------------

uint8_t* TKDRCursor::AllocateRecordBuffer() const {
  // FRecordBufferSize starts at 0 and has to be set before this call. The result must be released
  // through KDRMemoryManager, as FreeRecordBuffer does.
  return static_cast<uint8_t*>(KDRMemoryManager->AllocMem(FRecordBufferSize));
}

uint8_t* TKDRCursor::AllocateKeyRecordBuffer() const {
  return static_cast<uint8_t*>(KDRMemoryManager->GetMem(FKeyBufferSize));
}

// The zero fill must come first: InternalInitRecord sets the null flag bytes to 255, and filling
// afterwards would turn every field to not null.
void TKDRCursor::InternalInitKeyBuffer(uint8_t* RecordBuffer) {
  std::memset(RecordBuffer, 0, static_cast<size_t>(FKeyBufferSize));
  InternalInitRecord(RecordBuffer, false);
}

TKDRCursorPosition TKDRCursor::SavePosition() const {
  // The block may start uninitialized because all eight bytes are written below. Page 258, item 3
  // and both flags off give 00 00 02 01 00 00 03 00.
  auto block = TKDRMemBlock<uint8_t>::Uninitialized(8);
  uint8_t* pos = block.Get();
  pos[0] = FirstPosition ? 1 : 0;
  pos[1] = LastPosition ? 1 : 0;
  // Going through uint32_t lets a negative page number survive the round trip: -1 is stored as
  // four FF bytes and comes back as -1.
  const auto pageNo = static_cast<uint32_t>(CurrentRecordID.PageNo);
  for (int i = 0; i < 4; ++i) pos[2 + i] = static_cast<uint8_t>(pageNo >> (8 * i));
  pos[6] = static_cast<uint8_t>(CurrentRecordID.PageItemNo);
  pos[7] = static_cast<uint8_t>(CurrentRecordID.PageItemNo >> 8);
  return TKDRCursorPosition(std::move(block));
}

// Pos is only read, so one saved position can be restored repeatedly. FCurrentRecordBuffer still
// holds the record read last until the caller reads again.
void TKDRCursor::RestorePosition(const TKDRCursorPosition& Pos) {
  if (Pos.IsEmpty()) return;
  const uint8_t* pos = Pos.FBlock.Get();
  FirstPosition = pos[0] != 0;
  LastPosition = pos[1] != 0;
  uint32_t pageNo = 0;
  for (int i = 0; i < 4; ++i) pageNo |= static_cast<uint32_t>(pos[2 + i]) << (8 * i);
  CurrentRecordID.PageNo = static_cast<int32_t>(pageNo);
  CurrentRecordID.PageItemNo = static_cast<uint16_t>(pos[6] | (pos[7] << 8));
}

void TKDRCursor::FreePosition(TKDRCursorPosition& Pos) const { Pos.FBlock.Free(); }

// --- view ----------------------------------------------------------------------

void TKDRCursor::DisableRecordBitmap() {
  // Without a bitmap the method returns before it looks for the routine, so ResetRange and
  // ApplyRange also work when none is registered.
  if (FRecordBitmap == nullptr) return;
  const auto& clear = RecordBitmapClear();
  // A bitmap exists only with the table layer, which installs the routine.
  if (!clear) throw plat::Exception("No record bitmap routine is registered");
  clear(*FRecordBitmap);
}

void TKDRCursor::ApplyProjection(const std::vector<std::string>& FieldNamesList,
                                 const std::vector<std::string>& AliasList) {
  if (FieldNamesList.size() != AliasList.size())
    throw EKDRException(10321, "Error - different list lengths. L1 = %d, L2 = %d",
                        {static_cast<int64_t>(FieldNamesList.size()), static_cast<int64_t>(AliasList.size())});
  if (FieldNamesList.empty()) throw EKDRException(10322, "No fields were specified while setting projection");

  // Built aside and installed whole, so that a failure leaves the old list.
  auto visible = std::make_unique<TKDRFieldDefs>();
  const auto count = static_cast<int64_t>(FieldNamesList.size());
  for (size_t i = 0; i < FieldNamesList.size(); ++i) {
    // Names are looked up in the full field list, not in the present projection, so a second
    // projection can bring back fields that the first one left out.
    const int32_t position = FFieldDefs->GetDefNumberByName(FieldNamesList[i]);
    if (position == -1) throw EKDRException(10323, "Cannot find field %s", {FieldNamesList[i]});
    TKDRFieldDef* copy = visible->AddCreated();
    copy->Assign(*FFieldDefs->GetDef(position));
    // Set after Assign, so that nothing copied from the source definition can replace the position
    // that the field access methods translate with.
    copy->FFieldNoReference = position;
    const std::string& alias = AliasList[i];
    // An empty alias keeps the field's own name.
    if (alias.empty()) continue;
    // The copy is already in the list, so its own name would count as taken: field X with alias X
    // would become X_1. Blanking the name first avoids that.
    copy->SetName("");
    std::string candidate;
    // Suffix 0 tries the alias itself, so three fields with alias X become X, X_1 and X_2. At most
    // count - 1 other names are in the list, so the count + 1 candidates include a free one as
    // long as their shortened forms differ.
    for (int64_t suffix = 0; suffix <= count; ++suffix) {
      candidate = suffix == 0 ? alias : alias + "_" + std::to_string(suffix);
      // The lookup uses the shortened form because SetName also cuts long names; comparing the
      // full text could miss a clash.
      if (visible->GetDefNumberByName(plat::AnsiToUtf8(KDRToShortString(candidate))) == -1) break;
    }
    copy->SetName(candidate);
  }
  // The old list is destroyed here, so pointers taken earlier from GetVisibleFieldDefs are no
  // longer valid.
  FVisibleFieldDefs = std::move(visible);
}

// The key field counts and exclusive flags keep their values; IsRangeApplied looks at the two
// buffers alone.
void TKDRCursor::ResetRange() {
  FRangeStartBuffer = nullptr;
  FRangeEndBuffer = nullptr;
  DisableRecordBitmap();
}

// A null buffer leaves its side open, and two null buffers amount to no range. The pointers are
// stored without copying, so the buffers must live until the range is reset or replaced.
void TKDRCursor::ApplyRange(uint8_t* StartBuffer, uint8_t* EndBuffer, int32_t StartKeyFieldCount,
                            int32_t EndKeyFieldCount, bool StartExclusive, bool EndExclusive) {
  FRangeStartBuffer = StartBuffer;
  FRangeEndBuffer = EndBuffer;
  FRangeStartKeyFieldCount = StartKeyFieldCount;
  FRangeEndKeyFieldCount = EndKeyFieldCount;
  FRangeStartExclusive = StartExclusive;
  FRangeEndExclusive = EndExclusive;
  // The bitmap described the records visible under the former range, so its contents no longer
  // apply.
  DisableRecordBitmap();
}

void TKDRCursor::SetSQLFilter(std::unique_ptr<TKDRBaseExpression> FilterExpr, TKDRAO* ParentQueryAO,
                              TKDRCursor* ParentCursor) {
  // The former filter is destroyed by this assignment. A null FilterExpr therefore removes the SQL
  // filter, and the binding below is skipped.
  FSQLFilterExpression = std::move(FilterExpr);
  if (FSQLFilterExpression) FSQLFilterExpression->AssignCursor(this, ParentQueryAO, ParentCursor);
}

void TKDRCursor::SetIndexName(const std::string& Value) {
  FIndexName = Value;
  const TKDRIndexDef* def = Value.empty() ? nullptr : FIndexDefs->GetIndexDefByName(Value);
  // An unknown name raises no error: the name is kept and the cursor falls back to physical order.
  // The lookup happens just here, so a name given before its index is defined has to be set again
  // afterwards.
  FIndexID = def != nullptr ? def->GetObjectID() : -1;
}

}  // namespace kdr
