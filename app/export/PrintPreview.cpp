// PrintPreview: the print preview window.
#include "app/export/PrintPreview.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/export/NotePrint.h"
#include "app/shell/Languages.h"

namespace qbx {
namespace {

// The window's texts: built in, or keys 16001 to 16013 of a language file.
constexpr TBuiltInText kCaption{16001, "Print Preview", "Предварительный просмотр"};
// FormShow picks these by index, which is the key less 16002: 16004 is kItems[2]. An entry put in
// the middle would shift the texts after it.
constexpr TBuiltInText kItems[] = {
    {16002, "Print", "Печать"},          {16003, "Page Setup", "Параметры страницы"},
    {16004, "Zoom:", "Масштаб:"},        {16005, "Zoom 100%", "Масштаб 100%"},
    {16006, "Fit Page", "Страница целиком"}, {16007, "Fit width", "По ширине"},
    {16008, "Pages:", "Страницы:"},      {16009, "First Page", "Первая страница"},
    {16010, "Previous Page", "Предыдущая страница"}, {16011, "Next Page", "Следующая страница"},
    {16012, "Last Page", "Последняя страница"}, {16013, "Close", "Закрыть"},
};
// The percent signs do no harm when a choice is read back, since ZoomFromText takes the digits
// alone.
const char* const kZooms[] = {"200%", "150%", "100%", "75%", "50%", "25%", "10%"};

// Characters other than ASCII digits are dropped wherever they stand, so "1a2" gives 12 and "-5"
// gives 5; a text without digits gives Otherwise.
int32_t Digits(const QString& Text, int32_t Otherwise) {
  QString digits;
  for (QChar c : Text)
    if (c.isDigit() && c.unicode() < 128) digits += c;
  if (digits.isEmpty()) return Otherwise;
  // More digits than any page or zoom has read as a large number.
  if (digits.size() > 9) return 999999999;
  // At most nine digits are left here, which fit in 32 bits.
  return digits.toInt();
}

}  // namespace

// "5" gives 10, "1000%" gives 500 and an empty text 100.
int32_t ZoomFromText(const QString& Text) { return std::clamp(Digits(Text, 100), 10, 500); }

int32_t PageFromText(const QString& Text, int32_t Count) {
  // std::clamp needs its upper bound not below the lower one, so a Count of 0 is raised to 1 and
  // the result is then page 1.
  return std::clamp(Digits(Text, 1), 1, std::max(1, Count));
}

// Builds the toolbar from left to right in the order of the calls, which is not the order of the
// item numbers. The widgets belong to their Qt parents. No pages are laid out here; that waits for
// showEvent.
TPreview::TPreview(TNotePrint& Print, QPrinter& Printer, const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent), FPrint(Print), FPrinter(Printer), FLanguages(Languages) {
  setObjectName("Preview");
  setMinimumSize(298, 199);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FBar = new QToolBar(this);
  layout->addWidget(FBar);
  FPreview = new QPrintPreviewWidget(&FPrinter, this);
  layout->addWidget(FPreview, 1);
  // The widget asks for its pages through this signal. DrawAll draws the layout that FPrint
  // already holds, so FormatPages must have run before. The painter ends with the lambda, which
  // finishes the drawing on P.
  connect(FPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* P) {
    QPainter canvas(P);
    FPrint.DrawAll(canvas, *P);
  });
  connect(FPreview, &QPrintPreviewWidget::previewChanged, this, &TPreview::UpdateControls);

