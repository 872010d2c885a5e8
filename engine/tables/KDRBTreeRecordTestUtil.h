// Helpers of the record key and record index tests: a table of the table core
// test fixtures with fields of the test's choice and the B-tree record index
// as its index kind, and record buffers filled field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/tables/KDRBaseTableTestUtil.h"

namespace kdr::testutil {

// One field of a test table.
struct TFieldSpec {
  const char* Name;
  TKDRAdvancedFieldType Type;
  int32_t Size = 0;
};

inline void AddIndexColumn(TKDRIndexDef& Def, const std::string& Field, bool Descending = false,
                           bool CaseInsensitive = false, int32_t MaxIndexedSize = 10000) {
  const int32_t i = Def.GetColumnCount();
  Def.SetColumnCount(i + 1);
  TKDRIndexColumn* column = Def.GetIndexColumn(i);
  column->SetFieldName(Field);
  column->SetDescending(Descending);
  column->SetCaseInsensitive(CaseInsensitive);
  column->SetMaxIndexedSize(MaxIndexedSize);
}

// Table "R" of a test database in session 0, created with the given fields
// and indexes, and a cursor bound to it.
class TRecordTable {
public:
  explicit TRecordTable(const std::vector<TFieldSpec>& Fields, TKDRIndexDefs* Indexes = nullptr) {
    tabletest::InstallDatasetServices();
    KDRRegisterBTreeRecordIndex();
    TKDRFieldDefs fields;
    for (const TFieldSpec& field : Fields) {
      TKDRFieldDef* def = fields.AddCreated();
      def->SetName(field.Name);
      def->SetFieldDefDataType(field.Type, field.Size);
    }
    Cursor = std::make_unique<tabletest::TTestCursor>();
    Cursor->FTableName = "R";
    Cursor->FSession = &Session;
    Table = static_cast<tabletest::TTestTable*>(Database.FindOrCreateTableData(Cursor.get()));
    Table->CreateTable(Cursor.get(), &fields, Indexes, nullptr);
    Cursor->Bind(Table, &Session);
  }

  const TKDRFieldDefs& Fields() const { return *Table->GetFieldManager()->GetFieldDefs(); }
  int32_t RecordSize() const { return Fields().GetMemoryRecordBufferSize(); }

  // A record buffer with every field null.
  std::vector<uint8_t> NewRecord() const {
    std::vector<uint8_t> record(static_cast<size_t>(RecordSize()), 0);
    std::memset(record.data(), 0xFF, static_cast<size_t>(KDRNullFlagsSize(Fields().GetCount())));
    return record;
  }
  void SetInt(std::vector<uint8_t>& Record, int32_t FieldNo, int32_t Value) const {
    const TKDRFieldDef* field = Fields().GetDef(FieldNo);
    std::memcpy(&Record[static_cast<size_t>(field->GetMemoryOffset())], &Value,
                static_cast<size_t>(std::min(4, field->GetMemoryDataSize())));
    KDRSetBit(false, FieldNo, Record.data());
  }
  // ANSI text into its slot, the rest of the slot zero.
  void SetText(std::vector<uint8_t>& Record, int32_t FieldNo, const std::string& Text) const {
    const TKDRFieldDef* field = Fields().GetDef(FieldNo);
    uint8_t* slot = &Record[static_cast<size_t>(field->GetMemoryOffset())];
    std::memset(slot, 0, static_cast<size_t>(field->GetMemoryDataSize()));
    std::memcpy(slot, Text.data(), std::min(Text.size(), static_cast<size_t>(field->GetMemoryDataSize() - 1)));
    KDRSetBit(false, FieldNo, Record.data());
  }
  // UTF-16 text into its slot, the rest of the slot zero.
  void SetWide(std::vector<uint8_t>& Record, int32_t FieldNo, const std::u16string& Text) const {
    const TKDRFieldDef* field = Fields().GetDef(FieldNo);
    uint8_t* slot = &Record[static_cast<size_t>(field->GetMemoryOffset())];
    std::memset(slot, 0, static_cast<size_t>(field->GetMemoryDataSize()));
    const size_t units = std::min(Text.size(), static_cast<size_t>(field->GetMemoryDataSize() / 2 - 1));
    for (size_t i = 0; i < units; ++i) {
      slot[2 * i] = static_cast<uint8_t>(Text[i]);
      slot[2 * i + 1] = static_cast<uint8_t>(Text[i] >> 8);
    }
    KDRSetBit(false, FieldNo, Record.data());
  }
  void SetNull(std::vector<uint8_t>& Record, int32_t FieldNo) const { KDRSetBit(true, FieldNo, Record.data()); }

  // Stores the record in the record manager only (no index sees it).
  TKDRPageItemID Store(const std::vector<uint8_t>& Record) {
    TKDRPageItemID id;
    EXPECT_TRUE(Table->Records().AddRecord(0, Record.data(), id));
    return id;
  }
  // Stores the record through the table core: every index takes its entry.
  TKDRPageItemID Insert(const std::vector<uint8_t>& Record) {
    std::memcpy(Cursor->FCurrentRecordBuffer, Record.data(), Record.size());
    EXPECT_TRUE(Table->InsertRecord(Cursor.get()));
    return Cursor->CurrentRecordID;
  }
  // Removes a record through the table core.
  void Delete(const TKDRPageItemID& RecordID) {
    TKDRNavigationInfo info;
    info.RecordID = RecordID;
    info.RecordBuffer = Cursor->FCurrentRecordBuffer;
    Table->Records().GetRecordBuffer(0, info);
    ASSERT_EQ(info.GetRecordResult, grrOK);
    Cursor->CurrentRecordID = RecordID;
    ASSERT_TRUE(Table->DeleteRecord(Cursor.get()));
  }
  // The open index object of an index definition by name.
  TKDRBTreeRecordIndex& Index(const std::string& Name) {
    const TKDRMetaObjectDef* def = Table->GetIndexManager()->GetIndexDefs()->GetDefByName(Name);
    EXPECT_NE(def, nullptr);
    auto* index = dynamic_cast<TKDRBTreeRecordIndex*>(Table->GetIndexManager()->OpenIndex(def->GetObjectID()));
    EXPECT_NE(index, nullptr);
    return *index;
  }

  tabletest::TTestDatabase Database;  // before the cursor, which closes its table when freed
  tabletest::TTestSession Session{0};
  std::unique_ptr<tabletest::TTestCursor> Cursor;
  tabletest::TTestTable* Table = nullptr;
};

inline std::vector<uint8_t> ReferenceOf(const TKDRPageItemID& RecordID) {
  std::vector<uint8_t> r(6);
  le::StoreI32(r.data(), RecordID.PageNo);
  le::Store16(r.data() + 4, RecordID.PageItemNo);
  return r;
}

}  // namespace kdr::testutil
