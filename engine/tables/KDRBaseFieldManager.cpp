// The field manager: record layouts, defaults, autoincrement values and the
// MostUpdated block of the last values.
#include "engine/tables/KDRBaseFieldManager.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRExpressionServices.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/storage/KDRPage.h"

namespace kdr {

TKDRBaseFieldManager::TKDRBaseFieldManager(TKDRTableData* TableData)
    : FFieldDefs(std::make_unique<TKDRFieldDefs>()), FTableData(TableData) {}

TKDRBaseFieldManager::~TKDRBaseFieldManager() = default;

// The definition returned still belongs to the field list; callers must not free it.
TKDRFieldDef* TKDRBaseFieldManager::FieldAt(int32_t FieldNo) const {
  if (FieldNo < 0 || FieldNo >= FFieldDefs->GetCount()) throw EKDRException(30402, "Field #%d not found", {FieldNo});
  return FFieldDefs->GetDef(FieldNo);
}

// Checks against both the fields and the last values, because LoadMostUpdated sizes the values by
// the stored count. With two fields and a block of one value, field 1 passes the first check and
// fails the second.
int64_t TKDRBaseFieldManager::IncrementLastAutoinc(int32_t FieldNo) {
  if (FieldNo < 0 || FieldNo >= FFieldDefs->GetCount()) throw EKDRException(30402, "Field #%d not found", {FieldNo});
  if (FieldNo >= static_cast<int32_t>(FLastAutoIncValues.size()))
    throw EKDRException(30403, "Field #%d not found", {FieldNo});
  const TKDRFieldDef* field = FFieldDefs->GetDef(FieldNo);
  const int64_t step = field->GetAutoincIncrement() == 0 ? 1 : field->GetAutoincIncrement();
  // A reference, so the raise below takes effect in the vector before the maximum is checked.
  int64_t& last = FLastAutoIncValues[static_cast<size_t>(FieldNo)];
  // 64-bit addition that wraps instead of being undefined.
  last = static_cast<int64_t>(static_cast<uint64_t>(last) + static_cast<uint64_t>(step));
  // With maximum 3, minimum 1 and step 1, a last value of 3 becomes 4 and then 1 when the field
  // cycles. Without cycling the call throws and 4 remains. A maximum of 0 means no limit.
  if (field->GetAutoincMaxValue() != 0 && last > field->GetAutoincMaxValue()) {
    if (!field->GetAutoincCycled())
      throw EKDRException(20160, "Autoinc max value exceeded for field '%s'", {field->GetName()});
    last = field->GetAutoincMinValue();
  }
  return last;
}

// The null flags are not consulted, so a value already in the buffer is overwritten. Defaults
// therefore have to go in before the values given for the record.
void TKDRBaseFieldManager::ApplyDefaultValuesToRecordBuffer(TKDRBaseSession*, uint8_t* RecordBuffer) {
  for (int32_t i = 0; i < FFieldDefs->GetCount(); ++i) {
    const TKDRFieldDef* field = FFieldDefs->GetDef(i);
    // A BLOB's slot holds references and not its data, so the bytes of a default would be taken
    // for a reference.
    if (IsBlobFieldType(field->GetBaseFieldType())) continue;
    const TKDRVariant* defaultValue = field->GetDefaultValue();
    // This also gates computed defaults: a field with an expression is skipped unless its stored
    // default is non-null too.
    if (!defaultValue || defaultValue->GetIsNull()) continue;
    TKDRVariant value;
    if (TKDRBaseExpression* expression = field->GetDefaultValueExpr()) {
      const TKDRVariant* result = expression->GetValue(true);
      if (!result || result->GetIsNull()) continue;
      value.Assign(*result, true);
    } else {
      value.Assign(*defaultValue, true);
    }
    // A default held in another type than the field's would give the field
    // foreign bytes: it is cast like a computed one.
    value.Cast(field->GetBaseFieldType());
    // A default that is null after the cast leaves both the field's bytes and its null flag as
    // they were.
    if (value.GetIsNull()) continue;
    const int32_t slot = field->GetMemoryDataSize();
    int32_t size = std::min(value.GetDataSize(), slot);
    uint8_t* target = RecordBuffer + field->GetMemoryOffset();
    if (size > 0) std::memcpy(target, value.GetPData(), static_cast<size_t>(size));
    // "toolong" for a string of 4 characters has a slot of 5 bytes: "toolo" is copied, then the
    // last byte is zeroed, leaving "tool". Wide strings need two zero bytes, so a slot of 3
    // characters is 8 bytes long.
    if (value.GetDataSize() > slot && IsStringFieldType(field->GetBaseFieldType())) {
      const int32_t terminator = IsWideStringFieldType(field->GetBaseFieldType()) ? 2 : 1;
      if (slot >= terminator) std::memset(target + slot - terminator, 0, static_cast<size_t>(terminator));
    }
    // Null flags stand at the start of the record buffer, one bit per field number; a set bit
    // means null.
    KDRSetBit(false, i, RecordBuffer);
  }
}

// The null flag alone decides between handing out a value and accepting a given one. A default
// applied to an autoincrement field beforehand clears the flag and so counts as given.
void TKDRBaseFieldManager::ApplyAutoincsToRecordBuffer(TKDRBaseSession* Session, uint8_t* RecordBuffer) {
  for (int32_t i = 0; i < FFieldDefs->GetCount(); ++i) {
    const TKDRFieldDef* field = FFieldDefs->GetDef(i);
    if (!IsAutoincAdvancedFieldType(field->GetAdvancedFieldType())) continue;
    uint8_t* slot = RecordBuffer + field->GetMemoryOffset();
    // Limits the copy to the 8 bytes of the local array, whatever size the field reports.
    const size_t size = static_cast<size_t>(std::clamp(field->GetMemoryDataSize(), 0, 8));
    uint8_t bytes[8] = {};
    if (KDRGetBit(i, RecordBuffer)) {
      // Little-endian order puts the low bytes first, so a narrow field keeps the low part of the
      // counter: 65536 in a 2-byte field is stored as 0, while the counter itself stays 65536.
      le::Store64(bytes, static_cast<uint64_t>(GetNextAutoinc(Session, i)));
      std::memcpy(slot, bytes, size);
      KDRSetBit(false, i, RecordBuffer);
    } else {
      std::memcpy(bytes, slot, size);
      UpdateLastAutoinc(Session, i, static_cast<int64_t>(le::Load64(bytes)));
    }
  }
}

// The session entry is stored under the field's object ID, the key GetLastAutoinc looks up.
// Without a session only the table's counter moves.
int64_t TKDRBaseFieldManager::GetNextAutoinc(TKDRBaseSession* Session, int32_t FieldNo) {
  const int64_t value = IncrementLastAutoinc(FieldNo);
  if (Session)
    Session->SetObject(
        std::make_unique<TKDRSessionNamedObjectSequenceValue>(FFieldDefs->GetDef(FieldNo)->GetObjectID(), value));
  return value;
}

int64_t TKDRBaseFieldManager::GetLastAutoinc(TKDRBaseSession* Session, int32_t FieldNo) {
  const TKDRFieldDef* field = FieldAt(FieldNo);
  if (Session) {
    if (auto* sequence =
            dynamic_cast<TKDRSessionNamedObjectSequenceValue*>(Session->GetObjectByID(field->GetObjectID())))
      return sequence->GetValue();
    // The table's counter may have been moved by another session, so a multi-user session gets an
    // error instead of a value it did not cause.
    if (Session->GetMultiUser())
      throw EKDRException(30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
                          {field->GetName()});
  }
  if (!IsAutoincAdvancedFieldType(field->GetAdvancedFieldType())) return 0;
  if (FieldNo >= static_cast<int32_t>(FLastAutoIncValues.size()))
    throw EKDRException(30403, "Field #%d not found", {FieldNo});
  return FLastAutoIncValues[static_cast<size_t>(FieldNo)];
}

void TKDRBaseFieldManager::UpdateLastAutoinc(TKDRBaseSession* Session, int32_t FieldNo, int64_t InsertedValue) {
  const TKDRFieldDef* field = FieldAt(FieldNo);
  if (FieldNo >= static_cast<int32_t>(FLastAutoIncValues.size()))
    throw EKDRException(30403, "Field #%d not found", {FieldNo});
  int64_t& last = FLastAutoIncValues[static_cast<size_t>(FieldNo)];
  // An equal or smaller value leaves the session's last value alone as well. With the counter at
  // 11, inserting 5 keeps 11 for both.
  if (InsertedValue <= last) return;
  last = InsertedValue;
  if (Session)
    Session->SetObject(std::make_unique<TKDRSessionNamedObjectSequenceValue>(field->GetObjectID(), InsertedValue));
}

// The order matters: offsets and last values are derived from the loaded definitions. Since the
// last values restart at their initial values here, LoadMostUpdated has to come afterwards.
void TKDRBaseFieldManager::LoadMetadata(plat::TStream& Stream) {
  FFieldDefs->LoadFromStream(Stream);
  RecalcFieldOffsets();
  InitLastAutoIncValues();
}

void TKDRBaseFieldManager::SaveMetadata(plat::TStream& Stream) { FFieldDefs->SaveToStream(Stream); }

int32_t TKDRBaseFieldManager::GetMostUpdatedSize() const {
  return 4 + 8 * static_cast<int32_t>(FLastAutoIncValues.size());
}

void TKDRBaseFieldManager::LoadMostUpdated(const uint8_t* Buf, int32_t BufSize, int32_t& Offset) {
  if (!Buf || Offset < 0 || BufSize - Offset < 4) throw EKDRException(20164, "Invalid table header data");
  const int32_t count = le::LoadI32(Buf + Offset);
  // Divides the room instead of multiplying the count, which could overflow. With 32 bytes and
  // offset 3 there is room for (32 - 3 - 4) / 8 = 3 values, so a count of 0x10000000 is refused.
  if (count < 0 || (static_cast<int64_t>(BufSize) - Offset - 4) / 8 < count)
    throw EKDRException(20164, "Invalid table header data");
  // Nothing fails past the checks: the values are taken in place.
  FLastAutoIncValues.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    FLastAutoIncValues[static_cast<size_t>(i)] = static_cast<int64_t>(le::Load64(Buf + Offset + 4 + 8 * i));
  // Offset moves only after success, so a caller that catches the error still has the start of the
  // block.
  Offset += 4 + 8 * count;
}

void TKDRBaseFieldManager::SaveMostUpdated(uint8_t* Buf, int32_t BufSize, int32_t& Offset) const {
  const int32_t size = GetMostUpdatedSize();
  // The whole size is checked before the first write, so a failure leaves the buffer untouched.
  if (!Buf || Offset < 0 || BufSize - Offset < size) throw EKDRException(20164, "Invalid table header data");
  le::StoreI32(Buf + Offset, static_cast<int32_t>(FLastAutoIncValues.size()));
  for (size_t i = 0; i < FLastAutoIncValues.size(); ++i)
    le::Store64(Buf + Offset + 4 + 8 * i, static_cast<uint64_t>(FLastAutoIncValues[i]));
  Offset += size;
}

void TKDRBaseFieldManager::RecalcFieldOffsets() { FFieldDefs->RecalcFieldOffsets(); }

void TKDRBaseFieldManager::InitLastAutoIncValues() {
  // Replaces the whole vector, so values counted or loaded before are lost and its length matches
  // the fields again.
  FLastAutoIncValues.assign(static_cast<size_t>(FFieldDefs->GetCount()), 0);
  for (int32_t i = 0; i < FFieldDefs->GetCount(); ++i) {
    const TKDRFieldDef* field = FFieldDefs->GetDef(i);
    if (IsAutoincAdvancedFieldType(field->GetAdvancedFieldType()))
      FLastAutoIncValues[static_cast<size_t>(i)] = field->GetAutoincInitialValue();
  }
}

void TKDRBaseFieldManager::DiskRecordBufferToMemRecordBuffer(const uint8_t* DiskRecordBuffer,
                                                             uint8_t* MemRecordBuffer) const {
  std::memset(MemRecordBuffer, 0, static_cast<size_t>(FFieldDefs->GetMemoryRecordBufferSize()));
  const int32_t count = FFieldDefs->GetCount();
  // The null flags have the same place and size in both layouts, so they are copied as one block.
  std::memcpy(MemRecordBuffer, DiskRecordBuffer, static_cast<size_t>(KDRNullFlagsSize(count)));
  for (int32_t i = 0; i < count; ++i) {
    const TKDRFieldDef* field = FFieldDefs->GetDef(i);
    // The disk size is used in both directions. A BLOB takes 14 bytes in memory and 6 on disk, so
    // copying the memory size would read into the next field's disk bytes.
    std::memcpy(MemRecordBuffer + field->GetMemoryOffset(), DiskRecordBuffer + field->GetDiskOffset(),
                static_cast<size_t>(field->GetDiskDataSize()));
  }
}

void TKDRBaseFieldManager::MemRecordBufferToDiskRecordBuffer(const uint8_t* MemRecordBuffer,
                                                             uint8_t* DiskRecordBuffer) const {
  std::memset(DiskRecordBuffer, 0, static_cast<size_t>(FFieldDefs->GetDiskRecordBufferSize()));
  const int32_t count = FFieldDefs->GetCount();
  std::memcpy(DiskRecordBuffer, MemRecordBuffer, static_cast<size_t>(KDRNullFlagsSize(count)));
  for (int32_t i = 0; i < count; ++i) {
    const TKDRFieldDef* field = FFieldDefs->GetDef(i);
    std::memcpy(DiskRecordBuffer + field->GetDiskOffset(), MemRecordBuffer + field->GetMemoryOffset(),
                static_cast<size_t>(field->GetDiskDataSize()));
  }
}

// The bytes of null fields are compared too, so two records with the same field null differ when
// leftover bytes in its slot differ. The disk size keeps a BLOB's in-memory cache reference out of
// the comparison.
bool TKDRBaseFieldManager::CompareRecordBuffers(const uint8_t* RecordBuffer1, const uint8_t* RecordBuffer2) const {
  const int32_t count = FFieldDefs->GetCount();
  if (std::memcmp(RecordBuffer1, RecordBuffer2, static_cast<size_t>(KDRNullFlagsSize(count))) != 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    const TKDRFieldDef* field = FFieldDefs->GetDef(i);
    if (std::memcmp(RecordBuffer1 + field->GetMemoryOffset(), RecordBuffer2 + field->GetMemoryOffset(),
                    static_cast<size_t>(field->GetDiskDataSize())) != 0)
      return false;
  }
  return true;
}

// Stops at the first BLOB field, so the block sizes of later ones are not checked.
bool TKDRBaseFieldManager::BlobFieldsPresent() const {
  for (int32_t i = 0; i < FFieldDefs->GetCount(); ++i) {
    const TKDRFieldDef* field = FFieldDefs->GetDef(i);
    if (!IsBlobFieldType(field->GetBaseFieldType())) continue;
    if (field->GetBLOBBlockSize() == 0)
      throw EKDRException(10421, "BLOB block size should be > 0 for field %s", {field->GetName()});
    return true;
  }
  return false;
}

}  // namespace kdr
