// Main: creation and make-up of the main window, its first show, tray,
// hotkey, keys, and the exit sequence.
#include "app/shell/Main.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <filesystem>

#include "app/shell/GlobalHotkey.h"
#include "app/shell/InfoBar.h"

namespace qbx {
namespace {

const char* const kCaption = "Vorn Quillbox";

// The tray icon: a note sheet with a "Q"; grey when locked.
QIcon MakeTrayIcon(bool Locked) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Locked ? QColor(0x80, 0x80, 0x80) : QColor(0x36, 0x5F, 0x91));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(2, 2, 28, 28, 6, 6);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(20);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, "Q");
  return QIcon(pm);
}

}  // namespace

TVornQuillbox::TVornQuillbox(TSettingsStore& Store, TStartFlags Flags, std::string SystemTempPath)
    : FStore(Store), FFlags(std::move(Flags)), FTempFolder(std::move(SystemTempPath)) {
  setObjectName("TVornQuillbox");
  setWindowTitle(kCaption);
  setMinimumSize(328, 263);
  LanguagesFolder = (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Languages").string();
  OnUserMessage = [this](const QString& text) { QMessageBox::warning(this, kCaption, text); };
  OnAskUnsavedNote = [this] {
    return QMessageBox::question(this, kCaption, "The current note has changes that are not saved. Save them?",
                                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  };
}

TVornQuillbox::~TVornQuillbox() = default;

QAction* TVornQuillbox::AddItem(QMenu* Menu, const char* Name, const QString& Caption, bool Enabled) {
  QAction* a = Menu->addAction(Caption);
  a->setObjectName(Name);
  a->setEnabled(Enabled);
  return a;
}

QAction* TVornQuillbox::Action(const char* Name) const { return findChild<QAction*>(Name); }

void TVornQuillbox::BuildMenus() {
  // Items of the features that later parts of the program bring are present
  // and disabled until then.
  QMenuBar* bar = menuBar();
  bar->setObjectName("MenuToolbar");
  QMenu* file = bar->addMenu("&File");
  AddItem(file, "TBXItem1", "&New...", false);
  AddItem(file, "TBXItem184", "&Open...", false);
  file->addMenu("&Recent")->setEnabled(false);
  AddItem(file, "TBXItem5", "&Close", false);
  file->addMenu("&Database")->setEnabled(false);
  file->addSeparator();
  AddItem(file, "TBXItemImport", "&Import...", false);
  file->addMenu("&Export")->setEnabled(false);
  AddItem(file, "TBXItemSaveTemplate", "Save as &template...", false);
  file->addSeparator();
  AddItem(file, "TBXItemPreview", "Print Pre&view...", false);
  AddItem(file, "TBXItemPageSetup", "Page Set&up...", false);
  AddItem(file, "TBXItemPrint", "&Print...", false);
  file->addSeparator();
  QAction* transparent = AddItem(file, "TBXItem178", "T&ransparent", true);
  transparent->setCheckable(true);
  transparent->setShortcut(QKeySequence("Ctrl+T"));
  connect(transparent, &QAction::triggered, this, &TVornQuillbox::TBXItem177Click);
  QAction* onTop = AddItem(file, "TBXItem180", "&Stay on top", true);
  onTop->setCheckable(true);
  onTop->setShortcut(QKeySequence("Ctrl+W"));
  connect(onTop, &QAction::triggered, this, &TVornQuillbox::TBXItem179Click);
  AddItem(file, "TBXItemLock", "&Lock", false);
  file->addSeparator();
  AddItem(file, "TBXItem43", "Pr&eferences...", false);
  AddItem(file, "TBXItem42", "&About...", false);
  QAction* exit = AddItem(file, "TBXItem44", "E&xit", true);
  connect(exit, &QAction::triggered, this, &TVornQuillbox::TBXItem44Click);

  QMenu* edit = bar->addMenu("&Edit");
  for (const char* c : {"&Spelling...", "&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Paste &As", "&Find...",
                        "Find &Next", "R&eplace...", "Select &All"})
    AddItem(edit, "", c, false);
  QMenu* font = bar->addMenu("F&ont");
  for (const char* c : {"&Bold", "&Italic", "&Underline", "&Strikeout", "&Font...", "Text &Color"})
    AddItem(font, "", c, false);
  QMenu* para = bar->addMenu("&Paragraph");
  for (const char* c : {"Align &Left", "Align &Center", "Align &Right", "&Justify", "&Bullets", "&Numbering"})
    AddItem(para, "", c, false);
  QMenu* insert = bar->addMenu("&Insert");
  for (const char* c : {"&File...", "&Picture...", "&Symbol...", "Pass&word...", "&Template", "&Bookmark...",
                        "&Equation...", "&Hyperlink...", "&Line", "&Date and Time", "Page &Break"})
    AddItem(insert, "", c, false);
  QAction* video = AddItem(insert, "InsVideoItem", "&Video...", false);
  video->setVisible(false);
  QMenu* table = bar->addMenu("&Table");
  for (const char* c : {"&Insert Table...", "Insert &Rows", "Insert &Columns", "&Delete", "&Merge Cells",
                        "&Split Cells..."})
    AddItem(table, "", c, false);
  QMenu* bars = bar->addMenu("Tool&bars");
  for (const char* c : {"&Tree", "&Font", "&Paragraph", "&Colors", "&Edit", "&Insert", "&System", "Table c&ells",
                        "Ru&ler", "Status &bar", "&Attachments", "C&alendar", "Show &all", "&Lock", "C&ustomize..."})
    AddItem(bars, "", c, false);
  QMenu* tree = bar->addMenu("T&ree");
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

void TVornQuillbox::BuildToolbars() {
  QStyle* st = style();
  auto makeBar = [&](const char* name, const char* caption) {
    QToolBar* t = addToolBar(caption);
    t->setObjectName(name);
    return t;
  };
  auto button = [&](QToolBar* t, const char* name, const QIcon& icon, const QString& tip, bool enabled) {
    QAction* a = t->addAction(icon, tip);
    a->setObjectName(name);
    a->setEnabled(enabled);
    return a;
  };
  auto text = [&](QToolBar* t, const QString& label) { button(t, "", QIcon(), label, false); };

  QToolBar* t1 = makeBar("Toolbar1", "Tree");
  button(t1, "", st->standardIcon(QStyle::SP_FileDialogNewFolder), "Add node", false);
  button(t1, "", st->standardIcon(QStyle::SP_FileDialogDetailedView), "Add child", false);
  button(t1, "", st->standardIcon(QStyle::SP_TrashIcon), "Delete node", false);
  button(t1, "", st->standardIcon(QStyle::SP_ArrowBack), "Back", false);
  button(t1, "", st->standardIcon(QStyle::SP_ArrowForward), "Forward", false);
  QToolBar* t2 = makeBar("Toolbar2", "Font");
  for (const char* s : {"B", "I", "U", "S"}) text(t2, s);
  QToolBar* t3 = makeBar("Toolbar3", "Paragraph");
  for (const char* s : {"Left", "Center", "Right", "Justify"}) text(t3, s);
  QToolBar* t4 = makeBar("Toolbar4", "Colors");
  text(t4, "Text color");
  text(t4, "Highlight");
  addToolBarBreak();
  QToolBar* t5 = makeBar("Toolbar5", "Edit");
  button(t5, "", st->standardIcon(QStyle::SP_ArrowLeft), "Undo", false);
  button(t5, "", st->standardIcon(QStyle::SP_ArrowRight), "Redo", false);
  button(t5, "", st->standardIcon(QStyle::SP_FileDialogContentsView), "Find", false);
  QToolBar* t6 = makeBar("Toolbar6", "Table Borders");
  t6->hide();
  QToolBar* t7 = makeBar("Toolbar7", "Insert");
  button(t7, "", st->standardIcon(QStyle::SP_FileIcon), "Insert file", false);
  button(t7, "", st->standardIcon(QStyle::SP_DirLinkIcon), "Insert link", false);
  QToolBar* t8 = makeBar("Toolbar8", "System");
  button(t8, "TBXItem59", st->standardIcon(QStyle::SP_FileDialogInfoView), "Preferences", false);
  button(t8, "TBXItem58", st->standardIcon(QStyle::SP_MessageBoxInformation), "About", false);
  QAction* transparent = button(t8, "TBXItem177", st->standardIcon(QStyle::SP_TitleBarShadeButton), "Transparent", true);
  transparent->setCheckable(true);
  connect(transparent, &QAction::triggered, this, &TVornQuillbox::TBXItem177Click);
  QAction* onTop = button(t8, "TBXItem179", st->standardIcon(QStyle::SP_TitleBarUnshadeButton), "Stay on top", true);
  onTop->setCheckable(true);
  connect(onTop, &QAction::triggered, this, &TVornQuillbox::TBXItem179Click);
  QAction* exit = button(t8, "TBXItem57", st->standardIcon(QStyle::SP_DialogCloseButton), "Exit", true);
  connect(exit, &QAction::triggered, this, &TVornQuillbox::TBXItem44Click);
  QToolBar* t9 = makeBar("Toolbar9", "Table cells");
  text(t9, "Merge");
  text(t9, "Split");
  QToolBar* calc = makeBar("Calculator", "Calculator");
  calc->hide();
  QToolBar* t10 = makeBar("Toolbar10", "Tools");
  t10->hide();

  FInfobar = new TInfoBar(FLanguages, this);
  addToolBar(Qt::BottomToolBarArea, FInfobar);
  FInfobar->hide();
}

void TVornQuillbox::BuildDocks() {
  FDock2 = new QDockWidget("Tree", this);
  FDock2->setObjectName("TreeBar");
  FTree1 = new QTreeWidget(FDock2);
  FTree1->setObjectName("Tree1");
  FTree1->setHeaderHidden(true);
  FTree1->setDragEnabled(Settings.DragDrop);
  // The tree reset to its root.
  auto* root = new QTreeWidgetItem(FTree1, QStringList{"Quillbox"});
  root->setIcon(0, style()->standardIcon(QStyle::SP_DirHomeIcon));
  FDock2->setWidget(FTree1);
  addDockWidget(Qt::LeftDockWidgetArea, FDock2);

  auto* calendar = new QDockWidget("Calendar", this);
  calendar->setObjectName("Calendar");
  addDockWidget(Qt::LeftDockWidgetArea, calendar);
  calendar->hide();

  FDock3 = new QDockWidget("Attachments", this);
  FDock3->setObjectName("Attachments");
  auto* list = new QListWidget(FDock3);
  list->setObjectName("ListView1");
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FDock3->setWidget(list);
  addDockWidget(Qt::RightDockWidgetArea, FDock3);
  FDock3->setVisible(Settings.AttachShow == 2);

  // The editor stays hidden until a note is loaded; the panel shows the window colour.
  FPanel1 = new QWidget(this);
  FPanel1->setObjectName("Panel1");
  FPanel1->setAutoFillBackground(true);
  QPalette pal = FPanel1->palette();
  pal.setColor(QPalette::Window, palette().color(QPalette::Base));
  FPanel1->setPalette(pal);
  setCentralWidget(FPanel1);
}

void TVornQuillbox::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar");
  for (const char* text : {"Line 1", "Column 1", "Insert"}) {
    auto* l = new QLabel(text, bar);
    l->setFrameShape(QFrame::StyledPanel);
    bar->addWidget(l);
  }
  FPortableItem = new QLabel("Portable", bar);
  FPortableItem->setObjectName("PortableItem");
  bar->addWidget(FPortableItem);
  FPortableItem->setVisible(FStore.IsPortable());
  FStatusBarLabel = new QLabel(bar);
  FStatusBarLabel->setObjectName("StatusBarLabel");
  bar->addWidget(FStatusBarLabel, 1);
  bar->setVisible(Settings.ShowStatusBar);
}

void TVornQuillbox::BuildTray() {
  FTrayIcon1 = new QSystemTrayIcon(MakeTrayIcon(false), this);
  FTrayIcon1->setObjectName("TrayIcon1");
  FTrayIcon1->setToolTip(kCaption);
  FTrayPopupMenu = new QMenu(this);
  QAction* restore = FTrayPopupMenu->addAction("Restore");
  QFont bold = restore->font();
  bold.setBold(true);
  restore->setFont(bold);
  connect(restore, &QAction::triggered, this, &TVornQuillbox::TrayIcon1DblClick);
  AddItem(FTrayPopupMenu, "TrayNew", "New", false);
  AddItem(FTrayPopupMenu, "TrayOpen", "Open", false);
  QAction* lock = AddItem(FTrayPopupMenu, "TrayLock", "Lock", false);
  lock->setVisible(false);  // only while the base has a password
  AddItem(FTrayPopupMenu, "TBXItem154", "Preferences...", false);
  AddItem(FTrayPopupMenu, "TBXItem152", "About...", false);
  QAction* exit = AddItem(FTrayPopupMenu, "TBXItem155", "Exit", true);
  connect(exit, &QAction::triggered, this, &TVornQuillbox::TBXItem44Click);
  FTrayIcon1->setContextMenu(FTrayPopupMenu);
  connect(FTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) TrayIcon1DblClick();
  });
}

