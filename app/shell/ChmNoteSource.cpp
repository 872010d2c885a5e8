// ChmNoteSource: notes of "data" for the compiled help export.
#include "app/shell/ChmNoteSource.h"

#include "app/notebase/NoteBaseTables.h"
#include "engine/dataset/KDRTable.h"

namespace qbx {

int32_t TTableChmSource::RecordCount() { return FBase.Data->GetRecordCount(); }

TChmNoteSource::TNote TTableChmSource::ReadNote(int32_t Position) {
  kdr::TKDRTable& data = *FBase.Data;
  TCursorReturn restore(data);
  TNote note;
  // The read leaves "data" on the note, whose level and name follow.
  note.Data = TTableNoteRecords(FBase).ReadNote(Position).Data;
  note.Level = data.FieldByName("Level")->GetAsInteger();
  note.Name = data.FieldByName("Name")->GetAsWideString();
  return note;
}

int32_t TTableChmSource::FindTag(int32_t Tag) { return FindTagPosition(*FBase.Data, Tag); }

}  // namespace qbx
