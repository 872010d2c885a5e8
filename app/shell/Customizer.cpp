// Customizer: the dialog's pages, their lists and their commands.
#include "app/shell/Customizer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

#include "app/shell/CustomizerTexts.h"
#include "app/shell/Languages.h"
#include "app/shell/ShortcutItems.h"
#include "app/shell/ToolbarDragDrop.h"
#include "app/shell/ToolbarLayout.h"

namespace qbx {
namespace {

// Builds the customizer dialog, fills its lists from the main window and the toolbar layout, and
// passes what the user does on to the layout or to the callbacks. The constructor builds the
// pages, sets the default callbacks, fills the lists and sets the texts last. Command rows carry
// the command's object name under kNameRole, and dragging and shortcut changes find the command
// again by that name. FFilling marks changes made by code, so that the option handlers do not take
// them for user input. done and closeEvent share FClosed, so OnClose runs at most once.
constexpr int kNameRole = Qt::UserRole;

// An item's caption as a list shows it: no accelerator mark, nothing after a tab.
QString Plain(QString Caption) {
  Caption = Caption.section('\t', 0, 0);
  // A doubled ampersand is a literal one, so it is parked as character 1 while the single marks
  // are removed and then put back. "Cu&t" followed by a tab and "Ctrl+X" gives "Cut", and "A && B"
  // gives "A & B".
  Caption.replace("&&", QString(QChar(0x1)));
  Caption.remove('&');
  Caption.replace(QChar(0x1), "&");
  return Caption;
}

// The commands list: a drag source of commands and the drop place of
// buttons taken off a toolbar.
class TCommandList : public QTreeWidget {
public:
  TCommandList(TToolbarDragDrop& DragDrop, QWidget* Parent) : QTreeWidget(Parent), FDragDrop(DragDrop) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setHeaderHidden(true);
  }

protected:
  QStringList mimeTypes() const override { return {kCommandMimeType}; }
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& Items) const override {
    // Category rows carry no name and so give no data, and without data Qt starts no drag.
    if (Items.isEmpty() || Items[0]->data(0, kNameRole).toString().isEmpty()) return nullptr;
    // The empty toolbar name marks a drag that began in this list; Accept and dropEvent refuse
    // such a drag.
    return CommandMimeData({Items[0]->data(0, kNameRole).toString(), QString(), -1});
  }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  void dragEnterEvent(QDragEnterEvent* E) override { Accept(E); }
  void dragMoveEvent(QDragMoveEvent* E) override { Accept(E); }
  void dropEvent(QDropEvent* E) override {
    TDraggedCommand c;
    if (!E->mimeData() || !ReadCommandMimeData(*E->mimeData(), c) || c.SourceBar.isEmpty()) {
      E->ignore();
      return;
    }
    // The base class handler is not called, so the drop inserts no row here; DropOnList does the
    // work on the toolbar side.
    FDragDrop.DropOnList(c);
    E->setDropAction(Qt::MoveAction);
    E->accept();
  }

private:
  // Only buttons of a toolbar are taken here; the list itself never changes.
  void Accept(QDragMoveEvent* E) {
    TDraggedCommand c;
    if (E->mimeData() && ReadCommandMimeData(*E->mimeData(), c) && !c.SourceBar.isEmpty()) {
      E->setDropAction(Qt::MoveAction);
      E->accept();
    } else {
      E->ignore();
    }
  }
  TToolbarDragDrop& FDragDrop;  // the dialog's; it outlives the list
};

// The texts of the shortcut question: the first "%s" is Holder, the second New.
QString ShortcutQuestion(QString Text, const QString& Holder, const QString& New) {
  // Each pass replaces the leftmost mark still present, so the order of the list decides which
  // name goes where: with Cut and Copy the first "%s" becomes Cut and the second Copy. A
  // translated text with fewer marks ends the loop early and is used as it is.
  for (const QString* name : {&Holder, &New}) {
    const qsizetype at = Text.indexOf("%s");
    if (at < 0) break;
    Text.replace(at, 2, *name);
  }
  return Text;
}

}  // namespace