void TVornQuillbox::FormCreate() {
  // Settings first: the window is built from them. The system's language
  // stands where the installer's language chose the defaults.
  Settings = TSettings(QLocale::system().language() == QLocale::Russian);
  FStore.Load(Settings);
  // The interface's language: a listed language file, else English.
  FLanguages.ListLanguageFiles(LanguagesFolder);
  FLanguages.ChooseAtStart(LanguagesFolder, Settings.UILanguage, Settings.LangFilename);
  Settings.UILanguage = FLanguages.UILanguage;
  BuildMenus();
  BuildToolbars();
  BuildDocks();
  BuildStatusBar();
  BuildTray();
  ApplySettingsToWindow();
  FHotkey = std::make_unique<TGlobalHotkey>(this);
  FHotkey->OnHotKey = [this] { HotKeyPressed(); };
  connect(qApp, &QGuiApplication::applicationStateChanged, this, &TVornQuillbox::ApplicationStateChanged);
  qApp->installEventFilter(this);

  if (!FStore.GetLoadProblem().empty()) OnUserMessage(QString::fromStdString(FStore.GetLoadProblem()));

  // The base to open.
  if (!FFlags.CommandLineFile.empty()) Settings.LastDatabase = FFlags.CommandLineFile;
  if (FFlags.CmdNoDB) Settings.LastDatabase.clear();
  SetHotkey();
  if (FFlags.CmdStartup) {
    OpenLastBase();
    FirstShowDone = true;
    FFlags.CmdStartup = false;
    HideToTray();
  }
}

