// The test fixture of the dataset components: the engine started with the
// session components, a note base file and a database component "Notes" on
// it (KDRNoteBaseTestUtil.h makes its tables).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dataset/KDRMainDatabaseTestUtil.h"
#include "engine/dataset/KDRNoteBaseTestUtil.h"

namespace kdr::datasettest {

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
