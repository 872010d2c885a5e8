// Helpers of the page cache, commit and free-space tests: opening a database
// and raw reads of its file. The scratch folder and whole-file reads are the
// shared test helpers', under the names these tests use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRDiskFilePageManager.h"

namespace kdr::pagetest {

using testutil::ReadFileBytes;
using testutil::TempDir;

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
