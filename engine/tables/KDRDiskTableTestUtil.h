// Helpers of the disk table tests: the engine's session and cursor test
// utilities under the tests' names and the code of a raised engine error.
#pragma once

#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/tables/KDRBaseConstraintManager.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"

namespace kdr::disktest {

using localtest::RaisedCode;
using TDiskCursor = localtest::TTableCursor;
using TDiskSession = localtest::TFileSession;

}  // namespace kdr::disktest
