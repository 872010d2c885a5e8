// INSERT, UPDATE and DELETE run through the processor over the sample tables
// t (Idx 1..1000 unique, Owner = Idx mod 10) and u (Owner 0..9): the rows
// they change, the counts they report, and what a failing command leaves.
#include "engine/query/KDRSQLDataChange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/query/KDRSQLQueryTestUtil.h"

namespace kdr {
namespace {

using querytest::TRows;

using SQLDataChange = querytest::TDataChangeFixture;

TEST_F(SQLDataChange, InsertValuesWritesEachRowAndCountsThem) {
  EXPECT_EQ(Affected("INSERT INTO t (Idx, Name) VALUES (2001, 'a'), (2002, 'b')"), 2);
  EXPECT_EQ(Rows("SELECT Idx, Owner, Name FROM t WHERE Idx > 2000"), (TRows{"2001,NULL,a", "2002,NULL,b"}));
  // Without a field list the values go to the leading fields.
  EXPECT_EQ(Affected("INSERT INTO t VALUES (3001, 1 + 2), (3002, NULL)"), 2);
  EXPECT_EQ(Rows("SELECT Idx, Owner, Name FROM t WHERE Idx > 3000"), (TRows{"3001,3,", "3002,NULL,"}));
}

TEST_F(SQLDataChange, EveryValuesRowMustMatchTheFieldList) {
  struct TCase {
    const char* Text;
    const char* Message;
  };
  const TCase cases[] = {
      {"INSERT INTO t (Idx, Owner) VALUES (2001)",
       "Number of field names does not equal the number of field values: 2 <> 1. Found at line 1, column 40"},
      // A later, shorter row used to go to the table's leading fields.
      {"INSERT INTO t (Owner, Idx) VALUES (1, 2001), (2002)",
       "Number of field names does not equal the number of field values: 2 <> 1. Found at line 1, column 51"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string message;
    EXPECT_EQ(ErrorOf(c.Text, &message), 20259);
    EXPECT_EQ(message, testutil::WithCode(c.Message, 20259));
    EXPECT_EQ(Count("WHERE Idx > 1000"), "0");
  }
}

TEST_F(SQLDataChange, AFailingValuesRowKeepsTheRowsBeforeIt) {
  EXPECT_TRUE(Fails("INSERT INTO t (Idx) VALUES (2001), (5), (2002)"));
  EXPECT_EQ(Count("WHERE Idx > 2000"), "1");
}

TEST_F(SQLDataChange, DeleteRemovesTheRowsOfItsCondition) {
  EXPECT_EQ(Affected("DELETE FROM t WHERE Idx > 900"), 100);
  EXPECT_EQ(Count(""), "900");
  EXPECT_EQ(Affected("DELETE FROM t WHERE Owner = 3"), 90);
  EXPECT_EQ(Count("WHERE Owner = 3"), "0");
  EXPECT_EQ(Affected("DELETE FROM t"), 810);
  EXPECT_EQ(Count(""), "0");
}

TEST_F(SQLDataChange, UpdateReadsEachRecordsOwnOldValue) {
  EXPECT_EQ(Affected("UPDATE t SET Owner = Owner + 1"), 1000);
  EXPECT_EQ(Count("WHERE Owner = 0"), "0");
  EXPECT_EQ(Count("WHERE Owner = 10"), "100");
  EXPECT_EQ(Rows("SELECT Idx, Owner FROM t WHERE Idx IN (9, 10, 11)"), (TRows{"9,10", "10,1", "11,2"}));
  EXPECT_EQ(Affected("UPDATE t SET t.Name = 'x', Owner = NULL WHERE Idx <= 2"), 2);
  EXPECT_EQ(Rows("SELECT Idx, Owner, Name FROM t WHERE Idx <= 3"), (TRows{"1,NULL,x", "2,NULL,x", "3,4,n3"}));
}

TEST_F(SQLDataChange, UpdateAlongTheIndexItChangesVisitsEachRecordOnce) {
  // The walk follows ByOwner; each change moves the record further along it.
  EXPECT_EQ(Affected("UPDATE t SET Owner = Owner + 100 WHERE Owner >= 0 ORDER BY Owner"), 1000);
  EXPECT_EQ(Count("WHERE Owner >= 100 AND Owner <= 109"), "1000");
  EXPECT_EQ(Count("WHERE Owner = 103"), "100");
}

TEST_F(SQLDataChange, AConstraintViolationFailsTheWholeUpdateAtOnce) {
  KDRDataChangeWaits.AttemptDelay = 2000;  // a retry would show as a long run
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Fails("UPDATE t SET Idx = 5 WHERE Idx > 990"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(Processor->GetCommand()->RowsAffected, 0);
  EXPECT_EQ(Count("WHERE Idx > 990"), "10");
  EXPECT_EQ(Count("WHERE Idx = 5"), "1");
}

TEST_F(SQLDataChange, OnlyTheTableNameQualifiesAnAssignedField) {
  std::string message;
  EXPECT_EQ(ErrorOf("UPDATE t x SET x.Owner = 1", &message), 30221);
  EXPECT_EQ(message, testutil::WithCode("Token '=' expected, but '.' found at line 1, column 17", 30221));
}

TEST_F(SQLDataChange, ACommandWhoseSelectIsNotTheTableFailsAndChangesNothing) {
  EXPECT_EQ(ErrorOf("DELETE FROM t, u WHERE t.Owner = u.Owner"), 20305);
  for (const char* text : {"DELETE FROM t, u WHERE t.Owner = u.Owner", "UPDATE t SET Owner = 1 WHERE Idx > 0 GROUP BY Owner",
                           "DELETE FROM t WHERE Idx > 0 GROUP BY Owner"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(Fails(text));
    EXPECT_EQ(Count("WHERE Owner = 1"), "100");
    EXPECT_EQ(Count(""), "1000");
  }
}

TEST_F(SQLDataChange, InsertSelectCopiesTheResultFirst) {
  EXPECT_EQ(Affected("INSERT INTO t SELECT Idx + 1000, Owner, Name FROM t WHERE Idx > 990"), 10);
  EXPECT_EQ(Affected("INSERT INTO t (Idx, Name) (SELECT Idx + 2000, Name FROM t WHERE Idx > 1000)"), 10);
  EXPECT_EQ(Rows("SELECT Idx, Owner, Name FROM t WHERE Idx > 3998"), (TRows{"3999,NULL,n999", "4000,NULL,n1000"}));
  EXPECT_EQ(Count(""), "1020");
  EXPECT_EQ(ErrorOf("INSERT INTO t (SELECT * FROM u ORDER BY Owner x)"), 20256);
}

// Tokens left after the rows or the SELECT fail the command before it
// writes: a further row or a UNION branch would go uninserted.
TEST_F(SQLDataChange, AnInsertWithTokensLeftWritesNothing) {
  struct TCase {
    const char* Text;
    const char* Message;
  };
  const TCase cases[] = {
      {"INSERT INTO t (Idx) VALUES (2001) (2002)", "End of SQL command expected, but '(' found at line 1, column 35"},
      {"INSERT INTO t SELECT Idx + 1000, Owner, Name FROM t WHERE Idx > 990 UNION SELECT Idx + 2000, Owner, Name "
       "FROM t WHERE Idx > 995",
       "End of SQL command expected, but 'UNION' found at line 1, column 69"},
      {"INSERT INTO t (SELECT Idx + 1000, Owner, Name FROM t WHERE Idx > 990) x",
       "End of SQL command expected, but 'x' found at line 1, column 71"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string message;
    EXPECT_EQ(ErrorOf(c.Text, &message), 20260);
    EXPECT_EQ(message, testutil::WithCode(c.Message, 20260));
    EXPECT_EQ(Count("WHERE Idx > 1000"), "0");
  }
}

TEST_F(SQLDataChange, EachLexerKeepsItsOwnParameterValues) {
  TKDRSQLParam* name = Processor->GetSQLParams().AddCreated();
  name->Name = "name";
  name->SetAsWideString(u"p");
  TKDRSQLParam* low = Processor->GetSQLParams().AddCreated();
  low->Name = "low";
  low->SetAsInteger(997);
  EXPECT_EQ(Affected("UPDATE t SET Name = :name WHERE Idx > :low"), 3);
  // The statement's values are the client's to change; the command ran with copies.
  low->SetAsInteger(0);
  EXPECT_EQ(Rows("SELECT Idx, Name FROM t WHERE Idx >= 997"), (TRows{"997,n997", "998,p", "999,p", "1000,p"}));
}

}  // namespace
}  // namespace kdr
