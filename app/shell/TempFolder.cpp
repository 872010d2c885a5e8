// TempFolder: the per-user temporary folder.
#include "app/shell/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "app/notebase/SecureWipe.h"

namespace qbx {

namespace fs = std::filesystem;

// Finds or makes a private folder, hands out unused file names in it and removes it. The path is
// cached in FPath with a trailing slash and put through IsPrivateFolder again at each use, so a
// folder that was deleted or opened to others gives way to another. Wipe clears the cache first,
// so the next request starts afresh.
bool IsPrivateFolder(const std::string& Path) {
  struct stat st {};
  if (::lstat(Path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

TTempFolder::TTempFolder(std::string Base) : FBase(std::move(Base)) {}

const std::string& TTempFolder::Path() {
  if (!FPath.empty() && IsPrivateFolder(FPath.substr(0, FPath.size() - 1))) return FPath;
  FPath.clear();
  std::string wanted = (fs::path(FBase) / ("$VQXTMP$-" + std::to_string(::geteuid()))).string();
  // EEXIST is an ordinary outcome: a folder left by an earlier run is reused once it passes the
  // check.
  if (::mkdir(wanted.c_str(), 0700) == 0 || (errno == EEXIST && IsPrivateFolder(wanted))) {
    if (IsPrivateFolder(wanted)) FPath = wanted + "/";
    return FPath;
  }
  // The name is taken by something that is not ours: a fresh folder instead.
  std::string tmpl = (fs::path(FBase) / "$VQXTMP$-XXXXXX").string();
  // mkdtemp writes the name it chose over the six X's in tmpl, so tmpl holds the real path
  // afterwards.
  if (::mkdtemp(tmpl.data())) FPath = tmpl + "/";
  return FPath;
}

std::string TTempFolder::MakeTempFileName(const std::string& Prefix, const std::string& Ext) {
  const std::string& folder = Path();
  if (folder.empty()) throw std::runtime_error("cannot create the temporary folder in " + FBase);
  std::string ext = Ext;
  if (ext.find_first_of("?/\\*:<>|\"'") != std::string::npos) ext.clear();
  std::uniform_int_distribution<uint32_t> below(0, 0x3FFFFFFE);
  std::random_device seed;
  uint32_t n = below(seed);
  std::error_code ec;
  for (;;) {
    ++n;
    std::string name = folder + Prefix + std::to_string(n) + ext;
    // symlink_status looks at the name itself, so a link whose target is gone still counts as
    // taken.
    if (!fs::exists(fs::symlink_status(name, ec))) return name;
  }
}

bool TTempFolder::Wipe() {
  if (FPath.empty()) return true;
  std::string dir = FPath.substr(0, FPath.size() - 1);
  FPath.clear();
  if (!IsPrivateFolder(dir)) return false;
  // Nothing is overwritten: the files are renamed and deleted, and links
  // inside are removed, never followed.
  return TSecureWipe().WipeFolder(dir, true, 0);
}

}  // namespace qbx
