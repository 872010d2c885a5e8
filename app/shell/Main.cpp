// Main: creation and make-up of the main window, its first show, tray,
// hotkey, keys, wheel, activation and locking, and the exit sequence.
#include "app/shell/Main.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <tuple>

#include "app/editing/EditorCommands.h"
#include "app/editing/TableCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteRuler.h"
#include "app/editing/SaveImage.h"
#include "app/export/NotePrint.h"
#include "app/notebase/NoteTreeCommands.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/CalculatorBar.h"
#include "app/shell/CalendarMenu.h"
#include "app/shell/DroppedFiles.h"
#include "app/shell/EditorPaste.h"
#include "app/shell/GlobalHotkey.h"
#include "app/shell/TitleBar.h"
#include "app/shell/ToolbarLayout.h"
#include "app/shell/InfoBar.h"
#include "app/shell/ObjectProperties.h"
#include "app/shell/NoteSearch.h"
#include "app/shell/ReplaceForm.h"
#include "app/shell/SearchBar.h"
#include "app/shell/SpellCommands.h"
#include "app/shell/UpdateCheck.h"
#include "app/shell/StatisticsMenu.h"
#include "app/shell/WelcomePanel.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "platform/SysInfo.h"

namespace qbx {
namespace {

// Stands alone as the window title while no base is open, heads the message boxes raised here, and
// ends the caption and the tray hints once a base's name is put before it.
const char* const kCaption = "Vorn Quillbox";

// The tray images: a note sheet with a "Q", grey when locked. The first is
// the still icon; the others, shown in turn with it, let a light run round
// the sheet's edge.
std::vector<QIcon> MakeTrayImages(bool Locked) {
  std::vector<QIcon> images;
  // Indexed by frame, in image coordinates with y running down: frame 1 lights the bottom right
  // corner, frame 2 the bottom left, frame 3 the top left. Frame 0 carries no light, so its entry
  // just keeps the indexes in step.
  const QPoint corners[] = {{25, 7}, {25, 25}, {7, 25}, {7, 7}};
  for (int frame = 0; frame < 4; ++frame) {
    QPixmap pm(32, 32);
    // A new QPixmap starts with undefined pixels, so without this fill the area outside the
    // rounded sheet could show rubbish.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Locked ? QColor(0x80, 0x80, 0x80) : QColor(0x36, 0x5F, 0x91));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(2, 2, 28, 28, 6, 6);
    if (frame > 0) {
      p.setBrush(QColor(0xFF, 0xE0, 0x60));
      p.drawEllipse(corners[frame], 3, 3);
    }
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    // A size in pixels keeps the letter in proportion to the fixed 32 by 32 sheet; a size in
    // points would change with the screen's resolution.
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, "Q");
    images.emplace_back(pm);
  }
  return images;
}

// The toolbars and panels that hide while the program is inactive (when floating).
const char* const kInstruments[] = {"Toolbar1", "Toolbar2", "Toolbar3", "Toolbar4", "Toolbar5", "Toolbar6",
                                    "Toolbar7", "Toolbar8", "Toolbar9", "Calculator", "MenuToolbar", "TreeBar",
                                    "Calendar", "Attachments"};

// Toolbars and dock panels have separate isFloating methods with no common base, so both casts are
// tried. A widget of another kind, such as the menu bar that is also listed in kInstruments,
// counts as not floating and therefore stays on screen.
bool IsFloating(const QWidget* W) {
  if (auto* t = qobject_cast<const QToolBar*>(W)) return t->isFloating();
  if (auto* d = qobject_cast<const QDockWidget*>(W)) return d->isFloating();
  return false;
}

// Accepts null, so callers can pass the result of a lookup straight in. The visibility test is
// needed because a hidden widget keeps its old geometry and would still claim the point. The point
// is mapped into the control's own coordinates, where rect() begins at 0, 0.
bool IsPointOverControl(const QWidget* Control, QPoint Global) {
  return Control && Control->isVisible() && Control->rect().contains(Control->mapFromGlobal(Global));
}

}  // namespace

// Turns a level of 0 to 255 into Qt's opacity of 0.0 to 1.0. A level of 128 gives about 0.50, and
// 300 is first cut to 255 and gives 1.0, fully opaque.
void SetTransparentForm(QWidget* Handle, int32_t Value) {
  if (Handle) Handle->setWindowOpacity(std::clamp(Value, 0, 255) / 255.0);
}

