// VideoForm: the "Insert Video" dialog.
#include "app/shell/VideoForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

#include "app/shell/DialogButtons.h"
#include "app/shell/Languages.h"

namespace qbx {
namespace {

// The dialog's texts in the order of keys 22001 to 22005 of a language file.
constexpr TBuiltInText kTexts[] = {
    {22001, "Insert Video", "Вставка видео"},
    {22002, "Insert", "Вставить"},
    {22003, "Cancel", "Отменить"},
    {22004, "Paste link here to insert flash video from Internet:",
     "Вставьте ссылку для добавления флэш видео из Интернет:"},
    {22005, "You can insert complete embed code from the following services:",
     "Вы можете вставить полный код для блога от следующих сервисов:"},
};

// A service's picture: its name on a framed tile.
QPixmap ServicePicture(const QString& Name, const QFont& Font) {
  QPixmap tile(96, 28);
  tile.fill(Qt::white);
  QPainter p(&tile);
  p.setPen(QColor(0x80, 0x80, 0x80));
  // A one-pixel outline covers one pixel more than the size given, so the size is reduced by one
  // to keep the right and bottom edges on the tile.
  p.drawRect(0, 0, tile.width() - 1, tile.height() - 1);
  p.setPen(Qt::black);
  p.setFont(Font);
  p.drawText(tile.rect(), Qt::AlignCenter, Name);
  return tile;
}

}  // namespace

TVideoForm::TVideoForm(const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      FLanguages(Languages) {
  setObjectName("TVideoForm");
  setModal(true);
  FLabel1 = new QLabel(this);
  FLabel1->setObjectName("Label1");
  FEdit1 = new QLineEdit(this);
  FEdit1->setObjectName("Edit1");
  FEdit1->setMinimumWidth(440);
  FLabel2 = new QLabel(this);
  FLabel2->setObjectName("Label2");
  auto* pictures = new QGridLayout;
  pictures->setSpacing(4);
  // The count must match kVideoServiceNames. Four pictures go in a row: i = 5 becomes Image6 in
  // row 1, column 1, both counted from 0.
  for (int i = 0; i < 12; ++i) {
    auto* image = new QLabel(this);
    image->setObjectName(QString("Image%1").arg(i + 1));
    image->setPixmap(ServicePicture(QString::fromLatin1(kVideoServiceNames[i]), font()));
    image->setToolTip(QString::fromLatin1(kVideoServiceNames[i]));
    pictures->addWidget(image, i / 4, i % 4);
  }
  const TDialogButtons buttons = MakeDialogButtons(this);
  FButton1 = buttons.Button1;
  FButton2 = buttons.Button2;
  connect(FButton1, &QPushButton::clicked, this, &TVideoForm::Button1Click);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FLabel1);
  layout->addWidget(FEdit1);
  layout->addSpacing(6);
  layout->addWidget(FLabel2);
  layout->addLayout(pictures);
  layout->addSpacing(6);
  layout->addLayout(buttons.Row);
  // The dialog is held to its layout's size hint, so it grows or shrinks by itself when SetTexts
  // puts in longer or shorter texts.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // This comes last because SetTexts writes to the labels and buttons made above.
  SetTexts();
}

// The texts are used by position: t[0] is 22001, the title, and t[4] is 22005, the second label. A
// changed order in kTexts would put texts on the wrong widgets.
void TVideoForm::SetTexts() {
  QString t[std::size(kTexts)];
  for (size_t i = 0; i < std::size(kTexts); ++i) t[i] = QString::fromStdString(DialogText(FLanguages, kTexts[i]));
  setWindowTitle(t[0]);
  FButton1->setText(t[1]);
  FButton2->setText(t[2]);
  FLabel1->setText(t[3]);
  FLabel2->setText(t[4]);
}

// One dialog object can be shown many times, so the language and the field are brought up to date
// here and not just in the constructor.
void TVideoForm::showEvent(QShowEvent* Event) {
  SetTexts();
  FEdit1->clear();
  FEdit1->setFocus();
  QDialog::showEvent(Event);
}

void TVideoForm::Button1Click() {
  // The text is passed on as typed, even when empty. Without a handler the button just closes the
  // dialog.
  if (OnInsert) OnInsert(FEdit1->text());
  accept();
}

}  // namespace qbx
