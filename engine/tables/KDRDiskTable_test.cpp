// Tests of the disk table: tables created, opened, emptied, renamed and
// deleted with their metadata, MostUpdated and locks files, in single-user
// and multi-user mode; the stored content of the two transacted files;
// exclusive opening; record slots; BLOB streams; the repair of a table
// whose counters disagree with its pages.
#include "engine/tables/KDRDiskTable.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/KDRDiskFreeSpace.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/tables/KDRDiskRecordPages.h"
#include "engine/tables/KDRDiskTableTestUtil.h"
#include "platform/AnsiText.h"

namespace kdr {
namespace {

using disktest::RaisedCode;
using disktest::TDiskCursor;
using disktest::TDiskSession;

// Positions of the fields in the order NotesFields adds them. Insert and the checks address fields
// by these numbers, so the two must change together.
constexpr int32_t IdxField = 0, NameField = 1, DataField = 2;

// Repeatable, text-like content: the same size and seed give the same bytes, so a test recomputes
// the expected value instead of keeping it. A shorter result is a prefix of a longer one with the
// same seed, therefore records that must differ need different seeds.
std::vector<uint8_t> Bytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> b(size);
  uint32_t x = seed * 2654435761u + 7;
  for (size_t i = 0; i < size; ++i) {
    // The state moves on once per 64 bytes, so each run of 64 walks through the 15-character
    // phrase from its own starting point. This keeps the data compressible without making it one
    // plain repetition.
    if (i % 64 == 0) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
    }
    // The index stays within 0 to 14, the 15 characters of the phrase without its terminator.
    // Adding i % 3 shifts a character by 0, 1 or 2.
    b[i] = static_cast<uint8_t>("quillbox notes "[(x + i) % 15] + (i % 3));
  }
  return b;
}

// Idx integer, Name wide string (20), Data BLOB (bzip2, mode 7, blocks of BlockSize).
void NotesFields(TKDRFieldDefs& fields, int32_t blockSize = 4096) {
  localtest::AddFieldDef(fields, "Idx", aftInteger);
  localtest::AddFieldDef(fields, "Name", aftWideString, 20);
  localtest::AddBlobFieldDef(fields, "Data", acaBZIP, 7, blockSize);
}

void PrimaryIndex(TKDRIndexDefs& indexes) { localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true); }

// A fresh directory for each test. The member dir has to stand before file, because members are
// initialized in order of declaration and file is built from dir.
struct DiskTableFixture : ::testing::Test {
  pagetest::TempDir dir;
  std::string file = dir / "notes.qbx";

  void SetUp() override { localtest::StartEngine(); }

  // The session is returned as an owning pointer so that a test can end it by scope or reset and
  // then read the database through a new one.
  std::unique_ptr<TDiskSession> Connect(bool multiUser = false) {
    auto session = std::make_unique<TDiskSession>(file, multiUser);
    session->SetConnected(true);
    return session;
  }
  // The session is a temporary that ends with this statement, so a test has to call Connect
  // afterwards.
  void CreateDatabase() { TDiskSession(file).CreateDatabase(); }
  // The table is created but not opened, and the cursor goes at the end of the call. No cursor is
  // therefore left on the table when a test goes on to count table objects or asks for exclusive
  // access.
  void CreateNotes(TDiskSession& session, const std::string& table = "data", int32_t blockSize = 4096) {
    TKDRFieldDefs fields;
    NotesFields(fields, blockSize);
    TKDRIndexDefs indexes;
    PrimaryIndex(indexes);
    TDiskCursor c(&session, table);
    c.CreateTable(&fields, &indexes, nullptr);
  }
  static void Insert(TDiskCursor& c, int32_t idx, const std::vector<uint8_t>& data) {
    c.NewRecord();
    c.SetInt(IdxField, idx);
    c.SetWide(NameField, u"note " + plat::AnsiToWide(plat::Utf8ToAnsi(std::to_string(idx))));
    // Empty data leaves the BLOB field of the new record untouched, which differs from writing an
    // empty value in an edit.
    if (!data.empty()) c.WriteBlob(DataField, data);
    // A failed assertion returns from this helper only; the calling test goes on, with the record
    // number in the message.
    ASSERT_TRUE(c.Post(true)) << idx;
  }
  std::vector<std::string> Tables(TDiskSession& session) {
    std::vector<std::string> names;
    session.GetTablesList(names);
    return names;
  }
  // The content of one of the table's transacted files.
  static std::vector<uint8_t> Content(TDiskCursor& c, TKDRInternalDBTransactedAccessFile* f, uint8_t& algorithm) {
    int32_t size = 0, decompressed = 0;
    bool changed = false;
    // Two sizes come back. The decompressed one sizes the buffer and is the length asked of
    // ReadFile, so callers see the content as it was before storing; algorithm tells them how it
    // was stored.
    f->GetFileSize(c.Session(), size, decompressed, algorithm, changed, true);
    std::vector<uint8_t> bytes(static_cast<size_t>(decompressed));
    f->ReadFile(c.Session(), bytes.data(), decompressed, true);
    return bytes;
  }
};

