// Scope helpers of the table core (beside those of KDRBaseTableScopes.h): a
// zeroed record buffer of the engine memory manager, an index position made
// and freed by its index, and a saved cursor position put back on request or
// when the scope ends.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/tables/KDRBaseIndex.h"
#include "engine/tables/KDRBaseTable.h"

namespace kdr::tablescratch {

// Size zeroed bytes (at least one) of the engine memory manager.
inline TKDRMemBlock<uint8_t> NewRecordBuffer(int32_t Size) {
  return TKDRMemBlock<uint8_t>::Zeroed(std::max<int32_t>(Size, 1));
}

// A new position of Index, freed through Index.
class TIndexPosition {
public:
  explicit TIndexPosition(TKDRIndex* Index) : FIndex(Index), FPosition(Index->CreateIndexPosition()) {}
  ~TIndexPosition() {
    try {
      FIndex->FreeIndexPosition(FPosition);
    } catch (...) {
      // Freeing a position does not fail; a destructor must not throw.
    }
  }
  TIndexPosition(const TIndexPosition&) = delete;
  TIndexPosition& operator=(const TIndexPosition&) = delete;
  TKDRIndexPosition* Get() const { return FPosition; }

private:
  TKDRIndex* FIndex;
  TKDRIndexPosition* FPosition;
};

// The cursor's position flags and current record ID, saved at construction
// (nothing without a cursor); Restore puts them back. They are held by value:
// every find and locate saves a position, and a block of the memory manager
// for eight bytes cost more than the search's own work on a cached page.
class TSavedPosition {
public:
  explicit TSavedPosition(TKDRCursor* Cursor) : FCursor(Cursor) {
    if (FCursor == nullptr) return;
    FFirstPosition = FCursor->FirstPosition;
    FLastPosition = FCursor->LastPosition;
    FRecordID = FCursor->CurrentRecordID;
  }
  void Restore() {
    if (FCursor == nullptr) return;
    FCursor->FirstPosition = FFirstPosition;
    FCursor->LastPosition = FLastPosition;
    FCursor->CurrentRecordID = FRecordID;
  }

private:
  TKDRCursor* FCursor;  // not owned
  bool FFirstPosition = false;
  bool FLastPosition = false;
  TKDRPageItemID FRecordID;
};

// A saved position put back when the scope ends, on every path.
class TRestoredPosition {
public:
  explicit TRestoredPosition(TKDRCursor* Cursor) : FSaved(Cursor) {}
  ~TRestoredPosition() { FSaved.Restore(); }
  TRestoredPosition(const TRestoredPosition&) = delete;
  TRestoredPosition& operator=(const TRestoredPosition&) = delete;

private:
  TSavedPosition FSaved;
};

}  // namespace kdr::tablescratch
