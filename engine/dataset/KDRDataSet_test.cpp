// Tests of the engine's dataset base on a note base: opening and its
// refusals, the database binding, reading fields in the framework's forms
// (bytes and shortints extended, out-of-range writes refused, date-times to
// the millisecond), GUIDs, records wider than 64 KB, calculated wide strings across
// open and close, navigation in index order, record numbers and bookmarks.
#include "engine/dataset/KDRDataSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRDateFormat.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {
namespace {

using datasettest::TCursorDataSet;
using localtest::RaisedCode;
using maintest::RaisedMessage;

// Runs the dataset against real tables, mostly the "data" table that MakeNotes fills with a given
// number of notes. Expected values are computed from the note's number by helpers such as NoteName
// and NoteLevel, and under the Primary index record number k is the note with Idx k. Tests that
// need other columns create their own table and write it through a TTableCursor before a dataset
// opens it. MakeNotes also opens the database, so tests that skip it open one themselves.
struct DataSetBase : datasettest::TNoteBaseFixture {};

TEST_F(DataSetBase, OpeningNeedsADatabaseNameAndACursor) {
  TKDRDataSet bare;
  EXPECT_NE(RaisedMessage([&] { bare.Open(); }).find("DatabaseName property is blank"), std::string::npos);
  EXPECT_EQ(bare.GetDatabase(), nullptr);

  Database->Open();
  bare.SetDatabaseName("Notes");
  // With a name the open gets further, but a plain TKDRDataSet supplies no cursor. The failed open
  // must also let go of the database, which the checks below confirm.
  EXPECT_EQ(RaisedCode([&] { bare.Open(); }), 20001);
  EXPECT_FALSE(bare.GetActive());
  EXPECT_EQ(bare.GetDatabase(), nullptr);
  EXPECT_EQ(Database->GetDataSetCount(), 0);
}

TEST_F(DataSetBase, NamesAndFlags) {
  TKDRDataSet ds;
  ds.SetCurrentVersion("1.0");
  // The setter is accepted and has no effect; the text ends in a space.
  EXPECT_EQ(ds.GetCurrentVersion(), "7.90 ");
  // The name is matched without regard to case.
  ds.SetDatabaseName("memory");
  EXPECT_TRUE(ds.GetInMemory());
  ds.SetDatabaseName("Notes");
  EXPECT_FALSE(ds.GetInMemory());
  ds.SetInMemory(true);
  EXPECT_EQ(ds.GetDatabaseName(), "MEMORY");
  // Turning the flag off does not bring back "Notes": the earlier name is not remembered.
  ds.SetInMemory(false);
  EXPECT_EQ(ds.GetDatabaseName(), "MEMORY");
  // A dataset that was never opened answers zero, because GetRecordCount checks for an active
  // dataset before it asks for a cursor.
  EXPECT_EQ(ds.GetRecordCount(), 0);
}

TEST_F(DataSetBase, AnOpenDataSetHoldsItsDatabaseUntilClosed) {
  MakeNotes(3);
  auto ds = NewDataSet("data", "Primary");
  ds->Open();
  EXPECT_EQ(ds->GetDatabase(), Database.get());
  EXPECT_EQ(Database->GetDataSetCount(), 1);
  // Another reason to hold the database keeps it through a close.
  ds->SetDatabaseUseFlag(dbfIndexDefs, true);
  ds->Close();
  EXPECT_EQ(ds->GetDatabase(), Database.get());
  // The dataset is closed here, yet the name is still locked, because the remaining use flag keeps
  // it attached.
  const std::string refused = RaisedMessage([&] { ds->SetDatabaseName("Other"); });
  EXPECT_NE(refused.find("Cannot perform this operation on an open database"), std::string::npos);
  ds->SetDatabaseName("Notes");  // the same name is accepted
  // Clearing the last use flag releases the database, and after that a different name is accepted.
  ds->SetDatabaseUseFlag(dbfIndexDefs, false);
  EXPECT_EQ(ds->GetDatabase(), nullptr);
  EXPECT_EQ(Database->GetDataSetCount(), 0);
  ds->SetDatabaseName("Other");
}

TEST_F(DataSetBase, ADatabaseMadeBeforeItsSessionMovesThereWhenADataSetNeedsIt) {
  MakeNotes(3);
  Database->Close();
  // The component names a session that does not exist yet: it stays in the default one.
  Database->SetSessionName("Second");
  ASSERT_EQ(Database->GetSession(), DefaultSession());
  TKDRSession second;
  second.SetSessionName("Second");
  auto ds = NewDataSet("data");
  ds->SetSessionName("Second");
  // Opening looks for "Notes" in the second session and pulls the waiting component over from the
  // default one.
  ds->Open();
  EXPECT_EQ(ds->GetDatabase(), Database.get());
  EXPECT_EQ(Database->GetSession(), &second);
  EXPECT_EQ(ds->GetRecordCount(), 3);
  ds->Close();
  // The database now belongs to the local session, which is destroyed at the end of this test and
  // before TearDown runs, so the database has to go first.
  Database.reset();
}

TEST_F(DataSetBase, ClosingTheDatabaseClosesItsDataSets) {
  MakeNotes(3);
  auto ds = NewDataSet("data");
  ds->Open();
  // Closing from the database side must both deactivate the dataset and detach it, leaving no
  // pointer to a closed database.
  Database->Close();
  EXPECT_FALSE(ds->GetActive());
  EXPECT_EQ(ds->GetDatabase(), nullptr);
}

TEST_F(DataSetBase, FieldsShowTheNoteRecord) {
  MakeNotes(40);
  auto ds = NewDataSet("data", "Primary");
  ds->Open();
  ASSERT_EQ(ds->GetFieldCount(), 18);
  EXPECT_EQ(ds->FieldByName("Type")->GetDataType(), plat::ftWord);
  EXPECT_EQ(ds->FieldByName("Name")->GetSize(), 200);
  EXPECT_EQ(ds->FieldByName("FName")->GetSize(), 50);
  EXPECT_EQ(ds->FieldByName("Data")->GetDataType(), plat::ftBlob);
  EXPECT_EQ(ds->GetRecordCount(), 40);
  ds->SetRecNo(7);
  EXPECT_EQ(ds->FieldByName("Idx")->GetAsInteger(), 7);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsWideString(), datasettest::NoteName(7));
  EXPECT_EQ(ds->FieldByName("Level")->GetAsInteger(), datasettest::NoteLevel(7));
  EXPECT_TRUE(ds->FieldByName("Pic")->IsNull());
  EXPECT_EQ(ds->FieldByName("BColor")->GetAsInteger(), 0x1FFFFFFF);
}

