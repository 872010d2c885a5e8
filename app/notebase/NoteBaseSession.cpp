// NoteBaseSession: opening, saving and closing the note base behind the
// main window.
#include "app/notebase/NoteBaseSession.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <QTreeWidget>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"
#include "app/notebase/NoteBaseCopy.h"
#include "app/notebase/NoteBaseImport.h"
#include "app/notebase/NoteBaseLife.h"
#include "app/notebase/NoteBaseProperties.h"
#include "app/notebase/NoteSubtree.h"
#include "app/notebase/NoteTreeWidget.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "platform/DateTime.h"

namespace qbx {

namespace {

// Joins the four table components to the database component; it is a name inside the engine's
// session, not the file name, and stays the same for whichever base is open.
constexpr const char* kDatabaseName = "Quillbox";

}  // namespace

// The hook builders called here mostly wrap this in closures that run later, but TreeEditHooks
// copies FHooks.TreeEdit at once, so FHooks has to be declared before FTreeEditor. The tables,
// too, must precede the members that receive them, since members are initialised in the order of
// declaration. The three connections are kept for the destructor to cut.
TNoteBaseSession::TNoteBaseSession(QTreeWidget& Tree, TNoteEditor& Editor, TNoteBaseSessionHooks Hooks)
    : FTree(Tree),
      FEditor(Editor),
      FHooks(std::move(Hooks)),
      FRecords(Components()),
      FSwitch(Editor, SwitchHooks()),
      FNodeIcons(FTable4, FIconList, NodeIconsHooks()),
      FIconDelegate(InstallIconDelegate()),
      FTreeEditor(std::make_unique<TNoteTreeEditor>(Tree, FSwitch, Components(), TreeEditHooks())),
      FQueued(std::make_unique<QObject>()) {
  NameBaseComponents(Components(), kDatabaseName);
  AssignDatabaseEvents();
  // An expand or collapse of a note is stored in its record's "Exp"; the top
  // item stays open.
  FExpanded = QObject::connect(&FTree, &QTreeWidget::itemExpanded, &FTree,
                               [this](QTreeWidgetItem* Item) { ItemExpandChanged(*Item); });
  // With a base open, collapsing the top item is undone on the spot and nothing is stored for it.
  // Once FOpen is false the items may collapse freely.
  FCollapsed = QObject::connect(&FTree, &QTreeWidget::itemCollapsed, &FTree, [this](QTreeWidgetItem* Item) {
    if (FOpen && !Item->parent()) {
      Item->setExpanded(true);
      return;
    }
    ItemExpandChanged(*Item);
  });
  // FSwitchTarget holds the wanted position only while the switch runs; the AskUnsaved hook reads
  // it to know where the user was going, and -1 means that no switch is running. When the switch
  // is refused, the tree's selection is moved back to the note still loaded.
  FSelection = QObject::connect(&FTree, &QTreeWidget::currentItemChanged, &FTree, [this](QTreeWidgetItem* Item) {
    if (!FOpen || !Item) return;
    FSwitchTarget = PositionOf(*Item);
    const bool switched = FSwitch.SelectionChange(FSwitchTarget);
    FSwitchTarget = -1;
    if (!switched) ShowCurrentNoteItem();
    if (FHooks.HistoryChanged) FHooks.HistoryChanged();
  });
}

void TNoteBaseSession::ShowCurrentNoteItem() {
  // The note being left stays: the tree shows it again.
  QTreeWidgetItem* back = ItemAtListIndex(FTree, FSwitch.CurrentPosition() > 0 ? FSwitch.CurrentPosition() : 0);
  if (back && back != FTree.currentItem()) {
    // Without the block, setting the item would emit currentItemChanged and start another switch
    // from within the handling of the refused one.
    const QSignalBlocker block(&FTree);
    FTree.setCurrentItem(back);
  }
}

// Moves the history first, then the tree, then the editor. The tree's signal is blocked, so the
// switch is called directly with false as its second argument, where the selection handler passes
// none. Returns whether the note was really changed.
bool TNoteBaseSession::HistoryStep(bool Forward) {
  if (!FOpen) return false;
  TNoteHistory& history = FSwitch.History();
  const int32_t before = history.Current();
  const int32_t position = Forward ? history.Forward() : history.Back();
  bool switched = false;
  if (QTreeWidgetItem* item = ItemAtListIndex(FTree, position)) {
    {
      const QSignalBlocker quiet(&FTree);
      FTree.setCurrentItem(item);
    }
    FTree.scrollToItem(item);
    FSwitchTarget = position;
    switched = FSwitch.SelectionChange(position, false);
    FSwitchTarget = -1;
    if (switched) {
      if (FEditor.isVisible()) FEditor.setFocus();
    } else {
      // The note could not be left: the history stays where it was, so that
      // the same step can be taken again.
      ShowCurrentNoteItem();
      // Only a step that changed the current entry is taken back, with the opposite step; undoing
      // one that had no effect would itself move the history.
      if (history.Current() != before) Forward ? history.Back() : history.Forward();
    }
  }
  if (FHooks.HistoryChanged) FHooks.HistoryChanged();
  return switched;
}

// Both arguments are read as well as written: their incoming values are handed to the history, so
// the caller must set them before the call. With no base open both become false.
void TNoteBaseSession::HistoryButtons(bool& Back, bool& Forward) const {
  if (!FOpen) {
    Back = Forward = false;
    return;
  }
  const TNoteHistory& history = FSwitch.History();
  Back = history.BackEnabled(Back);
  Forward = history.ForwardEnabled(Forward);
}

std::vector<uint8_t> TNoteBaseSession::ReadNoteData(int32_t Position) {
  if (!FOpen) return {};
  // Reading a note by position uses the cursor of FTable1, which ExportRange relies on for its
  // single note; the guard therefore spans the read.
  TCursorReturn restore(FTable1);
  return FRecords.ReadNote(Position).Data;
}

std::vector<TNoteRow> TNoteBaseSession::ReadNoteRows() {
  std::vector<TNoteRow> rows;
  if (!FOpen) return rows;
  TCursorReturn restore(FTable1);
  const TNoteRowReader next = DataTableRows(FTable1);
  // One row object is reused for the whole walk, and next returning false ends it.
  for (TNoteRow row; next(row);) rows.push_back(row);
  return rows;
}

bool TNoteBaseSession::GoToNodeByTag(int32_t Tag, const std::string& Anchor) {
  if (!FOpen) return false;
  const bool went = qbx::GoToNodeByTag(FTree, FSwitch, FRecords, FEditor, Tag, Anchor);
  if (FHooks.HistoryChanged) FHooks.HistoryChanged();
  return went;
}

// CloseTables is used instead of CloseBase, so the tree's items and the editor's text are not
// touched here. The signals are cut before the tables close, because the tree may go on emitting
// after this object is gone.
TNoteBaseSession::~TNoteBaseSession() {
  // The tree may outlive the icon list its delegate draws from.
  if (FTree.itemDelegate() == FIconDelegate.get()) FTree.setItemDelegate(new QStyledItemDelegate(&FTree));
  QObject::disconnect(FSelection);
  QObject::disconnect(FExpanded);
  QObject::disconnect(FCollapsed);
  CloseTables();
}

// Called from the initialiser list, so FTree and FIconList must be ready by then. Qt does not take
// ownership of a delegate that is set on a view; the returned pointer keeps it alive, which is why
// it gets no parent.
std::unique_ptr<TNodeIconDelegate> TNoteBaseSession::InstallIconDelegate() {
  auto delegate = std::make_unique<TNodeIconDelegate>(FIconList, nullptr);
  FTree.setItemDelegate(delegate.get());
  FTree.setIconSize(QSize(kNodeIconSize, kNodeIconSize));
  return delegate;
}

TNodeIconsHooks TNoteBaseSession::NodeIconsHooks() {
  TNodeIconsHooks h;
  h.ShowInfoMsg = [this](int N) { Show(N); };
  h.FlushBuffers = [this] { FlushBuffers(); };
  h.UserIconsChanged = [this] {
    if (FHooks.UserIconsChanged) FHooks.UserIconsChanged();
    FTree.viewport()->update();
  };
  h.DatabaseFailed = [this] { CheckDatabaseLost(); };
  return h;
}

bool TNoteBaseSession::HasPassword() const { return FOpen && !FDatabase1.GetPassword().empty(); }

void TNoteBaseSession::AssignDatabaseEvents() {
  // Without a Password hook both arguments stay as the engine passed them.
  FDatabase1.OnPassword = [this](plat::TComponent*, std::string& Password, bool& Continue) {
    if (FHooks.Password) FHooks.Password(Password, Continue);
  };
  FTable1.AfterClose = [this](plat::TDataSet*) {
    if (FHooks.DataClosed) FHooks.DataClosed();
  };
  auto ended = [this](plat::TComponent*) {
    if (FHooks.LongOperationEnded) FHooks.LongOperationEnded();
  };
  FDatabase1.AfterRepair = ended;
  FDatabase1.AfterCompact = ended;
  FDatabase1.AfterChangePassword = ended;
  // Assigned, even doing nothing, they keep the engine's own wait window away.
  FDatabase1.BeforeChangeDatabaseSettings = [](plat::TComponent*) {};
  FDatabase1.AfterChangeDatabaseSettings = [](plat::TComponent*) {};
  auto progress = [this](plat::TComponent*, int32_t Percent, bool&) {
    if (FHooks.Progress) FHooks.Progress(Percent);
  };
  FDatabase1.OnRepairProgress = progress;
  FDatabase1.OnCompactProgress = progress;
  FDatabase1.OnChangePasswordProgress = progress;
  FTable1.OnRestructureProgress = progress;
  // Unlike the other progress events this one sets Continue itself, so a change of the database
  // settings is not stopped from here.
  FDatabase1.OnChangeDatabaseSettingsProgress = [this](plat::TComponent*, int32_t Percent, bool& Continue) {
    if (FHooks.Progress) FHooks.Progress(Percent);
    Continue = true;
  };
}

// Hands out addresses of members, so the result must not outlive the session. The order follows
// TNoteBaseComponents: FTable1 is "data", FTable2 "config", FTable3 "attach" and FTable4 "icons".
TNoteBaseComponents TNoteBaseSession::Components() { return {&FDatabase1, &FTable1, &FTable2, &FTable3, &FTable4}; }

void TNoteBaseSession::Show(int N) const {
  if (FHooks.ShowInfoMsg) FHooks.ShowInfoMsg(N);
}

TNoteSwitchHooks TNoteBaseSession::SwitchHooks() {
  TNoteSwitchHooks h;
  h.ReadOnlyMode = [this] { return FReadOnly; };
  // The switch shows info message 10 itself.
  h.EnterReadOnlyMode = [this] { EnterReadOnlyMode(false); };
  h.ShowInfoMsg = [this](int N) { Show(N); };
  h.HideInfoMsg = [this](int N) {
    if (FHooks.HideInfoMsg) FHooks.HideInfoMsg(N);
  };
  h.CheckDatabaseLost = [this] { CheckDatabaseLost(); };
  h.ShowAttachmentItem = [this](bool Att) {
    if (FHooks.NoteShown) FHooks.NoteShown(Att);
  };
  h.SearchRunning = [this] { return FHooks.SearchWalking && FHooks.SearchWalking(); };
  h.CloseLostBase = [this] { LoseBase(); };
  h.EnableEditor = [this](bool On) {
    if (FHooks.EnableEditor)
      FHooks.EnableEditor(On);
    else
      FEditor.EnableEditor(On, FReadOnly);
  };
  // The question about a note that cannot be stored waits for the end of
  // the switch; meanwhile the note stays current.
  h.AskUnsaved = [this] {
    // Position 0, the top item, is a valid target; only -1 is left out, as then there is nowhere
    // to go on to after the question.
    if (FSwitchTarget >= 0) QueueUnsavedQuestion(FSwitchTarget);
    return TUnsavedChoice::Stay;
  };
  // The base file vanished: the editor is cleared right after, so its text
  // is taken now and offered once the switch is over.
  h.OfferUnsavedAsFile = [this] {
    // The text is copied into the closure at once. FQueued serves as the context object: when it
    // is destroyed with the session, Qt drops the pending call, which would otherwise use a
    // dangling this.
    QMetaObject::invokeMethod(
        FQueued.get(), [this, text = FEditor.toPlainText()] { OfferText(text); }, Qt::QueuedConnection);
  };
  return h;
}

// Starts from the window's own hooks and overwrites those the session answers itself, so whatever
// the window put there is lost. ShiftState is the exception: it is filled only when the window
// left it empty.
TTreeEditHooks TNoteBaseSession::TreeEditHooks() {
  TTreeEditHooks h = FHooks.TreeEdit;
  h.ReadOnlyMode = [this] { return FReadOnly; };
  h.CheckDatabaseLost = [this] { CheckDatabaseLost(); };
  h.ShowInfoMsg = [this](int N) { Show(N); };
  h.HideInfoMsg = [this](int N) {
    if (FHooks.HideInfoMsg) FHooks.HideInfoMsg(N);
  };
  h.HistoryChanged = [this] {
    if (FHooks.HistoryChanged) FHooks.HistoryChanged();
  };
  if (!h.ShiftState) h.ShiftState = GetShiftState;
  return h;
}

void TNoteBaseSession::AddNode(bool AsSibling) {
  if (FOpen) FTreeEditor->AddNode(AsSibling);
}

void TNoteBaseSession::DeleteNode() {
  if (FOpen) FTreeEditor->DeleteClick();
}

void TNoteBaseSession::MoveNodeUp() {
  if (FOpen) FTreeEditor->MoveUp();
}

void TNoteBaseSession::MoveNodeDown() {
  if (FOpen) FTreeEditor->MoveDown();
}

void TNoteBaseSession::RenameNode() {
  if (FOpen) FTreeEditor->Rename();
}

// ShowError and the three hooks after it are copied as they are and may be empty, whereas
// ShowInfoMsg is always callable and looks for the window's hook when it is called.
TBaseMaintenanceHooks TNoteBaseSession::MaintenanceHooks() {
  TBaseMaintenanceHooks h;
  h.ShowInfoMsg = [this](int N) { Show(N); };
  h.ShowError = FHooks.ShowError;
  h.RepairRan = FHooks.RepairRan;
  h.ShowProgress = FHooks.ShowProgress;
  h.CloseProgress = FHooks.CloseProgress;
  return h;
}

// A window hook takes over the whole change, message included, and nothing below it runs. Without
// one, a component that refuses the setting does not keep the session from counting as read-only.
void TNoteBaseSession::EnterReadOnlyMode(bool ShowMessage) {
  if (FHooks.EnterReadOnlyMode) {
    FHooks.EnterReadOnlyMode(ShowMessage);
    return;
  }
  try {
    SetReadOnly(true);
  } catch (const std::exception&) {
    FReadOnly = true;
  }
  if (ShowMessage) Show(10);
}

// The two directions treat errors differently. Turning the mode on lets an exception through, with
// FReadOnly already set; turning it off tries the database and each table separately, so that one
// refusing component does not keep the others read-only.
void TNoteBaseSession::SetReadOnly(bool On) {
  FReadOnly = On;
  kdr::TKDRDataSet* tables[] = {&FTable1, &FTable2, &FTable3, &FTable4};
  if (On) {
    FDatabase1.SetReadOnly(true);
    for (kdr::TKDRDataSet* t : tables) t->SetReadOnly(true);
    return;
  }
  try {
    FDatabase1.SetReadOnly(false);
  } catch (const std::exception&) {
  }
  for (kdr::TKDRDataSet* t : tables) {
    try {
      t->SetReadOnly(false);
    } catch (const std::exception&) {
    }
  }
}

// Writes the flag into the "config" record and leaves FReadOnly alone. The database and FTable2
// are made writable for the moment of the write, since the base may be in read-only mode when the
// flag is to be cleared.
void TNoteBaseSession::StoreReadOnly(bool On) {
  if (!FOpen || !FTable2.GetActive()) return;
  try {
    FDatabase1.SetReadOnly(false);
    FTable2.SetReadOnly(false);
    FTable2.First();
    FTable2.Edit();
    FTable2.FieldByName("ReadOnly")->SetAsBoolean(On);
    FTable2.Post();
  } catch (const std::exception&) {
    try {
      // Ends the edit a failed write may have left pending, so that the table is not stuck in edit
      // state.
      FTable2.Cancel();
    } catch (const std::exception&) {
    }
  }
  // The record is flushed before read-only is set again, while the database still accepts writes.
  FDatabase1.FlushBuffers();
  if (On) {
    FDatabase1.SetReadOnly(true);
    FTable2.SetReadOnly(true);
  }
}

void TNoteBaseSession::CheckDatabaseLost() {
  // The qualifier is needed: without it the name would find this method, not the free function
  // that examines the file. Any answer but blDamaged goes on to message 14 and the closing of the
  // base.
  if (qbx::CheckDatabaseLost(FFileName) == TBaseLoss::blDamaged) {
    // Reported; the base is not written to any more, so that the damage
    // spreads no further, and message 13 stays on the bar.
    Show(13);
    EnterReadOnlyMode(false);
    return;
  }
  Show(14);
  LoseBase();
}

// CloseBase keeps the file name, so it is cleared here, which makes a later ReopenTables return
// false. BaseClosed comes last, when the session already shows no base.
void TNoteBaseSession::LoseBase() {
  CloseBase();
  FFileName.clear();
  FDatabase1.SetDatabaseFileName("");
  if (FHooks.BaseClosed) FHooks.BaseClosed();
}

void TNoteBaseSession::CreateNewBase(const std::string& FileName) {
  CloseBase();
  // Cleared before FileName is used, so a caller must not pass a reference to FFileName itself.
  // After a failed creation the session has no base at all, not the previous one.
  FFileName.clear();
  // The components are reused, and a previous read-only base may have left them unwritable.
  SetReadOnly(false);
  try {
    CreateBaseFile(Components(), FileName);
  } catch (...) {
    CloseTables();
    throw;
  }
  FFileName = FileName;
  // Set only after the creation succeeded; LoadTree then needs FFileName for the top item's
  // caption and the records for showing a note.
  FOpen = true;
  FOpenedElsewhere = false;
  FSwitch.SetRecords(&FRecords);
  LoadTree();
}

// The previous base is closed before the new one is tried, so a failure leaves nothing open.
// FFileName keeps the new name even then, which lets ReopenTables try the same file again.
bool TNoteBaseSession::OpenBase(const std::string& FileName, bool ReadOnly, bool Repair) {
  // The repair of the open base runs without asking for its password again.
  const std::string password = Repair && FOpen && FileName == FFileName ? FDatabase1.GetPassword() : std::string();
  // Empties the component's password, so the copy for a repair has to be taken before this line.
  CloseBase();
  FFileName = FileName;
  FDatabase1.SetDatabaseFileName(FileName);
  // Only the flag takes over the caller's wish at this point. The components stay writable until
  // the tables are open, and EnterReadOnlyMode further down makes them read-only.
  SetReadOnly(false);
  FReadOnly = ReadOnly;
  FDatabase1.SetPassword(password);
  TBaseOpening opening;
  try {
    // Thrown inside the try on purpose: a failed connection, an exception from the opening and a
    // result that is not Opened all end in the one failure branch below.
    if (Repair && !RepairBeforeOpening()) throw std::runtime_error("the base could not be connected for its repair");
    opening = OpenBaseTables(Components(), ReadOnly, MaintenanceHooks());
  } catch (const std::exception& e) {
    opening.Opened = false;
    opening.Error = e.what();
  }
  if (!opening.Opened) {
    CloseTables();
    if (!FHooks.QuietOpenFailure || !FHooks.QuietOpenFailure()) Show(6);
    return false;
  }
  FOpen = true;
  FOpenedElsewhere = opening.OtherInstance;
  if (opening.OtherInstance) Show(25);
  // Read-only mode the caller asked for is entered without a message; one forced by the file is
  // announced with message 10. Damage is handled after both, so its message 13 is the last of them
  // shown.
  if (ReadOnly) {
    EnterReadOnlyMode(false);
  } else if (opening.ReadOnlyFile) {
    EnterReadOnlyMode(true);
  }
  if (opening.Damaged) {
    EnterReadOnlyMode(false);
    Show(13);
  }
  FSwitch.SetRecords(&FRecords);
  LoadTree();
  return true;
}

// False means only that the database could not be connected. A repair that throws is reported and
// the opening is still attempted, as the tables may be readable all the same.
bool TNoteBaseSession::RepairBeforeOpening() {
  try {
    FDatabase1.Open();
  } catch (const std::exception&) {
    return false;
  }
  try {
    qbx::RepairBase(Components(), MaintenanceHooks());
  } catch (const std::exception& e) {
    if (FHooks.CloseProgress) FHooks.CloseProgress();
    if (FHooks.ShowError) FHooks.ShowError(e.what());
  }
  // The opening connects again, with the password the repair kept.
  CloseTables();
  return true;
}

void TNoteBaseSession::CompactBase() {
  if (!FOpen) return;
  qbx::CompactBase(Components(), MaintenanceHooks());
}

TBaseProperties TNoteBaseSession::Properties() {
  if (!FOpen) return {};
  return ReadBaseProperties(Components());
}

TPropertiesResult TNoteBaseSession::ApplyProperties(const TBasePropertiesRequest& Request,
                                                    const TBasePropertiesHooks& Hooks) {
  if (!FOpen || FReadOnly) return TPropertiesResult::prUnchanged;
  const TPropertiesResult result = ApplyBaseProperties(Components(), Request, Hooks);
  // ApplyBaseProperties has closed the base by itself in this case; CloseBase brings the switch,
  // the tree and the editor in line with that, and the name is forgotten.
  if (result == TPropertiesResult::prBaseClosed) {
    CloseBase();
    FFileName.clear();
  }
  return result;
}

// Each figure is gathered on its own, so that one failing leaves its default and the rest are
// still filled in. Only the note count marks a failure, with -1, since 0 is a proper count.
TBaseFigures TNoteBaseSession::Figures() {
  TBaseFigures f;
  if (!FOpen) return f;
  try {
    f.Nodes = FTable1.GetRecordCount();
  } catch (const std::exception&) {
    f.Nodes = -1;
  }
  if (const kdr::TKDRAdvFieldDef* data = FTable1.GetActive() ? FTable1.GetAdvFieldDefs().Find("Data") : nullptr)
    f.Compression = data->GetBLOBCompressionMode();
  for (auto [table, count] : {std::pair{&FTable3, &f.Attachments}, std::pair{&FTable4, &f.Icons}}) {
    try {
      if (table->GetActive()) *count = table->GetRecordCount();
    } catch (const std::exception&) {
    }
  }
  std::error_code error;
  // The overload with an error code does not throw when the file cannot be examined; the size then
  // keeps its default.
  const auto size = std::filesystem::file_size(FFileName, error);
  if (!error) f.FileSize = static_cast<int64_t>(size);
  try {
    if (FTable2.GetActive() && !FTable2.GetEOF()) {
      plat::TField* modified = FTable2.FindField("Modified");
      if (modified && !modified->IsNull()) {
        f.Modified = modified->GetAsDateTime();
        f.HasModified = true;
      }
    }
  } catch (const std::exception&) {
  }
  f.MaxUsers = FDatabase1.GetMaxConnections();
  // A cipher is given only for a connected base with a password; otherwise the default stays.
  if (FDatabase1.GetConnected() && !FDatabase1.GetPassword().empty())
    f.Cipher = static_cast<int32_t>(FDatabase1.GetCryptoAlgorithm());
  return f;
}

void TNoteBaseSession::ItemExpandChanged(const QTreeWidgetItem& Item) {
  if (!FOpen || FLoadingTree) return;
  // A state that cannot be stored is only a look; the tree shows it anyway.
  StoreExpanded(FRecords, Item, false, FReadOnly);
}

// Fills the tree from "data" and brings back the stored state from "config". When "config" is not
// open the state is passed as null, so a base with a damaged support table still shows its notes.
// FFileName, the open tables and the switch's records must be set before the call.
void TNoteBaseSession::LoadTree() {
  // The load opens the stored branches itself; nothing is written back.
  kdr::TFlagGuard loading(FLoadingTree, true);
  TBaseState state;
  const bool haveState = FTable2.GetActive();
  if (haveState) state = ReadBaseState(FTable2);
  TNoteItemStyle top;
  top.Caption = TopItemCaption(FFileName);
  top.Expanded = true;
  TLoadTreeHooks hooks;
  hooks.ShowInfoMsg = [this](int N) { Show(N); };
  hooks.HideInfoMsg = [this](int N) {
    if (FHooks.HideInfoMsg) FHooks.HideInfoMsg(N);
  };
  hooks.EnterReadOnlyMode = [this] { EnterReadOnlyMode(false); };
  hooks.SetTreeWidth = [this](int32_t W) {
    if (FHooks.SetTreeWidth) FHooks.SetTreeWidth(W);
  };
  const TNoteTreeModel model =
      qbx::LoadTree(FTree, FSwitch, DataTableRows(FTable1), top, haveState ? &state : nullptr, hooks);
  // Tells the tree editor which tags are taken; ImportBase later starts from this number and
  // raises it.
  FTreeEditor->SetLargestTag(model.LargestTag);
  FNodeIcons.LoadUserIcons();
  // Without a note to show, the base itself is focused, so that a first
  // note can be added under it.
  if (!FTree.currentItem() && FTree.topLevelItem(0)) {
    const QSignalBlocker quiet(&FTree);
    FTree.setCurrentItem(FTree.topLevelItem(0));
  }
  if (FHooks.HistoryChanged) FHooks.HistoryChanged();
}

bool TNoteBaseSession::HasUnsavedNote() const { return FOpen && FSwitch.CurrentUnsaved(); }

// A normal return means that nothing is left to lose: no base was open, the note was released, or
// the file was gone and its text was either unedited or saved elsewhere. Otherwise it throws, and
// the caller must not go on as if the note were stored.
void TNoteBaseSession::SaveCurrentNote() {
  if (!FOpen) return;
  // A base file deleted while open still takes writes, into a file that no
  // one can open again: the note would count as saved and be lost. As a
  // switch does, the save before Exit, locking or deactivation reports
  // message 14, offers an edited note's text as a file (at once: no switch
  // runs here) and closes the base.
  bool kept = true;
  if (!BaseFilePresent(kept)) {
    if (!kept) throw std::runtime_error("the current note was not stored: the base file is gone");
    return;
  }
  if (!FSwitch.ReleaseCurrentNote()) throw std::runtime_error("the current note was not stored");
}

// Returns true with nothing done while the file exists. Otherwise the base is closed before it
// returns, and Kept tells whether the text survived: an edited note whose offer is declined gives
// false, an unedited one gives true without any offer.
bool TNoteBaseSession::BaseFilePresent(bool& Kept) {
  Kept = true;
  if (FRecords.BaseFileExists()) return true;
  const bool edited = !FSwitch.NoNoteLoaded() && FEditor.Modified();
  // Taken before LoseBase, which clears the editor through CloseBase.
  const QString text = FEditor.toPlainText();
  Show(14);
  Kept = !edited || OfferText(text);
  LoseBase();
  return false;
}

bool TNoteBaseSession::SaveCommand() {
  if (!FOpen || FReadOnly) return false;
  bool kept = true;
  if (!BaseFilePresent(kept)) return false;
  return FSwitch.SaveCommand(FHooks.TreeWidth ? FHooks.TreeWidth() : 0);
}

bool TNoteBaseSession::RetryUnsavedNote() { return !FOpen || FSwitch.RetrySave(); }

// True means the way is free: there was nothing unsaved, or the note was dropped, after its text
// went to a file if that was wanted. When that file is not written, the note is kept and the
// result is false.
bool TNoteBaseSession::ResolveUnsavedNote(bool SaveToFile) {
  if (!FOpen || !FSwitch.CurrentUnsaved()) return true;
  if (SaveToFile && !OfferText(FEditor.toPlainText())) return false;
  FSwitch.DropUnsaved();
  return true;
}

bool TNoteBaseSession::OfferText(const QString& Text) { return FHooks.SaveUnsavedText && FHooks.SaveUnsavedText(Text); }

// Only one question waits at a time. If the user clicks notes 5 and then 8 before it is shown, the
// second call returns at once and the question goes on to note 5.
void TNoteBaseSession::QueueUnsavedQuestion(int32_t Target) {
  if (FQuestionQueued) return;
  FQuestionQueued = true;
  QMetaObject::invokeMethod(
      FQueued.get(), [this, Target] { AskAboutUnsaved(Target); }, Qt::QueuedConnection);
}

void TNoteBaseSession::AskAboutUnsaved(int32_t Target) {
  // Reset first, so that a switch refused while the question is on screen can queue a new one.
  FQuestionQueued = false;
  if (!FOpen || !FSwitch.CurrentUnsaved()) return;
  // The cause may have passed since the switch, a lock for example; a retry that succeeds goes on
  // to the target without asking.
  if (!FSwitch.RetrySave()) {
    const TUnsavedChoice choice = FHooks.AskUnsaved ? FHooks.AskUnsaved() : TUnsavedChoice::Stay;
    // The base may have been closed while the question was shown.
    if (choice == TUnsavedChoice::Stay || !FOpen) return;
    if (!ResolveUnsavedNote(choice == TUnsavedChoice::SaveToFile)) return;
  }
  // Signals are not blocked here: the change of selection runs the ordinary switch to the note the
  // user wanted. The item may be missing by now, in which case nothing moves.
  if (QTreeWidgetItem* item = ItemAtListIndex(FTree, Target)) FTree.setCurrentItem(item);
}

void TNoteBaseSession::SaveBaseState() {
  if (!FOpen) return;
  if (!FSwitch.SaveBaseState(FHooks.TreeWidth ? FHooks.TreeWidth() : 0))
    throw std::runtime_error("the base state was not stored");
}

// Closes the tables in reverse order and the database after them. Each has its own try, so that
// one failing to close does not leave the rest open.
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

// The switch loses its records and FOpen turns false before the tables close, so that handlers
// reached meanwhile find no base to work on. FFileName stays; callers that give the base up clear
// it themselves.
void TNoteBaseSession::CloseBase() {
  FSwitch.SetRecords(nullptr);
  const bool wasOpen = FOpen;
  FOpen = false;
  FOpenedElsewhere = false;
  CloseTables();
  FNodeIcons.ClearUserIcons();
  // The password is forgotten with the base.
  FDatabase1.SetPassword("");
  if (wasOpen) {
    // Clearing the tree changes its current item, which must not be taken for a selection by the
    // user. The tree and editor are emptied only if a base was open.
    const QSignalBlocker block(&FTree);
    FTree.clear();
    FEditor.clear();
    FEditor.SetModified(false);
  }
}

void TNoteBaseSession::FlushBuffers() {
  if (FOpen) FDatabase1.FlushBuffers();
}

// Keeps the name, and FReadOnly is not touched either, so ReopenTables can bring back the same
// base in the same mode. The password is gone, though, and has to be given again.
void TNoteBaseSession::CloseForLock() {
  const std::string name = FFileName;
  CloseBase();
  FFileName = name;
}

bool TNoteBaseSession::ReopenTables() {
  if (FFileName.empty()) return false;
  // FFileName is passed by reference and then assigned to itself inside OpenBase, so neither
  // OpenBase nor CloseBase may clear it before the opening is done.
  return OpenBase(FFileName, FReadOnly, false);
}

// Like LoseBase, but without telling the window through BaseClosed, and with the editor hidden.
void TNoteBaseSession::DropBase() {
  CloseBase();
  FFileName.clear();
  FDatabase1.SetDatabaseFileName("");
  FEditor.setVisible(false);
}

void TNoteBaseSession::ReloadCurrentNote() {
  const int32_t current = FSwitch.CurrentPosition();
  // Edits and unsaved text would be lost by reading the record again, so such a note is left
  // alone; a position below 1 has no record.
  if (!FOpen || current < 1 || FEditor.Modified() || FSwitch.CurrentUnsaved()) return;
  // Entering the note again reads its record: leave to the top item first.
  if (FSwitch.SelectionChange(0, false)) FSwitch.SelectionChange(current, false);
}

// A null branch copies the whole base. For a branch, the range runs from the focused note to the
// end of its subtree, and the top item, at position 0, is refused.
bool TNoteBaseSession::CopyBaseToFile(const std::string& FileName, bool Branch) {
  if (!FOpen) return false;
  if (!Branch) return qbx::CopyBaseToFile(FDatabase1, FileName, nullptr);
  // The focused note's branch; the top item has none.
  QTreeWidgetItem* item = FTree.currentItem();
  const int32_t first = item ? PositionOf(*item) : 0;
  if (first < 1) return false;
  const int32_t last = GetSubtreeEnd(FTable1, first);
  if (last < 0) CheckDatabaseLost();
  if (!FOpen) return false;
  TCopyBranch branch;
  try {
    branch = NoteBranch(FTable1, first, last);
  } catch (const std::exception&) {
    CheckDatabaseLost();
    return false;
  }
  return qbx::CopyBaseToFile(FDatabase1, FileName, &branch);
}

// Works out the inclusive range to export. With 10 notes, the focus on note 4 and its subtree
// ending at 6, a branch gives 4 to 6 and the whole base 1 to 10.
bool TNoteBaseSession::ExportRange(bool Several, bool Branch, int32_t& First, int32_t& Last) {
  if (!FOpen) return false;
  const int32_t count = FTable1.GetRecordCount();
  if (count < 1) return false;
  if (!Several) {
    // The single note comes from the cursor of FTable1, not from the tree's focus as the branch
    // does.
    First = Last = FTable1.GetRecNo();
    return First >= 1;
  }
  First = 1;
  Last = count;
  const QTreeWidgetItem* item = FTree.currentItem();
  const int32_t focused = item ? PositionOf(*item) : 0;
  if (!Branch || focused < 1) return true;
  const int32_t end = GetSubtreeEnd(FTable1, focused);
  if (end < 0) {
    CheckDatabaseLost();
    return false;
  }
  First = focused;
  // The range holds at least the focused note, even if the end reported lies before it.
  Last = std::max(focused, end);
  return true;
}

TExportNote TNoteBaseSession::ReadExportNote(int32_t Position) {
  std::vector<uint8_t> body;
  const TNoteRow row = ReadNoteRowAndBody(FTable1, Position, body);
  TExportNote note;
  note.Level = row.Level;
  note.Exp = row.Exp;
  note.Pic = row.Pic;
  note.Name = row.Name;
  note.FName = row.FName;
  // A note without a stored body gets the editor's default document; the same defaults serve the
  // reading of a stored one.
  note.Doc = body.empty() ? DefaultNoteDocument(FSwitch.EditorDefaults()) : ReadNoteStream(body, FSwitch.EditorDefaults());
  return note;
}

// Stores the open note and state, appends the other base's notes to the tables, then shows them in
// the tree. An exception from the import passes on, but only after the tree has caught up.
bool TNoteBaseSession::ImportBase(const std::string& FileName) {
  if (!FOpen || FReadOnly) return false;
  FSwitch.SaveNote();
  // A save that failed made the base read-only: nothing is added to it.
  if (FReadOnly) return false;
  // The import does not rest on the stored state: a failed write is ignored.
  FSwitch.SaveBaseStateDurably(FHooks.TreeWidth ? FHooks.TreeWidth() : 0);
  FDatabase1.FlushBuffers();

  TImportTopNote top;
  // Only the last part of the path becomes the caption: "/home/old.vqx" gives "old.vqx".
  top.Caption = std::filesystem::path(FileName).filename().string();
  if (FHooks.TreeEdit.TreeFont) top.Font = FHooks.TreeEdit.TreeFont();
  top.Time = plat::Now();
  int32_t maxTag = FTreeEditor->LargestTag();
  TImportedNotes notes;
  // The notes appended stay in the tree also when the import stops halfway.
  auto showNotes = [&] {
    // The larger of the two is taken, so the highest tag in use never goes down.
    FTreeEditor->SetLargestTag(std::max(maxTag, FTreeEditor->LargestTag()));
    QTreeWidgetItem* first = nullptr;
    {
      const QSignalBlocker quiet(&FTree);
      first = AppendNoteItems(FTree, notes.Rows, notes.Parents);
    }
    if (first) {
      FTree.scrollToItem(first);
      // The base has notes now.
      if (FHooks.HideInfoMsg) FHooks.HideInfoMsg(2);
    }
    // Swallowed because this also runs inside the catch below, where a new exception would replace
    // the import's own.
    try {
      FDatabase1.FlushBuffers();
    } catch (const std::exception&) {
    }
  };
  bool imported = false;
  try {
    imported = ImportNoteBase(Components(), FileName, top, maxTag, notes);
  } catch (...) {
    showNotes();
    throw;
  }
  showNotes();
  return imported;
}

}  // namespace qbx
