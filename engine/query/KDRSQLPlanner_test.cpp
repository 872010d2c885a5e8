// Queries run end to end through the processor over t (1,000 rows) and u:
// WHERE parts reach the table core, which reads only an index's key range;
// ORDER BY, TOP and the projection; the errors of columns and conditions
// that no operator can take.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/query/KDRSQLQueryTestUtil.h"

namespace kdr {
namespace {

using querytest::TRows;

struct Queries : querytest::TQueryFixture {};

TEST_F(Queries, APointQueryReturnsItsRow) {
  EXPECT_EQ(Rows("SELECT Idx, Owner, Name FROM t WHERE Idx = 500"), (TRows{"500,0,n500"}));
}

TEST_F(Queries, ARangeComesBackInDescendingOrder) {
  TRows expected;
  for (int32_t k = 19; k >= 10; --k) expected.push_back(std::to_string(k));
  EXPECT_EQ(Rows("SELECT Idx FROM t WHERE Idx BETWEEN 10 AND 19 ORDER BY Idx DESC"), expected);
}

TEST_F(Queries, TopWithAFirstRowSkipsThenLimits) {
  EXPECT_EQ(Rows("SELECT TOP 5, 3 Idx FROM t ORDER BY Idx"), (TRows{"3", "4", "5", "6", "7"}));
}

// The last record page of t holds the highest Idx values. A condition that
// reached the table core as a key range of "Primary" never reads it; one
// tested on every row does.
TEST_F(Queries, AKeyConditionReadsOnlyItsIndexRange) {
  Database->Close();
  localtest::DamageRecordPage(FileName, "t", true);
  Database->Open();
  EXPECT_EQ(Rows("SELECT Idx, Name FROM t WHERE Idx = 500"), (TRows{"500,n500"}));
  EXPECT_EQ(Rows("SELECT Idx FROM t WHERE Idx >= 11 AND Idx < 14 AND Name <> 'x'"), (TRows{"11", "12", "13"}));
  EXPECT_NE(ErrorOf("SELECT Idx FROM t WHERE Name = 'n500'"), -1);
}

TEST_F(Queries, UnknownColumnsAreRefusedWithTheirCodes) {
  struct TCase {
    const char* Text;
    int32_t Code;
  };
  const TCase cases[] = {
      {"SELECT Idx FROM t ORDER BY nosuch", 30195},
      {"SELECT Idx FROM t WHERE nosuch = 1", 30144},
      {"SELECT Idx FROM t ORDER BY 2", 20243},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ErrorOf(c.Text), c.Code);
  }
  std::string message;
  ErrorOf("SELECT Idx FROM t ORDER BY nosuch", &message);
  EXPECT_EQ(message, testutil::WithCode("Column 'nosuch' from ORDER BY clause not found", 30195));
}

TEST_F(Queries, GroupingGivesOneRowPerGroupWithItsAggregates) {
  TRows expected;
  for (int32_t owner = 0; owner < 10; ++owner) expected.push_back(std::to_string(owner) + ",100");
  EXPECT_EQ(Rows("SELECT Owner, COUNT(*) FROM t GROUP BY Owner"), expected);
  EXPECT_EQ(Rows("SELECT Owner, COUNT(*), MAX(Idx) FROM t WHERE Idx <= 20 GROUP BY Owner HAVING MAX(Idx) > 18"),
            (TRows{"0,2,20", "9,2,19"}));
  EXPECT_EQ(Rows("SELECT COUNT(*), MIN(Idx) FROM t WHERE Owner = 3"), (TRows{"100,3"}));
}

TEST_F(Queries, JoinsPairTheRowsOfTheirKeys) {
  TRows expected;
  for (int32_t k = 1; k <= 20; ++k) expected.push_back(std::to_string(k) + ",owner " + std::to_string(k % 10));
  for (const char* text : {
           "SELECT t.Idx, u.Title FROM t JOIN u ON t.Owner = u.Owner WHERE t.Idx <= 20 ORDER BY t.Idx",
           "SELECT t.Idx, u.Title FROM t, u WHERE t.Owner = u.Owner AND t.Idx <= 20 ORDER BY t.Idx",
           "SELECT t.Idx, u.Title FROM t INNER JOIN u USING (Owner) WHERE t.Idx <= 20 ORDER BY t.Idx",
           "SELECT t.Idx, u.Title FROM u JOIN t ON u.Owner = t.Owner AND t.Idx <= 20 ORDER BY t.Idx",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Rows(text), expected);
  }
  EXPECT_EQ(Rows("SELECT u.Owner, t.Idx FROM u LEFT JOIN t ON u.Owner = t.Owner AND t.Idx < 3 WHERE u.Owner < 4 "
                 "ORDER BY u.Owner"),
            (TRows{"0,NULL", "1,1", "2,2", "3,NULL"}));
  EXPECT_EQ(Rows("SELECT t.Idx, u.Owner FROM t, u WHERE t.Idx <= 2 AND u.Owner < 2 ORDER BY t.Idx, u.Owner"),
            (TRows{"1,0", "1,1", "2,0", "2,1"}));
}

TEST_F(Queries, AnOnPartNeitherInputCanTakeIsRefused) {
  std::string message;
  EXPECT_EQ(ErrorOf("SELECT t.Idx FROM t JOIN u ON t.Owner = u.Owner AND t.Idx > nosuch", &message), 20270);
  EXPECT_EQ(message, testutil::WithCode("ON condition for JOIN is not applicable", 20270));
}

TEST_F(Queries, AJoinIsReadOnlyEvenWhenALiveResultIsAsked) {
  Run("SELECT t.Idx, u.Title FROM t JOIN u ON t.Owner = u.Owner WHERE t.Idx <= 3", true);
  EXPECT_TRUE(Processor->FReadOnly);
}

TEST_F(Queries, SetOperationsCombineTheirBranches) {
  EXPECT_EQ(Rows("SELECT Owner FROM u WHERE Owner < 2 UNION SELECT Owner FROM t WHERE Idx <= 3"),
            (TRows{"0", "1", "2", "3"}));
  EXPECT_EQ(Rows("SELECT Owner FROM u WHERE Owner < 3 EXCEPT SELECT Owner FROM t WHERE Idx = 1"),
            (TRows{"0", "2"}));
}

TEST_F(Queries, IntoMemoryImmediateOverAJoinWritesTheTargetDirectly) {
  Run("SELECT t.Idx, u.Title INTO MEMORY IMMEDIATE joined FROM t JOIN u ON t.Owner = u.Owner WHERE t.Idx <= 5");
  auto target = querytest::NewTable("MEMORY", "joined");
  target->SetInMemory(true);
  target->Open();
  TRows rows;
  for (target->First(); !target->GetEOF(); target->Next())
    rows.push_back(target->FieldByName("Idx")->GetAsString() + "," + target->FieldByName("Title")->GetAsString());
  EXPECT_EQ(rows, (TRows{"1,owner 1", "2,owner 2", "3,owner 3", "4,owner 4", "5,owner 5"}));
}

// The application's copy of a note base: rows of a table of another,
// encrypted file go into a new table of the query's database, without the
// source's indexes.
TEST_F(Queries, TheCopyStatementImportsTheChosenRowsOfAnEncryptedFile) {
  const std::string source = Dir / "base.vqx";
  CreateFile(source, "pw");
  {
    auto other = this->maintest::TEngineFixture::Database("Source", source, "pw");
    other->Open();
    querytest::MakeQueryTables("Source", 20);
  }
  struct TCase {
    const char* Where;
    TRows Rows;
  };
  const TCase cases[] = {
      {"Idx >= 4 AND Idx <= 6", {"4,4,n4", "5,5,n5", "6,6,n6"}},
      {"Owner IN (2, 7)", {"2,2,n2", "7,7,n7", "12,2,n12", "17,7,n17"}},
  };
  int32_t n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Where);
    const std::string target = "copy" + std::to_string(++n);
    EXPECT_EQ(ErrorOf("SELECT * INTO " + target + " FROM '" + source + "'.t PASSWORD 'pw' WHERE " + c.Where), -1);
    auto copied = querytest::NewTable("Notes", target);
    copied->SetIndexName("");
    copied->Open();
    TRows rows = querytest::ReadRows(*copied);
    std::sort(rows.begin(), rows.end(), [](const std::string& A, const std::string& B) {
      return std::stoi(A) < std::stoi(B);
    });
    EXPECT_EQ(rows, c.Rows);
    EXPECT_EQ(copied->GetAdvIndexDefs().GetCount(), 0);
  }
}

