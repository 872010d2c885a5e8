// The field manager of a table: the table's field definitions, the change of
// records between the memory layout (cursors, indexes) and the disk layout
// (record pages), default and autoincrement values for new records, the last
// autoincrement value per field and the comparison of two record buffers.
//
// MostUpdated block of the last autoincrement values (little-endian):
//   offset 0      4 bytes   n, the number of values (int32)
//   offset 4      8 n bytes one int64 per field in field order: the last value
//                           handed out or inserted for an autoincrement
//                           field, 0 for any other field
// The record layouts are those of the field list (KDRBaseDefLists.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/foundation/KDRCursorSession.h"
#include "platform/Streams.h"

namespace kdr {

class TKDRTableData;

class TKDRBaseFieldManager {
public:
  // TableData: the owning table, not owned. No fields yet.
  explicit TKDRBaseFieldManager(TKDRTableData* TableData);
  virtual ~TKDRBaseFieldManager();
  TKDRBaseFieldManager(const TKDRBaseFieldManager&) = delete;
  TKDRBaseFieldManager& operator=(const TKDRBaseFieldManager&) = delete;

  // Raises the field's last value by its increment (1 when the increment is
  // 0) and returns it. Past a maximum other than 0 the value becomes the
  // minimum when the field cycles, else the call fails with 20160 (the last
  // value stays raised). A field number outside the fields fails with 30402,
  // outside the last values with 30403, both "Field #%d not found".
  virtual int64_t IncrementLastAutoinc(int32_t FieldNo);
  // For every non-BLOB field with a default: the default (computed ones
  // evaluated and cast to the field's type) goes into the field, which is no
  // longer null. A default longer than the field's slot is cut to the slot,
  // a string keeping its terminator.
  virtual void ApplyDefaultValuesToRecordBuffer(TKDRBaseSession* Session, uint8_t* RecordBuffer);
  // For every autoincrement field: a null field gets the next value; a given
  // value raises the last value when it is greater.
  virtual void ApplyAutoincsToRecordBuffer(TKDRBaseSession* Session, uint8_t* RecordBuffer);
  // IncrementLastAutoinc, and the value becomes the session's last value of
  // the field.
  virtual int64_t GetNextAutoinc(TKDRBaseSession* Session, int32_t FieldNo);
  // The session's last value of the field; without one a multi-user session
  // fails with 30012, a single-user one gets the table's last value (0 for a
  // field that is not autoincrement).
  virtual int64_t GetLastAutoinc(TKDRBaseSession* Session, int32_t FieldNo);

  // The field list's stream form; loading also sets the offsets and the last values.
  void LoadMetadata(plat::TStream& Stream);
  void SaveMetadata(plat::TStream& Stream);
  // The MostUpdated block at Buf + Offset within BufSize bytes; Offset moves
  // behind it. A block that does not fit fails with 20164 "Invalid table
  // header data".
  void LoadMostUpdated(const uint8_t* Buf, int32_t BufSize, int32_t& Offset);
  void SaveMostUpdated(uint8_t* Buf, int32_t BufSize, int32_t& Offset) const;
  // Bytes of the MostUpdated block.
  int32_t GetMostUpdatedSize() const;

  void RecalcFieldOffsets();
  // Each field's AutoincInitialValue when it is autoincrement, else 0.
  void InitLastAutoIncValues();

  // Layout changes; the target is zeroed first, so a BLOB field's cache
  // reference in memory starts as 0 and is dropped on disk.
  void DiskRecordBufferToMemRecordBuffer(const uint8_t* DiskRecordBuffer, uint8_t* MemRecordBuffer) const;
  void MemRecordBufferToDiskRecordBuffer(const uint8_t* MemRecordBuffer, uint8_t* DiskRecordBuffer) const;
  // Equal null flags and, per field, equal stored bytes (a BLOB by its 6-byte
  // reference only); bytes behind a string's terminator count.
  bool CompareRecordBuffers(const uint8_t* RecordBuffer1, const uint8_t* RecordBuffer2) const;
  // Whether the table has a BLOB field; a first BLOB field with block size 0
  // fails with 10421.
  bool BlobFieldsPresent() const;
  // Raises the field's last value to InsertedValue when that is greater and
  // makes it the session's last value.
  void UpdateLastAutoinc(TKDRBaseSession* Session, int32_t FieldNo, int64_t InsertedValue);

  TKDRFieldDefs* GetFieldDefs() const { return FFieldDefs.get(); }
  TKDRTableData* GetTableData() const { return FTableData; }
  const std::vector<int64_t>& GetLastAutoIncValues() const { return FLastAutoIncValues; }

protected:
  // The field's definition; outside the fields 30402 "Field #%d not found".
  TKDRFieldDef* FieldAt(int32_t FieldNo) const;

  std::unique_ptr<TKDRFieldDefs> FFieldDefs;
  TKDRTableData* FTableData;  // the owning table, not owned
  std::vector<int64_t> FLastAutoIncValues;
};

}  // namespace kdr
