// System information stand-ins: how much physical memory is available.
#pragma once

#include <cstdint>

namespace plat {

// Bytes of physical memory available to new allocations without swapping
// ("MemAvailable" of /proc/meminfo; free pages from sysconf when that is
// missing). Never negative.
int64_t GetAvailablePhysicalMemory();
// The same figure as measured by the first call in the process; later calls
// read nothing.
int64_t GetAvailablePhysicalMemoryOnce();

}  // namespace plat
