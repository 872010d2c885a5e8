// Tests of the query component's count of changed rows over real data-change
// commands on a table of five records: a DELETE without WHERE, the sum over
// the commands of one text, and Open on an UPDATE, which runs it and fails
// with 20001.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRQuery.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/query/KDRSQLQueryTestUtil.h"

namespace kdr {
namespace {

// Checks the count of changed rows together with the records each command leaves behind. The
// fixture fills the table through Exec, which runs a text on the shared query Q and returns that
// query's count. Rows reads the table back through a second query, so a test can look at the data
// between steps on Q.
class QueryRowsAffected : public querytest::TQueryComponentFixture {
protected:
  QueryRowsAffected() : TQueryComponentFixture(1) {}
  void SetUp() override {
    TQueryComponentFixture::SetUp();
    Exec("CREATE TABLE five (ID INTEGER, Name VARCHAR(20));\r\n"
         "INSERT INTO five VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')");
  }
  int32_t Exec(const std::string& Text) {
    Q->SetSQLText(Text);
    Q->ExecSQL();
    return Q->GetRowsAffected();
  }
  std::string Rows(const std::string& Text) {
    // A query of its own leaves Q's text, parameters and prepared state as the test set them.
    auto reader = NewQuery();
    reader->SetSQLText(Text);
    reader->Open();
    std::string rows;
    // Records are joined by semicolons without a trailing one; an empty table gives an empty
    // string.
    for (const std::string& row : querytest::ReadRows(*reader)) rows += (rows.empty() ? "" : ";") + row;
    return rows;
  }
};

TEST_F(QueryRowsAffected, EachTextCountsTheRowsOfAllItsCommands) {
  struct TCase {
    const char* Text;
    int32_t RowsAffected;
    const char* RowsAfter;
  } cases[] = {
      {"UPDATE five SET Name = 'x' WHERE ID > 3", 2, "1,a;2,b;3,c;4,x;5,x"},
      {"DELETE FROM five WHERE ID = 9", 0, "1,a;2,b;3,c;4,x;5,x"},
      {"DELETE FROM five", 5, ""},
      {"INSERT INTO five VALUES (7, 'g'), (8, 'h');\r\nDELETE FROM five WHERE ID = 7;\r\nSELECT * FROM five", 3,
       "8,h"},
  };
  // The cases share one table, so their order matters: the last starts from the table the third
  // emptied, and its 2 inserts plus 1 delete make 3, the SELECT adding nothing.
  for (const TCase& c : cases) {
    EXPECT_EQ(Exec(c.Text), c.RowsAffected) << c.Text;
    EXPECT_EQ(Rows("SELECT ID, Name FROM five"), c.RowsAfter) << c.Text;
  }
}

TEST_F(QueryRowsAffected, APreparedDeleteKeepsItsCountAfterUnPrepare) {
  Q->SetSQLText("DELETE FROM five WHERE ID <= :n");
  Q->ParamByName("n").SetAsInteger(2);
  Q->Prepare();
  EXPECT_EQ(Q->GetRowsAffected(), 0);
  Q->ExecSQL();
  EXPECT_EQ(Q->GetRowsAffected(), 2);
  // Records 1 and 2 are already gone, so ID <= 4 now removes only 3 and 4: the count is 2 for this
  // run, not a running total of 4.
  Q->ParamByName("n").SetAsInteger(4);
  Q->ExecSQL();
  EXPECT_EQ(Q->GetRowsAffected(), 2);
  Q->UnPrepare();
  EXPECT_EQ(Q->GetRowsAffected(), 2);
  EXPECT_EQ(Rows("SELECT ID FROM five"), "5");
}

TEST_F(QueryRowsAffected, OpenOnAnUpdateRunsItAndFails20001) {
  Q->SetSQLText("UPDATE five SET Name = 'z' WHERE ID = 1");
  EXPECT_EQ(testutil::NativeErrorOf([&] { Q->Open(); }), 20001);
  EXPECT_FALSE(Q->GetActive());
  EXPECT_FALSE(Q->GetPrepared());
  // The failed Open still leaves the count of the one record it changed.
  EXPECT_EQ(Q->GetRowsAffected(), 1);
  EXPECT_EQ(Rows("SELECT Name FROM five WHERE ID = 1"), "z");
}

}  // namespace
}  // namespace kdr
