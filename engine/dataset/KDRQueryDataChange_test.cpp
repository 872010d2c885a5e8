// The data-change, definition and transaction commands run by the query
// component over the sample tables t (Idx 1..1000 unique, Owner = Idx mod 10)
// and u: one text that defines, fills and reads a table, the counts ExecSQL
// leaves in RowsAffected, parameters bound into prepared changes, the errors
// that pass through the component, and UPDATE and DELETE of a table or a
// record that another process holds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRLocalEngineCursor.h"
#include "engine/dataset/KDRLocalEngineErrors.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRQuery.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/query/KDRSQLDataChange.h"
#include "engine/query/KDRSQLQueryTestUtil.h"
#include "engine/query/KDRSQLSelect.h"
#include "engine/storage/KDRDiskLocks.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"
#include "platform/Sync.h"

namespace kdr {
namespace {

using querytest::ReadRows;
using querytest::TRows;

class QueryDataChange : public querytest::TQueryComponentFixture {
protected:
  QueryDataChange() : TQueryComponentFixture(1000) {}
  void SetUp() override {
    querytest::TQueryComponentFixture::SetUp();
    KDRDataChangeWaits = {3, 1, 3, 1};
    KDRQueryWaits = {3, 1};
  }
  void TearDown() override {
    KDRDataChangeWaits = {};
    KDRQueryWaits = {};
    querytest::TQueryComponentFixture::TearDown();
  }
  // Runs Text by ExecSQL; its RowsAffected.
  int32_t Exec(const std::string& Text) {
    Q->SetSQLText(Text);
    Q->ExecSQL();
    return Q->GetRowsAffected();
  }
  int32_t ExecError(const std::string& Text, std::string* Message = nullptr) {
    return testutil::NativeErrorOf([&] { Exec(Text); }, Message);
  }
  // The rows of Text's result, read through a query of their own.
  TRows Rows(const std::string& Text) {
    auto reader = NewQuery();
    reader->SetSQLText(Text);
    reader->Open();
    TRows rows = ReadRows(*reader);
    reader->Close();
    return rows;
  }
  std::string Count(const std::string& TableAndWhere) {
    return Rows("SELECT COUNT(*) FROM " + TableAndWhere).at(0);
  }
  std::unique_ptr<TKDRTable> Opened(const std::string& Name) {
    auto table = querytest::NewTable("Notes", Name);
    table->Open();
    return table;
  }
};

TEST_F(QueryDataChange, OneTextDefinesFillsAndShowsATable) {
  Q->SetSQLText(
      "CREATE TABLE n (ID AUTOINC, NAME VARCHAR(50) NOT NULL DEFAULT 'x', PRIMARY KEY (ID));\n"
      "INSERT INTO n (NAME) VALUES ('a'), ('b');\n"
      "SELECT * FROM n");
  Q->Open();
  EXPECT_EQ(ReadRows(*Q), (TRows{"1,a", "2,b"}));
  // The two inserted rows; the CREATE and the SELECT count none.
  EXPECT_EQ(Q->GetRowsAffected(), 2);
  Q->Close();
  auto n = Opened("n");
  n->GetIndexDefs().Update();
  EXPECT_GE(n->GetIndexDefs().IndexOf("C_PK$ID"), 0);
  n->Close();

  // A row without a NAME takes the default.
  EXPECT_EQ(Exec("INSERT INTO n (ID) VALUES (7)"), 1);
  EXPECT_EQ(Rows("SELECT NAME FROM n WHERE ID = 7"), (TRows{"x"}));
}

TEST_F(QueryDataChange, DefinitionErrorsPassThroughTheComponent) {
  Exec("CREATE TABLE n (ID AUTOINC, NAME VARCHAR(50) NOT NULL DEFAULT 'x', PRIMARY KEY (ID))");
  struct TCase {
    const char* Text;
    int32_t Code;
  };
  const TCase cases[] = {
      {"CREATE TABLE n (ID AUTOINC, NAME VARCHAR(50))", 30247},
      {"CREATE TABLE m (A INTEGER) X", 30246},
      {"CREATE TABLE m (A INT)", 30232},
      {"ALTER TABLE t ADD (Owner INTEGER)", 30351},
      {"DROP INDEX ix", 30498},
      {"START WORK", 30460},
      {"UPDATE t x SET x.Owner = 1", 30221},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ExecError(c.Text), c.Code);
    EXPECT_FALSE(Q->GetPrepared());
  }
  std::string message;
  EXPECT_EQ(ExecError("CREATE TABLE n (A INTEGER)", &message), 30247);
  EXPECT_EQ(message, testutil::WithCode("Cannot create table. Table 'n' already exists", 30247));
  EXPECT_FALSE(querytest::NewTable("Notes", "m")->GetExists());
  EXPECT_EQ(Count("t WHERE Owner = 1"), "100");

