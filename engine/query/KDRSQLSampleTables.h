// The sample tables of the query tests and of the kdr_sql driver's scripts:
// t (Idx 1..Rows under "Primary", Owner = Idx mod 10 under "ByOwner", Name
// "n<Idx>") and u (Owner 0..9 under "Primary", Title "owner <Owner>").
#pragma once

#include <memory>
#include <string>

#include "engine/dataset/KDRTable.h"

namespace kdr::querytest {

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

}  // namespace kdr::querytest
