// Test helpers of the relational operators: small tables of keyed rows made
// in the note base, in memory or in the temporary database, leaves over
// them, and the rows of an operator's result table as text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRTable.h"
#include "engine/query/KDRRelationalAlgebra.h"

namespace kdr::reltest {

// Where a test table lives.
enum class TTableKind { Disk, Memory, Temporary };

// One row: a nullable key of the key column's type and an integer value.
struct TRow {
  std::optional<std::string> Key;
  int32_t Value = 0;
};

// A plain select-list item naming Field of Table (empty: any table).
inline TKDRSelectListItem Item(const std::string& Table, const std::string& Field) {
  TKDRSelectListItem item;
  item.TableName = Table;
  item.FieldName = Field;
  return item;
}

class TOperatorFixture : public datasettest::TNoteBaseFixture {
protected:
  void SetUp() override {
    datasettest::TNoteBaseFixture::SetUp();
    Database->Open();
  }
  void TearDown() override {
    for (auto& t : Made) {
      try {
        t->Close();
        t->DeleteTable();
      } catch (const std::exception&) {
      }
    }
    Made.clear();
    datasettest::TNoteBaseFixture::TearDown();
  }
  // A table of columns K (KeyType) and V (ValueType) holding Rows.
  void MakeTable(const std::string& Name, const std::vector<TRow>& Rows, TTableKind Kind = TTableKind::Disk,
                 TKDRAdvancedFieldType KeyType = aftInteger, TKDRAdvancedFieldType ValueType = aftInteger) {
    auto t = NewTable(Name, Kind);
    t->GetAdvFieldDefs().Add("K", KeyType, IsStringAdvancedFieldType(KeyType) ? 20 : 0);
    t->GetAdvFieldDefs().Add("V", ValueType);
    t->CreateTable();
    t->Open();
    for (const TRow& row : Rows) {
      t->Insert();
      if (row.Key) t->FieldByName("K")->SetAsString(*row.Key);
      t->FieldByName("V")->SetAsString(std::to_string(row.Value));
      t->Post();
    }
    t->Close();
    Kinds.emplace_back(Name, Kind);
    Made.push_back(std::move(t));
  }
  // The leaf over a table MakeTable made, under Alias.
  std::unique_ptr<TKDRAOTable> Leaf(const std::string& Name, const std::string& Alias = "") {
    TTableKind kind = TTableKind::Disk;
    for (const auto& k : Kinds)
      if (k.first == Name) kind = k.second;
    return std::make_unique<TKDRAOTable>(Name, Alias, nullptr, NewTable(Name, kind));
  }
  // The leaf over Name showing the columns Fields, in that order.
  std::unique_ptr<TKDRAOTable> Projected(const std::string& Name, const std::vector<std::string>& Fields) {
    auto leaf = Leaf(Name);
    std::vector<TKDRSelectListItem> items;
    for (const std::string& f : Fields) items.push_back(Item("", f));
    leaf->SetResultFields(items, false);
    return leaf;
  }
  // Every row of AO's result table as "c1,c2,..." with "-" for null, sorted
  // unless InOrder.
  static std::vector<std::string> Rows(TKDRAO& AO, bool InOrder = false) {
    std::vector<std::string> rows;
    TKDRTable& t = *AO.GetResultDataset();
    for (t.First(); !t.GetEOF(); t.Next()) {
      std::string row;
      for (int32_t i = 0; i < t.GetFields().GetCount(); ++i) {
        plat::TField* f = t.GetFields().GetField(i);
        row += (i > 0 ? "," : "") + (f->IsNull() ? std::string("-") : f->GetAsString());
      }
      rows.push_back(row);
    }
    if (!InOrder) std::sort(rows.begin(), rows.end());
    return rows;
  }
  static bool TemporaryTableExists(const std::string& Name) {
    TKDRTable probe;
    probe.SetTemporary(true);
    probe.SetTableName(Name);
    return probe.GetExists();
  }

private:
  std::unique_ptr<TKDRTable> NewTable(const std::string& Name, TTableKind Kind) {
    auto t = std::make_unique<TKDRTable>();
    if (Kind == TTableKind::Temporary) {
      t->SetTemporary(true);
    } else {
      t->SetDatabaseName("Notes");
      t->SetInMemory(Kind == TTableKind::Memory);
    }
    t->SetTableName(Name);
    return t;
  }

  std::vector<std::unique_ptr<TKDRTable>> Made;
  std::vector<std::pair<std::string, TTableKind>> Kinds;
};

// Keys as text rows: {"1", 10} and so on; nullopt for a null key.
inline TRow R(std::optional<std::string> Key, int32_t Value) { return TRow{std::move(Key), Value}; }

}  // namespace kdr::reltest