TEST_F(DiskTableFixture, CreatedTableKeepsItsRecordsAcrossReopening) {
  CreateDatabase();
  {
    auto session = Connect();
    CreateNotes(*session);
    EXPECT_EQ(Tables(*session), std::vector<std::string>{"data"});
    TDiskCursor c(session.get(), "data");
    c.Open();
    // Every third value is longer than one 4096-byte block: for k = 3 it is 9003 bytes, two full
    // blocks and 811 bytes. The others, at most 290 bytes, fit into one.
    for (int32_t k = 1; k <= 30; ++k) Insert(c, k, k % 3 == 0 ? Bytes(9000 + k, k) : Bytes(k * 10, k));
    EXPECT_EQ(c.GetRecordCount(), 30);
  }
  auto session = Connect();
  // The other spelling of the name must find the same table, so the lookup ignores case.
  TDiskCursor c(session.get(), "DATA");
  c.Open();
  EXPECT_EQ(c.GetRecordCount(), 30);
  for (int32_t k = 1; k <= 30; ++k) {
    c.GoToRecNo(k);
    EXPECT_EQ(c.GetInt(IdxField), k);
    EXPECT_EQ(c.GetWide(NameField), u"note " + plat::AnsiToWide(plat::Utf8ToAnsi(std::to_string(k))));
  }
  c.UseIndex("Primary");
  // Last, first and middle key, out of order, so that no search can profit from where the previous
  // one ended. 30 is a multiple of 3 and has a value of several blocks; 1 and 17 have short ones.
  for (int32_t k : {30, 1, 17}) {
    ASSERT_TRUE(c.FindInt(IdxField, k));
    EXPECT_EQ(c.GetInt(IdxField), k);
    EXPECT_EQ(c.ReadBlob(DataField), k % 3 == 0 ? Bytes(9000 + k, k) : Bytes(k * 10, k));
  }
  EXPECT_FALSE(c.FindInt(IdxField, 31));
}

