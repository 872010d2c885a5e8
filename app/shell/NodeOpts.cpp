// NodeOpts: the node properties dialog.
#include "app/shell/NodeOpts.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "app/editing/NoteColors.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/Languages.h"

namespace qbx {

namespace {

// The number comes first, then the English and the Russian wording. Nothing here is shown
// directly: SetTexts and AddIcons pass each entry through DialogText with FLanguages at the moment
// the string is needed.
constexpr TBuiltInText kCaption{4001, "Node Properties", "Свойства раздела"};
constexpr TBuiltInText kIconPanel{4002, "Icon", "Иконка"};
constexpr TBuiltInText kNamePanel{4003, "Name", "Название"};
constexpr TBuiltInText kFontPanel{4004, "Font", "Шрифт"};
constexpr TBuiltInText kApply{4005, "Apply", "Применить"};
constexpr TBuiltInText kCancel{4006, "Cancel", "Отмена"};
constexpr TBuiltInText kId{4007, "ID:", "ID:"};
constexpr TBuiltInText kDefault{4008, "default", "встроенные"};
constexpr TBuiltInText kUser{4009, "user", "добавленные"};
constexpr TBuiltInText kAdd{4010, "Add", "Добавить"};
constexpr TBuiltInText kRemove{4011, "Remove", "Удалить"};
constexpr TBuiltInText kOpenTitle{4012, "Insert icon from file", "Вставить иконку из файла"};

// Holds an item's index in the whole icon list, not its row. The first item of the user palette
// therefore carries BuiltInIconCount, not 0.
constexpr int kImageIndexRole = Qt::UserRole + 1;

// Selection is switched off because the chosen icon is shown by a check mark, which PaletteClicked
// moves between the two palettes.
QListWidget* MakePalette(const char* Name, QWidget* Parent) {
  auto* list = new QListWidget(Parent);
  list->setObjectName(Name);
  list->setViewMode(QListView::IconMode);
  list->setFlow(QListView::LeftToRight);
  list->setWrapping(true);
  list->setResizeMode(QListView::Adjust);
  list->setMovement(QListView::Static);
  list->setIconSize(QSize(kNodeIconSize, kNodeIconSize));
  list->setGridSize(QSize(kNodeIconSize + 8, kNodeIconSize + 8));
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setMinimumSize(360, 150);
  return list;
}

// Passing the list to the item's constructor appends the item and makes the list its owner, so the
// returned pointer dies when the list is cleared.
QListWidgetItem* AddPaletteItem(QListWidget& List, const QImage& Image, int32_t Index) {
  auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(Image)), QString(), &List);
  item->setData(kImageIndexRole, Index);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  return item;
}

void UncheckAll(QListWidget& List) {
  for (int i = 0; i < List.count(); ++i) List.item(i)->setCheckState(Qt::Unchecked);
}

// The palette item of image index Index; nullptr when the palette has none.
QListWidgetItem* FindImage(QListWidget& List, int32_t Index) {
  for (int i = 0; i < List.count(); ++i)
    if (List.item(i)->data(kImageIndexRole).toInt() == Index) return List.item(i);
  return nullptr;
}

}  // namespace

// Returns the text unchanged when it parses to a non-zero number, so "12" stays "12", while "0",
// "abc" and an empty string become "8". A negative number passes here and is only replaced in
// Apply.
QString CheckedFontSize(const QString& Text) {
  bool ok = false;
  const int n = Text.toInt(&ok);
  return ok && n != 0 ? Text : QStringLiteral("8");
}

