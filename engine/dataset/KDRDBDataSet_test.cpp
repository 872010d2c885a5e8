// The dataset base driven by a dataset over a vector of rows: the window of
// buffers, navigation, resync, record numbers, bookmarks, the edit protocol
// with its error events, required and calculated fields, filters and search,
// events, DisableControls, Locate and Lookup, and master-detail links.
#include "engine/dataset/KDRDBDataSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dataset/KDRDBDataSource.h"
#include "engine/dataset/KDRDBTestDataSet.h"
#include "engine/dataset/KDRUIHooks.h"

namespace {

using namespace plat;
using plat::testing::TVectorDataSet;

// 1,000 rows (Id 0..999, Name "row <Id>", Grp Id mod 10) shown through a window of 10 buffers.
class DataSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The name is part of the error text: the required-field test expects its message to begin
    // with "Rows: ".
    ds.SetName("Rows");
    // The last argument marks Id as required, which is what makes a Post without an Id fail later
    // on.
    ds.Columns().Add("Id", ftInteger, 0, true);
    ds.Columns().Add("Name", ftString, 20);
    ds.Columns().Add("Grp", ftInteger);
    for (int i = 0; i < 1000; ++i)
      ds.AddRow({Variant::FromInteger(i), Variant::FromAnsi(Utf8ToAnsi("row " + std::to_string(i))),
                 Variant::FromInteger(i % 10)});
    // Ten buffers are the basis of the slot numbers and read counts below: slots run from 0 to 9,
    // and a centred record lands in slot (10 - 1) / 2 = 4.
    ds.SetBufferCount(10);
    ds.Open();
  }
  int Id() { return ds.FieldByName("Id")->GetAsInteger(); }

  TVectorDataSet ds;
};

TEST_F(DataSetTest, OpensOnTheFirstRecordWithAFullWindow) {
  EXPECT_TRUE(ds.GetActive());
  EXPECT_EQ(ds.GetState(), TDataSetState::dsBrowse);
  EXPECT_TRUE(ds.GetBOF());
  EXPECT_FALSE(ds.GetEOF());
  EXPECT_EQ(Id(), 0);
  EXPECT_EQ(ds.GetBufferedRecordCount(), 10);
  EXPECT_EQ(ds.GetRecordCount(), 1000);
  EXPECT_EQ(ds.FieldByName("name")->GetAsString(), "row 0");
}

// Only steps that leave the window cost a read, so the test compares the read counter before and
// after each move instead of checking absolute values, which would include the reads made by Open.
TEST_F(DataSetTest, MoveByReadsOneRecordPerStepOutsideTheWindow) {
  const int64_t Reads = ds.GetRecordReads();
  EXPECT_EQ(ds.MoveBy(25), 25);
  EXPECT_EQ(Id(), 25);
  EXPECT_EQ(ds.GetRecNo(), 26);
  // Nine steps stay inside the window of ten; the other sixteen read one record each.
  EXPECT_EQ(ds.GetRecordReads() - Reads, 16);
  // Once the current record reaches the last slot it stays there while the window slides under it,
  // so the buffers now hold Ids 16 to 25.
  EXPECT_EQ(ds.GetActiveRecord(), 9);

  const int64_t Back = ds.GetRecordReads();
  // The way back is symmetric: nine steps go from slot 9 to slot 0 (Id 16) without a read, then
  // sixteen reads bring in Ids 15 down to 0.
  EXPECT_EQ(ds.MoveBy(-25), -25);
  EXPECT_EQ(Id(), 0);
  EXPECT_EQ(ds.GetRecordReads() - Back, 16);
  EXPECT_EQ(ds.GetActiveRecord(), 0);
  // MoveBy returns the distance really moved. At the first record that is 0, and the failed
  // attempt is what sets BOF.
  EXPECT_EQ(ds.MoveBy(-1), 0);
  EXPECT_TRUE(ds.GetBOF());
}

