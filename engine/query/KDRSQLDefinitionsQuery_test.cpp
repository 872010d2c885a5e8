// The definition and transaction commands run by the query component: its
// ExecSQL defines a table that its Open then reads, and a transaction started
// by one text is ended by a later one on the query's database component.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRQuery.h"
#include "engine/query/KDRSQLQueryTestUtil.h"

namespace kdr {
namespace {

using querytest::TRows;

class QueryDefinitions : public querytest::TQueryComponentFixture {
protected:
  QueryDefinitions() : TQueryComponentFixture(50) {}
};

TEST_F(QueryDefinitions, ATextDefinesATableThatTheNextOneReads) {
  Exec("CREATE TABLE n (ID AUTOINC, NAME VARCHAR(50) NOT NULL DEFAULT 'x', PRIMARY KEY (ID))");
  EXPECT_EQ(Q->GetRowsAffected(), 0);
  EXPECT_EQ(OpenRows("SELECT COUNT(*) FROM n"), TRows({"0"}));
  Exec("DROP TABLE n; DROP TABLE n");
  EXPECT_EQ(testutil::NativeErrorOf([&] { OpenRows("SELECT * FROM n"); }), 10303);
}

TEST_F(QueryDefinitions, TheTransactionBelongsToTheQuerysDatabase) {
  Exec("START TRANSACTION");
  EXPECT_TRUE(Database->GetInTransaction());
  Exec("TRUNCATE u");
  Exec("ROLLBACK");
  EXPECT_FALSE(Database->GetInTransaction());
  EXPECT_EQ(OpenRows("SELECT COUNT(*) FROM u"), TRows({"10"}));
  Exec("START TRANSACTION; TRUNCATE u; COMMIT");
  EXPECT_EQ(OpenRows("SELECT COUNT(*) FROM u"), TRows({"0"}));
}

}  // namespace
}  // namespace kdr