// Builds the widgets once and fills only the built-in palette. Labels and buttons get their
// wording from SetTexts, which Prepare calls, and the user palette stays empty until
// UserIconsChanged runs, so both belong before the dialog is shown.
TNodeOpt::TNodeOpt(const TNodeIconList& Icons, const TLanguages& Languages, TNodeOptHooks Hooks, QWidget* Parent)
    : QDialog(Parent), FIcons(Icons), FLanguages(Languages), FHooks(std::move(Hooks)) {
  setObjectName("NodeOpt");
  auto* layout = new QVBoxLayout(this);

  // The panel indexes do not follow the layout: 1 is the name heading at the top, 0 the icon
  // heading, 2 the font heading. SetTexts relies on this numbering.
  FPanels[1] = new QLabel(this);
  layout->addWidget(FPanels[1]);
  auto* nameRow = new QHBoxLayout;
  FIconLabel1 = new QLabel(this);
  FIconLabel1->setObjectName("IconLabel1");
  FIconLabel1->setFixedSize(kNodeIconSize + 4, kNodeIconSize + 4);
  FEdit1 = new QLineEdit(this);
  FEdit1->setObjectName("SpTBXEdit1");
  FEdit1->setMaxLength(200);
  nameRow->addWidget(FIconLabel1);
  nameRow->addWidget(FEdit1);
  layout->addLayout(nameRow);

  FPanels[0] = new QLabel(this);
  layout->addWidget(FPanels[0]);
  auto* typeRow = new QHBoxLayout;
  FIconType1 = new QToolButton(this);
  FIconType1->setObjectName("IconTypeButton1");
  FIconType2 = new QToolButton(this);
  FIconType2->setObjectName("IconTypeButton2");
  for (QToolButton* b : {FIconType1, FIconType2}) {
    b->setCheckable(true);
    // Both buttons have the same parent, so Qt treats them as one exclusive group and checking one
    // unchecks the other.
    b->setAutoExclusive(true);
    typeRow->addWidget(b);
  }
  typeRow->addStretch();
  layout->addLayout(typeRow);
  FToolbar1 = MakePalette("SpTBXToolbar1", this);
  FToolbar2 = MakePalette("SpTBXToolbar2", this);
  layout->addWidget(FToolbar1);
  layout->addWidget(FToolbar2);
  // The minimum keeps the loop inside the icon list when it holds fewer images than
  // BuiltInIconCount.
  for (int32_t i = 0; i < std::min(FIcons.Count(), BuiltInIconCount); ++i) AddPaletteItem(*FToolbar1, FIcons.Image(i), i);
  connect(FToolbar1, &QListWidget::itemClicked, this, [this](QListWidgetItem* I) { PaletteClicked(I, false); });
  connect(FToolbar2, &QListWidget::itemClicked, this, [this](QListWidgetItem* I) { PaletteClicked(I, true); });
  connect(FToolbar2, &QListWidget::doubleClicked, this, [this] { AddIcons(); });
  connect(FIconType1, &QToolButton::clicked, this, [this] { ShowBuiltInPalette(); });
  connect(FIconType2, &QToolButton::clicked, this, [this] { ShowCustomPalette(); });

  FAddIconPopup = new QMenu(this);
  FAddIconPopup->setObjectName("AddIconPopupMenu1");
  FMenuItem1 = FAddIconPopup->addAction(QString(), this, [this] { AddIcons(); });
  FMenuItem1->setObjectName("MenuItem1");
  FMenuItem1->setShortcut(Qt::Key_Insert);
  // This binds the key to the menu widget alone, so the menu displays it, while keyPressEvent
  // handles the same key for the dialog itself.
  FMenuItem1->setShortcutContext(Qt::WidgetShortcut);
  FMenuItem2 = FAddIconPopup->addAction(QString(), this, [this] { RemoveIcon(false); });
  FMenuItem2->setObjectName("MenuItem2");
  FMenuItem2->setShortcut(Qt::CTRL | Qt::Key_Delete);
  FMenuItem2->setShortcutContext(Qt::WidgetShortcut);
  // Checked at each opening, because UserIconsChanged can empty or refill the palette between two
  // uses of the menu.
  connect(FAddIconPopup, &QMenu::aboutToShow, this, [this] { FMenuItem2->setEnabled(FToolbar2->count() > 0); });
  FToolbar2->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FToolbar2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { FAddIconPopup->popup(FToolbar2->viewport()->mapToGlobal(At)); });

  FPanels[2] = new QLabel(this);
  layout->addWidget(FPanels[2]);
  auto* fontRow = new QHBoxLayout;
  FFontName = new QFontComboBox(this);
  FFontName->setObjectName("FontNameCombo");
  FFontName->setEditable(false);
  FFontSize = new QComboBox(this);
  FFontSize->setObjectName("FontSizeCombo");
  FFontSize->setEditable(true);
  FFontSize->lineEdit()->setMaxLength(3);
  // The validator lets 0 through and tolerates an empty field while typing, so CheckedFontSize is
  // still needed afterwards.
  FFontSize->setValidator(new QIntValidator(0, 999, FFontSize));
  for (int s : {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) FFontSize->addItem(QString::number(s));
  connect(FFontSize->lineEdit(), &QLineEdit::editingFinished, this,
          [this] { FFontSize->setEditText(CheckedFontSize(FFontSize->currentText())); });
  fontRow->addWidget(FFontName, 1);
  fontRow->addWidget(FFontSize);
  FTextColour = new QToolButton(this);
  FTextColour->setObjectName("TBXSubmenuItem1");
  FBackColour = new QToolButton(this);
  FBackColour->setObjectName("TBXSubmenuItem2");
  // Drop-down buttons whose menus are the main window's colour menu, Tags
  // 11 and 19 naming their colour modes.
  for (auto [button, target] : {std::pair{FTextColour, 11}, std::pair{FBackColour, 19}}) {
    button->setProperty("Tag", target);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    menu->setObjectName(button->objectName() + "Menu");
    button->setMenu(menu);
    if (FHooks.AttachColorMenu) FHooks.AttachColorMenu(menu, target);
    // Without the hook the menu would have no entries, so the button is disabled.
    button->setEnabled(static_cast<bool>(FHooks.AttachColorMenu));
    fontRow->addWidget(button);
  }
  // The position in these arrays is also the bit number in FontStyle, which Prepare and Apply both
  // use. Reordering the buttons would change the meaning of stored styles.
  const char* styleNames[4] = {"TBXItem1", "TBXItem2", "TBXItem3", "TBXItem4"};
  const char* styleLetters[4] = {"B", "I", "U", "S"};
  for (int i = 0; i < 4; ++i) {
    FStyle[i] = new QToolButton(this);
    FStyle[i]->setObjectName(styleNames[i]);
    FStyle[i]->setText(styleLetters[i]);
    FStyle[i]->setCheckable(true);
    fontRow->addWidget(FStyle[i]);
  }
  layout->addLayout(fontRow);

  auto* bottom = new QHBoxLayout;
  FIdLabel = new QLabel(this);
  FIdLabel->setObjectName("SpTBXLabel1");
  FApply = new QPushButton(this);
  FApply->setObjectName("TBXButton1");
  FCancel = new QPushButton(this);
  FCancel->setObjectName("TBXButton2");
  // An auto-default button with focus would take Enter for itself. With this off, Enter reaches
  // keyPressEvent and applies the changes, even when the focus is on the cancel button.
  FApply->setAutoDefault(false);
  FCancel->setAutoDefault(false);
  bottom->addWidget(FIdLabel);
  bottom->addStretch();
  bottom->addWidget(FApply);
  bottom->addWidget(FCancel);
  layout->addLayout(bottom);
  connect(FApply, &QPushButton::clicked, this, [this] { Apply(); });
  connect(FCancel, &QPushButton::clicked, this, [this] { Cancel(); });
  ShowBuiltInPalette();
  FIconType1->setChecked(true);
}