// Stores what it is given and installs the default hooks; no widgets are made here. FormCreate
// builds them and has to run before the first show, because showEvent opens the last base and that
// path uses the tree, the status label and the info bar.
TVornQuillbox::TVornQuillbox(TSettingsStore& Store, TStartFlags Flags, std::string SystemTempPath)
    : FStore(Store),
      FFlags(std::move(Flags)),
      FTempFolder(std::move(SystemTempPath)),
      FAttemptStore(Store.GetPlaces().RegistryKeyFile("Software\\Microsoft\\Windows\\Windows Error Reporting")) {
  setObjectName("TVornQuillbox");
  WinMajorVersion = plat::GetSystemVersion().Major;
  setWindowTitle(kCaption);
  setMinimumSize(328, 263);
  LanguagesFolder = (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Languages").string();
  // Messages go through a hook instead of a direct message box call. FormCreate, LockBase and
  // WMActivateApp report through it, so replacing it redirects their texts together.
  OnUserMessage = [this](const QString& text) { QMessageBox::warning(this, kCaption, text); };
  // TBXItem44Click acts on the answer: Save asks for the text to be kept as a file, Discard gives
  // it up, and Cancel stops the exit.
  OnAskUnsavedNote = [this] {
    return QMessageBox::question(this, kCaption, "The current note's changes could not be stored in the note base. Save its text to a file?",
                                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  };
  SetDefaultBaseDialogs();
  SetDefaultPasswordHooks();
  SetDefaultExportHooks();
  SetDefaultImportHooks();
}

TVornQuillbox::~TVornQuillbox() {
  // The editor's commands and controls go before the widgets: the toolbars
  // holding the controls' boxes are destroyed before the editor, and a box
  // going away must not reach handlers that read it.
  FEditorCommands.reset();
  // Deleted after FEditorCommands, which was handed this pointer in BuildEditor and must not
  // outlive it.
  delete FFormatControls;
  // The dialog uses the search routine, which goes with the window's members.
  delete FReplace;
}

// The object name is the item's key: Action(Name) finds it again, and later build steps use that
// to connect it, give it an icon or switch it. An item added with Enabled false also has a dead
// shortcut until something enables it.
QAction* TVornQuillbox::AddItem(QMenu* Menu, const char* Name, const QString& Caption, bool Enabled) {
  QAction* a = Menu->addAction(Caption);
  a->setObjectName(Name);
  a->setEnabled(Enabled);
  return a;
}

// Searches the window's whole tree of children on each call and returns null for an unknown name.
// Several callers use the result without a test, so renaming an item means changing its name in
// those places too. Submenus are found as actions only if their menuAction was given a name.
QAction* TVornQuillbox::Action(const char* Name) const { return findChild<QAction*>(Name); }

// Has to run before the toolbars, docks and editor are built, since those steps fetch the items
// made here by name and share them. Most items get just a caption and a name now; their handlers
// are connected by the later steps.
void TVornQuillbox::BuildMenus() {
  // Items of the features that later parts of the program bring are present
  // and disabled until then.
  QMenuBar* bar = menuBar();
  bar->setObjectName("MenuToolbar");
  QMenu* file = bar->addMenu("&File");
  file->setObjectName("TBXSubmenuItem4");
  AddItem(file, "TBXItem185", "&New...", false);
  QAction* open = AddItem(file, "TBXItem184", "&Open...", false);
  QMenu* recent = file->addMenu("&Recent");
  recent->setObjectName("RecentMenu");
  recent->setEnabled(false);
  // Without a list of recent bases File offers the plain Open, else the Recent submenu.
  open->setVisible(Settings.DontStoreRecent);
  recent->menuAction()->setVisible(!Settings.DontStoreRecent);
  AddItem(file, "CloseDatabase", "&Close", false);
  QMenu* database = file->addMenu("&Database");
  database->setObjectName("DatabaseMenu");
  database->setEnabled(false);
  file->addSeparator();
  AddItem(file, "TBXItemImport", "&Import...", false);
  FExportMenu = file->addMenu("&Export");
  FExportMenu->setObjectName("ExportMenu");
  FExportMenu->setEnabled(false);
  BuildExportCommands();
  AddItem(file, "TBXItemSaveTemplate", "Save as &template...", false);
  file->addSeparator();
  AddItem(file, "TBXItemPreview", "Print Pre&view...", false);
  AddItem(file, "TBXItemPageSetup", "Page Set&up...", false);
  AddItem(file, "TBXItemPrint", "&Print...", false);
  file->addSeparator();
  QAction* transparent = AddItem(file, "TBXItem178", "T&ransparent", true);
  transparent->setCheckable(true);
  transparent->setShortcut(QKeySequence("Ctrl+T"));
  // Connected to triggered, not toggled: the handler calls setChecked on this item and on its
  // toolbar twin, and toggled would call the handler again from there.
  connect(transparent, &QAction::triggered, this, &TVornQuillbox::TBXItem177Click);
  QAction* onTop = AddItem(file, "TBXItem180", "&Stay on top", true);
  onTop->setCheckable(true);
  onTop->setShortcut(QKeySequence("Ctrl+W"));
  connect(onTop, &QAction::triggered, this, &TVornQuillbox::TBXItem179Click);
  // Starts disabled; TBXSubmenuItem4Popup decides as the File menu opens, because a lock makes
  // sense just for an open base that has a password.
  QAction* lock = AddItem(file, "TBXItemLock", "&Lock", false);
  connect(lock, &QAction::triggered, this, &TVornQuillbox::TBXItem159Click);
  connect(file, &QMenu::aboutToShow, this, &TVornQuillbox::TBXSubmenuItem4Popup);
  file->addSeparator();
  // Stays disabled until UpdatePreferencesItems finds a preferences hook installed and the base
  // not locked.
  QAction* prefs = AddItem(file, "TBXItem43", "Pr&eferences...", false);
  connect(prefs, &QAction::triggered, this, &TVornQuillbox::ShowPreferences);
  AddItem(file, "TBXItem42", "&About...", false);
  QAction* exit = AddItem(file, "TBXItem44", "E&xit", true);
  connect(exit, &QAction::triggered, this, &TVornQuillbox::TBXItem44Click);

  QMenu* edit = bar->addMenu("&Edit");
  edit->setObjectName("TBXSubmenuItem5");
  // The spelling submenu: the smart check (F7), the three ranges, and the
  // two live settings.
  QMenu* spell = edit->addMenu("Check Spelling");
  spell->setObjectName("SpTBXSubmenuItem4");
  AddItem(spell, "SpellCheckItem1", "Check Spelling", false)->setShortcut(QKeySequence("F7"));
  spell->addSeparator();
  AddItem(spell, "SpellAllItem1", "&Whole Document", false);
  AddItem(spell, "SpellFromCursorItem1", "From &Cursor", false);
  AddItem(spell, "SpellSelectedItem1", "Selected &Text", false);
  spell->addSeparator();
  AddItem(spell, "SpellAutocheckItem1", "Live &Spelling", true)->setCheckable(true);
  AddItem(spell, "SpellAutocorrectItem1", "&Live Correct", true)->setCheckable(true);
  AddItem(edit, "TBXItemUndo", "&Undo", false);
  AddItem(edit, "TBXItemRedo", "&Redo", false);
  AddItem(edit, "TBXItem65", "Cu&t", false);
  AddItem(edit, "TBXItem64", "&Copy", false);
  AddItem(edit, "TBXItem63", "&Paste", false);
  QMenu* pasteAs = edit->addMenu("Paste &As");
  pasteAs->setObjectName("PasteAsMenu");
  // The submenu's own action needs a separate name, because Action looks for QAction objects and
  // would not find the QMenu. BuildEditor uses this name to switch the submenu and to place it in
  // the editor's popup.
  pasteAs->menuAction()->setObjectName("PasteAsSubmenuItem2");
  pasteAs->setEnabled(false);
  AddItem(edit, "SpTBXItem5", "Clear Clip&board", false);
  // One action for the menu item and the toolbar button of each search command.
  AddItem(edit, "TBXItem47", "&Find...", false)->setShortcut(QKeySequence("Ctrl+F"));
  AddItem(edit, "TBXItem46", "Find &Next", false)->setShortcut(QKeySequence("F3"));
  AddItem(edit, "TBXItem45", "&Replace...", false)->setShortcut(QKeySequence("Ctrl+H"));
  AddItem(edit, "TBXItem72", "Select &All", false);
  AddItem(edit, "TBXItem68", "C&lear", false);
  QMenu* font = bar->addMenu("F&ont");
  font->setObjectName("FontMenu");
  // One action for the menu item and the toolbar button of a command.
  for (auto [name, caption] : {std::pair{"FontBold", "&Bold"}, std::pair{"FontItalic", "&Italic"},
                               std::pair{"FontUnderline", "&Underline"}, std::pair{"FontStrikeOut", "&Strikeout"},
                               std::pair{"SpTBXItem84", "&Overline"}, std::pair{"FontSubscript", "Su&bscript"},
                               std::pair{"FontSuperscript", "Su&perscript"}})
    AddItem(font, name, caption, false)->setCheckable(true);
  AddItem(font, "FontGrow", "&Grow Font", false);
  AddItem(font, "FontShrink", "S&hrink Font", false);
  QMenu* caseMenu = font->addMenu("C&ase");
  caseMenu->setObjectName("CaseSubmenu");
  // The tag is the case command's number, given by position: 1 for lower case, 2 for upper case, 3
  // for every word, 4 for first letter. BuildEditor passes it to ChangeCase, so reordering the
  // list below would change what the items do.
  int tag = 1;
  for (auto [name, caption] : {std::pair{"SpTBXItem80", "&lower case"}, std::pair{"SpTBXItem81", "&UPPER CASE"},
                               std::pair{"SpTBXItem82", "&Every Word"}, std::pair{"SpTBXItem83", "&First letter"}})
    AddItem(caseMenu, name, caption, false)->setData(tag++);
  AddItem(font, "TBXItem73", "&Font...", false);
  AddItem(font, "TBXSubmenuItem10", "Text &Color", false);
  QMenu* para = bar->addMenu("&Paragraph");
  para->setObjectName("ParagraphMenu");
  for (auto [name, caption] : {std::pair{"AlignLeft", "Align &Left"}, std::pair{"AlignCenter", "Align &Center"},
                               std::pair{"AlignRight", "Align &Right"}, std::pair{"AlignJustify", "&Justify"}})
    AddItem(para, name, caption, false);
  for (auto [name, caption] : {std::pair{"TBXItem96", "&Bullets"}, std::pair{"TBXItem97", "&Numbering"},
                               std::pair{"TBXItem100", "&Decrease Indent"}, std::pair{"TBXItem99", "&Increase Indent"}})
    AddItem(para, name, caption, false);
  para->addSeparator();
  AddItem(para, "TBXItem90", "&Paragraph...", false);
  QMenu* insert = bar->addMenu("&Insert");
  insert->setObjectName("InsertMenu");
  for (auto [name, caption] : {std::pair{"InsFileItem", "&File..."}, std::pair{"InsPictureItem", "&Picture..."},
                               std::pair{"InsSymbolItem", "&Symbol..."}})
    AddItem(insert, name, caption, false);
  AddItem(insert, "InsPasswordItem", "Pass&word...", false);
  for (auto [name, caption] :
       {std::pair{"InsTemplateSubmenu", "&Template"}, std::pair{"InsBookmarkItem", "&Bookmark..."},
        std::pair{"InsEquationItem", "&Equation..."}, std::pair{"InsLinkItem", "&Hyperlink..."},
        std::pair{"InsHorizontalLineItem", "&Line"}})
    AddItem(insert, name, caption, false);
  for (auto [name, caption, keys] : {std::tuple{"InsDateItem", "&Date", "Ctrl+Shift+D"},
                                     std::tuple{"InsTimeItem", "&Time", "Ctrl+Shift+T"},
                                     std::tuple{"InsDateTimeItem", "Date &and Time", "Ctrl+Shift+J"}})
    AddItem(insert, name, caption, false)->setShortcut(QKeySequence(keys));
  AddItem(insert, "InsPageBreakItem", "Page &Break", false);
  AddItem(insert, "RemovePageBreakItem", "&Remove Page Break", false);
  AddItem(insert, "ObjPropertiesItem", "Object &Properties...", false)->setShortcut(QKeySequence("Alt+Return"));
  QAction* video = AddItem(insert, "InsVideoItem", "&Video...", false);
  video->setVisible(false);
  QMenu* table = bar->addMenu("&Table");
  table->setObjectName("TableMenu");
  BuildTableMenu(*table);
  QMenu* bars = bar->addMenu("Tool&bars");
  bars->setObjectName("TBXSubmenuItem15");
  // TBXItem165 is more than a command: its check mark is the ruler's state, read by the
  // RulerChecked hook in BuildEditor and stored by CollectWindowSettings.
  for (auto [name, caption] :
       {std::pair{"SpTBXItem106", "&Tree"}, std::pair{"TBXItem139", "&Font"}, std::pair{"TBXItem138", "&Paragraph"},
        std::pair{"TBXItem137", "&Colors"}, std::pair{"TBXItem136", "&Edit"}, std::pair{"TBXItem135", "&Insert"},
        std::pair{"TBXItem132", "&System"}, std::pair{"TBXItem134", "Table c&ells"}, std::pair{"TBXItem165", "Ru&ler"},
        std::pair{"TBXItem160", "Status &bar"}, std::pair{"SpTBXItem85", "&Attachments"},
        std::pair{"SpTBXItem105", "C&alendar"}, std::pair{"TBXItem158", "Show &all"}, std::pair{"SpTBXItem59", "&Lock"},
        std::pair{"SpTBXItem132", "C&ustomize..."}})
    AddItem(bars, name, caption, false);
  QMenu* tree = bar->addMenu("T&ree");
  tree->setObjectName("TBXSubmenuItem8");
  AddItem(tree, "TBXItemNodeProps", "Node &Properties...", false);
  AddItem(tree, "TBXItemMoveUp", "Move &Up", false);
  AddItem(tree, "TBXItemMoveDown", "Move &Down", false);
  AddItem(tree, "TBXItem2", "&Add Node", false);
  AddItem(tree, "TBXItem84", "Add &Child", false);
  AddItem(tree, "TBXItemDelete", "D&elete Node", false);
  tree->addSeparator();
  AddItem(tree, "SpTBXItem29", "&Back", false);
  AddItem(tree, "SpTBXItem30", "&Forward", false);
}

// Needs the menu items of BuildMenus, which it fetches by name and uses without a null test. Where
// a toolbar shows the same QAction as a menu, enabling, checking and the icon follow in both
// places by themselves.
void TVornQuillbox::BuildToolbars() {
  QStyle* st = style();
  auto makeBar = [&](const char* name, const char* caption) {
    QToolBar* t = addToolBar(caption);
    t->setObjectName(name);
    return t;
  };
  // Makes an action of the toolbar's own, separate from a menu item with the same task. Such twins
  // must be switched together by hand, as BuildEditor does with InsFileItem and InsFileItem1, and
  // as the click handlers of the two window toggles do.
  auto button = [&](QToolBar* t, const char* name, const QIcon& icon, const QString& tip, bool enabled) {
    QAction* a = t->addAction(icon, tip);
    a->setObjectName(name);
    a->setEnabled(enabled);
    return a;
  };

  QToolBar* t1 = makeBar("Toolbar1", "Tree");
  // Add node, Add child and Delete node on the toolbar are the Tree menu's items.
  for (auto [name, icon] : {std::pair{"TBXItem2", QStyle::SP_FileDialogNewFolder},
                            std::pair{"TBXItem84", QStyle::SP_FileDialogDetailedView},
                            std::pair{"TBXItemDelete", QStyle::SP_TrashIcon}}) {
    // The icon belongs to the shared action, so the menu item shows it as well. BuildEditor later
    // takes the icon of TBXItem2 for the welcome panel, which is why it has to be set before that
    // step.
    Action(name)->setIcon(st->standardIcon(icon));
    t1->addAction(Action(name));
  }
  // Back and Forward on the toolbar are the Tree menu's items.
  Action("SpTBXItem29")->setIcon(st->standardIcon(QStyle::SP_ArrowBack));
  Action("SpTBXItem30")->setIcon(st->standardIcon(QStyle::SP_ArrowForward));
  t1->addAction(Action("SpTBXItem29"));
  t1->addAction(Action("SpTBXItem30"));
  QToolBar* t2 = makeBar("Toolbar2", "Font");
  for (const char* name : {"FontBold", "FontItalic", "FontUnderline", "FontStrikeOut"}) t2->addAction(Action(name));
  QToolBar* t3 = makeBar("Toolbar3", "Paragraph");
  for (const char* name : {"AlignLeft", "AlignCenter", "AlignRight", "AlignJustify", "TBXItem97", "TBXItem96",
                           "TBXItem100", "TBXItem99"})
    t3->addAction(Action(name));
  makeBar("Toolbar4", "Colors");  // its buttons come with the colour commands
  // Starts a second row: the toolbars made from here on stand below the first four.
  addToolBarBreak();
  QToolBar* t5 = makeBar("Toolbar5", "Edit");
  button(t5, "TBXItem24", st->standardIcon(QStyle::SP_ArrowLeft), "Undo", false);
  button(t5, "TBXItem25", st->standardIcon(QStyle::SP_ArrowRight), "Redo", false);
  Action("TBXItem47")->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
  Action("TBXItem46")->setIcon(st->standardIcon(QStyle::SP_MediaSeekForward));
  Action("TBXItem45")->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
  for (const char* name : {"TBXItem47", "TBXItem46", "TBXItem45"}) t5->addAction(Action(name));
  QToolBar* t6 = makeBar("Toolbar6", "Table Borders");
  t6->hide();
  QToolBar* t7 = makeBar("Toolbar7", "Insert");
  button(t7, "InsFileItem1", st->standardIcon(QStyle::SP_FileIcon), "Insert file", false);
  button(t7, "InsLinkItem1", st->standardIcon(QStyle::SP_DirLinkIcon), "Insert link", false);
  QToolBar* t8 = makeBar("Toolbar8", "System");
  QAction* prefs = button(t8, "TBXItem59", st->standardIcon(QStyle::SP_FileDialogInfoView), "Preferences", false);
  connect(prefs, &QAction::triggered, this, &TVornQuillbox::ShowPreferences);
  button(t8, "TBXItem58", st->standardIcon(QStyle::SP_MessageBoxInformation), "About", false);
  // Twin of the menu item TBXItem178. The common handler sets both check marks, so neither should
  // be switched alone.
  QAction* transparent = button(t8, "TBXItem177", st->standardIcon(QStyle::SP_TitleBarShadeButton), "Transparent", true);
  transparent->setCheckable(true);
  connect(transparent, &QAction::triggered, this, &TVornQuillbox::TBXItem177Click);
  QAction* onTop = button(t8, "TBXItem179", st->standardIcon(QStyle::SP_TitleBarUnshadeButton), "Stay on top", true);
  onTop->setCheckable(true);
  connect(onTop, &QAction::triggered, this, &TVornQuillbox::TBXItem179Click);
  QAction* exit = button(t8, "TBXItem57", st->standardIcon(QStyle::SP_DialogCloseButton), "Exit", true);
  connect(exit, &QAction::triggered, this, &TVornQuillbox::TBXItem44Click);
  makeBar("Toolbar9", "Table cells");  // its buttons come with the table commands
  QToolBar* calc = makeBar("Calculator", "Calculator");
  calc->hide();
  FCalculatorBar = new TCalculatorBar(*calc);
  // The info bar is created further down, but these hooks reach it through the window when they
  // are called, so the order of creation does no harm.
  FCalculatorBar->ShowInfoMsg = [this](int N) { ShowInfoMsg(N); };
  FCalculatorBar->HideInfoMsg = [this](int N) { HideInfoMsg(N); };
  QToolBar* t10 = makeBar("Toolbar10", "Tools");
  t10->hide();

  // From here on ShowInfoMsg and HideInfoMsg have a bar to work on. They do not test the pointer,
  // so nothing may raise a message before this step.
  FInfobar = new TInfoBar(FLanguages, this);
  addToolBar(Qt::BottomToolBarArea, FInfobar);
  FInfobar->hide();
}

// Makes the tree panel, the calendar, the attachments panel and the empty centre. It comes after
// BuildMenus, whose Back and Forward actions are connected here, and before BuildEditor, which
// fills the centre panel.
void TVornQuillbox::BuildDocks() {
  FDock2 = new QDockWidget("Tree", this);
  FDock2->setObjectName("TreeBar");
  FTree1 = new QTreeWidget(FDock2);
  FTree1->setObjectName("Tree1");
  FTree1->setHeaderHidden(true);
  FTree1->setDragEnabled(Settings.DragDrop);
  // Runs before the note base exists; UpdateCaption, called from it, tests FNoteBase and then
  // falls back to the plain caption.
  ResetTree();
  FDock2->setWidget(FTree1);
  addDockWidget(Qt::LeftDockWidgetArea, FDock2);
  // One connection serves the menu item, the toolbar button, the keyboard's Back key and the
  // mouse's back button, since they all trigger this same action.
  connect(Action("SpTBXItem29"), &QAction::triggered, this, &TVornQuillbox::SpTBXItem29Click);
  connect(Action("SpTBXItem30"), &QAction::triggered, this, &TVornQuillbox::SpTBXItem30Click);
  FTree1->installEventFilter(this);
  // The tree's popup menu; its items follow the focused item when it opens.
  FTreePopupMenu = new QMenu(FTree1);
  FTreePopupMenu->setObjectName("TreePopupMenu");
  // These are separate actions from those of the Tree menu, with names of their own, so their
  // state is worked out by TreePopupMenuPopup each time the popup opens.
  for (auto [name, caption] : {std::pair{"TreeMoveDownItem", "Move &Down"}, std::pair{"TreeMoveUpItem", "Move &Up"},
                               std::pair{"TreeAddItem", "&Add Node"}, std::pair{"SpTBXItem62", "&Add Subnode"},
                               std::pair{"TreePropertiesItem", "Node &Properties"},
                               std::pair{"TreeDeleteItem", "Dele&te Node"}, std::pair{"SpTBXItem43", "&Rename"}})
    AddItem(FTreePopupMenu, name, caption, false);
  // "Save as" for the focused note's branch; shown as the popup's state says.
  QAction* saveBranch = AddItem(FTreePopupMenu, "SpTBXItem39", "&Save Branch As...", false);
  saveBranch->setVisible(false);
  connect(saveBranch, &QAction::triggered, this, &TVornQuillbox::SpTBXItem39Click);
  FTreePopupMenu->addSeparator();
  QAction* expandAll = AddItem(FTreePopupMenu, "SpTBXItem22", "&Expand All", false);
  QAction* collapseAll = AddItem(FTreePopupMenu, "SpTBXItem44", "&Collapse All", false);
  // The current item is read when the command runs, not stored at this point, because ResetTree
  // deletes the items and a kept pointer would be left dangling.
  connect(expandAll, &QAction::triggered, this, [this] {
    if (QTreeWidgetItem* item = FTree1->currentItem()) ExpandBranch(*item);
  });
  connect(collapseAll, &QAction::triggered, this, [this] {
    if (QTreeWidgetItem* item = FTree1->currentItem()) CollapseBranch(*item);
  });
  connect(FTreePopupMenu, &QMenu::aboutToShow, this, &TVornQuillbox::TreePopupMenuPopup);
  FTree1->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scroll area Qt reports the position in the viewport's coordinates, so it must be mapped
  // through the viewport; mapping through the tree itself would misplace the menu by the frame.
  connect(FTree1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { FTreePopupMenu->popup(FTree1->viewport()->mapToGlobal(At)); });

  auto* calendar = new QDockWidget("Calendar", this);
  calendar->setObjectName("Calendar");
  addDockWidget(Qt::LeftDockWidgetArea, calendar);
  calendar->hide();
  // The date items write in the system's formats, read once, now.
  FCalendarMenu = new TCalendarMenu(*calendar, QLocale::system());
  calendar->setWidget(FCalendarMenu->Panel());
  // The tests are made at each call: the editor is built later than this hook, is hidden while no
  // note is shown, and can be read-only. In those cases the date is dropped without a message.
  FCalendarMenu->InsertText = [this](const QString& Text) {
    if (FEditor && FEditor->isVisible() && !FEditor->isReadOnly()) FEditor->insertPlainText(Text);
  };

  FDock3 = new QDockWidget("Attachments", this);
  FDock3->setObjectName("Attachments");
  BuildAttachments();
  addDockWidget(Qt::RightDockWidgetArea, FDock3);
  // The panel is shown at the start for the value 2; with other values of AttachShow it is left
  // hidden here.
  FDock3->setVisible(Settings.AttachShow == 2);

  // The editor stays hidden until a note is loaded; the panel shows the window colour.
  FPanel1 = new QWidget(this);
  FPanel1->setObjectName("Panel1");
  FPanel1->setAutoFillBackground(true);
  QPalette pal = FPanel1->palette();
  // Automatic background filling paints the Window role, so that role is given the Base colour,
  // the one text fields use. The empty centre then looks like a text field's background instead of
  // the window's usual grey.
  pal.setColor(QPalette::Window, palette().color(QPalette::Base));
  FPanel1->setPalette(pal);
  setCentralWidget(FPanel1);
}

// Leaves a single item without a parent. That shape matters elsewhere: the NoteItemFocused hook
// tells a note from the base itself by whether the item has a parent. Clearing deletes the old
// items, so pointers to them must not be kept across this call.
void TVornQuillbox::ResetTree() {
  // The tree with its root only.
  FTree1->clear();
  auto* root = new QTreeWidgetItem(FTree1, QStringList{"Quillbox"});
  root->setIcon(0, style()->standardIcon(QStyle::SP_DirHomeIcon));
  UpdateCaption();
}

// Gathers the actions made earlier into one TEditorActions list, connects them to the format
// controls, builds the editor's popup, and then hands the list to TEditorCommands, which switches
// them with the editor. It needs the centre panel, the tree, the font toolbar and the status
// labels, so it comes after the steps that make those.
void TVornQuillbox::BuildEditor() {
  FEditor = new TNoteEditor(FPanel1);
  FEditor->setObjectName("RichViewEdit1");
  auto* layout = new QVBoxLayout(FPanel1);
  // Ruler, editor and welcome panel share this column without margins, so whichever is visible
  // fills the panel to its edges.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildRuler(*layout);
  layout->addWidget(FEditor);
  // The welcome hints stand in the editor's place while it is hidden.
  QAction* addNode = Action("TBXItem2");
  // The hints show the same icon as the Add Node button, so the toolbars must have set it by now.
  // If the action is not found, an empty icon is used.
  FWelcome = new TWelcomePanel(addNode ? addNode->icon() : QIcon(), FPanel1);
  layout->addWidget(FWelcome);
  FWelcome->FollowEditor(*FEditor);
  FFormatControls = new TFormatControls(*FEditor, this);
  // A reference, so the assignments below change the controls' own settings. They are made before
  // FillStyles fills the style box.
  TFormatSettings& fs = FFormatControls->Settings;
  fs.EditorFontName = Settings.EditorFontName;
  fs.EditorFontSize = Settings.EditorFontSize;
  fs.DefTextColor = Settings.DefTextColor;
  fs.UserStyles = Settings.UserStyles;
  FFormatControls->NoStyleText = QString::fromStdString(FLanguages.Text(1053));
  FFormatControls->FillStyles();
  FFormatControls->SetFontPreview(Settings.FontPreview);
  // addWidget passes ownership of the boxes to the toolbar, so they are destroyed with it. That is
  // the reason for the order of deletion in the destructor.
  if (auto* fontBar = findChild<QToolBar*>("Toolbar2")) {
    fontBar->addWidget(FFormatControls->StylesCombo());
    fontBar->addWidget(FFormatControls->FontNameCombo());
    fontBar->addWidget(FFormatControls->FontSizeCombo());
  }

  // Only the commands that act so far are switched on with the editor; the
  // items of later features (printing among them) stay disabled, and the
  // tree's add commands follow the tree.
  TEditorActions a;
  auto named = [this](const char* Name) { return Action(Name); };
  a.Undo = {named("TBXItemUndo")};
  a.Redo = {named("TBXItemRedo")};
  a.Cut = {named("TBXItem65")};
  a.Copy = {named("TBXItem64")};
  a.Paste = {named("TBXItem63")};
  a.PasteAs = {named("PasteAsSubmenuItem2")};
  a.ClearClipboard = {named("SpTBXItem5")};
  // An action can stand here and in a list for a special purpose as well, as Find does: this list
  // switches it with the editor, the other adds a condition of its own.
  a.Groups = {named("TBXItemUndo"), named("TBXItemRedo"), named("TBXItem65"), named("TBXItem64"),
              named("TBXItem63"),   named("TBXItem72"),   named("TBXItem68"), named("TBXItem73"),
              named("TBXItem47"),   named("TBXItem46"),   named("TBXItem45"), named("InsPasswordItem")};
  a.Groups.push_back(named("InsFileItem"));
  a.Groups.push_back(named("InsFileItem1"));
  a.Groups.push_back(named("InsLinkItem"));
  a.Groups.push_back(named("InsLinkItem1"));
  a.Find = {named("TBXItem47"), named("TBXItem46")};
  a.Ruler = FRuler;
  a.Groups.push_back(named("TBXItem90"));
  a.Print = BuildPrintCommands();
  a.ObjectProperties = {named("ObjPropertiesItem")};
  // The font and paragraph commands convert the styles by their codes.
  TFormatControls::TFontItems& items = FFormatControls->FontItems;
  // Filled by position, so the order must match the order of the fields in TFontItems: bold,
  // italic, underline, strikeout, overline, subscript, superscript. A swap would compile and check
  // the wrong button.
  items = {named("FontBold"), named("FontItalic"), named("FontUnderline"), named("FontStrikeOut"),
           named("SpTBXItem84"), named("FontSubscript"), named("FontSuperscript")};
  for (auto [name, code] : {std::pair{"FontBold", cvBold}, std::pair{"FontItalic", cvItalic},
                            std::pair{"FontUnderline", cvUnderline}, std::pair{"FontStrikeOut", cvStrikeOut},
                            std::pair{"FontSubscript", cvSubscript}, std::pair{"FontSuperscript", cvSuperscript}}) {
    QAction* item = named(name);
    // The code is captured by value because the loop variable is gone by the time of a click.
    // Checked is the state after the click, so it tells whether the style is being put on or taken
    // off.
    connect(item, &QAction::triggered, this, [this, code](bool Checked) { FFormatControls->ToggleClick(code, Checked); });
    a.Groups.push_back(item);
  }
  // Overline has no conversion code in the table above, so it gets its own handler, and it must be
  // added to Groups separately.
  connect(named("SpTBXItem84"), &QAction::triggered, this, [this](bool Checked) { FFormatControls->OverlineClick(Checked); });
  a.Groups.push_back(named("SpTBXItem84"));
  // Growing and shrinking are single steps with no on or off state, so these items are not
  // checkable and pass just their code.
  for (auto [name, code] : {std::pair{"FontGrow", cvGrowFont}, std::pair{"FontShrink", cvShrinkFont}}) {
    connect(named(name), &QAction::triggered, this, [this, code] { FFormatControls->ApplyConversion(code); });
    a.Groups.push_back(named(name));
  }
  for (auto [name, code] : {std::pair{"AlignLeft", cvAlignLeft}, std::pair{"AlignCenter", cvAlignCenter},
                            std::pair{"AlignRight", cvAlignRight}, std::pair{"AlignJustify", cvAlignJustify}}) {
    connect(named(name), &QAction::triggered, this, [this, code] { FFormatControls->ApplyParaConversion(code); });
    a.Groups.push_back(named(name));
  }
  // Bullets and numbering go through the list conversion, while alignment above and indents below
  // go through the paragraph conversion. A new command must be put in the loop whose method
  // understands its code.
  for (auto [name, code] : {std::pair{"TBXItem96", cvBullets}, std::pair{"TBXItem97", cvNumbering}}) {
    connect(named(name), &QAction::triggered, this, [this, code] { FFormatControls->ApplyListConversion(code); });
    a.Groups.push_back(named(name));
  }
  for (auto [name, code] : {std::pair{"TBXItem100", cvDecreaseIndent}, std::pair{"TBXItem99", cvIncreaseIndent}}) {
    connect(named(name), &QAction::triggered, this, [this, code] { FFormatControls->ApplyParaConversion(code); });
    a.Groups.push_back(named(name));
  }
  if (auto* caseMenu = findChild<QMenu*>("CaseSubmenu")) {
    // The submenu's action is added as well as its items; otherwise the submenu could still be
    // opened while its commands are off.
    a.Groups.push_back(caseMenu->menuAction());
    // The number comes from the tag set in BuildMenus: a click on the third item, Every Word,
    // calls ChangeCase with 3.
    for (QAction* item : caseMenu->actions()) {
      a.Groups.push_back(item);
      connect(item, &QAction::triggered, this, [this, item] { ChangeCase(*FEditor, item->data().toInt()); });
    }
  }
  for (QAction* item : BuildColorCommands()) a.Groups.push_back(item);
  for (QAction* item : BuildObjectCommands()) a.Groups.push_back(item);
  for (QAction* item : BuildBreakCommands()) a.Groups.push_back(item);
  a.RemovePageBreak = {named("RemovePageBreakItem")};
  for (const char* name : {"SpellCheckItem1", "SpellAllItem1", "SpellFromCursorItem1", "SpellSelectedItem1"})
    a.Groups.push_back(named(name));
  FillConverterMenus();
  a.ExportMenu = FExportMenu->menuAction();
  a.ExportDocItems = ExportDocumentItems();
  a.Controls = {FFormatControls->StylesCombo(), FFormatControls->FontNameCombo(), FFormatControls->FontSizeCombo()};
  // Found by the name given in BuildStatusBar, which therefore has to run first. Without the label
  // there is no statistics menu.
  a.LineNoItem = findChild<QLabel*>("LineNoStatusBarItem");
  if (a.LineNoItem) new TStatisticsMenu(*a.LineNoItem, *FEditor, FLanguages);
  a.ColumnItem = findChild<QLabel*>("ColumnStatusBarItem");
  // The editor's popup: the clipboard commands and the Style submenu, each
  // style's item in its font.
  auto* popup = new QMenu(FEditor);
  popup->setObjectName("EditorPopup");
  for (const char* name : {"TBXItem65", "TBXItem64", "TBXItem63"}) popup->addAction(named(name));
  popup->addAction(named("PasteAsSubmenuItem2"));
  popup->addAction(named("TBXItem72"));
  QMenu* styleMenu = popup->addMenu("St&yle");
  styleMenu->setObjectName("StyleSubmenu");
  a.Groups.push_back(styleMenu->menuAction());
  // Makes eleven items, numbered 0 to 10 like the entries of the style box, and the number is what
  // StylesClick receives. Text and font are copied now, so the box must be filled already; an
  // entry that is missing there would give a blank item.
  for (int t = 0; t <= 10; ++t) {
    QAction* item = styleMenu->addAction(FFormatControls->StylesCombo()->itemText(t));
    item->setData(t);
    item->setFont(FFormatControls->StylesCombo()->itemData(t, Qt::FontRole).value<QFont>());
    connect(item, &QAction::triggered, this, [this, t] { FFormatControls->StylesClick(t); });
  }
  // The Font, Paragraph, Table and Insert submenus hold the main menus' own
  // actions, so that each command switches and checks in both places.
  for (auto [caption, name, source] : {std::tuple{"&Font", "PopupFontSubmenu", "FontMenu"},
                                       std::tuple{"&Paragraph", "PopupParagraphSubmenu", "ParagraphMenu"},
                                       std::tuple{"&Table", "PopupTableSubmenu", "TableMenu"},
                                       std::tuple{"&Insert", "PopupInsertSubmenu", "InsertMenu"}}) {
    QMenu* sub = popup->addMenu(caption);
    sub->setObjectName(name);
    // The list of actions is copied at this moment. An item added to one of those menus later
    // would not appear in the popup unless it is added there too.
    if (auto* menu = findChild<QMenu*>(source)) sub->addActions(menu->actions());
    a.Groups.push_back(sub->menuAction());
  }
  popup->addAction(named("ObjPropertiesItem"));
  // "Save image" and its separator show only on a picture.
  QAction* imageSeparator = popup->addSeparator();
  QAction* saveImage = popup->addAction("Save image");
  saveImage->setObjectName("SpTBXItem64");
  // Worked out at each opening, from the caret's place at that time. The separator goes with the
  // item, so that no stray line is left at the end of the menu.
  connect(popup, &QMenu::aboutToShow, this, [this, imageSeparator, saveImage] {
    const bool picture = PictureAtCaret(*FEditor).has_value();
    saveImage->setVisible(picture);
    imageSeparator->setVisible(picture);
  });
  connect(saveImage, &QAction::triggered, this, [this, saveImage] {
    TSaveImageHooks hooks;
    hooks.AskFileName = [this](const QString& Title, const QString& Filter, const QString& Name, const QString& Ext) {
      // While the guard is in scope InFileDialog is true, and TrayIcon1DblClick then ignores
      // clicks, so the window's state does not change under an open dialog.
      kdr::TFlagGuard dialog(InFileDialog, true);
      return AskSaveImageFileName(this, Title, Filter, Name, Ext);
    };
    hooks.ShowInfoMsg = [this](int N) { ShowInfoMsg(N); };
    SaveImage(*FEditor, saveImage->text(), QString::fromStdString(FLanguages.Text(1076)), hooks);
  });
  FEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FEditor, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& At) {
            // Comes before the popup opens, because the popup's own opening handler looks at what
            // stands at the caret.
            SpellPopupCaret(At);
            popup->popup(FEditor->viewport()->mapToGlobal(At));
          });
  // Takes the action list too, so it must come before the list is handed to TEditorCommands.
  BuildTableCommands(a);
  FEditorCommands = std::make_unique<TEditorCommands>(*FEditor, a, FFormatControls);
  TEditorCommands& c = *FEditorCommands;
  // The conditions are given as functions because the note base does not exist yet; FormCreate
  // makes it after this step. Each call tests the pointer and reads the state of that moment.
  c.ReadOnlyMode = [this] { return FNoteBase && FNoteBase->IsOpen() && FNoteBase->IsReadOnly(); };
  c.BaseOpen = [this] { return FNoteBase && FNoteBase->IsOpen(); };
  c.RulerChecked = [this] { return Action("TBXItem165")->isChecked(); };
  // False for the tree's root, which stands for the base itself and has no parent, and false when
  // no item is current.
  c.NoteItemFocused = [this] {
    QTreeWidgetItem* item = FTree1->currentItem();
    return item && item->parent();
  };
  c.LineFormat = QString::fromStdString(FLanguages.Text(1020));
  c.ColumnText = QString::fromStdString(FLanguages.Text(1021));
  c.ClearQuestion = QString::fromStdString(FLanguages.Text(1003));
  // Only Yes clears the text; the answer No and a box closed without a choice leave it alone.
  c.OnConfirmClear = [this](const QString& Question) {
    return QMessageBox::warning(this, kCaption, Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  connect(named("TBXItemUndo"), &QAction::triggered, FEditor, &QTextEdit::undo);
  connect(named("TBXItemRedo"), &QAction::triggered, FEditor, &QTextEdit::redo);
  connect(named("TBXItem65"), &QAction::triggered, this, [this] { FEditorCommands->Cut(); });
  connect(named("TBXItem64"), &QAction::triggered, this, [this] { FEditorCommands->Copy(); });
  connect(named("TBXItem63"), &QAction::triggered, this, [this] { FEditorCommands->Paste(); });
  connect(named("TBXItem72"), &QAction::triggered, this, [this] { FEditorCommands->SelectAll(); });
  connect(named("TBXItem73"), &QAction::triggered, this, [this] { FEditorCommands->FontDialog(); });
  connect(named("TBXItem68"), &QAction::triggered, this, [this] { FEditorCommands->Clear(); });
  if (auto* editMenu = findChild<QMenu*>("TBXSubmenuItem5"))
    connect(editMenu, &QMenu::aboutToShow, this, [this] { FEditorCommands->EditMenuPopup(); });
  // No note is shown until the tree loads one.
  c.EnableEditor(false);
}

// Has to run before BuildEditor, which finds the line and column labels by name. The Insert label
// gets no signal here, since a QLabel has none for clicks; eventFilter recognises it by its object
// name.
void TVornQuillbox::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar");
  for (auto [name, text] : {std::pair{"LineNoStatusBarItem", "Line 1"}, std::pair{"ColumnStatusBarItem", "Column 1"},
                             std::pair{"InsertStatusBarItem", "Insert"}}) {
    auto* l = new QLabel(text, bar);
    l->setObjectName(name);
    l->setFrameShape(QFrame::StyledPanel);
    bar->addWidget(l);
  }
  FPortableItem = new QLabel("Portable", bar);
  FPortableItem->setObjectName("PortableItem");
  bar->addWidget(FPortableItem);
  FPortableItem->setVisible(FStore.IsPortable());
  // Shown while the base is read-only, and while another program has it open.
  FReadOnlyItem = new QLabel("ReadOnly", bar);
  FReadOnlyItem->setObjectName("ReadOnlyItem");
  bar->addWidget(FReadOnlyItem);
  FReadOnlyItem->hide();
  // Just placed here, not created, so the attachments label must exist before this step.
  bar->addWidget(FAttachItem);
  FAttachItem->hide();
  FMultiUserItem = new QLabel("Multi-user", bar);
  FMultiUserItem->setObjectName("MultiUserItem");
  bar->addWidget(FMultiUserItem);
  FMultiUserItem->hide();
  // Shown while a copy of the base runs.
  FBusyItem = new QLabel("Busy", bar);
  FBusyItem->setObjectName("BusyItem");
  FBusyItem->setToolTip("Program busy");
  bar->addWidget(FBusyItem);
  FBusyItem->hide();
  FStatusBarLabel = new QLabel(bar);
  FStatusBarLabel->setObjectName("StatusBarLabel");
  // The stretch of 1 gives this label the width the fixed items leave over.
  bar->addWidget(FStatusBarLabel, 1);
  // CollectWindowSettings reads this state back, so a change made while running lasts to the next
  // start.
  bar->setVisible(Settings.ShowStatusBar);
}

// Prepares the icon, its menu and its timer without showing anything: ShowTrayIcon and
// ShowLockedTrayIcon do that. The two image lists are members because SetTrayImages keeps a
// pointer to the one in use.
void TVornQuillbox::BuildTray() {
  FTrayImageList1 = MakeTrayImages(false);
  FTrayImageList2 = MakeTrayImages(true);
  FTrayIcon1 = new QSystemTrayIcon(FTrayImageList1[0], this);
  FTrayIcon1->setObjectName("TrayIcon1");
  FTrayCycleTimer = new QTimer(this);
  FTrayCycleTimer->setObjectName("TrayCycleTimer");
  // With four images a full round takes one second. The timer is not started here but in
  // SetTrayImages, if the setting allows it.
  FTrayCycleTimer->setInterval(250);
  connect(FTrayCycleTimer, &QTimer::timeout, this, &TVornQuillbox::NextTrayImage);
  FTrayIcon1->setToolTip(kCaption);
  FTrayPopupMenu = new QMenu(this);
  QAction* restore = FTrayPopupMenu->addAction("Restore");
  // Bold marks the item as the one a click on the icon carries out; both call the same handler.
  restore->setObjectName("TBXItem153");
  QFont bold = restore->font();
  bold.setBold(true);
  restore->setFont(bold);
  connect(restore, &QAction::triggered, this, &TVornQuillbox::TrayIcon1DblClick);
  AddItem(FTrayPopupMenu, "TrayNew", "New", false);
  AddItem(FTrayPopupMenu, "TrayOpen", "Open", false);
  QAction* lock = AddItem(FTrayPopupMenu, "TrayLock", "Lock", false);
  lock->setVisible(false);  // only while the base has a password
  connect(lock, &QAction::triggered, this, &TVornQuillbox::TBXItem159Click);
  FTrayLockSeparator = FTrayPopupMenu->addSeparator();
  FTrayLockSeparator->setVisible(false);
  QAction* prefs = AddItem(FTrayPopupMenu, "TBXItem154", "Preferences...", false);
  connect(prefs, &QAction::triggered, this, &TVornQuillbox::ShowPreferences);
  AddItem(FTrayPopupMenu, "TBXItem152", "About...", false);
  QAction* exit = AddItem(FTrayPopupMenu, "TBXItem155", "Exit", true);
  connect(exit, &QAction::triggered, this, &TVornQuillbox::TBXItem44Click);
  FTrayIcon1->setContextMenu(FTrayPopupMenu);
  connect(FTrayPopupMenu, &QMenu::aboutToShow, this, &TVornQuillbox::TrayPopupMenuPopup);
  // Single and double clicks restore the window. A right click is left out because it opens the
  // context menu.
  connect(FTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) TrayIcon1DblClick();
  });
}