TEST_F(DataSetBase, ByteFieldsAreExtendedToTheFieldsWidth) {
  MakeNotes(20);
  auto ds = NewDataSet("data", "Primary");
  ds->Open();
  plat::TField* style = ds->FieldByName("FStyle");
  plat::TField* type = ds->FieldByName("Type");
  for (int32_t k : {1, 9, 15}) {
    ds->SetRecNo(k);
    // The caller's buffer starts with garbage: every byte of the value is written.
    uint8_t buffer[8];
    // If only the low byte were written, a value of 1 would read back as 0xAA01, which is 43521.
    std::memset(buffer, 0xAA, sizeof buffer);
    ASSERT_TRUE(ds->GetFieldData(style, buffer));
    uint16_t value;
    std::memcpy(&value, buffer, 2);
    EXPECT_EQ(value, datasettest::NoteStyle(k));
    std::memset(buffer, 0xAA, sizeof buffer);
    ASSERT_TRUE(ds->GetFieldData(type, buffer));
    std::memcpy(&value, buffer, 2);
    EXPECT_EQ(value, 1);
  }
}

// A table of the integer columns that show wider than they are stored.
struct TIntegerCase {
  TKDRAdvancedFieldType Type;
  plat::TFieldType Shown;
  int64_t Min, Max;
};

