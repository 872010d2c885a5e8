// About: the about box's make-up, texts and links.
#include "app/shell/About.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "app/shell/Languages.h"

namespace qbx {
namespace {

// Builds a white dialog of fixed size once and fills in its texts anew at each showing. showEvent
// calls FormShow, which reads the current language from the TLanguages held by reference, so a
// change between two showings takes effect. The link labels do not handle the mouse themselves:
// MakeLink stores the address in a property and makes the dialog their event filter, and
// eventFilter passes that address to OnOpenUrl.
constexpr const char* kProgramName = "Vorn Quillbox";
constexpr const char* kVersion = "2.5";
constexpr const char* kBeta = "beta 2";
constexpr int32_t kCaptionKey = 5001;

QString HostOf(const char* Url) { return QUrl(QString::fromLatin1(Url)).host(); }

}  // namespace

QString AboutVersionText(const TLanguages& Languages) {
  return QString::fromStdString(Languages.Text(TxtVersion)) + " " + kVersion + " (64-bit)";
}

TAboutForm::TAboutForm(const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      FLanguages(Languages) {
  setObjectName("TAboutForm");
  setModal(true);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  OnOpenUrl = [](const QString& Url) { QDesktopServices::openUrl(QUrl(Url)); };

  auto* picture = new QLabel(this);
  picture->setObjectName("Image1");
  QIcon icon = QApplication::windowIcon();
  // Without an icon set for the application the picture would be empty, so a standard icon of the
  // style stands in.
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
  picture->setPixmap(icon.pixmap(256, 256));
  picture->setFixedSize(256, 256);
  // QIcon may return a smaller pixmap than asked for; scaling stretches it over the whole 256 x
  // 256 label.
  picture->setScaledContents(true);
  picture->setAttribute(Qt::WA_TranslucentBackground);

  auto* name = new QLabel(kProgramName, this);
  name->setObjectName("NameLabel");
  QFont display = name->font();
  display.setPointSize(26);
  display.setBold(true);
  name->setFont(display);
  // The system's hot-light colour is the colour of links.
  QPalette hot = name->palette();
  hot.setColor(QPalette::WindowText, palette().color(QPalette::Link));
  name->setPalette(hot);

  FVersion = new QLabel(this);
  FVersion->setObjectName("VersionLabel");
  auto* beta = new QLabel(kBeta, this);
  beta->setObjectName("BetaLabel");
  FTranslator = new QLabel(this);
  FTranslator->setObjectName("TranslatorLabel");
  // Hidden until FormShow finds a language file in use.
  FTranslator->hide();
  FProgramLink = MakeLink("ProgramLink", kProgramSite);
  FMakerLink = MakeLink("MakerLink", kMakerSite);

  auto* version = new QHBoxLayout;
  version->addWidget(FVersion);
  version->addWidget(beta);
  version->addStretch();
  auto* texts = new QVBoxLayout;
  texts->addStretch();
  texts->addWidget(name);
  texts->addLayout(version);
  texts->addWidget(FTranslator);
  texts->addSpacing(16);
  texts->addWidget(FProgramLink);
  texts->addWidget(FMakerLink);
  texts->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(picture);
  layout->addLayout(texts);
  setFixedSize(sizeHint());
}

QLabel* TAboutForm::MakeLink(const char* Name, const char* Url) {
  auto* link = new QLabel(HostOf(Url), this);
  link->setObjectName(Name);
  // The label shows just the host, so the full address travels with it in this property, where the
  // click handler reads it back.
  link->setProperty("url", QString::fromLatin1(Url));
  link->setCursor(Qt::PointingHandCursor);
  QPalette p = link->palette();
  p.setColor(QPalette::WindowText, palette().color(QPalette::Link));
  link->setPalette(p);
  link->installEventFilter(this);
  return link;
}

bool TAboutForm::eventFilter(QObject* Watched, QEvent* Event) {
  auto* link = qobject_cast<QLabel*>(Watched);
  if (link && (link == FProgramLink || link == FMakerLink)) {
    // Underlined while the mouse is over it; a click opens the site.
    if (Event->type() == QEvent::Enter || Event->type() == QEvent::Leave) {
      QFont f = link->font();
      // One branch serves both events: Enter gives true and Leave gives false. They go on to the
      // base class afterwards, whereas the click below ends here.
      f.setUnderline(Event->type() == QEvent::Enter);
      link->setFont(f);
    } else if (Event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
      if (OnOpenUrl) OnOpenUrl(link->property("url").toString());
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TAboutForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FormShow();
  // Centres the box on its parent. With a parent at x 100 and 800 wide, the centre is 499; a box
  // 400 wide has its own at 199, so it moves to x 300 and leaves 200 pixels on either side.
  if (QWidget* main = parentWidget()) move(main->geometry().center() - rect().center());
}

void TAboutForm::FormShow() {
  QString caption;
  switch (FLanguages.UILanguage) {
    case LangRussian:
      caption = QString::fromUtf8("О программе");
      break;
    case LangFile:
      caption = QString::fromStdString(FLanguages.LangStrings.Get(kCaptionKey));
      break;
    default:
      caption = "About";
  }
  setWindowTitle(caption);
  // LangFileIndex counts from 1, and 0 means no file. With two files, index 2 reads element 1,
  // while 0 or 3 hides the label instead of reading past the list. A file with an empty translator
  // still counts, so its label is visible but blank.
  const bool file = FLanguages.UILanguage == LangFile && FLanguages.LangFileIndex >= 1 &&
                    FLanguages.LangFileIndex <= FLanguages.LangFiles.size();
  FTranslator->setVisible(file);
  FTranslator->setText(file ? QString::fromStdString(FLanguages.LangFiles[FLanguages.LangFileIndex - 1].Translator)
                            : QString());
  FVersion->setText(AboutVersionText(FLanguages));
}

void TAboutForm::keyPressEvent(QKeyEvent* Event) {
  // Esc is accepted and goes no further; other keys keep the handling of QDialog.
  if (Event->key() == Qt::Key_Escape) {
    Event->accept();
    close();
    return;
  }
  QDialog::keyPressEvent(Event);
}

}  // namespace qbx
