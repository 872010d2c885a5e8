// The transaction commands: their parse errors, and a transaction of the
// query's database component that a later command of the same text commits
// or rolls back.
#include "engine/query/KDRSQLTransactions.h"

#include <gtest/gtest.h>

#include "engine/query/KDRSQLQueryTestUtil.h"

namespace kdr {
namespace {

using querytest::TRows;
using testutil::ParseErrorOf;

// Checks the transaction commands first as parsed objects, without a database, and then by running
// them through the query fixture. The run tests change table u inside a transaction and count its
// rows afterwards, so they see whether the change was kept or undone, while GetInTransaction shows
// whether the database component left the transaction.
TEST(SQLTransactionParse, ErrorsAndFlush) {
  const struct {
    const char* Text;
    int32_t Code;
    const char* Message;
  } cases[] = {
      {"START", 30459, "Unexpected end of SQL command found at line 1, column 1"},
      {"START WORK", 30460, "Token 'TRANSACTION' expected, but 'WORK' found at line 1, column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string message;
    EXPECT_EQ(ParseErrorOf(c.Text, &message), c.Code);
    EXPECT_EQ(message, testutil::WithCode(c.Message, c.Code));
  }
  EXPECT_TRUE(dynamic_cast<TKDRSQLCommit&>(*testutil::ParseSQL("COMMIT WORK FLUSH").Command).FFlush);
  EXPECT_FALSE(dynamic_cast<TKDRSQLCommit&>(*testutil::ParseSQL("COMMIT WORK").Command).FFlush);
  EXPECT_NE(dynamic_cast<TKDRSQLRollback*>(testutil::ParseSQL("ROLLBACK WORK").Command.get()), nullptr);
}

// Adds to the query fixture a write made through a table component instead of an SQL command. Such
// a row can only follow the transaction if that belongs to the database component and not to the
// query that ran START TRANSACTION.
struct SQLTransactions : querytest::TQueryFixture {
  // Appends one record to u inside whatever transaction the base has open.
  void AppendOwner(int32_t Owner) {
    auto u = querytest::NewTable("Notes", "u");
    u->Open();
    u->Append();
    u->FieldByName("Owner")->SetAsInteger(Owner);
    u->FieldByName("Title")->SetAsString("new");
    u->Post();
    u->Close();
  }
};

TEST_F(SQLTransactions, RollbackUndoesAndCommitKeeps) {
  Run("START TRANSACTION");
  EXPECT_TRUE(Database->GetInTransaction());
  AppendOwner(50);
  Run("ROLLBACK");
  EXPECT_FALSE(Database->GetInTransaction());
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM u WHERE Owner = 50"), TRows({"0"}));

  Run("START TRANSACTION");
  // A different owner number from the first half keeps the two counts apart: 50 must be gone and
  // 51 must stay.
  AppendOwner(51);
  Run("COMMIT WORK FLUSH");
  EXPECT_FALSE(Database->GetInTransaction());
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM u WHERE Owner = 51"), TRows({"1"}));
}

TEST_F(SQLTransactions, ATransactionSpansTheCommandsOfOneText) {
  // The third command has to close what the first one opened, so the text must go on past the DROP
  // TABLE between them.
  Run("START TRANSACTION; DROP TABLE nosuch; COMMIT");
  EXPECT_FALSE(Database->GetInTransaction());
  Run("START TRANSACTION; TRUNCATE u; ROLLBACK");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM u"), TRows({"10"}));
}

TEST_F(SQLTransactions, TheDatabaseComponentRefusesWhatItCannotDo) {
  Run("START TRANSACTION");
  try {
    Run("START TRANSACTION");
    ADD_FAILURE() << "a second transaction was started";
  } catch (const plat::Exception& e) {
    EXPECT_EQ(e.GetMessage(), "Database is already within a transaction");
  }
  // The refused second START must leave the first transaction open, or this COMMIT would fail.
  // After it no transaction is left, which is what the next two commands run into.
  Run("COMMIT");
  EXPECT_EQ(ErrorOf("COMMIT"), 20229);
  EXPECT_EQ(ErrorOf("ROLLBACK"), 20229);
}

}  // namespace
}  // namespace kdr
