// PdfOptions: the PDF options dialog.
#include "app/export/PdfOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "app/shell/Languages.h"

namespace qbx {
namespace {

// The dialog's texts: built in, or keys 17001 to 17030 of a language file.
constexpr TBuiltInText kCaption{17001, "PDF Parameters", "Параметры PDF"};
// The blanks around the group titles are part of the built-in texts; for texts of a language file
// FormShow adds them.
constexpr TBuiltInText kOrientation{17002, " page orientation ", " ориентация страницы "};
constexpr TBuiltInText kPortrait{17003, "Portrait", "Книжная"};
constexpr TBuiltInText kLandscape{17004, "Landscape", "Альбомная"};
constexpr TBuiltInText kPaperSize{17005, " paper size ", " размер бумаги "};
constexpr TBuiltInText kMargins{17006, " margins (mm) ", " поля (мм) "};
// Left, right, top, bottom is also the order of FMargins, which Options reads by index.
constexpr TBuiltInText kMarginNames[4] = {
    {17007, "Left", "Левое"}, {17008, "Right", "Правое"}, {17009, "Top", "Верхнее"}, {17010, "Bottom", "Нижнее"}};
constexpr TBuiltInText kShow{17011, " show ", " показывать "};
// The position in this list is the value of TPdfOptions::View, which the exporter casts to its
// viewer mode, so the order matters and not only the wording.
constexpr TBuiltInText kViews[4] = {{17012, "Normal", "Обычно"},
                                    {17013, "Thumbnails", "Миниатюры"},
                                    {17014, "Outlines", "Оглавление"},
                                    {17015, "Full screen", "Во весь экран"}};
constexpr TBuiltInText kOpenPassword{17016, "Password to open document:", "Пароль на открытие документа:"};
constexpr TBuiltInText kOwnerPassword{17017, "Password for modifications:", "Пароль на изменение:"};
constexpr TBuiltInText kAllow{17018, " allow without password ", " разрешить без пароля "};
// The position is the index in TPdfOptions::Allow. CryptoOptions in PdfExport.cpp maps the same
// positions to permissions, so a new order here would grant the wrong ones.
constexpr TBuiltInText kAllowItems[8] = {
    {17019, "Copy information", "Копирование"},
    {17020, "Print document", "Печать документа"},
    {17021, "Print in high quality", "Печать в высоком качестве"},
    {17022, "Modify contents", "Изменение содержимого"},
    {17023, "Modify annotations", "Изменение примечаний"},
    {17024, "Fill existing forms", "Заполнение форм"},
    {17025, "Extract text and graphics", "Извлечение текста и графики"},
    {17026, "Assemble the document", "Сборка документа"},
};
constexpr TBuiltInText kWhole{17027, " whole database ", " вся база "};
constexpr TBuiltInText kSeparators{17028, "Insert pages-delimiters between sections",
                                   "Вставлять страницы-разделители между разделами"};
constexpr TBuiltInText kOk{17029, "Ok", "Ok"};
constexpr TBuiltInText kCancel{17030, "Cancel", "Отмена"};

// The page sizes' names, in the order of their numbers (not translated).
const char* const kPaperNames[] = {"Letter", "A4", "A3", "Legal", "B5", "C5", "8x11", "B4", "A5", "Folio",
                                   "Executive", "Envelope B4", "Envelope B5", "Envelope C6", "Envelope DL",
                                   "Envelope Monarch", "Envelope #9", "Envelope #10", "Envelope #11"};

constexpr int kPasswordLength = 60;

// The small page pictures beside the orientation buttons.
QPixmap PagePicture(bool Landscape) {
  const QSize size = Landscape ? QSize(32, 24) : QSize(24, 32);
  QPixmap p(size);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setPen(Qt::black);
  g.setBrush(Qt::white);
  // The outline pen reaches one pixel beyond the given width and height, so both are one less to
  // keep the right and bottom edges inside the picture.
  g.drawRect(0, 0, size.width() - 1, size.height() - 1);
  // Lines of text every 4 pixels, clear of the border: the upright picture gets six, at 5 to 25,
  // the wide one four, at 5 to 17.
  for (int y = 5; y < size.height() - 4; y += 4) g.drawLine(4, y, size.width() - 5, y);
  return p;
}

}  // namespace

// There are 25.4 mm in an inch, and 5 / 127 is 1 / 25.4. For 10 mm at 96 pixels an inch: 4800 /
// 127 = 37.8, rounded to 38. The calculation is in double, so the product cannot overflow an
// int32_t.
int32_t MarginPixels(int32_t Millimetres, int32_t Ppi) {
  return static_cast<int32_t>(std::lround(static_cast<double>(Millimetres) * Ppi * 5 / 127.0));
}

// Builds the widgets without texts and sets the starting values; FormShow at the end puts in the
// texts and therefore needs every widget to exist.
TPdfFrm::TPdfFrm(const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint), FLanguages(Languages) {
  setObjectName("PdfFrm");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);

