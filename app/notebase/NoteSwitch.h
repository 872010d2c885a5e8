// NoteSwitch: the protocol that moves a note's document between the editor
// and its record of "data": leaving the current note (its caret and scroll
// position always, its document when the user changed it) and entering the
// note that the tree's selection names, the unconditional save before an
// operation that leaves or rewrites the base, and the base's own state.
//
// Every write names the record it is meant for by its position number and
// its stable number ("Tag"); the records refuse a write whose record does
// not carry that number, so a cursor that moved elsewhere can never make one
// note's text land in another. A failed write is never counted as saved: it
// reports info message 10, turns the base read-only and keeps the document
// in the editor; leaving such a note tries the write once more and then asks
// whether to save the text to a file, discard it or stay. A note whose stored
// document cannot be read opens empty and read-only and is never written
// back. Nothing here processes pending events, and a switch asked for while
// one runs is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/editing/NoteDocument.h"
#include "app/notebase/NoteHistory.h"

namespace qbx {

class TNoteEditor;

// What the switch needs of the open base's "data" and "config" tables. Any
// failure raises (the engine's error or another std::exception).
class TNoteRecords {
public:
  virtual ~TNoteRecords() = default;

  struct TNote {
    int32_t Tag = 0;
    std::vector<uint8_t> Data;  // field "Data", whole
    int32_t CP = 0, SP = 0;
    bool Att = false;
  };

  virtual bool BaseFileExists() const = 0;
  // The record at position Position.
  virtual TNote ReadNote(int32_t Position) = 0;
  // Into the record at Position, which must carry Tag; else raises.
  virtual void WriteCaret(int32_t Position, int32_t Tag, int32_t CP, int32_t SP) = 0;
  virtual void WriteData(int32_t Position, int32_t Tag, const std::vector<uint8_t>& Data) = 0;
  // Runs Writes (calls of the writes above) and forces what they wrote to
  // the disk, as one commit: afterwards the base holds all of it or, after
  // a power loss, none of it or a file marked for repair. On any failure
  // what Writes wrote is undone and the failure passes on.
  virtual void WriteDurably(const std::function<void()>& Writes) = 0;
  // The position number of the note with stable number Tag; 0 when no note
  // has it.
  virtual int32_t FindTag(int32_t Tag) = 0;
  // Field "Exp" of the record at Position, which must carry Tag; else raises.
  virtual void WriteExpanded(int32_t Position, int32_t Tag, bool Expanded) = 0;
  // Record 1 of "config": RecNo, Modified (now), Splitter.
  virtual void WriteBaseState(int32_t RecNo, int32_t Splitter) = 0;
};

enum class TUnsavedChoice { SaveToFile, Discard, Stay };

// What the switch asks of the main window.
struct TNoteSwitchHooks {
  std::function<bool()> ReadOnlyMode;
  // Enters read-only mode (Part of the base's life cycle), with info message 10.
  std::function<void()> EnterReadOnlyMode;
  std::function<void(int)> ShowInfoMsg;
  std::function<void(int)> HideInfoMsg;
  // A failed read of the base: decides whether the base is lost.
  std::function<void()> CheckDatabaseLost;
  // The base file vanished: disconnect it and clear the tree.
  std::function<void()> CloseLostBase;
  // Switches the editor and the editing commands on or off.
  std::function<void(bool)> EnableEditor;
  // The current note's document could not be stored: what to do with it.
  std::function<TUnsavedChoice()> AskUnsaved;
  // Offers the editor's unsaved document to be kept as a file.
  std::function<void()> OfferUnsavedAsFile;
  // Shows or hides the status bar's attachment item.
  std::function<void(bool)> ShowAttachmentItem;
  // Whether a search walks through the notes (no caret is stored meanwhile).
  std::function<bool()> SearchRunning;
};

class TNoteSwitch {
public:
  // Editor: the main window's editor (not owned; outlives the switch).
  TNoteSwitch(TNoteEditor& Editor, TNoteSwitchHooks Hooks);

