// The "TEMP" database and its result tables: append-only records in insertion
// order, BLOBs in the table's store, and records, index pages and BLOBs that
// stay in memory under the memory share and spill to delete-on-close files
// beyond it, files that are gone once the table is.
#include "engine/tables/KDRTempEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/tables/KDRNavTestUtil.h"
#include "engine/tables/KDRTempEngineTestUtil.h"

namespace kdr {
namespace {

using namespace testutil;

// Field numbers count from 0 in the order in which SetUp adds the fields.
constexpr int32_t FId = 0, FX = 1, FNote = 2;

// The text depends only on Id and Size, so a test can build the expected note again instead of
// keeping it. Random letters leave compression little to gain, so large notes still take up real
// space in the BLOB store.
std::string NoteText(int32_t Id, size_t Size) {
  std::string text;
  std::mt19937 rng(static_cast<uint32_t>(Id) * 3 + 1);
  while (text.size() < Size) text += static_cast<char>('a' + rng() % 26);
  return text;
}

// A copy of a stream's descriptor and file name, which stays usable after the stream is destroyed.
struct TOpenFile {
  int Fd;
  std::string Name;
};

TOpenFile FileOf(const TKDRFileStream* Stream) {
  return {Stream->GetHandle(), std::filesystem::path(Stream->GetFileName()).filename().string()};
}

// Each test makes one table through Create and works on it through Cursor. Table is a plain
// pointer that TearDown deletes, so a test that deletes the table itself must set it to nullptr.
class TemporaryTables : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDatasetStandIns();
    AddIntField(Fields, "ID");
    AddIntField(Fields, "X");
    AddBlobField(Fields, "Note", acaBZIP, 1, 32 * 1024);
    AddIndex(Indexes, "ByX", {"X"});
    // The function belongs to the shared "TEMP" database data and some tests replace it. TearDown
    // puts it back so that a small memory share does not carry over to the next test.
    Saved = KDRTemporaryDatabaseData().FreeMemorySize;
  }
  // The cursor is closed and freed before its table is deleted. The null checks cover tests that
  // have already done this or never called Create.
  void TearDown() override {
    if (Cursor) Cursor->CloseTable();
    Cursor.reset();
    if (Table) Table->DeleteTable(nullptr, false);
    KDRTemporaryDatabaseData().FreeMemorySize = Saved;
  }
  // The flag is set on the cursor before the cursor is passed on, since no argument of CreateTable
  // carries it.
  void Create(const std::string& Name, bool DisableTempFiles) {
    Cursor = std::make_unique<TTableCursor>(&Session, Name);
    Cursor->FDisableTempFiles = DisableTempFiles;
    Table = dynamic_cast<TKDRTemporaryTableData*>(KDRTemporaryDatabaseData().FindOrCreateTableData(Cursor.get()));
    ASSERT_NE(Table, nullptr);
    Table->CreateTable(Cursor.get(), &Fields, &Indexes, nullptr);
    Cursor->OpenTable(Table);
  }
  // Stores Text as the note of the record being built. WriteBLOBFieldToRecordBuffer puts the BLOB
  // into the table's store and its reference into the record buffer, so this has to run before
  // InsertRecord.
  void WriteNote(const std::string& Text) {
    TKDRStream* stream = Cursor->InternalCreateBlobStream(true, false, FNote, bomWrite, false);
    if (!Text.empty()) {
      ASSERT_EQ(stream->Write(Text.data(), static_cast<int32_t>(Text.size())), static_cast<int32_t>(Text.size()));
    }
    // Set by hand so that an empty text, for which no Write runs, also counts as a change.
    stream->SetModified(true);
    Table->WriteBLOBFieldToRecordBuffer(Cursor.get(), FNote, stream);
    Cursor->ClearBLOBStreams(false);
  }
  // Reads the note of the record now in the cursor's buffer; a record without a note gives an
  // empty text.
  std::string ReadNote() {
    TKDRStream* stream = Cursor->InternalCreateBlobStream(false, false, FNote, bomRead, false);
    std::string text(static_cast<size_t>(stream->GetSize()), '\0');
    if (!text.empty()) {
      EXPECT_EQ(stream->Read(text.data(), static_cast<int32_t>(text.size())), static_cast<int32_t>(text.size()));
    }
    Cursor->ClearBLOBStreams(false);
    return text;
  }
  // An empty Note skips the BLOB field altogether, which leaves it null as InternalInitRecord set
  // it up.
  void Insert(int32_t Id, int32_t X, const std::string& Note) {
    Cursor->InternalInitRecord(Cursor->FCurrentRecordBuffer, true);
    WriteInt(*Cursor, FId, Id);
    WriteInt(*Cursor, FX, X);
    if (!Note.empty()) WriteNote(Note);
    ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
  }
  int32_t Field(int32_t FieldNo) {
    // No test stores -1, so a read that sets nothing cannot pass for a value.
    int32_t v = -1;
    ReadInt(*Cursor, FieldNo, v);
    return v;
  }