// Builds the whole window once, in an order that matters: settings and language first, then menus,
// which the later steps look into by name, then the widgets, the note base and the commands that
// use it. Event sources such as the timer, the hotkey and the application filter come last, when
// everything they touch exists.
void TVornQuillbox::FormCreate() {
  // Settings first: the window is built from them. The system's language
  // stands where the installer's language chose the defaults.
  Settings = TSettings(QLocale::system().language() == QLocale::Russian);
  // Loads over the defaults just set. A problem found while loading is kept by the store and shown
  // further down, when the window can carry a message box.
  FStore.Load(Settings);
  // Needs Settings.Attempts, so it follows the load, and it has to be done before a base can be
  // opened and ask for its password.
  FAttemptStore.Read(Settings.Attempts, AttemptCounter, AttemptsTampered);
  // The interface's language: a listed language file, else English.
  FLanguages.ListLanguageFiles(LanguagesFolder);
  FLanguages.ChooseAtStart(LanguagesFolder, Settings.UILanguage, Settings.LangFilename);
  // Writes the language really chosen back into the settings, as the wanted one may have had no
  // file and been replaced.
  Settings.UILanguage = FLanguages.UILanguage;
  BuildMenus();
  BuildToolbars();
  BuildDocks();
  BuildStatusBar();
  BuildEditor();
  BuildSearch();
  BuildSpellCommands();
  BuildPasswordCommands();
  BuildLinkCommands();
  BuildPasteCommands();
  // The note base binds to the tree and the editor once they exist, before
  // the last base may be opened.
  if (OnCreateNoteBase) FNoteBase = OnCreateNoteBase(*this);
  BuildTray();
  BuildBaseCommands();
  BuildTreeCommands();
  BuildMaintenanceCommands();
  BuildViewCommands();
  BuildLanguageChange();
  // The units and texts are applied once the commands that show them have been built.
  ChangeUnits(Settings.Units);
  ChangeLanguage();
  ApplySettingsToWindow();
  BuildToolbarLayout();
  // The skinned title bar on the window and its dialogs, as the setting
  // stood at start.
  if (Settings.SkinnedHeader) {
    TTitleBar::Install(*this);
    new TSkinnedDialogs(this);
  }
  BuildUpdateCheck();
  BuildPreferences();
  SetHideWhenInactive();
  // The automatic lock's timer; armed when the program is deactivated.
  FTimer1 = new QTimer(this);
  FTimer1->setObjectName("Timer1");
  // Just a starting value: WMActivateApp computes the interval from the settings each time it
  // starts the timer.
  FTimer1->setInterval(60000);
  connect(FTimer1, &QTimer::timeout, this, &TVornQuillbox::Timer1Timer);
  FHotkey = std::make_unique<TGlobalHotkey>(this);
  FHotkey->OnHotKey = [this] { HotKeyPressed(); };
  // Connected after the timer is made, because WMActivateApp stops the timer on activation without
  // testing the pointer.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, &TVornQuillbox::ApplicationStateChanged);
  // On the application, the filter sees the events of all widgets, dialogs included. eventFilter
  // therefore tests the type first and then whether the widget belongs to this window.
  qApp->installEventFilter(this);

  if (!FStore.GetLoadProblem().empty()) OnUserMessage(QString::fromStdString(FStore.GetLoadProblem()));

  // The base to open.
  if (!FFlags.CommandLineFile.empty()) Settings.LastDatabase = FFlags.CommandLineFile;
  // Stands after the command line's file and so overrides it. An empty name leads OpenLastBase to
  // show the state without a base.
  if (FFlags.CmdNoDB) Settings.LastDatabase.clear();
  SetHotkey();
  // A start into the tray opens the base at once instead of waiting for the first show.
  // FirstShowDone then keeps showEvent from opening it a second time when the window is restored.
  if (FFlags.CmdStartup) {
    OpenLastBase();
    FirstShowDone = true;
    FFlags.CmdStartup = false;
    HideToTray();
    // A protected base waits, locked, until the window is restored.
    if (BaseLocked) ShowLockedTrayIcon();
  }
}