// A database named in INTO is the one that gets the table.
TEST_F(Queries, IntoANamedDatabaseWritesThere) {
  const std::string file = Dir / "other.vqx";
  CreateFile(file);
  auto other = this->maintest::TEngineFixture::Database("Other", file);
  other->Open();
  EXPECT_EQ(ErrorOf("SELECT Idx, Name INTO Other.picked FROM t WHERE Idx <= 2"), -1);
  auto picked = querytest::NewTable("Other", "picked");
  picked->Open();
  EXPECT_EQ(querytest::ReadRows(*picked), (TRows{"1,n1", "2,n2"}));
  EXPECT_FALSE(querytest::NewTable("Notes", "picked")->GetExists());
}

// Without grouping every row would pass a HAVING that no operator takes.
TEST_F(Queries, HavingWithoutGroupingIsRefused) {
  std::string message;
  EXPECT_EQ(ErrorOf("SELECT Idx FROM t WHERE Idx < 5 HAVING Idx > 2", &message), 20244);
  EXPECT_EQ(message, testutil::WithCode("'Having' condition is not applicable", 20244));
}

TEST_F(Queries, OrderByAPositionOrAnAliasSortsByThatColumn) {
  EXPECT_EQ(Rows("SELECT Owner, Idx FROM t WHERE Idx <= 4 ORDER BY 1 DESC, 2"),
            (TRows{"4,4", "3,3", "2,2", "1,1"}));
  EXPECT_EQ(Rows("SELECT Idx AS k FROM t WHERE Idx <= 3 ORDER BY k DESC"), (TRows{"3", "2", "1"}));
}

