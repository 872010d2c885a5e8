// The run-time library's pseudo-random generator: one process-wide source,
// seeded once from the system and guarded for use from several threads. The
// engine draws page states, object-ID steps, lock back-off and name suffixes
// from it; none of them is a secret.
#pragma once

#include <cstdint>

namespace plat {

// A number from 0 to Limit - 1; 0 when Limit is not positive.
int32_t Random(int32_t Limit);

}  // namespace plat
