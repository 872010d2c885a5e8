// The fixture of the relational operator tests: a note base with small
// tables of the tests' own (an autoincrement Id, Grp, Val and Txt), leaves
// over them, parsed query pieces, and an operator's result rows as texts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/query/KDRRelationalAlgebra.h"
#include "engine/query/KDRSQLSelect.h"
#include "engine/query/KDRSQLTestUtil.h"

namespace kdr::testutil {

class TOperatorFixture : public datasettest::TNoteBaseFixture {
protected:
  void SetUp() override {
    datasettest::TNoteBaseFixture::SetUp();
    Database->Open();
    Query.DatabaseName = "Notes";
    Query.SessionName = DefaultSession()->GetSessionName();
  }
  // Table Name of the note base (or of the memory database): Id
  // autoincrement, Grp, Val and Txt, a row per entry of Groups (nullopt: a
  // null Grp) with Val 1, 2, 3 ... and Txt "t" and Val.
  void MakeTable(const std::string& Name, const std::vector<std::optional<int32_t>>& Groups, bool InMemory = false) {
    TKDRTable t;
    if (InMemory)
      t.SetInMemory(true);
    else
      t.SetDatabaseName("Notes");
    t.SetTableName(Name);
    t.GetAdvFieldDefs().Add("Id", aftAutoInc);
    t.GetAdvFieldDefs().Add("Grp", aftInteger);
    t.GetAdvFieldDefs().Add("Val", aftInteger);
    t.GetAdvFieldDefs().Add("Txt", aftString, 10);
    t.CreateTable();
    t.Open();
    int32_t val = 0;
    for (const std::optional<int32_t>& g : Groups) {
      t.Insert();
      if (g) t.FieldByName("Grp")->SetAsInteger(*g);
      t.FieldByName("Val")->SetAsInteger(++val);
      t.FieldByName("Txt")->SetAsString("t" + std::to_string(val));
      t.Post();
    }
    t.Close();
  }
  // The leaf over Table.
  std::unique_ptr<TKDRAOTable> Leaf(const std::string& Table, bool InMemory = false) {
    std::unique_ptr<TKDRTable> table;
    std::unique_ptr<TKDRDatabase> database;
    TKDRSQLCommand::OpenExternalTable(&Query, "", Table, "", InMemory, table, database);
    Databases.push_back(std::move(database));
    return std::make_unique<TKDRAOTable>(Table, "", nullptr, std::move(table));
  }
  // The one SELECT block of Text, parsed for the fixture's query; it lives
  // as long as the fixture.
  TKDRSQLSelect& Parse(const std::string& Text) {
    Parsed.push_back(ParseSQL(Text, nullptr, &Query));
    return Parsed.back().Select();
  }
  // Every row of the operator's result as its fields' texts joined by "|"
  // ("null" for a null field).
  static std::vector<std::string> Rows(TKDRAO& AO) {
    std::vector<std::string> rows;
    TKDRTable& t = *AO.GetResultDataset();
    for (t.First(); !t.GetEOF(); t.Next()) {
      std::string row;
      for (int32_t i = 0; i < t.GetFields().GetCount(); ++i) {
        const plat::TField* f = t.GetFields().GetField(i);
        row += (i > 0 ? "|" : "") + (f->IsNull() ? std::string("null") : f->GetAsString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  TSQLTestQuery Query;
  std::vector<std::unique_ptr<TKDRDatabase>> Databases;
  std::vector<TParsedSQL> Parsed;
};

}  // namespace kdr::testutil