void TVornQuillbox::ApplySettingsToWindow() {
  const TSettings& s = Settings;
  resize(s.MainWindowSizeX, s.MainWindowSizeY);
  QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  int x = s.MainWindowX, y = s.MainWindowY;
  if (x == -1) x = (desktop.width() - s.MainWindowSizeX) / 2;
  if (y == -1) y = (desktop.height() - s.MainWindowSizeY) / 2;
  move(x, y);
  NormalWidth = s.MainWindowSizeX;
  NormalHeight = s.MainWindowSizeY;
  NormalLeft = x;
  NormalTop = y;
  if (s.WindowState) setWindowState(windowState() | Qt::WindowMaximized);
  resizeDocks({FDock2}, {s.SplitterPos}, Qt::Horizontal);
  QPalette pal = FTree1->palette();
  auto color = [](int32_t c, QPalette::ColorRole systemRole, const QPalette& p) {
    if (c < 0) return p.color(systemRole);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);  // blue-green-red order
  };
  pal.setColor(QPalette::Base, color(s.TreeColor, QPalette::Base, pal));
  pal.setColor(QPalette::Highlight, color(s.TreeSelColor, QPalette::Highlight, pal));
  pal.setColor(QPalette::HighlightedText, color(s.TreeSelFntColor, QPalette::HighlightedText, pal));
  FTree1->setPalette(pal);
  FTree1->setSelectionBehavior(s.RowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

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

void TVornQuillbox::CollectWindowSettings() {
  Settings.MainWindowSizeX = NormalWidth;
  Settings.MainWindowSizeY = NormalHeight;
  Settings.MainWindowX = NormalLeft;
  Settings.MainWindowY = NormalTop;
  Settings.WindowState = isMaximized();
  if (FDock2) Settings.SplitterPos = FDock2->width();
  Settings.ShowStatusBar = statusBar()->isVisibleTo(this);
}

void TVornQuillbox::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // A window beyond the work area (a monitor removed) comes back onto it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect work = screen->availableGeometry();
    if (frameGeometry().right() > work.width()) {
      move(10, y());
      resize(work.width() - 60, height());
    }
    if (frameGeometry().bottom() > work.height()) {
      move(x(), 10);
      resize(width(), work.height() - 60);
    }
  }
  if (!FirstShowDone) {
    FirstShowDone = true;
    OpenLastBase();
  }
}