// Puts the stored bounds and view settings on the finished window; CollectWindowSettings is the
// way back.
void TVornQuillbox::ApplySettingsToWindow() {
  const TSettings& s = Settings;
  resize(s.MainWindowSizeX, s.MainWindowSizeY);
  QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  int x = s.MainWindowX, y = s.MainWindowY;
  // A stored -1 asks for a centred window: on a desktop 1920 wide, a window 800 wide gets x =
  // (1920 - 800) / 2 = 560. The same rule serves y.
  if (x == -1) x = (desktop.width() - s.MainWindowSizeX) / 2;
  if (y == -1) y = (desktop.height() - s.MainWindowSizeY) / 2;
  move(x, y);
  // Set by hand because RememberNormalBounds ignores a window that is not visible yet. If the
  // window starts maximized and is never restored, these are the bounds that get saved.
  NormalWidth = s.MainWindowSizeX;
  NormalHeight = s.MainWindowSizeY;
  NormalLeft = x;
  NormalTop = y;
  if (s.WindowState) setWindowState(windowState() | Qt::WindowMaximized);
  resizeDocks({FDock2}, {s.SplitterPos}, Qt::Horizontal);
  ApplyTreeColors();
  FTree1->setSelectionBehavior(s.RowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  ChangeDoubleClick();
}

// Keeps the last bounds of the window in its ordinary state. If a window of 800 by 600 is
// maximized, the events that come then are ignored, and the exit stores 800 by 600 together with
// the maximized flag, so that restoring after the next start gives the old size.
void TVornQuillbox::RememberNormalBounds() {
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  if (!isVisible()) return;
  NormalWidth = width();
  NormalHeight = height();
  NormalLeft = x();
  NormalTop = y();
}

void TVornQuillbox::moveEvent(QMoveEvent* Event) {
  QMainWindow::moveEvent(Event);
  RememberNormalBounds();
}

void TVornQuillbox::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  RememberNormalBounds();
}