void TNodeOpt::SetTexts() {
  auto text = [this](const TBuiltInText& T) { return QString::fromStdString(DialogText(FLanguages, T)); };
  setWindowTitle(text(kCaption));
  FPanels[0]->setText(text(kIconPanel));
  FPanels[1]->setText(text(kNamePanel));
  FPanels[2]->setText(text(kFontPanel));
  FApply->setText(text(kApply));
  FCancel->setText(text(kCancel));
  FIconType1->setText(text(kDefault));
  FIconType2->setText(text(kUser));
  FMenuItem1->setText(text(kAdd));
  FMenuItem2->setText(text(kRemove));
  FIdLabel->setText(text(kId) + " " + QString::number(FTag));
}

// Loads the dialog from the node and must run before each showing. Only a pointer to Item is kept,
// so the node has to stay alive until Apply has run.
void TNodeOpt::Prepare(QTreeWidgetItem& Item, int32_t Tag, bool IconsExist, bool IconsReadOnly) {
  FItem = &Item;
  FTag = Tag;
  FIconsReadOnly = IconsReadOnly;
  const TNoteItemStyle style = ItemStyleOf(Item);
  FEdit1->setText(QString::fromStdString(style.Caption));
  FEdit1->end(false);
  FIconLabel1->clear();
  // Indexes below BuiltInIconCount belong to the built-in palette; user icons start at exactly
  // that number.
  const bool builtIn = style.Image < BuiltInIconCount;
  QListWidget* palette = builtIn ? FToolbar1 : FToolbar2;
  UncheckAll(builtIn ? *FToolbar2 : *FToolbar1);
  if (builtIn)
    ShowBuiltInPalette();
  else
    ShowCustomPalette();
  (builtIn ? FIconType1 : FIconType2)->setChecked(true);
  // Takes the same path as a user's click, so the chosen index, the preview and the check mark are
  // set together.
  if (QListWidgetItem* found = FindImage(*palette, style.Image)) PaletteClicked(found, !builtIn);
  // Both colours must be stored before PaintColourButtons, which reads them from these fields.
  NodeFontColor = style.TextColor;
  NodeBkColor = style.CellBackColor;
  PaintColourButtons();
  FFontName->setCurrentFont(QFont(QString::fromStdString(style.FontName)));
  FFontSize->setEditText(QString::number(style.FontSize));
  for (int i = 0; i < 4; ++i) FStyle[i]->setChecked((style.FontStyle >> i & 1) != 0);
  FIconType2->setEnabled(IconsExist);
  SetTexts();
}

