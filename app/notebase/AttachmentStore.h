// AttachmentStore: the attached files of a note base, kept in table "attach"
// (one record per file: Idx, Owner = the owning note's "Tag", FName, Size,
// Attrib, Date, DateAdd, Note = the description, Data = the file's bytes in a
// compressed BLOB), and the "Att" flag of the owning note in "data", which is
// true while the note has at least one attachment. Every call finds its
// record by "Idx"; "data" is put back on the record it stood on. A base of an
// older layout may lack "Note": it is then neither read nor written.
//
// "Attrib" is four characters, each the letter or "-": archive "A",
// read-only "R", hidden "H", system "S". On this platform a file is
// read-only when its owner may not write it and hidden when its name begins
// with "."; archive and system have no counterpart and are read as "-".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "app/notebase/NoteBaseSchema.h"

namespace kdr {
class TKDRTable;
}

namespace qbx {

// One attachment as the list shows it.
struct TAttachmentRow {
  QString FName;
  int64_t Size = 0;
  int64_t PackedSize = 0;  // bytes of the compressed "Data"
  std::string Attrib;
  double Date = 0;     // the file's time stamp
  double DateAdd = 0;  // when it was attached
  int32_t Owner = 0;
  int32_t Idx = 0;
  QString Note;
  QString NodeName;  // "Name" of the note whose "Tag" is Owner; empty when none
};

// The largest value of integer field FieldName over all records of Table (0
// for an empty table); the table is put back on its record.
int32_t MaxFieldValue(kdr::TKDRTable& Table, const char* FieldName);

// The "Attrib" text of the file Path, and the attributes it names set on
// Path (a read-only position takes the write rights away).
std::string FileAttribText(const std::string& Path);
void ApplyFileAttrib(const std::string& Path, const std::string& Attrib);

// A size as the list's size columns show it: the digits in groups of three
// separated by blanks, padded on the left with blanks to nine digits; larger
// sizes keep all their digits in the same groups.
QString FormatAttachmentSize(int64_t Size);

// The name an attachment is written under: a stored name is outside input,
// so separators become "_" and a name that would leave or name the folder
// itself ("", ".", "..") gets a "_" before it. The result never names
// anything but a file directly inside the folder it is written to.
QString SafeAttachmentName(const QString& FName);

// Dates as the table stores them (days from 1899-12-30, local time) and back.
double FileTimeToDateTime(const std::string& Path);
bool SetFileTimeFromDateTime(const std::string& Path, double Value);

class TAttachmentStore {
public:
  // Base: the window's components (not owned; they outlive the store).
  explicit TAttachmentStore(const TNoteBaseComponents& Base) : FBase(Base) {}

  // Opens "attach" when it is closed.
  void OpenAttach();
  // The attachments whose Owner is Key, or every attachment with All, in
  // the table's order.
  std::vector<TAttachmentRow> Read(int32_t Key, bool All);
  // Stores the file FileName as an attachment of the note with "Tag" Owner
  // and sets that note's "Att". Raises when the file cannot be read or a
  // write fails; a failed append is cancelled.
  TAttachmentRow Add(const std::string& FileName, int32_t Owner);
  // Writes the attachment Idx as a file into Folder (an existing file of
  // that name is replaced), then gives it the stored time stamp and
  // attributes. Returns the file's path; raises when it cannot be written.
  std::string Extract(int32_t Idx, const std::string& Folder);
  // Stores Name as the attachment's "FName".
  void Rename(int32_t Idx, const QString& Name);
  // Stores Text as the attachment's description; nothing when the table
  // has no "Note".
  void SetNote(int32_t Idx, const QString& Text);
  // Deletes the attachment; when no other attachment has its Owner, that
  // note's "Att" becomes false.
  void Delete(int32_t Idx);
  bool HasNoteField();

private:
  // Moves "attach" to the attachment Idx; raises when there is none.
  void Locate(int32_t Idx);
  TAttachmentRow CurrentRow();
  QString NodeName(int32_t Tag);
  // Sets "Att" of the note with "Tag" Owner.
  void SetAtt(int32_t Owner, bool On);

  TNoteBaseComponents FBase;
};

}  // namespace qbx
