// InfoBar: the one-line strip at the bottom of the main window that tells the
// user of a failure or a state without interrupting work. Each message has a
// number from 1 to 25 and a shared text; the bar slides open in steps of 2
// pixels every 50 ms, stays until it is withdrawn, clicked or dismissed, and
// shows its message again in a new language on request.
#pragma once

#include <QToolBar>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QTimer;

namespace qbx {

class TLanguages;

class TInfoBar : public QToolBar {
  Q_OBJECT
public:
  // Languages: the texts (not owned; outlives the bar).
  TInfoBar(const TLanguages& Languages, QWidget* Parent);

  // Shows message MsgNo from the start of the slide-in; 0 shows the current
  // message again in the current language, only while the bar is visible.
  void ShowInfoMsg(uint8_t MsgNo);
  // Hides the bar when MsgNo is the current message or 0.
  void HideInfoMsg(uint8_t MsgNo);
  // One slide-in step.
  void Timer4Timer();

  // The number of the message shown last; 0 before the first.
  uint8_t InfoMsgNo = 0;
  // The number of replacements of message 5 (set by Replace All) and the
  // version of message 21 (set by the update check).
  int32_t ReplaceCount = 0;
  std::string NewVersionText;
  // Opens the maker's page when message 21 is clicked; replaceable for tests.
  std::function<void()> OnOpenMakerPage;

  QString Caption() const;
  int LabelHeight() const;
  bool SlideRunning() const;

  static constexpr int SlideStart = 2, SlideStep = 2, SlideEnd = 20, SlideIntervalMs = 50;

protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  // The caption of a message in the current language; false for a number
  // without a message.
  bool MessageText(uint8_t MsgNo, std::string& Text) const;

  const TLanguages& FLanguages;  // not owned
  QLabel* FLabel = nullptr;      // InfobarLabel1, owned by the bar
  QTimer* FTimer4 = nullptr;     // owned by the bar
  int FLabelHeight = SlideEnd;
};

// Message 5's text with "%d" replaced by Count and "%s" by Ending, and "%%"
// by "%"; any other "%" stays as it is (the text may come from a file).
std::string FillReplaceCount(const std::string& Text, int32_t Count, const std::string& Ending);

}  // namespace qbx
