// The database component: opening with the password retry, the repair and
// conversion questions, the file's own settings after opening, the misuse
// errors, the file operations and transactions.
#include "engine/dataset/KDRMainDatabase.h"

#include <gtest/gtest.h>

#include "engine/dataset/KDRDBError.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"
#include "platform/Files.h"

namespace kdr {
namespace {

using namespace maintest;

// Each test makes its file with CreateFile, whose component is gone when it returns, and then
// opens that file with a component of its own. The UI hooks and the repair function are global.
// The fixture's TearDown clears both, so a test may leave them set.
class DatabaseComponent : public TEngineFixture {};

// --- passwords ------------------------------------------------------------------------------

TEST_F(DatabaseComponent, AWrongPasswordIsAskedAgainByTheEventOrTheHook) {
  const std::string File = Dir / "secret.vqx";
  CreateFile(File, "right");
  // Each row opens the file with the password "bad" first, and asked counts only the requests
  // after that. In "event tries twice", "bad" fails, the event gives "wrong", which fails too, and
  // then "right" opens the file, so asked is 2.
  struct Case {
    const char* name;
    bool silent;
    std::vector<std::string> eventAnswers;  // passwords the event gives, Continue true; "" ends with Continue false
    bool useEvent;
    std::vector<std::string> hookAnswers;  // passwords the dialog returns with OK; "" is Cancel
    bool opens;
    int asked;
  } cases[] = {
      {"silent, no event", true, {}, false, {"right"}, false, 0},
      {"event gives the right one", true, {"right"}, true, {}, true, 1},
      {"event gives up", false, {""}, true, {"right"}, false, 1},
      {"event tries twice", false, {"wrong", "right"}, true, {}, true, 2},
      {"dialog, right after one wrong", false, {}, false, {"wrong", "right"}, true, 2},
      {"dialog cancelled", false, {}, false, {""}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int Asked = 0;
    size_t HookAt = 0;
    TKDRUIHooks h;
    h.RequestPassword = [&](const std::string& Name, std::string& Pw) {
      EXPECT_EQ(Name, "");  // the dialog shows no name
      ++Asked;
      // Once the answers are used up the hook acts as Cancel, so a row cannot keep the retry going
      // for ever.
      const std::string Answer = HookAt < c.hookAnswers.size() ? c.hookAnswers[HookAt++] : "";
      Pw = Answer;
      return !Answer.empty();
    };
    KDRSetUIHooks(h);
    auto D = Database("secret", File, "bad");
    D->SetSilentMode(c.silent);
    size_t EventAt = 0;
    if (c.useEvent)
      D->OnPassword = [&](plat::TComponent* Sender, std::string& Pw, bool& Continue) {
        EXPECT_EQ(Sender, D.get());
        // Continue arrives as false, so a handler that returns without touching it gives up. The
        // row "event gives up" also has a right answer ready for the dialog, and its count of 1
        // shows that the dialog is not asked when an event is assigned.
        EXPECT_FALSE(Continue);
        ++Asked;
        const std::string Answer = EventAt < c.eventAnswers.size() ? c.eventAnswers[EventAt++] : "";
        if (Answer.empty()) return;
        Pw = Answer;
        Continue = true;
      };
    const int32_t Code = testutil::NativeErrorOf([&] { D->Open(); });
    // NativeErrorOf gives -1 when nothing was raised. 30445 is the wrong-password error, raised
    // after the last refusal.
    EXPECT_EQ(Code, c.opens ? -1 : 30445);
    EXPECT_EQ(D->GetConnected(), c.opens);
    EXPECT_EQ(D->GetHandle() != nullptr, c.opens);
    EXPECT_EQ(Asked, c.asked);
    if (c.opens) {
      // The component keeps the password that worked in place of the "bad" it was given.
      EXPECT_EQ(D->GetPassword(), "right");
    }
  }
}

// Passwords reach the file as code-page bytes. Converted without a check,
// every character outside the code page became "?", so "пароль" opened a
// base protected by "??????".
TEST_F(DatabaseComponent, APasswordOutsideTheCodePageIsRefused) {
  const std::string File = Dir / "q.vqx";
  // The password is six question marks, which is just what the six Cyrillic letters below would
  // become in an unchecked conversion.
  CreateFile(File, "??????");
  auto D = Database("q", File, "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C");
  D->SetSilentMode(true);
  EXPECT_EQ(testutil::NativeErrorOf([&] { D->Open(); }), 30491);
  EXPECT_FALSE(D->GetConnected());
  auto Maker = Database("new", Dir / "new.vqx", "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87");
  EXPECT_EQ(testutil::NativeErrorOf([&] { Maker->CreateDatabase(); }), 30491);
  // The check has to come before the file is created, or a refused password would leave a file
  // behind.
  EXPECT_FALSE(plat::FileExists(Dir / "new.vqx"));
  // A refused open leaves the component usable: with the password corrected, the same object opens
  // the file.
  D->SetPassword("??????");
  D->Open();
  EXPECT_TRUE(D->GetConnected());
}

// --- repair and conversion --------------------------------------------------------------

TEST_F(DatabaseComponent, AFileLeftUncleanIsRepairedWhenTheAnswerIsYes) {
  // The rows cover who decides. An assigned event answers in place of the question, silent mode
  // asks nobody and opens the file as it is, and a format as old as 2.5 gets a notice and is
  // converted whatever the event would say.
  struct Case {
    const char* name;
    double version;
    bool silent;
    int onNeedRepair;  // -1 not assigned, else its answer
    bool hookAnswer;
    bool repaired;
    std::vector<std::string> ui;
  } cases[] = {
      {"silent: opened as it is", 7.9, true, -1, true, false, {}},
      {"event says yes", 7.9, false, 1, false, true, {}},
      {"event says no", 7.9, false, 0, true, false, {}},
      {"question says yes", 7.9, false, -1, true, true, {"repair"}},
      {"question says no", 7.9, false, -1, false, false, {"repair"}},
      {"old format converts even with the event", 2.5, false, 0, false, true, {"old"}},
      {"old format in silent mode: opened as it is", 2.5, true, 1, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string File = Dir / "unclean.vqx";
    // All rows share one path, so the file of the row before has to go first.
    plat::DeleteFile(File);
    CreateFile(File);
    PatchHeader(File, c.version, 1);
    std::vector<std::string> Ui;
    TKDRUIHooks h;
    h.AskRepair = [&](const std::string& Name) {
      EXPECT_EQ(Name, "unclean");
      Ui.push_back("repair");
      return c.hookAnswer;
    };
    h.NoticeOldFormat = [&](const std::string&) { Ui.push_back("old"); };
    KDRSetUIHooks(h);
    int Repairs = 0;
    // Does no copying and only rewrites the header as version 7.9 with the clean state 2. The
    // component opens the file again after the repair, and that open needs a header that no longer
    // calls for one.
    KDRRegisterRepairDatabase([&](TKDRDatabase& Db) {
      ++Repairs;
      EXPECT_FALSE(Db.GetConnected());        // the handle is freed before the repair
      EXPECT_TRUE(Db.GetNoRequestAutoRepair());  // no questions inside it
      PatchHeader(Db.GetDatabaseFileName(), 7.9, 2);
      return std::string();
    });
    auto D = Database("unclean", File);
    D->SetSilentMode(c.silent);
    int Asked = 0;
    // With -1 the event stays unassigned, which is what sends the question to AskRepair.
    if (c.onNeedRepair >= 0)
      D->OnNeedRepair = [&](plat::TComponent*, bool& DoRepair) {
        EXPECT_FALSE(DoRepair);
        ++Asked;
        DoRepair = c.onNeedRepair == 1;
      };
    D->Open();
    EXPECT_TRUE(D->GetConnected());
    EXPECT_EQ(Repairs, c.repaired ? 1 : 0);
    EXPECT_EQ(Ui, c.ui);
    // The event counts as asked only when it is assigned, the component is not silent and the
    // version is at least 2.99. For the 2.5 row with answer 0 this gives 0, yet the file is
    // converted.
    EXPECT_EQ(Asked, c.onNeedRepair >= 0 && !c.silent && c.version >= 2.99 ? 1 : 0);
    // The flag that holds back questions is on only during the repair. Left on, it would silence
    // the question at the next unclean file.
    EXPECT_FALSE(D->GetNoRequestAutoRepair());
    D->Close();
  }
}

TEST_F(DatabaseComponent, AFailedRepairIsReportedAndLeavesTheComponentClosed) {
  const std::string File = Dir / "broken.vqx";
  CreateFile(File);
  PatchHeader(File, 7.9, 1);
  // The repair fails with 20199, but the caller of Open gets 20238 with a message that names the
  // support address.
  KDRRegisterRepairDatabase([](TKDRDatabase&) -> std::string { throw EKDRException(20199, "cannot copy"); });
  KDRSetSupportAddress("support@example.org");
  auto D = Database("broken", File);
  D->OnNeedRepair = [](plat::TComponent*, bool& DoRepair) { DoRepair = true; };
  std::string Message;
  EXPECT_EQ(testutil::NativeErrorOf([&] { D->Open(); }, &Message), 20238);
  EXPECT_NE(Message.find("Cannot convert database to the new format. Please contact support@example.org with this issue"),
            std::string::npos);
  EXPECT_FALSE(D->GetConnected());
  // The flag must be taken back when the repair throws as well, not only when it returns.
  EXPECT_FALSE(D->GetNoRequestAutoRepair());
  // The address is global and the fixture's TearDown does not touch it, so it is put back by hand
  // for the tests that follow.
  KDRSetSupportAddress("technical support");
}

TEST_F(DatabaseComponent, ARepairLogIsShown) {
  const std::string File = Dir / "logged.vqx";
  CreateFile(File);
  PatchHeader(File, 7.9, 1);
  std::vector<std::string> Shown;
  TKDRUIHooks h;
  h.AskRepair = [](const std::string&) { return true; };
  h.ShowLog = [&](const std::string&, const std::string& Log) { Shown.push_back(Log); };
  KDRSetUIHooks(h);
  // Succeeds and still returns a text, as a repair that lost a table does. Such a text is shown
  // through ShowLog and does not keep the database from opening.
  KDRRegisterRepairDatabase([](TKDRDatabase& Db) {
    PatchHeader(Db.GetDatabaseFileName(), 7.9, 2);
    return std::string("Problem occured while copying table 'data'");
  });
  auto D = Database("logged", File);
  D->Open();
  EXPECT_EQ(Shown, (std::vector<std::string>{"Problem occured while copying table 'data'"}));
}

// --- the file's settings ----------------------------------------------------------------

TEST_F(DatabaseComponent, AfterOpenTheSettingsAreTheFiles) {
  const std::string File = Dir / "own.vqx";
  CreateFile(File, "pw", TKDRCryptoAlgorithm::craBlowfish, 8192, 20);
  auto D = Database("own", File, "pw");
  // Before opening, the component knows only its own page size of 4096. The 8192 given to
  // CreateFile is in the file and appears after Open.
  EXPECT_EQ(D->GetPageSize(), 4096);
  D->Open();
  EXPECT_EQ(D->GetPageSize(), 8192);
  EXPECT_EQ(D->GetCryptoAlgorithm(), TKDRCryptoAlgorithm::craBlowfish);
  EXPECT_EQ(D->GetMaxConnections(), 20);
  EXPECT_EQ(D->GetPageCountInExtent(), 8);
  EXPECT_FALSE(D->GetReadOnly());
  // The space at the end is part of the value.
  EXPECT_EQ(D->GetCurrentVersion(), "7.90 ");
}

TEST_F(DatabaseComponent, AFileHeldSingleUserByAnotherProcessOpensReadOnly) {
  const std::string File = Dir / "held.vqx";
  CreateFile(File);
  // The two processes meet twice: once when the child has the file open and once when the parent
  // has finished looking. Without the first meeting the parent might open the file before the
  // child does; without the second the child might let go too early.
  twoprocess::TBarrier Barrier;
  const pid_t Child = twoprocess::StartChild([&] {
    Barrier.TakeSide(true);
    auto Holder = Database("held", File);
    Holder->Open();
    EXPECT_FALSE(Holder->GetReadOnly());
    Barrier.Meet(true);  // holding
    Barrier.Meet(true);  // the parent has looked
  });
  Barrier.TakeSide(false);
  Barrier.Meet(false);
  auto D = Database("held", File);
  D->Open();
  EXPECT_TRUE(D->GetConnected());
  EXPECT_TRUE(D->GetReadOnly());
  D->Close();
  // Lets the child run on to its end. It must come before FinishPartner, since the child is still
  // waiting at its second meeting.
  Barrier.Meet(false);
  twoprocess::FinishPartner(Child);
}

// --- misuse -----------------------------------------------------------------------------------

TEST_F(DatabaseComponent, BadInputGetsItsDatasetErrorAndChangesNothing) {
  const std::string File = Dir / "there.vqx";
  CreateFile(File);
  const std::vector<uint8_t> Before = testutil::ReadFileBytes(File);
  // Each call gets a fresh closed component on the same file and must raise a dataset error that
  // contains the message. "%s" is replaced by the path of the missing file before the comparison.
  struct Case {
    const char* name;
    std::function<void(TKDRDatabase&)> call;
    const char* message;
  } cases[] = {
      {"missing file",
       [&](TKDRDatabase& D) {
         D.SetDatabaseFileName(Dir / "missing.vqx");
         D.Open();
       },
       "Database file '%s' does not exist"},
      {"blank name",
       [](TKDRDatabase& D) {
         D.SetDatabaseName("");
         D.Open();
       },
       "Database name missing"},
      {"create while open",
       [](TKDRDatabase& D) {
         D.Open();
         D.CreateDatabase();
       },
       "Cannot perform this operation on an open database"},
      {"flush while closed", [](TKDRDatabase& D) { D.FlushBuffers(); },
       "Cannot perform this operation on a closed database"},
      {"second transaction",
       [](TKDRDatabase& D) {
         D.Open();
         D.StartTransaction();
         D.StartTransaction();
       },
       "Database is already within a transaction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto D = Database("there", File);
    std::string Expected = c.message;
    if (Expected.find("%s") != std::string::npos) Expected.replace(Expected.find("%s"), 2, Dir / "missing.vqx");
    try {
      c.call(*D);
      // Reached only when the call raised nothing, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const plat::EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(Expected), std::string::npos) << e.what();
    }
    // These two rows open the database on purpose before the misuse, so only the others must end
    // up closed.
    if (std::string(c.name) != "create while open" && std::string(c.name) != "second transaction") {
      EXPECT_FALSE(D->GetConnected());
    }
    D->Close();
    // Compared after Close, so anything written while closing counts as a change too.
    EXPECT_EQ(testutil::ReadFileBytes(File), Before);
  }
  // Opening a missing file must not create it.
  EXPECT_FALSE(plat::FileExists(Dir / "missing.vqx"));
}

// --- file operations and transactions -------------------------------------------------------

TEST_F(DatabaseComponent, FileOperationsKeepTheNameOnlyOnSuccess) {
  const std::string File = Dir / "ops.vqx";
  CreateFile(File);
  auto D = Database("ops", File);
  // A rename that fails raises nothing here. The caller learns of it only from the file name,
  // which stays the old one.
  D->RenameDatabase(Dir / "no such folder/x.vqx");
  EXPECT_EQ(D->GetDatabaseFileName(), File);
  D->RenameDatabase(Dir / "moved.vqx");
  EXPECT_EQ(D->GetDatabaseFileName(), Dir / "moved.vqx");
  EXPECT_TRUE(D->GetExists());
  EXPECT_FALSE(D->TableExists("data"));
  EXPECT_TRUE(D->GetConnected());  // TableExists leaves it open
  D->FlushBuffers();
  D->StartTransaction();
  EXPECT_TRUE(D->GetInTransaction());
  D->Commit(true);
  EXPECT_FALSE(D->GetInTransaction());
  EXPECT_EQ(testutil::NativeErrorOf([&] { D->Rollback(); }), 20229);
  D->Close();
  std::vector<std::string> Tables;
  // Unlike TableExists above, this opens the closed database only for the call and leaves it
  // closed again. TruncateDatabase below does the same.
  D->GetTablesList(Tables);
  EXPECT_TRUE(Tables.empty());
  EXPECT_FALSE(D->GetConnected());
  D->TruncateDatabase();
  EXPECT_FALSE(D->GetConnected());
  D->DeleteDatabase();
  EXPECT_FALSE(plat::FileExists(Dir / "moved.vqx"));
  D->DeleteDatabase();  // a missing file is no error
}

TEST_F(DatabaseComponent, AnExecutableDatabaseIsTheStubFollowedByTheFile) {
  const std::string File = Dir / "exe.vqx";
  CreateFile(File);
  testutil::WriteFileBytes(Dir / "stub", {'M', 'Z', 1, 2, 3});
  // The output already exists with other content, and the exact comparison at the end shows that
  // none of it remains before, between or after the two parts.
  testutil::WriteFileBytes(Dir / "out", std::vector<uint8_t>(100000, 7));  // replaced
  auto D = Database("exe", File);
  D->MakeExecutableDatabase(Dir / "stub", Dir / "out");
  std::vector<uint8_t> Expected{'M', 'Z', 1, 2, 3};
  const std::vector<uint8_t> Db = testutil::ReadFileBytes(File);
  Expected.insert(Expected.end(), Db.begin(), Db.end());
  EXPECT_EQ(testutil::ReadFileBytes(Dir / "out"), Expected);
}

}  // namespace
}  // namespace kdr
