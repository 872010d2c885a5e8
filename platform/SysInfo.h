// System information stand-ins: how much physical memory is available, and
// the running system's version.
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

// The running system's version as the system reports it for this process
// (the kernel's release, "6.1.0-13-amd64" giving 6 and 1); 0 and 0 when it
// cannot be read. Read once, at the first call.
struct TSystemVersion {
  int32_t Major = 0;
  int32_t Minor = 0;
};
TSystemVersion GetSystemVersion();
// The version from a release text; 0 and 0 for a text that does not begin
// with a number.
TSystemVersion ParseSystemVersion(const char* Release);

}  // namespace plat
