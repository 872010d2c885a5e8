// Tests of the local cursor on disk tables of one process: the record layout,
// creating over an existing table, renaming, opening a missing memory table,
// the order of two records, a damaged record page, field numbers out of
// range, BLOB streams (a second writer, a read-only stream, closing streams
// that a dataset stream is attached to), deleting while a BLOB cache is held,
// and the refusals of a temporary cursor.
#include "engine/dataset/KDRLocalEngineCursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDefinitionConverters.h"
#include "engine/dataset/KDRLocalEngineBLOBStream.h"
#include "engine/dataset/KDRLocalEngineFileTest.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/tables/KDRBaseIndexManager.h"

namespace kdr {
namespace {

using localtest::RaisedCode;
using localtest::TFileSession;
using localtest::TTableCursor;

// The fixture creates the table "notes" anew before each case: an integer key, a short wide text
// and a ZLIB-compressed BLOB. Records go in by NewRecord, setting fields and Post, and are read
// back through GoToRecNo, ReadBlob or AllInts, or judged by the cursor's public fields. Where a
// second cursor is opened, it shares the session with the first. Misuse is expected as a raised
// code, caught by RaisedCode, while refused edits, deletes and posts return false and set
// FErrorCode. The constants are field numbers and must follow the order in which CreateNotes adds
// the fields.
constexpr int32_t IdxField = 0, NameField = 1, DataField = 2;

// A repeatable pattern, cut to eight bits. The i / 13 term keeps it from repeating every 256
// bytes: with Seed 1, byte 0 is 1, but byte 256 is 1 + 1792 + 19 = 1812, which leaves 20, so
// content displaced by 256 bytes does not compare equal.
std::vector<uint8_t> Bytes(size_t Size, uint8_t Seed) {
  std::vector<uint8_t> bytes(Size);
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<uint8_t>(Seed + i * 7 + i / 13);
  return bytes;
}

struct LocalCursor : localtest::TLocalFileTest {
  void SetUp() override {
    // Must come first: CreateNotes works through the session that the base fixture sets up.
    TLocalFileTest::SetUp();
    CreateNotes("notes");
  }
  void CreateNotes(const std::string& Name) {
    TKDRFieldDefs fields;
    localtest::AddFieldDef(fields, "Idx", aftInteger);
    localtest::AddFieldDef(fields, "Name", aftWideString, 20);
    localtest::AddBlobFieldDef(fields, "Data", acaZLIB, 6, 4096);
    TKDRIndexDefs indexes;
    localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
    // The key constraint of the primary index, as the table component adds it.
    TKDRConstraintDefs constraints;
    // Built from index definition 0, so the index has to be added before this line.
    KDRAddConstraintDefFromIndexDef(*indexes.GetIndexDef(0), constraints);
    TTableCursor(session.get(), Name).CreateTable(&fields, &indexes, &constraints);
  }
  // Needs an open cursor and leaves it on the new record, whose CurrentRecordID some cases then
  // take. Empty Data leaves the BLOB field unwritten. A failed ASSERT_TRUE returns only from this
  // helper, so the calling case runs on.
  static void Insert(TTableCursor& c, int32_t Idx, const std::vector<uint8_t>& Data = {}) {
    c.NewRecord();
    c.SetInt(IdxField, Idx);
    c.SetWide(NameField, u"note");
    if (!Data.empty()) c.WriteBlob(DataField, Data);
    ASSERT_TRUE(c.Post(true)) << c.FErrorCode;
  }
};

TEST_F(LocalCursor, NineFieldsLayOutTwoNullFlagBytesTheValuesTheRecordIdAndTheFlag) {
  TKDRFieldDefs fields;
  for (int i = 0; i < 9; ++i) localtest::AddFieldDef(fields, "F" + std::to_string(i), aftInteger);
  TTableCursor c(session.get(), "nine");
  c.CreateTable(&fields, nullptr, nullptr);
  c.Open();
  // One null bit for each field: eight fields would fit in one byte, the ninth needs a second, so
  // the values start at offset 2.
  EXPECT_EQ(c.FFieldValuesOffset, 2);
  const TKDRFieldDef& last = *c.GetFieldDefs()->GetDef(8);
  EXPECT_EQ(c.FBookmarkOffset, last.GetMemoryOffset() + last.GetMemoryDataSize());
  // With four bytes for each integer the values end at 2 + 36 = 38. The record id takes 38 to 43
  // and the flag 44, which makes the key buffer 44 bytes and the record 45.
  EXPECT_EQ(c.FBookmarkOffset, 2 + 9 * 4);
  EXPECT_EQ(c.FKeyOffset, c.FBookmarkOffset);
  EXPECT_EQ(c.FKeyBufferSize, c.FBookmarkOffset + 6);
  EXPECT_EQ(c.FRecordSize, c.FBookmarkOffset + 7);
  EXPECT_EQ(c.FRecordBufferSize, c.FRecordSize);
  EXPECT_EQ(c.FCalculatedFieldsOffset, c.FRecordSize);
  // Filled with a value that is neither 0 nor 0xFF, so a byte that InternalInitRecord leaves
  // untouched shows up in the checks below.
  std::vector<uint8_t> record(static_cast<size_t>(c.FRecordBufferSize), 0x55);
  c.InternalInitRecord(record.data(), false);
  // A set bit means null, so a fresh record starts with all its fields null, the unused bits of
  // the second byte set as well, and its value bytes zeroed; the first and the last value byte
  // stand for the range.
  EXPECT_EQ(record[0], 0xFF);
  EXPECT_EQ(record[1], 0xFF);
  EXPECT_EQ(record[2], 0);
  EXPECT_EQ(record[static_cast<size_t>(c.FBookmarkOffset) - 1], 0);
  // An insert writes the new record's id and the inserted flag.
  c.NewRecord();
  c.SetInt(0, 7);
  ASSERT_TRUE(c.Post(true));
  // The id is stored little-endian: four bytes of page number at 38, then two bytes of item number
  // at 42.
  EXPECT_EQ(le::LoadI32(c.FCurrentRecordBuffer + c.FBookmarkOffset), c.CurrentRecordID.PageNo);
  EXPECT_EQ(le::Load16(c.FCurrentRecordBuffer + c.FBookmarkOffset + 4), c.CurrentRecordID.PageItemNo);
  EXPECT_EQ(c.FCurrentRecordBuffer[c.FBookmarkOffset + 6], 3);
  EXPECT_GE(c.CurrentRecordID.PageNo, 0);
}

TEST_F(LocalCursor, CreatingOverATableDropsItAndLeavesTheCursorClosed) {
  {
    TTableCursor c(session.get(), "notes");
    c.Open();
    Insert(c, 1, Bytes(3000, 1));
  }
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Other", aftInteger);
  TTableCursor c(session.get(), "notes");
  c.CreateTable(&fields, nullptr, nullptr);
  // CreateTable does not open the cursor, so Open has to follow before the new table can be read.
  EXPECT_FALSE(c.FIsOpen);
  c.Open();
  EXPECT_EQ(c.GetRecordCount(), 0);
  ASSERT_EQ(c.GetFieldDefs()->GetCount(), 1);
  EXPECT_EQ(c.GetFieldDefs()->GetDef(0)->GetName(), "Other");
}

TEST_F(LocalCursor, RenamingChecksTheNewName) {
  CreateNotes("other");
  TTableCursor c(session.get(), "notes");
  // A change of letter case alone is a valid rename, although the table's own name matches the new
  // one when case is ignored.
  c.RenameTable("Notes");
  EXPECT_EQ(c.FTableName, "Notes");
  std::vector<std::string> names;
  session->GetTablesList(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "Notes"), names.end());
  // The identical name has its own code, apart from that of a name another table holds. The latter
  // is compared without regard to case: "OTHER" collides with "other".
  EXPECT_EQ(RaisedCode([&] { c.RenameTable("Notes"); }), 30452);
  EXPECT_EQ(RaisedCode([&] { c.RenameTable("OTHER"); }), 30451);
  TTableCursor missing(session.get(), "missing");
  EXPECT_EQ(RaisedCode([&] { missing.RenameTable("x"); }), 20134);
  EXPECT_EQ(RaisedCode([&] { missing.DeleteTable(); }), 20132);
  EXPECT_EQ(RaisedCode([&] { missing.EmptyTable(); }), 20133);
}

TEST_F(LocalCursor, AMissingMemoryTableIsNotFound) {
  TFileSession memory(file);
  memory.SetDatabaseName("MEMORY");
  memory.SetConnected(true);
  TTableCursor c(&memory, "nowhere");
  EXPECT_EQ(RaisedCode([&] { c.Open(); }), 10028);
  EXPECT_FALSE(c.FIsOpen);
}

TEST_F(LocalCursor, RecordsAreOrderedByTheIndexThenByTheirPlace) {
  TTableCursor c(session.get(), "notes");
  c.Open();
  Insert(c, 2);
  const TKDRPageItemID two = c.CurrentRecordID;
  Insert(c, 1);
  const TKDRPageItemID one = c.CurrentRecordID;
  // Without an active index the place decides: Idx 2 was inserted first and so comes first. Under
  // "Primary" the key decides and the same pair turns round.
  EXPECT_EQ(c.CompareRecordsOrder(two, one), -1);
  EXPECT_EQ(c.CompareRecordsOrder(one, two), 1);
  EXPECT_EQ(c.CompareRecordsOrder(one, one), 0);
  c.UseIndex("Primary");
  EXPECT_EQ(c.CompareRecordsOrder(two, one), 1);
  EXPECT_EQ(c.CompareRecordsOrder(one, two), -1);
  // A record that is not there sorts first; the cursor keeps its position.
  const TKDRPageItemID current = c.CurrentRecordID;
  EXPECT_EQ(c.CompareRecordsOrder({one.PageNo, 99}, one), -1);
  EXPECT_EQ(c.CurrentRecordID, current);
}

TEST_F(LocalCursor, ADamagedRecordPageIsAnErrorAndNotTheEndOfTheTable) {
  {
    TTableCursor c(session.get(), "notes");
    c.Open();
    for (int32_t k = 1; k <= 5; ++k) Insert(c, k);
  }
  DamageFirstRecordPage("notes");
  TTableCursor c(session.get(), "notes");
  c.Open();
  c.InternalFirst();
  // Only some non-zero code is required, not a certain one. An end-of-table result would raise
  // nothing and make the five records look like an empty table.
  EXPECT_NE(RaisedCode([&] { c.GetRecordBuffer(grmNext); }), 0);
  EXPECT_NE(RaisedCode([&] { c.AllInts(IdxField); }), 0);
}

// The table core's answer that a record cannot be read comes through as it
// is; the dataset's read raises it.
TEST_F(LocalCursor, ARecordThatCannotBeReadIsAnErrorAndNotTheEnd) {
  TTableCursor c(session.get(), "notes");
  c.Open();
  Insert(c, 1);
  Insert(c, 2);
  c.GoToRecNo(2);
  TTableCursor other(session.get(), "notes");
  other.Open();
  other.GoToRecNo(2);
  ASSERT_TRUE(other.Delete());
  // The two layers differ: GetRecordBuffer returns grrError for the record the other cursor
  // deleted, while Fetch turns that answer into an exception.
  EXPECT_EQ(c.GetRecordBuffer(grmCurrent), grrError);
  EXPECT_EQ(RaisedCode([&] { c.Fetch(grmCurrent); }), 10026);
}

TEST_F(LocalCursor, FieldNumbersOutOfRangeAreRefusedAndNothingIsWritten) {
  TTableCursor c(session.get(), "notes");
  c.Open();
  Insert(c, 1, Bytes(500, 1));
  c.GoToRecNo(1);
  TTableCursor other(session.get(), "notes");
  other.Open();
  struct TCase {
    std::function<void()> Call;
    int32_t Code;
  };
  // The table has fields 0 to 2, so 3 is the first number past the end and -1 the first below.
  // CopyFieldValue tells its two sides apart: 10501 for a bad number in the source, 10502 for one
  // in the destination cursor.
  const std::vector<TCase> cases = {
      {[&] { c.InternalCreateBlobStream(false, true, 3, bomWrite, false); }, 10110},
      {[&] { c.InternalCreateBlobStream(false, true, -1, bomRead, false); }, 10110},
      {[&] { c.InternalCloseBLOB(3); }, 10118},
      {[&] { c.CopyFieldValue(3, false, 0, &other); }, 10501},
      {[&] { c.CopyFieldValue(0, true, 7, &other); }, 10502},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(RaisedCode(cases[i].Call), cases[i].Code) << "case " << i;
  // A refused call must not leave a stream registered with the cursor.
  EXPECT_TRUE(c.FBLOBStreams.empty());
  c.GoToRecNo(1);
  EXPECT_EQ(c.ReadBlob(DataField), Bytes(500, 1));
}

TEST_F(LocalCursor, ASecondWriterOnOneFieldIsRefusedReadersAreNot) {
  TTableCursor c(session.get(), "notes");
  c.Open();
  Insert(c, 1, Bytes(800, 1));
  c.GoToRecNo(1);
  ASSERT_TRUE(c.Edit());
  TKDRStream* writer = c.InternalCreateBlobStream(false, true, DataField, bomWrite, false);
  ASSERT_NE(writer, nullptr);
  const std::vector<uint8_t> other = Bytes(300, 9);
  ASSERT_EQ(writer->Write(other.data(), 300), 300);
  // The first writer is still open, so any further stream that can write is refused, whether it
  // also reads or not.
  EXPECT_EQ(RaisedCode([&] { c.InternalCreateBlobStream(false, true, DataField, bomReadWrite, false); }), 10115);
  EXPECT_EQ(RaisedCode([&] { c.InternalCreateBlobStream(false, true, DataField, bomWrite, false); }), 10115);
  TKDRStream* reader = c.InternalCreateBlobStream(false, true, DataField, bomRead, false);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(c.FBLOBStreams.size(), 2u);
  // A read-only stream takes no bytes and no size.
  const uint8_t b = 1;
  EXPECT_EQ(RaisedCode([&] { reader->Write(&b, 1); }), 10115);
  EXPECT_EQ(RaisedCode([&] { reader->SetSize(int64_t{0}); }), 10116);
  // Cancelled: the stored value stays.
  c.Cancel(false);
  // The bound lets the reader outlive the cancel; ClearBLOBStreams then closes whatever is left
  // before the record is read again.
  EXPECT_TRUE(c.FBLOBStreams.size() <= 1u);
  c.ClearBLOBStreams(false);
  c.GoToRecNo(1);
  EXPECT_EQ(c.ReadBlob(DataField), Bytes(800, 1));
}

// A dataset stream attached to a local stream, as the dataset's BLOB stream attaches itself.
struct TAttached : TKDRAttachedBLOBStream {
  // Counts the calls, so a case can check that detaching happened exactly once.
  void DetachEngineStream() override { ++Detached; }
  int Detached = 0;
};

TEST_F(LocalCursor, ClosingStreamsDetachesTheDatasetStreamAndLeavesItToItsOwner) {
  TTableCursor c(session.get(), "notes");
  c.Open();
  c.NewRecord();
  c.SetInt(IdxField, 1);
  // The cast is needed because SetUserBLOBStream is called on the local stream type, while the
  // cursor returns the general one.
  auto* stream = dynamic_cast<TKDRLocalBLOBStream*>(c.InternalCreateBlobStream(true, false, DataField, bomWrite, false));
  ASSERT_NE(stream, nullptr);
  TAttached attached;  // on the stack: freeing it would be a fault
  stream->SetUserBLOBStream(&attached);
  const std::vector<uint8_t> data = Bytes(2000, 3);
  ASSERT_EQ(stream->Write(data.data(), 2000), 2000);
  // The post closes the writing streams and takes their content.
  ASSERT_TRUE(c.Post(true));
  EXPECT_EQ(attached.Detached, 1);
  EXPECT_TRUE(c.FBLOBStreams.empty());
  c.GoToRecNo(1);
  EXPECT_EQ(c.ReadBlob(DataField), data);
  // Closing the table closes reading streams too.
  auto* reader = dynamic_cast<TKDRLocalBLOBStream*>(c.InternalCreateBlobStream(false, false, DataField, bomRead, true));
  ASSERT_NE(reader, nullptr);
  TAttached second;
  reader->SetUserBLOBStream(&second);
  // The attached object is declared after the cursor and therefore destroyed before it, so closing
  // has to detach it here, while it still exists.
  c.CloseTable();
  EXPECT_EQ(second.Detached, 1);
}

// A record whose BLOB is being read holds a BLOB cache in its buffer, the
// re-read record does not: the values are the same, so the delete goes on.
TEST_F(LocalCursor, DeletingWhileABlobCacheIsHeldDeletes) {
  TTableCursor c(session.get(), "notes");
  c.Open();
  Insert(c, 1, Bytes(1500, 4));
  Insert(c, 2, Bytes(1500, 5));
  c.GoToRecNo(1);
  ASSERT_NE(c.InternalCreateBlobStream(false, false, DataField, bomRead, true), nullptr);
  ASSERT_TRUE(c.Delete()) << c.FErrorCode;
  c.ClearBLOBStreams(false);
  EXPECT_EQ(c.GetRecordCount(), 1);
  // The count alone would not show which record went; the remaining Idx 2 does.
  EXPECT_EQ(c.AllInts(IdxField), std::vector<int32_t>{2});
}

TEST_F(LocalCursor, ATemporaryCursorNeitherEditsNorDeletes) {
  TTableCursor c(session.get(), "notes");
  c.Open();
  Insert(c, 1);
  c.GoToRecNo(1);
  // Set only after the insert and the positioning, so that Edit and Delete have a current record
  // and the mode alone is the reason for their refusal.
  c.FTemporary = true;
  EXPECT_FALSE(c.Edit());
  EXPECT_EQ(c.FErrorCode, -9);
  EXPECT_FALSE(c.Delete());
  EXPECT_EQ(c.FErrorCode, -10);
  c.FTemporary = false;
  EXPECT_EQ(c.GetRecordCount(), 1);
}

TEST_F(LocalCursor, APostThatBreaksAConstraintReportsIt) {
  TTableCursor c(session.get(), "notes");
  c.Open();
  Insert(c, 1);
  c.NewRecord();
  c.SetInt(IdxField, 1);
  EXPECT_FALSE(c.Post(true));
  EXPECT_EQ(c.FErrorCode, -8);
  // Code -8 has no fixed text, so the cursor's own message is the sole description of the failed
  // constraint.
  EXPECT_FALSE(c.FErrorMessage.empty());
  EXPECT_EQ(c.GetRecordCount(), 1);
}

TEST_F(LocalCursor, ABatchUpdateIsNotBegunInsideATransaction) {
  TTableCursor c(session.get(), "notes");
  c.Open();
  session->StartTransaction();
  c.BeginBatchUpdate();
  // Inside a transaction the call is passed over without an exception; a caller learns of it only
  // through GetInBatchUpdate. After the rollback the same call takes effect.
  EXPECT_FALSE(c.GetInBatchUpdate());
  session->Rollback();
  c.BeginBatchUpdate();
  EXPECT_TRUE(c.GetInBatchUpdate());
  Insert(c, 1);
  c.EndBatchUpdate();
  EXPECT_FALSE(c.GetInBatchUpdate());
  c.CloseTable();
  // Applied: the record is there for a new session.
  session.reset();
  // The old session is ended first, because assigning straight away would build the new one while
  // the old still exists.
  session = std::make_unique<TFileSession>(file);
  session->SetConnected(true);
  TTableCursor again(session.get(), "notes");
  again.Open();
  EXPECT_EQ(again.AllInts(IdxField), std::vector<int32_t>{1});
}

TEST_F(LocalCursor, CopyingAFieldKeepsNullsAndCastsOtherTypes) {
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Text", aftString, 12);
  TTableCursor target(session.get(), "texts");
  target.CreateTable(&fields, nullptr, nullptr);
  target.Open();
  target.NewRecord();
  TTableCursor c(session.get(), "notes");
  c.Open();
  c.NewRecord();
  c.SetInt(IdxField, 4711);
  c.CopyFieldValue(IdxField, false, 0, &target);
  // Twelve characters and the terminating zero.
  char text[13] = {};
  ASSERT_TRUE(target.GetFieldData(0, text, target.FCurrentRecordBuffer));
  EXPECT_STREQ(text, "4711");
  // A null pointer as data makes the field null. The copy must then replace the "4711" already in
  // the target with null, which shows as bit 0 set in its record buffer.
  c.SetFieldData(IdxField, nullptr, c.FCurrentRecordBuffer);
  c.CopyFieldValue(IdxField, false, 0, &target);
  EXPECT_TRUE(KDRGetBit(0, target.FCurrentRecordBuffer));
}

}  // namespace
}  // namespace kdr