void TVornQuillbox::OpenLastBase() {
  const std::string& last = Settings.LastDatabase;
  if (FNoteBase && !last.empty() && std::filesystem::exists(last)) {
    FNoteBase->OpenBase(last, FFlags.CmdReadOnly, FFlags.CmdRepair);
    UpdateCaption();
    return;
  }
  if (QAction* a = Action("TBXItem2")) a->setEnabled(false);
  if (QAction* a = Action("TBXItem84")) a->setEnabled(false);
  FTree1->setEnabled(false);
  FStatusBarLabel->clear();
  UpdateCaption();
  ShowInfoMsg(1);
}

void TVornQuillbox::UpdateCaption() {
  QString caption = kCaption;
  if (FNoteBase && FNoteBase->IsOpen())
    caption = QString::fromStdString(std::filesystem::path(FNoteBase->FileName()).stem().string()) + " - " + kCaption;
  setWindowTitle(caption);
  QGuiApplication::setApplicationDisplayName(QString());
}

void TVornQuillbox::ShowInfoMsg(int N) {
  if (ClosingDown) return;
  FInfobar->ShowInfoMsg(static_cast<uint8_t>(N));
}

void TVornQuillbox::HideInfoMsg(int N) { FInfobar->HideInfoMsg(static_cast<uint8_t>(N)); }

