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

}  // namespace kdr::datasettest
