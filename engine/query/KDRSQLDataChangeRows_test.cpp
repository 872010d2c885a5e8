// UPDATE's row form, SET (a, b) = (SELECT ...), and INSERT ... SELECT run
// through the processor over the sample tables t (Idx 1..1000 unique, Owner
// = Idx mod 10, Name "n<Idx>") and u (Owner 0..9, Title "owner <Owner>"):
// the values they write, their errors, and what a failing command leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/dataset/KDRMainSession.h"
#include "engine/query/KDRSQLDataChange.h"
#include "engine/query/KDRSQLQueryTestUtil.h"

namespace kdr {
namespace {

using querytest::TRows;

class SQLDataChangeRows : public querytest::TDataChangeFixture {
protected:
  // The copies of INSERT ... SELECT left in the temporary database.
  int32_t InsertCopies() {
    std::vector<std::string> names;
    DefaultSession()->GetTableNames("TEMP", names);
    return static_cast<int32_t>(std::count_if(names.begin(), names.end(), [](const std::string& Name) {
      return Name.rfind("TmpTableForInsert", 0) == 0;
    }));
  }
};

// --- UPDATE ... SET (fields) = (subquery) --------------------------------------------------

TEST_F(SQLDataChangeRows, TheFieldsTakeTheValuesOfTheSubquerysRow) {
  EXPECT_EQ(Affected("UPDATE t SET (Owner, Name) = (SELECT Owner + 50, Title FROM u WHERE Owner = 3) WHERE Idx <= 2"),
            2);
  EXPECT_EQ(Rows("SELECT Idx, Owner, Name FROM t WHERE Idx <= 3"),
            (TRows{"1,53,owner 3", "2,53,owner 3", "3,3,n3"}));
  // A field may be qualified by the table's name; of several rows the first
  // one counts.
  EXPECT_EQ(Affected("UPDATE t SET (t.Name) = ((SELECT Title FROM u WHERE Owner > 6 ORDER BY Owner DESC)) "
                     "WHERE Idx = 3"),
            1);
  EXPECT_EQ(Rows("SELECT Name FROM t WHERE Idx = 3"), TRows{"owner 9"});
}

TEST_F(SQLDataChangeRows, ACorrelatedSubqueryReadsTheRecordBeingUpdated) {
  EXPECT_EQ(Affected("UPDATE t SET (Name, Owner) = (SELECT Title, Owner + 100 FROM u WHERE u.Owner = t.Owner + 1) "
                     "WHERE Idx >= 997"),
            4);
  // Owner 9 has no Owner 10 in u.
  EXPECT_EQ(Rows("SELECT Idx, Owner, Name FROM t WHERE Idx >= 996"),
            (TRows{"996,6,n996", "997,108,owner 8", "998,109,owner 9", "999,NULL,", "1000,101,owner 1"}));
}

TEST_F(SQLDataChangeRows, ASubqueryWithoutRowsClearsTheFields) {
  EXPECT_EQ(Affected("UPDATE t SET (Owner, Name) = (SELECT Owner, Title FROM u WHERE Owner = 99) WHERE Idx = 1"), 1);
  EXPECT_EQ(Rows("SELECT Idx, Owner, Name FROM t WHERE Idx <= 2"), (TRows{"1,NULL,", "2,2,n2"}));
}

TEST_F(SQLDataChangeRows, RowFormErrors) {
  struct TCase {
    const char* Text;
    int32_t Code;
    const char* Message;
  };
  const TCase cases[] = {
      {"UPDATE t SET (Owner Name) = (SELECT 1, 2 FROM u)", 30494,
       "Token ')' expected, but 'Name' found at line 1, column 21"},
      {"UPDATE t SET (Owner) (SELECT 1 FROM u)", 30495, "Token '=' expected, but '(' found at line 1, column 22"},
      {"UPDATE t SET (Owner) =", 30497, "Unexpected end of SQL command found at line 1, column 22"},
      // Not a subquery, or something after it other than WHERE: the fields
      // would have no values.
      {"UPDATE t SET (Owner) = (1)", 20260, "End of SQL command expected, but '(' found at line 1, column 24"},
      {"UPDATE t SET (Owner) = (SELECT 1 FROM u), Name = 'x'", 20260,
       "End of SQL command expected, but ',' found at line 1, column 41"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string message;
    EXPECT_EQ(ErrorOf(c.Text, &message), c.Code);
    EXPECT_EQ(message, testutil::WithCode(c.Message, c.Code));
  }
  EXPECT_EQ(Count("WHERE Owner = 1"), "100");
}

TEST_F(SQLDataChangeRows, AFieldWithoutAColumnOfTheSubqueryFailsAndChangesNothing) {
  std::string message;
  EXPECT_EQ(ErrorOf("UPDATE t SET (Owner, Name) = (SELECT Owner FROM u WHERE Owner = 5) WHERE Idx <= 10", &message),
            30359);
  EXPECT_EQ(message, testutil::WithCode("Value is Null", 30359));
  EXPECT_EQ(Processor->GetCommand()->RowsAffected, 0);
  EXPECT_EQ(Count("WHERE Owner = 5"), "100");
}

// --- INSERT ... SELECT ----------------------------------------------------------------------

TEST_F(SQLDataChangeRows, InsertSelectConvertsEachColumnToItsTargetField) {
  Run("CREATE TABLE n (ID AUTOINC, Code VARCHAR(10), Num INTEGER, Body WIDEMEMO, PRIMARY KEY (ID))");
  // A number into text, text into a number and text into a wide memo.
  EXPECT_EQ(Affected("INSERT INTO n (Code, Num, Body) SELECT Idx, '4' + CAST(Owner AS VARCHAR(2)), Name FROM t "
                     "WHERE Idx IN (5, 16) ORDER BY Idx DESC"),
            2);
  EXPECT_EQ(Rows("SELECT ID, Code, Num, Body FROM n"), (TRows{"1,16,46,n16", "2,5,45,n5"}));
}

TEST_F(SQLDataChangeRows, AFailingInsertSelectWritesNothingAndDropsItsCopy) {
  // 1010 down to 1001 go in, then 1000 collides with a record of t.
  EXPECT_TRUE(Fails("INSERT INTO t SELECT Idx + 10, Owner, Name FROM t WHERE Idx > 985 ORDER BY Idx DESC"));
  EXPECT_EQ(Processor->GetCommand()->RowsAffected, 0);
  EXPECT_EQ(Count(""), "1000");
  // More columns than fields named: the last one has nowhere to go.
  EXPECT_TRUE(Fails("INSERT INTO t (Idx, Name) SELECT Idx + 2000, Name, Owner FROM t WHERE Idx <= 3"));
  EXPECT_EQ(Count(""), "1000");
  EXPECT_EQ(InsertCopies(), 0);
  EXPECT_EQ(Affected("INSERT INTO t SELECT Idx + 1000, Owner, Name FROM t WHERE Idx > 985"), 15);
  EXPECT_EQ(InsertCopies(), 0);
}

TEST_F(SQLDataChangeRows, InsertSelectWithinATransactionIsUndoneByRollback) {
  Run("START TRANSACTION");
  EXPECT_EQ(Affected("INSERT INTO t SELECT Idx + 1000, Owner, Name FROM t WHERE Owner = 4"), 100);
  EXPECT_EQ(Count(""), "1100");
  Run("ROLLBACK");
  EXPECT_EQ(Count(""), "1000");
  Run("START TRANSACTION");
  EXPECT_EQ(Affected("INSERT INTO u (Owner, Title) (SELECT Owner + 10, Name FROM t WHERE Idx <= 2)"), 2);
  Run("COMMIT");
  EXPECT_EQ(Rows("SELECT Owner, Title FROM u WHERE Owner >= 10"), (TRows{"11,n1", "12,n2"}));
}

// --- another database file ----------------------------------------------------------------

class SQLDataChangeOtherFile : public SQLDataChangeRows {
protected:
  // A file at Other under Password with its own t of 5 records and u.
  void MakeOther(const std::string& Password) {
    CreateFile(Other, Password);
    auto database = this->maintest::TEngineFixture::Database("Other", Other, Password);
    database->Open();
    querytest::MakeQueryTables("Other", 5);
  }
  std::string In(const std::string& Table, const std::string& Password = "pw") {
    return "'" + Other + "'." + Table + (Password.empty() ? "" : " PASSWORD '" + Password + "'");
  }
  bool FileHolds(const std::string& Text) {
    const std::vector<uint8_t> bytes = testutil::ReadFileBytes(Other);
    std::string wide;
    for (char c : Text) wide += std::string{c, '\0'};
    const std::string all(bytes.begin(), bytes.end());
    return all.find(Text) != std::string::npos || all.find(wide) != std::string::npos;
  }

  std::string Other = Dir / "other.vqx";
};

TEST_F(SQLDataChangeOtherFile, EachCommandChangesTheTableOfTheFileNamed) {
  MakeOther("pw");
  EXPECT_EQ(Affected("INSERT INTO " + In("t") + " (Idx, Name) VALUES (6, 'six')"), 1);
  // Read from the query's database, written into the other file.
  EXPECT_EQ(Affected("INSERT INTO " + In("t") + " SELECT Idx + 100, Owner, Name FROM t WHERE Idx <= 2"), 2);
  EXPECT_EQ(Affected("UPDATE " + In("t") + " SET Owner = 0 WHERE Idx > 100"), 2);
  EXPECT_EQ(Affected("UPDATE " + In("t") + " SET (Name) = (SELECT Title FROM u WHERE Owner = 4) WHERE Idx = 4"), 1);
  EXPECT_EQ(Affected("DELETE FROM " + In("t") + " WHERE Idx < 3"), 2);
  EXPECT_EQ(Rows("SELECT Idx, Owner, Name FROM " + In("t")),
            (TRows{"3,3,n3", "4,4,owner 4", "5,5,n5", "6,NULL,six", "101,0,n1", "102,0,n2"}));
  // The query's own tables are untouched.
  EXPECT_EQ(Count(""), "1000");
  EXPECT_EQ(Count("WHERE Idx > 1000 OR Idx < 3"), "2");
}

TEST_F(SQLDataChangeOtherFile, ATableDefinedInTheFileIsFilledThere) {
  MakeOther("pw");
  Run("CREATE TABLE " + In("n") + " (A INTEGER, B VARCHAR(10))");
  EXPECT_EQ(Affected("INSERT INTO " + In("n") + " VALUES (1, 'one'), (2, 'two')"), 2);
  EXPECT_EQ(Rows("SELECT A, B FROM " + In("n")), (TRows{"1,one", "2,two"}));
  EXPECT_EQ(ErrorOf("SELECT * FROM n"), 10303);
}

TEST_F(SQLDataChangeOtherFile, AWrongOrMissingPasswordWritesNothing) {
  MakeOther("pw");
  for (const std::string& password : {std::string("nope"), std::string()}) {
    SCOPED_TRACE(password);
    EXPECT_TRUE(Fails("INSERT INTO " + In("t", password) + " (Idx) VALUES (7)"));
    EXPECT_TRUE(Fails("DELETE FROM " + In("t", password)));
  }
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM " + In("t")), TRows{"5"});
}

TEST_F(SQLDataChangeOtherFile, WhatIsWrittenIntoAnEncipheredFileIsNotInItsBytes) {
  // The same rows in a file without password show in its bytes.
  for (const std::string& password : {std::string(), std::string("pw")}) {
    SCOPED_TRACE(password);
    Other = Dir / ("other" + password + ".vqx");
    MakeOther(password);
    Run("CREATE TABLE " + In("n", password) + " (B VARCHAR(20))");
    Run("INSERT INTO " + In("n", password) + " VALUES ('Zebra42Quagga')");
    Run("INSERT INTO " + In("t", password) + " (Idx, Name) VALUES (9, 'Okapi17Ibex')");
    EXPECT_EQ(FileHolds("Zebra42Quagga"), password.empty());
    EXPECT_EQ(FileHolds("Okapi17Ibex"), password.empty());
  }
}

}  // namespace
}  // namespace kdr
