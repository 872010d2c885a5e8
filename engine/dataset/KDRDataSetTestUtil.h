// The test fixture of the dataset components: the engine started with the
// session components, a note base file and a database component "Notes" on
// it (KDRNoteBaseTestUtil.h makes its tables).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/dataset/KDRMainDatabaseTestUtil.h"
#include "engine/dataset/KDRNoteBaseTestUtil.h"
#include "engine/dataset/KDRTable.h"

namespace kdr::datasettest {

// The whole value of a BLOB field of the current record, read through the
// dataset's stream.
inline std::string ReadBlob(plat::TDataSet& DataSet, const std::string& Field) {
  auto s = DataSet.CreateBlobStream(DataSet.FieldByName(Field), plat::TBlobStreamMode::bmRead);
  std::string bytes(static_cast<size_t>(s->GetSize()), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const int32_t n = s->Read(bytes.data() + done, static_cast<int32_t>(std::min<size_t>(bytes.size() - done, 1 << 20)));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

// Writes Bytes as the value of a BLOB field of the edited record, 64 KB at a time.
inline void WriteBlob(plat::TDataSet& DataSet, const std::string& Field, const std::string& Bytes) {
  auto s = DataSet.CreateBlobStream(DataSet.FieldByName(Field), plat::TBlobStreamMode::bmWrite);
  size_t done = 0;
  while (done < Bytes.size()) {
    const int32_t chunk = static_cast<int32_t>(std::min<size_t>(65536, Bytes.size() - done));
    ASSERT_EQ(s->Write(Bytes.data() + done, chunk), chunk);
    done += static_cast<size_t>(chunk);
  }
}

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

  auto attach = NewTable(DatabaseName, "attach");
  TKDRAdvFieldDefs& a = attach->GetAdvFieldDefs();
  a.Add("Idx", aftInteger);
  a.Add("Owner", aftInteger);
  a.Add("FName", aftWideString, 250);
  a.Add("Size", aftLargeint);
  a.Add("Attrib", aftString, 4);
  a.Add("Date", aftDateTime);
  a.Add("DateAdd", aftDateTime);
  a.Add("Note", aftWideString, 250);
  a.Add("Data", aftBlob, 0, false, caBZIP, 9);
  attach->CreateTable();
  attach->AddIndex("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);

  auto icons = NewTable(DatabaseName, "icons");
  icons->GetAdvFieldDefs().Add("Idx", aftInteger);
  icons->GetAdvFieldDefs().Add("Img", aftBlob, 0, false, caBZIP, 9);
  icons->CreateTable();
  icons->AddIndex("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
}

// The engine started with the session components, a note base file and a
// database component "Notes" on it.
class TNoteBaseFixture : public maintest::TEngineFixture {
protected:
  void SetUp() override {
    maintest::TEngineFixture::SetUp();
    CreateFile(FileName);
    Database = this->maintest::TEngineFixture::Database("Notes", FileName);
  }
  void TearDown() override {
    Database.reset();
    maintest::TEngineFixture::TearDown();
  }
  // Opens the database component and makes table "data" with Count notes.
  void MakeNotes(int32_t Count) {
    Database->Open();
    CreateNotes(Database->GetHandle(), Count);
  }
  std::unique_ptr<TCursorDataSet> NewDataSet(const std::string& Table, const std::string& Index = "") {
    auto ds = std::make_unique<TCursorDataSet>();
    ds->SetDatabaseName("Notes");
    ds->TableName = Table;
    ds->IndexName = Index;
    return ds;
  }

  std::string FileName = Dir / "notes.vqx";
  std::unique_ptr<TKDRDatabase> Database;
};

}  // namespace kdr::datasettest