TEST_F(DiskTableFixture, MetadataAndMostUpdatedFilesHoldTheirContent) {
  CreateDatabase();
  auto session = Connect();
  TKDRFieldDefs fields;
  for (const char* n : {"A", "B", "C"}) {
    TKDRFieldDef* f = fields.AddCreated();
    f->SetName(n);
    f->SetFieldDefDataType(aftInteger, 0);
  }
  // Field A becomes the autoincrement field. The loop below sets only field 1, so the values 1 to
  // 4 in field 0 come from the engine.
  fields.GetDef(0)->SetFieldDefDataType(aftAutoInc, 0);
  TDiskCursor c(session.get(), "plain");
  c.CreateTable(&fields, nullptr, nullptr);
  c.Open();
  for (int i = 0; i < 4; ++i) {
    c.NewRecord();
    c.SetInt(1, 100 + i);
    ASSERT_TRUE(c.Post(true));
  }
  // A table of 3 fields: 3, three 64-bit values, the table state, the record count.
  uint8_t algorithm = 9;
  const auto mostUpdated = Content(c, c.Table()->GetMostUpdatedFile(), algorithm);
  EXPECT_EQ(algorithm, 0);
  // 4 + 3 * 8 + 4 + 4 = 36 bytes. With another number of fields the table state and record count
  // move by 8 bytes per field.
  ASSERT_EQ(mostUpdated.size(), 36u);
  EXPECT_EQ(le::LoadI32(mostUpdated.data()), 3);
  EXPECT_EQ(le::Load64(mostUpdated.data() + 4), 4u);  // the autoincrement field's last value
  EXPECT_EQ(le::Load64(mostUpdated.data() + 12), 0u);
  EXPECT_EQ(le::Load64(mostUpdated.data() + 20), 0u);
  EXPECT_EQ(le::LoadI32(mostUpdated.data() + 28), 4);  // table state
  EXPECT_EQ(le::Load32(mostUpdated.data() + 32), 4u);  // record count

  // Metadata: the three definition lists, then the two index roots; no BLOB field: -1.
  const auto metadata = Content(c, c.Table()->GetMetadataFile(), algorithm);
  EXPECT_EQ(algorithm, 1);
  TKDRMemoryStream expected;
  // The order of the three calls is the order in the file: fields, indexes, constraints. The byte
  // comparison below fails if either side changes it.
  c.Table()->GetFieldManager()->SaveMetadata(expected);
  c.Table()->GetIndexManager()->SaveMetadata(expected);
  c.Table()->GetConstraintManager()->SaveMetadata(expected);
  // The 8 extra bytes are the two 32-bit roots that follow the lists, which is why they are read
  // from the end of the content.
  ASSERT_EQ(metadata.size(), static_cast<size_t>(expected.GetSize()) + 8);
  EXPECT_EQ(std::memcmp(metadata.data(), expected.GetBuffer(), static_cast<size_t>(expected.GetSize())), 0);
  EXPECT_EQ(le::LoadI32(metadata.data() + metadata.size() - 8),
            c.Table()->GetDiskRecordManager()->GetRecordPageIndex()->GetRootPageNo());
  EXPECT_EQ(le::LoadI32(metadata.data() + metadata.size() - 4), -1);
  c.CloseTable();

  // The autoincrement sequence goes on after reopening.
  session.reset();
  session = Connect();
  TDiskCursor again(session.get(), "plain");
  again.Open();
  // No field is set: the record consists of the autoincrement value alone, which must be 5 and not
  // start again at 1.
  again.NewRecord();
  ASSERT_TRUE(again.Post(true));
  EXPECT_EQ(again.AllInts(0), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(DiskTableFixture, TableWithoutFieldsIsRefused) {
  CreateDatabase();
  auto session = Connect();
  TKDRFieldDefs none;
  TDiskCursor c(session.get(), "empty");
  EXPECT_EQ(RaisedCode([&] { c.CreateTable(&none, nullptr, nullptr); }), 20128);
  // The refusal must come without leaving a table entry behind.
  EXPECT_TRUE(Tables(*session).empty());
  TDiskCursor missing(session.get(), "missing");
  EXPECT_EQ(RaisedCode([&] { missing.Open(); }), 30396);
}

TEST_F(DiskTableFixture, TheLastCursorReleasesTheTableObjectAlsoAfterAFailedOpen) {
  CreateDatabase();
  auto session = Connect();
  CreateNotes(*session);
  TKDRDiskDatabaseData* database = session->Database();
  // The cursor that created the table is gone already, so the list starts empty and the counts
  // below belong to this test's own cursors.
  ASSERT_TRUE(database->GetTableDataList().empty());
  // The table object made for a table the file does not list goes again.
  TDiskCursor missing(session.get(), "missing");
  EXPECT_EQ(RaisedCode([&] { missing.Open(); }), 30396);
  EXPECT_TRUE(database->GetTableDataList().empty());
  // Two cursors share one object; it goes with the last of them.
  TDiskCursor a(session.get(), "data"), b(session.get(), "DATA");
  a.Open();
  b.Open();
  EXPECT_EQ(database->GetTableDataList().size(), 1u);
  a.CloseTable();
  EXPECT_EQ(database->GetTableDataList().size(), 1u);
  b.CloseTable();
  EXPECT_TRUE(database->GetTableDataList().empty());
}

TEST_F(DiskTableFixture, EmptyingRemovesRecordsBlobsAndCounters) {
  CreateDatabase();
  auto session = Connect();
  CreateNotes(*session);
  TDiskCursor c(session.get(), "data");
  c.Open();
  for (int32_t k = 1; k <= 20; ++k) Insert(c, k, Bytes(k % 2 ? 12000 : 300, k));
  TKDRDiskPageManager* pages = session->Database()->GetDiskPageManager();
  // Taken while all 20 records are stored, as the mark against which the shrinking and the
  // refilling are measured.
  const int32_t usedBefore = pages->GetFreeSpaceManager()->GetLastUsedPageNo();
  c.CloseTable();
  c.EmptyTable();
  c.Open();
  EXPECT_EQ(c.GetRecordCount(), 0);
  EXPECT_TRUE(c.AllInts(IdxField).empty());
  uint8_t algorithm = 0;
  const auto mostUpdated = Content(c, c.Table()->GetMostUpdatedFile(), algorithm);
  // With three fields the state is at 4 + 24 = 28 and the record count at 8 + 24 = 32. They are
  // read from the file because the cursor's own count would not show what was stored.
  EXPECT_EQ(le::LoadI32(mostUpdated.data() + 4 + 24), 0);
  EXPECT_EQ(le::Load32(mostUpdated.data() + 8 + 24), 0u);
  // The freed pages are used again.
  EXPECT_LT(pages->GetFreeSpaceManager()->GetLastUsedPageNo(), usedBefore);
  for (int32_t k = 1; k <= 20; ++k) Insert(c, k, Bytes(k % 2 ? 12000 : 300, k));
  // The refill stores the same 20 values, so it should end about where the first filling did; two
  // pages of difference are tolerated.
  EXPECT_LE(pages->GetFreeSpaceManager()->GetLastUsedPageNo(), usedBefore + 2);
  c.UseIndex("Primary");
  ASSERT_TRUE(c.FindInt(IdxField, 7));
  EXPECT_EQ(c.ReadBlob(DataField), Bytes(12000, 7));
}

TEST_F(DiskTableFixture, RenamedTableIsFoundUnderItsNewName) {
  CreateDatabase();
  auto session = Connect();
  CreateNotes(*session);
  {
    // The scope closes this cursor before the rename further down, which would otherwise be
    // refused in the same way as the one tried here.
    TDiskCursor c(session.get(), "data");
    c.Open();
    Insert(c, 1, Bytes(100, 1));
    // Not while a cursor has the table open.
    TDiskCursor other(session.get(), "data");
    EXPECT_EQ(RaisedCode([&] { other.RenameTable("notes"); }), 20242);
  }
  TDiskCursor c(session.get(), "data");
  c.RenameTable("notes");
  EXPECT_EQ(Tables(*session), std::vector<std::string>{"notes"});
  TDiskCursor renamed(session.get(), "notes");
  renamed.Open();
  EXPECT_EQ(renamed.AllInts(IdxField), std::vector<int32_t>{1});
  TDiskCursor old(session.get(), "data");
  EXPECT_EQ(RaisedCode([&] { old.Open(); }), 30396);
}

TEST_F(DiskTableFixture, DeletedTableLeavesTheListAndGivesBackItsPages) {
  CreateDatabase();
  auto session = Connect();
  CreateNotes(*session, "keep");
  CreateNotes(*session, "data");
  int32_t files[3] = {};
  {
    TDiskCursor c(session.get(), "data");
    c.Open();
    for (int32_t k = 1; k <= 10; ++k) Insert(c, k, Bytes(k * 1500, k));
    // The start pages are noted while the table is open, since the table object that knows them
    // goes with its last cursor. After the deletion they are looked up in the page usage map to
    // show that all three files were given back.
    files[0] = c.Table()->GetMetadataFile()->GetStartPageNo();
    files[1] = c.Table()->GetMostUpdatedFile()->GetStartPageNo();
    files[2] = c.Table()->GetTableLocksFile()->GetStartPageNo();
    TDiskCursor other(session.get(), "data");
    // Deleting a table in use raises 20017, unlike renaming and exclusive opening, which raise
    // 20242.
    EXPECT_EQ(RaisedCode([&] { other.DeleteTable(); }), 20017);
  }
  TDiskCursor c(session.get(), "data");
  c.DeleteTable();
  EXPECT_EQ(Tables(*session), std::vector<std::string>{"keep"});
  TKDRDiskPageManager* pages = session->Database()->GetDiskPageManager();
  for (int32_t p : files) EXPECT_FALSE(pages->GetFreeSpaceManager()->GetPageUsageFromPFS(p)) << p;
  EXPECT_EQ(RaisedCode([&] { c.Open(); }), 30396);
  TDiskCursor keep(session.get(), "keep");
  keep.Open();
  Insert(keep, 5, Bytes(10, 5));
  EXPECT_EQ(keep.AllInts(IdxField), std::vector<int32_t>{5});
}

TEST_F(DiskTableFixture, ExclusiveOpeningNextToAnotherCursor) {
  CreateDatabase();
  auto session = Connect();
  CreateNotes(*session);
  TDiskCursor first(session.get(), "data");
  first.Open();
  TDiskCursor second(session.get(), "data");
  // Both cursors belong to one session, so exclusive access is refused even between cursors of the
  // same session.
  EXPECT_EQ(RaisedCode([&] { second.Open(true); }), 20242);
  first.CloseTable();
  second.Open(true);
  // An exclusive first cursor still lets the process's other cursors in.
  TDiskCursor third(session.get(), "data");
  EXPECT_NO_THROW(third.Open());
}

TEST_F(DiskTableFixture, SingleUserLocksAlwaysSucceed) {
  CreateDatabase();
  auto session = Connect();
  CreateNotes(*session);
  TDiskCursor c(session.get(), "data");
  c.Open();
  Insert(c, 1, {});
  TKDRDiskTableData* t = c.Table();
  EXPECT_TRUE(t->LockTable(c.Session(), ltX, 1, 0, false));
  EXPECT_TRUE(t->UnlockTable(c.Session(), ltX, false));
  EXPECT_TRUE(t->LockRecord(c.Session(), c.CurrentRecordID, 1, 0));
  EXPECT_TRUE(t->IsRecordLocked(c.Session(), c.CurrentRecordID));
  EXPECT_TRUE(t->UnlockRecord(c.Session(), c.CurrentRecordID));
  // The cursor is still open here, so this also shows that an open table leaves no entry in the
  // session's list in single-user mode.
  EXPECT_TRUE(session->Database()->GetTableLockManager()->GetSessionLockList(c.Session()).GetCount() == 0);
}

TEST_F(DiskTableFixture, RecordSlotsFollowTheLastRecordPage) {
  CreateDatabase();
  auto session = Connect();
  CreateNotes(*session);
  TDiskCursor c(session.get(), "data");
  c.Open();
  TKDRDiskTableData* t = c.Table();
  // A table without records still reports one slot.
  EXPECT_EQ(t->GetRecordSlotCount(c.Session()), 1);
  const int32_t perPage = t->GetDiskRecordManager()->GetMaxRecordsOnPage();
  EXPECT_EQ(perPage, KDRCalcMaxRecordsOnPage(4056, 1 + 4 + 42 + 6));
  // One record more than a page holds, so the table needs a second record page.
  for (int32_t k = 1; k <= perPage + 1; ++k) Insert(c, k, {});
  int32_t last = -1;
  ASSERT_TRUE(t->GetDiskRecordManager()->GetRecordPageIndex()->GetLastRecordPage(c.Session(), last));
  // The count follows the number of the last record page in the file, not how many record pages
  // the table has. With last = 12 and 70 records per page it is 13 * 70 = 910, including slots on
  // pages that hold other things.
  EXPECT_EQ(t->GetRecordSlotCount(c.Session()), (static_cast<int64_t>(last) + 1) * perPage);
  const TKDRPageItemID id{last, 3};
  // A slot number is page number * records per page + item number: page 12, item 3 with 70 per
  // page gives 843. Dividing by 70 gives back page 12 and remainder 3, so the mapping can be
  // reversed.
  EXPECT_EQ(t->RecordIDToSlotNo(id), static_cast<int64_t>(last) * perPage + 3);
  EXPECT_EQ(t->SlotNoToRecordID(t->RecordIDToSlotNo(id)), id);
}

TEST_F(DiskTableFixture, BlobStreamsForWritingStartEmpty) {
  CreateDatabase();
  auto session = Connect();
  CreateNotes(*session);
  TDiskCursor c(session.get(), "data");
  c.Open();
  Insert(c, 1, Bytes(5000, 1));
  c.GoToRecNo(1);
  {
    // The stream starts at size 0 although the record has a 5000-byte value. Nothing is written or
    // posted before it goes, so the stored value must survive, as the read after the scope checks.
    std::unique_ptr<TKDRStream> w = c.Table()->InternalCreateBlobStream(&c, false, DataField, bomWrite);
    EXPECT_EQ(w->GetSize(), 0);
  }
  EXPECT_EQ(c.ReadBlob(DataField), Bytes(5000, 1));
  // Replacing the value frees the old stored form; an empty value makes the field null.
  c.Edit();
  c.WriteBlob(DataField, Bytes(20000, 2));
  ASSERT_TRUE(c.Post(false));
  c.GoToRecNo(1);
  EXPECT_EQ(c.ReadBlob(DataField), Bytes(20000, 2));
  c.Edit();
  c.WriteBlob(DataField, {});
  ASSERT_TRUE(c.Post(false));
  c.GoToRecNo(1);
  // A set bit in the record buffer marks the field as null.
  EXPECT_TRUE(KDRGetBit(DataField, c.FCurrentRecordBuffer));
  EXPECT_TRUE(c.ReadBlob(DataField).empty());
  // After the posts and reads no BLOB may stay behind in the manager's cache.
  EXPECT_EQ(c.Table()->GetBlobManager()->GetCacheCount(), 0u);
}

TEST_F(DiskTableFixture, BlobFieldsNeedABlockSize) {
  CreateDatabase();
  auto session = Connect();
  TKDRFieldDefs fields;
  NotesFields(fields);
  TKDRFieldDef* memo = fields.AddCreated();
  memo->SetName("Memo");
  memo->SetFieldDefDataType(aftBlob, 0);
  memo->SetBLOBBlockSize(0);  // only the first BLOB field's block size is checked at creation
  TDiskCursor c(session.get(), "data");
  c.CreateTable(&fields, nullptr, nullptr);
  c.Open();
  c.NewRecord();
  // Field 3 is Memo, added after the three fields of NotesFields. The missing block size shows
  // only here, when a stream is asked for, and not when the table is created.
  EXPECT_EQ(RaisedCode([&] { c.Table()->InternalCreateBlobStream(&c, true, 3, bomWrite); }), 20149);
  EXPECT_NO_THROW(c.Table()->InternalCreateBlobStream(&c, true, DataField, bomWrite));
}

TEST_F(DiskTableFixture, DeletingTheOnlyRecordLeavesTheCursorAtTheBeginning) {
  CreateDatabase();
  auto session = Connect();
  CreateNotes(*session);
  TDiskCursor c(session.get(), "data");
  c.Open();
  Insert(c, 1, Bytes(9000, 1));
  TKDRDiskPageManager* pages = session->Database()->GetDiskPageManager();
  c.GoToRecNo(1);
  // The BLOB field's place in the record buffer starts with the page number of the stored value.
  // It is read before the deletion, because afterwards the buffer no longer has to describe this
  // record; only PageNo is used.
  const TKDRPageItemID blob = {le::LoadI32(c.FCurrentRecordBuffer + c.GetFieldDefs()->GetDef(DataField)->GetMemoryOffset()), 0};
  EXPECT_TRUE(pages->GetFreeSpaceManager()->GetPageUsageFromPFS(blob.PageNo));
  ASSERT_TRUE(c.Delete());
  EXPECT_TRUE(c.FirstPosition);
  EXPECT_EQ(c.GetRecordCount(), 0);
  // Deleting the record must also free the page of its BLOB, not just the record's own place.
  EXPECT_FALSE(pages->GetFreeSpaceManager()->GetPageUsageFromPFS(blob.PageNo));
}

TEST_F(DiskTableFixture, RepairRebuildsCountersThatDisagreeWithThePages) {
  CreateDatabase();
  {
    auto session = Connect();
    CreateNotes(*session);
    TDiskCursor c(session.get(), "data");
    c.Open();
    for (int32_t k = 1; k <= 50; ++k) Insert(c, k, Bytes(40, k));
    // The stored record count goes wrong.
    uint8_t algorithm = 0;
    auto content = Content(c, c.Table()->GetMostUpdatedFile(), algorithm);
    // The record count is the last 32-bit value of the content, so it can be reached from the end
    // whatever the number of fields. 7 replaces the true 50.
    le::Store32(content.data() + content.size() - 4, 7);
    c.Table()->GetMostUpdatedFile()->WriteFile(c.Session(), content.data(), static_cast<int32_t>(content.size()), 0,
                                               0);
    // The count was written directly to the file object, outside any record operation, so the test
    // applies the changed pages itself.
    session->Database()->GetDiskPageManager()->ApplyChanges(c.Session());
  }
  auto session = Connect();
  // Opened normally, the table refuses the count instead of numbering 7 of
  // its 50 records.
  TDiskCursor c(session.get(), "data");
  EXPECT_EQ(RaisedCode([&] { c.Open(); }), 20292);

  TDiskCursor repairing(session.get(), "data");
  // Has to be set before Open, since the check that raises 20292 runs during opening.
  repairing.FIsRepairing = true;
  repairing.Open();
  EXPECT_EQ(repairing.GetRecordCount(), 50);
  repairing.CloseTable();
  // A normal opening now succeeds, which shows that the repair stored the rebuilt count instead of
  // correcting it only in memory.
  TDiskCursor after(session.get(), "data");
  after.Open();
  EXPECT_EQ(after.GetRecordCount(), 50);
  EXPECT_NO_THROW(after.Table()->GetDiskRecordManager()->ValidateRecordPageIndex(after.Session()));
}

TEST_F(DiskTableFixture, MultiUserSessionsOfOneProcessShareTheTable) {
  CreateDatabase();
  auto a = Connect(true);
  auto b = Connect(true);
  ASSERT_NE(a->GetSessionID(), b->GetSessionID());
  CreateNotes(*a);
  TDiskCursor ca(a.get(), "data");
  ca.Open();
  TDiskCursor cb(b.get(), "data");
  cb.Open();
  // Odd records go in through one session and even ones through the other, so each cursor has to
  // see five records it did not insert, together with their index entries and BLOBs.
  for (int32_t k = 1; k <= 10; ++k) Insert(k % 2 ? ca : cb, k, Bytes(k * 700, k));
  for (TDiskCursor* c : {&ca, &cb}) {
    EXPECT_EQ(c->GetRecordCount(), 10);
    c->UseIndex("Primary");
    for (int32_t k = 1; k <= 10; ++k) {
      ASSERT_TRUE(c->FindInt(IdxField, k));
      EXPECT_EQ(c->ReadBlob(DataField), Bytes(k * 700, k));
    }
  }
  // Exclusive access is refused while another session has the table open.
  TDiskCursor exclusive(b.get(), "data");
  EXPECT_EQ(RaisedCode([&] { exclusive.Open(true); }), 20242);
}

TEST_F(DiskTableFixture, MultiUserTableOperationsInTheirOwnCommits) {
  CreateDatabase();
  auto session = Connect(true);
  CreateNotes(*session, "data");
  {
    TDiskCursor c(session.get(), "data");
    c.Open();
    for (int32_t k = 1; k <= 5; ++k) Insert(c, k, Bytes(k * 3000, k));
  }
  TDiskCursor c(session.get(), "data");
  // Emptying, renaming and deleting are each called on a cursor that does not have the table open,
  // and no explicit transaction surrounds them.
  c.EmptyTable();
  c.RenameTable("notes");
  EXPECT_EQ(Tables(*session), std::vector<std::string>{"notes"});
  TDiskCursor n(session.get(), "notes");
  n.Open();
  EXPECT_EQ(n.GetRecordCount(), 0);
  Insert(n, 9, Bytes(10, 9));
  n.CloseTable();
  n.DeleteTable();
  EXPECT_TRUE(Tables(*session).empty());
}

TEST_F(DiskTableFixture, SchemaChangesReachTheMetadataFile) {
  CreateDatabase();
  {
    auto session = Connect();
    CreateNotes(*session);
    TDiskCursor c(session.get(), "data");
    c.Open();
    // Inserted from 20 down to 1, so the order of insertion differs from the order of either index
    // and a sorted result can only come from an index.
    for (int32_t k = 1; k <= 20; ++k) Insert(c, 21 - k, {});
    // A second index, filled from the records there are.
    TKDRIndexDef byName;
    byName.SetName("ByName");
    // The column has to exist before GetIndexColumn(0) can be given its name and size.
    byName.SetColumnCount(1);
    byName.GetIndexColumn(0)->SetFieldName("Name");
    byName.GetIndexColumn(0)->SetMaxIndexedSize(20);
    c.Table()->AddIndex(byName, &c);
    c.Table()->RenameField("Idx", "Number");
  }
  {
    auto session = Connect();
    TDiskCursor c(session.get(), "data");
    c.Open();
    EXPECT_EQ(c.GetFieldDefs()->GetDef(IdxField)->GetName(), "Number");
    ASSERT_EQ(c.GetIndexDefs()->GetCount(), 2);
    c.UseIndex("ByName");
    // "note 1", "note 10" .. "note 19", "note 2", "note 20", "note 3" ..
    const std::vector<int32_t> byName = c.AllInts(IdxField);
    ASSERT_EQ(byName.size(), 20u);
    // Names sort as text, so "note 10" comes before "note 2": the first four records are 1, 10, 11
    // and 12, not 1 to 4.
    EXPECT_EQ(std::vector<int32_t>(byName.begin(), byName.begin() + 4), (std::vector<int32_t>{1, 10, 11, 12}));
    const int32_t id = c.GetIndexDefs()->GetIndexDefByName("ByName")->GetObjectID();
    // An index is deleted by its object ID, looked up by name, and not by its position in the
    // list.
    c.Table()->DeleteIndex(id, &c);
  }
  auto session = Connect();
  TDiskCursor c(session.get(), "data");
  c.Open();
  EXPECT_EQ(c.GetIndexDefs()->GetCount(), 1);
  c.UseIndex("Primary");
  // The Primary index was defined on the field under its old name. That it still delivers 1 first,
  // though 20 was inserted first, shows that it outlived the renaming.
  EXPECT_EQ(c.AllInts(IdxField).front(), 1);
}

TEST_F(DiskTableFixture, RolledBackTransactionLeavesTheTableAsCommitted) {
  CreateDatabase();
  auto session = Connect();
  CreateNotes(*session);
  TDiskCursor c(session.get(), "data");
  c.Open();
  for (int32_t k = 1; k <= 5; ++k) Insert(c, k, Bytes(3000, k));
  session->StartTransaction();
  // 55 records with values from 600 to 6000 bytes, enough to add pages for records, BLOBs and
  // indexes that the rollback has to take back.
  for (int32_t k = 6; k <= 60; ++k) Insert(c, k, Bytes(k * 100, k));
  EXPECT_EQ(c.GetRecordCount(), 60);
  session->Rollback();
  // The cursor stays open across the rollback, so its count, record order, index and BLOBs must
  // all return to the committed state without reopening.
  EXPECT_EQ(c.GetRecordCount(), 5);
  EXPECT_EQ(c.AllInts(IdxField), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  c.UseIndex("Primary");
  EXPECT_FALSE(c.FindInt(IdxField, 6));
  ASSERT_TRUE(c.FindInt(IdxField, 5));
  EXPECT_EQ(c.ReadBlob(DataField), Bytes(3000, 5));
  // A table object no cursor has opened does not stop a rollback.
  TDiskCursor idle(session.get(), "idle");
  // Makes the table object directly, without opening the cursor, so the rollback meets an object
  // in the list that has nothing loaded.
  session->Database()->FindOrCreateTableData(&idle);
  session->StartTransaction();
  Insert(c, 7, {});
  EXPECT_NO_THROW(session->Rollback());
  EXPECT_EQ(c.GetRecordCount(), 5);
  // Committed work goes on from the committed state.
  session->StartTransaction();
  Insert(c, 6, Bytes(10, 6));
  session->Commit(false);
  c.CloseTable();
  session.reset();
  session = Connect();
  TDiskCursor again(session.get(), "data");
  again.Open();
  // Record 6 is there from the committed transaction although an earlier 6 was rolled back; 7 is
  // missing because its transaction was.
  EXPECT_EQ(again.AllInts(IdxField), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_NO_THROW(again.Table()->GetDiskRecordManager()->ValidateRecordPageIndex(again.Session()));
}

TEST_F(DiskTableFixture, CountersOfATransactionReachTheFileWithItsCommit) {
  CreateDatabase();
  // Opening checks the stored count against the record pages (20292).
  auto expectStored = [&](int32_t count) {
    auto session = Connect();
    TDiskCursor c(session.get(), "data");
    c.Open();
    EXPECT_EQ(c.GetRecordCount(), count);
    std::vector<int32_t> expected(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) expected[static_cast<size_t>(k)] = k + 1;
    EXPECT_EQ(c.AllInts(IdxField), expected);
    EXPECT_NO_THROW(c.Table()->GetDiskRecordManager()->ValidateRecordPageIndex(c.Session()));
  };
  {
    auto session = Connect();
    CreateNotes(*session);
    TDiskCursor c(session.get(), "data");
    c.Open();
    for (int32_t k = 1; k <= 3; ++k) Insert(c, k, {});
    session->StartTransaction();
    // Records 10, 20, 30 and 40 carry a BLOB. The type of the empty vector is written out because
    // both branches of the conditional need a common type.
    for (int32_t k = 4; k <= 40; ++k) Insert(c, k, k % 10 == 0 ? Bytes(5000, k) : std::vector<uint8_t>{});
    session->Commit(false);
  }
  expectStored(40);
  {
    // The last cursor closes inside a transaction, which commits after it.
    auto session = Connect();
    TDiskCursor c(session.get(), "data");
    c.Open();
    session->StartTransaction();
    for (int32_t k = 41; k <= 45; ++k) Insert(c, k, {});
    // The order matters: the table is closed while its five new records are still uncommitted, so
    // the commit must bring the count of 45 to the file with no cursor left.
    c.CloseTable();
    session->Commit(true);
  }
  expectStored(45);
}

TEST_F(DiskTableFixture, ExclusiveOpeningWhileAnotherProcessHasTheTableOpen) {
  CreateDatabase();
  {
    // This session ends before the fork, so the child inherits no open connection and each process
    // makes its own.
    auto session = Connect(true);
    CreateNotes(*session);
  }
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // Holds the table open until told to go.
    auto session = Connect(true);
    TDiskCursor c(session.get(), "data");
    c.Open();
    char b = 1;
    // The byte tells the parent that the table is open, so the exclusive attempt cannot come too
    // early. The child leaves through _exit on every path shown here, which keeps it from running
    // the rest of the test; 3 and 4 tell which pipe call failed.
    if (write(toParent[1], &b, 1) != 1) _exit(3);
    if (read(toChild[0], &b, 1) != 1) _exit(4);
    _exit(0);
  }
  char b = 0;
  ASSERT_EQ(read(toParent[0], &b, 1), 1);
  {
    auto session = Connect(true);
    TDiskCursor c(session.get(), "data");
    // Caught by hand instead of through RaisedCode, because the message is checked as well as the
    // code. The code is 20208 when another process holds the table, against 20242 within one
    // process.
    try {
      c.Open(true);
      ADD_FAILURE() << "opened";
    } catch (const EKDRException& e) {
      EXPECT_EQ(e.NativeError, 20208);
      EXPECT_NE(std::string(e.what()).find("Cannot access table 'data' in exclusive mode. Table is open by another user"),
                std::string::npos);
    }
    // A shared opening is let in.
    TDiskCursor shared(session.get(), "data");
    EXPECT_NO_THROW(shared.Open());
  }
  // Releases the child, which is waiting in read; without this byte the waitpid below would not
  // return.
  EXPECT_EQ(write(toChild[1], &b, 1), 1);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

}  // namespace
}  // namespace kdr