TEST_F(DataSetTest, MoveByStopsAtTheEnds) {
  ds.Last();
  EXPECT_TRUE(ds.GetEOF());
  EXPECT_EQ(Id(), 999);
  // Last fills the window backwards from the end, so the buffers hold Ids 990 to 999 with the
  // current record in the bottom slot.
  EXPECT_EQ(ds.GetActiveRecord(), 9);
  EXPECT_EQ(ds.MoveBy(5), 0);
  EXPECT_EQ(ds.MoveBy(-3), -3);
  EXPECT_EQ(Id(), 996);
  EXPECT_FALSE(ds.GetEOF());
  ds.First();
  // From record 1 there are 999 records left to step over, so a request for 2000 is cut to 999 and
  // ends with EOF set.
  EXPECT_EQ(ds.MoveBy(2000), 999);
  EXPECT_TRUE(ds.GetEOF());
  EXPECT_EQ(Id(), 999);
}

TEST_F(DataSetTest, SettingRecNoCentresTheWindowOnTheRecord) {
  // Record numbers start at 1 and Ids at 0, so record 500 is Id 499. With four records before it,
  // the window covers Ids 495 to 504.
  ds.SetRecNo(500);
  EXPECT_EQ(Id(), 499);
  EXPECT_EQ(ds.GetRecNo(), 500);
  EXPECT_EQ(ds.GetActiveRecord(), 4);  // (10 - 1) / 2 records before it
  EXPECT_EQ(ds.GetBufferedRecordCount(), 10);
  ds.Next();
  EXPECT_EQ(Id(), 500);
  // From Id 500 in slot 5, five steps back reach Id 495 in slot 0, still inside the window that
  // SetRecNo built.
  ds.MoveBy(-5);
  EXPECT_EQ(Id(), 495);

  // Near the end the window fills backwards.
  ds.SetRecNo(1000);
  EXPECT_EQ(Id(), 999);
  EXPECT_EQ(ds.GetActiveRecord(), 9);
  // No records exist before the first one, so centring gives way and the record takes slot 0
  // instead of slot 4.
  ds.SetRecNo(1);
  EXPECT_EQ(Id(), 0);
  EXPECT_EQ(ds.GetActiveRecord(), 0);
}

TEST_F(DataSetTest, BookmarkSurvivesAnEditOfItsRecord) {
  ds.SetRecNo(500);
  // The bookmark is taken before the edit and used after Post and First, so it must identify the
  // record itself and not a buffer slot or the old field contents.
  const TBookmark b = ds.GetBookmark();
  ASSERT_FALSE(b.empty());
  ds.Edit();
  EXPECT_EQ(ds.GetState(), TDataSetState::dsEdit);
  ds.FieldByName("Name")->SetAsString("edited");
  EXPECT_TRUE(ds.GetModified());
  ds.Post();
  EXPECT_EQ(ds.GetState(), TDataSetState::dsBrowse);
  ds.First();
  ds.GotoBookmark(b);
  EXPECT_EQ(Id(), 499);
  EXPECT_EQ(ds.FieldByName("Name")->GetAsString(), "edited");
  EXPECT_TRUE(ds.BookmarkValid(b));
  EXPECT_EQ(ds.CompareBookmarks(b, b), 0);
  ds.First();
  EXPECT_EQ(ds.CompareBookmarks(ds.GetBookmark(), b), -1);
  // An empty bookmark sorts after every real one in these two checks: comparing b with an empty
  // one gives -1, the reverse gives 1.
  EXPECT_EQ(ds.CompareBookmarks(b, {}), -1);
  EXPECT_EQ(ds.CompareBookmarks({}, b), 1);
}

