// The wait form's show rule over the progress hooks.
#include "engine/dataset/KDRDlgWait.h"

#include "engine/dataset/KDRUIHooks.h"

namespace kdr {

namespace {

// Drives one wait session over the application's progress hooks: Show opens it, SetPosition
// reports steps and decides whether the form appears, and Close ends it. FBegun pairs
// ProgressBegin with ProgressEnd, also when Show runs twice or the destructor does the closing.
// Time comes from a replaceable clock that all instances share.
std::function<std::chrono::steady_clock::time_point()>& Clock() {
  static std::function<std::chrono::steady_clock::time_point()> c;
  return c;
}

std::chrono::steady_clock::time_point Now() { return Clock() ? Clock()() : std::chrono::steady_clock::now(); }

}  // namespace

void TfrmWait::SetClockForTests(std::function<std::chrono::steady_clock::time_point()> NewClock) {
  Clock() = std::move(NewClock);
}

TfrmWait::~TfrmWait() {
  try {
    Close();
  } catch (const std::exception& e) {
    KDRHandleException(e, nullptr);
  }
}

void TfrmWait::Show(const std::string& Message, bool ShowAtOnce) {
  FMessage = Message;
  FTerminated = false;
  FIsShown = false;
  FPosition = 0;
  FStarted = Now();
  FTimerEnabled = true;
  // A second Show without a Close restarts message, delay and position but opens no second
  // bracket.
  if (!FBegun) {
    FBegun = true;
    const TKDRUIHooks& h = KDRGetUIHooks();
    if (h.ProgressBegin) h.ProgressBegin(Message);
  }
  if (ShowAtOnce) ShowForm();
}

void TfrmWait::ShowForm() {
  FTimerEnabled = false;
  if (FIsShown) return;
  FIsShown = true;
  const TKDRUIHooks& h = KDRGetUIHooks();
  if (h.ProgressShow) h.ProgressShow(FMessage);
}

void TfrmWait::SetPosition(int32_t PercentDone) {
  if (!FBegun) return;
  FPosition = PercentDone;
  // The show timer fires once: past the delay the form appears only while
  // the work has not gone beyond half.
  if (FTimerEnabled && Now() - FStarted >= ShowDelay) {
    FTimerEnabled = false;
    if (FPosition <= ShowUpToPercent) ShowForm();
  }
  const TKDRUIHooks& h = KDRGetUIHooks();
  if (h.ProgressStep && !h.ProgressStep(PercentDone)) FTerminated = true;
}

void TfrmWait::Close() {
  if (!FBegun) return;
  // Cleared before the hook runs, so if ProgressEnd throws, the destructor's Close does not call
  // it again.
  FBegun = false;
  FTimerEnabled = false;
  FIsShown = false;
  const TKDRUIHooks& h = KDRGetUIHooks();
  if (h.ProgressEnd) h.ProgressEnd();
}

}  // namespace kdr
