// The rules of TKDRTable::BatchMove, which brings the records of a source
// dataset into a table, and what a move reports back.
#pragma once

#include <cstdint>

namespace kdr {

// What happens to one record of the source: bmtAppend inserts it when the
// table has no record of its key; bmtAppendUpdate also overwrites a match;
// bmtCopy makes the table anew in the source's structure and inserts every
// record; bmtDelete deletes the match; bmtUpdate overwrites the match;
// bmtSynchronize overwrites or inserts and then deletes the table's records
// whose key the source lacks.
enum TKDRBatchMoveType : uint8_t {
  bmtAppend = 0,
  bmtAppendUpdate = 1,
  bmtCopy = 2,
  bmtDelete = 3,
  bmtUpdate = 4,
  bmtSynchronize = 5,
};

// The end of a move that raised nothing. A move whose inserts failed raises
// after its ending steps instead (20066, with the count and the first
// failure), having brought over every record it could.
struct TKDRBatchMoveResult {
  // The progress event stopped the move; the second pass of bmtSynchronize
  // did not run then.
  bool Stopped = false;
  // Source records handled by the first pass (all of them unless stopped).
  int64_t SourceRecordsDone = 0;
};

}  // namespace kdr