  FOrientationGroup = new QGroupBox(this);
  auto* orientation = new QGridLayout(FOrientationGroup);
  FPortrait = new QRadioButton(FOrientationGroup);
  FLandscape = new QRadioButton(FOrientationGroup);
  FImage1 = new QLabel(FOrientationGroup);
  FImage2 = new QLabel(FOrientationGroup);
  FImage1->setPixmap(PagePicture(false));
  FImage2->setPixmap(PagePicture(true));
  // A QLabel has no signal for a click, so eventFilter watches the pictures and lets a click on
  // one choose the button beside it.
  FImage1->installEventFilter(this);
  FImage2->installEventFilter(this);
  orientation->addWidget(FImage1, 0, 0);
  orientation->addWidget(FPortrait, 0, 1);
  orientation->addWidget(FImage2, 1, 0);
  orientation->addWidget(FLandscape, 1, 1);
  FPortrait->setChecked(true);
  top->addWidget(FOrientationGroup);

  auto* middle = new QVBoxLayout;
  top->addLayout(middle);
  FPaperGroup = new QGroupBox(this);
  auto* paper = new QVBoxLayout(FPaperGroup);
  FPaper = new QComboBox(FPaperGroup);
  // The index of the chosen name becomes TPdfOptions::PaperSize and is cast to TPDFPageSize by the
  // exporter, so names go in by number. Index 1, chosen below, is A4.
  for (const char* name : kPaperNames) FPaper->addItem(name);
  FPaper->setCurrentIndex(1);
  paper->addWidget(FPaper);
  middle->addWidget(FPaperGroup);
  FViewGroup = new QGroupBox(this);
  auto* view = new QVBoxLayout(FViewGroup);
  FView = new QComboBox(FViewGroup);
  // Empty items hold the places, since FormShow only renames items and setItemText does nothing
  // for an index that does not exist.
  for (int i = 0; i < 4; ++i) FView->addItem(QString());
  FView->setCurrentIndex(0);
  view->addWidget(FView);
  middle->addWidget(FViewGroup);

  FMarginsGroup = new QGroupBox(this);
  auto* margins = new QGridLayout(FMarginsGroup);
  // In the order of kMarginNames, so the 20 mm belong to the bottom margin.
  const int initial[4] = {10, 10, 10, 20};
  for (size_t i = 0; i < 4; ++i) {
    FMarginLabels[i] = new QLabel(FMarginsGroup);
    FMargins[i] = new QSpinBox(FMarginsGroup);
    FMargins[i]->setRange(0, 999);
    FMargins[i]->setValue(initial[i]);
    margins->addWidget(FMarginLabels[i], static_cast<int>(i), 0);
    margins->addWidget(FMargins[i], static_cast<int>(i), 1);
  }
  top->addWidget(FMarginsGroup);

  auto* passwords = new QGridLayout;
  layout->addLayout(passwords);
  FOpenOn = new QCheckBox(this);
  FOpenPassword = new QLineEdit(this);
  FOwnerOn = new QCheckBox(this);
  FOwnerPassword = new QLineEdit(this);
  for (QLineEdit* e : {FOpenPassword, FOwnerPassword}) {
    e->setMaxLength(kPasswordLength);
    e->setEchoMode(QLineEdit::Password);
    e->setEnabled(false);
  }
  passwords->addWidget(FOpenOn, 0, 0);
  passwords->addWidget(FOpenPassword, 0, 1);
  passwords->addWidget(FOwnerOn, 1, 0);
  passwords->addWidget(FOwnerPassword, 1, 1);
  // clicked is sent for the user's clicks and for click(), not for setChecked(). Code that ticks a
  // box with setChecked() leaves the dependent fields as they were.
  connect(FOpenOn, &QCheckBox::clicked, this, &TPdfFrm::CheckBox10Click);
  connect(FOwnerOn, &QCheckBox::clicked, this, &TPdfFrm::CheckBox1Click);

  FAllowGroup = new QGroupBox(this);
  auto* allow = new QGridLayout(FAllowGroup);
  for (size_t i = 0; i < 8; ++i) {
    FAllow[i] = new QCheckBox(FAllowGroup);
    // All permissions start ticked but locked until an owner password is asked for. Options
    // reports the ticks even then; the exporter uses them only together with an owner password.
    FAllow[i]->setChecked(true);
    FAllow[i]->setEnabled(false);
    // Two columns of four, filled downwards: box 5 goes to row 1, column 1.
    allow->addWidget(FAllow[i], static_cast<int>(i % 4), static_cast<int>(i / 4));
  }
  FAllowGroup->setEnabled(false);
  layout->addWidget(FAllowGroup);

  FWholeGroup = new QGroupBox(this);
  FWholeGroup->setObjectName("GroupBox6");
  auto* whole = new QVBoxLayout(FWholeGroup);
  FSeparators = new QCheckBox(FWholeGroup);
  whole->addWidget(FSeparators);
  layout->addWidget(FWholeGroup);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  FOk = new QPushButton(this);
  FCancel = new QPushButton(this);
  FOk->setDefault(true);
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  layout->addLayout(buttons);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  FormShow();
}

