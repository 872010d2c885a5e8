// NoteSubtree: one walk forward from the note over the deeper records.
#include "app/notebase/NoteSubtree.h"

#include <exception>

#include "app/notebase/NoteBaseTables.h"
#include "engine/dataset/KDRTable.h"

namespace qbx {

int32_t GetSubtreeEnd(kdr::TKDRTable& Data, int32_t P) {
  try {
    TCursorReturn restore(Data);
    GoToNote(Data, P);
    plat::TField* idx = Data.FieldByName("Idx");
    plat::TField* level = Data.FieldByName("Level");
    // Read before the walk, because level gives the value of whichever record Data stands on.
    const int32_t depth = level->GetAsInteger();
    int32_t end = idx->GetAsInteger();
    for (Data.Next(); !Data.GetEOF(); Data.Next()) {
      // A sibling ends the branch as well: with levels 1, 2, 3, 2 and P = 2, record 3 extends end
      // to 3 and record 4 stops the walk.
      if (level->GetAsInteger() <= depth) break;
      end = idx->GetAsInteger();
    }
    return end;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace qbx