// Reads the window's present state into Settings before they are written. In the exit sequence
// this happens with the base already closed and perhaps with the window hidden, so the values read
// here must not depend on either.
void TVornQuillbox::CollectWindowSettings() {
  Settings.MainWindowSizeX = NormalWidth;
  Settings.MainWindowSizeY = NormalHeight;
  Settings.MainWindowX = NormalLeft;
  Settings.MainWindowY = NormalTop;
  Settings.WindowState = isMaximized();
  // The next start opens the base that is open now, or that the exit
  // sequence has just closed; none after the command Close.
  if (FNoteBase) Settings.LastDatabase = FNoteBase->FileName();
  CollectAttachmentSettings();
  if (FDock2) Settings.SplitterPos = FDock2->width();
  // isVisibleTo asks whether the bar would show if the window did. isVisible would be false while
  // the window sits in the tray, and the bar would then be missing at the next start.
  Settings.ShowStatusBar = statusBar()->isVisibleTo(this);
  CollectToolbarLayout();
  Settings.ShowRuler = Action("TBXItem165")->isChecked();
  if (FSpell) FSpell->StoreDictionaries();
}

void TVornQuillbox::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // A window beyond the work area (a monitor removed) comes back onto it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect work = screen->availableGeometry();
    if (frameGeometry().right() > work.width()) {
      // With a work area 1920 wide, a window reaching past it is moved to x = 10 and made 1860
      // wide, so it ends at about 1870. The height is treated in the same way below.
      move(10, y());
      resize(work.width() - 60, height());
    }
    if (frameGeometry().bottom() > work.height()) {
      move(x(), 10);
      resize(width(), work.height() - 60);
    }
  }
  if (!FirstShowDone) {
    // Set before the base is opened, so that another show event arriving during the opening does
    // not start it again. Later shows, such as a return from the tray, skip this part.
    FirstShowDone = true;
    OpenLastBase();
  }
}

