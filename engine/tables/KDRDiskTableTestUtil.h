// Helpers of the disk table tests: the dataset layer's stand-ins under the
// tests' names and the code of a raised engine error.
#pragma once

#include <cstdint>

#include "engine/foundation/KDRExcept.h"
#include "engine/tables/KDRDiskStandIns.h"

namespace kdr::disktest {

// The code of the engine error a call raises; 0 when none.
template <class F>
int32_t RaisedCode(F&& Call) {
  try {
    Call();
  } catch (const EKDRException& e) {
    return e.NativeError;
  }
  return 0;
}

using standin::InstallDiskServices;
using standin::TDiskCursor;
using standin::TDiskSession;

}  // namespace kdr::disktest