TCustomizer::TCustomizer(QMainWindow& Window, TToolbarLayout& Layout, const TLanguages& Languages)
    : QDialog(&Window), FWindow(Window), FLayout(Layout), FLanguages(Languages) {
  setObjectName("CustomizeForm");
  // Qt deletes the dialog after it closes, so it must be created with new and the owner must drop
  // its pointer by the time OnClose has run.
  setAttribute(Qt::WA_DeleteOnClose);
  // CustomizerCreateCustomizeForm: the icon, the buttons' pictures, tabs as
  // wide as their texts and the small fonts of the options.
  QStyle* st = style();
  setWindowIcon(Window.windowIcon());
  // This must exist before BuildCommandsPage, which dereferences it for the commands list.
  FDragDrop = std::make_unique<TToolbarDragDrop>(FLayout);

  auto* layout = new QVBoxLayout(this);
  FTabs = new QTabWidget(this);
  FTabs->setObjectName("SpTBXTabControl1");
  FTabs->tabBar()->setExpanding(false);
  FTabs->setUsesScrollButtons(false);
  auto* toolbars = new QWidget(FTabs);
  toolbars->setObjectName("tabToolbars");
  auto* commands = new QWidget(FTabs);
  commands->setObjectName("tabCommands");
  auto* shortcuts = new QWidget(FTabs);
  shortcuts->setObjectName("tabShortcuts");
  // The titles stay empty until CustomizerShow sets them by index, so the order of these three
  // calls must match the indexes 0, 1 and 2 used there.
  FTabs->addTab(toolbars, QString());
  FTabs->addTab(commands, QString());
  FTabs->addTab(shortcuts, QString());
  layout->addWidget(FTabs);
  BuildToolbarsPage(*toolbars);
  BuildCommandsPage(*commands);
  BuildShortcutsPage(*shortcuts);

  auto* buttons = new QHBoxLayout;
  FReset = new QPushButton(st->standardIcon(QStyle::SP_DialogResetButton), QString(), this);
  FReset->setObjectName("ResetButton");
  // Push buttons in a dialog are auto-default and would take the Enter key when focused; turning
  // that off leaves Enter to the Close button.
  FReset->setAutoDefault(false);
  FClose = new QPushButton(st->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
  FClose->setObjectName("CloseButton");
  FClose->setDefault(true);
  buttons->addWidget(FReset);
  buttons->addStretch(1);
  buttons->addWidget(FClose);
  layout->addLayout(buttons);
  connect(FClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(FReset, &QPushButton::clicked, this, &TCustomizer::ResetClick);

  for (QWidget* w : {static_cast<QWidget*>(FOptionsBox), FSkinsBox}) {
    QFont f = w->font();
    f.setPointSize(7);
    w->setFont(f);
  }
  // The labels and combo boxes would inherit the 7 points of the group box around them. Their own
  // size of 8 leaves the smaller size to the box titles.
  for (QWidget* w : std::initializer_list<QWidget*>{FVisible, FTextOption, FIconOption, FSkins, FTextLabel, FIconLabel}) {
    QFont f = w->font();
    f.setPointSize(8);
    w->setFont(f);
  }

  // There are three outcomes: no value when the user cancels, an empty sequence when OK is pressed
  // with nothing entered, and otherwise a single combination. Typing Ctrl+K, Ctrl+C gives just
  // Ctrl+K. ChangeShortcutOf stops only on the first outcome, so an empty sequence goes on to the
  // layout as the new shortcut.
  OnAskShortcut = [this](const QString& Title, const QKeySequence& Current) -> std::optional<QKeySequence> {
    QDialog ask(this);
    ask.setWindowTitle(Title);
    auto* l = new QVBoxLayout(&ask);
    auto* edit = new QKeySequenceEdit(Current, &ask);
    l->addWidget(edit);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    connect(box, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    l->addWidget(box);
    if (ask.exec() != QDialog::Accepted) return std::nullopt;
    // One key combination: the first of what was typed.
    const QKeySequence typed = edit->keySequence();
    return typed.isEmpty() ? QKeySequence() : QKeySequence(typed[0]);
  };
  OnConfirm = [this](const QString& Question) {
    return QMessageBox::question(this, windowTitle(), Question) == QMessageBox::Yes;
  };

  FillToolbars();
  FillCommands();
  FillShortcuts();
  // The texts come last because this call also names the separator rows, which FillCommands has
  // just created without a caption.
  CustomizerShow();
}

// Defined here because the header only forward-declares TToolbarDragDrop, and unique_ptr needs the
// complete type to delete it.
TCustomizer::~TCustomizer() = default;

void TCustomizer::BuildToolbarsPage(QWidget& Page) {
  auto* grid = new QGridLayout(&Page);
  FToolbarList = new QListWidget(&Page);
  FToolbarList->setObjectName("ToolbarList");
  grid->addWidget(FToolbarList, 0, 0, 3, 1);
  FVisible = new QCheckBox(&Page);
  FVisible->setObjectName("checkVisible");
  grid->addWidget(FVisible, 0, 1);
  auto* options = new QGroupBox(&Page);
  options->setObjectName("SpTBXGroupBox1");
  FOptionsBox = options;
  auto* og = new QGridLayout(options);
  FTextLabel = new QLabel(options);
  FTextLabel->setObjectName("cbTextLabel");
  FTextOption = new QComboBox(options);
  FTextOption->setObjectName("cbText");
  // The empty entries only hold places: CustomizerShow writes their texts by index, and the index
  // itself is the value handed to SetTextOption. Reordering entries would change what a choice
  // means.
  for (int i = 0; i < 4; ++i) FTextOption->addItem(QString());
  FIconLabel = new QLabel(options);
  FIconLabel->setObjectName("cbIconLabel");
  FIconOption = new QComboBox(options);
  FIconOption->setObjectName("cbIcon");
  for (int i = 0; i < 2; ++i) FIconOption->addItem(QString());
  og->addWidget(FTextLabel, 0, 0);
  og->addWidget(FTextOption, 0, 1);
  og->addWidget(FIconLabel, 1, 0);
  og->addWidget(FIconOption, 1, 1);
  grid->addWidget(options, 1, 1);
  auto* skins = new QGroupBox(&Page);
  skins->setObjectName("SpTBXGroupBox2");
  FSkinsBox = skins;
  auto* sg = new QVBoxLayout(skins);
  FSkins = new QComboBox(skins);
  FSkins->setObjectName("cbSkins");
  sg->addWidget(FSkins);
  grid->addWidget(skins, 2, 1);

  connect(FToolbarList, &QListWidget::currentRowChanged, this, [this] { ToolbarSelected(); });
  connect(FToolbarList, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) {
    if (FFilling) return;
    const int row = FToolbarList->row(Item);
    // Rows and FBars run in parallel, and a bar destroyed while the dialog is open leaves a null
    // QPointer, so both the range and the pointer are checked.
    if (row < 0 || row >= int(FBars.size()) || !FBars[row]) return;
    FBars[row]->setVisible(Item->checkState() == Qt::Checked);
    if (OnVisibilityChanged) OnVisibilityChanged(*FBars[row]);
    ToolbarSelected();
  });
  connect(FVisible, &QCheckBox::toggled, this, [this](bool On) {
    if (FFilling || FToolbarList->currentRow() < 0) return;
    // Only the row's check mark is changed here. That raises itemChanged, whose handler shows or
    // hides the bar and reports it, so both controls take one path.
    FToolbarList->currentItem()->setCheckState(On ? Qt::Checked : Qt::Unchecked);
  });
  connect(FTextOption, &QComboBox::currentIndexChanged, this, [this](int Index) {
    // The menu bar is in the list but is no QToolBar, so the cast gives null for it and nothing is
    // set.
    if (auto* bar = qobject_cast<QToolBar*>(SelectedBar()); bar && !FFilling) FLayout.SetTextOption(*bar, Index);
  });
  connect(FIconOption, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (auto* bar = qobject_cast<QToolBar*>(SelectedBar()); bar && !FFilling) FLayout.SetIconOption(*bar, Index);
  });
  connect(FSkins, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (FFilling || Index < 0) return;
    if (OnSkinChange) OnSkinChange(FSkins->itemText(Index).toStdString());
  });
}

