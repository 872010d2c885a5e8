// Test utilities of the table component: a fixture with the note base's
// database component open that makes table components on it, patterned
// BLOB bodies, and table "attach" of the note base.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRTable.h"

namespace kdr::datasettest {

// Size bytes of a pattern that differs with Seed and does not repeat within
// a compressed block.
inline std::string Body(size_t Size, int32_t Seed) {
  std::string s(Size, '\0');
  for (size_t i = 0; i < Size; ++i) s[i] = static_cast<char>(Seed * 31 + i % 251 + i / 4099);
  return s;
}

// Makes table "attach" of the note base through a closed table component:
// its nine fields and the primary index "Primary" on Idx.
inline void MakeAttachTable(TKDRTable& Table) {
  TKDRAdvFieldDefs& a = Table.GetAdvFieldDefs();
  a.Add("Idx", aftInteger);
  a.Add("Owner", aftInteger);
  a.Add("FName", aftWideString, 250);
  a.Add("Size", aftLargeint);
  a.Add("Attrib", aftString, 4);
  a.Add("Date", aftDateTime);
  a.Add("DateAdd", aftDateTime);
  a.Add("Note", aftWideString, 250);
  a.Add("Data", aftBlob, 0, false, caBZIP, 9);
  Table.CreateTable();
  Table.AddIndex("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
}

// The note base fixture with "Notes" open.
struct TTableFixture : TNoteBaseFixture {
  void SetUp() override {
    TNoteBaseFixture::SetUp();
    Database->Open();
  }
  // A closed table component on table Name of database component DatabaseName.
  std::unique_ptr<TKDRTable> NewTable(const std::string& Name, const std::string& DatabaseName = "Notes") {
    auto t = std::make_unique<TKDRTable>();
    t->SetDatabaseName(DatabaseName);
    t->SetTableName(Name);
    return t;
  }
};

// A closed table component on table Name of database component DatabaseName.
inline std::unique_ptr<TKDRTable> NewTable(const std::string& DatabaseName, const std::string& Name) {
  auto t = std::make_unique<TKDRTable>();
  t->SetDatabaseName(DatabaseName);
  t->SetTableName(Name);
  return t;
}

// The application's four tables, made as it makes them, in the open
// database component DatabaseName.
inline void MakeNoteBaseTables(const std::string& DatabaseName) {
  auto data = NewTable(DatabaseName, "data");
  TKDRAdvFieldDefs& f = data->GetAdvFieldDefs();
  f.Add("Idx", aftInteger);
  f.Add("Level", aftInteger);
  f.Add("Pic", aftInteger);
  f.Add("Name", aftWideString, 200);
  f.Add("Exp", aftBoolean);
  f.Add("Type", aftByte);
  f.Add("Time", aftDateTime);
  f.Add("Data", aftBlob, 0, false, caBZIP, 7);
  f.Add("CP", aftInteger);
  f.Add("SP", aftInteger);
  f.Add("FName", aftString, 50);
  f.Add("FSize", aftInteger);
  f.Add("FStyle", aftByte);
  f.Add("FColor", aftInteger);
  f.Add("BColor", aftInteger);
  f.Add("Tag", aftInteger);
  f.Add("Att", aftBoolean);
  f.Add("Pwd", aftBoolean);
  data->CreateTable();
  data->AddIndex("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);

  auto config = NewTable(DatabaseName, "config");
  TKDRAdvFieldDefs& c = config->GetAdvFieldDefs();
  c.Add("RecNo", aftInteger);
  c.Add("Splitter", aftInteger);
  c.Add("Modified", aftDateTime);
  c.Add("ReadOnly", aftBoolean);
  c.Add("Version", aftDouble);
  c.Add("CryptData", aftString, 255);
  config->CreateTable();

  MakeAttachTable(*NewTable(DatabaseName, "attach"));

  auto icons = NewTable(DatabaseName, "icons");
  icons->GetAdvFieldDefs().Add("Idx", aftInteger);
  icons->GetAdvFieldDefs().Add("Img", aftBlob, 0, false, caBZIP, 9);
  icons->CreateTable();
  icons->AddIndex("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
}

}  // namespace kdr::datasettest
