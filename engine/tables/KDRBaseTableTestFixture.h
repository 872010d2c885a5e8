// The table the table core tests work on: table "T" of a test database with
// the fields Idx, Name (string of 20), Val and Code, its indexes and
// constraints as a test gives them, and cursors of two sessions on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/tables/KDRBaseTableTestUtil.h"

namespace kdr::tabletest {

enum TField : int32_t { fIdx = 0, fName = 1, fVal = 2, fCode = 3 };

inline void AddIndexDef(TKDRIndexDefs& Defs, const std::string& Name, const std::vector<std::string>& Fields,
                        bool Primary = false, bool Unique = false, const std::vector<std::string>& Order = {}) {
  TKDRIndexDef* def = Defs.AddCreated();
  def->SetName(Name);
  std::vector<std::string> order = Order.empty() ? std::vector<std::string>(Fields.size(), "ASC") : Order;
  def->AssignByNames(Fields, order, std::vector<std::string>(Fields.size(), "CASE"));
  def->SetPrimary(Primary);
  def->SetUnique(Unique || Primary);
}

inline TKDRConstraintDefNotNull* AddNotNull(TKDRConstraintDefs& Defs, const std::string& Column,
                                            const std::string& Name = "") {
  TKDRConstraintDefNotNull* def = Defs.AddNotNull();
  def->SetColumnName(Column);
  def->SetName(Name);
  return def;
}

inline TKDRConstraintDefCheck* AddCheck(TKDRConstraintDefs& Defs, const std::string& Column, const int32_t* Min,
                                        const int32_t* Max, const std::string& Name = "") {
  TKDRConstraintDefCheck* def = Defs.AddCheck();
  def->SetColumnName(Column);
  def->SetName(Name);
  if (Min != nullptr) def->GetMinValue()->SetAsInteger(*Min);
  if (Max != nullptr) def->GetMaxValue()->SetAsInteger(*Max);
  return def;
}

// The constraint of a primary or unique index, named like the dataset layer names it.
inline TKDRConstraintDefUnique* AddKeyConstraint(TKDRConstraintDefs& Defs, bool Primary, const std::string& IndexName,
                                                 const std::vector<std::string>& Columns, const std::string& Name) {
  TKDRConstraintDefUnique* def = Primary ? Defs.AddPK() : Defs.AddUnique();
  def->SetName(Name);
  def->SetIndexName(IndexName);
  for (const std::string& column : Columns) {
    TKDRConstraintColumn c;
    c.ColumnName = KDRToShortString(column);
    def->Columns.push_back(c);
  }
  return def;
}

class TableTest : public ::testing::Test {
protected:
  void SetUp() override { InstallDatasetServices(); }

  static void FillFields(TKDRFieldDefs& Fields) {
    struct {
      const char* Name;
      TKDRAdvancedFieldType Type;
      int32_t Size;
    } const fields[] = {{"Idx", aftInteger, 0}, {"Name", aftString, 20}, {"Val", aftInteger, 0}, {"Code", aftInteger, 0}};
    for (const auto& f : fields) {
      TKDRFieldDef* def = Fields.AddCreated();
      def->SetName(f.Name);
      def->SetFieldDefDataType(f.Type, f.Size);
    }
  }

  // Creates table "T" through cursor A (session 0) and opens cursor B
  // (session 1) on it too.
  TTestTable& Create(TKDRIndexDefs* Indexes = nullptr, TKDRConstraintDefs* Constraints = nullptr) {
    TKDRFieldDefs fields;
    FillFields(fields);
    A = std::make_unique<TTestCursor>();
    A->FTableName = "T";
    A->FSession = &SessionA;
    auto* table = static_cast<TTestTable*>(Database.FindOrCreateTableData(A.get()));
    table->CreateTable(A.get(), &fields, Indexes, Constraints);
    A->Bind(table, &SessionA);
    B = std::make_unique<TTestCursor>();
    B->FTableName = "t";
    B->Bind(Database.FindOrCreateTableData(B.get()), &SessionB);
    return *table;
  }
  TTestTable& Table() { return static_cast<TTestTable&>(*A->FTable); }