  // Declared before Cursor, which holds its address: members are destroyed in reverse order, so
  // the session outlives the cursor.
  TTestSession Session{0};
  TKDRFieldDefs Fields;
  TKDRIndexDefs Indexes;
  std::unique_ptr<TTableCursor> Cursor;
  TKDRTemporaryTableData* Table = nullptr;
  TKDRFreeMemorySizeFunc Saved;
};

TEST_F(TemporaryTables, RecordsRunInInsertionOrderAndNeverChange) {
  EXPECT_EQ(KDRTemporaryDatabaseData().GetDatabaseName(), "TEMP");
  Create("result", true);
  // X falls as the ID rises, from 49 down to 0, so index order is the exact reverse of insertion
  // order. Every fifth record has a note.
  for (int32_t id = 1; id <= 50; ++id) Insert(id, 50 - id, id % 5 == 0 ? NoteText(id, 900) : "");
  EXPECT_EQ(Cursor->GetRecordCount(), 50);
  // Record numbers start at 1, and 0 also leads to the first record.
  for (int64_t recNo : {int64_t{0}, int64_t{1}}) {
    Cursor->SetRecNo(recNo);
    ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
    EXPECT_EQ(Field(FId), 1);
  }
  Cursor->SetRecNo(37);
  ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(Field(FId), 37);
  EXPECT_EQ(Cursor->GetRecNo(), 37);
  // In index order the ids run backwards.
  Cursor->UseIndex("ByX");
  Cursor->InternalFirst();
  for (int32_t id = 50; id >= 1; --id) {
    ASSERT_EQ(Cursor->GetRecordBuffer(grmNext), grrOK);
    EXPECT_EQ(Field(FId), id);
    EXPECT_EQ(ReadNote(), id % 5 == 0 ? NoteText(id, 900) : "");
  }
  // The state is compared as well as the count, so a refused change must leave no trace.
  const int32_t state = Table->GetRecordManager()->GetTableState();
  EXPECT_FALSE(Table->UpdateRecord(Cursor.get()));
  EXPECT_FALSE(Table->DeleteRecord(Cursor.get()));
  EXPECT_EQ(Table->GetRecordManager()->GetTableState(), state);
  EXPECT_EQ(Cursor->GetRecordCount(), 50);
}

TEST_F(TemporaryTables, ReplacedBLOBsAreAppendedAgainAndEmptyOnesAreNull) {
  Create("blobs", true);
  Cursor->InternalInitRecord(Cursor->FCurrentRecordBuffer, true);
  WriteInt(*Cursor, FId, 1);
  WriteNote("one");
  // The 8 bytes at the note's offset in the record buffer are the BLOB's reference, read as a
  // little-endian number. It must grow with the second write, which shows that "two" was appended
  // and did not overwrite "one".
  const int64_t first = le::Load64(Cursor->FCurrentRecordBuffer + Cursor->GetFieldDefs()->GetDef(FNote)->GetMemoryOffset());
  WriteNote("two");
  const int64_t second = le::Load64(Cursor->FCurrentRecordBuffer + Cursor->GetFieldDefs()->GetDef(FNote)->GetMemoryOffset());
  EXPECT_GT(second, first);
  ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
  Cursor->SetRecNo(1);
  ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(ReadNote(), "two");
  Insert(2, 0, "");
  // The buffer still holds record 2 after the insert. Writing an empty note to it must set the
  // field's null bit.
  WriteNote("");
  EXPECT_TRUE(KDRGetBit(FNote, Cursor->FCurrentRecordBuffer));
  // After emptying, record number 1 must be the new record, with a note from the emptied BLOB
  // store.
  Table->EmptyTable(Cursor.get());
  EXPECT_EQ(Cursor->GetRecordCount(), 0);
  Insert(3, 0, "after emptying");
  Cursor->SetRecNo(1);
  ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(ReadNote(), "after emptying");
}

