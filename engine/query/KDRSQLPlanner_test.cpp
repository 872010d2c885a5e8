// Queries run end to end through the processor over t (1,000 rows) and u:
// WHERE parts reach the table core, which reads only an index's key range;
// ORDER BY, TOP and the projection; the errors of columns and conditions
// that no operator can take.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kdr
