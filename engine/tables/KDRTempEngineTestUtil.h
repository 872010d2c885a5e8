// Helper of the temporary store tests: whether a delete-on-close spill file
// is still open, seen through this process's descriptor links.
#pragma once

#include <unistd.h>

#include <string>

namespace kdr::testutil {

// Whether descriptor Fd of this process is open on a file named Name.
inline bool DescriptorOpenOn(int Fd, const std::string& Name) {
  char link[4096];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(Fd)).c_str(), link, sizeof(link) - 1);
  if (n < 0) return false;
  link[n] = 0;
  return std::string(link).find(Name) != std::string::npos;
}

}  // namespace kdr::testutil