TEST_F(Queries, ALiveRequestOverOneTableIsWritableAndOtherwiseReadOnly) {
  TKDRDataSet* live = Run("SELECT * FROM t WHERE Idx <= 3", true);
  ASSERT_NE(live, nullptr);
  EXPECT_FALSE(Processor->FReadOnly);
  EXPECT_EQ(querytest::ReadRows(*live), (TRows{"1,1,n1", "2,2,n2", "3,3,n3"}));
  EXPECT_FALSE(Processor->GetCommand()->GetResultCursor()->FReadOnly);
  Run("SELECT * FROM t WHERE Idx <= 3", false);
  EXPECT_TRUE(Processor->FReadOnly);
  EXPECT_TRUE(Processor->GetCommand()->GetResultCursor()->FReadOnly);
  Run("SELECT Idx * 2 FROM t WHERE Idx <= 3", true);
  EXPECT_TRUE(Processor->FReadOnly);
}

// Building the tree takes the parsed conditions over; a second run must
// find them whole.
TEST_F(Queries, ACommandRunTwiceGivesTheSameRows) {
  Processor->PrepareStatement(u"SELECT Idx, Name FROM t WHERE Idx BETWEEN 7 AND 9 AND Owner <> 8 ORDER BY Idx DESC");
  Processor->OpenQuery();
  auto& command = dynamic_cast<TKDRSQLCursorCommand&>(*Processor->GetCommand());
  const TRows first = querytest::ReadRows(*dynamic_cast<TKDRDataSet*>(command.GetResultDataset()));
  EXPECT_EQ(first, (TRows{"9,n9", "7,n7"}));
  bool readOnly = false;
  command.ExecSQL(&Query, true, false, readOnly, nullptr, nullptr);
  EXPECT_EQ(querytest::ReadRows(*dynamic_cast<TKDRDataSet*>(command.GetResultDataset())), first);
}

