// The "MEMORY" database and its tables: shared table objects, schema checks,
// records with indexes and bzip2-compressed BLOBs, the page stream of a
// table's index pages, direct BLOB hand-over between tables.
#include "engine/tables/KDRMemEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRPage.h"
#include "engine/tables/KDRNavTestUtil.h"

namespace kdr {
namespace {

using namespace testutil;

// Drives in-memory table cores through a test cursor and checks what is stored and read back. The
// fixture holds one two-field schema; Open looks the table core up by name, creates it on request
// and attaches a cursor. A record is built in the cursor's buffers, its note going through a BLOB
// stream first, and only then inserted or updated in the table. Reads go the other way: SeekId
// loads a record, then ReadNote opens its stream. The two constants are field positions, so they
// must match the order in which SetUp adds the fields.
constexpr int32_t FId = 0, FNote = 1;

// The generator is seeded with Id, so the same arguments give the same text and a test can
// recompute the expected note instead of keeping it. Whole words are added until Size is reached
// and the excess is cut off, so the length is exactly Size. Six repeated words compress well,
// which the size check on the stored BLOB relies on.
std::string NoteText(int32_t Id, size_t Size) {
  std::string text;
  std::mt19937 rng(static_cast<uint32_t>(Id));
  static const char* words[] = {"note ", "tree ", "branch ", "leaf ", "quill ", "box "};
  while (text.size() < Size) text += words[rng() % 6];
  text.resize(Size);
  return text;
}

class MemoryTables : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDatasetStandIns();
    AddIntField(Fields, "ID");
    // With a block size of 65536, notes below and above one block both occur in the tests: 21 *
    // 3000 = 63000 bytes stay under it, 22 * 3000 = 66000 exceed it.
    AddBlobField(Fields, "Note", acaBZIP, 9, 64 * 1024);
    AddIndex(Indexes, "Primary", {"ID"}, true);
  }
  // Cursors are closed first because closing calls into the table core, which DeleteTable gives
  // up. A cursor that a test has already closed is skipped by CloseTable itself.
  void TearDown() override {
    for (auto& c : Cursors) c->CloseTable();
    Cursors.clear();
    for (TKDRTableData* t : Tables) t->DeleteTable(nullptr, false);
  }
  // The returned reference stays valid when further cursors are opened, since the vector holds
  // pointers and only those move. With Create false the table must already have been created under
  // that name.
  TTableCursor& Open(const std::string& Name, bool Create) {
    Cursors.push_back(std::make_unique<TTableCursor>(&Session, Name));
    TTableCursor& cursor = *Cursors.back();
    TKDRTableData* table = KDRMemoryDatabaseData().FindOrCreateTableData(&cursor);
    if (Create) {
      table->CreateTable(&cursor, &Fields, &Indexes, nullptr);
      // Only the creating call records the table, so one opened through several cursors is still
      // deleted once in TearDown.
      Tables.push_back(table);
    }
    cursor.OpenTable(table);
    return cursor;
  }
  void WriteNote(TTableCursor& Cursor, const std::string& Text) {
    TKDRStream* stream = Cursor.InternalCreateBlobStream(true, false, FNote, bomWrite, false);
    if (!Text.empty()) {
      ASSERT_EQ(stream->Write(Text.data(), static_cast<int32_t>(Text.size())), static_cast<int32_t>(Text.size()));
    }
    // An empty note makes no Write call, so the stream is marked as modified by hand; the empty
    // value then counts as a change like any other.
    stream->SetModified(true);
    Cursor.FTableData->WriteBLOBFieldToRecordBuffer(&Cursor, FNote, stream);
    // This destroys the stream, so it has to follow the hand-over to the record buffer; the
    // pointer is dead afterwards.
    Cursor.ClearBLOBStreams(false);
  }
  // Reads the note of the record the cursor has loaded, so SeekId or another read must come first.
  // The length is taken from the stream, and an empty note skips the Read call.
  std::string ReadNote(TTableCursor& Cursor) {
    TKDRStream* stream = Cursor.InternalCreateBlobStream(false, false, FNote, bomRead, false);
    std::string text(static_cast<size_t>(stream->GetSize()), '\0');
    if (!text.empty()) {
      // EXPECT is used because the ASSERT macros return without a value and do not compile in a
      // function that returns a string.
      EXPECT_EQ(stream->Read(text.data(), static_cast<int32_t>(text.size())), static_cast<int32_t>(text.size()));
    }
    Cursor.ClearBLOBStreams(false);
    return text;
  }
  // The buffer is reset to all null before it is filled, so nothing of the previously loaded
  // record slips into the new one. A failed ASSERT leaves only this helper; the calling test goes
  // on.
  void Insert(TTableCursor& Cursor, int32_t Id, const std::string& Note) {
    Cursor.InternalInitRecord(Cursor.FCurrentRecordBuffer, true);
    WriteInt(Cursor, FId, Id);
    WriteNote(Cursor, Note);
    ASSERT_TRUE(Cursor.FTableData->InsertRecord(&Cursor));
  }
  // The key is written into the key buffer with the record's own layout, and a count of 1 limits
  // the comparison to ID. FindKey only sets the position; the GetRecordBuffer call loads the
  // record into the current buffer, which ReadNote and the edit steps need.
  void SeekId(TTableCursor& Cursor, int32_t Id) {
    Cursor.UseIndex("Primary");
    SetRecordFieldData(FId, *Cursor.GetFieldDefs(), &Id, Cursor.FKeyBuffer);
    Cursor.FKeyFieldCount = 1;
    ASSERT_TRUE(Cursor.FindKey(TKDRSearchCondition::scEqual));
    ASSERT_EQ(Cursor.GetRecordBuffer(grmCurrent), grrOK);
  }

