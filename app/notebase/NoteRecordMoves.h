// NoteRecordMoves: the changes of "data" that keep its records the tree's
// pre-order when notes are added, deleted or moved. "Idx" is unique under
// index "Primary", so each renumbering is ordered so that no two records
// hold the same "Idx" at any step.
//
// Each change runs inside one transaction of the database and commits with
// a flush. When any step fails, the transaction is rolled back, the table
// shows the records as they were before the change, and the failure passes
// on: a failure can never leave positions shifted or negated halfway.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteTree.h"

namespace qbx {

// The record of a new note.
struct TNewNoteRecord {
  int32_t Idx = 1;
  int32_t Level = 1;
  int32_t Pic = 0;
  std::string Name;  // UTF-8
  double Time = 0;   // "Time": when the note was made
  TTreeFont Font;    // "FName", "FSize", "FStyle", "FColor"
  int32_t Tag = 0;
  bool Exp = false;  // "Exp": shown expanded
};

// Makes room at Note.Idx (every record from there on one position further,
// from the last backwards) and inserts the new note's record there.
void InsertNoteRecord(const TNoteBaseComponents& Base, const TNewNoteRecord& Note);

// Deletes the records at positions P to E (a note with its branch) and,
// for each of them whose "Att" is set, the records of "attach" whose
// "Owner" is its "Tag" (while "attach" is open); then closes the gap.
void DeleteNoteRecords(const TNoteBaseComponents& Base, int32_t P, int32_t E);

// Moves the records at positions P to E (a branch) to positions Q to
// Q + (E - P), the records between shifting over by E - P + 1, and then
// gives every record k the "Level" Levels[k - 1] where it differs. Q is the
// branch's new position in the tree, Levels the tree's levels after the
// move, one per note in pre-order.
void MoveNoteRecords(const TNoteBaseComponents& Base, int32_t P, int32_t E, int32_t Q,
                     const std::vector<int32_t>& Levels);

}  // namespace qbx
