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
