// Tests of a disk table opened from damaged metadata and MostUpdated files:
// a header stating more content than the file stores, field definitions whose
// sizes sum past 32 bits or past a page. Each fails the opening with an engine
// error and takes no buffer of the stated size; the other table of the file
// still opens and reads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/tables/KDRDiskTableTestUtil.h"
#include "platform/AnsiText.h"

namespace kdr {
namespace {

using disktest::RaisedCode;
using disktest::TDiskCursor;
using disktest::TDiskSession;

constexpr int32_t EngineSession = -2;

class DamagedMetadata : public ::testing::Test {
protected:
  void SetUp() override {
    localtest::StartEngine();
    FSession.CreateDatabase();
    FSession.SetConnected(true);
    for (const char* name : {"notes", "other"}) {
      TKDRFieldDefs fields;
      TKDRFieldDef* id = fields.AddCreated();
      id->SetName("ID");
      id->SetFieldDefDataType(aftInteger, 0);
      TKDRFieldDef* title = fields.AddCreated();
      title->SetName("Title");
      title->SetFieldDefDataType(aftString, 20);
      TDiskCursor creator(&FSession, name);
      creator.CreateTable(&fields, nullptr, nullptr);
      TDiskCursor c(&FSession, name);
      c.Open();
      for (int32_t k = 1; k <= 3; ++k) {
        c.NewRecord();
        c.SetInt(0, k);
        ASSERT_TRUE(c.Post(true));
      }
      c.CloseTable();
    }
  }

  // The first page of the notes table's metadata (Metadata true) or
  // MostUpdated file.
  int32_t FirstPageNo(bool Metadata) {
    int32_t id = 0, metadata = -1, mostUpdated = -1, locks = -1;
    FSession.Database()->GetTableFilePages(plat::Utf8ToAnsi("notes"), id, metadata, mostUpdated, locks);
    return Metadata ? metadata : mostUpdated;
  }
  // Changes the header of the notes table's file and commits.
  void DamageHeader(bool Metadata, const std::function<void(uint8_t*)>& Change) {
    TKDRDiskPageManager* pages = FSession.Database()->GetDiskPageManager();
    TKDRPage* page = pages->GetPage(EngineSession, FirstPageNo(Metadata), KDRAnyPageType, true);
    Change(page->GetPageData());
    page->SetIsDirty(true);
    pages->PutPage(page);
    pages->ApplyChanges(EngineSession);
  }
  // The notes table's metadata as its managers save it, after Change has
  // altered its field definitions; stored uncompressed and committed.
  void StoreChangedFields(const std::function<void(TKDRFieldDefs&)>& Change) {
    TKDRMemoryStream stream;
    {
      TDiskCursor c(&FSession, "notes");
      c.Open();
      TKDRDiskTableData* table = c.Table();
      Change(*table->GetFieldManager()->GetFieldDefs());
      table->GetFieldManager()->SaveMetadata(stream);
      table->GetIndexManager()->SaveMetadata(stream);
      table->GetConstraintManager()->SaveMetadata(stream);
      table->GetDiskRecordManager()->SaveMetadata(stream);
      table->GetBlobManager()->SaveMetadata(stream);
      c.CloseTable();
    }
    TKDRInternalDBTransactedAccessFile file(FSession.Database()->GetDiskPageManager(), ptTableMetaData);
    file.OpenFile(FirstPageNo(true));
    file.WriteFile(EngineSession, stream.GetBuffer(), static_cast<int32_t>(stream.GetSize()), acaNone, 0);
    FSession.Database()->GetDiskPageManager()->ApplyChanges(EngineSession);
  }
  // Opening the notes table raises Code, taking no memory of the stated
  // sizes; the other table still opens with its records.
  void ExpectOpenFails(int32_t Code) {
    TDiskCursor c(&FSession, "notes");
    const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
    EXPECT_EQ(RaisedCode([&] { c.Open(); }), Code);
    EXPECT_LT(KDRMemoryManager->GetTotalMemAllocated(), before + (1 << 20));
    TDiskCursor other(&FSession, "other");
    other.Open();
    EXPECT_EQ(other.AllInts(0), (std::vector<int32_t>{1, 2, 3}));
  }

  pagetest::TempDir FDir;
  TDiskSession FSession{FDir / "damaged.qbx", false, {}, 1024};
};

// Each file, plain and marked compressed (its stored bytes are then no zlib
// stream), with a content size of 2,000,000,000 bytes.
TEST_F(DamagedMetadata, ContentSizeBeyondTheStoredBytes) {
  for (const bool metadata : {true, false}) {
    for (const uint8_t algorithm : {uint8_t(acaNone), uint8_t(acaZLIB)}) {
      uint8_t kept[10];
      DamageHeader(metadata, [&](uint8_t* data) {
        std::memcpy(kept, data, sizeof kept);
        le::StoreI32(data + 5, 2000000000);
        data[9] = algorithm;
      });
      ExpectOpenFails(algorithm == acaNone ? 30388 : 20189);
      DamageHeader(metadata, [&](uint8_t* data) { std::memcpy(data, kept, sizeof kept); });
    }
  }
  // Mended, the table opens again.
  TDiskCursor c(&FSession, "notes");
  c.Open();
  EXPECT_EQ(c.AllInts(0), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(DamagedMetadata, FieldSizesSummingPast32Bits) {
  StoreChangedFields([](TKDRFieldDefs& fields) {
    fields.GetDef(1)->SetFieldDefDataType(aftString, 1500000000);
    TKDRFieldDef* more = fields.AddCreated();
    more->SetName("More");
    more->SetFieldDefDataType(aftString, 1500000000);
  });
  ExpectOpenFails(20164);
}

TEST_F(DamagedMetadata, RecordLargerThanAPage) {
  StoreChangedFields([](TKDRFieldDefs& fields) { fields.GetDef(1)->SetFieldDefDataType(aftString, 1000000000); });
  ExpectOpenFails(20174);
}

}  // namespace
}  // namespace kdr
