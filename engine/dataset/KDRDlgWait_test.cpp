// The wait form over the progress hooks: when it shows, Abort, and the
// begin-to-end bracket that keeps the application's other windows blocked.
#include "engine/dataset/KDRDlgWait.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dataset/KDRPasswordDialog.h"
#include "engine/dataset/KDRUIHooks.h"

namespace kdr {
namespace {

using namespace std::chrono_literals;

// Checks the wait form, the progress report and the password dialog through recording hooks. The
// fixture's hooks append to Log in call order, so a test compares whole sequences. The clock reads
// Now, so a test moves time by assigning it and never sleeps.
class WaitFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    TfrmWait::SetClockForTests([this] { return std::chrono::steady_clock::time_point(Now); });
    TKDRUIHooks h;
    h.ProgressBegin = [this](const std::string& c) { Log.push_back("begin " + c); };
    h.ProgressShow = [this](const std::string& c) { Log.push_back("show " + c); };
    h.ProgressStep = [this](int32_t p) {
      Log.push_back("step " + std::to_string(p));
      return p < AbortAt;
    };
    h.ProgressEnd = [this] { Log.push_back("end"); };
    KDRSetUIHooks(h);
  }
  // Hooks and clock outlive a single test and hold this fixture's pointer, so both are replaced
  // before the fixture is destroyed.
  void TearDown() override {
    KDRSetUIHooks({});
    TfrmWait::SetClockForTests(nullptr);
  }
  bool Shown() const {
    // rfind with start 0 can match only at the beginning of the entry, so this is a prefix test.
    for (const std::string& l : Log)
      if (l.rfind("show ", 0) == 0) return true;
    return false;
  }

  std::chrono::steady_clock::duration Now{1000s};
  int32_t AbortAt = 1000;  // the step hook answers Abort from this percentage on
  std::vector<std::string> Log;
};

TEST_F(WaitFormTest, ShowsOnlyWorkThatLastsAndIsNotPastHalf) {
  struct Step {
    std::chrono::milliseconds at;
    int32_t percent;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // Zero-based index of the first step after which the form is visible.
    int shownAtStep;  // -1: never
  } cases[] = {
      {"60 % within 500 ms", {{100ms, 10}, {400ms, 60}, {600ms, 70}, {2000ms, 80}}, -1},
      {"40 % after 500 ms", {{100ms, 10}, {600ms, 40}, {900ms, 90}}, 1},
      {"exactly 500 ms and 50 %", {{500ms, 50}}, 0},
      {"51 % after 500 ms: the timer has fired", {{600ms, 51}, {900ms, 10}}, -1},
      {"fast work", {{10ms, 0}, {20ms, 50}, {30ms, 100}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log.clear();
    // Now is not reset between cases, so step times count from here: the first case leaves it 2000
    // ms further on.
    const auto Start = Now;
    TfrmWait Wait;
    Wait.Show("Compacting Database...");
    for (size_t i = 0; i < c.steps.size(); ++i) {
      Now = Start + c.steps[i].at;
      Wait.SetPosition(c.steps[i].percent);
      // Once shown, the form stays shown whatever the percentage: in the second case 40 % at 600
      // ms shows it, and 90 % at 900 ms leaves it visible.
      EXPECT_EQ(Wait.GetIsShown(), c.shownAtStep >= 0 && int(i) >= c.shownAtStep) << "step " << i;
    }
    Wait.Close();
    EXPECT_EQ(Shown(), c.shownAtStep >= 0);
    EXPECT_EQ(Log.front(), "begin Compacting Database...");
    EXPECT_EQ(Log.back(), "end");
  }
}

TEST_F(WaitFormTest, RepairShowsAtOnce) {
  TfrmWait Wait;
  Wait.Show("Repairing Database...", true);
  EXPECT_TRUE(Wait.GetIsShown());
  // Past half, yet the form stays; showing at once has already switched the delay off, so the log
  // holds a single show entry.
  Wait.SetPosition(90);
  Wait.Close();
  EXPECT_EQ(Log, (std::vector<std::string>{"begin Repairing Database...", "show Repairing Database...", "step 90",
                                           "end"}));
}

// The bracket is what blocks the other windows: it opens before the first
// step lets messages through and closes after the last, also when the work
// fails or the program's own After event answers the end.
TEST_F(WaitFormTest, EveryStepLiesInsideOneBeginEndBracket) {
  TKDRDataSetNotifyEvent None;
  TKDRProgressEvent NoProgress;
  int OwnAfter = 0;
  // Counts its calls, to prove that the program's own After event runs once and that the end hook
  // is still called beside it.
  TKDRDataSetNotifyEvent After = [&](plat::TComponent*) { ++OwnAfter; };
  {
    TKDRProgressReport Report(nullptr, false, None, NoProgress, After);
    Report.Begin("Changing Database Settings...");
    bool Continue = true;
    Report.Step(10, Continue);
    Report.End();
  }
  EXPECT_EQ(OwnAfter, 1);
  EXPECT_EQ(Log, (std::vector<std::string>{"begin Changing Database Settings...", "step 10", "end"}));
  Log.clear();
  try {
    TKDRProgressReport Report(nullptr, false, None, NoProgress, None);
    Report.Begin("Compacting Database...");
    bool Continue = true;
    Report.Step(20, Continue);
    // Leaves the block without calling End, so the "end" expected below has to come from the
    // report's destruction during unwinding.
    throw std::runtime_error("disk full");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"begin Compacting Database...", "step 20", "end"}));
}