  // IF NOT EXISTS leaves the table as it is; a missing table drops without failure.
  Exec("INSERT INTO n (NAME) VALUES ('kept')");
  Exec("CREATE TABLE IF NOT EXISTS n (A INTEGER)");
  EXPECT_EQ(Rows("SELECT * FROM n"), (TRows{"1,kept"}));
  Exec("DROP TABLE nosuch");
}

TEST_F(QueryDataChange, AnExpressionDefaultIsStoredAsItsValue) {
  Exec("CREATE TABLE n (A INTEGER, B INTEGER DEFAULT 1 + 2)");
  EXPECT_EQ(Exec("INSERT INTO n (A) VALUES (1)"), 1);
  EXPECT_EQ(Rows("SELECT A, B FROM n"), (TRows{"1,3"}));
}

TEST_F(QueryDataChange, AValuesRowThatDoesNotMatchTheFieldListWritesNothing) {
  const char* const texts[] = {
      "INSERT INTO t (Idx, Owner) VALUES (2001)",
      "INSERT INTO t (Idx, Owner) VALUES (2001, 1), (2002)",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ExecError(text), 20259);
    EXPECT_EQ(Q->GetRowsAffected(), 0);
    EXPECT_EQ(Count("t WHERE Idx > 1000"), "0");
  }
}

TEST_F(QueryDataChange, InsertSelectFromTheTargetCopiesTheResultFirst) {
  EXPECT_EQ(Exec("INSERT INTO t SELECT Idx + 1000, Owner, Name FROM t"), 1000);
  EXPECT_EQ(Count("t"), "2000");
  EXPECT_EQ(Rows("SELECT Idx, Owner, Name FROM t WHERE Idx IN (1000, 2000)"), (TRows{"1000,0,n1000", "2000,0,n1000"}));
}

TEST_F(QueryDataChange, APreparedInsertRunsOncePerParameterRow) {
  Q->SetSQLText("INSERT INTO t (Idx, Owner, Name) VALUES (:k, :k - 2000, :name)");
  Q->Prepare();
  for (int32_t k = 2001; k <= 2003; ++k) {
    Q->ParamByName("k").SetAsInteger(k);
    Q->ParamByName("name").SetAsString("p" + std::to_string(k));
    Q->ExecSQL();
    EXPECT_EQ(Q->GetRowsAffected(), 1);
    EXPECT_TRUE(Q->GetPrepared());
  }
  Q->UnPrepare();
  EXPECT_EQ(Q->GetRowsAffected(), 1);
  EXPECT_EQ(Rows("SELECT Idx, Owner, Name FROM t WHERE Idx > 2000"),
            (TRows{"2001,1,p2001", "2002,2,p2002", "2003,3,p2003"}));
}

TEST_F(QueryDataChange, UpdateAndDeleteCountTheirRows) {
  EXPECT_EQ(Exec("UPDATE t SET Owner = Owner + 1"), 1000);
  EXPECT_EQ(Count("t WHERE Owner = 0"), "0");
  EXPECT_EQ(Count("t WHERE Owner = 10"), "100");
  EXPECT_EQ(Rows("SELECT Idx, Owner FROM t WHERE Idx IN (9, 10, 11)"), (TRows{"9,10", "10,1", "11,2"}));

  Q->SetSQLText("UPDATE t SET Name = :name WHERE Idx > :low");
  Q->ParamByName("name").SetAsString("p");
  Q->ParamByName("low").SetAsInteger(997);
  Q->ExecSQL();
  EXPECT_EQ(Q->GetRowsAffected(), 3);
  EXPECT_EQ(Rows("SELECT Idx, Name FROM t WHERE Idx >= 997"), (TRows{"997,n997", "998,p", "999,p", "1000,p"}));

  EXPECT_EQ(Exec("DELETE FROM t WHERE Idx > 900"), 100);
  EXPECT_EQ(Count("t"), "900");
  // Two commands of one text: the sum of their counts.
  EXPECT_EQ(Exec("DELETE FROM t WHERE Idx <= 10; UPDATE t SET Name = 'q' WHERE Idx <= 20"), 20);
  EXPECT_EQ(Count("t WHERE Name = 'q'"), "10");
}

