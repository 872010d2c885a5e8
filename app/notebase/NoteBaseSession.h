// NoteBaseSession: the open note base behind the main window. It owns the
// database component Database1 and the table components Table1 .. Table4 on
// "data", "config", "attach" and "icons", the note switch's records on them
// and the switch itself, and answers the window's TNoteBaseLink calls:
// opening a base fills the tree and makes the stored current note current;
// saving and closing go through the switch.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QMetaObject>
#include <QObject>
#include <QString>

#include "app/notebase/NodeIconList.h"
#include "app/notebase/NodeIcons.h"
#include "app/notebase/NoteBaseMaintenance.h"
#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/notebase/NoteSwitch.h"
#include "app/notebase/NoteTreeEditor.h"
#include "app/shell/NoteBase.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qbx {

class TNoteEditor;

// What the session asks of the main window.
struct TNoteBaseSessionHooks {
  std::function<void(int)> ShowInfoMsg;
  std::function<void(int)> HideInfoMsg;
  std::function<int32_t()> TreeWidth;
  std::function<void(int32_t)> SetTreeWidth;
  // Switches the editor and the editing commands on or off; unset, only the
  // editor itself is switched.
  std::function<void(bool)> EnableEditor;
  // The current note's document could not be stored: what to do with it.
  // Asked from the event loop, never inside a note switch.
  std::function<TUnsavedChoice()> AskUnsaved;
  // Offers Text, the unsaved note's text, to be kept as a file; false when
  // no file was written.
  std::function<bool(const QString& Text)> SaveUnsavedText;
  // The window's read-only mode: entered by the session (a base stored or
  // opened read-only, a file that can only be read, a failed write), with
  // info message 10 when ShowMessage says so. The window's mode calls back
  // SetReadOnly. While unset the session keeps the mode itself.
  std::function<void(bool ShowMessage)> EnterReadOnlyMode;
  // The base's file vanished and the base was closed: the window goes back
  // to the state without a base.
  std::function<void()> BaseClosed;
  // Events of Database1 and "data": "data" was closed; a repair, compaction
  // or change of password ended; the percentage of a long operation.
  std::function<void()> DataClosed;
  std::function<void()> LongOperationEnded;
  std::function<void(int32_t Percent)> Progress;
  // Database1's password event: sets Password and Continue to try again.
  std::function<void(std::string& Password, bool& Continue)> Password;
  // The history of visited notes moved (a switch, Back, Forward, a load):
  // the window updates its Back and Forward items.
  std::function<void()> HistoryChanged;
  // Whether a failed opening shows no info message 6 (a password prompt
  // ran and reports for itself).
  std::function<bool()> QuietOpenFailure;
  // A repair's failed rebuild of the file: its log in an error box.
  std::function<void(const std::string& Log)> ShowError;
  // A repair ran: the start-up switch /repair is cleared.
  std::function<void()> RepairRan;
  // A note was shown (Att: its record's flag) or none is: the attachments
  // panel follows.
  std::function<void(bool Att)> NoteShown;
  // Whether a search walks through the notes: the switch then stores no
  // caret of the note it leaves.
  std::function<bool()> SearchWalking;
  // The window's part in editing the tree (the panel, Delete's question,
  // the moving flag, the settings and texts of a new note); the session
  // sets read-only mode, the loss check, the info messages and the history.
  TTreeEditHooks TreeEdit;
  // The progress window of a repair, a compaction or an upgrade, with
  // language text TextId at 0, and closed again.
  std::function<void(int32_t TextId)> ShowProgress;
  std::function<void()> CloseProgress;
  // The custom icons of the icon list changed.
  std::function<void()> UserIconsChanged;
};

class TNoteBaseSession : public TNoteBaseLink {
public:
  // Tree and Editor: the window's (not owned; they outlive the session).
  TNoteBaseSession(QTreeWidget& Tree, TNoteEditor& Editor, TNoteBaseSessionHooks Hooks);
  ~TNoteBaseSession() override;

  // With Repair the file is repaired first (RepairBase: the progress
  // window, the rebuild and the engine's repair, the attachments brought in
  // line); a repair of the base that is open keeps its password. A repair
  // that raises is reported through ShowError and the opening goes on.
  bool OpenBase(const std::string& FileName, bool ReadOnly, bool Repair) override;
  // New: FileName made a new empty base (built beside it and renamed over
  // it when complete) and opened; raises when it could not be made, the
  // base then closed.
  void CreateNewBase(const std::string& FileName) override;
  bool OpenedElsewhere() const override { return FOpenedElsewhere; }
  // The components read-only or writable; entering raises when a component
  // refuses, leaving ignores failures.
  void SetReadOnly(bool On) override;
  // Stores the read-only mode in "config" (a failed write is ignored) and
  // flushes; raises when the flush or making "config" read-only again fails.
  void StoreReadOnly(bool On) override;
  // A database operation failed: 13 while the file exists, else 14 and the
  // base is closed.
  void CheckDatabaseLost() override;
  bool IsOpen() const override { return FOpen; }
  // The base being opened or open; kept after a failed opening until
  // DropBase, so that a locked start can open it again.
  std::string FileName() const override { return FFileName; }
  bool HasUnsavedNote() const override;
  // Both raise when the write failed or the user chose to stay on the note.
  void SaveCurrentNote() override;
  bool RetryUnsavedNote() override;
  bool ResolveUnsavedNote(bool SaveToFile) override;
  void SaveBaseState() override;
  bool SaveCommand() override;
  void CloseBase() override;
  // The open base was opened with a password.
  bool HasPassword() const override;
  bool IsReadOnly() const override { return FReadOnly; }
  void FlushBuffers() override;
  void CloseForLock() override;
  bool ReopenTables() override;
  void DropBase() override;
  void ReloadCurrentNote() override;
  void CompactBase() override;
  TBaseFigures Figures() override;
  TBaseProperties Properties() override;
  // A failed restructure closes the base here, its name forgotten; the
  // window then goes back to the state without a base.
  TPropertiesResult ApplyProperties(const TBasePropertiesRequest& Request, const TBasePropertiesHooks& Hooks) override;
  // The base, or the focused note's branch, copied into FileName.
  bool CopyBaseToFile(const std::string& FileName, bool Branch) override;
  bool ExportRange(bool Several, bool Branch, int32_t& First, int32_t& Last) override;
  TExportNote ReadExportNote(int32_t Position) override;
  // The current note and the base state are stored and the buffers flushed
  // first; the imported icons join the icon list at the next opening.
  bool ImportBase(const std::string& FileName) override;

