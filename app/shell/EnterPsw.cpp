// EnterPsw: the password prompt's make-up, texts, keys and shake.
#include "app/shell/EnterPsw.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/shell/Languages.h"

namespace qbx {
namespace {

// The prompt's texts: built in, or keys 9001 to 9005 of a language file.
constexpr TBuiltInText kPrompt{9001, "Enter password to open database:", "Введите пароль для открытия базы данных:"};
// TSetTexts-style lookups pair each entry with one control: the number is the key in a language
// file, followed by the built-in English and Russian texts.
constexpr TBuiltInText kApply{9002, "Apply", "Применить"};
constexpr TBuiltInText kCancel{9003, "Cancel", "Отмена"};
constexpr TBuiltInText kOpen{9004, "Open", "Открыть"};
constexpr TBuiltInText kCreate{9005, "Create", "Создать"};

// DialogText picks the text for the languages given; the result is read as UTF-8, which the
// Cyrillic texts above need to come through whole.
QString TextOf(const TLanguages& Languages, const TBuiltInText& Text) {
  return QString::fromStdString(DialogText(Languages, Text));
}

// Ten moves 50 ms apart make about half a second of shaking; ShakeStep uses one more tick to put
// the window back.
constexpr int kShakes = 10, kShakeIntervalMs = 50;

}  // namespace

// Builds the controls once and leaves the variable parts to Prepare, so the same dialog can be
// shown again. CustomizeWindowHint with just the title hint asks for a frame without a close
// button, in keeping with closeEvent, which refuses a close before a choice is made.
TEnterPsw::TEnterPsw(const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      FLanguages(Languages) {
  setObjectName("TEnterPsw");
  setWindowTitle("Vorn Quillbox");
  setModal(true);
  FLabel1 = new QLabel(this);
  FLabel1->setObjectName("TBXLabel1");
  FEdit1 = new QLineEdit(this);
  FEdit1->setObjectName("Edit1");
  FEdit1->setEchoMode(QLineEdit::Password);
  // Typed characters show as code 183, the middle dot, in place of the style's own mask character.
  FEdit1->setStyleSheet("lineedit-password-character: 183");
  FLabel2 = new QLabel(this);
  FLabel2->setObjectName("TBXLabel2");
  FButton1 = new QPushButton(this);
  FButton1->setObjectName("TBXButton1");
  FButton3 = new QPushButton(this);
  FButton3->setObjectName("TBXButton3");
  FButton4 = new QPushButton(this);
  FButton4->setObjectName("TBXButton4");
  FButton2 = new QPushButton(this);
  FButton2->setObjectName("TBXButton2");
  // A QDialog makes its buttons auto-default, and such a button takes Enter for itself when it has
  // the focus. With that off, Enter reaches keyPressEvent and applies whichever control is
  // focused.
  for (QPushButton* b : {FButton1, FButton2, FButton3, FButton4}) b->setAutoDefault(false);
  FStatus = new QLabel(this);
  FStatus->setObjectName("SpTBXLabelItem1");
  FStatus->setFrameShape(QFrame::StyledPanel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FLabel1);
  auto* line = new QHBoxLayout;
  line->addWidget(FEdit1, 1);
  line->addWidget(FLabel2);
  layout->addLayout(line);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {FButton1, FButton3, FButton4, FButton2}) buttons->addWidget(b);
  layout->addLayout(buttons);
  layout->addWidget(FStatus);

  // All four buttons end the prompt through Finish, which records the choice before the dialog
  // closes.
  connect(FButton1, &QPushButton::clicked, this, [this] { Finish(TChoice::Apply); });
  connect(FButton2, &QPushButton::clicked, this, [this] { Finish(TChoice::Cancel); });
  connect(FButton3, &QPushButton::clicked, this, [this] { Finish(TChoice::Open); });
  connect(FButton4, &QPushButton::clicked, this, [this] { Finish(TChoice::Create); });
  FShakeTimer = new QTimer(this);
  FShakeTimer->setInterval(kShakeIntervalMs);
  connect(FShakeTimer, &QTimer::timeout, this, &TEnterPsw::ShakeStep);
  SetTexts();
}

// Runs from the constructor and again from each Prepare, so a language changed between two prompts
// shows in the next one.
void TEnterPsw::SetTexts() {
  FLabel1->setText(TextOf(FLanguages, kPrompt));
  FButton1->setText(TextOf(FLanguages, kApply));
  FButton2->setText(TextOf(FLanguages, kCancel));
  FButton3->setText(TextOf(FLanguages, kOpen));
  FButton4->setText(TextOf(FLanguages, kCreate));
}

// Call it before each showing. It resets the choice to None, which arms closeEvent again, and
// stores Failed, which showEvent reads to decide on the shake.
void TEnterPsw::Prepare(const std::string& FileName, int32_t AttemptsLeft, bool Failed) {
  SetTexts();
  FChoice = TChoice::None;
  FFailed = Failed;
  FLabel2->setText(QString::number(AttemptsLeft));
  const QString name = QString::fromStdString(FileName);
  FStatus->setToolTip(name);
  // The name is cut in the middle to fit 360 pixels, so the start of the path and the file name's
  // end stay readable; the tool tip set above keeps it whole.
  FStatus->setText(" " + FStatus->fontMetrics().elidedText(name, Qt::ElideMiddle, 360));
  FEdit1->clear();
}

// The text is copied before the field is cleared; a second call without new typing gives an empty
// string.
std::string TEnterPsw::TakePassword() {
  const std::string text = FEdit1->text().toStdString();
  FEdit1->clear();
  return text;
}

bool TEnterPsw::Shaking() const { return FShakeTimer->isActive(); }

void TEnterPsw::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Centred on the work area.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    // With a work area of 1920 by 1040 at the origin and a dialog of 400 by 200, the centres are
    // (959, 519) and (199, 99), so the window goes to (760, 420).
    move(area.center() - rect().center());
  }
  FEdit1->setFocus();
  raise();
  activateWindow();
  if (FFailed) {
    // The home position is taken after the centring move; ShakeStep and Finish both return the
    // window to it.
    FHome = pos();
    FShakeStep = 0;
    FShakeTimer->start();
  }
}