// Rebuilds the whole user palette instead of patching it, so that each stored index matches the
// icon list again after an addition or removal.
void TNodeOpt::UserIconsChanged() {
  FToolbar2->clear();
  for (int32_t i = BuiltInIconCount; i < FIcons.Count(); ++i) AddPaletteItem(*FToolbar2, FIcons.Image(i), i);
  // Falls back to the built-in palette only while the dialog is off screen. When it is open, an
  // emptied user palette stays in view, because AddIcons works only there.
  if (FIcons.UserIconCount() == 0 && CustomVisible() && !isVisible()) ShowBuiltInPalette();
}

// Asks for the hidden flag, not isVisible, which would be false for both palettes whenever the
// dialog itself is closed.
bool TNodeOpt::CustomVisible() const { return !FToolbar2->isHidden(); }

// Both palettes are cleared before the item is checked, which leaves one mark across the two and
// restores it if the click itself had toggled it off. The node is untouched until Apply writes
// FChosenIcon.
void TNodeOpt::PaletteClicked(QListWidgetItem* Item, bool Custom) {
  FChosenIcon = Item->data(kImageIndexRole).toInt();
  FIconLabel1->setPixmap(QPixmap::fromImage(FIcons.Image(FChosenIcon)));
  UncheckAll(Custom ? *FToolbar1 : *FToolbar2);
  UncheckAll(Custom ? *FToolbar2 : *FToolbar1);
  Item->setCheckState(Qt::Checked);
}

