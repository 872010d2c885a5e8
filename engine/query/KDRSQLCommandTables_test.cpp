// Tests of the opening of a command's tables: a table of another database
// file with its password, a table of the query's own database, memory
// tables, the settings taken from the query's database component, and the
// release of both components.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/dataset/KDRUIHooks.h"
#include "engine/query/KDRSQLCommand.h"
#include "engine/query/KDRSQLSelect.h"
#include "engine/query/KDRSQLTestUtil.h"

namespace kdr {
namespace {

// Checks what OpenExternalTable puts into the table and database components it makes, and that
// nothing connects until the table is opened. SetUp ties the query object to the base's note
// database and the default session; the tests then pass Table and a database pointer as outputs
// and inspect them. Where release matters, the session's database count is compared before and
// after. Some tests never create the second file, since they read only component properties.
struct CommandTables : datasettest::TNoteBaseFixture {
  void SetUp() override {
    datasettest::TNoteBaseFixture::SetUp();
    Query.DatabaseName = "Notes";
    Query.SessionName = DefaultSession()->GetSessionName();
  }
  // A second database file with Count notes in "data", under Password.
  void MakeOtherFile(int32_t Count, const std::string& Password) {
    // The component that fills the file is local and gone on return, so it does not hold the file
    // when a test opens it.
    CreateFile(OtherFile, Password);
    auto other = maintest::TEngineFixture::Database("maker", OtherFile, Password);
    other->Open();
    datasettest::CreateNotes(other->GetHandle(), Count);
  }