TEST_F(DataSetTest, PostRefusedOnceIsRetriedFromOnPostError) {
  int Calls = 0;
  // The handler sets Action by reference, and Post acts on it after the handler returns. daRetry
  // repeats the store's post with the same edited buffer, so the caller sees no exception.
  ds.OnPostError = [&](TDataSet*, EDatabaseError& E, TDataAction& Action) {
    ++Calls;
    EXPECT_NE(std::string(E.what()).find("Post refused"), std::string::npos);
    Action = TDataAction::daRetry;
  };
  // One refusal is armed: the first attempt fails and calls the handler, the second succeeds.
  // PostCount ends at 1 because the refused attempt is not counted.
  ds.FailPosts = 1;
  ds.SetRecNo(10);
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("retried");
  ds.Post();
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(ds.PostCount, 1);
  EXPECT_EQ(ds.GetState(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.FieldByName("Name")->GetAsString(), "retried");
}

TEST_F(DataSetTest, PostRefusedWithoutRetryKeepsTheEditUntilCancel) {
  ds.FailPosts = 1;
  ds.SetRecNo(10);
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("lost");
  // With no OnPostError handler assigned the error reaches the caller. The dataset stays in dsEdit
  // with the typed value in place, so the user can correct it or call Cancel.
  EXPECT_THROW(ds.Post(), EDatabaseError);
  EXPECT_EQ(ds.GetState(), TDataSetState::dsEdit);
  EXPECT_EQ(ds.FieldByName("Name")->GetAsString(), "lost");
  ds.Cancel();
  EXPECT_EQ(ds.GetState(), TDataSetState::dsBrowse);
  // Record 10 holds Id 9, so Cancel must bring back the stored name "row 9".
  EXPECT_EQ(ds.FieldByName("Name")->GetAsString(), "row 9");

  // The earlier refusal has been used up, so it is armed again for the daAbort case. That case
  // replaces the database error with EAbort but keeps the edit open just the same.
  ds.FailPosts = 1;
  ds.OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& Action) { Action = TDataAction::daAbort; };
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("aborted");
  EXPECT_THROW(ds.Post(), EAbort);
  EXPECT_EQ(ds.GetState(), TDataSetState::dsEdit);
  ds.Cancel();
}

TEST_F(DataSetTest, RequiredFieldWithoutValueRefusesThePost) {
  ds.Insert();
  EXPECT_EQ(ds.GetState(), TDataSetState::dsInsert);
  // A record being inserted has no position in the store yet, which is reported as -1 until Post
  // gives it one.
  EXPECT_EQ(ds.GetRecNo(), -1);
  ds.FieldByName("Name")->SetAsString("no id");
  try {
    ds.Post();
    // FAIL returns from the test at once, so the checks after the try block run only when Post has
    // thrown.
    FAIL() << "post without the required field";
  } catch (const EDatabaseError& E) {
    EXPECT_STREQ(E.what(), "Rows: Field 'Id' must have a value");
  }
  EXPECT_EQ(ds.GetState(), TDataSetState::dsInsert);
  // The failed Post left the insert open, so supplying the missing value and posting again is
  // enough; the name typed earlier is still in the buffer.
  ds.FieldByName("Id")->SetAsInteger(5000);
  ds.Post();
  EXPECT_EQ(ds.GetRecordCount(), 1001);
  EXPECT_EQ(Id(), 5000);
  EXPECT_EQ(ds.GetRecNo(), 1);  // inserted before the first record
}

TEST_F(DataSetTest, InsertAppendAndDeletePlaceAndRemoveRecords) {
  // Record 3 is Id 2. Insert puts the new record in front of it, so -3 takes number 3 and Id 2
  // moves to number 4, which the Next below confirms.
  ds.SetRecNo(3);
  ds.Insert();
  ds.FieldByName("Id")->SetAsInteger(-3);
  ds.Post();
  EXPECT_EQ(ds.GetRecNo(), 3);
  ds.Next();
  EXPECT_EQ(Id(), 2);

  ds.Append();
  ds.FieldByName("Id")->SetAsInteger(-4);
  ds.Post();
  // 1,000 rows plus the insert above plus this one make 1,002, and an appended record takes the
  // last number.
  EXPECT_EQ(ds.GetRecNo(), 1002);
  ds.Last();
  EXPECT_EQ(Id(), -4);

  // Record 3 is the inserted Id -3. Deleting it leaves the cursor on its successor, Id 2, which
  // moves up into the same number.
  ds.SetRecNo(3);
  ds.Delete();
  EXPECT_EQ(ds.GetRecordCount(), 1001);
  EXPECT_EQ(Id(), 2);

  // Values are matched to fields by position: Id, then Name. Grp gets none, which is accepted
  // because it is not a required field.
  ds.AppendRecord({Variant::FromInteger(7777), Variant::FromAnsi("appended"_ansi)});
  ds.Last();
  EXPECT_EQ(Id(), 7777);
  EXPECT_EQ(ds.FieldByName("Name")->GetAsString(), "appended");
}