void TNodeOpt::ShowBuiltInPalette() {
  FToolbar2->hide();
  FToolbar1->show();
  // setChecked does not emit clicked, so this cannot call the method again through its connection.
  FIconType1->setChecked(true);
}

void TNodeOpt::ShowCustomPalette() {
  FToolbar1->hide();
  FToolbar2->show();
  FIconType2->setChecked(true);
}

// Does nothing for a read-only icon set, while the built-in palette is showing, or without a file
// chooser. An empty list of files simply skips the loop.
void TNodeOpt::AddIcons() {
  if (FIconsReadOnly || !CustomVisible() || !FHooks.ChoosePictures) return;
  const QStringList files = FHooks.ChoosePictures(QString::fromStdString(DialogText(FLanguages, kOpenTitle)));
  for (const QString& f : files)
    if (FHooks.LoadIconFromFile) FHooks.LoadIconFromFile(f);
}

void TNodeOpt::RemoveIcon(bool All) {
  if (CustomVisible() && FHooks.DeleteUserIcon) FHooks.DeleteUserIcon(All);
}

void TNodeOpt::PaintColourButtons() {
  for (auto [button, colour] : {std::pair{FTextColour, NodeFontColor}, std::pair{FBackColour, NodeBkColor}}) {
    QPixmap swatch(16, 16);
    swatch.fill(Qt::transparent);
    const QColor c = ResolveColor(colour, palette());
    // An invalid colour or clNone leaves the swatch fully transparent; otherwise a 10 by 10 square
    // is drawn with a 3 pixel margin.
    if (c.isValid() && colour != clNone) {
      QPainter p(&swatch);
      p.fillRect(QRect(3, 3, 10, 10), c);
    }
    button->setIcon(QIcon(swatch));
  }
}

// Writes the dialog's state to the node, then closes with an accepted result, even if no node was
// ever prepared.
void TNodeOpt::Apply() {
  if (FItem) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
      if (FStyle[i]->isChecked()) bits |= 1u << i;
    // Starts from the node's current style so that any field the dialog does not set keeps its
    // value.
    TNoteItemStyle style = ItemStyleOf(*FItem);
    style.Image = FChosenIcon;
    style.Caption = FEdit1->text().toStdString();
    style.FontName = FFontName->currentFont().family().toStdString();
    bool ok = false;
    const int size = FFontSize->currentText().toInt(&ok);
    // Zero, negative and unreadable sizes all become 8, whichever way Apply was reached.
    style.FontSize = ok && size > 0 ? size : 8;
    style.CellBackColor = NodeBkColor;
    // One button sets both backgrounds, and choosing clNone also turns UseBackColor off below.
    style.TextBackColor = NodeBkColor;
    style.TextColor = NodeFontColor;
    style.FontStyle = bits;
    style.UseBackColor = NodeBkColor != clNone;
    ApplyItemStyle(*FItem, style);
    // The hooks run after ApplyItemStyle, so they find the new style already on the node.
    if (FHooks.UpdateBase) FHooks.UpdateBase();
    if (FHooks.FillAttachments) FHooks.FillAttachments();
  }
  accept();
}

void TNodeOpt::keyPressEvent(QKeyEvent* Event) {
  const int key = Event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Enter can arrive before the size field has finished editing, so its text is corrected here
    // first.
    if (FFontSize->hasFocus()) FFontSize->setEditText(CheckedFontSize(FFontSize->currentText()));
    Apply();
    return;
  }
  if (key == Qt::Key_Escape) {
    Cancel();
    return;
  }
  if (CustomVisible() && key == Qt::Key_Delete && (Event->modifiers() & Qt::ControlModifier)) {
    // Ctrl+Delete passes false, as the menu entry does; adding Shift passes true for All.
    RemoveIcon((Event->modifiers() & Qt::ShiftModifier) != 0);
    return;
  }
  if (CustomVisible() && key == Qt::Key_Insert) {
    AddIcons();
    return;
  }
  QDialog::keyPressEvent(Event);
}

}  // namespace qbx
