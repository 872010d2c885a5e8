// NoteBase: what the main window asks of the open note base at start, when
// the program is deactivated, locked and unlocked, and at exit. The note base
// itself (Database1 with Table1 .. Table4) binds to this; while nothing is
// bound the window runs without a base and these steps do not happen.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/export/ExportCommon.h"
#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteTree.h"

namespace qbx {

class TNodeIconList;
class TNodeIcons;

// What the Database menu shows of the open base.
struct TBaseFigures {
  int32_t Nodes = -1;        // records of "data"; -1 when it could not be read
  int32_t Compression = -1;  // compression mode of field "Data"; -1 when unknown
  int32_t Attachments = 0;   // records of "attach"; 0 when it cannot be read
  int32_t Icons = 0;         // records of "icons"; 0 when it cannot be read
  int64_t FileSize = -1;     // bytes of the base file; -1 when unknown
  bool HasModified = false;  // "Modified" of "config" could be read
  double Modified = 0;       // as a TDateTime
  int32_t MaxUsers = 0;      // the connection limit of the file
  int32_t Cipher = -1;       // the engine's cipher number; -1 without a password
};

// The open base's settings as the note base properties dialog shows them.
struct TBaseProperties {
  bool Connected = false;
  int32_t Cipher = -1;          // the engine's cipher number; -1 without a password
  int32_t CompressionLevel = 0;  // bzip2 mode of field "Data"; 0 without compression
  bool Exclusive = false;
  int32_t MaxConnections = 1;
  std::string Password;
};

// What the dialog asks of the base.
struct TBasePropertiesRequest {
  std::string Password;  // empty for no encryption
  int32_t Cipher = -1;   // the engine's cipher number; -1 for none
  int32_t CompressionLevel = 0;
  bool MultiUser = false;
  bool Exclusive = false;
};

// How an application of the properties ended: nothing to change; changed
// (the file rewritten and compacted); the restructure of the compression
// failed and the base was closed.
enum class TPropertiesResult { prUnchanged, prChanged, prBaseClosed };

// What the application of the properties asks of the dialog.
struct TBasePropertiesHooks {
  // A rewrite of the file starts: the dialog's bar at 0 instead of its buttons.
  std::function<void()> ShowBar;
  // The text of the step under way, a language text.
  std::function<void(int32_t TextId)> SetText;
  std::function<void(int)> ShowInfoMsg;
};

class TNoteBaseLink {
public:
  virtual ~TNoteBaseLink() = default;
  // Opens the base named by FileName (read-only, or repaired first, as the start-up flags say).
  virtual bool OpenBase(const std::string& FileName, bool ReadOnly, bool Repair) = 0;
  virtual bool IsOpen() const = 0;
  // Command New: makes FileName a new empty base and opens it; raises when
  // it could not be made (an existing file of that name is then kept).
  virtual void CreateNewBase(const std::string& FileName) = 0;
  // Whether another program had the base open when it was opened.
  virtual bool OpenedElsewhere() const = 0;
  // Read-only mode of the base's components; entering raises when a
  // component refuses.
  virtual void SetReadOnly(bool On) = 0;
  // The command ReadOnly: stores the mode in the base; raises when the base
  // could not be flushed or made read-only again.
  virtual void StoreReadOnly(bool On) = 0;
  // A database operation failed: reports a damaged base (13), or closes a
  // base whose file is gone (14).
  virtual void CheckDatabaseLost() = 0;
  // The open base's file name.
  virtual std::string FileName() const = 0;
  // Whether the current note has changes that are not stored yet.
  virtual bool HasUnsavedNote() const = 0;
  // The current note's caret and document into its record; the base's own state into "config".
  virtual void SaveCurrentNote() = 0;
  // A current note whose save failed: RetryUnsavedNote writes it once more
  // (true when it is stored now or nothing was unsaved); ResolveUnsavedNote
  // gives its changes up, first saving its text to a file when SaveToFile
  // says so (false when that file was not written: the note stays unsaved).
  virtual bool RetryUnsavedNote() { return !HasUnsavedNote(); }
  virtual bool ResolveUnsavedNote(bool /*SaveToFile*/) { return true; }
  virtual void SaveBaseState() = 0;
  // Ctrl+S: the current note (changed or not) and the base state into the
  // base, forced to disk; false when nothing was saved or a write failed.
  virtual bool SaveCommand() { return false; }
  virtual void CloseBase() = 0;
  // Whether the open base is protected by a password.
  virtual bool HasPassword() const = 0;
  virtual bool IsReadOnly() const = 0;
  // Writes the base's buffers to disk.
  virtual void FlushBuffers() = 0;
  // Locking: closes the base, forgets its password and clears the editor;
  // the file name stays, so that the tables can be opened again.
  virtual void CloseForLock() = 0;
  // Unlocking: opens the base's tables again, which asks for the password;
  // false when they could not be opened.
  virtual bool ReopenTables() = 0;
  // After a failed unlock: forgets the base's file name, hides and clears the editor.
  virtual void DropBase() = 0;
  // Back (Forward false) and Forward: one step through the history of
  // visited notes, selecting the note of the entry reached without
  // recording a visit; false when no note was entered.
  virtual bool HistoryStep(bool /*Forward*/) { return false; }
  // The enabling of Back and Forward from the history; both come in as they
  // are now, since some states leave them unchanged.
  virtual void HistoryButtons(bool& Back, bool& Forward) const { Back = Forward = false; }
  // Makes the note with stable number Tag current and shows its anchor
  // named Anchor (when not empty); false when no note has that number.
  virtual bool GoToNodeByTag(int32_t /*Tag*/, const std::string& /*Anchor*/) { return false; }
  // The tree's editing commands on the focused note: Add node (AsSibling)
  // and Add child, Delete (asks first), Up, Down and Rename in place.
  virtual void AddNode(bool /*AsSibling*/) {}
  virtual void DeleteNode() {}
  virtual void MoveNodeUp() {}
  virtual void MoveNodeDown() {}
  virtual void RenameNode() {}
  // Copies the open base into the new note base FileName: whole, or with
  // Branch the focused note and its subtree; true when the copy was made.
  virtual bool CopyBaseToFile(const std::string& /*FileName*/, bool /*Branch*/) { return false; }
  // ImportBase: the note base FileName appended to the open one as a new
  // branch under a new note at its end, named after the file; the tree
  // shows it expanded. False, with nothing changed, when the file could not
  // be opened (one asking for a password is never opened). Raises when
  // appending the notes failed; the notes appended until then stay.
  virtual bool ImportBase(const std::string& /*FileName*/) { return false; }
  // The node-icon list the tree draws from and the base's custom icons;
  // nullptr while the layer has none.
  virtual const TNodeIconList* IconList() const { return nullptr; }
  virtual TNodeIcons* CustomIcons() { return nullptr; }
  // Whether table "icons" is open, and whether it is read-only.
  virtual bool IconsTableOpen() const { return false; }
  virtual bool IconsTableReadOnly() const { return true; }
  // UpdateBase: the focused note's caption, icon and caption style into its record.
  virtual void UpdateBase() {}
  // The Preferences dialog's "Apply this to all nodes": every item and
  // every note's record take the caption style of the tree font settings.
  virtual bool ApplyDefaultStyleToAll() { return false; }
  // The open base's table components, for the attachments panel; false
  // while the layer has none.
  virtual bool AttachmentTables(TNoteBaseComponents& /*Base*/) { return false; }
  // The stored document (field "Data") of the note at Position of "data",
  // the table left on the record it stood on; raises when it cannot be read.
  virtual std::vector<uint8_t> ReadNoteData(int32_t /*Position*/) { return {}; }
  // Every record of "data" in the tree's order, the table left on the
  // record it stood on; raises when it cannot be read.
  virtual std::vector<TNoteRow> ReadNoteRows() { return {}; }
  // The stable number ("Tag") of the note shown; 0 while none is.
  virtual int32_t CurrentNoteTag() const { return 0; }
  // The positions an export of notes covers: the current note, every note
  // (Several), or the focused note with its subtree (Several and Branch;
  // every note for the top item). False when there is none; a failed read
  // has run CheckDatabaseLost then.
  virtual bool ExportRange(bool /*Several*/, bool /*Branch*/, int32_t& /*First*/, int32_t& /*Last*/) { return false; }
  // The note at Position with its document; raises when it cannot be read.
  // "data" stays on its record.
  virtual TExportNote ReadExportNote(int32_t /*Position*/) { throw std::runtime_error("no note base"); }
  // Loads the current note into the editor again (the window came back from the tray).
  virtual void ReloadCurrentNote() = 0;
  // Compacts the open base's file in place; its tables are open again on
  // the same note afterwards, also when the compaction raises.
  virtual void CompactBase() {}
  // The Database menu's figures of the open base; a failed read of "data"
  // leaves Nodes at -1.
  virtual TBaseFigures Figures() { return {}; }
  // The note base properties of the open base, and their change: each
  // change closes and opens the base again, and any change ends with a
  // compaction. A failed restructure of the compression closes the base
  // (prBaseClosed). Raises when a rewrite or the compaction raised, after
  // the tables were opened again.
  virtual TBaseProperties Properties() { return {}; }
  virtual TPropertiesResult ApplyProperties(const TBasePropertiesRequest& /*Request*/,
                                            const TBasePropertiesHooks& /*Hooks*/) {
    return TPropertiesResult::prUnchanged;
  }
};

}  // namespace qbx
