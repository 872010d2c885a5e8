// NoteBaseTables: the tree's reads of the note base's tables, "data" (open on
// index "Primary") and "config", and the note switch's records over them.
// Fields that an older base lacks ("BColor", "Tag") read as their defaults.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteSwitch.h"
#include "app/notebase/NoteTree.h"
#include "engine/dataset/KDRTable.h"

namespace qbx {

// Puts a table back on the record it stood on when this was made, however
// the excursion ends (a failed return is ignored).
class TCursorReturn {
public:
  explicit TCursorReturn(kdr::TKDRTable& Table);
  ~TCursorReturn();
  TCursorReturn(const TCursorReturn&) = delete;
  TCursorReturn& operator=(const TCursorReturn&) = delete;

private:
  kdr::TKDRTable& FTable;  // not owned
  int32_t FRecNo;
};

// Lets Change set the fields of the record Table is editing or inserting
// and posts it; on any failure the edit is cancelled and the failure passes
// on.
template <typename F>
void PostOrCancel(kdr::TKDRTable& Table, F&& Change) {
  try {
    Change(Table);
    Table.Post();
  } catch (...) {
    try {
      Table.Cancel();
    } catch (const std::exception&) {
    }
    throw;
  }
}

// Moves Data to the record at Position; raises when there is none.
void GoToNote(kdr::TKDRTable& Data, int32_t Position);

// Edits the current record of Table, lets Change set its fields and posts
// it; on any failure the edit is cancelled and the failure passes on.
template <typename F>
void EditAndPost(kdr::TKDRTable& Table, F&& Change) {
  Table.Edit();
  PostOrCancel(Table, std::forward<F>(Change));
}

// The records of Data in index order, from its first; Data stays on the
// record read last. Data is not owned and must outlive the reader.
TNoteRowReader DataTableRows(kdr::TKDRTable& Data);

// The current record of Data as the tree takes it.
TNoteRow ReadNoteRow(kdr::TKDRTable& Data);

// Record 1 of Config; the defaults when it has no record.
TBaseState ReadBaseState(kdr::TKDRTable& Config);

// The position number of the note whose "Tag" is Tag, found by Locate on
// that field; 0 when no note has it, Tag is 0 or the base has no "Tag".
// Data is back on its record afterwards, also when the search fails.
int32_t FindTagPosition(kdr::TKDRTable& Data, int32_t Tag);

// UpdateBase's write: the caption, image and caption style of Style into
// the record at Position of Data, which must carry Tag; else raises. The
// cursor returns to where it stood.
void WriteNoteStyle(kdr::TKDRTable& Data, int32_t Position, int32_t Tag, const TNoteItemStyle& Style);
// "Apply this to all nodes": the caption font of Font (FColor, FName,
// FSize and the four FStyle bits) into the record at Position of Data,
// which must carry Tag; BColor stays as stored. The cursor returns to where
// it stood.
void WriteNoteFont(kdr::TKDRTable& Data, int32_t Position, int32_t Tag, const TTreeFont& Font);
// Field "Name" of the record at Position.
std::string ReadNoteName(kdr::TKDRTable& Data, int32_t Position);
// The whole field "Data" of Data's current record; raises when it cannot be read whole.
std::vector<uint8_t> ReadNoteBody(kdr::TKDRTable& Data);
// The fields of the record at Position as the tree reads them, and its
// body into Body; the cursor returns to where it stood.
TNoteRow ReadNoteRowAndBody(kdr::TKDRTable& Data, int32_t Position, std::vector<uint8_t>& Body);

// The note switch's records on the open base's "data" and "config". Every
// write moves "data" to the record it names, refuses it unless that record
// carries the expected "Tag", and puts the cursor back on the record it
// stood on, also when the write fails (the edit is then cancelled). A read
// leaves "data" on the note read, which becomes the current record.
class TTableNoteRecords : public TNoteRecords {
public:
  // Base: the main window's components (not owned; they outlive this).
  explicit TTableNoteRecords(const TNoteBaseComponents& Base) : FBase(Base) {}

  bool BaseFileExists() const override;
  TNote ReadNote(int32_t Position) override;
  void WriteCaret(int32_t Position, int32_t Tag, int32_t CP, int32_t SP) override;
  void WriteData(int32_t Position, int32_t Tag, const std::vector<uint8_t>& Data) override;
  // One transaction on the base's database, committed with a flush.
  void WriteDurably(const std::function<void()>& Writes) override;
  int32_t FindTag(int32_t Tag) override;
  void WriteExpanded(int32_t Position, int32_t Tag, bool Expanded) override;
  void WriteBaseState(int32_t RecNo, int32_t Splitter) override;

private:
  // Edits the record at Position after checking its "Tag", lets Change set
  // its fields and posts it; the cursor returns to where it stood.
  template <typename F>
  void EditNote(int32_t Position, int32_t Tag, F&& Change);

  TNoteBaseComponents FBase;
};

}  // namespace qbx
