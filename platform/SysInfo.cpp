// Available physical memory (see SysInfo.h).
#include "platform/SysInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace plat {
namespace {

// "MemAvailable:   12345 kB" from /proc/meminfo, in bytes; -1 when absent.
int64_t MemAvailableFromProc() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return -1;
  int64_t result = -1;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    long long kb = 0;
    if (std::strncmp(line, "MemAvailable:", 13) == 0 && std::sscanf(line + 13, "%lld", &kb) == 1) {
      // The figure is in units of 1024 bytes; a negative one leaves the result at -1, so the
      // caller falls back.
      if (kb >= 0) result = static_cast<int64_t>(kb) * 1024;
      break;
    }
  }
  std::fclose(f);
  return result;
}

}  // namespace

int64_t GetAvailablePhysicalMemory() {
  int64_t bytes = MemAvailableFromProc();
  // Zero counts as a reading here; only -1 leads on to sysconf.
  if (bytes >= 0) return bytes;
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 on failure, which ends here as 0.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<int64_t>(pages) * pageSize;
}

int64_t GetAvailablePhysicalMemoryOnce() {
  // The static is initialised once, even when threads make the first call together.
  static const int64_t bytes = GetAvailablePhysicalMemory();
  return bytes;
}

TSystemVersion ParseSystemVersion(const char* Release) {
  TSystemVersion v;
  if (!Release) return v;
  int major = 0, minor = 0;
  const int read = std::sscanf(Release, "%d.%d", &major, &minor);
  // "4.x" reads one number and gives 4 and 0; "abc" reads none and "-3.2" is negative, so both
  // leave 0 and 0.
  if (read < 1 || major < 0) return v;
  v.Major = major;
  v.Minor = read == 2 && minor >= 0 ? minor : 0;
  return v;
}

TSystemVersion GetSystemVersion() {
  static const TSystemVersion version = [] {
    struct utsname name;
    return ::uname(&name) == 0 ? ParseSystemVersion(name.release) : TSystemVersion{};
  }();
  return version;
}

}  // namespace plat