TEST_F(QueryDataChange, UpdateAlongTheIndexItChangesChangesEachRowOnce) {
  // The walk follows ByOwner, and each change moves its record further along it.
  EXPECT_EQ(Exec("UPDATE t SET Owner = Owner + 100 WHERE Owner > 0 ORDER BY Owner"), 900);
  EXPECT_EQ(Count("t WHERE Owner >= 101 AND Owner <= 109"), "900");
  EXPECT_EQ(Count("t WHERE Owner = 0"), "100");

  // The same over a table whose records carry an autoincrement key, which the
  // edits must keep.
  Exec("CREATE TABLE a (ID AUTOINC, A INTEGER, PRIMARY KEY (ID)); CREATE INDEX ByA ON a (A)");
  EXPECT_EQ(Exec("INSERT INTO a (A) SELECT Idx FROM t"), 1000);
  EXPECT_EQ(Exec("UPDATE a SET A = A + 100 WHERE A > 0 ORDER BY A"), 1000);
  // Each A was 1..1000 and is raised once: 101..1100, their sum 100,000 more.
  EXPECT_EQ(Rows("SELECT COUNT(*), MIN(A), MAX(A), SUM(A), MIN(ID), MAX(ID) FROM a"),
            (TRows{"1000,101,1100,600500,1,1000"}));
}

TEST_F(QueryDataChange, AlterKeepsTheRecordsAndRenames) {
  Exec("ALTER TABLE t ADD (Extra VARCHAR(10) DEFAULT 'e')");
  EXPECT_EQ(Rows("SELECT Idx, Name, Extra FROM t WHERE Idx = 7"), (TRows{"7,n7,e"}));
  Exec("ALTER TABLE t MODIFY (Extra VARCHAR(20) NOT NULL)");
  Exec("ALTER TABLE t DROP COLUMN Extra");
  Exec("ALTER TABLE t RENAME COLUMN Name TO Title");
  EXPECT_EQ(Rows("SELECT Idx, Owner, Title FROM t WHERE Idx = 7"), (TRows{"7,7,n7"}));
  Exec("ALTER TABLE t RENAME TO v");
  EXPECT_FALSE(querytest::NewTable("Notes", "t")->GetExists());
  EXPECT_EQ(Count("v"), "1000");
  EXPECT_EQ(Rows("SELECT * FROM v WHERE Idx = 1000"), (TRows{"1000,0,n1000"}));
}

TEST_F(QueryDataChange, AUniqueIndexWithDescendingAndCaselessColumns) {
  Exec("CREATE TABLE n (A INTEGER, B VARCHAR(10))");
  Exec("CREATE UNIQUE INDEX ix ON n (A DESC, B NOCASE)");
  {
    auto n = Opened("n");
    const TKDRAdvIndexDef* ix = n->GetAdvIndexDefs().Find("ix");
    ASSERT_NE(ix, nullptr);
    EXPECT_TRUE(plat::HasOption(ix->GetOptions(), plat::TIndexOption::ixUnique));
    EXPECT_EQ(ix->GetDescFields(), "A");
    EXPECT_EQ(ix->GetCaseInsFields(), "B");
  }
  // The index compares B without case: a second 'X' for A = 1 is a duplicate.
  EXPECT_EQ(Exec("INSERT INTO n VALUES (1, 'x'), (2, 'x')"), 2);
  EXPECT_THROW(Exec("INSERT INTO n VALUES (1, 'X')"), EKDREngineError);
  EXPECT_EQ(Count("n"), "2");
  Exec("DROP INDEX n.ix");
  EXPECT_EQ(Exec("INSERT INTO n VALUES (1, 'X')"), 1);
}

TEST_F(QueryDataChange, RollbackUndoesTheChangesOfLaterTextsAndCommitKeepsThem) {
  Exec("START TRANSACTION");
  EXPECT_EQ(Exec("INSERT INTO t (Idx) VALUES (2001), (2002)"), 2);
  EXPECT_EQ(Exec("UPDATE t SET Owner = 5 WHERE Idx <= 10"), 10);
  EXPECT_EQ(Count("t"), "1002");
  Exec("ROLLBACK");
  EXPECT_FALSE(Database->GetInTransaction());
  EXPECT_EQ(Count("t"), "1000");
  EXPECT_EQ(Count("t WHERE Owner = 5"), "100");

  EXPECT_EQ(Exec("START TRANSACTION; INSERT INTO t (Idx) VALUES (2001); DELETE FROM t WHERE Idx <= 10; COMMIT"), 11);
  EXPECT_EQ(Count("t"), "991");
  EXPECT_EQ(Count("t WHERE Idx = 2001"), "1");
}

// What another process does on the multi-user file while the parent works:
// Hold on its own table component on t, and Release when the parent is done
// or, with ReleaseAfterMs, that long after it began to hold.
struct THolder {
  std::function<void(TKDRTable&)> Hold, Release;
  int32_t ReleaseAfterMs = -1;
};