TEST_F(WaitFormTest, AbortStopsTheWorkAtItsNextStep) {
  // The step hook answers p < AbortAt, so 0, 10 and 20 continue and 30 is the first to get false.
  AbortAt = 30;
  TKDRDataSetNotifyEvent None;
  TKDRProgressEvent NoProgress;
  TKDRProgressReport Report(nullptr, false, None, NoProgress, None);
  Report.Begin("Compacting Database...");
  bool Continue = true;
  int StepsDone = 0;
  for (int32_t p = 0; p <= 100 && Continue; p += 10) {
    ++StepsDone;  // one table copied
    Report.Step(p, Continue);
  }
  EXPECT_EQ(StepsDone, 4);  // 0, 10, 20, and 30 where Abort was seen
  EXPECT_FALSE(Continue);
  // Abort stays pressed.
  AbortAt = 1000;
  Continue = true;
  // The hook itself would accept 40 now, so a false Continue can only come from the remembered
  // abort.
  Report.Step(40, Continue);
  EXPECT_FALSE(Continue);
  Report.End();
  EXPECT_EQ(Log.back(), "end");
}

TEST_F(WaitFormTest, SilentModeTouchesNoHook) {
  TKDRDataSetNotifyEvent None;
  TKDRProgressEvent NoProgress;
  TKDRProgressReport Report(nullptr, true, None, NoProgress, None);
  Report.Begin("Compacting Database...", true);
  bool Continue = true;
  // Far beyond the show delay, and Begin asked for showing at once: either would make the form
  // appear if silent mode did not hold it back.
  Now += 10s;
  Report.Step(10, Continue);
  Report.End();
  EXPECT_TRUE(Continue);
  EXPECT_TRUE(Log.empty());
}

TEST(PasswordDialog, OkStoresTheTypedPasswordCancelKeepsTheOld) {
  std::string Asked;
  bool Answer = true;
  TKDRUIHooks h;
  h.RequestPassword = [&](const std::string& Name, std::string& Pw) {
    Asked = Name;
    EXPECT_TRUE(Pw.empty());  // the edit is empty when shown
    // Written on Cancel too, so the second call proves that the dialog drops the typed text when
    // the answer is false.
    Pw = "typed";
    return Answer;
  };
  KDRSetUIHooks(h);
  std::string Password = "old";
  EXPECT_TRUE(ShowPasswordDialog(Password, "notes"));
  EXPECT_EQ(Password, "typed");
  EXPECT_EQ(Asked, "notes");
  Answer = false;
  Password = "old";
  EXPECT_FALSE(ShowPasswordDialog(Password, ""));
  EXPECT_EQ(Password, "old");
  // Removes the hook, which refers to this test's locals, and also sets up the last case: without
  // a hook the dialog returns false and keeps the password.
  KDRSetUIHooks({});
  EXPECT_FALSE(ShowPasswordDialog(Password, ""));
  EXPECT_EQ(Password, "old");
}

}  // namespace
}  // namespace kdr
