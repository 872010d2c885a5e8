// NoteSwitch: leaving and entering notes, and the saving calls.
#include "app/notebase/NoteSwitch.h"

#include <exception>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"

namespace qbx {

namespace {

// Clears a flag when the scope ends, however it ends.
class TFlagGuard {
public:
  // The flag must be false on entry: the destructor writes false instead of restoring an earlier
  // value, so callers test FInSwitch before they build a guard.
  explicit TFlagGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
  bool& FFlag;
};

// An empty hook is skipped. Hooks that return an answer are tested where they are used, because
// each needs its own default.
template <class F, class... A>
void Call(const F& Hook, A... Args) {
  if (Hook) Hook(Args...);
}

}  // namespace

TNoteSwitch::TNoteSwitch(TNoteEditor& Editor, TNoteSwitchHooks Hooks) : FEditor(Editor), FHooks(std::move(Hooks)) {}

// A null pointer drops the current note's state without storing anything, so a note worth keeping
// has to be released first.
void TNoteSwitch::SetRecords(TNoteRecords* Records) {
  FRecords = Records;
  if (!Records) {
    FCurrent = -1;
    FCurrentTag = 0;
    FWritable = false;
    FUnsaved = false;
  }
}

// Without a ReadOnlyMode hook the base counts as writable. FCurrent > 0 rules out both the top
// item (0) and no selection (-1).
bool TNoteSwitch::CanWrite() const {
  bool readOnly = FHooks.ReadOnlyMode && FHooks.ReadOnlyMode();
  return FRecords && FCurrent > 0 && FWritable && !readOnly;
}

void TNoteSwitch::WriteFailed() {
  // With the file gone the next switch reports it (message 14) instead.
  bool exists = true;
  try {
    // A check that itself throws leaves exists true, so the failed write is still reported.
    exists = FRecords->BaseFileExists();
  } catch (const std::exception&) {
  }
  if (!exists) return;
  Call(FHooks.ShowInfoMsg, 10);
  Call(FHooks.EnterReadOnlyMode);
  FEditor.setReadOnly(true);
}

bool TNoteSwitch::WriteCaret() {
  try {
    FRecords->WriteCaret(FCurrent, FCurrentTag, FEditor.CaretPosition(), FEditor.ScrollPosition());
    return true;
  } catch (const std::exception&) {
    WriteFailed();
    return false;
  }
}

// The document is serialized before the commit starts, so a failure there touches no record.
// Modified is cleared only once the commit has returned; after a failure it stays set together
// with FUnsaved, the pair that Leave and RetrySave look for.
bool TNoteSwitch::WriteDocument(bool DropUnused, bool WithCaret) {
  try {
    const int32_t cp = FEditor.CaretPosition(), sp = FEditor.ScrollPosition();
    std::vector<uint8_t> bytes = FEditor.SaveToStream(DropUnused);
    FRecords->WriteDurably([&] {
      if (WithCaret) FRecords->WriteCaret(FCurrent, FCurrentTag, cp, sp);
      FRecords->WriteData(FCurrent, FCurrentTag, bytes);
    });
    FEditor.SetModified(false);
    FUnsaved = false;
    return true;
  } catch (const std::exception&) {
    FUnsaved = true;
    WriteFailed();
    return false;
  }
}

// Skips CanWrite, since the earlier failure normally switched the base to read-only mode, and
// reports nothing: the caller decides what a second failure means.
bool TNoteSwitch::WriteUnsaved() {
  try {
    std::vector<uint8_t> bytes = FEditor.SaveToStream(true);
    FRecords->WriteDurably([&] { FRecords->WriteData(FCurrent, FCurrentTag, bytes); });
    FEditor.SetModified(false);
    FUnsaved = false;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TNoteSwitch::Leave() {
  if (!FRecords || NoNoteLoaded()) return true;
  if (CanWrite()) {
    bool searching = FHooks.SearchRunning && FHooks.SearchRunning();
    // A failed caret write is reported but does not hold the note back, as no text is at stake.
    if (!FEditor.Modified()) {
      // Only the caret, committed at once and left to the next flush.
      if (!searching) WriteCaret();
      return true;
    }
    // The caret and the document are flushed together: one durable commit.
    if (!WriteDocument(true, !searching)) {
      FUnsaved = true;
      return false;  // the document stays in the editor, the note stays current
    }
    return true;
  }
  // Reached when writing is barred. Say note 1 is edited and its save fails: that Leave returns
  // false. The next one finds read-only mode on, comes here and retries. A modified note without a
  // failed save behind it is left unwritten.
  if (FUnsaved && FEditor.Modified()) {
    // A save of this note failed before: once more, then the user decides.
    if (WriteUnsaved()) return true;
    TUnsavedChoice choice = FHooks.AskUnsaved ? FHooks.AskUnsaved() : TUnsavedChoice::Stay;
    if (choice == TUnsavedChoice::Stay) return false;
    if (choice == TUnsavedChoice::SaveToFile) Call(FHooks.OfferUnsavedAsFile);
    FUnsaved = false;
  }
  return true;
}

// FWritable turns true only after the document has loaded. Otherwise the blank editor shown for a
// failed read or an unreadable body could later be written over the stored note.
void TNoteSwitch::Enter(int32_t Position, bool RecordHistory) {
  FCurrent = Position;
  FCurrentTag = 0;
  FWritable = false;
  FUnsaved = false;
  TNoteRecords::TNote note;
  bool read = false;
  try {
    note = FRecords->ReadNote(Position);
    FCurrentTag = note.Tag;
    read = true;
  } catch (const std::exception&) {
    FEditor.ResetEditor(FDefaults);
    Call(FHooks.CheckDatabaseLost);
  }
  if (read) {
    try {
      FEditor.LoadFromStream(note.Data, FDefaults);
      FWritable = true;
    } catch (const ENoteStreamError&) {
      // Not a document this program can show: it opens empty and is left
      // as it is stored.
      FEditor.ResetEditor(FDefaults);
      Call(FHooks.ShowInfoMsg, 13);
    }
  }
  // Filling the editor is not an edit; with the flag left set, Leave would rewrite a note that was
  // merely visited.
  FEditor.SetModified(false);
  if (FHooks.EnableEditor)
    FHooks.EnableEditor(true);
  else
    FEditor.EnableEditor(true, FHooks.ReadOnlyMode && FHooks.ReadOnlyMode());
  // Comes after enabling, which may make the editor editable, so that the lock of this one note
  // has the last word.
  if (!FWritable) FEditor.setReadOnly(true);
  if (FWritable) {
    // The caret first: placing it scrolls to it, the stored scroll wins.
    FEditor.SetCaretPosition(note.CP);
    FEditor.SetScrollPosition(note.SP);
  }
  Call(FHooks.ShowAttachmentItem, note.Att);
  if (RecordHistory) FHistory.Record(Position);
  Call(FHooks.HideInfoMsg, 8);
}

void TNoteSwitch::NoNote() {
  FCurrent = -1;
  FCurrentTag = 0;
  FWritable = false;
  FUnsaved = false;
  if (FHooks.EnableEditor)
    FHooks.EnableEditor(false);
  else
    FEditor.EnableEditor(false, true);
  Call(FHooks.ShowAttachmentItem, false);
}

// Refused during a switch, whose remaining steps still rely on the current position and tag.
void TNoteSwitch::ForgetCurrentNote() {
  if (FInSwitch) return;
  FCurrent = -1;
  FCurrentTag = 0;
  FWritable = false;
  FUnsaved = false;
}

bool TNoteSwitch::SelectionChange(int32_t Position, bool RecordHistory) {
  if (FTreeLoading) return true;
  if (FInSwitch) return false;
  TFlagGuard running(FInSwitch);
  if (!FRecords) {
    NoNote();
    return true;
  }
  // Checked before Leave, which would otherwise try to write into the missing file. The text is
  // offered while the editor still holds it, and the records are dropped only after CloseLostBase
  // has run.
  if (!FRecords->BaseFileExists()) {
    Call(FHooks.ShowInfoMsg, 14);
    if (!NoNoteLoaded() && FEditor.Modified()) Call(FHooks.OfferUnsavedAsFile);
    Call(FHooks.CloseLostBase);
    FRecords = nullptr;
    NoNote();
    return true;
  }
  if (!Leave()) return false;
  if (Position > 0)
    Enter(Position, RecordHistory);
  else
    NoNote();
  return true;
}

// On success the note is still the current one; ForgetCurrentNote or SetRecords(nullptr) ends
// that.
bool TNoteSwitch::ReleaseCurrentNote() {
  if (FInSwitch) return false;
  TFlagGuard running(FInSwitch);
  return Leave();
}

bool TNoteSwitch::RetrySave() {
  if (FInSwitch) return false;
  if (!FRecords || NoNoteLoaded() || !FUnsaved || !FEditor.Modified()) return true;
  TFlagGuard running(FInSwitch);
  return WriteUnsaved();
}

// Clearing FUnsaved alone would not do: once the base is writable again, Leave would see Modified
// and store the text just given up.
void TNoteSwitch::DropUnsaved() {
  if (FInSwitch || !FUnsaved) return;
  FUnsaved = false;
  FEditor.SetModified(false);
}

// True also when nothing may be written, so it means "no failure" rather than "stored".
bool TNoteSwitch::SaveCaretPosition() {
  if (!CanWrite()) return true;
  return WriteCaret();
}

bool TNoteSwitch::UpdateCurrentRecord() {
  if (!CanWrite()) return true;
  return WriteDocument(false, false);
}

bool TNoteSwitch::SaveNote() {
  if (!CanWrite()) return true;
  return WriteDocument(false, true);
}

bool TNoteSwitch::WriteBaseState(int32_t Splitter, bool Durably) {
  bool readOnly = FHooks.ReadOnlyMode && FHooks.ReadOnlyMode();
  if (!FRecords || readOnly) return true;
  // FWritable plays no part here: an unreadable note at position 3 is still recorded as 3, while
  // -1 and 0 both give 0.
  const int32_t recNo = FCurrent > 0 ? FCurrent : 0;
  try {
    if (Durably)
      FRecords->WriteDurably([&] { FRecords->WriteBaseState(recNo, Splitter); });
    else
      FRecords->WriteBaseState(recNo, Splitter);
    return true;
  } catch (const std::exception&) {
    WriteFailed();
    return false;
  }
}

bool TNoteSwitch::SaveBaseState(int32_t Splitter) { return WriteBaseState(Splitter, false); }

bool TNoteSwitch::SaveBaseStateDurably(int32_t Splitter) { return WriteBaseState(Splitter, true); }

// Unlike the single saving calls, this returns false in read-only mode or without a base. With no
// current note SaveNote returns true, so the base state is still stored. If the note fails, the
// base state is not tried; if only the base state fails, the note stays stored although the result
// is false.
bool TNoteSwitch::SaveCommand(int32_t Splitter) {
  bool readOnly = FHooks.ReadOnlyMode && FHooks.ReadOnlyMode();
  if (!FRecords || readOnly || FInSwitch) return false;
  // The caret goes into the commit of the document that its flush makes
  // durable; the base state into the commit of the command's own flush.
  return SaveNote() && SaveBaseStateDurably(Splitter);
}

}  // namespace qbx
