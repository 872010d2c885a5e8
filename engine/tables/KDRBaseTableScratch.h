// Scope helpers of the table core's navigation and search (beside those of
// KDRBaseTableScopes.h): a zeroed record buffer of the engine memory manager,
// an index position made and freed by its index, and a saved cursor position
// given back on every path.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/tables/KDRBaseIndex.h"
#include "engine/tables/KDRBaseTable.h"

namespace kdr::tablescratch {

// Size zeroed bytes (at least one) of the engine memory manager.
class TRecordBuffer {
public:
  explicit TRecordBuffer(int32_t Size)
      : FData(static_cast<uint8_t*>(KDRMemoryManager->AllocMem(std::max<int32_t>(Size, 1)))) {}
  ~TRecordBuffer() {
    try {
      KDRMemoryManager->FreeAndNillMem(FData);
    } catch (...) {
      // A damaged guard is reported where blocks are freed explicitly; a destructor must not throw.
    }
  }
  TRecordBuffer(const TRecordBuffer&) = delete;
  TRecordBuffer& operator=(const TRecordBuffer&) = delete;
  uint8_t* Get() const { return FData; }

private:
  uint8_t* FData;
};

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

// The cursor's position flags and current record ID, saved at construction;
// Restore puts them back, and the block is freed on every path.
class TSavedPosition {
public:
  explicit TSavedPosition(TKDRCursor* Cursor) : FCursor(Cursor), FPosition(Cursor->SavePosition()) {}
  ~TSavedPosition() {
    try {
      FCursor->FreePosition(FPosition);
    } catch (...) {
      // Freeing the saved block does not fail; a destructor must not throw.
    }
  }
  TSavedPosition(const TSavedPosition&) = delete;
  TSavedPosition& operator=(const TSavedPosition&) = delete;
  void Restore() { FCursor->RestorePosition(FPosition); }

private:
  TKDRCursor* FCursor;
  void* FPosition;
};

}  // namespace kdr::tablescratch
