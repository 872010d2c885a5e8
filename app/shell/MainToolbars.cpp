// MainToolbars: the "Toolbars" menu and its short mirrors on the status bar:
// one check item per toolbar or panel, told apart by its Tag, which shows or
// hides its target; a toolbar or panel closed by other means unchecks its
// items. "Show all", "Lock" (no dragging, no panel caption bars), the main
// menu's Ctrl+M with info message 3, the calendar's Style submenu, and the
// toolbar customizer with the stored toolbar layout.
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <iterator>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteRuler.h"
#include "app/shell/CalendarLooks.h"
#include "app/shell/CalendarMenu.h"
#include "app/shell/InfoBar.h"
#include "app/shell/Customizer.h"
#include "app/shell/Main.h"
#include "app/shell/ToolbarLayout.h"

namespace qbx {
namespace {

struct TViewItem {
  int Tag;
  const char* Item;
  const char* Caption;  // for the items the menu does not have yet
  const char* Short;    // the status bar's mirror; nullptr for none
  const char* ShortCaption;
  const char* Target;   // the toolbar or panel; nullptr for the menu bar, the status bar and the ruler
};

constexpr TViewItem kViewItems[] = {
    {1, "TBXItem139", "&Font", nullptr, nullptr, "Toolbar2"},
    {2, "TBXItem138", "&Paragraph", nullptr, nullptr, "Toolbar3"},
    {3, "TBXItem137", "Co&lors", nullptr, nullptr, "Toolbar4"},
    {4, "TBXItem136", "&Edit", nullptr, nullptr, "Toolbar5"},
    {5, "TBXItem135", "&Insert", nullptr, nullptr, "Toolbar7"},
    {6, "TBXItem134", "Table &Cells", nullptr, nullptr, "Toolbar9"},
    {7, "TBXItem133", "Table &Borders", nullptr, nullptr, "Toolbar6"},
    {8, "TBXItem132", "&System", nullptr, nullptr, "Toolbar8"},
    {9, "TBXItem131", "Secti&ons", nullptr, nullptr, "Toolbar1"},
    {10, "TBXItem157", "Main &Menu", nullptr, nullptr, nullptr},
    {11, "TBXItem160", "Status &Bar", "SpTBXItem126", "Status", nullptr},
    {12, "TBXItem165", "&Ruler", "SpTBXItem125", "Ruler", nullptr},
    {13, "TBXItem183", "Calc&ulator", nullptr, nullptr, "Calculator"},
    {14, "SpTBXItem85", "&Attachments", "SpTBXItem127", "Att", "Attachments"},
    {15, "SpTBXItem105", "Calen&dar", "SpTBXItem128", "Cal", "Calendar"},
    {16, "SpTBXItem106", "&Tree", "SpTBXItem129", "Tree", "TreeBar"},
    {17, "SpTBXItem130", "Tools", nullptr, nullptr, "Toolbar10"},
};

const TViewItem* ViewItem(int Tag) {
  for (const TViewItem& v : kViewItems)
    if (v.Tag == Tag) return &v;
  return nullptr;
}

// The toolbars "Show all" shows, in its order.
constexpr const char* kShowAll[] = {"Toolbar2", "Toolbar3", "Toolbar4", "Toolbar5", "Toolbar7", "Toolbar9",
                                    "Toolbar6", "Toolbar8", "Toolbar1", "Calculator"};

}  // namespace

void TVornQuillbox::BuildViewCommands() {
  QMenu* bars = findChild<QMenu*>("TBXSubmenuItem15");
  QAction* before = Action("TBXItem158");
  // The short mirrors sit at the right of the status bar, no taller than
  // its text items, so that the status bar keeps its height.
  const QLabel* line = findChild<QLabel*>("LineNoStatusBarItem");
  const int shortHeight = line ? line->sizeHint().height() : 18;
  for (const TViewItem& v : kViewItems) {
    QAction* item = Action(v.Item);
    if (!item) {
      item = new QAction(v.Caption, this);
      item->setObjectName(v.Item);
      if (bars) bars->insertAction(before, item);
    }
    item->setCheckable(true);
    item->setEnabled(true);
    item->setProperty("Tag", v.Tag);
    // The attachments' own item already shows and hides its panel.
    if (v.Tag != 14) connect(item, &QAction::triggered, this, [this, item] { TBXItem139Click(*item); });
    if (v.Short) {
      auto* mirror = new QAction(v.ShortCaption, this);
      mirror->setObjectName(v.Short);
      mirror->setCheckable(true);
      mirror->setProperty("Tag", v.Tag);
      auto* button = new QToolButton(statusBar());
      button->setObjectName(QString(v.Short) + "Button");
      button->setDefaultAction(mirror);
      button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      button->setAutoRaise(true);
      button->setFixedHeight(shortHeight);
      statusBar()->addPermanentWidget(button);
      connect(mirror, &QAction::triggered, this, [this, mirror] { TBXItem139Click(*mirror); });
      // The mirror shows its item's state however the item came to it: the
      // attachments panel checks its item itself when a note shows it.
      connect(item, &QAction::toggled, mirror, &QAction::setChecked);
    }
  }
  if (bars) bars->insertSeparator(before);
  // Ctrl+M works while the menu bar is hidden.
  QAction* menuItem = Action("TBXItem157");
  menuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  addAction(menuItem);
  connect(Action("TBXItem158"), &QAction::triggered, this, &TVornQuillbox::TBXItem158Click);
  QAction* lock = Action("SpTBXItem59");
  lock->setCheckable(true);
  connect(lock, &QAction::triggered, this, [this](bool Checked) { SpTBXItem59Click(Checked); });
  for (QAction* a : {Action("TBXItem158"), lock}) a->setEnabled(true);

  // A toolbar or panel closed by other means (its close button, the dock's
  // own menu) unchecks its items; hiding the whole window does not.
  for (const TViewItem& v : kViewItems) {
    if (!v.Target) continue;
    QWidget* target = findChild<QWidget*>(v.Target);
    if (auto* bar = qobject_cast<QToolBar*>(target)) {
      connect(bar, &QToolBar::visibilityChanged, this, [this, bar, tag = v.Tag] {
        if (!bar->isVisibleTo(this)) SetViewChecks(tag, false);
      });
    } else if (auto* dock = qobject_cast<QDockWidget*>(target)) {
      connect(dock, &QDockWidget::visibilityChanged, this, [this, dock, tag = v.Tag] {
        if (dock->isHidden()) SetViewChecks(tag, false);
      });
    }
  }

  // The skins beside the program; the setting's skin, or the default look.
  FSkins.LoadSkins((std::filesystem::path(FStore.GetPlaces().ProgramFolder) / "Skins").string());
  Settings.Skin = FSkins.SetSkin(Settings.Skin);
  CustomizerSkinChange();

  // The calendar's looks.
  FCalendarMenu->OnStyleChosen = [this](int32_t Value) {
    Settings.CalendarStyle = Value;
    FCalendarMenu->ApplyCalendarStyle(Value);
  };
  FCalendarMenu->ApplyCalendarStyle(Settings.CalendarStyle);

  SyncViewMenuChecks();
  SetViewChecks(12, Settings.ShowRuler);
  if (Settings.LockToolbars) {
    lock->setChecked(true);
    SpTBXItem59Click(true);
  }
}

void TVornQuillbox::SetViewChecks(int Tag, bool Checked) {
  const TViewItem* v = ViewItem(Tag);
  if (!v) return;
  if (QAction* a = Action(v->Item)) a->setChecked(Checked);
  if (v->Short)
    if (QAction* a = Action(v->Short)) a->setChecked(Checked);
}

void TVornQuillbox::TBXItem139Click(const QAction& Sender) {
  const bool on = Sender.isChecked();
  const int tag = Sender.property("Tag").toInt();
  const TViewItem* v = ViewItem(tag);
  if (!v) return;
  if (tag == 10) {
    menuBar()->setVisible(on);
    MenuToolbarVisibleChanged();
  } else if (tag == 11) {
    statusBar()->setVisible(on);
  } else if (tag == 12) {
    // The ruler shows only over a note.
    if (FRuler) FRuler->setVisible(on && FEditor && FEditor->NoteShown());
  } else if (QWidget* target = findChild<QWidget*>(v->Target)) {
    target->setVisible(on);
  }
  SetViewChecks(tag, on);
}

void TVornQuillbox::MenuToolbarVisibleChanged() {
  if (menuBar()->isVisibleTo(this)) HideInfoMsg(3);
  else if (Settings.MenuCloseMsg) ShowInfoMsg(3);
}

void TVornQuillbox::SyncViewMenuChecks() {
  for (const TViewItem& v : kViewItems) {
    bool shown = false;
    if (v.Tag == 10) shown = menuBar()->isVisibleTo(this);
    else if (v.Tag == 11) shown = statusBar()->isVisibleTo(this);
    // The ruler's items keep their choice while no note shows the ruler.
    else if (v.Tag == 12) continue;
    else if (QWidget* target = findChild<QWidget*>(v.Target)) shown = !target->isHidden();
    SetViewChecks(v.Tag, shown);
  }
}

void TVornQuillbox::TBXItem158Click() {
  for (const char* name : kShowAll)
    if (auto* bar = findChild<QToolBar*>(name)) bar->show();
  menuBar()->show();
  MenuToolbarVisibleChanged();
  statusBar()->show();
  for (int tag = 1; tag <= 13; ++tag) SetViewChecks(tag, true);
  if (FRuler) FRuler->setVisible(FEditor && FEditor->NoteShown());
}

void TVornQuillbox::SpTBXItem59Click(bool Checked) {
  Settings.LockToolbars = Checked;
  for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
    if (bar != static_cast<QToolBar*>(FInfobar)) bar->setMovable(!Checked);
  for (const char* name : {"TreeBar", "Calendar", "Attachments"}) {
    auto* dock = findChild<QDockWidget*>(name);
    if (!dock) continue;
    QDockWidget::DockWidgetFeatures features = QDockWidget::DockWidgetClosable;
    if (!Checked) features |= QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
    dock->setFeatures(features);
    // A docked panel shows no caption bar while locked.
    if (Checked && !dock->isFloating()) {
      if (!dock->titleBarWidget()) dock->setTitleBarWidget(new QWidget(dock));
    } else if (QWidget* empty = dock->titleBarWidget()) {
      dock->setTitleBarWidget(nullptr);
      empty->deleteLater();
    }
  }
}

void TVornQuillbox::BuildToolbarLayout() {
  FToolbarLayout = std::make_unique<TToolbarLayout>(*this);
  // The attachments panel shows as its own setting says, and the info bar
  // and the search bar as the program shows them, whatever the stored
  // layout holds.
  std::vector<std::pair<QWidget*, bool>> kept;
  for (QWidget* w : {static_cast<QWidget*>(FDock3), static_cast<QWidget*>(FInfobar),
                     static_cast<QWidget*>(findChild<QToolBar*>("SearchToolbar"))})
    if (w) kept.emplace_back(w, !w->isHidden());
  FToolbarLayout->Apply(Settings.Layout);
  for (auto [w, shown] : kept) w->setVisible(shown);
  MenuToolbarVisibleChanged();
  SyncViewMenuChecks();
  QAction* customize = Action("SpTBXItem132");
  customize->setEnabled(true);
  connect(customize, &QAction::triggered, this, &TVornQuillbox::SpTBXItem132Click);
  FLanguageChange.Add([this](const TLanguages&) {
    if (FCustomizer) FCustomizer->CustomizerShow();
  });
}

void TVornQuillbox::CollectToolbarLayout() {
  if (FToolbarLayout) Settings.Layout = FToolbarLayout->Capture();
}

TCustomizer* TVornQuillbox::Customizer() const { return FCustomizer.data(); }

void TVornQuillbox::SpTBXItem132Click() {
  if (FCustomizer) {
    FCustomizer->raise();
    FCustomizer->activateWindow();
    return;
  }
  auto* c = new TCustomizer(*this, *FToolbarLayout, FLanguages);
  FCustomizer = c;
  c->SetSkins(FSkins.Names(), FSkins.Current());
  c->OnSkinChange = [this](const std::string& Name) {
    Settings.Skin = FSkins.SetSkin(Name);
    CustomizerSkinChange();
  };
  c->OnVisibilityChanged = [this](QWidget& Bar) {
    if (&Bar == menuBar()) MenuToolbarVisibleChanged();
  };
  c->OnClose = [this] { CustomizerClose(); };
  // The dialog stands a little larger than its contents need.
  c->resize(c->sizeHint() + QSize(25, 30));
  c->show();
}

void TVornQuillbox::CustomizerSkinChange() {
  if (!OnRulerSkinColor) return;
  OnRulerSkinColor(FSkins.Current() == kDefaultSkin ? QApplication::palette().color(QPalette::Button) : FSkins.HeaderColor());
}

void TVornQuillbox::CustomizerClose() {
  SyncViewMenuChecks();
  SavePreferences();
}

}  // namespace qbx