void TEnterPsw::ShakeStep() {
  // Steps 0 to 9 move the window; the eleventh tick stops the timer and restores the home
  // position.
  if (FShakeStep++ >= kShakes) {
    FShakeTimer->stop();
    move(FHome);
    return;
  }
  QRandomGenerator* random = QRandomGenerator::global();
  // Both offsets are 2 to 11 pixels in size, and c picks one of four diagonal directions. For a =
  // 3, b = 5 and c = 2 the window stands 5 pixels right of and 5 above its home.
  const int a = random->bounded(10), b = random->bounded(10) + 2, c = random->bounded(4);
  const int dx = c < 2 ? -a - 2 : a + 2;
  const int dy = c == 0 || c == 2 ? -b : b;
  // Each offset counts from FHome, not from the present position, so the moves do not add up to a
  // drift.
  move(FHome + QPoint(dx, dy));
}

void TEnterPsw::keyPressEvent(QKeyEvent* Event) {
  // Enter applies, Escape cancels; neither reaches the edit field.
  switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Finish(TChoice::Apply); return;
    case Qt::Key_Escape: Finish(TChoice::Cancel); return;
    default: QDialog::keyPressEvent(Event);
  }
}

void TEnterPsw::closeEvent(QCloseEvent* Event) {
  // Only the buttons and keys end the prompt.
  if (FChoice == TChoice::None) {
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

// The dialog ends with accept() for a cancel too, so the caller must ask Choice() and not the
// dialog's result. The choice is set first, because closeEvent refuses while it is None.
void TEnterPsw::Finish(TChoice Choice) {
  FChoice = Choice;
  FShakeTimer->stop();
  // An answer given in mid-shake would otherwise leave the window at a random offset.
  if (FFailed) move(FHome);
  accept();
}

}  // namespace qbx