// Finds a box by number: 1 is the owner password, 2 to 9 the permissions, 10 the password for
// opening, 11 the separator pages; other numbers give null. Number 4, for example, is FAllow[2],
// printing in high quality.
QCheckBox* TPdfFrm::CheckBox(int N) const {
  if (N == 1) return FOwnerOn;
  if (N >= 2 && N <= 9) return FAllow[static_cast<size_t>(N - 2)];
  if (N == 10) return FOpenOn;
  return N == 11 ? FSeparators : nullptr;
}

// Only locks the group. A tick on the separators stays and is still reported by Options; the
// exporter looks at it only for several notes.
void TPdfFrm::SetSeveral(bool Several) { FWholeGroup->setEnabled(Several); }

// A snapshot of the widgets, whether or not the dialog was accepted; the caller has to check the
// result of the dialog itself. The passwords are returned as UTF-8, so one of 60 characters can be
// longer in bytes.
TPdfOptions TPdfFrm::Options() const {
  TPdfOptions o;
  o.Landscape = FLandscape->isChecked();
  o.PaperSize = FPaper->currentIndex();
  o.MarginLeft = FMargins[0]->value();
  o.MarginRight = FMargins[1]->value();
  o.MarginTop = FMargins[2]->value();
  o.MarginBottom = FMargins[3]->value();
  o.View = FView->currentIndex();
  o.OpenPasswordOn = FOpenOn->isChecked();
  o.OpenPassword = FOpenPassword->text().toStdString();
  o.OwnerPasswordOn = FOwnerOn->isChecked();
  o.OwnerPassword = FOwnerPassword->text().toStdString();
  for (size_t i = 0; i < 8; ++i) o.Allow[i] = FAllow[i]->isChecked();
  o.Separators = FSeparators->isChecked();
  return o;
}

// Run by the constructor and before each showing, so a change of language appears the next time
// the dialog opens. It replaces texts only and leaves the choices made as they are.
void TPdfFrm::FormShow() {
  auto text = [this](const TBuiltInText& T) { return QString::fromStdString(DialogText(FLanguages, T)); };
  // A group caption from a language file gets a blank on each side.
  auto group = [&](const TBuiltInText& T) {
    const QString s = text(T);
    // The built-in titles have their blanks already and would get them twice.
    return FLanguages.UILanguage == LangFile ? " " + s + " " : s;
  };
  setWindowTitle(text(kCaption));
  FOrientationGroup->setTitle(group(kOrientation));
  FPortrait->setText(text(kPortrait));
  FLandscape->setText(text(kLandscape));
  FPaperGroup->setTitle(group(kPaperSize));
  FMarginsGroup->setTitle(group(kMargins));
  for (size_t i = 0; i < 4; ++i) FMarginLabels[i]->setText(text(kMarginNames[i]));
  FViewGroup->setTitle(group(kShow));
  const int view = FView->currentIndex();
  for (int i = 0; i < 4; ++i) FView->setItemText(i, text(kViews[i]));
  FView->setCurrentIndex(view);
  FOpenOn->setText(text(kOpenPassword));
  FOwnerOn->setText(text(kOwnerPassword));
  FAllowGroup->setTitle(group(kAllow));
  for (size_t i = 0; i < 8; ++i) FAllow[i]->setText(text(kAllowItems[i]));
  FWholeGroup->setTitle(group(kWhole));
  FSeparators->setText(text(kSeparators));
  FOk->setText(text(kOk));
  FCancel->setText(text(kCancel));
}

void TPdfFrm::showEvent(QShowEvent* Event) {
  FormShow();
  QDialog::showEvent(Event);
}

// Unticking also wipes the password, so a hidden one does not stay behind in Options; ticking
// again starts from an empty field.
void TPdfFrm::CheckBox10Click() {
  FOpenPassword->setEnabled(FOpenOn->isChecked());
  if (!FOpenOn->isChecked()) FOpenPassword->clear();
}

void TPdfFrm::CheckBox1Click() {
  const bool on = FOwnerOn->isChecked();
  FOwnerPassword->setEnabled(on);
  FAllowGroup->setEnabled(on);
  // The boxes were disabled one by one in the constructor, and enabling the group does not lift
  // that, so each is switched as well. Their ticks survive switching off, while the password is
  // cleared.
  for (QCheckBox* c : FAllow) c->setEnabled(on);
  if (!on) FOwnerPassword->clear();
}

void TPdfFrm::Image1Click() { FPortrait->setChecked(true); }
void TPdfFrm::Image2Click() { FLandscape->setChecked(true); }

// Acts on the release of any mouse button over a picture. The event is passed on and not consumed,
// so the label still receives it.
bool TPdfFrm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonRelease) {
    if (Watched == FImage1) Image1Click();
    if (Watched == FImage2) Image2Click();
  }
  return QDialog::eventFilter(Watched, Event);
}

}  // namespace qbx
