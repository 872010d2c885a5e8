// Tests of the dataset's filters and searches on a note base's table
// "attach": Locate by the indexed Idx (a key range of index "Primary", also on
// 100,000 records), by Owner (no index), by several fields, null, date and
// missing keys; the records a Filter text shows, the filter options, an empty
// Filter, Filtered, FindFirst .. FindLast with and without Filtered, an
// OnFilterRecord handler that raises, Lookup, Filter texts that do not parse,
// a computed DEFAULT in a new record, the projection onto a select list and
// engine values in and out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRTable.h"
#include "engine/dataset/KDRUIHooks.h"
#include "engine/foundation/KDRDateFormat.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariant.h"
#include "platform/DateTime.h"
#include "platform/WideText.h"

namespace kdr {
namespace {

using datasettest::TCursorDataSet;
using localtest::RaisedCode;
using maintest::RaisedMessage;
using V = plat::Variant;

enum TAttachField : int32_t { afIdx, afOwner, afFName, afSize, afDate };

// The day and time of attachment k: day 45,000 (2023-03-15) plus k mod 5 days, at noon.
plat::TDateTime AttachDate(int32_t K) { return 45000 + K % 5 + 0.5; }

// Table "attach" of Count attachments: Idx k, Owner k mod Owners (null for
// every Count-th one when NullOwner), FName "file<k>.txt" ("FILE<k>.TXT" for
// even k), Size 100 k, Date AttachDate(k). Inserted from the last, so that
// the records' places are not the order of "Primary".
void CreateAttachments(TKDRBaseSession* Session, int32_t Count, int32_t Owners) {
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Idx", aftInteger);
  localtest::AddFieldDef(fields, "Owner", aftInteger);
  localtest::AddFieldDef(fields, "FName", aftWideString, 40);
  localtest::AddFieldDef(fields, "Size", aftLargeint);
  localtest::AddFieldDef(fields, "Date", aftDateTime);
  TKDRIndexDefs indexes;
  localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  datasettest::CreateTable(Session, "attach", fields, indexes);
  localtest::TTableCursor cursor(Session, "attach");
  cursor.Open();
  cursor.BeginBatchUpdate();
  for (int32_t k = Count; k >= 1; --k) {
    cursor.NewRecord();
    uint8_t* b = cursor.FCurrentRecordBuffer;
    const int32_t owner = k % Owners;
    const int64_t size = int64_t(k) * 100;
    const TKDRDateTime date = DateTimeToKDRDateTime(AttachDate(k));
    cursor.SetFieldData(afIdx, &k, b);
    if (k % 10 != 0) cursor.SetFieldData(afOwner, &owner, b);
    const std::string name = (k % 2 ? "file" : "FILE") + std::to_string(k) + (k % 2 ? ".txt" : ".TXT");
    cursor.SetWide(afFName, plat::Utf8ToWide(name));
    cursor.SetFieldData(afSize, &size, b);
    cursor.SetFieldData(afDate, &date, b);
    if (!cursor.Post(true)) throw std::runtime_error("posting attachment " + std::to_string(k) + " failed");
  }
  cursor.EndBatchUpdate();
}

struct DataSetFilters : datasettest::TNoteBaseFixture {
  // A note base with Count attachments of Owners owners, and a dataset on
  // "attach" by "Primary", open.
  std::unique_ptr<TCursorDataSet> OpenAttachments(int32_t Count, int32_t Owners = 4) {
    Database->Open();
    CreateAttachments(Database->GetHandle(), Count, Owners);
    auto ds = NewDataSet("attach", "Primary");
    ds->Open();
    return ds;
  }
  static int32_t Idx(TCursorDataSet& Ds) { return Ds.FieldByName("Idx")->GetAsInteger(); }
  // The Idx of every record the dataset shows, from the first.
  static std::vector<int32_t> Shown(TCursorDataSet& Ds) {
    std::vector<int32_t> idx;
    for (Ds.First(); !Ds.GetEOF(); Ds.Next()) idx.push_back(Idx(Ds));
    return idx;
  }
};

// --- Locate ----------------------------------------------------------------------------

TEST_F(DataSetFilters, LocateFindsByKeysOfEveryKind) {
  auto ds = OpenAttachments(20);
  struct TCase {
    const char* Name;
    const char* Fields;
    V Values;
    plat::TLocateOptions Options;
    int32_t Found;  // 0: none
  };
  const TCase cases[] = {
      {"the indexed Idx", "Idx", V::FromInteger(17), 0, 17},
      {"Owner, without an index: the first in index order", "Owner", V::FromInteger(3), 0, 3},
      {"two fields in an array", "Owner;Idx", plat::VarArrayOf({V::FromInteger(3), V::FromInteger(7)}), 0, 7},
      {"two fields, no such pair", "Owner;Idx", plat::VarArrayOf({V::FromInteger(2), V::FromInteger(7)}), 0, 0},
      {"a null key", "Owner", V::Null(), 0, 10},
      {"a day number on a date-time field", "Date", V::FromDouble(AttachDate(4)), 0, 4},
      {"a text", "FName", V::FromUString(u"file13.txt"), 0, 13},
      {"a text of another case", "FName", V::FromUString(u"file12.txt"), 0, 0},
      {"a text ignoring case", "FName", V::FromUString(u"file12.txt"), plat::loCaseInsensitive, 12},
      {"a partial key", "FName", V::FromUString(u"FILE1"), plat::loPartialKey, 10},
      {"no such Idx", "Idx", V::FromInteger(99), 0, 0},
  };
  for (const TCase& k : cases) {
    ds->First();
    ds->Next();  // on Idx 2
    const bool found = ds->Locate(k.Fields, k.Values, k.Options);
    EXPECT_EQ(found, k.Found != 0) << k.Name;
    EXPECT_EQ(Idx(*ds), k.Found != 0 ? k.Found : 2) << k.Name;
  }
  EXPECT_EQ(RaisedCode([&] { ds->Locate("Owner;Idx", V::FromInteger(1), 0); }), 30112);
  EXPECT_EQ(Idx(*ds), 2);
  ds->Close();
  EXPECT_EQ(RaisedCode([&] { ds->Locate("Idx", V::FromInteger(1), 0); }), 10271);
}

TEST_F(DataSetFilters, LocateMovesTheWindowAndFiresTheScrollEvents) {
  auto ds = OpenAttachments(50);
  ds->SetBufferCount(5);
  int before = 0, after = 0;
  ds->BeforeScroll = [&](plat::TDataSet*) { ++before; };
  ds->AfterScroll = [&](plat::TDataSet*) { ++after; };
  ASSERT_TRUE(ds->Locate("Idx", V::FromInteger(30), 0));
  EXPECT_EQ(Idx(*ds), 30);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  ds->Next();
  EXPECT_EQ(Idx(*ds), 31);
  ds->Prior();
  ds->Prior();
  EXPECT_EQ(Idx(*ds), 29);
  before = after = 0;
  EXPECT_FALSE(ds->Locate("Idx", V::FromInteger(0), 0));
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(Idx(*ds), 29);
  ds->Next();
  EXPECT_EQ(Idx(*ds), 30);
}

// The application's road: the attachments of a note base found by Idx.
// The table's first record page is damaged: a Locate that took its records
// from anywhere but the key range of "Primary" would meet it.
TEST_F(DataSetFilters, LocateByIdxOnAHundredThousandAttachmentsReadsOnlyItsKeyRange) {
  constexpr int32_t Count = 100000;
  Database->Open();
  CreateAttachments(Database->GetHandle(), Count, 1000);
  Database->Close();
  // The first record page holds the last attachments inserted, Idx 100,000 down.
  localtest::DamageFirstRecordPage(FileName, "attach");
  Database->Open();
  auto ds = NewDataSet("attach", "Primary");
  ds->Open();
  for (int32_t key : {70000, 1, 99000}) {
    ASSERT_TRUE(ds->Locate("Idx", V::FromInteger(key), 0)) << key;
    EXPECT_EQ(Idx(*ds), key);
    EXPECT_EQ(ds->FieldByName("Size")->GetAsLargeInt(), int64_t(key) * 100);
  }
  // in the records' places, reading starts on the damaged page
  auto physical = NewDataSet("attach");
  EXPECT_NE(RaisedCode([&] {
              physical->Open();
              physical->Locate("FName", V::FromUString(u"file5.txt"), 0);
            }),
            0);
}

// --- filters ---------------------------------------------------------------------------

TEST_F(DataSetFilters, AFilterTextShowsTheRecordsItHoldsFor) {
  auto ds = OpenAttachments(12);
  struct TCase {
    const char* Filter;
    plat::TFilterOptions Options;
    std::vector<int32_t> Shown;
  };
  const TCase cases[] = {
      {"Owner = 1", 0, {1, 5, 9}},
      {"Idx IN (2, 4, 99)", 0, {2, 4}},
      {"Owner IS NULL", 0, {10}},
      {"Owner <> 1 AND Idx < 6", 0, {2, 3, 4}},  // a null Owner is not unequal to 1
      {"FName LIKE 'file1%'", 0, {1, 11}},
      {"FName LIKE 'file1%'", plat::foCaseInsensitive, {1, 10, 11, 12}},
      {"FName = 'file2.txt'", plat::foCaseInsensitive, {2}},
      {"FName = 'file2.txt'", 0, {}},
      {"[Size] > 1000 OR Owner = 0", 0, {4, 8, 11, 12}},  // SIZE is a reserved word
      {"NOT (Idx > 2)", 0, {1, 2}},
  };
  ds->SetFiltered(true);
  for (const TCase& k : cases) {
    ds->SetFilterOptions(k.Options);
    ds->SetFilter(k.Filter);
    EXPECT_EQ(Shown(*ds), k.Shown) << k.Filter << " options " << int(k.Options);
  }
  ds->SetFilter("");
  EXPECT_EQ(Shown(*ds).size(), 12u);
}

TEST_F(DataSetFilters, FilteredMovesToTheFirstRecordAndOffShowsAllAgain) {
  auto ds = OpenAttachments(12);
  ds->SetFilter("Idx > 6");
  EXPECT_EQ(Shown(*ds).size(), 12u);  // stored only while not Filtered
  ds->Last();
  ds->SetFiltered(true);
  EXPECT_EQ(Idx(*ds), 7);
  EXPECT_EQ(Shown(*ds), (std::vector<int32_t>{7, 8, 9, 10, 11, 12}));
  ds->Last();
  ds->SetFiltered(true);  // the same value still moves to the first record
  EXPECT_EQ(Idx(*ds), 7);
  ds->SetFiltered(false);
  EXPECT_EQ(Shown(*ds).size(), 12u);
  // an empty Filter without a handler shows every record
  ds->SetFilter("");
  ds->Last();
  ds->SetFiltered(true);
  EXPECT_EQ(Idx(*ds), 1);
  EXPECT_EQ(Shown(*ds).size(), 12u);
  // a dataset opened filtered is filtered from its first record
  ds->Close();
  ds->SetFilter("Owner = 2");
  ds->Open();
  EXPECT_EQ(Shown(*ds), (std::vector<int32_t>{2, 6}));
}

TEST_F(DataSetFilters, AFilterThatDoesNotParseLeavesTheFilterAsItWas) {
  auto ds = OpenAttachments(12);
  ds->SetFilter("Owner = 2");
  ds->SetFiltered(true);
  const std::string message = RaisedMessage([&] { ds->SetFilter("Owner = 2 AND (Idx >"); });
  EXPECT_NE(message.find("line 1, column"), std::string::npos) << message;
  EXPECT_EQ(ds->GetFilter(), "Owner = 2");
  EXPECT_EQ(Shown(*ds), (std::vector<int32_t>{2, 6}));
  EXPECT_EQ(RaisedCode([&] { ds->SetFilter("Missing = 1"); }), 30115);
  // an operator without its operand
  EXPECT_EQ(RaisedCode([&] {
              ds->SetFilterOptions(plat::foCaseInsensitive);
              ds->SetFilter("Idx > 1 AND");
            }),
            30069);
  EXPECT_EQ(ds->GetFilter(), "Owner = 2");
  EXPECT_EQ(Shown(*ds), (std::vector<int32_t>{2, 6}));
  EXPECT_TRUE(ds->GetFiltered());
}

TEST_F(DataSetFilters, AHandlerNarrowsTheRecordsAndWhatItRaisesGoesToTheApplication) {
  auto ds = OpenAttachments(12);
  ds->SetFiltered(true);
  ds->SetFilter("Idx <= 8");
  ds->SetOnFilterRecord([](plat::TDataSet* d, bool& Accept) { Accept = d->FieldByName("Idx")->GetAsInteger() % 3 == 0; });
  EXPECT_EQ(Shown(*ds), (std::vector<int32_t>{3, 6}));  // the text and the handler both hold

  std::vector<std::string> seen;
  TKDRUIHooks hooks;
  hooks.HandleException = [&](const std::exception& E, plat::TComponent* Sender) {
    seen.push_back(E.what());
    EXPECT_EQ(Sender, ds.get());
  };
  KDRSetUIHooks(hooks);
  ds->SetOnFilterRecord([](plat::TDataSet* d, bool& Accept) {
    const int32_t idx = d->FieldByName("Idx")->GetAsInteger();
    if (idx == 4) throw plat::Exception("the handler failed");
    Accept = idx % 3 == 0;
  });
  EXPECT_EQ(Shown(*ds), (std::vector<int32_t>{3, 4, 6}));  // accepted as Accept stood
  KDRSetUIHooks({});
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "the handler failed");
  ds->SetOnFilterRecord(nullptr);
  EXPECT_EQ(Shown(*ds), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(DataSetFilters, FindFirstToFindLastSearchWithTheFilterForTheSearchOnly) {
  auto ds = OpenAttachments(12);
  ds->SetFilter("Owner = 3");
  ds->SetOnFilterRecord([](plat::TDataSet* d, bool& Accept) { Accept = d->FieldByName("Idx")->GetAsInteger() != 7; });
  ASSERT_TRUE(ds->FindFirst());
  EXPECT_EQ(Idx(*ds), 3);
  EXPECT_TRUE(ds->GetFound());
  ASSERT_TRUE(ds->FindNext());
  EXPECT_EQ(Idx(*ds), 11);  // 7 is refused by the handler
  EXPECT_FALSE(ds->FindNext());
  EXPECT_FALSE(ds->GetFound());
  EXPECT_EQ(Idx(*ds), 11);
  ASSERT_TRUE(ds->FindPrior());
  EXPECT_EQ(Idx(*ds), 3);
  ASSERT_TRUE(ds->FindLast());
  EXPECT_EQ(Idx(*ds), 11);
  // the dataset itself still shows every record, around the one found
  ds->Prior();
  EXPECT_EQ(Idx(*ds), 10);
  EXPECT_EQ(Shown(*ds).size(), 12u);
  // filtered, the search goes through the visible records
  ds->SetFilter("Idx > 4");
  ds->SetFiltered(true);
  ASSERT_TRUE(ds->FindFirst());
  EXPECT_EQ(Idx(*ds), 5);
}

TEST_F(DataSetFilters, LookupLeavesTheCurrentRecord) {
  auto ds = OpenAttachments(12);
  ds->SetBufferCount(3);
  ds->First();
  ds->Next();
  ds->Next();
  ASSERT_EQ(Idx(*ds), 3);
  const V sizes = ds->Lookup("Owner;Idx", plat::VarArrayOf({V::FromInteger(1), V::FromInteger(9)}), "Size;FName");
  ASSERT_TRUE(sizes.IsArray());
  EXPECT_EQ(sizes.GetArray()[0].GetInt(), 900);
  EXPECT_EQ(plat::WideToUtf8(sizes.GetArray()[1].GetWide()), "file9.txt");
  EXPECT_TRUE(ds->Lookup("Idx", V::FromInteger(99), "Size").IsNull());
  EXPECT_EQ(Idx(*ds), 3);
  EXPECT_EQ(ds->FieldByName("Size")->GetAsLargeInt(), 300);
  ds->Next();
  EXPECT_EQ(Idx(*ds), 4);
  ds->Prior();
  ds->Prior();
  EXPECT_EQ(Idx(*ds), 2);
}

// --- computed defaults -----------------------------------------------------------------------

// The engine's start installs the expression layer: a NOW default is
// evaluated for each new record, a number stays the number it names.
TEST_F(DataSetFilters, ANewRecordTakesTheComputedDefaultOfItsDateTimeField) {
  Database->Open();
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Idx", aftInteger);
  localtest::AddFieldDef(fields, "DateAdd", aftDateTime)->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("NOW"));
  localtest::AddFieldDef(fields, "Size", aftLargeint)->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("12"));
  TKDRIndexDefs indexes;
  localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  datasettest::CreateTable(Database->GetHandle(), "dated", fields, indexes);
  auto ds = NewDataSet("dated", "Primary");
  ds->Open();
  const plat::TDateTime before = plat::Now();
  ds->Insert();
  const plat::TDateTime after = plat::Now();
  const plat::TDateTime made = ds->FieldByName("DateAdd")->GetAsDateTime();
  constexpr double Millisecond = 1.0 / 86400000;
  EXPECT_GE(made, before - Millisecond);
  EXPECT_LE(made, after + Millisecond);
  EXPECT_EQ(ds->FieldByName("Size")->GetAsLargeInt(), 12);
  ds->Cancel();
}

// --- the SQL layer's hooks -------------------------------------------------------------------

TEST_F(DataSetFilters, AProjectionShowsTheNamedFieldsUnderTheirAliases) {
  OpenAttachments(5)->Close();
  auto ds = std::make_unique<TKDRTable>();
  ds->SetDatabaseName("Notes");
  ds->SetTableName("attach");
  ds->SetIndexName("Primary");
  ds->Open();
  // a name the cursor refuses raises with the dataset open as it was
  EXPECT_EQ(RaisedCode([&] { ds->ApplyProjection({"Idx", "Missing"}, {"A", "B"}); }), 10323);
  EXPECT_TRUE(ds->GetActive());
  EXPECT_EQ(ds->GetFieldCount(), 5);
  EXPECT_EQ(RaisedCode([&] { ds->ApplyProjection({"Idx"}, {"A", "B"}); }), 10321);
  EXPECT_EQ(ds->GetFieldCount(), 5);

  ds->ApplyProjection({"Size", "Idx"}, {"Bytes", "Number"});
  ASSERT_TRUE(ds->GetActive());
  ASSERT_EQ(ds->GetFieldCount(), 2);
  EXPECT_EQ(ds->GetFields()[0]->GetFieldName(), "Bytes");
  EXPECT_EQ(ds->GetFields()[1]->GetFieldName(), "Number");
  ds->First();
  EXPECT_EQ(ds->FieldByName("Number")->GetAsInteger(), 1);
  EXPECT_EQ(ds->FieldByName("Bytes")->GetAsLargeInt(), 100);
  ds->Next();
  EXPECT_EQ(ds->FieldByName("Number")->GetAsInteger(), 2);
  EXPECT_FALSE(ds->IsDistinctApplied());
}

TEST_F(DataSetFilters, EngineValuesInAndOut) {
  auto ds = OpenAttachments(5);
  ds->First();
  ds->Next();
  TKDRVariant value;
  ds->GetFieldValue(value, afSize, false);
  EXPECT_EQ(value.GetAsInt64(), 200);
  ds->GetFieldValue(value, afFName, true);
  EXPECT_EQ(value.GetAsWideString(), u"FILE2.TXT");
  ds->GetFieldValue(value, afOwner, false);
  EXPECT_EQ(value.GetAsInteger(), 2);

  // into the record of another dataset being inserted
  auto other = NewDataSet("attach", "Primary");
  other->Open();
  other->Insert();
  ds->CopyFieldValue(afSize, false, afSize, other.get());
  EXPECT_EQ(other->FieldByName("Size")->GetAsLargeInt(), 200);
  TKDRVariant owner;
  owner.SetAsInteger(77);
  other->SetFieldValue(owner, afOwner, true);
  EXPECT_EQ(other->FieldByName("Owner")->GetAsInteger(), 77);
  owner.Clear();
  other->SetFieldValue(owner, afOwner, false);
  EXPECT_TRUE(other->FieldByName("Owner")->IsNull());
  other->Cancel();
  EXPECT_EQ(RaisedCode([&] { ds->CopyFieldValue(afSize, false, afSize, nullptr); }), 10503);
  other->Close();
  EXPECT_EQ(RaisedCode([&] { ds->CopyFieldValue(afSize, false, afSize, other.get()); }), 10504);
  ds->Close();
  EXPECT_EQ(RaisedCode([&] { ds->GetFieldValue(value, afSize, false); }), 10315);
  EXPECT_EQ(RaisedCode([&] { ds->SetFieldValue(value, afSize, false); }), 10316);
  EXPECT_EQ(RaisedCode([&] { (void)ds->IsDistinctApplied(); }), 10326);
  EXPECT_EQ(RaisedCode([&] { ds->SetSQLFilter(nullptr, nullptr, nullptr); }), 10300);
}

// BLOB and memo values go whole through the dataset's BLOB streams.
TEST_F(DataSetFilters, BlobValuesInAndOutWhole) {
  Database->Open();
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Idx", aftInteger);
  localtest::AddFieldDef(fields, "Note", aftMemo);
  localtest::AddBlobFieldDef(fields, "Data", acaZLIB, 6, 4096);
  TKDRIndexDefs indexes;
  localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  datasettest::CreateTable(Database->GetHandle(), "files", fields, indexes);
  auto ds = NewDataSet("files", "Primary");
  ds->Open();
  ds->Append();
  ds->FieldByName("Idx")->SetAsInteger(1);
  const std::string bytes(70000, 'q');
  TKDRVariant data, note;
  data.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bftBlob, true);
  note.SetData("a memo", 6, bftClob, true);
  ds->SetFieldValue(data, 2, false);
  ds->SetFieldValue(note, 1, true);
  ds->Post();
  ds->Close();
  ds->Open();
  TKDRVariant value;
  ds->GetFieldValue(value, 2, true);
  EXPECT_EQ(value.GetDataType(), bftBlob);
  ASSERT_EQ(value.GetDataSize(), 70000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.GetPData()), 70000), bytes);
  ds->GetFieldValue(value, 1, false);
  EXPECT_EQ(value.GetDataType(), bftClob);
  EXPECT_EQ(plat::AnsiToUtf8(value.GetAsAnsiString()), "a memo");
  // a null value empties the field
  ds->Edit();
  value.Clear(bftBlob);
  ds->SetFieldValue(value, 2, false);
  ds->Post();
  ds->GetFieldValue(value, 2, false);
  EXPECT_TRUE(value.GetIsNull());
  EXPECT_EQ(value.GetDataType(), bftBlob);
}

}  // namespace
}  // namespace kdr
