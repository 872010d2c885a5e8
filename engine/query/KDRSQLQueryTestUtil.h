// The fixture of the query tests: a database "db" with two tables,
// t (Idx 1..1000 under "Primary", Owner = Idx mod 10 under "ByOwner",
// Name "n<Idx>") and u (Owner 0..9 under "Primary", Title "owner <Owner>"),
// and the run of an SQL text through the processor with its result rows
// read back as texts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/query/KDRSQLProcessor.h"
#include "engine/query/KDRSQLSelect.h"
#include "engine/query/KDRSQLTestUtil.h"
#include "platform/WideText.h"

namespace kdr::querytest {

using TRows = std::vector<std::string>;  // each row its column texts joined by ","

inline std::unique_ptr<TKDRTable> NewTable(const std::string& Database, const std::string& Name) {
  auto t = std::make_unique<TKDRTable>();
  t->SetDatabaseName(Database);
  t->SetTableName(Name);
  return t;
}

// Makes t and u in the open database component named Database.
inline void MakeQueryTables(const std::string& Database, int32_t Rows = 1000) {
  auto t = NewTable(Database, "t");
  t->GetAdvFieldDefs().Add("Idx", aftInteger);
  t->GetAdvFieldDefs().Add("Owner", aftInteger);
  t->GetAdvFieldDefs().Add("Name", aftWideString, 20);
  t->CreateTable();
  t->AddIndex("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
  t->AddIndex("ByOwner", "Owner", {});
  t->Open();
  for (int32_t k = 1; k <= Rows; ++k) {
    t->Append();
    t->FieldByName("Idx")->SetAsInteger(k);
    t->FieldByName("Owner")->SetAsInteger(k % 10);
    t->FieldByName("Name")->SetAsString("n" + std::to_string(k));
    t->Post();
  }
  t->Close();
  auto u = NewTable(Database, "u");
  u->GetAdvFieldDefs().Add("Owner", aftInteger);
  u->GetAdvFieldDefs().Add("Title", aftWideString, 20);
  u->CreateTable();
  u->AddIndex("Primary", "Owner", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
  u->Open();
  for (int32_t k = 0; k < 10; ++k) {
    u->Append();
    u->FieldByName("Owner")->SetAsInteger(k);
    u->FieldByName("Title")->SetAsString("owner " + std::to_string(k));
    u->Post();
  }
  u->Close();
}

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

  testutil::TSQLTestQuery Query;
  std::unique_ptr<TKDRSQLProcessor> Processor;
};

}  // namespace kdr::querytest
