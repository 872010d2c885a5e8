// NoteBaseLife: file names, the recent list and the loss check of a base.
#include "app/notebase/NoteBaseLife.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qbx {

// Plain rules on strings and lists plus one look at the file system, with no state kept between
// calls. The caller owns the recent list: AddRecentFile changes it in place and RecentMenuEntries
// copies out what can be shown. Names are compared as text, never resolved as paths.
std::string NewBaseFileName(const std::string& Name) {
  const std::string ext = ".vqx";
  const std::filesystem::path path(Name);
  if (path.has_filename() && path.extension().string() == ext) return Name;
  return Name + ext;
}

void AddRecentFile(std::vector<std::string>& Recent, const std::string& FileName, bool DontStoreRecent) {
  if (DontStoreRecent || FileName.empty()) return;
  if (std::find(Recent.begin(), Recent.end(), FileName) != Recent.end()) return;
  Recent.insert(Recent.begin(), FileName);
  // Checked after the insertion, so a full list of ten briefly holds eleven and loses its last.
  if (Recent.size() > RecentFileCount) Recent.resize(RecentFileCount);
}

std::vector<std::string> RecentMenuEntries(const std::vector<std::string>& Recent) {
  std::vector<std::string> entries;
  for (const std::string& name : Recent) {
    if (name.empty() || entries.size() == RecentFileCount) break;
    entries.push_back(name);
  }
  return entries;
}

std::string TopItemCaption(const std::string& FileName) {
  if (FileName.empty()) return "Quillbox";
  std::string name = std::filesystem::path(FileName).filename().string();
  // Only the bare file name is searched, so a dot in a folder such as "u.d" does not count.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

TBaseLoss CheckDatabaseLost(const std::string& FileName) {
  // With the error code passed in, a failed query is reported here instead of thrown.
  std::error_code error;
  const bool exists = std::filesystem::exists(FileName, error);
  // A file whose existence cannot be told is not taken for gone.
  return exists || error ? TBaseLoss::blDamaged : TBaseLoss::blGone;
}

}  // namespace qbx