class QueryDataChangeShared : public QueryDataChange {
protected:
  void SetUp() override {
    QueryDataChange::SetUp();
    Database->Close();
    Database->SetMultiUser(true);
  }
  void TearDown() override {
    KDRLocalCursorWaits = {};
    QueryDataChange::TearDown();
  }
  // The other process edits the record of Idx 5, with the record lock that
  // takes, and cancels the edit.
  static THolder EditingRecord5(int32_t ReleaseAfterMs = -1) {
    return {[](TKDRTable& t) {
              ASSERT_TRUE(t.FindKey({plat::Variant::FromInteger(5)}));
              t.Edit();
            },
            [](TKDRTable& t) { t.Cancel(); }, ReleaseAfterMs};
  }
  // Runs Body in this process while the other one holds t as Holder says.
  void WhileAnotherProcessHolds(const THolder& Holder, const std::function<void()>& Body) {
    twoprocess::TBarrier barrier;
    const pid_t child = twoprocess::StartChild([&] {
      barrier.TakeSide(true);
      auto other = maintest::TEngineFixture::Database("other", FileName);
      other->SetMultiUser(true);
      other->Open();
      TKDRTable held;
      held.SetDatabaseName("other");
      held.SetTableName("t");
      held.SetIndexName("Primary");
      held.Open();
      Holder.Hold(held);
      barrier.Meet(true);  // holding
      if (Holder.ReleaseAfterMs >= 0) {
        plat::Sleep(static_cast<uint32_t>(Holder.ReleaseAfterMs));
        Holder.Release(held);
        barrier.Meet(true);  // the parent is done
      } else {
        barrier.Meet(true);
        Holder.Release(held);
      }
    });
    barrier.TakeSide(false);
    barrier.Meet(false);
    Database->Open();
    Body();
    barrier.Meet(false);
    twoprocess::FinishPartner(child);
  }
};

// Another process holds a shared lock on t: the parent's SELECTs still read,
// but an UPDATE or DELETE cannot take the table's write lock and fails with
// 20223, changing nothing.
TEST_F(QueryDataChangeShared, AChangeOfATableAnotherProcessHoldsFails20223) {
  const THolder shared{[](TKDRTable& t) { EXPECT_TRUE(t.GetHandle()->LockTable(ltS, 1, 0, true)); },
                       [](TKDRTable& t) { t.GetHandle()->UnlockTable(ltS, true); }};
  WhileAnotherProcessHolds(shared, [&] {
    std::string message;
    EXPECT_EQ(ExecError("UPDATE t SET Owner = 99 WHERE Idx <= 10", &message), 20223);
    EXPECT_EQ(message, testutil::WithCode("Table is locked", 20223));
    EXPECT_EQ(Q->GetRowsAffected(), 0);
    EXPECT_EQ(ExecError("DELETE FROM t WHERE Idx > 900"), 20223);
    EXPECT_EQ(Count("t WHERE Owner = 99"), "0");
    EXPECT_EQ(Count("t"), "1000");
  });
  // Once the other process has let go, the same UPDATE runs.
  EXPECT_EQ(Exec("UPDATE t SET Owner = 99 WHERE Idx <= 10"), 10);
}

// Another process edits record 5. An UPDATE of records 1 to 10 changes 1 to
// 4, meets the locked record and starts again; while the lock stays, every
// attempt fails and nothing stays changed or counted.
TEST_F(QueryDataChangeShared, AnUpdateMeetingARecordAnotherProcessEditsFailsAfterItsAttempts) {
  KDRLocalCursorWaits.RecordTries = 2;
  KDRLocalCursorWaits.RecordDelay = 1;
  WhileAnotherProcessHolds(EditingRecord5(), [&] {
    EXPECT_THROW(Exec("UPDATE t SET Owner = 99 WHERE Idx <= 10"), EKDREngineError);
    EXPECT_EQ(Q->GetRowsAffected(), 0);
    EXPECT_EQ(Count("t WHERE Owner = 99"), "0");
  });
}

// The other process lets go of record 5 while the UPDATE is still making its
// attempts: a later attempt changes all ten records, and only its own rows
// are counted, not those of the attempts that were taken back.
TEST_F(QueryDataChangeShared, AnUpdateRetriedUntilAnotherProcessLetsGoCountsOnlyItsLastAttempt) {
  KDRLocalCursorWaits.RecordTries = 2;
  KDRLocalCursorWaits.RecordDelay = 1;
  KDRDataChangeWaits.UpdateAttempts = 200;
  KDRDataChangeWaits.AttemptDelay = 20;
  WhileAnotherProcessHolds(EditingRecord5(300), [&] {
    EXPECT_EQ(Exec("UPDATE t SET Owner = 99 WHERE Idx <= 10"), 10);
  });
  EXPECT_EQ(Count("t WHERE Owner = 99"), "10");
}

}  // namespace
}  // namespace kdr