TEST_F(DataSetBase, NarrowIntegerColumnsTakeTheirWholeRangeAndRefuseMore) {
  const std::vector<TIntegerCase> cases = {
      {aftByte, plat::ftWord, 0, 255},
      {aftShortint, plat::ftSmallint, -128, 127},
      {aftCardinal, plat::ftLargeint, 0, 4'294'967'295LL},
      {aftAutoIncShortint, plat::ftAutoInc, -128, 127},
      {aftAutoIncSmallint, plat::ftAutoInc, -32768, 32767},
      {aftAutoIncByte, plat::ftAutoInc, 0, 255},
      {aftAutoIncWord, plat::ftAutoInc, 0, 65535},
  };
  Database->Open();
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Idx", aftInteger);
  for (size_t i = 0; i < cases.size(); ++i) localtest::AddFieldDef(fields, "F" + std::to_string(i), cases[i].Type);
  TKDRIndexDefs indexes;
  datasettest::CreateTable(Database->GetHandle(), "ints", fields, indexes);
  // One record holding each column's minimum, one its maximum.
  {
    // Bytes go straight into the record buffer, so the stored extremes do not depend on the
    // dataset's own conversion, which is what the test checks. The cursor's scope ends before the
    // dataset opens.
    localtest::TTableCursor cursor(Database->GetHandle(), "ints");
    cursor.Open();
    for (int32_t row = 0; row < 2; ++row) {
      cursor.NewRecord();
      cursor.SetInt(0, row);
      for (size_t i = 0; i < cases.size(); ++i) {
        const int64_t v = row == 0 ? cases[i].Min : cases[i].Max;
        uint8_t stored[8] = {};
        // For -128 the low byte is 0x80, which a one-byte signed column reads back as -128.
        std::memcpy(stored, &v, 8);  // little-endian: the low bytes are the column's value
        // Definition 0 is Idx, so case i sits at i + 1, here and in the null flag below.
        const TKDRFieldDef* def = cursor.GetFieldDefs()->GetDef(int32_t(i) + 1);
        std::memcpy(cursor.FCurrentRecordBuffer + def->GetMemoryOffset(), stored,
                    size_t(def->GetMemoryDataSize()));
        // Copying the bytes does not mark the column as filled; its null flag has to be cleared
        // separately.
        KDRSetBit(false, int32_t(i) + 1, cursor.FCurrentRecordBuffer);
      }
      ASSERT_TRUE(cursor.Post(true));
    }
  }
  auto ds = NewDataSet("ints");
  ds->Open();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    plat::TField* f = ds->FieldByName("F" + std::to_string(i));
    ASSERT_EQ(f->GetDataType(), cases[i].Shown);
    // No index is named, and the rows come back in the order they were posted: the minimum first,
    // then the maximum.
    ds->First();
    EXPECT_EQ(f->GetAsVariant().GetInt(), cases[i].Min);
    ds->Next();
    EXPECT_EQ(f->GetAsVariant().GetInt(), cases[i].Max);
  }
  // Writing: a value the column holds is stored, one past its range is refused.
  ds->Insert();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    plat::TField* f = ds->FieldByName("F" + std::to_string(i));
    f->SetAsVariant(plat::Variant::FromInt64(cases[i].Max));
    EXPECT_EQ(f->GetAsVariant().GetInt(), cases[i].Max);
    // Only values the field itself takes reach the column.
    int64_t shownMin = INT32_MIN, shownMax = INT32_MAX;
    if (cases[i].Shown == plat::ftWord) shownMin = 0, shownMax = 65535;
    if (cases[i].Shown == plat::ftSmallint) shownMin = -32768, shownMax = 32767;
    if (cases[i].Shown == plat::ftLargeint) shownMin = INT64_MIN, shownMax = INT64_MAX;
    // For aftByte the word field accepts 256 and the column must refuse it with 20060. Its lower
    // check is skipped, because -1 does not fit the word field in the first place.
    if (cases[i].Max < shownMax) {
      EXPECT_EQ(RaisedCode([&] { f->SetAsVariant(plat::Variant::FromInt64(cases[i].Max + 1)); }), 20060);
    }
    if (cases[i].Min > shownMin) {
      EXPECT_EQ(RaisedCode([&] { f->SetAsVariant(plat::Variant::FromInt64(cases[i].Min - 1)); }), 20060);
    }
    // A refused write leaves the value stored before it.
    EXPECT_EQ(f->GetAsVariant().GetInt(), cases[i].Max);
  }
  ds->Cancel();
}