// The subquery's table is missing when the first run places the conditions,
// after Idx <= 13 was placed: the failed command stays whole, to be freed
// or run again, and a run once the table exists reads every condition.
TEST_F(Queries, AConditionThatFailsWhilePlacedLeavesTheCommandWholeToRunAgain) {
  Processor->PrepareStatement(u"SELECT Idx FROM t WHERE Idx <= 13 AND Owner IN (SELECT Owner FROM w) ORDER BY Idx");
  EXPECT_NE(testutil::NativeErrorOf([&] { Processor->OpenQuery(); }), -1);
  auto& command = dynamic_cast<TKDRSQLCursorCommand&>(*Processor->GetCommand());

  TKDRSQLProcessor other(&Query);
  other.PrepareStatement(u"CREATE TABLE w (Owner INTEGER); INSERT INTO w (Owner) VALUES (1), (2)");
  other.ExecuteQuery();
  bool readOnly = false;
  for (int run = 0; run < 2; ++run) {
    command.ExecSQL(&Query, true, false, readOnly, nullptr, nullptr);
    EXPECT_EQ(querytest::ReadRows(*dynamic_cast<TKDRDataSet*>(command.GetResultDataset())),
              (TRows{"1", "2", "11", "12"}));
  }
}

// Queries over the staff tables d and e.
struct StaffQueries : Queries {
  void SetUp() override {
    Queries::SetUp();
    MakeStaffTables();
  }
};