TEST_F(DataSetTest, CancelOfAnInsertDropsTheRecord) {
  ds.SetRecNo(50);
  ds.Insert();
  ds.FieldByName("Id")->SetAsInteger(1);
  ds.Cancel();
  EXPECT_EQ(ds.GetRecordCount(), 1000);
  // Cancel returns to the record that was current before Insert: record 50, which is Id 49.
  EXPECT_EQ(Id(), 49);
}

TEST_F(DataSetTest, EventsFireInTheirOrder) {
  std::vector<std::string> Log;
  // Rec builds a handler for one event name. The inner lambda copies the name pointer but refers
  // to Log, so every handler appends to the same list in firing order.
  auto Rec = [&](const char* n) { return [&Log, n](TDataSet*) { Log.push_back(n); }; };
  ds.BeforeEdit = Rec("BeforeEdit");
  ds.AfterEdit = Rec("AfterEdit");
  ds.BeforePost = Rec("BeforePost");
  ds.AfterPost = Rec("AfterPost");
  ds.BeforeScroll = Rec("BeforeScroll");
  ds.AfterScroll = Rec("AfterScroll");
  ds.BeforeClose = Rec("BeforeClose");
  ds.AfterClose = Rec("AfterClose");
  ds.BeforeOpen = Rec("BeforeOpen");
  ds.AfterOpen = Rec("AfterOpen");
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("x");
  ds.Post();
  ds.Next();
  ds.Close();
  ds.Open();
  // Open ends with an AfterScroll for the first record but has no BeforeScroll, since there was no
  // record to leave. Edit and Post do not scroll at all.
  const std::vector<std::string> Want = {"BeforeEdit",   "AfterEdit",   "BeforePost", "AfterPost",
                                         "BeforeScroll", "AfterScroll", "BeforeClose", "AfterClose",
                                         "BeforeOpen",   "AfterOpen",   "AfterScroll"};
  EXPECT_EQ(Log, Want);
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheRecordAndItsEdits) {
  ds.Close();
  // A calculated field has to be added while the dataset is closed. The stored columns are added
  // as explicit fields beside it, so that Id, Name and Grp remain available.
  ds.GetFields().Clear();
  for (int32_t i = 0; i < ds.Columns().GetCount(); ++i) ds.AddField(ds.Columns()[i].CreateField());
  TField* Twice = ds.AddCalculatedField("Twice", ftInteger);
  ds.OnCalcFields = [](TDataSet* d) {
    TField* Id = d->FieldByName("Id");
    // The null test matters for a record whose Id has no value yet: Twice is then left unset
    // instead of being computed.
    if (!Id->IsNull()) d->FieldByName("Twice")->SetAsInteger(Id->GetAsInteger() * 2);
  };
  ds.Open();
  EXPECT_GT(ds.GetCalcFieldsSize(), 0);
  EXPECT_EQ(Twice->GetAsInteger(), 0);
  ds.MoveBy(30);
  EXPECT_EQ(Twice->GetAsInteger(), 60);
  ds.Edit();
  ds.FieldByName("Id")->SetAsInteger(21);
  // Changing Id during the edit recalculates at once, before any Post: 21 * 2 = 42. Cancel
  // restores Id 30 and with it 60.
  EXPECT_EQ(Twice->GetAsInteger(), 42);
  ds.Cancel();
  EXPECT_EQ(Twice->GetAsInteger(), 60);
  EXPECT_THROW(Twice->SetAsInteger(1), EDatabaseError);  // browse state
}

