// Tests of the table component's structure operations and key search: the
// note base's tables made from advanced definitions with their indexes,
// notes appended with bodies and renumbered under the unique index and read
// back in another process; the refusals of bad definitions; a create that
// refuses an existing table and one that replaces it; delete, empty and
// rename; FindKey, FindNearest and ranges on the active index.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRLocalEngineErrors.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/dataset/KDRTableTestUtil.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"

namespace kdr {
namespace {

using datasettest::ReadBlob;
using datasettest::WriteBlob;
using localtest::RaisedCode;
using maintest::RaisedMessage;
using plat::TBlobStreamMode;
using plat::TIndexOption;
using plat::Variant;

using datasettest::Body;

// Exercises the structure operations and the key search of TKDRTable on a note base.
// TableStructure inherits a fixture whose SetUp opens the database component "Notes"; tests call
// MakeNoteBase when they need the standard tables, work through components from NewTable and read
// results back with Column. TableKeys adds nine records in "attach" and leaves Attach open on a
// two-column index, on which the key, range and master tests run. Two tests start a second
// process, one to read the file afresh and one to hold a table open, the latter with a barrier
// that orders the steps of both sides.
struct TableStructure : datasettest::TTableFixture {
  // The walk follows the active index and meets only the records that the current range or master
  // lets through. It leaves the table at Eof, so a test that cares about its position has to set
  // it again.
  std::vector<int32_t> Column(TKDRTable& Table, const std::string& Field) {
    std::vector<int32_t> values;
    for (Table.First(); !Table.GetEOF(); Table.Next()) values.push_back(Table.FieldByName(Field)->GetAsInteger());
    return values;
  }
  void MakeNoteBase() { datasettest::MakeNoteBaseTables("Notes"); }
};

// The body note k gets: empty, 1 KB, or for every 50th note 300 KB.
std::string NoteBody(int32_t K) {
  // The check for 50 has to come first: 100 is even too and would otherwise get the empty body.
  // Notes 1 to 1000 thus get 20 bodies of 300 KB, 480 empty ones and 500 of 1 KB.
  if (K % 50 == 0) return Body(300 * 1024, K);
  return K % 2 == 0 ? std::string() : Body(1024, K);
}

TEST_F(TableStructure, TheNoteBaseIsMadeFilledRenumberedAndReadBackInAnotherProcess) {
  MakeNoteBase();
  constexpr int32_t Count = 1000;
  {
    auto data = NewTable("data");
    // With Primary active, record numbers count in the order of Idx, which lets SetRecNo(k) below
    // reach the note numbered k.
    data->SetIndexName("Primary");
    data->Open();
    for (int32_t k = 1; k <= Count; ++k) {
      data->Append();
      data->FieldByName("Idx")->SetAsInteger(k);
      data->FieldByName("Name")->SetAsWideString(datasettest::NoteName(k));
      WriteBlob(*data, "Data", NoteBody(k));
      data->Post();
    }
    // Names edited.
    for (int32_t k = 1; k <= Count; k += 7) {
      // Steps of 7 edit notes 1, 8, 15 and so on up to 995; the child works out the same choice
      // from the note number.
      data->SetRecNo(k);
      data->Edit();
      data->FieldByName("Name")->SetAsWideString(u"Edited " + datasettest::NoteName(k));
      data->Post();
    }
    // A note inserted at position 1: the others move up by one, from the
    // last, so that the unique index never holds a number twice.
    for (int32_t k = Count; k >= 1; --k) {
      // Position k still holds note k here, because the notes moved so far stay above it: 1000
      // becomes 1001, then 999 becomes 1000.
      data->SetRecNo(k);
      data->Edit();
      data->FieldByName("Idx")->SetAsInteger(k + 1);
      data->Post();
    }
    // The loop has left 2 as the lowest number, so 1 is free. Though appended last, this note
    // sorts to position 1 under Primary.
    data->Append();
    data->FieldByName("Idx")->SetAsInteger(1);
    data->FieldByName("Name")->SetAsWideString(u"New first");
    data->Post();
  }
  // Closed before the child starts, which then reads the file through a database component of its
  // own.
  Database->Close();

  const pid_t pid = twoprocess::StartChild([&] {
    TKDRDatabase reader;
    reader.SetDatabaseName("Reader");
    reader.SetDatabaseFileName(FileName);
    reader.Open();
    TKDRTable data;
    data.SetDatabaseName("Reader");
    data.SetTableName("data");
    data.SetIndexName("Primary");
    data.Open();
    ASSERT_EQ(data.GetRecordCount(), Count + 1);
    data.SetRecNo(1);
    EXPECT_EQ(data.FieldByName("Name")->GetAsWideString(), u"New first");
    for (int32_t r = 2; r <= Count + 1; ++r) {
      data.SetRecNo(r);
      ASSERT_EQ(data.FieldByName("Idx")->GetAsInteger(), r);
      // Record r holds the note first numbered r - 1, and its body and name were made from that
      // old number. Record 9, for example, is note 8: an empty body, and an edited name since (8 -
      // 1) % 7 is 0.
      const int32_t k = r - 1;
      ASSERT_EQ(ReadBlob(data, "Data"), NoteBody(k)) << "note " << k;
      const std::u16string name = (k - 1) % 7 == 0 ? u"Edited " + datasettest::NoteName(k) : datasettest::NoteName(k);
      ASSERT_EQ(data.FieldByName("Name")->GetAsWideString(), name);
    }
  });
  twoprocess::FinishPartner(pid);
}

TEST_F(TableStructure, DefinitionsAreNormalizedAndValidated) {
  auto t = NewTable("t");
  // The size 10 has no meaning for an integer; it reads back as 0 once the table has been created
  // and opened.
  t->GetAdvFieldDefs().Add("Idx", aftInteger, 10);
  t->GetAdvFieldDefs().Add("Key", aftGuid);
  t->CreateTable();
  t->Open();
  EXPECT_EQ(t->GetAdvFieldDefs().Find("Idx")->GetSize(), 0);
  // The field was added without a size; 38 is the length of a GUID as text with its hyphens and
  // braces.
  EXPECT_EQ(t->FieldByName("Key")->GetSize(), 38);
  t->Close();

  // One field definition that CreateTable has to refuse, with the error code expected for it. Size
  // decides the string cases, Algorithm and Mode the compressed ones, which are refused at modes 0
  // and 10.
  struct TBadCase {
    const char* What;
    TKDRAdvancedFieldType Type;
    int32_t Size;
    TCompressionAlgorithm Algorithm;
    uint8_t Mode;
    int32_t Code;
  };
  const TBadCase cases[] = {
      {"string of size 0", aftString, 0, caNone, 0, 30453},
      {"wide string of size -1", aftWideString, -1, caNone, 0, 30453},
      {"zlib memo at mode 0", aftMemo, 0, caZLIB, 0, 20257},
      {"bzip blob at mode 10", aftBlob, 0, caBZIP, 10, 20257},
  };
  for (const TBadCase& c : cases) {
    // A fresh component for each case carries no definition over from the one before. The name can
    // be the same throughout because a refused create leaves no table behind.
    auto bad = NewTable("bad");
    bad->GetAdvFieldDefs().Add("F", c.Type, c.Size, false, c.Algorithm, c.Mode);
    std::string message;
    EXPECT_EQ(RaisedCode([&] { bad->CreateTable(); }), c.Code) << c.What;
    EXPECT_FALSE(bad->GetExists()) << c.What;
  }
  auto named = NewTable("bad");
  named->GetAdvFieldDefs().Add("", aftInteger);
  EXPECT_EQ(RaisedCode([&] { named->CreateTable(); }), 30499);
  // Platform definitions only: the message names the SQL type.
  auto platform = NewTable("bad");
  platform->GetFieldDefs().Add("Text", plat::ftString, 0);
  std::string message = RaisedMessage([&] { platform->CreateTable(); });
  EXPECT_NE(message.find("Text STRING(0)"), std::string::npos) << message;
  auto fine = NewTable("fine");
  // The accepted counterparts: zlib with mode 5, and mode 0 without compression, so mode 0 is
  // wrong only together with an algorithm.
  fine->GetAdvFieldDefs().Add("Memo", aftMemo, 0, false, caZLIB, 5);
  fine->GetAdvFieldDefs().Add("Plain", aftMemo, 0, false, caNone, 0);
  EXPECT_NO_THROW(fine->CreateTable());
}

TEST_F(TableStructure, CreateRefusesAnExistingTableUnlessToldToReplaceIt) {
  MakeNoteBase();
  auto data = NewTable("data");
  data->Open();
  data->Append();
  data->FieldByName("Idx")->SetAsInteger(1);
  data->Post();
  data->Close();

  // Table names are compared without regard to case, so "DATA" meets the existing "data".
  auto again = NewTable("DATA");
  again->GetAdvFieldDefs().Add("Other", aftInteger);
  EXPECT_EQ(RaisedCode([&] { again->CreateTable(); }), 20184);
  // The refused create must leave the old table whole, its record as well as its fields.
  data->Open();
  EXPECT_EQ(data->GetRecordCount(), 1);
  EXPECT_NE(data->FindField("Name"), nullptr);
  data->Close();

  // With true the new definition takes the old table's place, so the record and field Name are
  // gone. The component data sees this at its next Open without being set up again.
  again->CreateTable(true);
  data->Open();
  EXPECT_EQ(data->GetRecordCount(), 0);
  EXPECT_EQ(data->FindField("Name"), nullptr);
  EXPECT_NE(data->FindField("Other"), nullptr);
}

TEST_F(TableStructure, DeleteEmptyAndRename) {
  MakeNoteBase();
  auto data = NewTable("data");
  data->Open();
  // AppendRecord takes its values in field order, so the single value is Idx.
  for (int32_t k = 1; k <= 3; ++k) data->AppendRecord({Variant::FromInteger(k)});
  data->Close();
  data->EmptyTable();
  data->Open();
  EXPECT_EQ(data->GetRecordCount(), 0);
  data->AppendRecord({Variant::FromInteger(5)});
  data->Close();

  data->RenameTable("notes");
  // The component follows the rename, so the Open below finds "notes" without SetTableName.
  EXPECT_EQ(data->GetTableName(), "notes");
  EXPECT_FALSE(NewTable("data")->GetExists());
  data->Open();
  EXPECT_EQ(Column(*data, "Idx"), std::vector<int32_t>{5});
  // Deleting an open table closes it first.
  data->DeleteTable();
  EXPECT_FALSE(data->GetActive());
  EXPECT_FALSE(data->GetExists());
  EXPECT_NE(RaisedMessage([&] { NewTable(" ")->DeleteTable(); }).find("Missing TableName property"), std::string::npos);
}

TEST_F(TableStructure, RenamedFieldsAndIndexes) {
  MakeNoteBase();
  auto attach = NewTable("attach");
  attach->RenameField("Note", "Remark");
  attach->Open();
  EXPECT_NE(attach->FindField("Remark"), nullptr);
  EXPECT_EQ(attach->FindField("Note"), nullptr);
  for (const auto& [idx, owner] : std::vector<std::pair<int32_t, int32_t>>{{1, 20}, {2, 10}, {3, 20}, {4, 10}})
    attach->AppendRecord({Variant::FromInteger(idx), Variant::FromInteger(owner)});
  // An index added over records already there, while the table is open.
  attach->AddIndex("ByOwner", "Owner;Idx", 0, "Idx");
  // The last argument of AddIndex names the descending field: Owner rises while Idx falls within
  // one owner. Owner 10 has records 2 and 4, owner 20 has 1 and 3, hence 4, 2, 3, 1.
  attach->SetIndexName("ByOwner");
  EXPECT_EQ(Column(*attach, "Idx"), (std::vector<int32_t>{4, 2, 3, 1}));
  // The table goes back to Primary first, so the index being deleted is not the one that orders
  // it.
  attach->SetIndexName("Primary");
  attach->DeleteIndex("ByOwner");
  EXPECT_THROW(attach->SetIndexName("ByOwner"), std::exception);
  attach->Close();

  auto bad = NewTable("attach");
  // Refused in turn are an index without a name, one without fields, and one on Level, a field of
  // "data" that "attach" does not have.
  EXPECT_EQ(RaisedCode([&] { bad->AddIndex("", "Idx", 0); }), 20046);
  EXPECT_EQ(RaisedCode([&] { bad->AddIndex("ByIdx", "", 0); }), 20047);
  EXPECT_EQ(RaisedCode([&] { bad->AddIndex("ByLevel", "Level", 0); }), 20050);
}

TEST_F(TableStructure, StructureChangesWaitForTheEndOfATransaction) {
  MakeNoteBase();
  auto data = NewTable("data");
  // Seven operations are tried inside one transaction, and each is refused with a code of its own.
  Database->StartTransaction();
  EXPECT_EQ(RaisedCode([&] { NewTable("new")->CreateTable(); }), 20182);
  EXPECT_EQ(RaisedCode([&] { data->DeleteTable(); }), 20183);
  EXPECT_EQ(RaisedCode([&] { data->RenameTable("other"); }), 20181);
  EXPECT_EQ(RaisedCode([&] { data->RenameField("Name", "Title"); }), 20179);
  EXPECT_EQ(RaisedCode([&] { data->AddIndex("ByLevel", "Level", 0); }), 20175);
  EXPECT_EQ(RaisedCode([&] { data->DeleteIndex("Primary"); }), 20177);
  EXPECT_EQ(RaisedCode([&] { data->DeleteAllIndexes(); }), 20178);
  Database->Rollback();
  EXPECT_FALSE(NewTable("new")->GetExists());
  data->Open();
  EXPECT_NE(data->FindField("Name"), nullptr);
  // On an open table an unknown index name raises, so this passes only if Primary is still there
  // after the refused DeleteIndex and DeleteAllIndexes.
  data->SetIndexName("Primary");
}

// AddIndex needs the table to itself: while another process of a multi-user
// database keeps the table open it gives up after its tries with 20228 and
// the table keeps its indexes.
TEST_F(TableStructure, AddIndexWhileAnotherProcessHasTheTableOpen) {
  MakeNoteBase();
  // The tables are made first, and the mode is changed while the component is closed. It opens
  // again only once the child holds the table.
  Database->Close();
  Database->SetMultiUser(true);
  twoprocess::TBarrier Barrier;
  const pid_t Child = twoprocess::StartChild([&] {
    Barrier.TakeSide(true);
    auto Other = maintest::TEngineFixture::Database("other", FileName);
    Other->SetMultiUser(true);
    Other->Open();
    // Declared after Other and so destroyed before it: the table goes ahead of its database when
    // the lambda ends.
    auto Held = std::make_unique<TKDRTable>();
    Held->SetDatabaseName("other");
    Held->SetTableName("data");
    Held->Open();
    Barrier.Meet(true);  // holding the table
    Barrier.Meet(true);  // the parent has tried
  });
  Barrier.TakeSide(false);
  // Passing this meeting means that the child has "data" open; an earlier attempt could find the
  // table free and succeed.
  Barrier.Meet(false);
  // Three tries with a delay of 10 bound how long the expected failure takes. The saved values are
  // put back below, since the waits are shared with the other tests of this process.
  const TKDRTableWaits Saved = KDRTableWaits;
  KDRTableWaits.ExclusiveTries = 3;
  KDRTableWaits.ExclusiveDelay = 10;
  Database->Open();
  auto data = NewTable("data");
  EXPECT_EQ(RaisedCode([&] { data->AddIndex("ByLevel", "Level", 0); }), 20228);
  KDRTableWaits = Saved;
  // The second meeting lets the child end and drop its table, so the AddIndex further down has no
  // rival.
  Barrier.Meet(false);
  twoprocess::FinishPartner(Child);
  data->GetIndexDefs().Update();
  EXPECT_EQ(data->GetIndexDefs().IndexOf("ByLevel"), -1);

  // Once the other process has let go, the table's own open cursor is no obstacle.
  data->Open();
  data->AddIndex("ByLevel", "Level", 0);
  data->Close();
  data->GetIndexDefs().Update();
  EXPECT_GE(data->GetIndexDefs().IndexOf("ByLevel"), 0);
}

// ---------------------------------------------------------------- keys and ranges

struct TableKeys : TableStructure {
  // Owners 10, 20 and 30 get three records each, numbered Owner * 10 + i: 101 to 103, 201 to 203
  // and 301 to 303. The number tells the owner, so the tests can name a position by Idx alone.
  // ByOwner is added over the finished records while the table is closed, then Attach opens on it.
  void SetUp() override {
    TableStructure::SetUp();
    MakeNoteBase();
    auto attach = NewTable("attach");
    attach->Open();
    for (int32_t owner : {10, 20, 30})
      for (int32_t i = 1; i <= 3; ++i)
        attach->AppendRecord({Variant::FromInteger(owner * 10 + i), Variant::FromInteger(owner)});
    attach->Close();
    attach->AddIndex("ByOwner", "Owner;Idx", 0);
    Attach = NewTable("attach");
    Attach->SetIndexName("ByOwner");
    Attach->Open();
  }
  std::unique_ptr<TKDRTable> Attach;
};

TEST_F(TableKeys, FindKeyWithOneValueOnATwoColumnIndex) {
  // One value is compared with the first column only, and the search stops at the first of owner
  // 20's three records.
  EXPECT_TRUE(Attach->FindKey({Variant::FromInteger(20)}));
  EXPECT_EQ(Attach->FieldByName("Owner")->GetAsInteger(), 20);
  EXPECT_EQ(Attach->FieldByName("Idx")->GetAsInteger(), 201);
  EXPECT_TRUE(Attach->FindKey({Variant::FromInteger(30), Variant::FromInteger(302)}));
  EXPECT_EQ(Attach->FieldByName("Idx")->GetAsInteger(), 302);

  int32_t afterScroll = 0;
  Attach->AfterScroll = [&](plat::TDataSet*) { ++afterScroll; };
  // 25 lies between two owners. The failed search returns false, stays on 302 and fires no
  // AfterScroll.
  EXPECT_FALSE(Attach->FindKey({Variant::FromInteger(25)}));
  EXPECT_EQ(afterScroll, 0);
  EXPECT_EQ(Attach->FieldByName("Idx")->GetAsInteger(), 302);
  // The index has two columns, so a third value is refused; the table must then be in browse state
  // and not left editing the key.
  EXPECT_THROW(Attach->FindKey({Variant::FromInteger(1), Variant::FromInteger(2), Variant::FromInteger(3)}),
               plat::EDatabaseError);
  EXPECT_EQ(Attach->GetState(), plat::TDataSetState::dsBrowse);
}

TEST_F(TableKeys, FindNearestGoesToTheNextKeyOrTheLastRecord) {
  // No owner is 15, so the next key in index order wins, the first record of owner 20. 99 lies
  // past all owners and gives the last record.
  Attach->FindNearest({Variant::FromInteger(15)});
  EXPECT_EQ(Attach->FieldByName("Idx")->GetAsInteger(), 201);
  Attach->FindNearest({Variant::FromInteger(99)});
  EXPECT_EQ(Attach->FieldByName("Idx")->GetAsInteger(), 303);
  Attach->SetKey();
  Attach->FieldByName("Owner")->SetAsInteger(20);
  // Exclusive with a field count of 1 passes over all records of owner 20, whatever their Idx, and
  // lands on 301. Post keeps the key and ends its editing before the search.
  Attach->SetKeyExclusive(true);
  Attach->SetKeyFieldCount(1);
  Attach->Post();
  Attach->GotoNearest();
  EXPECT_EQ(Attach->FieldByName("Idx")->GetAsInteger(), 301);
}

TEST_F(TableKeys, EqualRangeBoundsShowExactlyThatKey) {
  int32_t moves = 0;
  Attach->SetRange({Variant::FromInteger(20)}, {Variant::FromInteger(20)});
  EXPECT_EQ(Column(*Attach, "Idx"), (std::vector<int32_t>{201, 202, 203}));
  // Last moves to 203 before the handler is assigned, so its own scroll is not counted.
  Attach->Last();
  Attach->AfterScroll = [&](plat::TDataSet*) { ++moves; };
  // The same bounds again: nothing moves.
  Attach->ApplyRange();
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(Attach->FieldByName("Idx")->GetAsInteger(), 203);
  Attach->CancelRange();
  EXPECT_EQ(Attach->GetRecordCount(), 9);
  EXPECT_EQ(Column(*Attach, "Owner").size(), 9u);
}

// Each bound leaves out the records equal to it when its KeyExclusive is set;
// a bound on the first column of two covers every record with that owner.
TEST_F(TableKeys, ExclusiveRangeBoundsLeaveOutTheirKey) {
  struct Case {
    bool startExclusive, endExclusive;
    std::vector<int32_t> idx;
  } cases[] = {
      {false, false, {101, 102, 103, 201, 202, 203, 301, 302, 303}},
      {true, false, {201, 202, 203, 301, 302, 303}},
      {false, true, {101, 102, 103, 201, 202, 203}},
      {true, true, {201, 202, 203}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.startExclusive) + std::to_string(c.endExclusive));
    // From here the field value, field count and exclusive flag describe the lower bound;
    // SetRangeEnd turns to the upper one, and ApplyRange puts both into effect.
    Attach->SetRangeStart();
    Attach->FieldByName("Owner")->SetAsInteger(10);
    Attach->SetKeyFieldCount(1);
    Attach->SetKeyExclusive(c.startExclusive);
    Attach->SetRangeEnd();
    Attach->FieldByName("Owner")->SetAsInteger(30);
    Attach->SetKeyFieldCount(1);
    Attach->SetKeyExclusive(c.endExclusive);
    Attach->ApplyRange();
    EXPECT_EQ(Column(*Attach, "Idx"), c.idx);
    EXPECT_EQ(Attach->GetRecordCount(), static_cast<int32_t>(c.idx.size()));
    Attach->CancelRange();
  }
  // Equal bounds, both exclusive: nothing lies between them.
  Attach->SetRangeStart();
  Attach->FieldByName("Owner")->SetAsInteger(20);
  Attach->SetKeyFieldCount(1);
  Attach->SetKeyExclusive(true);
  Attach->SetRangeEnd();
  Attach->FieldByName("Owner")->SetAsInteger(20);
  Attach->SetKeyFieldCount(1);
  Attach->SetKeyExclusive(true);
  Attach->ApplyRange();
  EXPECT_TRUE(Attach->GetEOF());
  EXPECT_EQ(Attach->GetRecordCount(), 0);
  // Editing a bound keeps its other settings: only the start becomes inclusive.
  Attach->EditRangeStart();
  Attach->SetKeyExclusive(false);
  Attach->ApplyRange();
  // Still empty: the start now admits owner 20, but the end shuts it out. Once the end is
  // inclusive too, the three records appear, though the owner was not entered again.
  EXPECT_EQ(Column(*Attach, "Idx"), (std::vector<int32_t>{}));
  Attach->EditRangeEnd();
  Attach->SetKeyExclusive(false);
  Attach->ApplyRange();
  EXPECT_EQ(Column(*Attach, "Idx"), (std::vector<int32_t>{201, 202, 203}));
}

TEST_F(TableKeys, CancellingAKeyEditPutsTheKeyBack) {
  EXPECT_TRUE(Attach->FindKey({Variant::FromInteger(30)}));
  // FindKey has left 30 in the key. The edit to 10 is given up, so GotoKey, which searches by the
  // stored key, goes to owner 30.
  Attach->SetKey();
  Attach->FieldByName("Owner")->SetAsInteger(10);
  Attach->Cancel();
  EXPECT_EQ(Attach->GetState(), plat::TDataSetState::dsBrowse);
  EXPECT_TRUE(Attach->GotoKey());
  EXPECT_EQ(Attach->FieldByName("Owner")->GetAsInteger(), 30);
  // KeyExclusive belongs to a key being edited; reading it in browse state raises.
  EXPECT_THROW(Attach->GetKeyExclusive(), plat::EDatabaseError);
}

TEST_F(TableKeys, ADetailTableFollowsItsMaster) {
  auto data = NewTable("data");
  data->SetIndexName("Primary");
  data->Open();
  // Values go in field order and Tag is the sixteenth field of "data", so fourteen empty values
  // follow Idx. Records 1 to 4 get the tags 10 to 40.
  for (int32_t tag : {10, 20, 30, 40})
    data->AppendRecord({Variant::FromInteger(tag / 10), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(),
                        Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(),
                        Variant::FromInteger(tag)});
  plat::TDataSource source;
  source.SetDataSet(data.get());
  // Tag is matched with the first column of the active index, Owner. Moving the master narrows the
  // detail: tag 20 shows 201 to 203, tag 30 shows 301 to 303, and tag 40 has no records yet.
  Attach->SetMasterFields("Tag");
  Attach->SetMasterSource(&source);
  data->SetRecNo(2);
  EXPECT_EQ(Column(*Attach, "Idx"), (std::vector<int32_t>{201, 202, 203}));
  data->Next();
  EXPECT_EQ(Column(*Attach, "Idx"), (std::vector<int32_t>{301, 302, 303}));
  data->Next();
  EXPECT_EQ(Attach->GetRecordCount(), 0);
  // A new detail row takes its owner from the master.
  Attach->Append();
  EXPECT_EQ(Attach->FieldByName("Owner")->GetAsInteger(), 40);
  Attach->FieldByName("Idx")->SetAsInteger(401);
  Attach->Post();
  EXPECT_EQ(Column(*Attach, "Idx"), std::vector<int32_t>{401});
  // Reopened, the detail shows the master's rows again.
  Attach->Close();
  // The master moves while the detail is closed; Open has to take up the current tag, 10, and not
  // the 40 of before.
  data->SetRecNo(1);
  Attach->Open();
  EXPECT_EQ(Column(*Attach, "Idx"), (std::vector<int32_t>{101, 102, 103}));
  // Without its master the detail shows everything.
  data->Close();
  EXPECT_EQ(Attach->GetRecordCount(), 10);
  EXPECT_NE(RaisedMessage([&] {
              plat::TDataSource detail;
              detail.SetDataSet(Attach.get());
              Attach->SetMasterSource(&detail);
            }).find("Circular datalinks are not allowed"),
            std::string::npos);
  // Attach belongs to the fixture and outlives source, a local of this test, so it must not keep a
  // pointer to it.
  Attach->SetMasterSource(nullptr);
}

}  // namespace
}  // namespace kdr