  // The open base's records (not owned), or nullptr while no base is open.
  void SetRecords(TNoteRecords* Records);
  // The look of a note whose document is empty.
  void SetEditorDefaults(const TEditorDefaults& Defaults) { FDefaults = Defaults; }
  const TEditorDefaults& EditorDefaults() const { return FDefaults; }

  // The tree's selection now names Position: -1 nothing, 0 the top item,
  // else a note. RecordHistory: the visit enters the history (Back, Forward
  // and the load pass false). False when the switch did not happen: the
  // note being left must stay (a failed save, or the user chose to stay),
  // or a switch was already running; the tree then selects the current
  // note again.
  bool SelectionChange(int32_t Position, bool RecordHistory = true);

  // Leaves the current note before an operation that closes or rewrites
  // the base: stores what the switch would store and resolves a document
  // that cannot be stored (retry, then ask). False: the user chose to stay.
  bool ReleaseCurrentNote();

  // A current note whose save failed, outside any switch: RetrySave writes
  // it once more (true when it is stored now, or nothing was unsaved);
  // DropUnsaved gives its changes up, so that leaving it writes nothing and
  // asks nothing. Both are refused while a switch runs.
  bool RetrySave();
  void DropUnsaved();

  // The three saving calls, in this order before Open, Close, Exit, Ctrl+S
  // and the like. Each is false when its write failed.
  bool SaveCaretPosition();
  bool UpdateCurrentRecord();
  bool SaveBaseState(int32_t Splitter);
  // SaveCaretPosition and UpdateCurrentRecord as one commit made durable,
  // for the callers that flush after them: the caret no longer waits in a
  // commit of its own for that flush. False when the write failed.
  bool SaveNote();
  // SaveBaseState as a commit made durable, for the callers that flush
  // after it.
  bool SaveBaseStateDurably(int32_t Splitter);

  // Ctrl+S: with a base open and writable, the three saving calls and a
  // flush of the database. False when nothing was saved or a write failed.
  bool SaveCommand(int32_t Splitter);

  // Set while the tree is being built: selection changes do nothing.
  void SetTreeLoading(bool On) { FTreeLoading = On; }

  bool NoNoteLoaded() const { return FCurrent < 1; }
  int32_t CurrentPosition() const { return FCurrent; }
  // The current note's stable number; 0 without one.
  int32_t CurrentTag() const { return FCurrent > 0 ? FCurrentTag : 0; }
  // The notes were renumbered: the current note now stands at Position.
  void SetCurrentPosition(int32_t Position) {
    if (FCurrent > 0 && Position > 0) FCurrent = Position;
  }
  // Enters the no-current-note state without storing anything: the caller
  // stored the note already, or is deleting it. The editor keeps its
  // content until the next switch replaces it.
  void ForgetCurrentNote();
  // Whether the current note may be written back (false for a note whose
  // document could not be read).
  bool CurrentWritable() const { return FWritable; }
  // Whether the current note's document failed to be stored and is kept in
  // the editor only.
  bool CurrentUnsaved() const { return FUnsaved; }

  TNoteHistory& History() { return FHistory; }
  const TNoteHistory& History() const { return FHistory; }

private:
  bool CanWrite() const;
  bool WriteCaret();
  bool WriteBaseState(int32_t Splitter, bool Durably);
  // The document, with the caret and scroll position first when
  // WithCaret, written and made durable in one commit.
  bool WriteDocument(bool DropUnused, bool WithCaret);
  // Writes the document of a note whose save failed before.
  bool WriteUnsaved();
  void WriteFailed();
  bool Leave();
  void Enter(int32_t Position, bool RecordHistory);
  void NoNote();

  TNoteEditor& FEditor;
  TNoteSwitchHooks FHooks;
  TNoteRecords* FRecords = nullptr;  // not owned
  TEditorDefaults FDefaults;
  TNoteHistory FHistory;
  int32_t FCurrent = -1;  // position of the current note; below 1: none
  int32_t FCurrentTag = 0;
  bool FWritable = false;
  bool FUnsaved = false;
  bool FTreeLoading = false;
  bool FInSwitch = false;
};

}  // namespace qbx
