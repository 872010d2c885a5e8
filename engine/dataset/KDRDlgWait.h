// TfrmWait: the engine's wait form, shown through the application's progress
// hooks. Long work begins it with a message, reports each step's percentage
// and ends it. The form becomes visible only when the work lasts: at the
// first step at or after 500 ms from the start, and only while the work is
// not yet past 50 per cent (work that reaches 60 % within the first 500 ms is
// never shown). Repair shows it at once. Abort, pressed in the form, is the
// step hook's answer false; the work sees it at its next step and stops.
//
// From begin to end the application keeps its other windows from taking
// input (the hooks' contract): the steps let it process its pending messages,
// so without that block a user could close the database mid-compact.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kdr {

class TfrmWait {
public:
  // The delay after which a lasting operation shows its form.
  static constexpr std::chrono::milliseconds ShowDelay{500};
  // The last percentage at which the form is still shown when the delay has passed.
  static constexpr int32_t ShowUpToPercent = 50;

  TfrmWait() = default;
  // Ends the work when the owner did not.
  ~TfrmWait();
  TfrmWait(const TfrmWait&) = delete;
  TfrmWait& operator=(const TfrmWait&) = delete;

  // Begins the work with Message; with ShowAtOnce the form is visible at once.
  void Show(const std::string& Message, bool ShowAtOnce = false);
  // Sets the progress bar to PercentDone, shows the form when its time has
  // come and lets the application process its messages.
  void SetPosition(int32_t PercentDone);
  // Ends the work; the form is gone afterwards. A second Close does nothing.
  void Close();

  // True once Abort was pressed.
  bool GetTerminated() const { return FTerminated; }
  bool GetIsShown() const { return FIsShown; }
  int32_t GetPosition() const { return FPosition; }

  // The clock the show delay is measured on; tests install their own (an
  // empty function restores the steady clock).
  static void SetClockForTests(std::function<std::chrono::steady_clock::time_point()> Clock);

private:
  void ShowForm();

  std::string FMessage;
  std::chrono::steady_clock::time_point FStarted;
  int32_t FPosition = 0;
  bool FBegun = false;
  bool FTimerEnabled = false;  // the show delay is still running
  bool FIsShown = false;
  bool FTerminated = false;
};

}  // namespace kdr