void TCustomizer::BuildCommandsPage(QWidget& Page) {
  auto* l = new QVBoxLayout(&Page);
  FCommandsHelp = new QLabel(&Page);
  FCommandsHelp->setObjectName("SpTBXLabel3");
  FCommandsHelp->setWordWrap(true);
  l->addWidget(FCommandsHelp);
  FCommands = new TCommandList(*FDragDrop, &Page);
  FCommands->setObjectName("CommandsList");
  l->addWidget(FCommands);
}

void TCustomizer::BuildShortcutsPage(QWidget& Page) {
  auto* l = new QVBoxLayout(&Page);
  FShortcuts = new QTreeWidget(&Page);
  FShortcuts->setObjectName("ShortcutsList");
  FShortcuts->setColumnCount(2);
  FShortcuts->setHeaderHidden(true);
  FShortcuts->setRootIsDecorated(false);
  FShortcuts->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  l->addWidget(FShortcuts);
  FChange = new QPushButton(&Page);
  FChange->setObjectName("ChangeShortcut");
  FChange->setAutoDefault(false);
  l->addWidget(FChange, 0, Qt::AlignRight);
  auto change = [this] {
    if (QTreeWidgetItem* item = FShortcuts->currentItem()) ChangeShortcutOf(item->data(0, kNameRole).toString());
  };
  connect(FChange, &QPushButton::clicked, this, change);
  connect(FShortcuts, &QTreeWidget::itemDoubleClicked, this, change);
}

