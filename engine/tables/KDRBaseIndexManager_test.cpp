// Tests of the index manager: stored and temporary indexes created, opened,
// dropped and emptied, kept in step with records with their change counters,
// temporary indexes found per session and rebuilt when they lag the table.
#include "engine/tables/KDRBaseIndexManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/tables/KDRBaseTableTestFixture.h"

namespace kdr::tabletest {
namespace {

// Each test builds table "T" with CreateWithIndexes, changes it through cursor A (session 0),
// cursor B (session 1) or the manager itself, and then reads the Idx values back in the order of
// an index. CreateWithIndexes has to run first, because the other helpers work on the manager of
// the table it creates. TableStates and Plus check the change counters: a snapshot is taken before
// the changes and compared with the counters afterwards. Some tests go past the manager on
// purpose, so that an index falls behind the records.
class IndexManagerTest : public TableTest {
protected:
  TKDRBaseIndexManager& Indexes() { return *Table().GetIndexManager(); }
  // Table "T" with a primary index on Idx and a descending one on Val.
  void CreateWithIndexes() {
    TKDRIndexDefs indexes;
    AddIndexDef(indexes, "Primary", {"Idx"}, true);
    // Idx as second column settles ties on Val: two records with Val 10 and Idx 2 and 4 come as 2,
    // 4 although Val itself runs downwards.
    AddIndexDef(indexes, "ByVal", {"Val", "Idx"}, false, false, {"DESC", "ASC"});
    Create(&indexes);
  }
  // The counters come in definition order, temporary indexes included, so two snapshots compare
  // only while no index is added or dropped between them.
  std::vector<int32_t> TableStates() {
    std::vector<int32_t> states;
    for (int32_t i = 0; i < Indexes().GetIndexDefs()->GetCount(); ++i)
      states.push_back(Indexes().GetIndexDefs()->GetIndexDef(i)->GetTableState());
    return states;
  }
  // States is taken by value, so the caller's start snapshot stays as it was and can serve for +5,
  // +6, +7 and +8 in turn.
  static std::vector<int32_t> Plus(std::vector<int32_t> States, int32_t N) {
    for (int32_t& s : States) s += N;
    return States;
  }
};

TEST_F(IndexManagerTest, IndexesOfANewTableAreBuiltWithTheirRootPages) {
  CreateWithIndexes();
  ASSERT_EQ(Indexes().GetIndexDefs()->GetCount(), 2);
  // The build objects are gone; an index opens when it is used.
  EXPECT_EQ(Indexes().FindOpenIndex(IndexID("Primary")), nullptr);
  for (const char* name : {"Primary", "ByVal"}) {
    SCOPED_TRACE(name);
    EXPECT_GT(IndexID(name), 0);
    // The build runs on an index object of its own, so this shows that the root page was also
    // written to the definition in the manager's list.
    EXPECT_NE(IndexDef(name)->GetRootPageNo(), -1);
    EXPECT_TRUE(InIndexOrder(IndexID(name)).empty());
  }
  EXPECT_NE(IndexID("Primary"), IndexID("ByVal"));
  TKDRIndex* opened = Indexes().OpenIndex(IndexID("Primary"));
  // A second open hands back the object already in the open list instead of making another one.
  EXPECT_EQ(Indexes().OpenIndex(IndexID("Primary")), opened);
  EXPECT_EQ(opened->GetIndexDef()->GetRootPageNo(), IndexDef("Primary")->GetRootPageNo());
  // Closing frees the object, so the pointer in opened must not be used from here on.
  Indexes().CloseIndex(IndexID("Primary"));
  EXPECT_EQ(Indexes().FindOpenIndex(IndexID("Primary")), nullptr);
  EXPECT_EQ(Raised([&] { Indexes().OpenIndex(424242); }).Message, "Index not found - Native error: 20018");
}

TEST_F(IndexManagerTest, EveryIndexFollowsInsertsUpdatesAndDeletesWithItsChangeCounter) {
  CreateWithIndexes();
  const std::vector<int32_t> start = TableStates();
  // The value 10 occurs twice, for Idx 2 and 4, to bring the second column of ByVal into play.
  const int32_t vals[] = {30, 10, 20, 10, 40};
  for (int32_t i = 0; i < 5; ++i) ASSERT_TRUE(Insert(i + 1, "n", vals[i]));
  EXPECT_EQ(TableStates(), Plus(start, 5));
  EXPECT_EQ(InIndexOrder(IndexID("Primary")), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // Val runs 40, 30, 20, 10, 10, which gives Idx 5, 1, 3 and then the tie 2, 4.
  EXPECT_EQ(InIndexOrder(IndexID("ByVal")), (std::vector<int32_t>{5, 1, 3, 2, 4}));

  // An update moves the entries whose key changed and counts once.
  ASSERT_TRUE(GoTo(*A, 2));
  A->Edit();
  // Both keys move in one update: Val 10 to 50 takes the record to the front of ByVal, Idx 2 to 7
  // takes it to the end of Primary.
  A->SetInt(fVal, 50);
  A->SetInt(fIdx, 7);
  ASSERT_TRUE(A->Post(false));
  // UpdateRecord runs twice for one update, before and after the store, yet the counter may rise
  // by one only.
  EXPECT_EQ(TableStates(), Plus(start, 6));
  EXPECT_EQ(InIndexOrder(IndexID("Primary")), (std::vector<int32_t>{1, 3, 4, 5, 7}));
  EXPECT_EQ(InIndexOrder(IndexID("ByVal")), (std::vector<int32_t>{7, 5, 1, 3, 4}));
  // An update that leaves every key as it was still counts once.
  ASSERT_TRUE(GoTo(*A, 3));
  A->Edit();
  A->SetText(fName, "other");
  ASSERT_TRUE(A->Post(false));
  // Name is in neither index, but the counters must still rise: a temporary index whose counter
  // differs from the table's is taken as lagging and rebuilt.
  EXPECT_EQ(TableStates(), Plus(start, 7));

  ASSERT_TRUE(GoTo(*A, 1));
  ASSERT_TRUE(Table().DeleteRecord(A.get()));
  EXPECT_EQ(TableStates(), Plus(start, 8));
  EXPECT_EQ(InIndexOrder(IndexID("Primary")), (std::vector<int32_t>{3, 4, 5, 7}));
  EXPECT_EQ(InIndexOrder(IndexID("ByVal")), (std::vector<int32_t>{7, 5, 3, 4}));
}

TEST_F(IndexManagerTest, DeletingARecordAnotherSessionDeletedChangesNoIndex) {
  CreateWithIndexes();
  ASSERT_TRUE(Insert(1, "a", 1));
  ASSERT_TRUE(Insert(2, "b", 2));
  // Both cursors must stand on record 1 before B deletes it; A then still holds a record that no
  // longer exists.
  ASSERT_TRUE(GoTo(*A, 1));
  ASSERT_TRUE(GoTo(*B, 1));
  ASSERT_TRUE(Table().DeleteRecord(B.get()));
  const std::vector<int32_t> states = TableStates();
  const std::vector<int32_t> primary = InIndexOrder(IndexID("Primary"));
  // The manager is called directly here, so the unchanged counters show that it finds the record
  // gone by itself, without help from the table's own check.
  Indexes().DeleteRecord(A.get());
  EXPECT_EQ(TableStates(), states);
  EXPECT_EQ(InIndexOrder(IndexID("Primary")), primary);
  EXPECT_FALSE(Table().DeleteRecord(A.get()));
  EXPECT_EQ(TableStates(), states);
}

TEST_F(IndexManagerTest, AStepFromARecordThatIsGoneStartsWhereItsKeyWouldBe) {
  CreateWithIndexes();
  for (int32_t i = 1; i <= 4; ++i) ASSERT_TRUE(Insert(i * 10, "n", i));
  A->FIndexID = IndexID("Primary");
  // With FirstPosition set, the first step lands on the first entry, 10, and the second on 20.
  A->FirstPosition = true;
  ASSERT_EQ(A->GetRecordBuffer(grmNext), grrOK);
  ASSERT_EQ(A->GetRecordBuffer(grmNext), grrOK);
  ASSERT_EQ(A->GetInt(fIdx), 20);
  ASSERT_TRUE(GoTo(*B, 20));
  ASSERT_TRUE(Table().DeleteRecord(B.get()));
  // A still holds the record 20 in its buffer; its key leads on to 30 and back to 10.
  ASSERT_EQ(A->GetRecordBuffer(grmNext), grrOK);
  EXPECT_EQ(A->GetInt(fIdx), 30);
  ASSERT_TRUE(GoTo(*B, 30));
  ASSERT_TRUE(Table().DeleteRecord(B.get()));
  // A stands on 30, now deleted as well. The step back starts from the place of key 30 and passes
  // the gap left by 20, so it reaches 10.
  ASSERT_EQ(A->GetRecordBuffer(grmPrior), grrOK);
  EXPECT_EQ(A->GetInt(fIdx), 10);
}

TEST_F(IndexManagerTest, TemporaryIndexesAreFoundPerSession) {
  CreateWithIndexes();
  // The names are c, a, c for Idx 1, 2, 3, so the order by Name differs from the order of
  // insertion.
  for (int32_t i = 1; i <= 3; ++i) ASSERT_TRUE(Insert(i, i == 2 ? "a" : "c", 4 - i));
  const std::vector<std::string> fields{"Name"}, order{"ASC"}, sensitivity{"CASE"};
  bool created = false;
  // The table's method returns the index name, which the IndexID helper turns into the object id
  // the manager works with.
  const int32_t first = IndexID(Table().FindOrCreateIndex(A.get(), &fields, &order, &sensitivity, created));
  EXPECT_TRUE(created);
  // This reference is read again after a second temporary index has been added, so it relies on
  // the list keeping its definitions in place.
  TKDRIndexDef& def = *static_cast<TKDRIndexDef*>(Indexes().GetIndexDefs()->GetDefByObjectId(first));
  EXPECT_TRUE(def.GetTemporary());
  EXPECT_FALSE(def.GetUnique());
  EXPECT_FALSE(def.GetPrimary());
  EXPECT_EQ(def.GetSessionID(), 0);
  // A new index takes over the table's counter; with any other value the next synchronization
  // would rebuild it for nothing.
  EXPECT_EQ(def.GetTableState(), Table().GetRecordManager()->GetTableState());
  ASSERT_EQ(def.GetColumnCount(), 1);
  EXPECT_EQ(def.GetIndexColumn(0)->GetMaxIndexedSize(), 20);
  const std::string name = def.GetName();
  // The prefix takes 16 of the 54 characters, which leaves 38 from the opening to the closing
  // brace.
  ASSERT_EQ(name.size(), 54u);
  EXPECT_EQ(name.substr(0, 16), "TEMPORARY_INDEX_");
  EXPECT_EQ(name[16], '{');
  EXPECT_EQ(name.back(), '}');
  // Filled from the table's records, kept on the temporary page manager.
  EXPECT_EQ(InIndexOrder(first), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_FALSE(Table().TemporaryPages().FStored.empty());

  EXPECT_EQ(IndexID(Table().FindOrCreateIndex(A.get(), &fields, &order, &sensitivity, created)), first);
  EXPECT_FALSE(created);
  // The same columns asked for by session 1 must not lead to the index of session 0, so a second
  // one is made.
  const int32_t other = IndexID(Table().FindOrCreateIndex(B.get(), &fields, &order, &sensitivity, created));
  EXPECT_TRUE(created);
  EXPECT_NE(other, first);
  // Position 3 follows from the order of creation: Primary 0, ByVal 1, the index of session 0 at
  // 2, that of session 1 at 3.
  EXPECT_EQ(Indexes().GetIndexDefs()->GetIndexDef(3)->GetSessionID(), 1);
  // A stored index serves every session.
  const std::vector<std::string> idx{"Idx"};
  EXPECT_EQ(Table().FindOrCreateIndex(B.get(), &idx, &order, &sensitivity, created), "Primary");
  EXPECT_FALSE(created);
  EXPECT_TRUE(Table().IndexExists(B.get(), &fields, &order, &sensitivity));
  const std::vector<std::string> code{"Code"};
  // IndexExists only looks and creates nothing, so a column without an index gives false.
  EXPECT_FALSE(Table().IndexExists(B.get(), &code, &order, &sensitivity));

  // Temporary indexes of every session follow the records.
  ASSERT_TRUE(Insert(4, "b", 9, -1, B.get()));
  // The name b falls between a and c, so record 4 comes second, in the index of the session that
  // did not insert it too.
  EXPECT_EQ(InIndexOrder(first), (std::vector<int32_t>{2, 4, 1, 3}));
  EXPECT_EQ(InIndexOrder(other, &SessionB), (std::vector<int32_t>{2, 4, 1, 3}));
  EXPECT_EQ(def.GetTableState(), Table().GetRecordManager()->GetTableState());
}

TEST_F(IndexManagerTest, ATemporaryIndexThatLagsTheTableIsRebuiltOnce) {
  CreateWithIndexes();
  for (int32_t i = 1; i <= 3; ++i) ASSERT_TRUE(Insert(i, "n", i, i));
  const std::vector<std::string> fields{"Code"}, order{"DESC"}, sensitivity{"CASE"};
  bool created = false;
  const int32_t temp = IndexID(Table().FindOrCreateIndex(A.get(), &fields, &order, &sensitivity, created));
  // Starting from true shows that the call itself sets the flag to false when nothing is rebuilt.
  bool changed = true;
  Indexes().SynchronizeTemporaryIndexes(A.get(), changed);
  EXPECT_FALSE(changed);

  // Changes the index never saw (another process's, or dropped pages): a
  // record stored past the index manager.
  A->NewRecord();
  A->SetInt(fIdx, 4);
  A->SetInt(fCode, 4);
  TKDRPageItemID id;
  // Adding the record straight to the record manager moves the table's counter but not the
  // index's, and that difference is what the synchronization looks for.
  ASSERT_TRUE(Table().GetRecordManager()->AddRecord(0, A->FCurrentRecordBuffer, id));
  EXPECT_EQ(InIndexOrder(temp), (std::vector<int32_t>{3, 2, 1}));

  Indexes().SynchronizeTemporaryIndexes(A.get(), changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(InIndexOrder(temp), (std::vector<int32_t>{4, 3, 2, 1}));
  const TKDRIndexDef& def = *static_cast<TKDRIndexDef*>(Indexes().GetIndexDefs()->GetDefByObjectId(temp));
  EXPECT_EQ(def.GetTableState(), Table().GetRecordManager()->GetTableState());
  // The definition names the rebuilt tree: a fresh open finds it.
  Indexes().CloseIndex(temp);
  EXPECT_EQ(InIndexOrder(temp), (std::vector<int32_t>{4, 3, 2, 1}));
  Indexes().SynchronizeTemporaryIndexes(A.get(), changed);
  // The rebuild brought the counters level again, so a second call has nothing to do.
  EXPECT_FALSE(changed);
  // Stored indexes are never rebuilt this way.
  EXPECT_EQ(InIndexOrder(IndexID("Primary")), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(IndexManagerTest, RollbackRebuildsTheTemporaryIndexesOfThatSessionsCursors) {
  CreateWithIndexes();
  ASSERT_TRUE(Insert(1, "n", 1));
  const std::vector<std::string> fields{"Val"}, order{"ASC"}, sensitivity{"CASE"};
  bool created = false;
  const int32_t temp = IndexID(Table().FindOrCreateIndex(A.get(), &fields, &order, &sensitivity, created));
  A->NewRecord();
  A->SetInt(fIdx, 2);
  // Val 0 sorts before the Val 1 of record 1, so a rebuilt index shows record 2 first.
  A->SetInt(fVal, 0);
  TKDRPageItemID id;
  ASSERT_TRUE(Table().GetRecordManager()->AddRecord(0, A->FCurrentRecordBuffer, id));
  Table().Rollback(5);  // no cursor of that session: nothing is rebuilt
  EXPECT_EQ(InIndexOrder(temp), (std::vector<int32_t>{1}));
  // Cursor A belongs to session 0, so its temporary index is rebuilt from the records in the
  // table, among them record 2.
  Table().Rollback(0);
  EXPECT_EQ(InIndexOrder(temp), (std::vector<int32_t>{2, 1}));
}

TEST_F(IndexManagerTest, DroppingAndEmptyingIndexes) {
  CreateWithIndexes();
  for (int32_t i = 1; i <= 3; ++i) ASSERT_TRUE(Insert(i, "n", i));
  const int32_t count = Indexes().GetIndexDefs()->GetCount();
  EXPECT_EQ(Raised([&] { Indexes().DropIndex(0, 424242); }).Code, 20018);
  EXPECT_EQ(Indexes().GetIndexDefs()->GetCount(), count);

  // The id is taken now because the name can no longer be looked up once the index is dropped.
  const int32_t byVal = IndexID("ByVal");
  const int32_t root = IndexDef("ByVal")->GetRootPageNo();
  Table().EmptyIndex(byVal, 0);
  EXPECT_TRUE(InIndexOrder(byVal).empty());
  // Emptying keeps the root page, so the definition stays valid and the index can be filled again.
  EXPECT_EQ(IndexDef("ByVal")->GetRootPageNo(), root);
  EXPECT_EQ(InIndexOrder(IndexID("Primary")), (std::vector<int32_t>{1, 2, 3}));

  Indexes().DropIndex(0, byVal);
  EXPECT_EQ(IndexDef("ByVal"), nullptr);
  // EmptyIndex and the reading above used the index; dropping must also leave no open object under
  // that id.
  EXPECT_EQ(Indexes().FindOpenIndex(byVal), nullptr);
  EXPECT_EQ(Raised([&] { Indexes().OpenIndex(byVal); }).Code, 20018);
  ASSERT_TRUE(Insert(4, "n", 4));  // the rest keep working
  EXPECT_EQ(InIndexOrder(IndexID("Primary")), (std::vector<int32_t>{1, 2, 3, 4}));

  Table().EmptyAllIndexes(0);
  EXPECT_TRUE(InIndexOrder(IndexID("Primary")).empty());
  Indexes().DropAllIndexes(0);
  EXPECT_EQ(Indexes().GetIndexDefs()->GetCount(), 0);
}

TEST_F(IndexManagerTest, AFailedBuildRemovesItsDefinitionAndKeepsTheOthers) {
  CreateWithIndexes();
  ASSERT_TRUE(Insert(1, "n", 1));
  // The definition lives in a list outside the table, so CreateIndex has to append a copy, which a
  // failed build must take out again.
  TKDRIndexDefs scratch;
  AddIndexDef(scratch, "Broken", {"NoSuchField"});
  EXPECT_EQ(Raised([&] { Indexes().CreateIndex(A.get(), *scratch.GetIndexDef(0)); }).Code, 20043);
  EXPECT_EQ(IndexDef("Broken"), nullptr);
  EXPECT_EQ(Indexes().GetIndexDefs()->GetCount(), 2);
  // An insert goes through every definition, so one left behind by the failed build would be asked
  // to take this record too.
  ASSERT_TRUE(Insert(2, "n", 2));
  EXPECT_EQ(InIndexOrder(IndexID("Primary")), (std::vector<int32_t>{1, 2}));
}

TEST_F(IndexManagerTest, RenamedFieldsAreRenamedInEveryIndexColumn) {
  CreateWithIndexes();
  // The upper-case name shows that the match ignores case; the stored column is called "Val".
  Indexes().RenameField("VAL", "Amount");
  EXPECT_EQ(IndexDef("ByVal")->GetIndexColumn(0)->GetFieldName(), "Amount");
  EXPECT_EQ(IndexDef("ByVal")->GetIndexColumn(1)->GetFieldName(), "Idx");
  EXPECT_EQ(IndexDef("Primary")->GetIndexColumn(0)->GetFieldName(), "Idx");
}

TEST_F(IndexManagerTest, DefinitionsRoundTripWithoutTemporaryIndexes) {
  CreateWithIndexes();
  const std::vector<std::string> fields{"Name"}, order{"ASC"}, sensitivity{"CASE"};
  bool created = false;
  // This adds a third definition, which the saved form must leave out.
  Indexes().FindOrCreateIndex(A.get(), &fields, &order, &sensitivity, created);
  TKDRMemoryStream stream;
  Indexes().SaveMetadata(stream);
  // The copy only loads definitions and touches no temporary pages, so it can do without a
  // temporary page manager.
  TKDRBaseIndexManager copy(&Table(), nullptr);
  // Saving leaves the stream at its end, so it must be set back before it is read.
  stream.SetPosition(0);
  copy.LoadMetadata(stream);
  ASSERT_EQ(copy.GetIndexDefs()->GetCount(), 2);
  EXPECT_EQ(copy.GetIndexDefs()->GetIndexDef(1)->GetName(), "ByVal");
  // The root page is stored with the definition; without it a loaded index could not find its
  // tree.
  EXPECT_EQ(copy.GetIndexDefs()->GetIndexDef(1)->GetRootPageNo(), IndexDef("ByVal")->GetRootPageNo());
  EXPECT_EQ(copy.GetPageManager(), Table().GetPageManager());
}

}  // namespace
}  // namespace kdr::tabletest
