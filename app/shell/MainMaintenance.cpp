// MainMaintenance: the main window's maintenance of the open note base: the
// commands Compact and Repair, the repair at start-up, the progress window
// that long operations on the base show, and the figures of the Database
// menu with its note base properties; and the about box.
#include "app/shell/Main.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include "app/editing/EditorCommands.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/About.h"
#include "app/shell/BaseFigures.h"
#include "app/shell/DBPrefs.h"
#include "app/shell/ProgressForm.h"
#include "engine/foundation/KDRBaseUtils.h"

namespace qbx {

void TVornQuillbox::BuildMaintenanceCommands() {
  FProgress = new TProgress(this);
  FDBPrefs = new TDBPrefs(FLanguages, Settings, this);
  FDBPrefs->OnMessage = [this](const QString& Text) { OnUserMessage(Text); };
  FDBPrefs->ShowInfoMsg = [this](int N) { ShowInfoMsg(N); };
  FDBPrefs->OnLongOperation = [this](bool Running) { LongOperationRunning = Running; };
  FDBPrefs->OnApplied = [this](TPropertiesResult Result) {
    if (Result == TPropertiesResult::prBaseClosed) {
      // The base could not take the new compression and was closed.
      CloseDatabaseClick();
      return;
    }
    setEnabled(true);
    if (FNoteBase && FNoteBase->IsOpen()) EnableBaseCommands(true);
  };
  OnShowDBPrefs = [](TDBPrefs& Dialog) { Dialog.exec(); };
  FAboutForm = new TAboutForm(FLanguages, this);
  OnShowAboutBox = [](TAboutForm& Box) { Box.exec(); };
  for (const char* name : {"TBXItem42", "TBXItem58", "TBXItem152"}) {
    if (QAction* about = Action(name)) {
      about->setEnabled(true);
      connect(about, &QAction::triggered, this, &TVornQuillbox::ShowAboutBox);
    }
  }
  auto* database = findChild<QMenu*>("DatabaseMenu");
  if (!database) return;
  // The items before Read Only: the properties, the figures of the open
  // base, then the two commands.
  QAction* before = database->actions().isEmpty() ? nullptr : database->actions().first();
  auto* properties = new QAction("&Properties...", database);
  properties->setObjectName("SpTBXSubmenuItem6");
  database->insertAction(before, properties);
  connect(properties, &QAction::triggered, this, &TVornQuillbox::SpTBXSubmenuItem6Click);
  database->insertSeparator(before);
  for (const char* name : kBaseFigureItems) {
    auto* item = new QAction(database);
    item->setObjectName(name);
    item->setEnabled(false);
    database->insertAction(before, item);
  }
  database->insertSeparator(before);
  auto* compact = new QAction("&Compact database", database);
  compact->setObjectName("SpTBXItem4");
  compact->setEnabled(false);
  database->insertAction(before, compact);
  connect(compact, &QAction::triggered, this, &TVornQuillbox::SpTBXItem4Click);
  auto* repair = new QAction("&Repair database", database);
  repair->setObjectName("SpTBXItem24");
  repair->setEnabled(false);
  database->insertAction(before, repair);
  connect(repair, &QAction::triggered, this, &TVornQuillbox::SpTBXItem24Click);
  database->insertSeparator(before);
  connect(database, &QMenu::aboutToShow, this, &TVornQuillbox::SpTBXSubmenuItem6Popup);
  // The tree's popup offers the same submenu.
  if (FTreePopupMenu) {
    FTreePopupMenu->addSeparator();
    FTreePopupMenu->addMenu(database);
  }
}

void TVornQuillbox::ShowProgress(int32_t TextId) {
  setEnabled(false);
  FProgress->Start(QString::fromStdString(FLanguages.Text(TextId)));
}

void TVornQuillbox::CloseProgress() {
  FProgress->close();
  setEnabled(true);
}

void TVornQuillbox::Table1RestructureProgress(int32_t Percent) {
  if (FDBPrefs->BarShown())
    FDBPrefs->SetProgress(Percent);
  else
    FProgress->SetPosition(Percent);
}

void TVornQuillbox::SpTBXSubmenuItem6Click() {
  if (!FNoteBase || !FNoteBase->IsOpen() || ReadOnlyMode) return;
  CloseReplaceDialog();
  if (!StoreNoteAndState()) return;
  FDBPrefs->SetBase(FNoteBase, ReadOnlyMode);
  OnShowDBPrefs(*FDBPrefs);
}

// The file is not rewritten while the note on screen is not stored in it.
bool TVornQuillbox::StoreCurrentNoteForMaintenance() { return !FEditor->isVisible() || StoreNoteAndState(); }

void TVornQuillbox::SpTBXItem4Click() {
  if (!FNoteBase || !FNoteBase->IsOpen() || ReadOnlyMode) return;
  if (!StoreCurrentNoteForMaintenance()) return;
  LongOperationRunning = true;
  QString failure;
  try {
    FNoteBase->CompactBase();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // The after-compact event ends the long operation; a compaction that
  // failed before it ends it here.
  LongOperationRunning = false;
  setEnabled(true);
  if (FNoteBase->IsOpen()) EnableBaseCommands(true);
  if (!failure.isEmpty()) OnUserMessage(failure);
}

void TVornQuillbox::SpTBXItem24Click() { RepairBase(true); }

void TVornQuillbox::RepairBase(bool Reopen) {
  if (!FNoteBase) return;
  const std::string file = FNoteBase->FileName();
  if (file.empty() || ReadOnlyMode) return;
  if (FNoteBase->IsOpen()) {
    if (!StoreCurrentNoteForMaintenance()) return;
    try {
      FNoteBase->FlushBuffers();
    } catch (const std::exception&) {
    }
  }
  LongOperationRunning = true;
  if (Reopen) {
    kdr::TFlagGuard repairing(FRepairAtOpen, true);
    OpenBase(file);
  }
  LongOperationRunning = false;
  setEnabled(true);
}

void TVornQuillbox::ShowAboutBox() { OnShowAboutBox(*FAboutForm); }

void TVornQuillbox::CloseAboutBox() {
  if (FAboutForm && FAboutForm->isVisible()) FAboutForm->close();
}

void TVornQuillbox::SpTBXSubmenuItem6Popup() {
  TBaseFigures figures;
  if (FNoteBase && FNoteBase->IsOpen()) figures = FNoteBase->Figures();
  const std::vector<std::string> texts = BaseFigureTexts(figures, FLanguages);
  for (size_t i = 0; i < texts.size(); ++i)
    if (QAction* item = Action(kBaseFigureItems[i])) item->setText(QString::fromStdString(texts[i]));
  if (QAction* readOnly = Action("SpTBXItem20")) readOnly->setChecked(ReadOnlyMode);
  if (figures.Nodes < 0 && FNoteBase && FNoteBase->IsOpen()) CheckDatabaseLost();
}

}  // namespace qbx