  // Evaluated while the fixture is constructed, before SetUp, from the base's Dir. This is only
  // the path; the file appears when MakeOtherFile runs.
  std::string OtherFile = Dir / "other.vqx";
  testutil::TSQLTestQuery Query;
  std::unique_ptr<TKDRTable> Table;
  std::unique_ptr<TKDRDatabase> TempDB;
};

TEST_F(CommandTables, ATableOfAnotherFileOpensWithItsPasswordOnlyWhenTheTableOpens) {
  MakeOtherFile(7, "pw");
  // Taken after MakeOtherFile, so the increase checked below comes from OpenExternalTable alone.
  const int32_t databases = DefaultSession()->GetDatabaseCount();
  // The names of the copy statement's FROM entry.
  testutil::TParsedSQL parsed =
      testutil::ParseSQL("SELECT * INTO data FROM '" + OtherFile + "'.data PASSWORD 'pw' WHERE Idx>=4 AND Idx<=6");
  // Refers into parsed, which has to stay alive while the names are read.
  const TKDRTableReference& from = *parsed.Select().FromTables[0];
  TKDRSQLCommand::OpenExternalTable(&Query, from.DatabaseName, from.TableName, from.Password, from.InMemory, Table,
                                    TempDB);
  ASSERT_NE(Table, nullptr);
  ASSERT_NE(TempDB, nullptr);
  EXPECT_EQ(DefaultSession()->GetDatabaseCount(), databases + 1);
  const std::string& name = TempDB->GetDatabaseName();
  // "TEMP_DB" has 7 characters and a GUID in braces 38: 32 hex digits, 4 hyphens and 2 braces, 45
  // in all.
  ASSERT_EQ(name.size(), 7u + 38u);
  EXPECT_EQ(name.substr(0, 8), "TEMP_DB{");
  EXPECT_EQ(name.back(), '}');
  EXPECT_EQ(TempDB->GetDatabaseFileName(), OtherFile);
  EXPECT_EQ(TempDB->GetPassword(), "pw");
  EXPECT_TRUE(TempDB->GetSilentMode());
  EXPECT_EQ(Table->GetDatabaseName(), name);
  EXPECT_EQ(Table->GetTableName(), "data");
  EXPECT_EQ(Table->GetSessionName(), Query.SessionName);
  EXPECT_FALSE(Table->GetInMemory());
  // Nothing is opened yet.
  EXPECT_FALSE(TempDB->GetConnected());
  EXPECT_FALSE(Table->GetActive());

  Table->Open();
  EXPECT_TRUE(TempDB->GetConnected());
  // All 7 notes, although the statement selects Idx 4 to 6: only the names of the FROM entry were
  // passed on, so no condition applies here.
  EXPECT_EQ(Table->GetRecordCount(), 7);

  TKDRSQLCommand::CloseExternalTable(Table, TempDB);
  EXPECT_EQ(Table, nullptr);
  EXPECT_EQ(TempDB, nullptr);
  // Destroying the component also takes it out of the session.
  EXPECT_EQ(DefaultSession()->GetDatabaseCount(), databases);
}

TEST_F(CommandTables, AWrongPasswordFailsAtOpenWithoutAPrompt) {
  MakeOtherFile(2, "pw");
  int32_t prompts = 0;
  TKDRUIHooks hooks;
  // The hook declines, so the open would fail whether or not it was asked; only the counter shows
  // that no prompt was made.
  hooks.RequestPassword = [&](const std::string&, std::string&) {
    ++prompts;
    return false;
  };
  KDRSetUIHooks(hooks);
  TKDRSQLCommand::OpenExternalTable(&Query, OtherFile, "data", "wrong", false, Table, TempDB);
  EXPECT_ANY_THROW(Table->Open());
  EXPECT_FALSE(Table->GetActive());
  EXPECT_FALSE(TempDB->GetConnected());
  EXPECT_EQ(prompts, 0);
  // A missing file also surfaces only at the open.
  std::unique_ptr<TKDRTable> missing;
  // Separate pointers, because Table and TempDB still hold the pair from the wrong password.
  std::unique_ptr<TKDRDatabase> missingDB;
  TKDRSQLCommand::OpenExternalTable(&Query, Dir / "none.vqx", "data", "", false, missing, missingDB);
  EXPECT_ANY_THROW(missing->Open());
}

TEST_F(CommandTables, ATableOfTheQuerysDatabaseLeavesTheTemporaryComponentUnused) {
  MakeNotes(4);
  TKDRSQLCommand::OpenExternalTable(&Query, "", "data", "", false, Table, TempDB);
  EXPECT_EQ(Table->GetDatabaseName(), "Notes");
  Table->Open();
  EXPECT_EQ(Table->GetRecordCount(), 4);
  // A database component is made even without a file name, but the table resolves "Notes" through
  // the session and never connects it.
  EXPECT_FALSE(TempDB->GetConnected());
  Table->Close();
}

TEST_F(CommandTables, MemoryTablesFollowTheFlagOrTheQuery) {
  struct Case {
    bool Flag, QueryInMemory, Expected;
  };
  // Both off, then each one alone: either the flag or the query's setting is enough.
  for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    Query.InMemory = c.QueryInMemory;
    TKDRSQLCommand::OpenExternalTable(&Query, "", "t", "", c.Flag, Table, TempDB);
    EXPECT_EQ(Table->GetInMemory(), c.Expected) << c.Flag << c.QueryInMemory;
    // A memory table reports "MEMORY" as its database, in place of the query's "Notes" passed to
    // it.
    EXPECT_EQ(Table->GetDatabaseName(), c.Expected ? "MEMORY" : "Notes");
    TKDRSQLCommand::CloseExternalTable(Table, TempDB);
  }
}

TEST_F(CommandTables, SettingsComeFromTheQuerysDatabaseComponent) {
  MakeNotes(1);
  Database->Close();
  Database->SetMultiUser(true);
  Database->SetDisableTempFiles(true);
  // A real dataset is needed here, opened so that it has a database component, which the assertion
  // below confirms; the fixture's Query has none to copy from.
  auto query = NewDataSet("data");
  query->Open();
  ASSERT_EQ(query->GetDatabase(), Database.get());
  // OtherFile does not exist in this test; that does no harm as the table is never opened.
  TKDRSQLCommand::OpenExternalTable(query.get(), OtherFile, "data", "", false, Table, TempDB);
  EXPECT_TRUE(TempDB->GetMultiUser());
  EXPECT_TRUE(TempDB->GetDisableTempFiles());
  EXPECT_EQ(Table->GetDatabaseName(), TempDB->GetDatabaseName());
  query->Close();
  // Without a database component the defaults stay.
  TKDRSQLCommand::OpenExternalTable(&Query, OtherFile, "data", "", false, Table, TempDB);
  EXPECT_FALSE(TempDB->GetMultiUser());
  EXPECT_FALSE(TempDB->GetDisableTempFiles());
}

// Both calls name the same file, yet each pair gets its own generated name, so the components can
// be in one session together.
TEST_F(CommandTables, EveryTableGetsADatabaseOfItsOwn) {
  std::unique_ptr<TKDRTable> second;
  std::unique_ptr<TKDRDatabase> secondDB;
  TKDRSQLCommand::OpenExternalTable(&Query, OtherFile, "a", "", false, Table, TempDB);
  TKDRSQLCommand::OpenExternalTable(&Query, OtherFile, "b", "", false, second, secondDB);
  EXPECT_NE(TempDB->GetDatabaseName(), secondDB->GetDatabaseName());
  EXPECT_NE(second->GetDatabaseName(), Table->GetDatabaseName());
}

TEST_F(CommandTables, AFromEntryFreesItsDatabaseComponent) {
  const int32_t databases = DefaultSession()->GetDatabaseCount();
  {
    TKDRTableReference ref;
    TKDRSQLCommand::OpenExternalTable(&Query, OtherFile, "data", "", false, Table, ref.ExternalDBToFree);
    // With the table gone the count is still one higher, which shows that the FROM entry owns the
    // database; leaving the block then frees it.
    Table.reset();
    EXPECT_EQ(DefaultSession()->GetDatabaseCount(), databases + 1);
  }
  EXPECT_EQ(DefaultSession()->GetDatabaseCount(), databases);
}

}  // namespace
}  // namespace kdr
