// NoteBaseSession: opening, saving and closing the note base behind the
// main window.
#include "app/notebase/NoteBaseSession.h"

#include <stdexcept>

#include <QTreeWidget>

#include "app/editing/NoteEditor.h"
#include "app/notebase/NoteBaseLife.h"
#include "app/notebase/NoteTreeWidget.h"

namespace qbx {

namespace {

constexpr const char* kDatabaseName = "Quillbox";

}  // namespace

TNoteBaseSession::TNoteBaseSession(QTreeWidget& Tree, TNoteEditor& Editor, TNoteBaseSessionHooks Hooks)
    : FTree(Tree),
      FEditor(Editor),
      FHooks(std::move(Hooks)),
      FRecords(Components()),
      FSwitch(Editor, SwitchHooks()),
      FQueued(std::make_unique<QObject>()) {
  NameBaseComponents(Components(), kDatabaseName);
  FSelection = QObject::connect(&FTree, &QTreeWidget::currentItemChanged, &FTree, [this](QTreeWidgetItem* Item) {
    if (!FOpen || !Item) return;
    FSwitchTarget = PositionOf(*Item);
    const bool switched = FSwitch.SelectionChange(FSwitchTarget);
    FSwitchTarget = -1;
    if (!switched) {
      // The note being left stays: the tree shows it again.
      QTreeWidgetItem* back = ItemAtListIndex(FTree, FSwitch.CurrentPosition() > 0 ? FSwitch.CurrentPosition() : 0);
      if (back && back != Item) {
        const QSignalBlocker block(&FTree);
        FTree.setCurrentItem(back);
      }
    }
  });
}

TNoteBaseSession::~TNoteBaseSession() {
  QObject::disconnect(FSelection);
  CloseTables();
}

TNoteBaseComponents TNoteBaseSession::Components() { return {&FDatabase1, &FTable1, &FTable2, &FTable3, &FTable4}; }

void TNoteBaseSession::Show(int N) const {
  if (FHooks.ShowInfoMsg) FHooks.ShowInfoMsg(N);
}

TNoteSwitchHooks TNoteBaseSession::SwitchHooks() {
  TNoteSwitchHooks h;
  h.ReadOnlyMode = [this] { return FReadOnly; };
  h.EnterReadOnlyMode = [this] { FReadOnly = true; };
  h.ShowInfoMsg = [this](int N) { Show(N); };
  h.HideInfoMsg = [this](int N) {
    if (FHooks.HideInfoMsg) FHooks.HideInfoMsg(N);
  };
  h.CheckDatabaseLost = [this] {
    if (qbx::CheckDatabaseLost(FFileName) == TBaseLoss::blDamaged) {
      Show(13);
      FReadOnly = true;
    } else {
      Show(14);
      CloseBase();
    }
  };
  h.CloseLostBase = [this] { CloseBase(); };
  h.EnableEditor = [this](bool On) {
    if (FHooks.EnableEditor)
      FHooks.EnableEditor(On);
    else
      FEditor.EnableEditor(On, FReadOnly);
  };
  // The question about a note that cannot be stored waits for the end of
  // the switch; meanwhile the note stays current.
  h.AskUnsaved = [this] {
    if (FSwitchTarget >= 0) QueueUnsavedQuestion(FSwitchTarget);
    return TUnsavedChoice::Stay;
  };
  // The base file vanished: the editor is cleared right after, so its text
  // is taken now and offered once the switch is over.
  h.OfferUnsavedAsFile = [this] {
    QMetaObject::invokeMethod(
        FQueued.get(), [this, text = FEditor.toPlainText()] { OfferText(text); }, Qt::QueuedConnection);
  };
  return h;
}

void TNoteBaseSession::EnterReadOnlyMode() { FReadOnly = true; }

bool TNoteBaseSession::OpenBase(const std::string& FileName, bool ReadOnly, bool /*Repair: not offered yet*/) {
  CloseBase();
  FDatabase1.SetDatabaseFileName(FileName);
  FReadOnly = ReadOnly;
  TBaseOpening opening;
  try {
    opening = OpenBaseTables(Components(), ReadOnly);
  } catch (const std::exception& e) {
    opening.Opened = false;
    opening.Error = e.what();
  }
  if (!opening.Opened) {
    CloseTables();
    Show(6);
    return false;
  }
  FFileName = FileName;
  FOpen = true;
  if (opening.OtherInstance) Show(25);
  if (opening.Damaged) {
    FReadOnly = true;
    Show(13);
  }
  FSwitch.SetRecords(&FRecords);
  TBaseState state;
  const bool haveState = FTable2.GetActive();
  if (haveState) state = ReadBaseState(FTable2);
  TNoteItemStyle top;
  top.Caption = TopItemCaption(FileName);
  top.Expanded = true;
  TLoadTreeHooks hooks;
  hooks.ShowInfoMsg = [this](int N) { Show(N); };
  hooks.HideInfoMsg = [this](int N) {
    if (FHooks.HideInfoMsg) FHooks.HideInfoMsg(N);
  };
  hooks.EnterReadOnlyMode = [this] { EnterReadOnlyMode(); };
  hooks.SetTreeWidth = [this](int32_t W) {
    if (FHooks.SetTreeWidth) FHooks.SetTreeWidth(W);
  };
  LoadTree(FTree, FSwitch, DataTableRows(FTable1), top, haveState ? &state : nullptr, hooks);
  return true;
}

bool TNoteBaseSession::HasUnsavedNote() const { return FOpen && FSwitch.CurrentUnsaved(); }

void TNoteBaseSession::SaveCurrentNote() {
  if (!FOpen) return;
  if (!FSwitch.ReleaseCurrentNote()) throw std::runtime_error("the current note was not stored");
}

bool TNoteBaseSession::RetryUnsavedNote() { return !FOpen || FSwitch.RetrySave(); }

bool TNoteBaseSession::ResolveUnsavedNote(bool SaveToFile) {
  if (!FOpen || !FSwitch.CurrentUnsaved()) return true;
  if (SaveToFile && !OfferText(FEditor.toPlainText())) return false;
  FSwitch.DropUnsaved();
  return true;
}

bool TNoteBaseSession::OfferText(const QString& Text) { return FHooks.SaveUnsavedText && FHooks.SaveUnsavedText(Text); }

void TNoteBaseSession::QueueUnsavedQuestion(int32_t Target) {
  if (FQuestionQueued) return;
  FQuestionQueued = true;
  QMetaObject::invokeMethod(
      FQueued.get(), [this, Target] { AskAboutUnsaved(Target); }, Qt::QueuedConnection);
}

void TNoteBaseSession::AskAboutUnsaved(int32_t Target) {
  FQuestionQueued = false;
  if (!FOpen || !FSwitch.CurrentUnsaved()) return;
  if (!FSwitch.RetrySave()) {
    const TUnsavedChoice choice = FHooks.AskUnsaved ? FHooks.AskUnsaved() : TUnsavedChoice::Stay;
    // The base may have been closed while the question was shown.
    if (choice == TUnsavedChoice::Stay || !FOpen) return;
    if (!ResolveUnsavedNote(choice == TUnsavedChoice::SaveToFile)) return;
  }
  if (QTreeWidgetItem* item = ItemAtListIndex(FTree, Target)) FTree.setCurrentItem(item);
}

void TNoteBaseSession::SaveBaseState() {
  if (!FOpen) return;
  if (!FSwitch.SaveBaseState(FHooks.TreeWidth ? FHooks.TreeWidth() : 0))
    throw std::runtime_error("the base state was not stored");
}

void TNoteBaseSession::CloseTables() {
  for (kdr::TKDRTable* t : {&FTable4, &FTable3, &FTable2, &FTable1}) {
    try {
      t->Close();
    } catch (const std::exception&) {
    }
  }
  try {
    FDatabase1.Close();
  } catch (const std::exception&) {
  }
}

void TNoteBaseSession::CloseBase() {
  FSwitch.SetRecords(nullptr);
  const bool wasOpen = FOpen;
  FOpen = false;
  CloseTables();
  if (wasOpen) {
    const QSignalBlocker block(&FTree);
    FTree.clear();
    FEditor.clear();
    FEditor.SetModified(false);
  }
}

void TNoteBaseSession::FlushBuffers() {
  if (FOpen) FDatabase1.FlushBuffers();
}

void TNoteBaseSession::CloseForLock() {
  const std::string name = FFileName;
  CloseBase();
  FFileName = name;
}

bool TNoteBaseSession::ReopenTables() {
  if (FFileName.empty()) return false;
  return OpenBase(FFileName, FReadOnly, false);
}

void TNoteBaseSession::DropBase() {
  CloseBase();
  FFileName.clear();
  FEditor.setVisible(false);
}

void TNoteBaseSession::ReloadCurrentNote() {
  const int32_t current = FSwitch.CurrentPosition();
  if (!FOpen || current < 1 || FEditor.Modified() || FSwitch.CurrentUnsaved()) return;
  // Entering the note again reads its record: leave to the top item first.
  if (FSwitch.SelectionChange(0, false)) FSwitch.SelectionChange(current, false);
}

}  // namespace qbx
