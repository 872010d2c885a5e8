// The fixtures of the query tests: the database "Notes" with the sample
// tables t and u (KDRSQLSampleTables.h), and the run of an SQL text through
// the processor, or through the query component, with its result rows read
// back as texts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRQuery.h"
#include "engine/dataset/KDRTable.h"
#include "engine/query/KDRSQLDataChange.h"
#include "engine/query/KDRSQLProcessor.h"
#include "engine/query/KDRSQLSampleTables.h"
#include "engine/query/KDRSQLSelect.h"
#include "engine/query/KDRSQLTestUtil.h"
#include "platform/WideText.h"

namespace kdr::querytest {

using TRows = std::vector<std::string>;  // each row its column texts joined by ","

// Every row of Dataset from the first, its fields' texts joined by ","
// (NULL for a null field).
inline TRows ReadRows(TKDRDataSet& Dataset) {
  TRows rows;
  for (Dataset.First(); !Dataset.GetEOF(); Dataset.Next()) {
    std::string row;
    for (int32_t i = 0; i < Dataset.GetFieldCount(); ++i) {
      const plat::TField* f = Dataset.GetFields().GetField(i);
      if (i > 0) row += ',';
      row += f->IsNull() ? "NULL" : f->GetAsString();
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

class TQueryFixture : public datasettest::TNoteBaseFixture {
protected:
  void SetUp() override {
    datasettest::TNoteBaseFixture::SetUp();
    Database->Open();
    MakeQueryTables("Notes");
    Query.DatabaseName = "Notes";
    Query.SessionName = DefaultSession()->GetSessionName();
    Processor = std::make_unique<TKDRSQLProcessor>(&Query);
  }
  void TearDown() override {
    Processor.reset();
    datasettest::TNoteBaseFixture::TearDown();
  }
  // Runs Text; the last command's result dataset, nil when it has none.
  TKDRDataSet* Run(std::string_view Text, bool RequestLive = false) {
    Processor->FRequestLive = RequestLive;
    Processor->PrepareStatement(plat::Utf8ToWide(Text));
    Processor->OpenQuery();
    return dynamic_cast<TKDRDataSet*>(Processor->GetCommand()->GetResultDataset());
  }
  TRows Rows(std::string_view Text) {
    TKDRDataSet* result = Run(Text);
    EXPECT_NE(result, nullptr) << Text;
    return result ? ReadRows(*result) : TRows{};
  }
  int32_t ErrorOf(std::string_view Text, std::string* Message = nullptr) {
    return testutil::NativeErrorOf([&] { Run(Text); }, Message);
  }
  // Table Name (Seq, Txt, Num, Flt) of 15 rows whose values come back far
  // apart and next to each other: texts differing in case, empty texts,
  // nulls in every column but Seq, and floating-point values.
  void MakeMixedValuesTable(const std::string& Name) {
    Run("CREATE TABLE " + Name + " (Seq INTEGER, Txt VARCHAR(10), Num INTEGER, Flt FLOAT)");
    const char* const rows[] = {
        "1, 'abc', 1, 0.5",  "2, 'ABC', 2, 0.5",  "3, NULL, 3, NULL", "4, '', 1, 1.5",    "5, 'abc', 2, 0.5",
        "6, 'Abc', NULL, 2", "7, 'abc', 1, 1.5",  "8, NULL, 3, NULL", "9, 'ABC', 2, 0.5", "10, '', NULL, 2",
        "11, 'x', 1, 0.5",   "12, 'abc', 1, 0.5", "13, 'x', 1, 0.5",  "14, '', 1, 1.5",   "15, 'ABC', 2, 2",
    };
    for (const char* row : rows)
      Run("INSERT INTO " + Name + " (Seq, Txt, Num, Flt) VALUES (" + std::string(row) + ")");
  }
  // Tables d (DeptId, DName) of the departments 1 sales, 2 dev and 3 ops,
  // and e (EmpId, Dept, EName, Sal) of ann 100 and bob 200 in 1, cat 300
  // and dan 50 in 2, and eve 70 in none: a department without people and a
  // person without a department.
  void MakeStaffTables() {
    Run("CREATE TABLE d (DeptId INTEGER, DName VARCHAR(20))");
    Run("CREATE TABLE e (EmpId INTEGER, Dept INTEGER, EName VARCHAR(20), Sal INTEGER)");
    Run("INSERT INTO d (DeptId, DName) VALUES (1, 'sales'), (2, 'dev'), (3, 'ops')");
    Run("INSERT INTO e (EmpId, Dept, EName, Sal) VALUES (10, 1, 'ann', 100), (11, 1, 'bob', 200), "
        "(12, 2, 'cat', 300), (13, 2, 'dan', 50), (14, NULL, 'eve', 70)");
  }

  testutil::TSQLTestQuery Query;
  std::unique_ptr<TKDRSQLProcessor> Processor;
};

// The query fixture for the data-change commands, with their lock waits
// shortened.
class TDataChangeFixture : public TQueryFixture {
protected:
  void SetUp() override {
    TQueryFixture::SetUp();
    KDRDataChangeWaits = {3, 1, 3, 1};
  }
  void TearDown() override {
    KDRDataChangeWaits = {};
    TQueryFixture::TearDown();
  }
  int64_t Affected(std::string_view Text) {
    Run(Text);
    return Processor->FRowsAffected;
  }
  // Text fails with any error of the engine or the dataset layer.
  bool Fails(std::string_view Text) {
    try {
      Run(Text);
    } catch (const plat::Exception&) {
      return true;
    }
    return false;
  }
  // The number of records of t that Where selects, as text.
  std::string Count(std::string_view Where) { return Rows("SELECT COUNT(*) FROM t " + std::string(Where)).at(0); }
};

// The sample tables, t with Rows rows, and the query component Q on "Notes".
class TQueryComponentFixture : public datasettest::TNoteBaseFixture {
protected:
  explicit TQueryComponentFixture(int32_t Rows) : FRows(Rows) {}
  void SetUp() override {
    datasettest::TNoteBaseFixture::SetUp();
    Database->Open();
    MakeQueryTables("Notes", FRows);
    Q = NewQuery();
  }
  void TearDown() override {
    Q.reset();
    datasettest::TNoteBaseFixture::TearDown();
  }
  std::unique_ptr<TKDRQuery> NewQuery() const {
    auto query = std::make_unique<TKDRQuery>();
    query->SetDatabaseName("Notes");
    query->SetSessionName(DefaultSession()->GetSessionName());
    return query;
  }
  // Runs Text by Q's ExecSQL; the rows it changed.
  int32_t Exec(const std::string& Text) {
    Q->SetSQLText(Text);
    Q->ExecSQL();
    return Q->GetRowsAffected();
  }
  // Every row of Text's result through Q, closed again.
  TRows OpenRows(const std::string& Text) {
    Q->SetSQLText(Text);
    Q->Open();
    TRows rows = ReadRows(*Q);
    Q->Close();
    return rows;
  }

  std::unique_ptr<TKDRQuery> Q;

private:
  int32_t FRows;
};

}  // namespace kdr::querytest