  // Adds action N, keeps it in FItems[N - 1] and returns it so that a shortcut can be set. Its
  // text stays empty until FormShow.
  auto item = [this](int N, auto Slot) {
    FItems[N - 1] = FBar->addAction(QString());
    FItems[N - 1]->setObjectName(QString("SpTBXItem%1").arg(N));
    connect(FItems[N - 1], &QAction::triggered, this, Slot);
    return FItems[N - 1];
  };
  // OnPrint is looked up at the click, so it may be set after construction.
  item(1, [this] {
    if (OnPrint) OnPrint();
  });
  item(2, [this] { SpTBXItem2Click(); });
  FBar->addSeparator();
  FZoomLabel = new QLabel(FBar);
  FBar->addWidget(FZoomLabel);
  FZoom = new QComboBox(FBar);
  FZoom->setEditable(true);
  // A typed zoom is used but not added to the list.
  FZoom->setInsertPolicy(QComboBox::NoInsert);
  for (const char* z : kZooms) FZoom->addItem(z);
  // The keys go to the combo box's inner edit, so the filter has to sit there.
  FZoom->lineEdit()->installEventFilter(this);
  // textActivated comes from the user's choice only, so the setEditText calls elsewhere do not set
  // the zoom again.
  connect(FZoom, &QComboBox::textActivated, this, [this] { ZoomComboBox1Change(); });
  FBar->addWidget(FZoom);
  item(10, [this] {
    FPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    FPreview->setZoomFactor(1.0);
    UpdateControls();
  });
  item(8, [this] {
    // The widget works out the zoom factor in the fit modes; UpdateControls then shows it as a
    // percent.
    FPreview->setZoomMode(QPrintPreviewWidget::FitInView);
    UpdateControls();
  });
  item(9, [this] {
    FPreview->setZoomMode(QPrintPreviewWidget::FitToWidth);
    UpdateControls();
  });
  FBar->addSeparator();
  FPagesLabel = new QLabel(FBar);
  FBar->addWidget(FPagesLabel);
  item(3, [this] { GoToPage(1); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
  // On page 1 this asks for page 0, which GoToPage brings back to 1.
  item(4, [this] { GoToPage(CurrentPage() - 1); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
  FPageEdit = new QLineEdit(FBar);
  FPageEdit->setMaxLength(4);
  FPageEdit->setFixedWidth(48);
  // Sent on Enter and when the edit loses the focus, so a typed page counts in both cases.
  connect(FPageEdit, &QLineEdit::editingFinished, this, &TPreview::PageEdit1AcceptText);
  FBar->addWidget(FPageEdit);
  FOfLabel = new QLabel(FBar);
  FBar->addWidget(FOfLabel);
  item(5, [this] { GoToPage(CurrentPage() + 1); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
  item(6, [this] { GoToPage(PageCount()); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
  FBar->addSeparator();
  item(7, [this] { close(); });
  // Gives the empty actions and labels their first texts.
  FormShow();
}

// Numbers outside 1 to 10 give null.
QAction* TPreview::Item(int N) const { return N >= 1 && N <= 10 ? FItems[N - 1] : nullptr; }

int32_t TPreview::PageCount() const { return FPrint.PageCount(); }
// Held within the print's own page count; with no pages it is 1.
int32_t TPreview::CurrentPage() const { return std::clamp(FPreview->currentPage(), 1, std::max(1, PageCount())); }
// Rounded, not cut: 1.15 * 100 is slightly below 115 in floating point and would otherwise give
// 114.
int32_t TPreview::ZoomPercent() const { return static_cast<int32_t>(std::lround(FPreview->zoomFactor() * 100)); }

// Runs on each show, so a changed language is picked up. The page count written here is that of
// the layout FPrint holds now; Reformat writes it again after a new layout.
void TPreview::FormShow() {
  auto text = [this](const TBuiltInText& T) { return QString::fromStdString(DialogText(FLanguages, T)); };
  setWindowTitle(text(kCaption));
  // Print, Page Setup, Zoom:, Zoom 100%, Fit Page, Fit width, Pages:, First, Previous, Next, Last, Close.
  FItems[0]->setText(text(kItems[0]));
  FItems[1]->setText(text(kItems[1]));
  FZoomLabel->setText(text(kItems[2]));
  FItems[9]->setText(text(kItems[3]));
  FItems[7]->setText(text(kItems[4]));
  FItems[8]->setText(text(kItems[5]));
  FPagesLabel->setText(text(kItems[6]));
  FItems[2]->setText(text(kItems[7]));
  FItems[3]->setText(text(kItems[8]));
  FItems[4]->setText(text(kItems[9]));
  FItems[5]->setText(text(kItems[10]));
  FItems[6]->setText(text(kItems[11]));
  FOfLabel->setText(QString::fromStdString(FLanguages.Text(TxtOf)) + " " + QString::number(PageCount()));
}

void TPreview::showEvent(QShowEvent* Event) {
  FormShow();
  Reformat();
  QDialog::showEvent(Event);
}

// The order matters: the source is assigned and laid out first, and only then is the preview told
// to redraw, because its redraw draws FPrint's pages.
void TPreview::Reformat() {
  {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Asked for anew each time. Without a callback or a document the print is cleared, so no
    // earlier note's pages stay.
    const QTextDocument* source = Source ? Source() : nullptr;
    if (source) {
      FPrint.AssignSource(*source);
    } else {
      FPrint.Clear();
    }
    FPrint.FormatPages(FPrinter);
    QGuiApplication::restoreOverrideCursor();
  }
  if (OnPagesLaid) OnPagesLaid();
  // Makes the widget send paintRequested, which draws the new pages.
  FPreview->updatePreview();
  FPreview->setCurrentPage(1);
  FOfLabel->setText(QString::fromStdString(FLanguages.Text(TxtOf)) + " " + QString::number(PageCount()));
  UpdateControls();
}

// Brings the toolbar in line with the preview; also called whenever the preview changes. Setting
// these texts sends neither textActivated nor editingFinished, so it does not call back into the
// handlers.
void TPreview::UpdateControls() {
  FZoom->setEditText(QString::number(ZoomPercent()) + "%");
  const int32_t page = CurrentPage(), count = PageCount();
  FPageEdit->setText(QString::number(page));
  // On page 1 of 3 only Next and Last are enabled. With no pages, page is 1 and count 0, so all
  // four are off.
  FItems[2]->setEnabled(page > 1);
  FItems[3]->setEnabled(page > 1);
  FItems[4]->setEnabled(page < count);
  FItems[5]->setEnabled(page < count);
  FPageEdit->setEnabled(count > 1);
}

// Takes any number: callers pass the current page plus or minus one without checking the ends.
void TPreview::GoToPage(int32_t Page) {
  FPreview->setCurrentPage(std::clamp(Page, 1, std::max(1, PageCount())));
  UpdateControls();
}

void TPreview::ZoomComboBox1Change() {
  const int32_t zoom = ZoomFromText(FZoom->currentText());
  FPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
  FPreview->setZoomFactor(zoom / 100.0);
  // Shows the zoom really used, so "abc" becomes "100%".
  FZoom->setEditText(QString::number(zoom) + "%");
}

void TPreview::PageEdit1AcceptText() {
  const int32_t page = PageFromText(FPageEdit->text(), PageCount());
  // The text is replaced by the page really taken: "12" in a note of 3 pages becomes "3".
  FPageEdit->setText(QString::number(page));
  GoToPage(page);
}

void TPreview::SpTBXItem2Click() {
  // A cancelled page set-up keeps the present layout and page.
  if (OnPageSetup && OnPageSetup()) Reformat();
}

void TPreview::keyPressEvent(QKeyEvent* Event) {
  // Control must be the only modifier; other combinations go to QDialog, which handles Escape
  // among others.
  if (Event->modifiers() == Qt::ControlModifier) {
    switch (Event->key()) {
      case Qt::Key_Home: GoToPage(1); return;
      case Qt::Key_Left: GoToPage(CurrentPage() - 1); return;
      case Qt::Key_Right: GoToPage(CurrentPage() + 1); return;
      case Qt::Key_End: GoToPage(PageCount()); return;
      default: break;
    }
  }
  QDialog::keyPressEvent(Event);
}

bool TPreview::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FZoom->lineEdit() && Event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(Event);
    // Keys without text, such as the arrows, go on to the edit.
    const QString text = key->text();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ZoomComboBox1Change();
      // True ends the key here, so Enter sets the zoom and does nothing further in the box or the
      // dialog.
      return true;
    }
    // Only digits and Backspace reach the box; other characters are dropped.
    if (!text.isEmpty() && !text[0].isDigit() && key->key() != Qt::Key_Backspace) return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

// Every way of closing the dialog ends here. FPrint is shared with the window, so the pages are
// dropped; the next show lays them out again.
void TPreview::done(int Result) {
  FPrint.Clear();
  QDialog::done(Result);
}

}  // namespace qbx