TEST_F(DataSetTest, FilterEventNarrowsTheRecordsAndItsExceptionGoesToTheHook) {
  // The handler reads the candidate record through the same fields that normally show the current
  // one, so d inside it refers to the record under test.
  ds.SetOnFilterRecord([](TDataSet* d, bool& Accept) { Accept = d->FieldByName("Grp")->GetAsInteger() == 3; });
  ds.SetFiltered(true);
  EXPECT_EQ(Id(), 3);
  ds.Next();
  EXPECT_EQ(Id(), 13);
  // Distances count accepted records only: ten matches after Id 13, spaced ten apart, give Id 113.
  ds.MoveBy(10);
  EXPECT_EQ(Id(), 113);
  ds.SetFiltered(false);
  EXPECT_EQ(Id(), 0);

  std::vector<std::string> Seen;
  // The hooks are installed through a free function, outside the fixture, and the lambda refers to
  // the local Seen. They are reset before the test ends so that no call can reach Seen after it is
  // gone.
  kdr::TKDRUIHooks Hooks;
  Hooks.HandleException = [&](const std::exception& E, TComponent* Sender) {
    Seen.push_back(E.what());
    EXPECT_EQ(Sender, &ds);
  };
  kdr::KDRSetUIHooks(Hooks);
  ds.SetOnFilterRecord([](TDataSet* d, bool& Accept) {
    // The throw comes before Accept is assigned, so for Id 1 the value passed in decides. The
    // visible sequence is therefore 0, 1, 2 and not 0, 2.
    if (d->FieldByName("Id")->GetAsInteger() == 1) throw Exception("handler failed");
    Accept = d->FieldByName("Id")->GetAsInteger() % 2 == 0;
  });
  ds.SetFiltered(true);
  ds.Next();
  EXPECT_EQ(Id(), 1);  // the failing handler left Accept true
  ds.Next();
  EXPECT_EQ(Id(), 2);
  kdr::KDRSetUIHooks({});
  // The check asks for at least one report and not an exact number, so it doesn't depend on how
  // often the filter runs for a record.
  EXPECT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.front(), "handler failed");
}

TEST_F(DataSetTest, FindFirstToFindLastSearchWithTheFilterEventOnly) {
  // Filtered stays off here. The Find methods apply the event for their own search, while Next and
  // Last still see all 1,000 rows.
  ds.SetOnFilterRecord([](TDataSet* d, bool& Accept) { Accept = d->FieldByName("Grp")->GetAsInteger() == 7; });
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(Id(), 7);
  EXPECT_TRUE(ds.FindNext());
  EXPECT_EQ(Id(), 17);
  EXPECT_TRUE(ds.FindLast());
  EXPECT_EQ(Id(), 997);
  EXPECT_TRUE(ds.FindPrior());
  EXPECT_EQ(Id(), 987);
  EXPECT_TRUE(ds.GetFound());
  ds.Next();  // the dataset itself is not filtered
  EXPECT_EQ(Id(), 988);
  ds.Last();
  // A failed search leaves the cursor where it was, on Id 999, and clears Found.
  EXPECT_FALSE(ds.FindNext());
  EXPECT_FALSE(ds.GetFound());
  EXPECT_EQ(Id(), 999);
}

TEST_F(DataSetTest, LocateOnSeveralFieldsAndLookupTakeVariantArrays) {
  int Scrolls = 0;
  ds.AfterScroll = [&](TDataSet*) { ++Scrolls; };
  // Values pair with the field names in order: Grp 4 and Name "ROW 44". Case is ignored, so this
  // matches "row 44".
  EXPECT_TRUE(ds.Locate("Grp;Name", VarArrayOf({Variant::FromInteger(4), Variant::FromAnsi("ROW 44"_ansi)}),
                        loCaseInsensitive));
  EXPECT_EQ(Id(), 44);
  EXPECT_EQ(Scrolls, 1);
  EXPECT_EQ(ds.GetActiveRecord(), 4);  // centred
  // With loPartialKey the name only has to begin with the key. Ids 990 to 999 match as well, but
  // Id 99 comes first.
  EXPECT_TRUE(ds.Locate("Name", Variant::FromAnsi("row 99"_ansi), loPartialKey));
  EXPECT_EQ(Id(), 99);
  // Both fields must match in the same row. "row 44" exists, but its Grp is 4 and not 5.
  EXPECT_FALSE(ds.Locate("Grp;Name", VarArrayOf({Variant::FromInteger(5), Variant::FromAnsi("row 44"_ansi)}), 0));
  EXPECT_EQ(Id(), 99);  // unchanged on failure
  EXPECT_EQ(Scrolls, 2);
  ds.Next();
  EXPECT_EQ(Id(), 100);  // the store found its place again
  ds.Prior();
  // Two field names need an array of two values; a single value is refused with an exception
  // instead of being applied to the first field.
  EXPECT_THROW(ds.Locate("Grp;Name", Variant::FromInteger(5), 0), EDatabaseError);

  // Several result fields come back as an array in the order they are named, with indexes 0 and 1.
  // For Id 123, Grp is 123 mod 10 = 3.
  const Variant r = ds.Lookup("Id", Variant::FromInteger(123), "Name;Grp");
  ASSERT_TRUE(r.IsArray());
  EXPECT_EQ(VarArrayHighBound(r), 1);
  EXPECT_EQ(AnsiToUtf8(r.GetArrayElement(0).GetAnsi()), "row 123");
  EXPECT_EQ(r.GetArrayElement(1).GetInt(), 3);
  EXPECT_EQ(Id(), 99);  // Lookup does not move
  EXPECT_EQ(Scrolls, 4);  // the Next and Prior above, nothing from Lookup
  ds.Next();
  EXPECT_EQ(Id(), 100);
  // When no row matches, Lookup returns a null Variant and raises nothing, so callers must test
  // for it.
  EXPECT_TRUE(ds.Lookup("Id", Variant::FromInteger(12345), "Name").IsNull());
}