TEST_F(TemporaryTables, UnderAMemoryLimitEverythingSpillsAndTheFilesGoWithTheTable) {
  // A share of 40 KB: 4 index pages and a few hundred records in memory.
  KDRTemporaryDatabaseData().FreeMemorySize = [] { return int64_t{10} * 4096 * 4; };
  // The table is created after the replacement, because the stores fix their memory share when
  // they are made. 163840 bytes free give a share of 16384, four pages of 4096 bytes.
  Create("spilled", false);
  auto* records = dynamic_cast<TKDRTemporaryRecordManager*>(Table->GetRecordManager());
  ASSERT_NE(records, nullptr);
  const int32_t cached = records->GetMaxCachedRecordCount();
  ASSERT_GT(cached, 0);
  ASSERT_LT(cached, 5000);
  std::mt19937 rng(8);
  std::vector<std::pair<int32_t, int32_t>> model;  // X, Id
  // 3000 records share at most 1000 values of X, so the index holds many equal keys. The 300 notes
  // of 20000 letters push the BLOB store far past its share.
  for (int32_t id = 1; id <= 3000; ++id) {
    const int32_t x = static_cast<int32_t>(rng() % 1000);
    Insert(id, x, id % 10 == 0 ? NoteText(id, 20000) : "");
    model.emplace_back(x, id);
  }
  // Records, index pages and BLOBs have all left memory.
  ASSERT_NE(records->GetTempPageFile(), nullptr);
  ASSERT_NE(Table->GetTemporaryPageManager()->GetTempPageFile(), nullptr);
  auto* blobs = dynamic_cast<TKDRTemporaryStream*>(Table->GetBLOBFile());
  ASSERT_NE(blobs, nullptr);
  EXPECT_FALSE(blobs->GetInMemory());
  // Collected while the table lives; the streams are gone when the last loop looks for the files.
  const std::vector<TOpenFile> files = {FileOf(records->GetTempPageFile()),
                                        FileOf(Table->GetTemporaryPageManager()->GetTempPageFile()),
                                        FileOf(blobs->GetFileStream())};
  for (const TOpenFile& f : files) {
    EXPECT_EQ(f.Name.rfind("KDR", 0), 0u);
    EXPECT_TRUE(DescriptorOpenOn(f.Fd, f.Name));
  }

  // Everything reads back, in index order and in insertion order.
  std::stable_sort(model.begin(), model.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Cursor->UseIndex("ByX");
  Cursor->InternalFirst();
  // The sort above is stable and compares X alone, so IDs rise within equal X. The index must
  // therefore return equal keys in insertion order.
  for (const auto& [x, id] : model) {
    ASSERT_EQ(Cursor->GetRecordBuffer(grmNext), grrOK);
    ASSERT_EQ(Field(FId), id);
    ASSERT_EQ(Field(FX), x);
    if (id % 10 == 0) {
      ASSERT_EQ(ReadNote(), NoteText(id, 20000));
    }
  }
  Cursor->UseIndex("");
  Cursor->SetRecNo(cached + 1);  // the first record in the spill file
  ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  // IDs were given from 1 in insertion order, so each equals its record number.
  EXPECT_EQ(Field(FId), cached + 1);

  Cursor->CloseTable();
  Cursor.reset();
  Table->DeleteTable(nullptr, false);
  // Keeps TearDown from deleting the table a second time.
  Table = nullptr;
  for (const TOpenFile& f : files) EXPECT_FALSE(DescriptorOpenOn(f.Fd, f.Name)) << f.Name;
}

// Under a limit of the memory manager an appended BLOB, copied into the
// store through a chunk of the manager's, and its record either go in or
// fail with 30004; the records stored before read back unchanged.
TEST_F(TemporaryTables, UnderAMemoryLimitAnAppendWorksOrLeavesTheRecords) {
  // Without temp files the BLOBs have to grow in memory, where the limit can stop them.
  Create("budget", true);
  for (int32_t id = 1; id <= 3; ++id) Insert(id, id, NoteText(id, 3000));
  int32_t worked = 0, refused = 0;
  int32_t next = 4;
  // The budget grows by half each round, 100, 150, 225, 337 and so on up to 16 MB, so the limit
  // strikes at different points of an append until one goes through.
  for (int64_t budget = 100; budget <= (int64_t{16} << 20); budget = budget * 3 / 2) {
    SCOPED_TRACE(budget);
    const int64_t before = Cursor->GetRecordCount();
    // Counted from what is allocated now, as the store grows with each append that works.
    KDRMemoryManager->SetMaxMemorySize(KDRMemoryManager->GetTotalMemAllocated() + budget);
    const int32_t code = NativeErrorOf([&] {
      Cursor->InternalInitRecord(Cursor->FCurrentRecordBuffer, true);
      WriteInt(*Cursor, FId, next);
      WriteInt(*Cursor, FX, next);
      WriteNote(NoteText(next, 90000));
      // InsertRecord can refuse with false and raise nothing; throwing keeps that from counting as
      // success.
      if (!Table->InsertRecord(Cursor.get())) throw std::runtime_error("insert refused");
    });
    KDRMemoryManager->SetMaxMemorySize(0);
    // When WriteNote is broken off by an exception it never reaches its own ClearBLOBStreams, so
    // the open stream is dropped here.
    Cursor->ClearBLOBStreams(false);
    ASSERT_TRUE(code == -1 || code == 30004) << code;  // -1: nothing raised
    (code == -1 ? worked : refused) += 1;
    ASSERT_EQ(Cursor->GetRecordCount(), before + (code == -1 ? 1 : 0));
    // Advances only on success, so IDs have no gaps and equal the record numbers, which the last
    // loop relies on.
    if (code == -1) ++next;
  }
  // The test means something only if the budgets produced both outcomes.
  EXPECT_GT(worked, 0);
  EXPECT_GT(refused, 0);
  for (int32_t id = 1; id < next; ++id) {
    Cursor->SetRecNo(id);
    ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
    EXPECT_EQ(Field(FId), id);
    EXPECT_EQ(ReadNote(), NoteText(id, id <= 3 ? 3000 : 90000)) << id;
  }
}

// The copy chunk of an append is taken before the BLOB's head is written:
// without memory for it the append fails with 30004 and the store keeps its
// size.
TEST_F(TemporaryTables, AnAppendWithoutMemoryForItsCopyLeavesTheStoreAlone) {
  Create("no_chunk", true);
  Insert(1, 1, NoteText(1, 3000));
  Cursor->InternalInitRecord(Cursor->FCurrentRecordBuffer, true);
  // The stream is opened and filled before the limit is set, so only the append itself can run out
  // of memory.
  TKDRStream* stream = Cursor->InternalCreateBlobStream(true, false, FNote, bomWrite, false);
  const std::string text = NoteText(2, 50000);
  ASSERT_EQ(stream->Write(text.data(), static_cast<int32_t>(text.size())), static_cast<int32_t>(text.size()));
  stream->SetModified(true);
  const int64_t stored = Table->GetBLOBFile()->GetSize();
  // The limit equals the present total, which leaves no room for another allocation.
  KDRMemoryManager->SetMaxMemorySize(KDRMemoryManager->GetTotalMemAllocated());
  const int32_t code = NativeErrorOf([&] { Table->WriteBLOBFieldToRecordBuffer(Cursor.get(), FNote, stream); });
  KDRMemoryManager->SetMaxMemorySize(0);
  Cursor->ClearBLOBStreams(false);
  EXPECT_EQ(code, 30004);
  EXPECT_EQ(Table->GetBLOBFile()->GetSize(), stored);
  // The field must still be null, or the record would refer to a BLOB that was never stored.
  EXPECT_TRUE(KDRGetBit(FNote, Cursor->FCurrentRecordBuffer));
}

TEST_F(TemporaryTables, WithoutTemporaryFilesNothingSpills) {
  KDRTemporaryDatabaseData().FreeMemorySize = [] { return int64_t{10} * 4096 * 4; };
  // The same free memory as in the spill test, so only the flag keeps the data in memory. The 15
  // notes alone hold 300000 letters against a share of 16384 bytes.
  Create("in_memory", true);
  for (int32_t id = 1; id <= 1500; ++id) Insert(id, id % 97, id % 100 == 0 ? NoteText(id, 20000) : "");
  auto* records = dynamic_cast<TKDRTemporaryRecordManager*>(Table->GetRecordManager());
  EXPECT_EQ(records->GetTempPageFile(), nullptr);
  EXPECT_EQ(Table->GetTemporaryPageManager()->GetTempPageFile(), nullptr);
  // The BLOB store is a plain memory stream here, not the TKDRTemporaryStream that can move to a
  // file.
  EXPECT_NE(dynamic_cast<TKDRMemoryStream*>(Table->GetBLOBFile()), nullptr);
  Cursor->SetRecNo(1500);
  ASSERT_EQ(Cursor->GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(Field(FId), 1500);
  EXPECT_EQ(ReadNote(), NoteText(1500, 20000));
}

TEST_F(TemporaryTables, TablesNeedFields) {
  TTableCursor cursor(&Session, "nothing");
  TKDRTableData* table = KDRTemporaryDatabaseData().FindOrCreateTableData(&cursor);
  TKDRFieldDefs none;
  EXPECT_EQ(NativeErrorOf([&] { table->CreateTable(&cursor, &none, nullptr, nullptr); }), 10132);
  // This table is not in the fixture's Table member, so TearDown would not delete it.
  table->DeleteTable(nullptr, false);
}

}  // namespace
}  // namespace kdr