// A star over a grouping query selects every column: it works when every
// column is a group column, and a column that is not is refused.
TEST_F(StaffQueries, AStarWithGroupByTakesTheGroupColumns) {
  struct TCase {
    const char* Text;
    TRows Rows;
  };
  const TCase cases[] = {
      {"SELECT * FROM d GROUP BY DeptId, DName", {"1,sales", "2,dev", "3,ops"}},
      {"SELECT * FROM d x GROUP BY x.DName, x.DeptId", {"2,dev", "3,ops", "1,sales"}},
      {"SELECT d.* FROM d GROUP BY DeptId, DName HAVING DeptId > 1", {"2,dev", "3,ops"}},
      {"SELECT * FROM d GROUP BY DeptId, DName ORDER BY 2", {"2,dev", "3,ops", "1,sales"}},
      {"SELECT * FROM d JOIN e ON d.DeptId = e.Dept GROUP BY DeptId, DName, EmpId, Dept, EName, Sal",
       {"1,sales,10,1,ann,100", "1,sales,11,1,bob,200", "2,dev,12,2,cat,300", "2,dev,13,2,dan,50"}},
      // A subquery in FROM has the columns of its select list only.
      {"SELECT * FROM (SELECT Dept FROM e) q GROUP BY Dept", {"NULL", "1", "2"}},
      {"SELECT q.* FROM (SELECT Dept FROM e) q GROUP BY Dept", {"NULL", "1", "2"}},
      {"SELECT * FROM (SELECT Dept, Sal * 2 AS s FROM e) q GROUP BY Dept, s",
       {"NULL,140", "1,200", "1,400", "2,100", "2,600"}},
      {"SELECT * FROM (SELECT d.DeptId FROM d JOIN e ON d.DeptId = e.Dept) q GROUP BY DeptId", {"1", "2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Rows(c.Text), c.Rows);
  }
  struct TError {
    const char* Text;
    int32_t Code;
    const char* Message;
  };
  const TError errors[] = {
      {"SELECT * FROM e GROUP BY Dept", 10312,
       "Cannot access hidden field: table name = , field name = EmpId, display name = EmpId, FieldNo = 0"},
      {"SELECT * FROM d WHERE DeptId > 1 GROUP BY DeptId", 10312,
       "Cannot access hidden field: table name = , field name = DName, display name = DName, FieldNo = 1"},
      {"SELECT e.* FROM e GROUP BY Dept", 10342,
       "Field is not included in GROUP BY list. Table name = 'e', Field name = '*', FieldNo = 0, Found field name "
       "= 'EmpId'"},
      {"SELECT * FROM (SELECT Dept, EName FROM e) q GROUP BY Dept", 10312,
       "Cannot access hidden field: table name = , field name = EName, display name = EName, FieldNo = 2"},
  };
  for (const TError& c : errors) {
    SCOPED_TRACE(c.Text);
    std::string message;
    EXPECT_EQ(ErrorOf(c.Text, &message), c.Code);
    EXPECT_EQ(message, testutil::WithCode(c.Message, c.Code));
  }
}

// The columns a subquery in FROM reads but does not select stay out of a
// star over it.
TEST_F(StaffQueries, AStarOverASubqueryInFromGivesItsSelectList) {
  EXPECT_EQ(Rows("SELECT * FROM (SELECT Dept FROM e WHERE Sal > 60) q"), (TRows{"1", "1", "2", "NULL"}));
  EXPECT_EQ(Rows("SELECT * FROM (SELECT Dept FROM e) q JOIN d ON q.Dept = d.DeptId"),
            (TRows{"1,1,sales", "1,1,sales", "2,2,dev", "2,2,dev"}));
  EXPECT_EQ(Rows("SELECT * FROM d JOIN (SELECT Dept FROM e) q ON q.Dept = d.DeptId"),
            (TRows{"1,sales,1", "1,sales,1", "2,dev,2", "2,dev,2"}));
  EXPECT_EQ(Rows("SELECT * FROM (SELECT Dept FROM e) q, d WHERE q.Dept = d.DeptId AND d.DeptId = 2"),
            (TRows{"2,2,dev", "2,2,dev"}));
  EXPECT_EQ(Rows("SELECT q.* FROM (SELECT Dept, Sal * 2 AS s FROM e WHERE Sal >= 100) q"),
            (TRows{"1,200", "1,400", "2,600"}));
}

// The branches of a set operation select their columns in another order
// than their tables hold them; the sort goes by the column named.
TEST_F(StaffQueries, OrderByAPositionOrANameSortsASetOperation) {
  EXPECT_EQ(Rows("SELECT DeptId FROM d UNION SELECT Dept FROM e ORDER BY 1 DESC"),
            (TRows{"3", "2", "1", "NULL"}));
  EXPECT_EQ(Rows("SELECT DeptId FROM d UNION ALL SELECT Dept FROM e ORDER BY 1"),
            (TRows{"NULL", "1", "1", "1", "2", "2", "2", "3"}));
  EXPECT_EQ(Rows("(SELECT DName, DeptId FROM d INTERSECT SELECT DName, DeptId FROM d WHERE DeptId > 1) ORDER BY 2 "
                 "DESC"),
            (TRows{"ops,3", "dev,2"}));
  EXPECT_EQ(Rows("SELECT DName, DeptId FROM d EXCEPT SELECT EName, Dept FROM e ORDER BY 2, 1"),
            (TRows{"sales,1", "dev,2", "ops,3"}));
  EXPECT_EQ(Rows("SELECT DName, DeptId AS k FROM d UNION SELECT EName, Dept FROM e WHERE Sal > 150 ORDER BY k DESC, 1"),
            (TRows{"ops,3", "cat,2", "dev,2", "bob,1", "sales,1"}));
  EXPECT_EQ(Rows("SELECT * FROM (SELECT DName, DeptId FROM d UNION SELECT EName, Dept FROM e WHERE Sal < 150) q "
                 "ORDER BY DeptId DESC, DName"),
            (TRows{"ops,3", "dan,2", "dev,2", "ann,1", "sales,1", "eve,NULL"}));
  std::string message;
  EXPECT_EQ(ErrorOf("SELECT DName, DeptId FROM d UNION SELECT EName, Dept FROM e ORDER BY 3", &message), 20243);
  EXPECT_EQ(message, testutil::WithCode("Invalid field number in ORDER BY clause: 3", 20243));
}

}  // namespace
}  // namespace kdr
