// The private folder of a fuzz process (see FuzzTarget.h).
#include "FuzzTarget.h"

#include <filesystem>
#include <system_error>

#include "platform/Files.h"

namespace qbxfuzz {

namespace {

// The name stays empty until PrivateFolder has made the folder, which is how the other functions
// tell whether one exists.
std::string& FolderName() {
  static std::string name;
  return name;
}

void RemoveFolder() {
  std::error_code ignored;
  if (!FolderName().empty()) std::filesystem::remove_all(FolderName(), ignored);
}

}  // namespace

const std::string& PrivateFolder() {
  std::string& name = FolderName();
  if (name.empty()) {
    std::string pattern = plat::GetTempPath();
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += "qbx-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) Fail("cannot make the private folder");
    name.assign(buffer.data());
    // Registered after the static name is constructed, so at exit RemoveFolder runs before that
    // string is destroyed.
    std::atexit(RemoveFolder);
  }
  return name;
}

}  // namespace qbxfuzz
