// Tests of the local session: which sessions share a database core, the
// built-in databases, creating a file that is open, a second password on an
// encrypted open file, mixed single- and multi-user use, transactions; and the
// engine's start and stop, which own the built-in databases.
#include "engine/dataset/KDRLocalEngineSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/dataset/KDRLocalEngineStart.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRMemEngine.h"
#include "engine/tables/KDRTempEngine.h"

namespace kdr {
namespace {

using localtest::RaisedCode;
using localtest::TFileSession;

// Exercises TKDRLocalSession against real files in a temporary folder and watches the shared list
// to see when database cores appear, are shared and go. The fixture creates one file per test;
// sessions then connect, and the tests compare core pointers, session counts and raised codes,
// where 0 means that nothing was raised. The last test works on the engine itself, stopping and
// starting it, and leaves it running for whatever test follows.
bool Listed(TKDRDatabaseData* Database) {
  const std::vector<TKDRDatabaseData*> items = KDRSharedDatabaseDataList->GetItems();
  return std::find(items.begin(), items.end(), Database) != items.end();
}

struct LocalSession : ::testing::Test {
  // Declared before file, whose initial value is built from it.
  testutil::TempDir dir;
  std::string file = dir / "notes.qbx";
  void SetUp() override {
    localtest::StartEngine();
    // CreateDatabase leaves its session disconnected and its core freed, so a test starts with the
    // file on disk and no core open on it.
    TFileSession(file).CreateDatabase();
  }
};

TEST_F(LocalSession, SingleUserSessionsOnOneFileShareOneCoreWhateverTheLetterCase) {
  TFileSession first(file);
  std::string shouted = file;
  // Only the part after the folder is upper-cased, "notes.qbx" becoming "NOTES.QBX". The second
  // session finds the first one's core by the upper-cased key, so no file of the changed name has
  // to exist.
  std::transform(shouted.begin() + static_cast<std::ptrdiff_t>(dir.Path().size()), shouted.end(),
                 shouted.begin() + static_cast<std::ptrdiff_t>(dir.Path().size()), ::toupper);
  TFileSession second(shouted);
  first.SetConnected(true);
  second.SetConnected(true);
  ASSERT_NE(first.GetDatabaseData(), nullptr);
  EXPECT_EQ(first.GetDatabaseData(), second.GetDatabaseData());
  TKDRDiskDatabaseData* core = first.Database();
  EXPECT_EQ(core->GetSessionList().size(), 2u);
  second.SetConnected(false);
  EXPECT_FALSE(second.GetConnected());
  // One session is still connected, so the core has to stay listed and open.
  EXPECT_TRUE(Listed(core));
  EXPECT_TRUE(core->GetIsOpened());
  first.SetConnected(false);
  // The core is freed by now; Listed compares the address only, and core must not be dereferenced
  // any more.
  EXPECT_FALSE(Listed(core));
}

TEST_F(LocalSession, MultiUserSessionsOfOtherSessionNamesHaveCoresOfTheirOwn) {
  TFileSession a(file, true), b(file, true);
  // The session name is part of the key, so "two" does not match the core made for "one" although
  // the file is the same.
  a.SetSessionName("one");
  b.SetSessionName("two");
  a.SetConnected(true);
  b.SetConnected(true);
  EXPECT_NE(a.GetDatabaseData(), b.GetDatabaseData());
  EXPECT_NE(a.GetSessionID(), b.GetSessionID());
}

TEST_F(LocalSession, OnlyTheExactNamesMemoryAndTempChooseTheBuiltInDatabases) {
  struct TCase {
    const char* Name;
    TKDRDatabaseData* Expected;
  };
  // The pointers are read here, after SetUp has started the engine; before that they could be nil
  // or belong to an earlier start.
  for (const TCase& c : {TCase{"MEMORY", KDRMemoryDatabase}, TCase{"TEMP", KDRTemporaryDatabase}}) {
    TFileSession session(file);
    session.SetDatabaseName(c.Name);
    session.SetConnected(true);
    EXPECT_EQ(session.GetDatabaseData(), c.Expected) << c.Name;
    EXPECT_EQ(session.GetSessionID(), 0);
    session.SetConnected(false);
    EXPECT_FALSE(session.GetConnected());
    // Only disk cores are freed when their last session leaves, so the built-in ones stay listed
    // with no session.
    EXPECT_TRUE(Listed(c.Expected)) << "the built-in database stays";
  }
  // In lower case the name is that of a file.
  TFileSession lower(file);
  // The comparison with "MEMORY" is exact, so this session falls back to the key of its file name
  // and gets a disk core.
  lower.SetDatabaseName("memory");
  lower.SetConnected(true);
  EXPECT_NE(lower.GetDatabaseData(), KDRMemoryDatabase);
  EXPECT_NE(lower.Database(), nullptr);
}

TEST_F(LocalSession, CreatingAFileThatIsOpenIsRefusedAndLeavesTheOtherConnected) {
  TFileSession open(file);
  open.SetConnected(true);
  TFileSession creator(file);
  // The existing core is found before a new one is made, so the refusal does not touch the open
  // file.
  EXPECT_EQ(RaisedCode([&] { creator.CreateDatabase(); }), 20092);
  EXPECT_FALSE(creator.GetConnected());
  EXPECT_TRUE(open.GetConnected());
  EXPECT_TRUE(open.Database()->GetIsOpened());
  // A new file leaves no core behind.
  const size_t before = KDRSharedDatabaseDataList->GetItems().size();
  // The core made for the creation is taken out of the list again, which brings the count back to
  // what it was.
  TFileSession(dir / "other.qbx").CreateDatabase();
  EXPECT_EQ(KDRSharedDatabaseDataList->GetItems().size(), before);
}

TEST_F(LocalSession, ASecondPasswordOnAnOpenEncryptedFileIsRefused) {
  const std::string secret = dir / "secret.qbx";
  TKDRPassword password{"quill secret", TKDRCryptoAlgorithm::craTwofish_128};
  TFileSession(secret, false, password, 2048).CreateDatabase();
  TFileSession owner(secret, false, password);
  owner.SetConnected(true);
  // Differs from the right password only in the capital S, so the comparison has to respect letter
  // case.
  TFileSession wrong(secret, false, TKDRPassword{"quill Secret", TKDRCryptoAlgorithm::craTwofish_128});
  EXPECT_EQ(RaisedCode([&] { wrong.SetConnected(true); }), 20298);
  // Not left connected to the file's data.
  EXPECT_FALSE(wrong.GetConnected());
  // The wrong session joins the shared core before its password is compared, so the count shows
  // that it was taken out again and the owner was not.
  EXPECT_EQ(owner.Database()->GetSessionList().size(), 1u);
  // The right password connects and takes the file's settings.
  TFileSession right(secret, false, TKDRPassword{"quill secret", TKDRCryptoAlgorithm::craNone}, 4096);
  // Only the password text has to match. The other settings given here are overwritten by the
  // core's on connecting: page size 4096 becomes 2048, pages per extent 1 becomes 8, the session
  // limit 3 becomes 16, and craNone becomes the file's algorithm.
  right.SetPageCountInExtent(1);
  right.SetMaxSessionCount(3);
  right.SetConnected(true);
  EXPECT_EQ(right.GetPageSize(), 2048);
  EXPECT_EQ(right.GetPageCountInExtent(), 8);
  EXPECT_EQ(right.GetMaxSessionCount(), 16);
  EXPECT_EQ(right.GetPassword()->CryptoAlgorithm, TKDRCryptoAlgorithm::craTwofish_128);
}

TEST_F(LocalSession, SingleAndMultiUserSessionsDoNotMixOnOneCore) {
  TFileSession single(file);
  single.SetConnected(true);
  TFileSession multi(file, true);
  // Both sessions have the same key and reach the same core, which refuses the second. The failed
  // connect does not free that core, because the single-user session still uses it.
  EXPECT_EQ(RaisedCode([&] { multi.SetConnected(true); }), 20235);
  EXPECT_FALSE(multi.GetConnected());
  EXPECT_EQ(single.Database()->GetSessionList().size(), 1u);
}

TEST_F(LocalSession, CommitAndRollbackNeedATransaction) {
  TFileSession session(file);
  session.SetConnected(true);
  // Connected but with no transaction started, so the session raises before it calls the core.
  EXPECT_EQ(RaisedCode([&] { session.Rollback(); }), 20229);
  EXPECT_EQ(RaisedCode([&] { session.Commit(false); }), 20229);
  session.StartTransaction();
  EXPECT_EQ(RaisedCode([&] { session.Commit(true); }), 0);
  EXPECT_FALSE(session.GetInTransaction());
  session.StartTransaction();
  session.Rollback();
  EXPECT_FALSE(session.GetInTransaction());
}

TEST_F(LocalSession, AFailedConnectLeavesNoCoreBehind) {
  TFileSession missing(dir / "missing.qbx");
  // Counted before the attempt, since connecting first adds a core to the list and only then fails
  // on the absent file.
  const size_t before = KDRSharedDatabaseDataList->GetItems().size();
  EXPECT_NE(RaisedCode([&] { missing.SetConnected(true); }), 0);
  EXPECT_FALSE(missing.GetConnected());
  EXPECT_EQ(KDRSharedDatabaseDataList->GetItems().size(), before);
}

TEST_F(LocalSession, TheTableListOfADisconnectedSessionLeavesItDisconnected) {
  {
    TFileSession session(file);
    session.SetConnected(true);
    TKDRFieldDefs fields;
    localtest::AddFieldDef(fields, "Idx", aftInteger);
    // The table is made in a block of its own; the session disconnects at its end, so the next one
    // reads the table from the file.
    localtest::TTableCursor(&session, "notes").CreateTable(&fields, nullptr, nullptr);
  }
  TFileSession open(file);
  open.SetConnected(true);
  TFileSession idle(file);
  std::vector<std::string> names;
  // The idle session shares its key with the open one and puts the question to that core without
  // joining its sessions, hence the count of 1 below.
  idle.GetTablesList(names);
  EXPECT_EQ(names, std::vector<std::string>{"notes"});
  EXPECT_TRUE(idle.TableExists("NOTES"));
  EXPECT_FALSE(idle.GetConnected());
  EXPECT_EQ(open.Database()->GetSessionList().size(), 1u);
}

// The shared list owns the built-in databases: stopping the engine frees
// them with their tables, and a new start makes new ones.
TEST(EngineStart, StopFreesTheBuiltInDatabasesAndStartMakesThemAgain) {
  localtest::StartEngine();
  localtest::TTableCursor cursor;
  cursor.FTableName = "scratch";
  // Puts a table into the temporary database, so that the empty list after the restart shows a new
  // database and not the old one kept.
  KDRTemporaryDatabaseData().FindOrCreateTableData(&cursor);
  EXPECT_EQ(KDRTemporaryDatabaseData().GetTableDataList().size(), 1u);
  KDRStopEngine();
  EXPECT_FALSE(KDREngineStarted());
  EXPECT_EQ(KDRMemoryDatabase, nullptr);
  // The list object itself outlives the stop; only its databases are gone.
  EXPECT_TRUE(KDRSharedDatabaseDataList->GetItems().empty());
  // The accessor raises while the engine is stopped, whereas the plain pointer above is just nil.
  EXPECT_EQ(RaisedCode([] { KDRMemoryDatabaseData(); }), 20007);
  KDRStopEngine();  // stopping again does nothing
  localtest::StartEngine();
  ASSERT_TRUE(KDREngineStarted());
  // The two are MEMORY and TEMP; no file is open in this test.
  EXPECT_EQ(KDRSharedDatabaseDataList->GetItems().size(), 2u);
  EXPECT_TRUE(KDRTemporaryDatabaseData().GetTableDataList().empty());
  EXPECT_EQ(KDRMemoryDatabaseData().GetDatabaseName(), "MEMORY");
  EXPECT_EQ(KDRTemporaryDatabaseData().GetDatabaseName(), "TEMP");
}

}  // namespace
}  // namespace kdr