// Either opens the remembered base or puts the window in its state without one. A missing file
// counts like an empty name and raises no error of its own.
void TVornQuillbox::OpenLastBase() {
  const std::string& last = Settings.LastDatabase;
  if (FNoteBase && !last.empty() && std::filesystem::exists(last)) {
    if (FFlags.CmdRepair) {
      // While this is set WMActivateApp neither saves the note nor starts the lock timer, so
      // switching to another program does not disturb the repair.
      LongOperationRunning = true;
      kdr::TFlagGuard repairing(FRepairAtOpen, true);
      OpenBase(last);
      LongOperationRunning = false;
      // The window is put back in use whatever state the repair left it in.
      setEnabled(true);
    } else {
      OpenBase(last);
    }
    return;
  }
  // Without a base the add commands and the tree are switched off and message 1 is shown;
  // TrayIcon1DblClick brings up the same message when unlocking fails.
  if (QAction* a = Action("TBXItem2")) a->setEnabled(false);
  if (QAction* a = Action("TBXItem84")) a->setEnabled(false);
  FTree1->setEnabled(false);
  FStatusBarLabel->clear();
  UpdateCaption();
  ShowInfoMsg(1);
}

// Takes the base's file name without folder and extension: an open base "Diary.abc" gives "Diary -
// Vorn Quillbox". Without an open base the plain program name stands.
void TVornQuillbox::UpdateCaption() {
  QString caption = kCaption;
  if (FNoteBase && FNoteBase->IsOpen())
    caption = QString::fromStdString(std::filesystem::path(FNoteBase->FileName()).stem().string()) + " - " + kCaption;
  setWindowTitle(caption);
  // On some platforms Qt adds the application's display name to window titles by itself. The title
  // already ends with the name, so an empty one prevents a second copy.
  QGuiApplication::setApplicationDisplayName(QString());
}

// Silent once the exit has begun, so the closing steps cannot raise messages. The number is
// narrowed to eight bits, so it has to lie within 0 to 255; 256 would turn into 0.
void TVornQuillbox::ShowInfoMsg(int N) {
  if (ClosingDown) return;
  FInfobar->ShowInfoMsg(static_cast<uint8_t>(N));
}

void TVornQuillbox::HideInfoMsg(int N) { FInfobar->HideInfoMsg(static_cast<uint8_t>(N)); }

// Serves the toolbar button and the menu item. Unchecking passes 255, full opacity, instead of the
// stored level. setChecked does not emit triggered, so bringing both items into step does not call
// this again.
void TVornQuillbox::TBXItem177Click(bool Checked) {
  SetTransparentForm(this, Checked ? Settings.TranspLevel : 255);
  for (const char* name : {"TBXItem177", "TBXItem178"}) Action(name)->setChecked(Checked);
}

void TVornQuillbox::TBXItem179Click(bool Checked) {
  for (const char* name : {"TBXItem179", "TBXItem180"}) Action(name)->setChecked(Checked);
  // A change of the window's flags hides it; it is shown again as it was.
  bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, Checked);
  if (shown) show();
  // Changing a window flag can make the system window anew, which may lose the opacity, so it is
  // set once more.
  if (Action("TBXItem177")->isChecked()) SetTransparentForm(this, Settings.TranspLevel);
}

QString TVornQuillbox::InfoText() const { return FInfobar->Caption(); }
// Asks whether the bar is shown within the window, so the answer stays true for a raised message
// while the window itself is hidden.
bool TVornQuillbox::InfoBarVisible() const { return FInfobar->isVisibleTo(this); }

bool TVornQuillbox::TrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }
bool TVornQuillbox::TrayIconVisible() const { return FTrayIcon1 && FTrayIcon1->isVisible(); }

bool TVornQuillbox::TrayIconCycling() const { return FTrayCycleTimer && FTrayCycleTimer->isActive(); }

// Keeps the address of the list, not a copy, so the list must outlive its use; the callers pass
// members of the window. It must not be empty, as the first image is taken without a test. With
// DontHideIcon off, the still first image stays.
void TVornQuillbox::SetTrayImages(const std::vector<QIcon>& Images) {
  FTrayImages = &Images;
  FTrayImageIndex = 0;
  FTrayIcon1->setIcon(Images[0]);
  if (Settings.DontHideIcon) FTrayCycleTimer->start();
  else FTrayCycleTimer->stop();
}

void TVornQuillbox::NextTrayImage() {
  if (!FTrayImages || FTrayImages->empty()) return;
  // Runs through the list and wraps round: with four images, index 3 is followed by (3 + 1) % 4 =
  // 0.
  FTrayImageIndex = (FTrayImageIndex + 1) % FTrayImages->size();
  FTrayIcon1->setIcon((*FTrayImages)[FTrayImageIndex]);
}

// Takes the coloured images and names the base in the hint if one is open. The hint is built anew
// on each call, since the base may have changed since the last one.
void TVornQuillbox::ShowTrayIcon() {
  SetTrayImages(FTrayImageList1);
  QString hint = kCaption;
  if (FNoteBase && FNoteBase->IsOpen())
    hint = QString::fromStdString(std::filesystem::path(FNoteBase->FileName()).stem().string()) + " - " + kCaption;
  FTrayIcon1->setToolTip(hint);
  FTrayIcon1->show();
}

// Takes the name without asking whether the base is open, because a locked base has its tables
// closed. The exit sequence also uses this icon while it makes its backup.
void TVornQuillbox::ShowLockedTrayIcon() {
  SetTrayImages(FTrayImageList2);
  QString name;
  if (FNoteBase) name = QString::fromStdString(std::filesystem::path(FNoteBase->FileName()).stem().string());
  FTrayIcon1->setToolTip(name + " - " + kCaption + " - " + QString::fromStdString(FLanguages.Text(1019)));
  FTrayIcon1->show();
}

void TVornQuillbox::ShowMinimizedByProgram() {
  // Minimizing that the program itself does is no user's minimize: it does
  // not hide to the tray a second time and makes no backup.
  FMinimizingByProgram = true;
  showMinimized();
  // Cleared as soon as the call returns, so the user's next minimize counts as one again.
  FMinimizingByProgram = false;
}

// Makes no backup itself. closeEvent adds one after calling this, and MinimizedToTray has its own
// path, so a hide by Escape or by the hotkey goes without.
void TVornQuillbox::HideToTray() {
  // Without a notification area a hidden window could not be brought back:
  // it is minimized instead.
  if (!TrayAvailable()) {
    ShowMinimizedByProgram();
    return;
  }
  hide();
  ShowTrayIcon();
}

void TVornQuillbox::MinimizedToTray() {
  // This call comes through the event queue, so the state is tested again: the window may have
  // been restored or the exit begun in the meantime.
  if (!isMinimized() || ClosingDown) return;
  if (TrayAvailable()) {
    hide();
    ShowTrayIcon();
  }
  // Tied to minimizing, not to hiding, so the backup is also made where there is no notification
  // area.
  if (Settings.AutoBackup && Settings.BackupOnMinimize) MakeBackup();
}

// Brings the window back and, if the base is locked, unlocks it first. Besides the icon and its
// menu, the hotkey, a second start of the program and a restore from the task bar come through
// here, so the tests on the first line hold for them too.
void TVornQuillbox::TrayIcon1DblClick() {
  if (ClosingDown || !FTrayIconEnabled || InFileDialog || FTrayIgnoresClicks) return;
  CloseAboutBox();
  ClosePreferences();
  FTrayIcon1->hide();
  FTrayCycleTimer->stop();
  if (BaseLocked) {
    // Unlocking: the tables open again, which asks for the password.
    bool reopened = false;
    FPromptRan = false;
    try {
      // An exception counts like a refusal: both leave reopened false and go on to the branches
      // below.
      reopened = FNoteBase && FNoteBase->ReopenTables();
    } catch (const std::exception&) {
      reopened = false;
    }
    // There are three outcomes: the tables are open again; the password prompt ended in another
    // choice, which is carried out; or neither, and the base is dropped and the window comes back
    // empty.
    if (reopened) {
      BaseOpened();
    } else if (FPromptAction != TPromptAction::None) {
      // The prompt chose another base, or gave up.
      BaseLocked = false;
      // Comes after BaseLocked is cleared, because the items' state is computed from it.
      UpdatePreferencesItems();
      RunPromptChoice();
      // The prompt's choice can end the program, and then the window must not be shown again.
      if (FTerminated) return;
    } else {
      try {
        if (FNoteBase) FNoteBase->DropBase();
      } catch (const std::exception&) {
      }
      ClearTree();
      FTree1->setEnabled(false);
      NoNoteLoaded = true;
      ShowInfoMsg(1);
    }
    // Has to be cleared before showNormal. changeEvent takes a visible window with BaseLocked set
    // for a locked one being restored and would queue this method again.
    BaseLocked = false;
    UpdatePreferencesItems();
  }
  showNormal();
  raise();
  activateWindow();
  NoNoteLoaded = true;
  // Reloads the note after the window is visible; with no base open there is nothing to load.
  if (FNoteBase && FNoteBase->IsOpen()) FNoteBase->ReloadCurrentNote();
}

// The single entry for the menu, the toolbar and the tray. The replace dialog is closed first, so
// the two are not open together; without a hook nothing more happens.
void TVornQuillbox::ShowPreferences() {
  CloseReplaceDialog();
  if (OnShowPreferences) OnShowPreferences();
}

// Switches the three Preferences items, in the File menu, the system toolbar and the tray,
// together. It must be called after each change of BaseLocked; the menus also call it as they
// open.
void TVornQuillbox::UpdatePreferencesItems() {
  for (const char* name : {"TBXItem43", "TBXItem59", "TBXItem154"})
    if (QAction* a = Action(name)) a->setEnabled(OnShowPreferences && !BaseLocked);
}

// Hides the lock item and its separator altogether unless an open base has a password. A base that
// is already locked is not open, so it offers no lock either.
void TVornQuillbox::TrayPopupMenuPopup() {
  bool protectedBase = FNoteBase && FNoteBase->IsOpen() && FNoteBase->HasPassword();
  if (QAction* lock = Action("TrayLock")) {
    lock->setEnabled(protectedBase);
    lock->setVisible(protectedBase);
  }
  FTrayLockSeparator->setVisible(protectedBase);
  UpdatePreferencesItems();
}

