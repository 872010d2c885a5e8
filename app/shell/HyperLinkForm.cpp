// HyperLinkForm: the hyperlink dialog's controls, texts, prefixes, note tree
// and bookmark list.
#include "app/shell/HyperLinkForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/editing/HyperLinks.h"
#include "app/editing/NoteColors.h"
#include "app/editing/NoteStream.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/Languages.h"

namespace qbx {

namespace {

// The dialog's texts; with a language file the first 12 come from keys
// 14001 to 14012 in this order.
enum TText { txForm, txText, txLink, txColors, txOk, txCancel, txNormal, txActive, txTree, txColumn1, txColumn2,
             // txTarget follows the texts that have a key, because SetTexts stops its language
             // file loop there. A new text with a key belongs before it, with its row at the same
             // place in kTexts.
             txFileTitle, txTarget, txCount };
const TBuiltInText kTexts[txCount] = {
    {14001, "Hyperlink", "Ссылка"},
    {14002, "Text:", "Текст:"},
    {14003, "Link:", "Ссылка:"},
    {14004, "Colors:", "Цвета:"},
    {14005, "OK", "OK"},
    {14006, "Cancel", "Отмена"},
    {14007, "Normal:", "Обычные:"},
    {14008, "Active:", "Активные:"},
    {14009, "Tree", "Дерево"},
    {14010, "Local Link to", "Локальная ссылка на"},
    {14011, "ID", "ID"},
    {14012, "Pick a file", "Укажите файл"},
    {0, "Target:", "Закладка:"},
};

// Button n shows entry n - 1, and n is also the number handed to ApplyPrefix, so the order here
// must match the prefix numbers.
const char* const kPrefixCaptions[5] = {"http:", "mailto:", "local:", "file:", "ftp:"};

// The items of Source copied below Target, each note with its Tag in column 1.
void CopyItems(const QTreeWidgetItem& Source, QTreeWidgetItem& Target) {
  for (int i = 0; i < Source.childCount(); ++i) {
    const QTreeWidgetItem& from = *Source.child(i);
    auto* to = new QTreeWidgetItem(&Target);
    to->setText(0, from.text(0));
    to->setIcon(0, from.icon(0));
    to->setText(1, QString::number(TagOf(from)));
    // The position travels with the copy, so TreeItemSelected can load a note's bookmarks without
    // searching the main tree.
    to->setData(0, kPositionRole, PositionOf(from));
    to->setData(0, kTagRole, TagOf(from));
    CopyItems(from, *to);
    to->setExpanded(from.isExpanded());
  }
}

}  // namespace

// Builds the controls once, as children the dialog owns. Link values arrive later through Prepare,
// and showEvent resets the rest at each showing. The event filter goes on last, since findChildren
// only finds widgets that already exist.
THyperLink::THyperLink(const TLanguages& Languages, QTreeWidget& MainTree, THyperLinkHooks Hooks, QWidget* Parent)
    : QDialog(Parent), FLanguages(Languages), FMainTree(MainTree), FHooks(std::move(Hooks)) {
  setObjectName("HyperLink");
  setModal(true);
  auto* grid = new QGridLayout;
  FLblText = new QLabel(this);
  FLblText->setObjectName("lblText");
  FTextEdit = new QLineEdit(this);
  FTextEdit->setObjectName("TextEdit");
  FLblLink = new QLabel(this);
  FLblLink->setObjectName("lblLink");
  FLinkEdit = new QLineEdit(this);
  FLinkEdit->setObjectName("LinkEdit");
  FLblTarget = new QLabel(this);
  FLblTarget->setObjectName("lblTarget");
  FBookmarksCombo = new QComboBox(this);
  FBookmarksCombo->setObjectName("BookmarksCombo");
  FBookmarksCombo->setEditable(false);
  grid->addWidget(FLblText, 0, 0);
  grid->addWidget(FTextEdit, 0, 1);
  grid->addWidget(FLblLink, 1, 0);
  grid->addWidget(FLinkEdit, 1, 1);
  grid->addWidget(FLblTarget, 2, 0);
  grid->addWidget(FBookmarksCombo, 2, 1);

  auto* prefixes = new QHBoxLayout;
  for (int n = 1; n <= 5; ++n) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString("SpTBXItem%1").arg(n));
    b->setText(kPrefixCaptions[n - 1]);
    b->setProperty("Tag", n);
    connect(b, &QToolButton::clicked, this, [this, n] { ApplyPrefix(n); });
    prefixes->addWidget(b);
    FPrefix[n - 1] = b;
  }
  prefixes->addStretch();
  grid->addLayout(prefixes, 3, 1);

  FLblColors = new QLabel(this);
  FLblColors->setObjectName("lblColors");
  FLblNormal = new QLabel(this);
  FLblNormal->setObjectName("lblNormal");
  FLblActive = new QLabel(this);
  FLblActive->setObjectName("lblActive");
  auto* colors = new QHBoxLayout;
  colors->addWidget(FLblNormal);
  const char* const names[4] = {"TBXSubmenuItem1", "TBXSubmenuItem2", "TBXSubmenuItem7", "TBXSubmenuItem8"};
  // Modes 14 to 17 map to array slots 0 to 3. The second label is inserted before mode 16, so 14
  // and 15 stand after the first label and 16 and 17 after the second.
  for (int mode = 14; mode <= 17; ++mode) {
    if (mode == 16) colors->addWidget(FLblActive);
    auto* b = new QToolButton(this);
    b->setObjectName(names[mode - 14]);
    b->setProperty("Tag", mode);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setIconSize(QSize(24, 16));
    auto* menu = new QMenu(b);
    b->setMenu(menu);
    if (FHooks.AttachColorMenu) FHooks.AttachColorMenu(menu, mode);
    colors->addWidget(b);
    FColor[mode - 14] = b;
  }
  colors->addStretch();
  grid->addWidget(FLblColors, 4, 0);
  grid->addLayout(colors, 4, 1);

  auto* buttons = new QHBoxLayout;
  FTreeButton = new QPushButton(this);
  FTreeButton->setObjectName("TBXButton3");
  FTreeButton->setCheckable(true);
  FOk = new QPushButton(this);
  FOk->setObjectName("TBXButton1");
  FOk->setDefault(true);
  FCancel = new QPushButton(this);
  FCancel->setObjectName("TBXButton2");
  buttons->addWidget(FTreeButton);
  buttons->addStretch();
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  // toggled also fires when code changes the check state, so showEvent blocks the button's signals
  // while it resets it.
  connect(FTreeButton, &QPushButton::toggled, this, [this](bool On) { ToggleTree(On); });

  FTree1 = new QTreeWidget(this);
  FTree1->setObjectName("Tree1");
  FTree1->setColumnCount(2);
  FTree1->setMinimumHeight(200);
  FTree1->header()->setStretchLastSection(false);
  FTree1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  FTree1->hide();
  connect(FTree1, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* Item) { TreeItemSelected(Item); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->addWidget(FTree1);
  // The tree is already hidden here, so the size hint leaves it out; ToggleTree adds its height
  // when it opens.
  resize(420, sizeHint().height());
  SetTexts();
  // The form sees Enter and Esc first, whichever control has the focus.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// Runs in the constructor and again at each showing, so a language changed in between takes effect
// without rebuilding the dialog.
void THyperLink::SetTexts() {
  QString t[txCount];
  const bool file = FLanguages.UILanguage == LangFile;
  const bool ru = FLanguages.UILanguage == LangRussian;
  for (int i = 0; i < txCount; ++i)
    t[i] = QString::fromUtf8(ru ? kTexts[i].Russian : kTexts[i].English);
  if (file) {
    for (int i = 0; i < txTarget; ++i) t[i] = QString::fromStdString(FLanguages.LangStrings.Get(kTexts[i].Id));
    // This label has no key in the language file, so it keeps the text it already shows; English
    // is used only on the first call, when it is still empty.
    t[txTarget] = FLblTarget->text().isEmpty() ? QString::fromUtf8(kTexts[txTarget].English) : FLblTarget->text();
  }
  setWindowTitle(t[txForm]);
  FLblText->setText(t[txText]);
  FLblLink->setText(t[txLink]);
  FLblColors->setText(t[txColors]);
  FOk->setText(t[txOk]);
  FCancel->setText(t[txCancel]);
  FLblNormal->setText(t[txNormal]);
  FLblActive->setText(t[txActive]);
  FTreeButton->setText(t[txTree]);
  FTree1->setHeaderLabels({t[txColumn1], t[txColumn2]});
  FFileTitle = t[txFileTitle];
  FLblTarget->setText(t[txTarget]);
}

// Call before Execute. The enabled state set on the text field is more than display: showEvent
// reads it to decide which field gets the focus.
void THyperLink::Prepare(bool NewLink, const QString& Text, const QString& Link) {
  FBookmarksCombo->clear();
  FTextEdit->setText(NewLink ? QString() : Text);
  FLinkEdit->setText(NewLink ? QString() : Link);
  FTextEdit->setEnabled(NewLink);
  for (int mode = 14; mode <= 17; ++mode) ColorChanged(mode);
}

bool THyperLink::Execute() {
  // Set again for each run because ApplyPrefix(4) may have cleared it, and before exec, since
  // changing the flag hides a shown window.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  return exec() == QDialog::Accepted;
}

QString THyperLink::LinkText() const { return FTextEdit->text(); }
QString THyperLink::Link() const { return FLinkEdit->text(); }
// A disabled list means no note is chosen; the blank first row also yields an empty string,
// meaning a link to the note itself.
QString THyperLink::Bookmark() const { return FBookmarksCombo->isEnabled() ? FBookmarksCombo->currentText() : QString(); }

void THyperLink::showEvent(QShowEvent* Event) {
  // ApplyPrefix is only showing the window again. Going on would close the tree and rebuild the
  // bookmark list in the middle of editing.
  if (FReshowing) return QDialog::showEvent(Event);
  {
    const QSignalBlocker quiet(FTreeButton);
    FTreeButton->setChecked(false);
  }
  // Closes a tree left open at the last showing; it returns at once when the tree is already
  // hidden.
  ToggleTree(false);
  SetTexts();
  if (FTextEdit->isEnabled())
    FTextEdit->setFocus();
  else
    FLinkEdit->setFocus();
  const QString link = FLinkEdit->text();
  if (link.startsWith(QLatin1String("local://"), Qt::CaseInsensitive)) {
    const qsizetype hash = link.indexOf('#');
    const QString bookmark = hash < 0 ? QString() : link.mid(hash + 1);
    const QString number = (hash < 0 ? link : link.left(hash)).mid(8);
    FLinkEdit->setText("local://" + number);
    bool ok = false;
    const int32_t tag = number.toInt(&ok);
    int32_t position = 0;
    // A target that is not a number, is 0 or matches no note leaves position at 0, which makes
    // FillBookmarks disable the list.
    if (ok && tag != 0) {
      for (int32_t i = 1; QTreeWidgetItem* item = ItemAtListIndex(FMainTree, i); ++i) {
        if (TagOf(*item) == tag) {
          position = PositionOf(*item);
          break;
        }
      }
    }
    FillBookmarks(position);
    // MatchFixedString alone ignores case, so the second flag is needed to tell "Top" from "top".
    // A bookmark that no longer exists leaves the blank row selected.
    const int found = FBookmarksCombo->findText(bookmark, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (!bookmark.isEmpty() && found >= 0) FBookmarksCombo->setCurrentIndex(found);
  }
  FLinkEdit->setCursorPosition(static_cast<int>(FLinkEdit->text().size()));
  QDialog::showEvent(Event);
}

// Returning true consumes the key, so Enter accepts the dialog even when another button has the
// focus, and that button never sees it. The colour menus are filtered too, but a menu is a window
// of its own, so its keys pass through.
bool THyperLink::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    // A drop-down that is open keeps its own keys.
    const bool popupOpen = Watched != FBookmarksCombo && qobject_cast<QWidget*>(Watched) &&
                           qobject_cast<QWidget*>(Watched)->window() != this;
    if (!popupOpen && key == Qt::Key_Escape) {
      reject();
      return true;
    }
    if (!popupOpen && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void THyperLink::ApplyPrefix(int N) {
  QString text = FLinkEdit->text();
  if (N == 4) {
    // Not on top from here until the next showing, so that the file
    // dialog goes over it. Changing the flag hides a shown window.
    if (windowFlags() & Qt::WindowStaysOnTopHint) {
      // Read before the flag changes, because the change hides the window and isVisible would then
      // be false.
      const bool shown = isVisible();
      setWindowFlag(Qt::WindowStaysOnTopHint, false);
      if (shown) {
        FReshowing = true;
        show();
        FReshowing = false;
      }
    }
    // Cancelling returns an empty string; the text typed so far is then kept and still gets the
    // prefix.
    const QString file = FHooks.PickFile ? FHooks.PickFile(FFileTitle) : QString();
    if (!file.isEmpty()) text = file;
  }
  FLinkEdit->setText(ApplyLinkPrefix(text, N));
}

void THyperLink::FillBookmarks(int32_t Position) {
  FBookmarksCombo->clear();
  if (Position == 0) {
    FBookmarksCombo->setEnabled(false);
    return;
  }
  FBookmarksCombo->setEnabled(true);
  // The blank row stands for no bookmark. It is added before anything that can fail, so an
  // unreadable note still leaves a usable list.
  FBookmarksCombo->addItem(QString());
  std::vector<uint8_t> data;
  try {
    if (FHooks.ReadNoteData) data = FHooks.ReadNoteData(Position);
  } catch (const std::exception&) {
    // The exception ends here, because this runs inside Qt's show and selection handling, which
    // exceptions must not cross. The hook gets to check the database instead.
    if (FHooks.CheckDatabaseLost) FHooks.CheckDatabaseLost();
    return;
  }
  if (data.empty()) return;  // the empty note's document has no bookmark
  try {
    for (const std::string& name : DocumentBookmarks(ReadNoteStream(data, TEditorDefaults{})))
      FBookmarksCombo->addItem(QString::fromStdString(name));
  } catch (const std::exception&) {
    if (FHooks.CheckDatabaseLost) FHooks.CheckDatabaseLost();
  }
}

void THyperLink::ToggleTree(bool Show) {
  if (Show == FTree1->isVisible()) return;
  if (Show) {
    // Runs before the copy, so pending edits of the current note are stored by the time its data
    // is read for bookmarks.
    if (FHooks.UpdateCurrentRecord) FHooks.UpdateCurrentRecord();
    // Clearing and filling the tree can change its current item, which would otherwise reach
    // TreeItemSelected and overwrite the link.
    const QSignalBlocker quiet(FTree1);
    FTree1->clear();
    QPalette pal = FTree1->palette();
    pal.setColor(QPalette::Base, FMainTree.palette().color(QPalette::Base));
    FTree1->setPalette(pal);
    if (QTreeWidgetItem* top = FMainTree.topLevelItem(0)) {
      auto* root = new QTreeWidgetItem(FTree1, QStringList{top->text(0)});
      root->setIcon(0, top->icon(0));
      // The root is not a link target: it gets no ID text and position 0, and TreeItemSelected
      // skips it for having no parent.
      root->setData(0, kPositionRole, 0);
      CopyItems(*top, *root);
      root->setExpanded(true);
    }
    FTree1->show();
    // Grows by the tree's minimum of 200 plus 1, so the controls above keep their space.
    resize(width(), height() + FTree1->minimumHeight() + 1);
  } else {
    // Taken before hiding, and from the real height, since the user may have enlarged the dialog
    // while the tree was open.
    const int shrink = FTree1->height() + 1;
    FTree1->hide();
    if (isVisible()) resize(width(), std::max(minimumSizeHint().height(), height() - shrink));
  }
}

void THyperLink::TreeItemSelected(QTreeWidgetItem* Item) {
  // Item is null when the tree loses its current item, and the root has no parent; in both cases
  // the link stays as it is.
  if (!Item || !Item->parent()) return;
  FLinkEdit->setText("local://" + Item->text(1));
  FillBookmarks(Item->data(0, kPositionRole).toInt());
}

void THyperLink::ColorChanged(int Mode) {
  // Guards the array index below, as only modes 14 to 17 have a button here.
  if (Mode < 14 || Mode > 17) return;
  QToolButton* b = FColor[Mode - 14];
  const int32_t value = FHooks.ColorOf ? FHooks.ColorOf(Mode) : clNone;
  QColor color;
  // With no colour chosen, modes 14 and 16 show blue, and 15 and 17 show the window's background
  // colour.
  if (value == clNone)
    color = (Mode == 14 || Mode == 16) ? QColor(Qt::blue) : palette().color(QPalette::Window);
  else
    color = ResolveColor(value, palette());
  QPixmap pm(b->iconSize());
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // The margin of 3 pixels turns the 24 by 16 icon into an 18 by 10 swatch with a transparent
  // border.
  p.fillRect(pm.rect().adjusted(3, 3, -3, -3), color);
  // Painting has to end before the pixmap is handed to the icon, since a pixmap should not be
  // copied while a painter is active on it.
  p.end();
  b->setIcon(QIcon(pm));
  b->setProperty("Color", color);
}

}  // namespace qbx