void TCustomizer::FillToolbars() {
  FFilling = true;
  FToolbarList->clear();
  // Row i of the list must always stand for FBars[i], so both are emptied together and each bar
  // below is added to both.
  FBars.clear();
  std::vector<QWidget*> bars;
  for (const char* name : kCustomizableToolbars)
    if (QToolBar* bar = FLayout.Toolbar(name)) bars.push_back(bar);
  if (auto* calc = FWindow.findChild<QToolBar*>("Calculator")) bars.push_back(calc);
  bars.push_back(FWindow.menuBar());
  for (QWidget* bar : bars) {
    QString caption = bar == FWindow.menuBar() ? QString() : bar->windowTitle();
    // The menu bar's row takes its caption from this action of the window; if the action is not
    // found, the caption stays empty.
    if (bar == FWindow.menuBar())
      if (QAction* item = FWindow.findChild<QAction*>("TBXItem157")) caption = Plain(item->text());
    auto* item = new QListWidgetItem(Plain(caption), FToolbarList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // isHidden tells whether the bar itself was hidden, whereas isVisible would also be false for
    // every bar while the main window is not on screen.
    item->setCheckState(bar->isHidden() ? Qt::Unchecked : Qt::Checked);
    FBars.emplace_back(bar);
  }
  FFilling = false;
  FToolbarList->setCurrentRow(0);
  // currentRowChanged fires only when the row really changes, so the options are brought up to
  // date by a direct call as well.
  ToolbarSelected();
}

QWidget* TCustomizer::SelectedBar() const {
  const int row = FToolbarList->currentRow();
  return row >= 0 && row < int(FBars.size()) ? FBars[row].data() : nullptr;
}

void TCustomizer::ToolbarSelected() {
  QWidget* w = SelectedBar();
  // Without the flag, setChecked and setCurrentIndex below would run the handlers and write the
  // values just read back as if the user had chosen them.
  FFilling = true;
  FVisible->setEnabled(w != nullptr);
  FVisible->setChecked(w && !w->isHidden());
  // The options are those of a toolbar whose buttons the customizer edits.
  auto* bar = qobject_cast<QToolBar*>(w);
  // A bar that the layout does not know under its name, or one that is no QToolBar, can be shown
  // and hidden, but its two option lists are disabled and keep the last entries shown.
  const bool editable = bar && FLayout.Toolbar(bar->objectName());
  FTextOption->setEnabled(editable);
  FIconOption->setEnabled(editable);
  if (editable) {
    FTextOption->setCurrentIndex(FLayout.TextOption(*bar));
    FIconOption->setCurrentIndex(FLayout.IconOption(*bar));
  }
  FFilling = false;
}

void TCustomizer::FillCommands() {
  FCommands->clear();
  for (int id : {CustSeparator, CustBlankSeparator}) {
    auto* item = new QTreeWidgetItem(FCommands);
    item->setData(0, kNameRole, id == CustSeparator ? kSeparatorName : kBlankSeparatorName);
    // The separator rows keep their text id beside the name, so that CustomizerShow can name them
    // again after a change of language. Other rows have no such value.
    item->setData(0, Qt::UserRole + 1, id);
  }
  // Shared by the menus and the toolbars, so each command is listed once, at the first place it is
  // met. One that sits in a menu and on a toolbar appears under the menu, because the menus are
  // walked first.
  std::set<QAction*> seen;
  // A lambda cannot name itself, so it receives itself as Self for the recursion. Category is
  // passed on unchanged, so the commands of submenus are listed flat under their top menu.
  auto addCommands = [&](QTreeWidgetItem* Category, const QList<QAction*>& Actions, auto& Self) -> void {
    for (QAction* a : Actions) {
      if (a->menu()) {
        Self(Category, a->menu()->actions(), Self);
        continue;
      }
      // The layout is asked first, so actions it does not know, such as the window's own
      // separators, are skipped without entering the set.
      if (!FLayout.Command(a->objectName()) || !seen.insert(a).second) continue;
      auto* item = new QTreeWidgetItem(Category, {Plain(a->text())});
      item->setIcon(0, a->icon());
      item->setData(0, kNameRole, a->objectName());
    }
  };
  for (QAction* top : FWindow.menuBar()->actions()) {
    if (!top->menu()) continue;
    auto* category = new QTreeWidgetItem(FCommands, {Plain(top->text())});
    category->setFlags(category->flags() & ~Qt::ItemIsDragEnabled);
    addCommands(category, top->menu()->actions(), addCommands);
    // A category whose commands were all skipped is removed again; deleting the item also takes it
    // out of the tree.
    if (category->childCount() == 0) delete category;
  }
  // The toolbars' own buttons that no menu holds.
  for (const char* name : kCustomizableToolbars) {
    QToolBar* bar = FLayout.Toolbar(name);
    if (!bar) continue;
    auto* category = new QTreeWidgetItem(FCommands, {Plain(bar->windowTitle())});
    category->setFlags(category->flags() & ~Qt::ItemIsDragEnabled);
    addCommands(category, bar->actions(), addCommands);
    if (category->childCount() == 0) delete category;
  }
}

void TCustomizer::FillShortcuts() {
  // clear() destroys the rows, so the selection is remembered by command name and found again
  // among the new ones.
  const QString current = FShortcuts->currentItem() ? FShortcuts->currentItem()->data(0, kNameRole).toString() : QString();
  FShortcuts->clear();
  for (QAction* a : CustomizerGetShortcutsList(FWindow)) {
    auto* item = new QTreeWidgetItem(FShortcuts, {Plain(a->text()), a->shortcut().toString(QKeySequence::NativeText)});
    item->setData(0, kNameRole, a->objectName());
    if (a->objectName() == current) FShortcuts->setCurrentItem(item);
  }
  // With nothing to restore, the first row is selected, so the Change button has a row to act on
  // whenever the list is not empty.
  if (!FShortcuts->currentItem() && FShortcuts->topLevelItemCount() > 0)
    FShortcuts->setCurrentItem(FShortcuts->topLevelItem(0));
}

QStringList TCustomizer::ShortcutNames() const {
  QStringList names;
  for (int i = 0; i < FShortcuts->topLevelItemCount(); ++i)
    names.push_back(FShortcuts->topLevelItem(i)->data(0, kNameRole).toString());
  return names;
}

// An empty result means either that the command has no shortcut or that it is not in the list.
QString TCustomizer::ShortcutShown(const QString& Command) const {
  for (int i = 0; i < FShortcuts->topLevelItemCount(); ++i)
    if (FShortcuts->topLevelItem(i)->data(0, kNameRole).toString() == Command) return FShortcuts->topLevelItem(i)->text(1);
  return {};
}

void TCustomizer::ChangeShortcutOf(const QString& Command) {
  QAction* command = nullptr;
  // The command is looked up in the window again, so a name that is not offered for shortcuts ends
  // the call before anything is asked.
  for (QAction* a : CustomizerGetShortcutsList(FWindow))
    if (a->objectName() == Command) command = a;
  if (!command || !OnAskShortcut) return;
  const std::optional<QKeySequence> key =
      OnAskShortcut(QString::fromStdString(CustomizerText(FLanguages, CustChangeShortcut)), command->shortcut());
  if (!key) return;
  QAction* holder = FLayout.CommandOfShortcut(*key);
  if (holder && holder != command) {
    const QString question = ShortcutQuestion(QString::fromStdString(CustomizerText(FLanguages, CustShortcutInUse)),
                                              Plain(holder->text()), Plain(command->text()));
    // Refusing leaves both commands as they were, since nothing has been changed yet. A missing
    // OnConfirm counts as a refusal.
    if (!OnConfirm || !OnConfirm(question)) return;
    QList<QKeySequence> rest = holder->shortcuts();
    // The holder loses only the key in question: one with Ctrl+C and Ctrl+Ins keeps Ctrl+Ins when
    // Ctrl+C moves. If both commands kept the key, Qt would treat it as ambiguous and trigger
    // neither.
    rest.removeAll(*key);
    holder->setShortcuts(rest);
  }
  FLayout.SetShortcut(*command, *key);
  // The whole list is rebuilt because the former holder's row may have changed too.
  FillShortcuts();
}

void TCustomizer::ResetClick() {
  FLayout.Reset();
  // Every listed bar that still exists is reported, whether or not the reset changed it. The lists
  // are filled afterwards, so they show the state after the reset.
  for (const QPointer<QWidget>& bar : FBars)
    if (bar && OnVisibilityChanged) OnVisibilityChanged(*bar);
  FillToolbars();
  FillShortcuts();
}

void TCustomizer::SetSkins(const std::vector<std::string>& Names, const std::string& Current) {
  // Adding the first item to an empty combo box selects it, which would otherwise call
  // OnSkinChange. A Current that is not among Names leaves that first entry selected.
  FFilling = true;
  FSkins->clear();
  for (const std::string& n : Names) FSkins->addItem(QString::fromStdString(n));
  FSkins->setCurrentText(QString::fromStdString(Current));
  FFilling = false;
}

void TCustomizer::CustomizerShow() {
  auto text = [this](int32_t Id) { return QString::fromStdString(CustomizerText(FLanguages, Id)); };
  setWindowTitle(text(CustCaption));
  FTabs->setTabText(0, text(CustTabToolbars));
  FTabs->setTabText(1, text(CustTabCommands));
  FTabs->setTabText(2, text(CustTabShortcuts));
  FChange->setText(text(CustChange));
  FCommandsHelp->setText(text(CustCommandsHelp));
  static_cast<QGroupBox*>(FOptionsBox)->setTitle(text(CustOptions));
  // The texts of one option list have consecutive ids in the order of its entries. Replacing an
  // entry's text leaves the current index alone, so no option handler runs.
  for (int i = 0; i < 4; ++i) FTextOption->setItemText(i, text(CustTextOptionFirst + i));
  for (int i = 0; i < 2; ++i) FIconOption->setItemText(i, text(CustIconOptionFirst + i));
  FTextLabel->setText(text(CustTextLabel));
  FIconLabel->setText(text(CustIconLabel));
  FVisible->setText(text(CustVisible));
  static_cast<QGroupBox*>(FSkinsBox)->setTitle(text(CustSkins));
  FClose->setText(text(CustClose));
  FReset->setText(text(CustReset));
  for (int i = 0; i < FCommands->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = FCommands->topLevelItem(i);
    const int id = item->data(0, Qt::UserRole + 1).toInt();
    // Category rows give 0 here and keep the captions taken from the window.
    if (id) item->setText(0, text(id));
  }
}

void TCustomizer::done(int Result) {
  QDialog::done(Result);
  // Closing by the title bar comes here too, because QDialog::closeEvent rejects a visible dialog
  // and reject calls done. Deletion on close is deferred, so the members can still be used after
  // QDialog::done.
  if (FClosed) return;
  FClosed = true;
  FDragDrop->Stop();
  if (OnClose) OnClose();
}

void TCustomizer::closeEvent(QCloseEvent* Event) {
  QDialog::closeEvent(Event);
  // This covers a close event that did not pass through done, as when the dialog is already
  // hidden. After the usual route FClosed is already set and nothing runs twice.
  if (Event->isAccepted() && !FClosed) {
    FClosed = true;
    FDragDrop->Stop();
    if (OnClose) OnClose();
  }
}

}  // namespace qbx