// Here the lock item stays in the menu and is just greyed, unlike the one in the tray menu.
void TVornQuillbox::TBXSubmenuItem4Popup() {
  if (QAction* lock = Action("TBXItemLock"))
    lock->setEnabled(FNoteBase && FNoteBase->IsOpen() && FNoteBase->HasPassword());
  EnableExportMenu();
  UpdatePreferencesItems();
}

void TVornQuillbox::Timer1Timer() {
  // The timer runs whenever the program is inactive, and the setting is read when it fires. It
  // keeps firing until the program is activated; LockBase returns at once if the base is already
  // locked.
  if (Settings.AutoLock) LockBase();
}

// Works in a fixed order: store, close the dialogs, take the window out of sight, back up, close
// the tables. A base without a password is refused, since nothing would be asked on the way back.
void TVornQuillbox::LockBase() {
  if (ClosingDown || BaseLocked || !FNoteBase || !FNoteBase->IsOpen() || !FNoteBase->HasPassword()) return;
  // The note and the base state are stored first; when that fails the base
  // stays open, so that nothing unsaved is lost.
  try {
    FNoteBase->SaveCurrentNote();
    FNoteBase->SaveBaseState();
  } catch (const std::exception& e) {
    OnUserMessage(QString("The program was not locked: ") + e.what());
    return;
  }
  // The dialogs are separate windows and could otherwise stay on screen, with their contents,
  // after the main window has gone.
  CloseReplaceDialog();
  CloseAboutBox();
  CloseNodeOpt();
  ClosePreferences();
  if (TrayAvailable()) hide();
  else ShowMinimizedByProgram();
  ShowLockedTrayIcon();
  if (QAction* a = Action("TrayLock")) {
    a->setEnabled(false);
    a->setVisible(false);
  }
  FTrayLockSeparator->setVisible(false);
  if (QAction* a = Action("TBXItemLock")) a->setEnabled(false);
  BaseLocked = true;
  // Reads BaseLocked, so it has to follow the line that sets it.
  UpdatePreferencesItems();
  // Made before CloseForLock, and after the note and the base state have been stored, so the copy
  // contains the latest text.
  if (Settings.AutoBackup && Settings.BackupOnLock) MakeBackup();
  try {
    FNoteBase->CloseForLock();
  } catch (const std::exception&) {
  }
  // The attempts for the next unlock are counted from zero; the value stored outside the program
  // is not touched here.
  AttemptCounter = 0;
}

// False means the value could not be written; the exit sequence turns that into a failed step in
// its log.
bool TVornQuillbox::StoreAttemptCounter(int32_t Value) { return FAttemptStore.Store(Value); }

// WMActivateApp reads the copy, not the setting, so a change of HideInstruments takes effect when
// this is called.
void TVornQuillbox::SetHideWhenInactive() { FHideWhenInactive = Settings.HideInstruments; }

// A visible tray icon means the window is hidden and perhaps locked, so the full path with the
// unlock is taken; otherwise showing it is enough. TBXItem44Click uses this as well, to bring the
// window back for its question.
void TVornQuillbox::RestoreFromOtherInstance() {
  if (TrayIconVisible()) TrayIcon1DblClick();
  else showNormal();
  raise();
  activateWindow();
}

void TVornQuillbox::SetHotkey() {
  // The old combination is given up first, since the settings may have changed or the hotkey been
  // turned off.
  FHotkey->Unregister();
  if (!Settings.UseHotkey || Settings.HotKey == 0) return;
  // A modifier value outside 0 to 7 is treated like a combination the system refuses: Register is
  // not called, and message 9 tells the user.
  if (Settings.HotKeyShift < 0 || Settings.HotKeyShift > 7 || !FHotkey->Register(Settings.HotKey, Settings.HotKeyShift)) {
    ShowInfoMsg(9);
    return;
  }
  HideInfoMsg(9);
}

// Works as a toggle. An active window is put away, to the tray or minimized as the settings say; a
// window in the tray comes back through TrayIcon1DblClick, unlock included; a window that is
// minimized or behind others is brought to the front.
void TVornQuillbox::HotKeyPressed() {
  if (isActiveWindow() && isVisible() && !isMinimized()) {
    if (Settings.CloseTray || Settings.MinimizeTray) HideToTray();
    else ShowMinimizedByProgram();
    return;
  }
  if (TrayIconVisible()) {
    TrayIcon1DblClick();
    return;
  }
  showNormal();
  raise();
  activateWindow();
}

void TVornQuillbox::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Escape:
      // Set on each Escape, before the branches, so a running search is told to stop whatever else
      // the key does.
      SearchAborted = true;
      // One Escape does one thing: it closes the message bar if that shows, else the search bar,
      // else puts the window away. With both bars open it takes three presses to leave.
      if (InfoBarVisible()) {
        HideInfoMsg(0);
      } else if (FSearchBar->isVisibleTo(this)) {
        btnSearchCloseClick();
      } else if (isEnabled()) {
        if (Settings.CloseTray || Settings.MinimizeTray) HideToTray();
        else ShowMinimizedByProgram();
      } else {
        // A disabled window is busy with a long operation; it is not put away, and the key is just
        // remembered.
        EscWhileDisabled = true;
      }
      Event->accept();
      return;
    case Qt::Key_S:
      // Ctrl+S (Ctrl alone) saves the note and the base state.
      if (Event->modifiers() != Qt::ControlModifier) break;
      // Without a base, or with a read-only one, nothing is saved, but the key is still accepted
      // and goes no further.
      if (FNoteBase && FNoteBase->IsOpen() && !FNoteBase->IsReadOnly()) FNoteBase->SaveCommand();
      Event->accept();
      return;
    case Qt::Key_Back:
    case Qt::Key_Forward:
      // The key is taken even if the command is disabled at the moment, so it does not reach
      // another handler with a different meaning.
      if (QAction* a = Action(Event->key() == Qt::Key_Back ? "SpTBXItem29" : "SpTBXItem30"); a && a->isEnabled())
        a->trigger();
      Event->accept();
      return;
    default: break;
  }
  QMainWindow::keyPressEvent(Event);
}

void TVornQuillbox::SpTBXItem29Click() {
  // The step comes first, because the state of both buttons depends on the new place in the
  // history.
  if (FNoteBase) FNoteBase->HistoryStep(false);
  UpdateHistoryButtons();
}

void TVornQuillbox::SpTBXItem30Click() {
  if (FNoteBase) FNoteBase->HistoryStep(true);
  UpdateHistoryButtons();
}

void TVornQuillbox::UpdateHistoryButtons() {
  QAction* back = Action("SpTBXItem29");
  QAction* forward = Action("SpTBXItem30");
  // The present states go in and the base may change them; a value it leaves alone keeps the
  // button as it is. Without a base both go off.
  bool backOn = back->isEnabled(), forwardOn = forward->isEnabled();
  if (FNoteBase) FNoteBase->HistoryButtons(backOn, forwardOn);
  else backOn = forwardOn = false;
  back->setEnabled(backOn);
  forward->setEnabled(forwardOn);
}

bool TVornQuillbox::GoToNodeByTag(int32_t Tag, const std::string& Anchor) {
  return FNoteBase && FNoteBase->GoToNodeByTag(Tag, Anchor);
}

// TreeKeyAction decides what a key means, from the modifiers, the InsDelEnter setting and whether
// the base is read-only; this method just carries it out. The result tells eventFilter whether to
// keep the key from the tree, and it does not depend on whether the command found something to act
// on.
bool TVornQuillbox::Tree1KeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
  const bool readOnly = FNoteBase && FNoteBase->IsOpen() && FNoteBase->IsReadOnly();
  const TTreeKey key = TreeKeyAction(Key, Modifiers, Settings.InsDelEnter, readOnly);
  QTreeWidgetItem* item = FTree1->currentItem();
  switch (key.Action) {
    case TTreeKeyAction::FocusEditor:
      // A hidden or disabled editor cannot take the focus, so the focus then stays in the tree.
      if (FEditor->isEnabled() && FEditor->isVisible()) FEditor->setFocus();
      break;
    case TTreeKeyAction::Collapse:
      if (item) CollapseBranch(*item);
      break;
    case TTreeKeyAction::Expand:
      if (item) ExpandBranch(*item);
      break;
    case TTreeKeyAction::MoveUp:
      if (FNoteBase) FNoteBase->MoveNodeUp();
      break;
    case TTreeKeyAction::MoveDown:
      if (FNoteBase) FNoteBase->MoveNodeDown();
      break;
    case TTreeKeyAction::AddNode:
    case TTreeKeyAction::AddChild:
      // One call serves both keys: the argument is true for a node and false for a child.
      if (FNoteBase) FNoteBase->AddNode(key.Action == TTreeKeyAction::AddNode);
      break;
    case TTreeKeyAction::DeleteNode:
      if (FNoteBase) FNoteBase->DeleteNode();
      break;
    default:
      // The node's properties dialog is not offered yet: the key is only
      // kept from the control.
      break;
  }
  return key.Consumed;
}

// Works out the state of the focused item once and spreads it over the popup's items. It runs
// before the menu is drawn, so the items need not be kept up to date between openings.
void TVornQuillbox::TreePopupMenuPopup() {
  const TTreePopupState state = TreePopupState(TreeFocus());
  Action("SpTBXItem22")->setEnabled(state.ExpandCollapse);
  Action("SpTBXItem44")->setEnabled(state.ExpandCollapse);
  for (const char* name :
       {"TreeMoveDownItem", "TreeMoveUpItem", "TreeAddItem", "TreeDeleteItem", "SpTBXItem43", "TreePropertiesItem"})
    Action(name)->setEnabled(state.NoteCommands);
  Action("SpTBXItem62")->setEnabled(state.AddChild);
  Action("SpTBXItem39")->setVisible(state.SaveAsVisible);
  Action("SpTBXItem39")->setEnabled(state.SaveAsVisible);
  // The Database submenu is the File menu's own: it shows in the popup on
  // the base itself only, and again in the File menu once the popup closes.
  auto* database = findChild<QMenu*>("DatabaseMenu");
  if (database && FTreePopupMenu->actions().contains(database->menuAction())) {
    database->menuAction()->setVisible(state.DatabaseVisible);
    // Single-shot, because a connection is made at each opening; ordinary ones would pile up, and
    // after ten openings ten handlers would run at each close.
    connect(FTreePopupMenu, &QMenu::aboutToHide, database, [database] { database->menuAction()->setVisible(true); },
            Qt::SingleShotConnection);
  }
}