  void AddNode(bool AsSibling) override;
  void DeleteNode() override;
  void MoveNodeUp() override;
  void MoveNodeDown() override;
  void RenameNode() override;
  const TNodeIconList* IconList() const override { return &FIconList; }
  TNodeIcons* CustomIcons() override { return &FNodeIcons; }
  bool IconsTableOpen() const override { return FOpen && FTable4.GetActive(); }
  bool IconsTableReadOnly() const override { return FReadOnly || FTable4.GetReadOnly(); }
  void UpdateBase() override { FTreeEditor->UpdateBase(); }
  bool ApplyDefaultStyleToAll() override { return FTreeEditor->ApplyDefaultStyleToAll(); }
  bool AttachmentTables(TNoteBaseComponents& Base) override {
    Base = Components();
    return FOpen;
  }
  std::vector<uint8_t> ReadNoteData(int32_t Position) override;
  std::vector<TNoteRow> ReadNoteRows() override;
  int32_t CurrentNoteTag() const override { return FSwitch.NoNoteLoaded() ? 0 : FSwitch.CurrentTag(); }

  bool HistoryStep(bool Forward) override;
  void HistoryButtons(bool& Back, bool& Forward) const override;
  bool GoToNodeByTag(int32_t Tag, const std::string& Anchor) override;

  TNoteSwitch& Switch() { return FSwitch; }
  TNoteTreeEditor& TreeEditor() { return *FTreeEditor; }
  TNoteBaseComponents Components();
  // The node-icon image list (the built-in icons, then the base's custom
  // ones) that the tree draws from, and the custom icons of "icons".
  const TNodeIconList& NodeIconList() const { return FIconList; }
  TNodeIcons& NodeIcons() { return FNodeIcons; }

private:
  TNoteSwitchHooks SwitchHooks();
  TTreeEditHooks TreeEditHooks();
  TBaseMaintenanceHooks MaintenanceHooks();
  TNodeIconsHooks NodeIconsHooks();
  std::unique_ptr<TNodeIconDelegate> InstallIconDelegate();
  void AssignDatabaseEvents();
  void EnterReadOnlyMode(bool ShowMessage);
  // The file is gone: closed, its name forgotten, the window told.
  void LoseBase();
  void LoadTree();
  void CloseTables();
  // The repair before an opening: connected (asking for the password as an
  // opening does) so that the component holds the file's settings, then
  // repaired; false when the base could not be connected.
  bool RepairBeforeOpening();
  void Show(int N) const;
  // A switch away from an unsaved note was refused: once the switch is over,
  // the user is asked what to do with it, and unless they stay the tree
  // moves on to Target.
  void QueueUnsavedQuestion(int32_t Target);
  void AskAboutUnsaved(int32_t Target);
  bool OfferText(const QString& Text);
  // Whether the base file still exists. When it is gone: message 14, an
  // edited note's text offered as a file, the base closed; Kept tells
  // whether nothing edited was lost.
  bool BaseFilePresent(bool& Kept);
  void ItemExpandChanged(const QTreeWidgetItem& Item);
  // Selects the current note's item again (the top item without one),
  // without running a switch.
  void ShowCurrentNoteItem();

  QTreeWidget& FTree;    // not owned
  TNoteEditor& FEditor;  // not owned
  TNoteBaseSessionHooks FHooks;
  kdr::TKDRDatabase FDatabase1;
  kdr::TKDRTable FTable1, FTable2, FTable3, FTable4;
  TTableNoteRecords FRecords;
  TNoteSwitch FSwitch;
  TNodeIconList FIconList;
  TNodeIcons FNodeIcons;
  // Installed on the tree while the session lives, before the tree editor
  // connects to the tree's delegate.
  std::unique_ptr<TNodeIconDelegate> FIconDelegate;
  std::unique_ptr<TNoteTreeEditor> FTreeEditor;
  QMetaObject::Connection FSelection, FExpanded, FCollapsed;
  // Context of the calls queued to the event loop: they end with the session.
  std::unique_ptr<QObject> FQueued;
  int32_t FSwitchTarget = -1;  // the position the running tree switch goes to
  bool FQuestionQueued = false;
  bool FLoadingTree = false;
  std::string FFileName;
  bool FOpen = false;
  bool FReadOnly = false;
  bool FOpenedElsewhere = false;
};

}  // namespace qbx