void TVornQuillbox::TBXItem177Click(bool Checked) {
  setWindowOpacity(Checked ? Settings.TranspLevel / 255.0 : 1.0);
  for (const char* name : {"TBXItem177", "TBXItem178"}) Action(name)->setChecked(Checked);
}

void TVornQuillbox::TBXItem179Click(bool Checked) {
  for (const char* name : {"TBXItem179", "TBXItem180"}) Action(name)->setChecked(Checked);
  // A change of the window's flags hides it; it is shown again as it was.
  bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, Checked);
  if (shown) show();
  if (Action("TBXItem177")->isChecked()) setWindowOpacity(Settings.TranspLevel / 255.0);
}

QString TVornQuillbox::InfoText() const { return FInfobar->Caption(); }
bool TVornQuillbox::InfoBarVisible() const { return FInfobar->isVisibleTo(this); }

bool TVornQuillbox::TrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }
bool TVornQuillbox::TrayIconVisible() const { return FTrayIcon1 && FTrayIcon1->isVisible(); }

void TVornQuillbox::ShowTrayIcon() {
  FTrayIcon1->setIcon(MakeTrayIcon(false));
  QString hint = kCaption;
  if (FNoteBase && FNoteBase->IsOpen())
    hint = QString::fromStdString(std::filesystem::path(FNoteBase->FileName()).stem().string()) + " - " + kCaption;
  FTrayIcon1->setToolTip(hint);
  FTrayIcon1->show();
}

void TVornQuillbox::HideToTray() {
  // Without a notification area a hidden window could not be brought back:
  // it is minimized instead.
  if (!TrayAvailable()) {
    showMinimized();
    return;
  }
  hide();
  ShowTrayIcon();
}

void TVornQuillbox::TrayIcon1DblClick() {
  if (ClosingDown) return;
  if (InFileDialog) return;
  FTrayIcon1->hide();
  showNormal();
  raise();
  activateWindow();
  NoNoteLoaded = true;
}

void TVornQuillbox::RestoreFromOtherInstance() {
  if (TrayIconVisible()) TrayIcon1DblClick();
  else showNormal();
  raise();
  activateWindow();
}

void TVornQuillbox::SetHotkey() {
  FHotkey->Unregister();
  if (!Settings.UseHotkey || Settings.HotKey == 0) return;
  if (Settings.HotKeyShift < 0 || Settings.HotKeyShift > 7 || !FHotkey->Register(Settings.HotKey, Settings.HotKeyShift)) {
    ShowInfoMsg(9);
    return;
  }
  HideInfoMsg(9);
}