TEST_F(DataSetBase, DateTimesComeBackToTheMillisecond) {
  MakeNotes(1500);
  auto ds = NewDataSet("data", "Primary");
  ds->Open();
  plat::TField* time = ds->FieldByName("Time");
  for (int32_t k : {1, 2, 999, 1001, 1499}) {
    ds->SetRecNo(k);
    double native = 0;
    ASSERT_TRUE(ds->GetFieldData(time, &native));
    const TKDRDateTime expected = datasettest::NoteTime(k);
    // The native form is milliseconds in a double: days times 86,400,000 plus the time of day. Day
    // 739,000 gives about 6.4e13, far below 2^53, so whole milliseconds are exact and plain
    // equality is enough.
    EXPECT_EQ(native, double(expected.Date) * 86'400'000.0 + expected.Time) << k;
    EXPECT_EQ(DateTimeToKDRDateTime(time->GetAsDateTime()), expected) << k;
  }
  // Written and read back in the insert buffer, the milliseconds stay.
  ds->Insert();
  // 12 hours are 43,200,000 ms, 34 minutes 2,040,000 and 56.789 seconds 56,789, together
  // 45,296,789.
  const TKDRDateTime when{739'000, 45'296'789};  // 12:34:56.789
  time->SetAsDateTime(KDRDateTimeToDateTime(when));
  EXPECT_EQ(DateTimeToKDRDateTime(time->GetAsDateTime()), when);
  ds->Cancel();
}

TEST_F(DataSetBase, GuidFieldsShowSize38) {
  Database->Open();
  TKDRFieldDefs fields;
  // The text form of a GUID has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all.
  localtest::AddFieldDef(fields, "Id", aftGuid, 38);
  TKDRIndexDefs indexes;
  datasettest::CreateTable(Database->GetHandle(), "guids", fields, indexes);
  auto ds = NewDataSet("guids");
  ds->Open();
  EXPECT_EQ(ds->GetFieldDefs()[0].Size, 38);
  EXPECT_EQ(ds->FieldByName("Id")->GetSize(), 38);
}

TEST_F(DataSetBase, RecordsMayPass64KB) {
  // A memory table has no page to fit: its records may be of any size.
  auto memory = std::make_unique<TKDRDatabase>();
  memory->SetDatabaseName("MEMORY");
  memory->SetTemporary(true);
  memory->Open();
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Text", aftWideString, 40'000);
  TKDRIndexDefs indexes;
  datasettest::CreateTable(memory->GetHandle(), "wide", fields, indexes);
  // One character short of the column's limit and 79,998 bytes long, so an offset or length cut to
  // 16 bits would lose part of it.
  const std::u16string text(39'999, u'q');
  {
    localtest::TTableCursor cursor(memory->GetHandle(), "wide");
    cursor.FInMemory = true;
    cursor.Open();
    cursor.NewRecord();
    cursor.SetWide(0, text);
    ASSERT_TRUE(cursor.Post(true));
  }
  auto ds = NewDataSet("wide");
  // NewDataSet has already set "Notes"; this points the dataset at the memory database instead.
  ds->SetDatabaseName("MEMORY");
  ds->Open();
  // Null flags and values: 1 + 80,002 bytes, beyond 16 bits.
  EXPECT_EQ(ds->GetRecordSize(), 1 + 80'002);
  EXPECT_EQ(ds->FieldByName("Text")->GetAsWideString(), text);
  ds->Close();
  // The table outlasts the dataset that read it, so it is deleted while its database is still
  // open.
  localtest::TTableCursor(memory->GetHandle(), "wide").DeleteTable();
}

TEST_F(DataSetBase, CalculatedWideStringsLiveInTheirBufferAndLeaveNothingBehind) {
  MakeNotes(30);
  auto ds = NewDataSet("data", "Primary");
  // Fields are added by hand before opening, so the dataset carries just these two stored columns
  // and the calculated one.
  ds->AddField(plat::CreateFieldOfType(plat::ftInteger))->SetFieldName("Idx");
  ds->AddField(plat::CreateFieldOfType(plat::ftWideString))->SetFieldName("Name");
  ds->AddCalculatedField("Caption", plat::ftWideString, 40);
  ds->OnCalcFields = [](plat::TDataSet* d) {
    const int32_t idx = d->FieldByName("Idx")->GetAsInteger();
    // Relies on GetRecord clearing calculated fields first. Without that, note 5 would show the
    // caption of whichever note last used the same buffer.
    if (idx % 5 == 0) return;  // stays null
    d->FieldByName("Caption")->SetAsWideString(u"#" + d->FieldByName("Name")->GetAsWideString());
  };
  // Four buffers for 30 notes force each buffer to be reused many times during one pass.
  ds->SetBufferCount(4);
  auto cycle = [&] {
    ds->Open();
    for (int32_t k = 1; !ds->GetEOF(); ++k, ds->Next()) {
      if (k % 5 == 0) EXPECT_TRUE(ds->FieldByName("Caption")->IsNull());
      else EXPECT_EQ(ds->FieldByName("Caption")->GetAsWideString(), u"#" + datasettest::NoteName(k));
    }
    ds->Close();
  };
  // A full pass before the first measurement lets one-time allocations happen, so they do not
  // count as growth.
  cycle();
  const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
  // Even a few bytes left behind by an open and close would add up over the thousand rounds. Last
  // makes each round load and calculate records before it closes.
  for (int32_t i = 0; i < 1000; ++i) {
    ds->Open();
    ds->Last();
    ds->Close();
  }
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before);
  // Values must still be right after all that reopening, not just the memory total.
  cycle();
}

TEST_F(DataSetBase, FirstToEofInIndexOrderAndBack) {
  MakeNotes(300);
  auto ds = NewDataSet("data", "Primary");
  ds->Open();
  std::vector<int32_t> seen;
  for (ds->First(); !ds->GetEOF(); ds->Next()) seen.push_back(ds->FieldByName("Idx")->GetAsInteger());
  ASSERT_EQ(seen.size(), 300u);
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], int32_t(i) + 1);
  int32_t expected = 300;
  // The count drops once for each record visited, so ending at 0 proves that all 300 were seen,
  // from 300 down to 1.
  for (ds->Last(); !ds->GetBOF(); ds->Prior()) ASSERT_EQ(ds->FieldByName("Idx")->GetAsInteger(), expected--);
  EXPECT_EQ(expected, 0);
}