  // Declared first and therefore destroyed last, so the session outlives the cursors that point to
  // it.
  TTestSession Session{0};
  TKDRFieldDefs Fields;
  TKDRIndexDefs Indexes;
  std::vector<std::unique_ptr<TTableCursor>> Cursors;
  std::vector<TKDRTableData*> Tables;
};

TEST_F(MemoryTables, TheMemoryDatabaseIsSharedAndNamesTablesWithoutCase) {
  TKDRMemoryDatabaseData& db = KDRMemoryDatabaseData();
  EXPECT_EQ(db.GetDatabaseName(), "MEMORY");
  EXPECT_EQ(db.GetPageManager(), nullptr);
  bool listed = false;
  for (TKDRDatabaseData* d : KDRSharedDatabaseDataList->GetItems()) listed = listed || d == &db;
  EXPECT_TRUE(listed);
  // The two numbers are consecutive only as long as nothing else draws an id between the calls.
  const int32_t id = db.GetNewObjectId();
  EXPECT_EQ(db.GetNewObjectId(), id + 1);
  // The session is built with number 7 and must read 0 once connected, which shows that connecting
  // assigns the number.
  TTestSession other(7);
  db.ConnectSession(&other);
  EXPECT_EQ(other.GetSessionID(), 0);
  db.DisconnectSession(&other);

  TTableCursor& a = Open("Data", true);
  // This cursor is never opened; it only carries the differently cased name into the lookup.
  TTableCursor b(&Session, "DATA");
  EXPECT_EQ(db.FindOrCreateTableData(&b), a.FTableData);
  EXPECT_TRUE(db.TableExists("data"));
}

// Both attempts run on the same table object, so the first refusal must leave it able to take the
// second.
TEST_F(MemoryTables, SchemasAreChecked) {
  TTableCursor cursor(&Session, "broken");
  TKDRTableData* table = KDRMemoryDatabaseData().FindOrCreateTableData(&cursor);
  TKDRFieldDefs none;
  EXPECT_EQ(NativeErrorOf([&] { table->CreateTable(&cursor, &none, nullptr, nullptr); }), 10025);
  TKDRConstraintDefs constraints;
  // A foreign key: no constraint class of its own is needed to refuse it.
  constraints.AddUnique()->FConstraintType = ctFK;
  EXPECT_EQ(NativeErrorOf([&] { table->CreateTable(&cursor, &Fields, &Indexes, &constraints); }), 30040);
  // The table did not come through Open, so TearDown does not know it and it has to be deleted
  // here.
  table->DeleteTable(nullptr, false);
}

