// Helpers of the page cache, commit and free-space tests: a temporary folder,
// the code of a raised engine error, opening a database and raw reads of its
// file.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <stdlib.h>

#include "engine/foundation/KDRExcept.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "platform/Files.h"

namespace kdr::pagetest {

class TempDir {
public:
  TempDir() {
    std::string pattern = plat::GetTempPath() + "qbxcache-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) FPath = buffer.data();
  }
  ~TempDir() {
    std::string command = "rm -rf '" + FPath + "'";
    if (!FPath.empty()) (void)system(command.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};

// The native code of the engine error the action raised, 0 when none.
inline int32_t RaisedCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EKDRException& e) {
    return e.NativeError;
  }
  return 0;
}

struct TOpenResult {
  bool ReadOnly = false;
  bool RepairNeeded = false;
  bool MultiUser = false;
};

inline TOpenResult OpenDB(TKDRDiskPageManager& manager, const std::string& name, bool multiUser = false,
                          const TKDRPassword& password = TKDRPassword{}) {
  TOpenResult r;
  r.MultiUser = multiUser;
  manager.OpenDatabase(name, password, r.ReadOnly, r.RepairNeeded, false, r.MultiUser);
  return r;
}

// The file's bytes, read through a handle of its own.
inline std::vector<uint8_t> ReadFileBytes(const std::string& name) {
  plat::File file;
  if (!file.Open(name, plat::FileAccess::Read, plat::FileShare::ReadWrite, plat::FileCreation::OpenExisting))
    return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
  if (!bytes.empty()) file.Read(bytes.data(), bytes.size());
  return bytes;
}

// The database header as stored in the file, read through the manager's own
// handle (the file may be open exclusively).
inline TKDRDBHeader ReadStoredHeader(TKDRDiskPageManager& manager) {
  uint8_t bytes[KDRDBHeaderSize] = {};
  manager.GetDatabaseFile().ReadBuffer(bytes, KDRDBHeaderSize, manager.GetOffsetToDBHeader(), 1);
  return TKDRDBHeader::Load(bytes);
}

// The database header of a closed file.
inline TKDRDBHeader ReadStoredHeader(const std::string& name) {
  std::vector<uint8_t> bytes = ReadFileBytes(name);
  if (bytes.size() < static_cast<size_t>(KDRDBHeaderSize)) bytes.resize(KDRDBHeaderSize);
  return TKDRDBHeader::Load(bytes.data());
}

// Page PageNo's bytes in the file as stored (no deciphering).
inline std::vector<uint8_t> ReadStoredPage(TKDRDiskPageManager& manager, int32_t PageNo) {
  std::vector<uint8_t> bytes(manager.GetPageSize());
  manager.ReadPageRegion(bytes.data(), PageNo, 0, manager.GetPageSize());
  return bytes;
}

}  // namespace kdr::pagetest
