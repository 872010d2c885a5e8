// The user-interface hooks and the rules of who answers.
#include "engine/dataset/KDRUIHooks.h"

#include <cstdio>

#include "engine/dataset/KDRDBComponent.h"

namespace kdr {

namespace {

// Routes the engine's questions, notices, progress and exceptions to whoever can answer them. The
// single hook set lives in a function-local static, created on first use, which the setter
// replaces and the other functions read through the getter. A component's own event comes before
// SilentMode, and SilentMode before the hook. An unset hook is tested before the call, because
// calling an empty std::function throws.
TKDRUIHooks& Hooks() {
  static TKDRUIHooks h;
  return h;
}

}  // namespace

// The application sets its hooks once at start-up, before engine work begins,
// on the one thread that runs all of its code.
void KDRSetUIHooks(TKDRUIHooks NewHooks) { Hooks() = std::move(NewHooks); }

const TKDRUIHooks& KDRGetUIHooks() { return Hooks(); }

bool KDRRequestPassword(const TKDRPasswordEvent& OnPassword, bool SilentMode, plat::TComponent* Sender,
                        const std::string& DatabaseName, std::string& Password) {
  if (OnPassword) {
    // Starts false, so an event that leaves Continue alone declines the question.
    bool Continue = false;
    OnPassword(Sender, Password, Continue);
    return Continue;
  }
  if (SilentMode) return false;
  const TKDRUIHooks& h = KDRGetUIHooks();
  return h.RequestPassword ? h.RequestPassword(DatabaseName, Password) : false;
}

bool KDRAskRepair(bool SilentMode, const std::string& DatabaseName) {
  if (SilentMode) return false;
  const TKDRUIHooks& h = KDRGetUIHooks();
  return h.AskRepair ? h.AskRepair(DatabaseName) : false;
}

void KDRNoticeOldFormat(bool SilentMode, const std::string& DatabaseName) {
  if (SilentMode) return;
  const TKDRUIHooks& h = KDRGetUIHooks();
  if (h.NoticeOldFormat) h.NoticeOldFormat(DatabaseName);
}

void KDRShowLog(const std::string& Caption, const std::string& Log) {
  const TKDRUIHooks& h = KDRGetUIHooks();
  if (h.ShowLog) h.ShowLog(Caption, Log);
}

void KDRProcessPending() {
  const TKDRUIHooks& h = KDRGetUIHooks();
  if (h.ProcessPending) h.ProcessPending();
}

void KDRHandleException(const std::exception& E, plat::TComponent* Sender) {
  const TKDRUIHooks& h = KDRGetUIHooks();
  if (h.HandleException) {
    h.HandleException(E, Sender);
    return;
  }
  // A null Sender gives an empty name, and the ": " separator is then left out as well.
  const std::string Name = Sender ? Sender->GetName() : std::string();
  std::fprintf(stderr, "%s%s%s\n", Name.c_str(), Name.empty() ? "" : ": ", E.what());
}

void TKDRProgressReport::Begin(const std::string& Caption, bool ShowAtOnce) {
  // With a Before event no wait form is created, so later steps reach the user only through the
  // progress event.
  if (FBefore) {
    FBefore(FSender);
    return;
  }
  if (FSilentMode) return;
  FWait = std::make_unique<TfrmWait>();
  FWait->Show(Caption, ShowAtOnce);
}

void TKDRProgressReport::Step(int32_t PercentDone, bool& Continue) {
  if (FOnProgress) {
    FOnProgress(FSender, PercentDone, Continue);
    return;
  }
  // FWait is null when Begin was answered by the Before event; Continue then keeps the caller's
  // value.
  if (FSilentMode || !FWait) return;
  FWait->SetPosition(PercentDone);
  if (FWait->GetTerminated()) Continue = false;
}

void TKDRProgressReport::End() {
  if (FAfter) FAfter(FSender);
  // Runs after the After event too, since a form may exist whenever no Before event was assigned.
  if (!FWait) return;
  // Reset first: the form is gone even when ending it raises.
  std::unique_ptr<TfrmWait> Wait = std::move(FWait);
  Wait->Close();
}

}  // namespace kdr