TEST_F(MemoryTables, RecordsIndexesAndCompressedBLOBsLiveInTheMemoryDatabase) {
  TTableCursor& cursor = Open("notes", true);
  auto* table = dynamic_cast<TKDRMemoryTableData*>(cursor.FTableData);
  ASSERT_NE(table, nullptr);
  // 31 is prime, so id * 7 % 31 visits 1 to 30 once each in mixed order (1 gives 7, 5 gives 4) and
  // the unique index accepts every key. The note depends on id, not on the key, so the check below
  // repeats the same formula.
  for (int32_t id = 1; id <= 30; ++id) Insert(cursor, id * 7 % 31, NoteText(id, static_cast<size_t>(id) * 3000));
  EXPECT_EQ(table->GetBLOBBlockCount(), 30u);
  for (int32_t id = 1; id <= 30; ++id) {
    SeekId(cursor, id * 7 % 31);
    EXPECT_EQ(ReadNote(cursor), NoteText(id, static_cast<size_t>(id) * 3000));
  }
  // The BLOBs are kept compressed.
  {
    // Key 7 belongs to id 1, whose note has 3000 bytes; stored, it must take less than 1500.
    SeekId(cursor, 7);
    TKDRStream* stream = cursor.InternalCreateBlobStream(false, false, FNote, bomRead, false);
    auto* local = dynamic_cast<TKDRBaseLocalBLOBStream*>(stream);
    ASSERT_NE(local, nullptr);
    EXPECT_LT(local->GetTemporaryStream()->GetCompressedSize(), 3000 / 2);
    EXPECT_EQ(local->GetTemporaryStream()->GetBLOBDescriptor().CompressionAlgorithm, acaBZIP);
    // A stream opened with bomRead must refuse to write, with code 10115.
    EXPECT_EQ(NativeErrorOf([&] { stream->Write("x", 1); }), 10115);
    cursor.ClearBLOBStreams(false);
  }
  // Replace one value, empty another, delete a record.
  SeekId(cursor, 14);
  // The edit starts as a full copy of the loaded record, so fields that are not rewritten keep
  // their values. The buffer is used again for the next edit and freed when the cursor closes.
  cursor.FEditRecordBuffer = cursor.AllocateRecordBuffer();
  std::memcpy(cursor.FEditRecordBuffer, cursor.FCurrentRecordBuffer, static_cast<size_t>(cursor.FRecordBufferSize));
  WriteNote(cursor, "replaced");
  ASSERT_TRUE(table->UpdateRecord(&cursor));
  SeekId(cursor, 21);
  std::memcpy(cursor.FEditRecordBuffer, cursor.FCurrentRecordBuffer, static_cast<size_t>(cursor.FRecordBufferSize));
  WriteNote(cursor, "");
  EXPECT_TRUE(KDRGetBit(FNote, cursor.FCurrentRecordBuffer));
  ASSERT_TRUE(table->UpdateRecord(&cursor));
  SeekId(cursor, 28);
  ASSERT_TRUE(table->DeleteRecord(&cursor));
  // Of 30 blocks, the replaced note keeps one because its old block goes, the emptied note gives
  // one up and the deleted record another: 30 - 1 - 1 = 28.
  EXPECT_EQ(table->GetBLOBBlockCount(), 28u);
  SeekId(cursor, 14);
  EXPECT_EQ(ReadNote(cursor), "replaced");
  SeekId(cursor, 21);
  EXPECT_EQ(ReadNote(cursor), "");
  // Only the deletion removes a record; emptying a note leaves its record in place, so 30 becomes
  // 29.
  EXPECT_EQ(cursor.GetRecordCount(), 29);

  // The table outlives its cursors.
  cursor.CloseTable();
  TTableCursor& again = Open("notes", false);
  EXPECT_EQ(again.FTableData, table);
  EXPECT_EQ(again.GetRecordCount(), 29);
  // Key 3 comes from id 27 (189 % 31 = 3), a record that none of the edits above touched.
  SeekId(again, 3);
  EXPECT_FALSE(ReadNote(again).empty());

  table->EmptyTable(&again);
  EXPECT_EQ(again.GetRecordCount(), 0);
  EXPECT_EQ(table->GetBLOBBlockCount(), 0u);
  Insert(again, 5, "after emptying");
  SeekId(again, 5);
  EXPECT_EQ(ReadNote(again), "after emptying");
}