TEST_F(DataSetBase, RecordNumbersFollowTheIndexAndReadingLeavesThePosition) {
  MakeNotes(200);
  auto ds = NewDataSet("data", "Primary");
  ds->Open();
  // Covers both ends, two neighbours and a jump backwards.
  for (int32_t k : {1, 200, 57, 58, 3}) {
    ds->SetRecNo(k);
    EXPECT_EQ(ds->FieldByName("Idx")->GetAsInteger(), k);
    EXPECT_EQ(ds->GetRecNo(), k);
    // Asked twice because GetRecNo moves the cursor while it counts; a position not put back could
    // change the second answer.
    EXPECT_EQ(ds->GetRecNo(), k);
    // Next must go on from record k even after the counting. At 200 there is no following record,
    // so nothing is compared.
    ds->Next();
    if (k < 200) {
      EXPECT_EQ(ds->FieldByName("Idx")->GetAsInteger(), k + 1);
    }
  }
  ds->Insert();
  EXPECT_EQ(ds->GetRecNo(), -1);
  ds->Cancel();
}

TEST_F(DataSetBase, BookmarksNameRecordsAcrossIndexes) {
  MakeNotes(50);
  auto ds = NewDataSet("data", "Primary");
  ds->Open();
  ds->SetRecNo(21);
  const plat::TBookmark b21 = ds->GetBookmark();
  ASSERT_EQ(b21.size(), 7u);
  EXPECT_EQ(b21[6], 0);
  ds->SetRecNo(22);
  const plat::TBookmark b22 = ds->GetBookmark();
  EXPECT_LT(ds->CompareBookmarks(b21, b22), 0);
  EXPECT_GT(ds->CompareBookmarks(b22, b21), 0);
  EXPECT_EQ(ds->CompareBookmarks(b21, b21), 0);
  EXPECT_EQ(ds->CompareBookmarks({}, {}), 0);
  EXPECT_EQ(ds->CompareBookmarks(b21, {}), -1);
  EXPECT_EQ(ds->CompareBookmarks({}, b21), 1);
  EXPECT_TRUE(ds->BookmarkValid(b21));
  // These bytes name a record the table does not hold; the check must answer false and not throw.
  EXPECT_FALSE(ds->BookmarkValid(plat::TBookmark{0x7F, 0x7F, 0, 0, 3, 0, 0}));
  // Checking b21 read note 21, but the dataset must still show note 22.
  EXPECT_EQ(ds->FieldByName("Idx")->GetAsInteger(), 22);
  ds->Close();

  // Under another index the same bookmark finds the same note.
  ds->IndexName = "ByLevel";
  ds->Open();
  ds->GotoBookmark(b21);
  EXPECT_EQ(ds->FieldByName("Idx")->GetAsInteger(), 21);
  EXPECT_EQ(ds->FieldByName("Level")->GetAsInteger(), datasettest::NoteLevel(21));
  // In level order the next record has the same level, as long as note 21 is not the last one of
  // its level.
  ds->Next();
  EXPECT_EQ(ds->FieldByName("Level")->GetAsInteger(), datasettest::NoteLevel(21));
}

TEST_F(DataSetBase, AnEmptyTableHasNoRecordAndNoFieldData) {
  MakeNotes(0);
  auto ds = NewDataSet("data", "Primary");
  ds->Open();
  EXPECT_TRUE(ds->GetEOF());
  EXPECT_EQ(ds->GetRecordCount(), 0);
  // Without a record there is no buffer to take an ID from, so the number is -1 and not 0.
  EXPECT_EQ(ds->GetRecNo(), -1);
  int32_t value = 0;
  EXPECT_FALSE(ds->GetFieldData(ds->FieldByName("Idx"), &value));
  // An empty bookmark is the form CompareBookmarks treats as missing and BookmarkValid rejects.
  EXPECT_TRUE(ds->GetBookmark().empty());
}

}  // namespace
}  // namespace kdr