  // Inserts a record through cursor C (A when nil): Idx, Name, Val, Code; a
  // negative number makes that field null.
  bool Insert(int32_t Idx, const char* Name, int32_t Val, int32_t Code = -1, TTestCursor* C = nullptr) {
    TTestCursor& c = C != nullptr ? *C : *A;
    c.NewRecord();
    if (Idx >= 0) c.SetInt(fIdx, Idx);
    if (Name != nullptr) c.SetText(fName, Name);
    if (Val >= 0) c.SetInt(fVal, Val);
    if (Code >= 0) c.SetInt(fCode, Code);
    return c.Post(true);
  }

  // Moves cursor C onto the record whose Idx is Idx, in the cursor's order and view.
  bool GoTo(TTestCursor& C, int32_t Idx) {
    C.FirstPosition = true;
    C.LastPosition = false;
    bool found = false;
    while (!found && C.GetRecordBuffer(grmNext) == grrOK) found = C.GetInt(fIdx) == Idx;
    return found;
  }
  // A filter of cursor C: Val at least Min.
  void FilterValAtLeast(TTestCursor& C, int32_t Min) {
    const int32_t offset = Table().GetFieldManager()->GetFieldDefs()->GetDef(fVal)->GetMemoryOffset();
    C.FFilterExpression = std::make_unique<TPredicateExpression>([offset, Min](const uint8_t* Buffer) {
      int32_t v = 0;
      std::memcpy(&v, Buffer + offset, 4);
      return v >= Min;
    });
  }

  int32_t IndexID(const std::string& Name) {
    const TKDRMetaObjectDef* def = Table().GetIndexManager()->GetIndexDefs()->GetDefByName(Name);
    return def != nullptr ? def->GetObjectID() : -1;
  }
  TKDRIndexDef* IndexDef(const std::string& Name) {
    return static_cast<TKDRIndexDef*>(Table().GetIndexManager()->GetIndexDefs()->GetDefByName(Name));
  }

  // The Idx values in the order of an index, read through a cursor of its own.
  std::vector<int32_t> InIndexOrder(int32_t ID, TTestSession* Session = nullptr) {
    TTestCursor c;
    c.Bind(&Table(), Session != nullptr ? Session : &SessionA);
    c.FIndexID = ID;
    return c.Visible();
  }

  // Everything a failed change must leave as it was: the stored records, and
  // per index its entries in order with their record IDs and its definition's
  // change counter and root page.
  struct TSnapshot {
    std::map<int32_t, std::vector<uint8_t>> Records;
    int64_t RecordCount = 0;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> Entries;
    std::vector<std::pair<int32_t, int32_t>> IndexStates;
    bool operator==(const TSnapshot&) const = default;
  };
  TSnapshot Snapshot() {
    TSnapshot s;
    s.Records = Table().Records().FRecords;
    s.RecordCount = Table().Records().GetRecordCount();
    const TKDRIndexDefs& defs = *Table().GetIndexManager()->GetIndexDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
      TTestCursor c;
      c.Bind(&Table(), &SessionA);
      c.FIndexID = defs.GetIndexDef(i)->GetObjectID();
      std::vector<std::pair<int32_t, int32_t>> entries;
      c.FirstPosition = true;
      while (c.GetRecordBuffer(grmNext) == grrOK) entries.emplace_back(c.CurrentRecordID.PageNo, c.GetInt(fIdx));
      s.Entries.push_back(entries);
      s.IndexStates.emplace_back(defs.GetIndexDef(i)->GetTableState(), defs.GetIndexDef(i)->GetRootPageNo());
    }
    return s;
  }

  TTestDatabase Database;  // before the cursors, which close their table when freed
  TTestSession SessionA{0};
  TTestSession SessionB{1};
  std::unique_ptr<TTestCursor> A;
  std::unique_ptr<TTestCursor> B;
};

}  // namespace kdr::tabletest
