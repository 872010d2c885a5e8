// The engine's questions and notices to the user, and its reports of long
// work, as hooks the application registers: the engine has no forms, so the
// application shell answers through these.
//
// Who answers: a password question and the progress of long work go first to
// the component's own event when one is assigned, else nowhere when the
// database is in SilentMode, else to the hook. In SilentMode no repair
// question is asked. Without a hook a question is answered no, a notice is
// dropped and long work is never stopped. An exception raised in a handler or
// an event that the engine must not pass on goes to HandleException, else to
// the error output: it is never swallowed.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "engine/dataset/KDRDlgWait.h"

namespace plat {
class TComponent;
}

namespace kdr {

struct TKDRUIHooks {
  // Asks for the password of a database file; true with Password set when the
  // user gave one, false when the user declined.
  std::function<bool(const std::string& DatabaseName, std::string& Password)> RequestPassword;
  // Asks whether a database that needs repair is to be repaired now.
  std::function<bool(const std::string& DatabaseName)> AskRepair;
  // Tells that a database of an old format is converted now.
  std::function<void(const std::string& DatabaseName)> NoticeOldFormat;
  // Shows the log of an operation that went on past errors.
  std::function<void(const std::string& Caption, const std::string& Log)> ShowLog;
  // Long work: begins with a caption, reports each step (true: go on; false
  // when the user pressed Abort), ends. The step hook lets the application
  // process its pending messages; from ProgressBegin to ProgressEnd it keeps
  // every other window of the application from taking input, so that nothing
  // can close the database while the work runs. ProgressShow makes the wait
  // form visible once the work has lasted (TfrmWait's rule); without it the
  // form stays hidden.
  std::function<void(const std::string& Caption)> ProgressBegin;
  std::function<void(const std::string& Caption)> ProgressShow;
  std::function<bool(int32_t PercentDone)> ProgressStep;
  std::function<void()> ProgressEnd;
  // Lets the application handle its pending window messages.
  std::function<void()> ProcessPending;
  // Takes an exception that a handler or event raised where it may not pass on.
  std::function<void(const std::exception& E, plat::TComponent* Sender)> HandleException;
};

// Installs the application's hooks (an empty set removes them).
void KDRSetUIHooks(TKDRUIHooks Hooks);
const TKDRUIHooks& KDRGetUIHooks();

// A component's password event: Password may be changed, Continue starts false.
using TKDRPasswordEvent = std::function<void(plat::TComponent* Sender, std::string& Password, bool& Continue)>;
// The Before and After events of long work, and its progress event.
using TKDRDataSetNotifyEvent = std::function<void(plat::TComponent* Sender)>;
using TKDRProgressEvent = std::function<void(plat::TComponent* Sender, int32_t PercentDone, bool& Continue)>;

// The password question: true to try again with Password.
bool KDRRequestPassword(const TKDRPasswordEvent& OnPassword, bool SilentMode, plat::TComponent* Sender,
                        const std::string& DatabaseName, std::string& Password);
// The repair question: no question and false in SilentMode or without a hook.
bool KDRAskRepair(bool SilentMode, const std::string& DatabaseName);
// The old-format notice: dropped in SilentMode or without a hook.
void KDRNoticeOldFormat(bool SilentMode, const std::string& DatabaseName);
// The log of an operation: dropped without a hook.
void KDRShowLog(const std::string& Caption, const std::string& Log);
// Pending messages: nothing without a hook.
void KDRProcessPending();
// The exception of a handler or an event: to the hook, else to the error output.
void KDRHandleException(const std::exception& E, plat::TComponent* Sender);

// The three reports of one long operation, answered by the events when
// assigned, else (outside SilentMode) by the engine's wait form over the
// progress hooks. A wait form that was begun is ended at End, also when the
// program's own After event answers it, and when the report is destroyed.
class TKDRProgressReport {
public:
  TKDRProgressReport(plat::TComponent* Sender, bool SilentMode, const TKDRDataSetNotifyEvent& Before,
                     const TKDRProgressEvent& OnProgress, const TKDRDataSetNotifyEvent& After)
      : FSender(Sender), FSilentMode(SilentMode), FBefore(Before), FOnProgress(OnProgress), FAfter(After) {}

  // ShowAtOnce: the wait form is visible from the start (repair).
  void Begin(const std::string& Caption, bool ShowAtOnce = false);
  // Continue stays true unless the event or the hook asks to stop.
  void Step(int32_t PercentDone, bool& Continue);
  void End();

private:
  plat::TComponent* FSender;  // not owned: the component doing the work
  bool FSilentMode;
  const TKDRDataSetNotifyEvent& FBefore;
  const TKDRProgressEvent& FOnProgress;
  const TKDRDataSetNotifyEvent& FAfter;
  std::unique_ptr<TfrmWait> FWait;  // the wait form while the work runs without own events
};

}  // namespace kdr
