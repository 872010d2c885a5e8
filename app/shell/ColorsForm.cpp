// ColorsForm: the colour dialog's layout, texts and commands.
#include "app/shell/ColorsForm.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/editing/ColorPalette.h"
#include "app/editing/ColorPickers.h"
#include "app/editing/NoteColors.h"
#include "app/editing/NoteDocument.h"
#include "app/shell/Languages.h"

namespace qbx {
namespace {

// The dialog's texts: built in, or keys 7001 to 7009 of a language file.
constexpr TBuiltInText kCaption{7001, "Color", "Цвет"};
// The order is that of the tabs: the first three match the picker kinds in the constructor and the
// fourth is the saved colours' page.
constexpr TBuiltInText kPages[4] = {{7002, "SLH Picker ", "Оттенки "},
                                    {7003, "HSL Picker ", "Спектр "},
                                    {7004, "Hexa Picker ", "Соты "},
                                    {7005, "Saved ", "Сохранённые "}};
constexpr TBuiltInText kOk{7006, "Ok", "Ok"};
constexpr TBuiltInText kSave{7007, "Save", "Сохранить"};
constexpr TBuiltInText kPick{7008, "Pick", "Указать"};
constexpr TBuiltInText kDragHere{7009, "Drag here to delete", "Перетяните сюда для удаления"};

constexpr int kSavedColumns = 8, kSavedCell = 30;

// Decides whether the hex field may receive a key. Anything that would type a character other than
// a hexadecimal digit is refused, while control and editing keys pass.
bool HexKey(int Key, const QString& Text) {
  if (Key == Qt::Key_Backspace || Key == Qt::Key_Return || Key == Qt::Key_Enter) return true;
  // Keys without a character (arrows, Tab, Delete) move and edit as usual.
  if (Text.isEmpty() || !Text[0].isPrint()) return true;
  // A key event carrying several characters at once is refused whole.
  if (Text.size() != 1) return false;
  QChar c = Text[0];
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

// Builds the widgets and connects them around three colours: FColor1 is the current choice, which
// Ok returns and Save stores, FColor2 the colour under the pointer, and FColor3 the one the dialog
// started from. Palette is kept by reference and written back in done, so the string must outlive
// the dialog.
TColorsDlg::TColorsDlg(std::string& Palette, const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent), FPalette(Palette), FLanguages(Languages) {
  setObjectName("ColorsDlg");
  FTabs = new QTabWidget(this);
  const TColorField::TKind kinds[3] = {TColorField::TKind::SLH, TColorField::TKind::HSL, TColorField::TKind::Hexa};
  for (int i = 0; i < 3; ++i) {
    FPickers[i] = new TColorField(kinds[i]);
    FTabs->addTab(FPickers[i], QString());
    connect(FPickers[i], &TColorField::Changed, this, [this, i](int32_t Color) {
      // MoveAll sets the other pickers, and a Changed signal from one of them must not be taken
      // for a new choice by the user.
      if (FSyncing) return;
      SetPreview(FPreview1, FColor1, Color);
      MoveAll(Color, FPickers[i]);
      FHex->setText(QString::fromStdString(FPickers[i]->HexText()));
    });
    connect(FPickers[i], &TColorField::Hovered, this, [this](int32_t Color) { SetPreview(FPreview2, FColor2, Color); });
  }
  auto* savedPage = new QWidget;
  auto* savedLayout = new QVBoxLayout(savedPage);
  FSavedGrid = new TColorGrid(kSavedColumns, kSavedCell);
  FSavedGrid->setObjectName("SavedPalette");
  // The grid's presses and releases are handled in eventFilter, which selects a colour or deletes
  // it by dragging.
  FSavedGrid->installEventFilter(this);
  connect(FSavedGrid, &TColorGrid::Hovered, this, [this](int32_t Color) {
    SetPreview(FPreview2, FColor2, Color);
    // A colour number keeps red in its lowest byte, so 0x0080FF reads as RGB(255, 128, 0).
    auto c = static_cast<uint32_t>(Color);
    FSavedGrid->setToolTip(QString("RGB(%1, %2, %3)\rHex: %4")
                               .arg(c & 0xFF)
                               .arg((c >> 8) & 0xFF)
                               .arg((c >> 16) & 0xFF)
                               .arg(QString::fromStdString(ColorToHex(Color))));
  });
  FDeleteLabel = new QLabel;
  FDeleteLabel->setFrameShape(QFrame::Box);
  FDeleteLabel->setAlignment(Qt::AlignCenter);
  savedLayout->addWidget(FSavedGrid);
  savedLayout->addWidget(FDeleteLabel);
  FTabs->addTab(savedPage, QString());

  auto makePreview = [this] {
    auto* l = new QLabel(this);
    l->setFixedSize(60, 30);
    l->setAutoFillBackground(true);
    l->setFrameShape(QFrame::Box);
    return l;
  };
  FPreview1 = makePreview();
  FPreview2 = makePreview();
  FPreview3 = makePreview();
  FPreview3->installEventFilter(this);
  FHex = new QLineEdit(this);
  FHex->setObjectName("HexEdit");
  FHex->setMaxLength(6);
  FHex->installEventFilter(this);
  FSave = new QPushButton(this);
  FPick = new QPushButton(this);
  FOk = new QPushButton(this);
  // Without auto-default, a focused button ignores Enter and the key reaches keyPressEvent, which
  // confirms the dialog. Otherwise Enter on Save would save instead.
  FOk->setAutoDefault(false);
  FSave->setAutoDefault(false);
  FPick->setAutoDefault(false);
  FMagnifier = new QLabel(this);
  FMagnifier->setFixedSize(64, 64);
  FMagnifier->setFrameShape(QFrame::Box);
  FMagnifier->hide();
  connect(FSave, &QPushButton::clicked, this, &TColorsDlg::SaveClick);
  connect(FOk, &QPushButton::clicked, this, &TColorsDlg::OkClick);
  connect(FPick, &QPushButton::pressed, this, [this] {
    FTabs->setEnabled(false);
    FPick->setDown(true);
    // While FTimer runs, exactly one override cursor is pushed. PickRelease and the destructor
    // rely on this to pop it once.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    FMagnifier->show();
    FTimer.start();
  });
  connect(FPick, &QPushButton::released, this, &TColorsDlg::PickRelease);
  FTimer.setInterval(100);
  connect(&FTimer, &QTimer::timeout, this, &TColorsDlg::PickStep);
  // Kept in a replaceable function, so the source of the sampled pixel can be changed without
  // touching PickStep.
  ScreenPixel = [](const QPoint& Global) -> int32_t {
    QScreen* screen = QGuiApplication::screenAt(Global);
    if (!screen) return 0;
    // grabWindow counts from the screen's own corner. On a screen that begins at x = 1920, global
    // x 2000 becomes 80.
    QPoint local = Global - screen->geometry().topLeft();
    QImage img = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
    return img.isNull() ? 0 : ColorNumber(img.pixelColor(0, 0));
  };

  auto* side = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{FPreview1, FPreview2, FPreview3, FHex, FSave, FPick, FMagnifier, FOk})
    side->addWidget(w);
  side->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(FTabs, 1);
  layout->addLayout(side);

  FTabs->setCurrentIndex(0);
  // Needs the grid and the Save button, so it comes after both are created.
  FillSaved(ParsePalette(FPalette));
  SetTexts();
}

TColorsDlg::~TColorsDlg() {
  // A dialog destroyed during picking would otherwise leave the cross cursor on the whole
  // application.
  if (FTimer.isActive()) QApplication::restoreOverrideCursor();
}

const std::vector<int32_t>& TColorsDlg::Saved() const { return FSavedGrid->Colors(); }

void TColorsDlg::SetTexts() {
  auto text = [this](const TBuiltInText& T) { return QString::fromStdString(DialogText(FLanguages, T)); };
  setWindowTitle(text(kCaption));
  for (int i = 0; i < 4; ++i) FTabs->setTabText(i, text(kPages[i]));
  FOk->setText(text(kOk));
  FSave->setText(text(kSave));
  FPick->setText(text(kPick));
  FDeleteLabel->setText(text(kDragHere));
}

// The one place that changes the saved colours, so the limit and the Save button's state are kept
// together here.
void TColorsDlg::FillSaved(std::vector<int32_t> Colors) {
  if (Colors.size() > kMaxSavedColors) Colors.resize(kMaxSavedColors);
  // Rounds up so that a partly filled last row is counted: a limit of 20 in 8 columns would give
  // (20 + 7) / 8 = 3 rows. The grid has room for the limit however few colours are saved.
  int rows = static_cast<int>((kMaxSavedColors + kSavedColumns - 1) / kSavedColumns);
  FSavedGrid->SetColors(std::move(Colors), rows);
  // Deleting a colour also comes through here, which enables the button again.
  FSave->setEnabled(FSavedGrid->Colors().size() < kMaxSavedColors);
}

// Updates a preview and the colour behind it together. The slot keeps the number as given; just
// the painted background is resolved.
void TColorsDlg::SetPreview(QLabel* Preview, int32_t& Slot, int32_t Color) {
  Slot = Color;
  QPalette pal = Preview->palette();
  pal.setColor(QPalette::Window, ResolveColor(Color, palette()));
  Preview->setPalette(pal);
}

// Moves every picker except the one the colour came from, which already shows it. A null Except
// moves all three.
void TColorsDlg::MoveAll(int32_t Color, const QObject* Except) {
  FSyncing = true;
  for (TColorField* p : FPickers)
    if (p != Except) p->SetColor(Color);
  FSyncing = false;
}

void TColorsDlg::Prepare(int32_t Start) {
  // Stays -1 unless OkClick runs, so Run returns -1 for a cancelled dialog.
  SelectedColor = -1;
  // No colour starts from black, a system colour from its present value.
  if (Start == clNone) Start = 0;
  else if (Start < 0) Start = ColorNumber(ResolveColor(Start, palette()));
  SetPreview(FPreview1, FColor1, Start);
  SetPreview(FPreview2, FColor2, Start);
  SetPreview(FPreview3, FColor3, Start);
  MoveAll(Start, nullptr);
  // Read after MoveAll, because the text comes from the first picker's new position.
  FHex->setText(QString::fromStdString(FPickers[0]->HexText()));
}

int32_t TColorsDlg::Run(int32_t Start) {
  // Set before exec, since changing a window's flags hides it if it is already shown.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  Prepare(Start);
  exec();
  return SelectedColor;
}

// Takes the typed digits as the current colour. They are padded with zeros on the left, so "FF"
// becomes "0000FF", blue, and an empty field becomes black. Red and blue then change places:
// "FF8000" gives the colour number 0x0080FF.
void TColorsDlg::HexEnter() {
  QString text = FHex->text();
  while (text.size() < 6) text.prepend('0');
  FHex->setText(text);
  bool ok = false;
  uint32_t rgb = text.toUInt(&ok, 16);
  // Pasted text does not pass through HexKey and may not be a number; the colours then stay as
  // they were.
  if (!ok) return;
  // The field reads red, green, blue; a colour number is blue, green, red.
  int32_t color = static_cast<int32_t>((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
  SetPreview(FPreview1, FColor1, color);
  MoveAll(color, nullptr);
}

void TColorsDlg::SaveClick() {
  std::vector<int32_t> colors = Saved();
  // The S key calls this even when the button is disabled, so the limit is checked again here.
  if (colors.size() < kMaxSavedColors) colors.push_back(FColor1);
  FillSaved(std::move(colors));
}

void TColorsDlg::OkClick() {
  // Digits typed in the hex field count only once Enter has passed them through HexEnter. The
  // result is set before accept, which ends exec.
  SelectedColor = FColor1;
  accept();
}

void TColorsDlg::Preview3DblClick() {
  // FColor3 is set only in Prepare, so this returns to the starting colour however many choices
  // were made since.
  SetPreview(FPreview1, FColor1, FColor3);
  MoveAll(FColor3, nullptr);
}

void TColorsDlg::SavedCellClick(int Index) {
  // An empty cell or a press between cells selects nothing and starts no drag.
  if (Index < 0 || static_cast<size_t>(Index) >= Saved().size()) return;
  int32_t c = Saved()[static_cast<size_t>(Index)];
  SetPreview(FPreview1, FColor1, c);
  MoveAll(c, nullptr);
  FHex->setText(QString::fromStdString(ColorToHex(c)));
  // Remembered for the release, which deletes this colour if it happens over the delete label.
  FDragIndex = Index;
}

// Removes one colour and closes the gap, so the positions of all later colours drop by one.
void TColorsDlg::DeleteSaved(int Index) {
  std::vector<int32_t> colors = Saved();
  if (Index < 0 || static_cast<size_t>(Index) >= colors.size()) return;
  colors.erase(colors.begin() + Index);
  FillSaved(std::move(colors));
}

// Runs on each tick while picking and samples the screen under the pointer. It changes the
// pointer's preview and the hex text, but the current choice FColor1 waits for PickRelease.
void TColorsDlg::PickStep() {
  QPoint at = QCursor::pos();
  int32_t c = ScreenPixel(at);
  SetPreview(FPreview2, FColor2, c);
  FHex->setText(QString::fromStdString(ColorToHex(c)));
  // The magnifier: the area around the cursor, half the image's size,
  // stretched to twice its size, with a grey cross-hair.
  if (QScreen* screen = QGuiApplication::screenAt(at)) {
    // The label is 64 by 64, so a 32 by 32 area is taken, starting 16 pixels left of and above the
    // pointer.
    const int w = FMagnifier->width() / 2, h = FMagnifier->height() / 2;
    QPoint local = at - screen->geometry().topLeft();
    QPixmap area = screen->grabWindow(0, local.x() - w / 2, local.y() - h / 2, w, h);
    QPixmap big = area.scaled(FMagnifier->size());
    QPainter p(&big);
    p.setPen(Qt::gray);
    int cx = big.width() / 2, cy = big.height() / 2;
    // Two adjacent lines each way make the cross two pixels thick. With the centre at 32 they lie
    // at 31 and 32, stop at 28 and go on from 36, leaving the middle uncovered.
    for (int d : {-1, 0}) {
      p.drawLine(0, cy + d, cx - 4, cy + d);
      p.drawLine(cx + 4, cy + d, big.width(), cy + d);
      p.drawLine(cx + d, 0, cx + d, cy - 4);
      p.drawLine(cx + d, cy + 4, cx + d, big.height());
    }
    p.end();
    FMagnifier->setPixmap(big);
  }
}

void TColorsDlg::PickRelease() {
  FTabs->setEnabled(true);
  // Read before the timer is stopped, as its running is the sign that an override cursor has to be
  // removed.
  bool picking = FTimer.isActive();
  FTimer.stop();
  FPick->setDown(false);
  if (picking) QApplication::restoreOverrideCursor();
  SetPreview(FPreview1, FColor1, FColor2);
  MoveAll(FColor2, nullptr);
  FHex->setText(QString::fromStdString(ColorToHex(FColor2)));
  // Blanked so that the next pick does not open with the previous picture before its first tick.
  QPixmap white(FMagnifier->size());
  white.fill(Qt::white);
  FMagnifier->setPixmap(white);
  FMagnifier->hide();
}

void TColorsDlg::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Escape: reject(); return;
    case Qt::Key_Return: case Qt::Key_Enter:
      // Enter belongs to the hex field while that has the focus, and must not close the dialog
      // with a colour not yet taken over.
      if (!FHex->hasFocus()) OkClick();
      return;
    case Qt::Key_S:
      if (!FHex->hasFocus()) {
        SaveClick();
        return;
      }
      break;
    default: break;
  }
  QDialog::keyPressEvent(Event);
}

// Handles the hex field's keys, the double click that restores the starting colour, and clicks and
// drags in the saved palette. Returning true ends the event here, so the watched widget never sees
// it.
bool TColorsDlg::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FHex && Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    // The line edit has no use for Escape and leaves it to the dialog, where keyPressEvent
    // rejects.
    if (key->key() == Qt::Key_Escape) return false;
    if (!HexKey(key->key(), key->text())) return true;  // swallowed
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      HexEnter();
      return true;
    }
  }
  if (Watched == FPreview3 && Event->type() == QEvent::MouseButtonDblClick) {
    Preview3DblClick();
    return true;
  }
  if (Watched == FSavedGrid && Event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(Event);
    SavedCellClick(FSavedGrid->CellAt(mouse->position().toPoint()));
    return true;
  }
  if (Watched == FSavedGrid && Event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(Event);
    // Qt sends the release to the widget that got the press, so it arrives at the grid even over
    // the label. The position therefore goes through global coordinates into the label's own.
    QPoint over = FDeleteLabel->mapFromGlobal(mouse->globalPosition().toPoint());
    if (FDragIndex >= 0 && FDeleteLabel->rect().contains(over)) DeleteSaved(FDragIndex);
    // Cleared on each release, so a later one without a press on a colour deletes nothing.
    FDragIndex = -1;
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

// Ok, Escape and closing the window all end here, so saved and deleted colours are kept even when
// the dialog is cancelled.
void TColorsDlg::done(int Result) {
  FPalette = PaletteText(Saved());
  QDialog::done(Result);
}

}  // namespace qbx
