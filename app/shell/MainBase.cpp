// MainBase: the main window's part in the note base's life cycle: the
// commands New, Open, Recent and Close, the opening sequence, the tree's
// reset between bases, read-only mode and its command, the reaction to a
// failed database operation, and the events of Database1 and "data".
#include "app/shell/Main.h"

#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <filesystem>
#include <system_error>

#include "app/editing/EditorCommands.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/SaveImage.h"
#include "app/notebase/NoteBaseLife.h"
#include "app/shell/InfoBar.h"
#include "app/shell/NoteSearch.h"
#include "engine/foundation/KDRBaseUtils.h"

namespace qbx {
namespace {

const char* const kCaption = "Vorn Quillbox";

// Language texts of this part.
constexpr int32_t TxtOpenTitle = 1014, TxtCreateTitle = 1015, TxtBaseFilter = 1017, TxtClearList = 1048;

bool FileExists(const std::string& FileName) {
  std::error_code error;
  return std::filesystem::exists(FileName, error);
}

}  // namespace

void TVornQuillbox::SetDefaultBaseDialogs() {
  OnGetFileName = [this](bool Save, const QString& Title, const QString& Filter, const QString& Name) {
    const QString chosen = Save ? QFileDialog::getSaveFileName(this, Title, Name, DialogFilter(Filter))
                                : QFileDialog::getOpenFileName(this, Title, Name, DialogFilter(Filter));
    return chosen.toStdString();
  };
  OnConfirm = [this](const QString& Question) {
    return QMessageBox::question(this, kCaption, Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  OnConfirmWarning = [this](const QString& Question) {
    return QMessageBox::warning(this, kCaption, Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
}

void TVornQuillbox::BuildBaseCommands() {
  for (const char* name : {"TBXItem185", "TrayNew"}) {
    QAction* a = Action(name);
    a->setEnabled(true);
    connect(a, &QAction::triggered, this, &TVornQuillbox::TBXItem185Click);
  }
  for (const char* name : {"TBXItem184", "TrayOpen"}) {
    QAction* a = Action(name);
    a->setEnabled(true);
    connect(a, &QAction::triggered, this, &TVornQuillbox::TBXItem184Click);
  }
  connect(Action("CloseDatabase"), &QAction::triggered, this, &TVornQuillbox::CloseDatabaseClick);
  connect(Action("TBXItemImport"), &QAction::triggered, this, &TVornQuillbox::TBXItem104Click);
  if (auto* recent = findChild<QMenu*>("RecentMenu")) {
    recent->setEnabled(true);
    connect(recent, &QMenu::aboutToShow, this, &TVornQuillbox::SpTBXSubmenuItem7Popup);
  }
  if (auto* database = findChild<QMenu*>("DatabaseMenu")) {
    QAction* readOnly = AddItem(database, "SpTBXItem20", "&Read Only", true);
    readOnly->setCheckable(true);
    connect(readOnly, &QAction::triggered, this, &TVornQuillbox::SpTBXItem20Click);
    QAction* backup = AddItem(database, "SpTBXItem37", "Make &Backup", true);
    connect(backup, &QAction::triggered, this, &TVornQuillbox::SpTBXItem37Click);
  }
}

void TVornQuillbox::EnableBaseCommands(bool On) {
  for (const char* name : {"CloseDatabase", "TBXItem2", "TBXItem84"})
    if (QAction* a = Action(name)) a->setEnabled(On);
  if (auto* database = findChild<QMenu*>("DatabaseMenu")) database->setEnabled(On);
  for (const char* name : {"SpTBXItem4", "SpTBXItem24", "TBXItemImport"})
    if (QAction* a = Action(name)) a->setEnabled(On && !ReadOnlyMode);
}

void TVornQuillbox::SetTreeWidth(int32_t Width) {
  if (FDock2 && Width > 0) resizeDocks({FDock2}, {Width}, Qt::Horizontal);
}

int32_t TVornQuillbox::TreeWidth() const { return FDock2 ? FDock2->width() : 0; }

bool TVornQuillbox::LeaveBase(bool AddToRecent) {
  if (!FNoteBase || !FNoteBase->IsOpen()) return true;
  if (AddToRecent) AddRecentFile(Settings.RecentFiles, FNoteBase->FileName(), Settings.DontStoreRecent);
  // The note that could not be stored stays on screen with its base.
  if (!StoreNoteAndState()) return false;
  if (Settings.AutoBackup && Settings.BackupOnClose && !ReadOnlyMode) MakeBackup();
  try {
    FNoteBase->CloseBase();
  } catch (const std::exception&) {
  }
  return true;
}

bool TVornQuillbox::StoreNoteAndState() {
  try {
    FNoteBase->SaveCurrentNote();
    FNoteBase->SaveBaseState();
  } catch (const std::exception& e) {
    OnUserMessage(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

std::string TVornQuillbox::AskBaseFileName(bool Save) {
  // The tray icon ignores clicks meanwhile.
  kdr::TFlagGuard dialog(InFileDialog, true);
  return OnGetFileName(Save, QString::fromStdString(FLanguages.Text(Save ? TxtCreateTitle : TxtOpenTitle)),
                       QString::fromStdString(FLanguages.Text(TxtBaseFilter)), Save ? "NewBase.vqx" : "*.vqx");
}

void TVornQuillbox::TBXItem185Click() {
  const std::string chosen = AskBaseFileName(true);
  if (chosen.empty() || !FNoteBase) return;
  const std::string file = NewBaseFileName(chosen);
  // The dialog asked about the name it showed; a name that got ".vqx"
  // appended is asked about here.
  if (file != chosen && FileExists(file) &&
      !OnConfirm(QString::fromStdString(file) + " already exists.\nDo you want to replace it?"))
    return;
  if (FNoteBase->IsOpen()) {
    CloseDatabaseClick();
    // The base stays when its note could not be stored.
    if (FNoteBase->IsOpen()) return;
  }
  CreateBaseAt(file);
}

void TVornQuillbox::CreateBaseAt(const std::string& file) {
  if (!FNoteBase) return;
  ResetReadOnlyMode();
  AttemptCounter = 0;
  try {
    FNoteBase->CreateNewBase(file);
  } catch (const std::exception& e) {
    OnUserMessage(QString::fromUtf8(e.what()));
    ClearTree();
    FTree1->setEnabled(false);
    ShowInfoMsg(1);
    return;
  }
  HideInfoMsg(1);
  FMultiUserItem->hide();
  EnableBaseCommands(true);
  TBXSubmenuItem8Popup();
  FStatusBarLabel->setText(" " + QString::fromStdString(file));
  FTree1->setEnabled(true);
  UpdateCaption();
}

void TVornQuillbox::TBXItem184Click() {
  const std::string chosen = AskBaseFileName(false);
  if (chosen.empty() || !FNoteBase) return;
  if (!LeaveBase(true)) return;
  FNoteBase->DropBase();
  ClearTree();
  OpenBase(chosen);
}

void TVornQuillbox::SpTBXSubmenuItem7Popup() {
  auto* menu = findChild<QMenu*>("RecentMenu");
  if (!menu) return;
  menu->clear();
  // A submenu opens no dialog of its own when clicked: an entry of Open's
  // leads it. It is an item of its own, since Open itself is hidden while
  // the File menu shows this submenu.
  QAction* open = Action("TBXItem184");
  QAction* entry = menu->addAction(open->icon(), open->text());
  entry->setObjectName("RecentOpen");
  connect(entry, &QAction::triggered, this, &TVornQuillbox::TBXItem184Click);
  menu->addSeparator();
  const std::vector<std::string> entries = RecentMenuEntries(Settings.RecentFiles);
  if (entries.empty()) {
    menu->addAction(QString::fromStdString(FLanguages.Text(TxtNone)))->setEnabled(false);
    return;
  }
  for (const std::string& name : entries) {
    QAction* item = menu->addAction(QString::fromStdString(name));
    item->setEnabled(FileExists(name));
    connect(item, &QAction::triggered, this, [this, name] { RecentMenuItemClick(name); });
  }
  menu->addSeparator();
  QAction* clear = menu->addAction(style()->standardIcon(QStyle::SP_DialogResetButton),
                                   QString::fromStdString(FLanguages.Text(TxtClearList)));
  clear->setObjectName("ClearRecent");
  connect(clear, &QAction::triggered, this, &TVornQuillbox::ClearRecentClick);
}

void TVornQuillbox::RecentMenuItemClick(const std::string& FileName) {
  if (!FileExists(FileName)) {
    ShowInfoMsg(11);
    return;
  }
  if (!FNoteBase || !LeaveBase(false)) return;
  FNoteBase->DropBase();
  ClearTree();
  OpenBase(FileName);
}

void TVornQuillbox::ClearRecentClick() { Settings.RecentFiles.clear(); }

bool TVornQuillbox::OpenBase(const std::string& FileName) {
  ResetReadOnlyMode();
  FStatusBarLabel->clear();
  setWindowTitle(kCaption);
  AttemptCounter = 0;
  FPromptRan = false;
  if (!FNoteBase) return false;
  // /ro applies to the first base opened.
  const bool readOnly = FFlags.CmdReadOnly;
  FFlags.CmdReadOnly = false;
  bool opened = false;
  try {
    opened = FNoteBase->OpenBase(FileName, readOnly, FRepairAtOpen);
  } catch (const std::exception& e) {
    OnUserMessage(QString::fromUtf8(e.what()));
  }
  if (!opened) {
    if (FPromptAction != TPromptAction::None) {
      RunPromptChoice();
      return FNoteBase->IsOpen();
    }
    // A locked start keeps the base's name to open it when restored.
    if (!BaseLocked) FNoteBase->DropBase();
    ClearTree();
    FTree1->setEnabled(false);
    return false;
  }
  BaseOpened();
  return true;
}

void TVornQuillbox::BaseOpened() {
  AttemptCounter = 0;
  FMultiUserItem->setVisible(FNoteBase->OpenedElsewhere());
  for (int n : {1, 6, 11}) HideInfoMsg(n);
  EnableBaseCommands(true);
  TBXSubmenuItem8Popup();
  FStatusBarLabel->setText(" " + QString::fromStdString(FNoteBase->FileName()));
  UpdateCaption();
  if (Settings.AutoBackup && Settings.BackupOnOpen) MakeBackup();
}

void TVornQuillbox::ClearTree() {
  const std::string fileName = FNoteBase ? FNoteBase->FileName() : std::string();
  // A walk through the notes of the tree going away ends; the next search
  // is a new one.
  SearchAborted = true;
  if (FSearch) FSearch->NewSearch = true;
  ResetTree();
  QTreeWidgetItem* top = FTree1->topLevelItem(0);
  top->setText(0, QString::fromStdString(TopItemCaption(fileName)));
  top->setExpanded(true);
  FTree1->setCurrentItem(top);
  FEditor->clear();
  FEditor->SetModified(false);
  FEditorCommands->EnableEditor(false);
  NoNoteLoaded = true;
  EnableBaseCommands(false);
  if (fileName.empty()) FTree1->setEnabled(false);
  UpdateHistoryButtons();
  if (FAttachments) FAttachments->Clear();
  if (Settings.AttachShow == 0) FDock3->hide();
  ResetReadOnlyMode();
  UpdateCaption();
}

void TVornQuillbox::CloseDatabaseClick() {
  if (FNoteBase && FNoteBase->IsOpen() && !LeaveBase(true)) return;
  if (FNoteBase) FNoteBase->DropBase();
  FStatusBarLabel->clear();
  FMultiUserItem->hide();
  ClearTree();
  ShowInfoMsg(1);
  FTree1->setEnabled(false);
}

void TVornQuillbox::SetReadOnlyMode(bool ShowMessage) {
  ReadOnlyMode = true;
  FEditor->setReadOnly(true);
  FReadOnlyItem->show();
  if (QAction* a = Action("SpTBXItem20")) a->setChecked(true);
  // Add child (TBXItem84) too: the Tree menu and the focus leave the tree
  // commands as they are while the mode lasts.
  for (const char* name : {"TBXItemDelete", "TBXItem2", "TBXItem84", "TBXItemNodeProps", "TBXItemMoveDown",
                           "TBXItemMoveUp", "SpTBXItem4", "SpTBXItem24", "TBXItemImport"})
    if (QAction* a = Action(name)) a->setEnabled(false);
  if (ShowMessage) ShowInfoMsg(10);
  // A component that refuses is a failed database operation; the check may
  // enter this mode again, which then changes nothing more.
  if (FEnteringReadOnly || !FNoteBase) return;
  kdr::TFlagGuard entering(FEnteringReadOnly, true);
  try {
    FNoteBase->SetReadOnly(true);
  } catch (const std::exception&) {
    CheckDatabaseLost();
  }
}

void TVornQuillbox::ResetReadOnlyMode() {
  ReadOnlyMode = false;
  FEditor->setReadOnly(false);
  FReadOnlyItem->hide();
  if (QAction* a = Action("SpTBXItem20")) a->setChecked(false);
  if (FNoteBase) {
    try {
      FNoteBase->SetReadOnly(false);
    } catch (const std::exception&) {
    }
  }
  const bool open = FNoteBase && FNoteBase->IsOpen();
  for (const char* name : {"SpTBXItem4", "SpTBXItem24", "TBXItemImport"})
    if (QAction* a = Action(name)) a->setEnabled(open);
  HideInfoMsg(10);
  TBXSubmenuItem8Popup();
}

void TVornQuillbox::SpTBXItem20Click() {
  const bool on = !ReadOnlyMode;
  if (on)
    SetReadOnlyMode(false);
  else
    ResetReadOnlyMode();
  QTreeWidgetItem* item = FTree1->currentItem();
  FEditorCommands->EnableEditor(item && item->parent() && FNoteBase && FNoteBase->IsOpen());
  if (!FNoteBase || !FNoteBase->IsOpen()) return;
  try {
    FNoteBase->StoreReadOnly(on);
  } catch (const std::exception&) {
    CheckDatabaseLost();
  }
}

void TVornQuillbox::CheckDatabaseLost() {
  if (FNoteBase) FNoteBase->CheckDatabaseLost();
}

void TVornQuillbox::DatabaseLost() {
  // Called from inside the tree's or a table's event: the tree is rebuilt
  // once that event has returned.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (FNoteBase && FNoteBase->IsOpen()) return;
        FStatusBarLabel->clear();
        FMultiUserItem->hide();
        ClearTree();
        FTree1->setEnabled(false);
      },
      Qt::QueuedConnection);
}

void TVornQuillbox::Table1AfterClose() {
  if (auto* database = findChild<QMenu*>("DatabaseMenu")) database->setEnabled(false);
}

}  // namespace qbx
