// The record manager base: what every storage variant's record store shares.
#include "engine/tables/KDRBaseRecordManager.h"

namespace kdr {

TKDRBaseRecordManager::~TKDRBaseRecordManager() = default;

}  // namespace kdr