// Counts what a data link hears.
class CountingLink : public TDataLink {
public:
  int Changes = 0, Scrolls = 0, Actives = 0;

protected:
  // The overrides only count and do not call the base, so a scroll is never also counted as a
  // change.
  void DataSetChanged() override { ++Changes; }
  void DataSetScrolled(int32_t) override { ++Scrolls; }
  void ActiveChanged() override { ++Actives; }
};

TEST_F(DataSetTest, DisableControlsHoldsTheEventsUntilEnabled) {
  TDataSource Source;
  Source.SetDataSet(&ds);
  // Link is declared after Source and so is destroyed first, taking itself off the source's list
  // while the source still exists.
  CountingLink Link;
  Link.SetDataSource(&Source);
  EXPECT_TRUE(Link.GetActive());
  ds.Next();
  EXPECT_EQ(Link.Scrolls, 1);
  ds.DisableControls();
  ds.MoveBy(50);
  ds.SetRecNo(700);
  EXPECT_EQ(Link.Scrolls, 1);
  EXPECT_EQ(Link.Changes, 0);
  ds.EnableControls();
  // However many moves happened while controls were disabled, the link hears a single
  // DataSetChanged and no scrolls.
  EXPECT_EQ(Link.Changes, 1);
  ds.Close();
  EXPECT_FALSE(Link.GetActive());
  // One activation came from SetDataSource on the open dataset and one deactivation from Close.
  EXPECT_EQ(Link.Actives, 2);
}

