// NoteBaseImport: another note base file appended to the open one as a new
// branch. A new note at level 1, after every note, stands for the imported
// file; the imported notes follow it in their own order, each one level
// deeper than in its own base. Positions continue from the open base's
// last note, and stable numbers ("Tag") are the imported ones raised by the
// new note's own, so that the attachments' "Owner" can be moved the same
// way; a base without "Tag" gets new numbers counted on from the largest.
// The imported attachments and custom icons are appended to "attach" and
// "icons" with their "Idx" raised past the open base's largest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteTree.h"

namespace qbx {

// The new top-level note of an import.
struct TImportTopNote {
  std::string Caption;  // the imported file's name with its extension (UTF-8)
  TTreeFont Font;       // the tree font settings
  double Time = 0;      // now, also the "Time" of imported notes that lack one
};

// The notes an import appended, in their order: the new top-level note
// first. Parents[i] is the index in Rows of note i's parent, -1 for the
// tree's top item (the base itself).
struct TImportedNotes {
  std::vector<TNoteRow> Rows;
  std::vector<int32_t> Parents;
};

// The name under which the import database is known to its session.
inline constexpr const char* ImportDatabaseName = "dbimport";

// ImportNoteBase: the note base FileName appended to Base (connected, its
// "data" open on "Primary"). MaxTag is the largest stable number of Base's
// notes and is raised past every number given out. Returns false, with
// Base untouched, when FileName asks for a password, cannot be opened, is
// Base's own file, or its "data" cannot be opened on "Primary". A failure
// while the notes are appended raises, the notes posted so far staying
// (Notes lists them); a failure with the attachments or the icons is
// ignored. "data" is back on its record afterwards.
bool ImportNoteBase(const TNoteBaseComponents& Base, const std::string& FileName, const TImportTopNote& Top,
                    int32_t& MaxTag, TImportedNotes& Notes);

}  // namespace qbx
