// Who answers the engine's questions and reports: events, SilentMode, hooks,
// and the answers without a hook.
#include "engine/dataset/KDRUIHooks.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/dataset/KDRDBComponent.h"
#include "platform/SysUtils.h"

namespace {

using namespace kdr;

// Checks the order in which events, SilentMode and hooks answer, by recording each hook call as a
// line of text and comparing the whole list. The fixture's hooks append to Log, so an empty Log
// proves that no recording hook was called, and the order of its entries proves the order of the
// calls. Tests that need hooks install them first; the others start from the empty set.
class UIHooksTest : public ::testing::Test {
protected:
  // The hook set outlives each test, and the recording lambdas hold this fixture's address, so the
  // set must be emptied before the fixture is destroyed.
  void TearDown() override { KDRSetUIHooks({}); }
  void InstallRecordingHooks() {
    TKDRUIHooks h;
    h.RequestPassword = [this](const std::string& Db, std::string& Pw) {
      Log.push_back("password " + Db);
      Pw = "typed";
      return true;
    };
    h.AskRepair = [this](const std::string& Db) {
      Log.push_back("repair " + Db);
      return true;
    };
    h.NoticeOldFormat = [this](const std::string& Db) { Log.push_back("old " + Db); };
    h.ShowLog = [this](const std::string& C, const std::string& L) { Log.push_back("log " + C + ":" + L); };
    h.ProgressBegin = [this](const std::string& C) { Log.push_back("begin " + C); };
    h.ProgressStep = [this](int32_t p) {
      Log.push_back("step " + std::to_string(p));
      // Percentages below 50 go on and the rest ask to stop, so one report can show both answers:
      // 10 continues, 60 stops.
      return p < 50;
    };
    h.ProgressEnd = [this] { Log.push_back("end"); };
    h.ProcessPending = [this] { Log.push_back("pending"); };
    KDRSetUIHooks(h);
  }
  std::vector<std::string> Log;
};

TEST_F(UIHooksTest, PasswordGoesToTheEventThenSilentModeThenTheHook) {
  InstallRecordingHooks();
  std::string Pw;
  TKDRPasswordEvent Event = [](plat::TComponent*, std::string& P, bool& Continue) {
    EXPECT_FALSE(Continue);
    P = "from event";
    Continue = true;
  };
  // SilentMode is true here, yet the event still answers: it is asked before SilentMode is looked
  // at.
  EXPECT_TRUE(KDRRequestPassword(Event, true, nullptr, "db", Pw));
  EXPECT_EQ(Pw, "from event");
  // A null event converts to an empty std::function, so SilentMode decides and the installed hook
  // is not called.
  EXPECT_FALSE(KDRRequestPassword(nullptr, true, nullptr, "db", Pw));
  EXPECT_TRUE(Log.empty());
  EXPECT_TRUE(KDRRequestPassword(nullptr, false, nullptr, "db", Pw));
  EXPECT_EQ(Pw, "typed");
  EXPECT_EQ(Log, (std::vector<std::string>{"password db"}));
}

TEST_F(UIHooksTest, NoRepairQuestionInSilentMode) {
  InstallRecordingHooks();
  EXPECT_FALSE(KDRAskRepair(true, "db"));
  KDRNoticeOldFormat(true, "db");
  EXPECT_TRUE(Log.empty());
  EXPECT_TRUE(KDRAskRepair(false, "db"));
  KDRNoticeOldFormat(false, "db");
  // The log and the pending messages take no SilentMode argument, so they reach their hooks
  // whenever these are set.
  KDRShowLog("Copy", "line");
  KDRProcessPending();
  EXPECT_EQ(Log, (std::vector<std::string>{"repair db", "old db", "log Copy:line", "pending"}));
}

TEST_F(UIHooksTest, WithoutHooksQuestionsAreNoAndWorkGoesOn) {
  std::string Pw = "kept";
  EXPECT_FALSE(KDRRequestPassword(nullptr, false, nullptr, "db", Pw));
  EXPECT_EQ(Pw, "kept");
  EXPECT_FALSE(KDRAskRepair(false, "db"));
  KDRNoticeOldFormat(false, "db");
  KDRShowLog("c", "l");
  KDRProcessPending();
  TKDRDataSetNotifyEvent None;
  TKDRProgressEvent NoProgress;
  TKDRProgressReport Report(nullptr, false, None, NoProgress, None);
  Report.Begin("Compacting");
  bool Continue = true;
  // Eleven steps, 0 to 100, go through the wait form with no hook behind it; none of them may
  // clear Continue.
  for (int p = 0; p <= 100; p += 10) Report.Step(p, Continue);
  Report.End();
  EXPECT_TRUE(Continue);
}

TEST_F(UIHooksTest, ProgressGoesToTheEventsThenSilentModeThenTheHooks) {
  InstallRecordingHooks();
  TKDRDataSetNotifyEvent None;
  TKDRProgressEvent NoProgress;
  {
    TKDRProgressReport Report(nullptr, false, None, NoProgress, None);
    Report.Begin("Copy");
    bool Continue = true;
    Report.Step(10, Continue);
    EXPECT_TRUE(Continue);
    Report.Step(60, Continue);
    EXPECT_FALSE(Continue);  // the hook asked to stop
    Report.End();
  }
  // The wait form passes the caption, both percentages and the end to the hooks, each exactly once
  // and in this order.
  EXPECT_EQ(Log, (std::vector<std::string>{"begin Copy", "step 10", "step 60", "end"}));
  Log.clear();
  {
    // SilentMode without events: Begin creates no form, so Step and End find nothing to report to
    // and Continue stays true.
    TKDRProgressReport Silent(nullptr, true, None, NoProgress, None);
    Silent.Begin("Copy");
    bool Continue = true;
    Silent.Step(99, Continue);
    Silent.End();
    EXPECT_TRUE(Continue);
  }
  EXPECT_TRUE(Log.empty());
  int Events = 0;
  TKDRDataSetNotifyEvent Before = [&](plat::TComponent*) { ++Events; };
  TKDRProgressEvent Progress = [&](plat::TComponent*, int32_t, bool& Continue) {
    ++Events;
    Continue = false;
  };
  TKDRDataSetNotifyEvent After = [&](plat::TComponent*) { ++Events; };
  // SilentMode is on again, but all three events are assigned and must still be called, while the
  // recording hooks stay unused.
  TKDRProgressReport Own(nullptr, true, Before, Progress, After);
  Own.Begin("Copy");
  bool Continue = true;
  Own.Step(1, Continue);
  Own.End();
  // One call each from Before, Progress and After.
  EXPECT_EQ(Events, 3);
  EXPECT_FALSE(Continue);
  EXPECT_TRUE(Log.empty());
}

TEST_F(UIHooksTest, HandlerExceptionsGoToTheHookElseTheErrorOutput) {
  std::vector<std::string> Seen;
  TKDRUIHooks h;
  h.HandleException = [&](const std::exception& E, plat::TComponent* Sender) {
    Seen.push_back(std::string(E.what()) + (Sender ? " from " + Sender->GetName() : ""));
  };
  // The hook refers to the local Seen, so it may stay installed only while this test runs.
  KDRSetUIHooks(h);
  plat::TComponent Sender;
  Sender.SetName("Table1");
  KDRHandleException(plat::Exception("boom"), &Sender);
  EXPECT_EQ(Seen, (std::vector<std::string>{"boom from Table1"}));
  // With the hook removed the same exception takes the fallback path, whose text puts the sender's
  // name before the message.
  KDRSetUIHooks({});
  ::testing::internal::CaptureStderr();
  KDRHandleException(plat::Exception("boom"), &Sender);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Table1: boom\n");
}

}  // namespace