TEST_F(MemoryTables, AFailedUpdateKeepsTheStoredBLOB) {
  TTableCursor& cursor = Open("keep", true);
  auto* table = dynamic_cast<TKDRMemoryTableData*>(cursor.FTableData);
  Insert(cursor, 1, "first value");
  SeekId(cursor, 1);
  // The id is kept because the update further down must aim at this record even after it is gone.
  const TKDRPageItemID at = cursor.CurrentRecordID;
  cursor.FEditRecordBuffer = cursor.AllocateRecordBuffer();
  std::memcpy(cursor.FEditRecordBuffer, cursor.FCurrentRecordBuffer, static_cast<size_t>(cursor.FRecordBufferSize));
  WriteNote(cursor, "second value");
  // Another cursor removes the record before this one posts.
  TTableCursor& other = Open("keep", false);
  SeekId(other, 1);
  ASSERT_TRUE(table->DeleteRecord(&other));
  cursor.CurrentRecordID = at;
  // The record no longer exists, so the update must report false rather than raise or store
  // anything. The insert that follows checks that the table still works.
  EXPECT_FALSE(table->UpdateRecord(&cursor));
  Insert(other, 2, "third value");
  SeekId(other, 2);
  EXPECT_EQ(ReadNote(other), "third value");
}

// Under a limit of the memory manager a BLOB replaced by an update, whose
// stored record is read through a buffer of the manager's, either goes
// through or fails with 30004 leaving the stored record and its block as
// they were; the only block left over is the edit buffer's new one, which
// the cancel frees without memory.
TEST_F(MemoryTables, UnderAMemoryLimitAReplacedBLOBWorksOrLeavesTheRecord) {
  int32_t worked = 0, refused = 0;
  // The headroom grows by half each round (100, 150, 225 and so on up to 16 MB), so the limit
  // strikes at different points of the update. Each budget has its own table name, so no round
  // sees the records of another.
  for (int64_t budget = 100; budget <= (int64_t{16} << 20); budget = budget * 3 / 2) {
    SCOPED_TRACE(budget);
    const std::string name = "budget" + std::to_string(budget);
    TTableCursor& cursor = Open(name, true);
    auto* table = dynamic_cast<TKDRMemoryTableData*>(cursor.FTableData);
    Insert(cursor, 1, NoteText(1, 5000));
    SeekId(cursor, 1);
    cursor.FEditRecordBuffer = cursor.AllocateRecordBuffer();
    std::memcpy(cursor.FEditRecordBuffer, cursor.FCurrentRecordBuffer, static_cast<size_t>(cursor.FRecordBufferSize));
    // The limit is set relative to what is allocated now, which makes budget the free headroom. It
    // comes after the insert and the edit buffer, so only the note and the update run under it.
    KDRMemoryManager->SetMaxMemorySize(KDRMemoryManager->GetTotalMemAllocated() + budget);
    const int32_t code = NativeErrorOf([&] {
      WriteNote(cursor, NoteText(2, 7000));
      // NativeErrorOf sees only what is raised, so a false result is turned into an exception and
      // cannot pass as success.
      if (!table->UpdateRecord(&cursor)) throw std::runtime_error("update refused");
    });
    if (code != -1) {
      // The cancel: the edit buffer's block, when it is not the stored one, goes.
      const int32_t offset = cursor.GetFieldDefs()->GetDef(FNote)->GetMemoryOffset();
      // The note's field data is compared as one 64-bit value in both buffers; a difference means
      // the edit refers to a new block that has to be released.
      const uint64_t edited = le::Load64(cursor.FEditRecordBuffer + offset);
      const uint64_t stored = le::Load64(cursor.FCurrentRecordBuffer + offset);
      if (edited != stored) table->ClearBLOBFieldInRecordBuffer(cursor.FEditRecordBuffer, FNote);
    }
    // The limit is lifted before the checks, because seeking and reading need memory too.
    KDRMemoryManager->SetMaxMemorySize(0);
    ASSERT_TRUE(code == -1 || code == 30004) << code;  // -1: nothing raised
    (code == -1 ? worked : refused) += 1;
    SeekId(cursor, 1);
    EXPECT_EQ(ReadNote(cursor), NoteText(code == -1 ? 2 : 1, code == -1 ? 7000 : 5000));
    // One block remains either way: the new one after a success, the stored one after a refusal.
    EXPECT_EQ(table->GetBLOBBlockCount(), 1u);
    EXPECT_EQ(cursor.GetRecordCount(), 1);
  }
  // Both outcomes must have occurred, otherwise the range of budgets would no longer test the
  // limit.
  EXPECT_GT(worked, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(MemoryTables, TheIndexPageStreamRoundTrips) {
  TTableCursor& cursor = Open("paged", true);
  auto* table = dynamic_cast<TKDRMemoryTableData*>(cursor.FTableData);
  for (int32_t id = 0; id < 2000; ++id) {
    cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
    // 7919 shares no factor with 2000, so the keys cover 0 to 1999 once each in scattered order:
    // 0, 1919, 1838 and so on. The note stays null, so no BLOB is stored.
    WriteInt(cursor, FId, (id * 7919) % 2000);
    ASSERT_TRUE(table->InsertRecord(&cursor));
  }
  // Makes sure that the index really spans several pages; a smaller one would hardly exercise the
  // stream.
  ASSERT_GT(table->GetMemoryPageManager()->GetPageCount(), 3);
  TKDRMemoryStream saved;
  table->GetMemoryPageManager()->SaveToStream(saved);
  TKDRMemoryPageManager copy;
  saved.SetPosition(0);
  copy.LoadFromStream(saved);
  EXPECT_EQ(copy.GetPageCount(), table->GetMemoryPageManager()->GetPageCount());
  TKDRMemoryStream again;
  copy.SaveToStream(again);
  // The sizes must agree before the memcmp, which would otherwise run past the shorter buffer.
  ASSERT_EQ(again.GetSize(), saved.GetSize());
  EXPECT_EQ(std::memcmp(again.GetBuffer(), saved.GetBuffer(), static_cast<size_t>(saved.GetSize())), 0);
  // Loaded back into the table, the index still finds every record.
  saved.SetPosition(0);
  table->GetMemoryPageManager()->LoadFromStream(saved);
  cursor.UseIndex("Primary");
  // This only sets the position before the first record; the first grmNext below then delivers id
  // 0.
  cursor.InternalFirst();
  for (int32_t id = 0; id < 2000; ++id) {
    ASSERT_EQ(cursor.GetRecordBuffer(grmNext), grrOK);
    int32_t v = -1;
    ReadInt(cursor, FId, v);
    ASSERT_EQ(v, id);
  }
}

TEST_F(MemoryTables, BLOBsGoDirectlyFromTableToTable) {
  TTableCursor& source = Open("direct_a", true);
  TTableCursor& target = Open("direct_b", true);
  Insert(source, 1, NoteText(1, 50000));
  SeekId(source, 1);
  TKDRPartialTemporaryBLOBDescriptor descriptor;
  uint8_t* data = nullptr;
  source.FTableData->GetDirectBlobData(&source, FNote, source.FCurrentRecordBuffer, descriptor, data);
  EXPECT_EQ(descriptor.UncompressedSize, 50000);
  EXPECT_GT(descriptor.CompressedSize, 0);
  target.InternalInitRecord(target.FCurrentRecordBuffer, true);
  WriteInt(target, FId, 9);
  target.FTableData->SetDirectBlobData(&target, FNote, target.FCurrentRecordBuffer, descriptor, data);
  // Freed before the insert, so the target's record must not depend on data from here on. The call
  // also resets the pointer to null.
  source.FTableData->FreeDirectBlobData(&source, FNote, source.FCurrentRecordBuffer, descriptor, data);
  EXPECT_EQ(data, nullptr);
  ASSERT_TRUE(target.FTableData->InsertRecord(&target));
  SeekId(target, 9);
  EXPECT_EQ(ReadNote(target), NoteText(1, 50000));
}

}  // namespace
}  // namespace kdr
