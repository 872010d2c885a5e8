// NoteBaseSession: the open note base behind the main window. It owns the
// database component Database1 and the table components Table1 .. Table4 on
// "data", "config", "attach" and "icons", the note switch's records on them
// and the switch itself, and answers the window's TNoteBaseLink calls:
// opening a base fills the tree and makes the stored current note current;
// saving and closing go through the switch.
#pragma once

#include <functional>
#include <string>

#include <QMetaObject>

#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/notebase/NoteSwitch.h"
#include "app/shell/NoteBase.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"

class QTreeWidget;

namespace qbx {

class TNoteEditor;

// What the session asks of the main window.
struct TNoteBaseSessionHooks {
  std::function<void(int)> ShowInfoMsg;
  std::function<void(int)> HideInfoMsg;
  std::function<int32_t()> TreeWidth;
  std::function<void(int32_t)> SetTreeWidth;
  // The current note's document could not be stored: what to do with it.
  std::function<TUnsavedChoice()> AskUnsaved;
};

class TNoteBaseSession : public TNoteBaseLink {
public:
  // Tree and Editor: the window's (not owned; they outlive the session).
  TNoteBaseSession(QTreeWidget& Tree, TNoteEditor& Editor, TNoteBaseSessionHooks Hooks);
  ~TNoteBaseSession() override;

  bool OpenBase(const std::string& FileName, bool ReadOnly, bool Repair) override;
  bool IsOpen() const override { return FOpen; }
  std::string FileName() const override { return FFileName; }
  bool HasUnsavedNote() const override;
  // Both raise when the write failed or the user chose to stay on the note.
  void SaveCurrentNote() override;
  void SaveBaseState() override;
  void CloseBase() override;
  // Bases protected by a password do not open yet.
  bool HasPassword() const override { return false; }
  bool IsReadOnly() const override { return FReadOnly; }
  void FlushBuffers() override;
  void CloseForLock() override;
  bool ReopenTables() override;
  void DropBase() override;
  void ReloadCurrentNote() override;

  TNoteSwitch& Switch() { return FSwitch; }
  TNoteBaseComponents Components();

private:
  TNoteSwitchHooks SwitchHooks();
  void EnterReadOnlyMode();
  void CloseTables();
  void Show(int N) const;

  QTreeWidget& FTree;    // not owned
  TNoteEditor& FEditor;  // not owned
  TNoteBaseSessionHooks FHooks;
  kdr::TKDRDatabase FDatabase1;
  kdr::TKDRTable FTable1, FTable2, FTable3, FTable4;
  TTableNoteRecords FRecords;
  TNoteSwitch FSwitch;
  QMetaObject::Connection FSelection;
  std::string FFileName;
  bool FOpen = false;
  bool FReadOnly = false;
};

}  // namespace qbx