TEST_F(DataSetTest, BrowseModeCheckPostsAModifiedRecordAndCancelsAnUntouchedOne) {
  ds.SetRecNo(20);
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("moved away");
  ds.Next();  // leaving the record posts it
  EXPECT_EQ(ds.GetState(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.PostCount, 1);
  ds.Prior();
  EXPECT_EQ(ds.FieldByName("Name")->GetAsString(), "moved away");
  ds.Edit();
  // Id 19 is in edit state but unmodified, so Next drops the edit, leaves PostCount at 1 and still
  // moves on to Id 20.
  ds.Next();  // nothing changed: cancelled
  EXPECT_EQ(ds.PostCount, 1);
  EXPECT_EQ(Id(), 20);
}

TEST_F(DataSetTest, ResizingTheWindowKeepsTheCurrentRecord) {
  ds.SetRecNo(300);
  ds.SetBufferCount(25);
  EXPECT_EQ(Id(), 299);
  EXPECT_EQ(ds.GetBufferedRecordCount(), 25);
  ds.MoveBy(30);
  EXPECT_EQ(Id(), 329);
  // One buffer is the smallest window tried: the current record alone survives the shrink, and the
  // Prior below has to fetch its neighbour from the store.
  ds.SetBufferCount(1);
  EXPECT_EQ(Id(), 329);
  EXPECT_EQ(ds.GetBufferedRecordCount(), 1);
  ds.Prior();
  EXPECT_EQ(Id(), 328);
}

TEST_F(DataSetTest, DeletingTheLastRecordShowsTheOneBefore) {
  ds.Last();
  ds.Delete();
  // No successor exists after the last record, so the cursor falls back to the one before, and
  // Refresh must keep it there.
  EXPECT_EQ(Id(), 998);
  EXPECT_EQ(ds.GetRecordCount(), 999);
  ds.Refresh();
  EXPECT_EQ(Id(), 998);
  ds.First();
  ds.OnDeleteError = [](TDataSet*, EDatabaseError&, TDataAction& Action) { Action = TDataAction::daFail; };
  ds.Delete();
  EXPECT_EQ(Id(), 1);
}

TEST_F(DataSetTest, FieldValuesReadAndWriteSeveralFieldsAtOnce) {
  ds.SetRecNo(8);
  const Variant v = ds.GetFieldValues("Id;Grp");
  ASSERT_TRUE(v.IsArray());
  EXPECT_EQ(v.GetArrayElement(0).GetInt(), 7);
  EXPECT_EQ(v.GetArrayElement(1).GetInt(), 7);
  ds.Edit();
  // The array pairs with the names in order, and the Unicode value is converted to suit the string
  // field.
  ds.SetFieldValues("Name;Grp", VarArrayOf({Variant::FromUString(u"both"), Variant::FromInteger(70)}));
  // The refused assignment leaves the edit open with the earlier values intact, so the Post below
  // still stores "both" and 70.
  EXPECT_THROW(ds.SetFieldValues("Name;Grp", Variant::FromInteger(1)), EDatabaseError);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Name")->GetAsString(), "both");
  EXPECT_EQ(ds.FieldByName("Grp")->GetAsInteger(), 70);
}

TEST_F(DataSetTest, ClosedDatasetRefusesWorkAndCountsNothing) {
  ds.Close();
  EXPECT_EQ(ds.GetRecordCount(), 0);
  EXPECT_THROW(ds.Next(), EDatabaseError);
  EXPECT_THROW(ds.Edit(), EDatabaseError);
  EXPECT_EQ(ds.GetFieldCount(), 0);  // default fields go with the close
  ds.Open();
  EXPECT_EQ(ds.GetFieldCount(), 3);
  EXPECT_THROW(ds.FieldByName("Missing"), EDatabaseError);
}

TEST(DataSetMasterDetail, DetailFollowsTheMasterAndCircularLinksAreRefused) {
  TVectorDataSet Master, Detail;
  Master.Columns().Add("Tag", ftInteger);
  for (int i = 1; i <= 3; ++i) Master.AddRow({Variant::FromInteger(i)});
  Detail.Columns().Add("Owner", ftInteger);
  Detail.Columns().Add("N", ftInteger);
  // Owner cycles through 1, 2, 3 as N runs from 0 to 8: owner 1 has N 0, 3, 6, owner 2 has 1, 4, 7
  // and owner 3 has 2, 5, 8.
  for (int i = 0; i < 9; ++i) Detail.AddRow({Variant::FromInteger(i % 3 + 1), Variant::FromInteger(i)});
  TDataSource MasterSource;
  MasterSource.SetDataSet(&Master);
  Detail.DetailFields = "Owner";
  Detail.SetMasterFields("Tag");
  Detail.SetMasterSource(&MasterSource);
  // The detail is opened before its master, so the master's activation has to narrow an already
  // open detail.
  Detail.Open();
  Master.Open();
  auto DetailNs = [&] {
    std::vector<int> r;
    for (Detail.First(); !Detail.GetEOF(); Detail.Next()) r.push_back(Detail.FieldByName("N")->GetAsInteger());
    return r;
  };
  EXPECT_EQ(DetailNs(), (std::vector<int>{0, 3, 6}));
  Master.Next();
  EXPECT_EQ(DetailNs(), (std::vector<int>{1, 4, 7}));
  // A change of the master's key field moves the detail; the detail's own
  // browse-mode check runs first.
  Master.Edit();
  Master.FieldByName("Tag")->SetAsInteger(3);
  EXPECT_EQ(DetailNs(), (std::vector<int>{2, 5, 8}));
  Master.Cancel();
  EXPECT_EQ(DetailNs(), (std::vector<int>{1, 4, 7}));
  // An inactive master imposes no restriction, so the detail shows all nine rows again.
  Master.Close();
  EXPECT_EQ(Detail.GetRecordCount(), 9);

  TDataSource DetailSource;
  DetailSource.SetDataSet(&Detail);
  try {
    // DetailSource serves Detail, which is fed by MasterSource, which serves Master; accepting
    // this link would close the loop.
    Master.SetMasterSource(&DetailSource);
    FAIL() << "a master fed by its own detail";
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("Circular datalinks are not allowed"), std::string::npos);
  }
  EXPECT_THROW(Detail.SetMasterSource(&DetailSource), EDatabaseError);
}

}  // namespace