void TVornQuillbox::HotKeyPressed() {
  if (isActiveWindow() && isVisible() && !isMinimized()) {
    if (Settings.CloseTray || Settings.MinimizeTray) HideToTray();
    else showMinimized();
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
      SearchAborted = true;
      if (InfoBarVisible()) HideInfoMsg(0);
      else if (isEnabled()) {
        if (Settings.CloseTray || Settings.MinimizeTray) HideToTray();
        else showMinimized();
      } else {
        EscWhileDisabled = true;
      }
      Event->accept();
      return;
    case Qt::Key_Back:
    case Qt::Key_Forward:
      if (QAction* a = Action(Event->key() == Qt::Key_Back ? "SpTBXItem29" : "SpTBXItem30"); a && a->isEnabled())
        a->trigger();
      Event->accept();
      return;
    default: QMainWindow::keyPressEvent(Event);
  }
}

bool TVornQuillbox::eventFilter(QObject* Watched, QEvent* Event) {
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
  if (Event->type() != QEvent::WindowStateChange) return;
  if (isMinimized() && Settings.MinimizeTray && TrayAvailable() && !ClosingDown) {
    // Minimizing hides to the tray; done after the state change has settled.
    QMetaObject::invokeMethod(this, [this] {
      if (isMinimized()) {
        hide();
        ShowTrayIcon();
      }
    }, Qt::QueuedConnection);
  }
}

void TVornQuillbox::ApplicationStateChanged(Qt::ApplicationState State) {
  if (IgnoreActivation) return;
  if (State == Qt::ApplicationActive) {
    AppInactive = false;
    return;
  }
  if (State != Qt::ApplicationInactive) return;
  IgnoreActivation = true;
  if (LongOperationRunning) {
    IgnoreActivation = false;
    return;
  }
  AppInactive = true;
  if (FNoteBase && FNoteBase->IsOpen()) FNoteBase->SaveCurrentNote();
  IgnoreActivation = false;
}

void TVornQuillbox::TBXItem44Click() {
  if (ClosingDown) return;
  // An unsaved note is shown and the user may stay.
  if (FNoteBase && FNoteBase->IsOpen() && FNoteBase->HasUnsavedNote()) {
    if (!isVisible() || isMinimized()) RestoreFromOtherInstance();
    if (OnAskUnsavedNote() == QMessageBox::Cancel) return;
  }
  ExitRequested = true;
  close();
}

void TVornQuillbox::closeEvent(QCloseEvent* Event) {
  if (FCloseHandlerActive && !ExitRequested && Settings.CloseTray) {
    Event->ignore();
    HideToTray();
    return;
  }
  RunExitSequence();
  Event->accept();
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TVornQuillbox::RunExitSequence() {
  if (FExitDone) return;
  FExitDone = true;
  // Each step is guarded: a failing step is recorded and the rest still run,
  // so that the settings are saved and the temporary folder removed.
  auto step = [this](const char* name, const std::function<void()>& work) {
    try {
      if (FailExitStepForTest == name) throw std::runtime_error("failed for the test");
      work();
      FExitLog.push_back(name);
    } catch (const std::exception& e) {
      FExitLog.push_back(std::string(name) + ": failed: " + e.what());
    }
  };
  step("drop close handler", [this] { FCloseHandlerActive = false; });
  step("disable tray icon", [this] {
    FTrayIcon1->setContextMenu(nullptr);
    FTrayIcon1->hide();
  });
  step("closing down", [this] { ClosingDown = true; });
  step("ignore activation", [this] { IgnoreActivation = true; });
  step("disable tree", [this] { FTree1->setEnabled(false); });
  step("unregister hotkey", [this] { FHotkey->Unregister(); });
  if (FNoteBase && FNoteBase->IsOpen()) {
    step("save current note", [this] { FNoteBase->SaveCurrentNote(); });
    step("save base state", [this] { FNoteBase->SaveBaseState(); });
    step("close database", [this] { FNoteBase->CloseBase(); });
  }
  step("clear clipboard", [this] {
    if (Settings.ExitClearClipb) QGuiApplication::clipboard()->clear();
  });
  step("save preferences", [this] {
    CollectWindowSettings();
    if (!FStore.Save(Settings)) OnUserMessage(QString::fromStdString(FStore.GetLastError()));
  });
  step("remove temporary folder", [this] { FTempFolder.Wipe(); });
}

}  // namespace qbx
