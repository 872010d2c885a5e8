// The base bodies of the index class: the definition copy every index keeps.
#include "engine/tables/KDRBaseIndex.h"

namespace kdr {

TKDRIndexPosition::~TKDRIndexPosition() = default;

TKDRIndexSearchInfo::~TKDRIndexSearchInfo() = default;

TKDRIndex::TKDRIndex(TKDRBaseIndexManager* aIndexManager) : FIndexManager(aIndexManager) {}

TKDRIndex::~TKDRIndex() = default;

void TKDRIndex::CreateIndex(TKDRCursor* Cursor, TKDRIndexDef& aIndexDef) {
  if (&aIndexDef == FIndexDef.get()) return;
  auto copy = std::make_unique<TKDRIndexDef>();
  copy->Assign(aIndexDef);
  FIndexDef = std::move(copy);
}

void TKDRIndex::OpenIndex(const TKDRIndexDef& aIndexDef) {
  // The copy is made before the old definition goes, so that opening with the
  // object's own definition keeps its values.
  auto copy = std::make_unique<TKDRIndexDef>();
  copy->Assign(aIndexDef);
  FIndexDef = std::move(copy);
}

}  // namespace kdr