namespace {

using namespace plat;
using plat::testing::TVectorDataSet;

TEST(DataSetLookupField, TakesItsValueFromTheLookupDataset) {
  TVectorDataSet Names, Notes;
  Names.Columns().Add("Tag", ftInteger);
  Names.Columns().Add("Title", ftString, 10);
  for (int i = 1; i <= 3; ++i) Names.AddRow({Variant::FromInteger(i), Variant::FromAnsi(Utf8ToAnsi("t" + std::to_string(i)))});
  Notes.Columns().Add("Owner", ftInteger);
  Notes.AddRow({Variant::FromInteger(2)});
  Notes.AddRow({Variant::FromInteger(9)});
  Notes.AddRow({});
  Notes.AddField(Notes.Columns()[0].CreateField());
  std::unique_ptr<TField> Title = std::make_unique<TStringField>(ftString, 10);
  Title->SetFieldName("Title");
  Title->SetFieldKind(TFieldKind::fkLookup);
  Title->LookupDataSet = &Names;
  Title->KeyFields = "Owner";
  Title->LookupKeyFields = "Tag";
  Title->LookupResultField = "Title";
  // Ownership passes to Notes with the move, so the test continues with the raw pointer that
  // AddField returns.
  TField* t = Notes.AddField(std::move(Title));
  // Names is opened first so that the lookup can already be resolved when Notes opens on its first
  // record.
  Names.Open();
  Notes.Open();
  EXPECT_EQ(t->GetAsString(), "t2");
  Notes.Next();
  EXPECT_TRUE(t->IsNull());  // no such tag
  Notes.Next();
  EXPECT_TRUE(t->IsNull());  // no key
  EXPECT_EQ(Names.FieldByName("Tag")->GetAsInteger(), 1);  // the lookup dataset did not move
}

}  // namespace

namespace {

using namespace plat;
using plat::testing::TVectorDataSet;

// Fewer records than buffers: the window holds them all and every move stays inside.
TEST(DataSetSmallWindow, AllRecordsFitAndMovesReadNothing) {
  // This test builds its own dataset, since the fixture's thousand rows can never fit in ten
  // buffers.
  TVectorDataSet ds;
  ds.Columns().Add("Id", ftInteger);
  for (int i = 0; i < 5; ++i) ds.AddRow({Variant::FromInteger(i)});
  ds.SetBufferCount(10);
  ds.Open();
  EXPECT_EQ(ds.GetBufferedRecordCount(), 5);
  const int64_t Reads = ds.GetRecordReads();
  struct Step {
    int32_t Distance, Moved, Id;
  } Steps[] = {{3, 3, 3}, {5, 1, 4}, {-10, -4, 0}, {2, 2, 2}, {-1, -1, 1}};
  for (const Step& s : Steps) {
    EXPECT_EQ(ds.MoveBy(s.Distance), s.Moved) << s.Distance;
    EXPECT_EQ(ds.FieldByName("Id")->GetAsInteger(), s.Id) << s.Distance;
  }
  EXPECT_EQ(ds.GetRecordReads(), Reads + 2);  // one failed read at each end
  ds.SetRecNo(4);
  EXPECT_EQ(ds.FieldByName("Id")->GetAsInteger(), 3);
  // Centring would want slot 4, but only three records come before Id 3, so it takes slot 3 and
  // the window still holds all five.
  EXPECT_EQ(ds.GetActiveRecord(), 3);
  EXPECT_EQ(ds.GetBufferedRecordCount(), 5);
}

}  // namespace
