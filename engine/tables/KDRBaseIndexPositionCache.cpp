// The cursor's cached index position.
#include "engine/tables/KDRBaseIndexPositionCache.h"

#include "engine/tables/KDRBTreeKeys.h"

namespace kdr {

TKDRIndexPositionCache::TKDRIndexPositionCache() : Position(std::make_unique<TKDRKeyPath>()) {}

TKDRIndexPositionCache::~TKDRIndexPositionCache() = default;

}  // namespace kdr
