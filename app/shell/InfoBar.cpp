// InfoBar: the messages, the slide-in and the click.
#include "app/shell/InfoBar.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include "app/shell/Languages.h"

namespace qbx {
namespace {

// The page a click on message 21 opens.
const char* const kMakerPage = "https://quillbox.example.org/";

// The text of each message 1 to 25; 5 and 21 are put together from theirs.
constexpr int32_t kMessageTexts[26] = {
    0,    1012, 1013, 1011, 1027, 1028, 1018, 1029, 1041, 1043, 1046, 1047, 1030, 1054,
    1055, 1072, 1073, 1074, 1078, TxtDownloadProblem, TxtAttachFileError, 1004, 1102, 1103, 1104, TxtAlreadyOpened,
};

}  // namespace

// The text is scanned once from left to right and inserted values are not scanned again, so a "%"
// inside Ending stays as it is. Text is never handed to a printf-style function, so "%n" or "%x"
// from a language file is copied as plain characters.
std::string FillReplaceCount(const std::string& Text, int32_t Count, const std::string& Ending) {
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    // A "%" at the very end has no character after it; the length test sends it to the plain copy
    // below.
    if (Text[i] == '%' && i + 1 < Text.size()) {
      char c = Text[i + 1];
      if (c == 'd' || c == 's' || c == '%') {
        out += c == 'd' ? std::to_string(Count) : c == 's' ? Ending : "%";
        ++i;
        continue;
      }
    }
    out += Text[i];
  }
  return out;
}

TInfoBar::TInfoBar(const TLanguages& Languages, QWidget* Parent) : QToolBar("Infobar", Parent), FLanguages(Languages) {
  setObjectName("Infobar");
  setMovable(false);
  setFloatable(false);
  setContextMenuPolicy(Qt::PreventContextMenu);
  setStyleSheet("QToolBar#Infobar { background: rgb(255,255,128); border: none; padding: 4px; }");
  QFont f("Tahoma");
  f.setBold(true);
  f.setPixelSize(15);
  setFont(f);
  FLabel = new QLabel(this);
  FLabel->setObjectName("InfobarLabel1");
  FLabel->setFont(f);
  FLabel->setStyleSheet("color: blue;");
  FLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  FLabel->setFixedHeight(SlideEnd);
  addWidget(FLabel);
  FTimer4 = new QTimer(this);
  FTimer4->setObjectName("Timer4");
  FTimer4->setInterval(SlideIntervalMs);
  connect(FTimer4, &QTimer::timeout, this, &TInfoBar::Timer4Timer);
  OnOpenMakerPage = [] { QDesktopServices::openUrl(QUrl(kMakerPage)); };
  // Hidden until the first ShowInfoMsg; message 0 does nothing before that, because it returns for
  // a hidden bar.
  hide();
}

// Text is left untouched when the result is false, so ShowInfoMsg keeps the caption that is
// already on the label.
bool TInfoBar::MessageText(uint8_t MsgNo, std::string& Text) const {
  if (MsgNo < 1 || MsgNo > 25) return false;
  if (MsgNo == 5) {
    Text = " " + FillReplaceCount(FLanguages.Text(1028), ReplaceCount, PluralEnding(FLanguages.UILanguage, ReplaceCount));
  } else if (MsgNo == 21) {
    Text = " " + FLanguages.Text(1004) + " " + NewVersionText + " (" + FLanguages.Text(1005) + ")";
  } else {
    Text = " " + FLanguages.Text(kMessageTexts[MsgNo]);
  }
  return true;
}

void TInfoBar::ShowInfoMsg(uint8_t MsgNo) {
  if (MsgNo == 0) {
    // This asks whether the bar itself is hidden, not whether the window is on screen, so a bar in
    // a hidden window still gets its new language.
    if (!isVisibleTo(parentWidget())) return;
    MsgNo = InfoMsgNo;
  }
  std::string text;
  if (MessageText(MsgNo, text)) FLabel->setText(QString::fromStdString(text));
  InfoMsgNo = MsgNo;
  // The slide restarts even when one is running, and start() begins a fresh interval.
  FLabelHeight = SlideStart;
  FLabel->setFixedHeight(FLabelHeight);
  show();
  FTimer4->start();
}

void TInfoBar::HideInfoMsg(uint8_t MsgNo) {
  // InfoMsgNo keeps its number after hiding.
  if (MsgNo != InfoMsgNo && MsgNo != 0) return;
  FTimer4->stop();
  hide();
}

void TInfoBar::Timer4Timer() {
  FLabelHeight += SlideStep;
  FLabel->setFixedHeight(FLabelHeight);
  // From 2 the height reaches 20 at the ninth tick, after about 450 ms.
  if (FLabelHeight >= SlideEnd) FTimer4->stop();
}

void TInfoBar::mouseReleaseEvent(QMouseEvent* Event) {
  if (InfoMsgNo == 21 && Event->button() == Qt::LeftButton && OnOpenMakerPage) OnOpenMakerPage();
  FTimer4->stop();
  hide();
  Event->accept();
}

QString TInfoBar::Caption() const { return FLabel->text(); }
// setFixedHeight sets the maximum at once, while the real height may wait for the layout.
int TInfoBar::LabelHeight() const { return FLabel->maximumHeight(); }
bool TInfoBar::SlideRunning() const { return FTimer4->isActive(); }

}  // namespace qbx