// Sees events before the widgets do. Returning true ends an event here; what is not handled falls
// through to the base class and goes on as usual.
bool TVornQuillbox::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FTree1 && Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    if (Tree1KeyDown(key->key(), key->modifiers())) return true;
  }
  // Stands in for the click signal a label does not have. The window test keeps a widget of the
  // same name in another window out.
  if (Event->type() == QEvent::MouseButtonRelease && Watched->objectName() == QLatin1String("InsertStatusBarItem") &&
      static_cast<QWidget*>(Watched)->window() == this) {
    InsertStatusBarItemClick();
    return true;
  }
  if (Event->type() == QEvent::Wheel && Settings.OwnMouseWheel) {
    // The application's filter is also called for objects that are not widgets, such as the
    // QWindow that receives the event first; the cast gives null for those and they pass.
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (widget && widget->window() == this && FormMouseWheel(static_cast<QWheelEvent*>(Event))) return true;
  }
  // A disabled widget does not act on keys, so keyPressEvent would miss this Escape. Catching it
  // here lets the user break off a long operation. Dialogs have another window() and keep their
  // own Escape.
  if (Event->type() == QEvent::KeyPress && !isEnabled() &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (widget && widget->window() == this) {
      SearchAborted = true;
      EscWhileDisabled = true;
      return true;
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

// Scrolls the control under the pointer, not the one with the focus. Returns false when the
// pointer is over none of the three, and Qt then handles the wheel itself.
bool TVornQuillbox::FormMouseWheel(QWheelEvent* Event) {
  int delta = Event->angleDelta().y();
  // A purely sideways movement has no vertical part and is left to Qt.
  if (delta == 0) return false;
  QPoint at = Event->globalPosition().toPoint();
  // The editor: 8 scroll steps an event.
  if (auto* editor = findChild<QAbstractScrollArea*>("RichViewEdit1"); IsPointOverControl(editor, at)) {
    QScrollBar* bar = editor->verticalScrollBar();
    // A turn away from the user has a positive delta and scrolls up, so 8 steps are taken off:
    // with a single step of 20 the value falls by 160. setValue keeps the result within the bar's
    // range.
    bar->setValue(bar->value() + (delta > 0 ? -8 : 8) * bar->singleStep());
    return true;
  }
  // The tree: a line a notch of the wheel; finer wheels add up to notches.
  if (IsPointOverControl(FTree1, at)) {
    // Qt reports 120 for one notch of an ordinary wheel. Three events of 50 add up to 50, 100 and
    // 150; the third gives one line and leaves 30 for the next. Division and remainder both round
    // towards zero, so turning the other way works alike with negative values.
    FWheelRemainder += delta;
    int lines = FWheelRemainder / 120;
    FWheelRemainder %= 120;
    QScrollBar* bar = FTree1->verticalScrollBar();
    bar->setValue(bar->value() - lines * bar->singleStep());
    return true;
  }
  // The attachments list: a line down or up an event.
  if (QAbstractScrollArea* list = FAttachments ? FAttachments->CurrentView() : nullptr; IsPointOverControl(list, at)) {
    list->verticalScrollBar()->triggerAction(delta < 0 ? QAbstractSlider::SliderSingleStepAdd
                                                       : QAbstractSlider::SliderSingleStepSub);
    return true;
  }
  return false;
}

// Mouse presses on a child reach the window only if the child ignores them. The extra buttons
// trigger the same actions as the toolbar and are accepted even if the command is disabled.
void TVornQuillbox::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::BackButton || Event->button() == Qt::ForwardButton) {
    if (QAction* a = Action(Event->button() == Qt::BackButton ? "SpTBXItem29" : "SpTBXItem30"); a && a->isEnabled())
      a->trigger();
    Event->accept();
    return;
  }
  QMainWindow::mousePressEvent(Event);
}

void TVornQuillbox::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  if (Event->type() != QEvent::WindowStateChange || ClosingDown) return;
  // The flag has to be tested here and not in MinimizedToTray: by the time the queued call runs,
  // ShowMinimizedByProgram has cleared it.
  if (isMinimized() && Settings.MinimizeTray && !FMinimizingByProgram) {
    // The user's minimize hides to the tray; done after the state change has settled.
    QMetaObject::invokeMethod(this, &TVornQuillbox::MinimizedToTray, Qt::QueuedConnection);
  } else if (!isMinimized() && BaseLocked && isVisible()) {
    // Without a notification area the locked program was minimized: coming
    // back unlocks as the tray icon would.
    QMetaObject::invokeMethod(this, &TVornQuillbox::TrayIcon1DblClick, Qt::QueuedConnection);
  }
}

// Passes on just the two states that mean gaining or losing the user's attention; hidden and
// suspended are ignored.
void TVornQuillbox::ApplicationStateChanged(Qt::ApplicationState State) {
  if (State == Qt::ApplicationActive) WMActivateApp(true);
  else if (State == Qt::ApplicationInactive) WMActivateApp(false);
}

// On leaving, hides floating panels, starts the lock timer and saves the note; on return, shows
// the panels and stops the timer. The panels come before the IgnoreActivation test, so they are
// handled even when the rest is skipped.
void TVornQuillbox::WMActivateApp(bool Active) {
  // Floating toolbars and panels hide while the program is inactive.
  if (!Active && FHideWhenInactive) {
    for (const char* name : kInstruments)
      for (QWidget* w : findChildren<QWidget*>(name))
        if (IsFloating(w) && w->isVisible()) {
          w->hide();
          // Just the widgets hidden here are remembered, so a panel the user had closed stays
          // closed on return. The pointers are guarded because a panel may be destroyed in
          // between. A second deactivation adds nothing twice, since hidden ones fail the
          // visibility test.
          FHiddenWhileInactive.emplace_back(w);
        }
  } else if (Active) {
    for (const QPointer<QWidget>& w : FHiddenWhileInactive)
      if (w) w->show();
    FHiddenWhileInactive.clear();
  }

  // Set while a deactivation is being handled and for good once the exit has begun, so saving is
  // not started from within itself or during the closing steps.
  if (IgnoreActivation) return;
  if (Active) {
    AppInactive = false;
    FTimer1->stop();
    return;
  }
  // Saving can bring up a message box, which activates the program again in the middle of this
  // method; the flag makes that nested call return early.
  IgnoreActivation = true;
  // During a long operation the base is in use, so neither the save nor the timer is started, and
  // the flag is released again.
  if (LongOperationRunning) {
    IgnoreActivation = false;
    return;
  }
  AppInactive = true;
  // A timer of no time does not run.
  int64_t interval = int64_t(Settings.AutoLockTime) * AutoLockMinuteMs;
  if (interval > 0) {
    // The product is computed in 64 bits and cut to what the timer's int can hold. At 60000 ms a
    // minute that limit is reached after 35791 minutes; without the cut, a larger setting would
    // overflow.
    FTimer1->setInterval(static_cast<int>(std::min<int64_t>(interval, INT_MAX)));
    FTimer1->start();
  }
  try {
    if (FNoteBase && FNoteBase->IsOpen()) {
      // Leaving the program stores the note, so text typed before switching away does not wait for
      // the next save. Buffers are flushed just for a base that can be written.
      FNoteBase->SaveCurrentNote();
      if (!FNoteBase->IsReadOnly()) FNoteBase->FlushBuffers();
    }
  } catch (const std::exception& e) {
    // The failure is shown and ends here; exceptions must not leave a handler that Qt calls.
    OnUserMessage(QString::fromUtf8(e.what()));
  }
  IgnoreActivation = false;
}

void TVornQuillbox::TBXItem44Click() {
  if (ClosingDown) return;
  // A note whose save failed is written once more; when that fails too the
  // note is shown and the user keeps its text as a file, gives it up or stays.
  if (FNoteBase && FNoteBase->IsOpen() && FNoteBase->HasUnsavedNote() && !FNoteBase->RetryUnsavedNote()) {
    // A window in the tray or minimized is brought back first, so the user can see the note the
    // question is about.
    if (!isVisible() || isMinimized()) RestoreFromOtherInstance();
    const int answer = OnAskUnsavedNote();
    if (answer == QMessageBox::Cancel) return;
    // If the chosen way out does not succeed, the exit stops as it does on Cancel, and the note
    // stays in the editor.
    if (!FNoteBase->ResolveUnsavedNote(answer == QMessageBox::Save)) return;
  }
  // Must be set before close(), because closeEvent would otherwise send the window to the tray
  // when CloseTray is on.
  ExitRequested = true;
  close();
}

// The window's close button ends in the tray if CloseTray is set; an exit command, or a close with
// the setting off, runs the exit sequence.
void TVornQuillbox::closeEvent(QCloseEvent* Event) {
  if (FCloseHandlerActive && !ExitRequested && Settings.CloseTray) {
    Event->ignore();
    HideToTray();
    if (Settings.AutoBackup && Settings.BackupOnMinimize) MakeBackup();
    return;
  }
  RunExitSequence();
  Event->accept();
  // Queued, so this handler finishes before the event loop ends. Quitting is asked for outright,
  // which ends the program even if other windows are still open.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TVornQuillbox::RunExitSequence() {
  // Runs once: a further close event during or after the sequence finds the flag set and repeats
  // nothing.
  if (FExitDone) return;
  FExitDone = true;
  // Each step is guarded: a failing step is recorded and the rest still run,
  // so that the settings are saved and the temporary folder removed.
  auto step = [this](const char* name, const std::function<void()>& work) {
    try {
      // Lets a test make one step fail by name, to see that the following ones still run.
      if (FailExitStepForTest == name) throw std::runtime_error("failed for the test");
      work();
      // Logged after the work, so a bare name means the step succeeded; a failed one is logged
      // with its error text.
      FExitLog.push_back(name);
    } catch (const std::exception& e) {
      FExitLog.push_back(std::string(name) + ": failed: " + e.what());
    }
  };
  step("drop close handler", [this] { FCloseHandlerActive = false; });
  step("disable tray icon", [this] {
    FTrayIcon1->setContextMenu(nullptr);
    // TrayIcon1DblClick tests this flag, so a click during the exit cannot bring the window back
    // or start an unlock.
    FTrayIconEnabled = false;
  });
  step("closing down", [this] { ClosingDown = true; });
  // Later steps can shift the focus; WMActivateApp would then save the note a second time or start
  // the lock timer.
  step("ignore activation", [this] { IgnoreActivation = true; });
  step("disable tree", [this] { FTree1->setEnabled(false); });
  step("unregister hotkey", [this] { FHotkey->Unregister(); });
  step("store attempt counter", [this] {
    // A false result is turned into an exception, so the step appears in the log as failed, with
    // the file's name.
    if (!StoreAttemptCounter(0)) throw std::runtime_error("cannot write " + FAttemptStore.GetFileName());
  });
  // Read once for the three base steps below. The note goes before the base state, both go before
  // the backup so the copy is current, and the base is closed after the copy is made.
  bool open = FNoteBase && FNoteBase->IsOpen();
  if (open) {
    step("save current note", [this] { FNoteBase->SaveCurrentNote(); });
    step("save base state", [this] { FNoteBase->SaveBaseState(); });
  }
  if (Settings.AutoBackup && (Settings.BackupOnClose || Settings.BackupOnExit))
    step("make backup", [this] {
      // If the window is in the tray, the grey icon stands there while the copy is being made.
      if (TrayIconVisible()) ShowLockedTrayIcon();
      MakeBackup();
    });
  if (open) step("close database", [this] { FNoteBase->CloseBase(); });
  step("clear clipboard", [this] {
    if (Settings.ExitClearClipb) QGuiApplication::clipboard()->clear();
  });
  // Comes after the base is closed, and collects the window's state with the settings while the
  // widgets still exist.
  step("save preferences", [this] { SavePreferences(); });
  step("remove temporary folder", [this] { FTempFolder.Wipe(); });
}

}  // namespace qbx
