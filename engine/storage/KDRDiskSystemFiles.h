// The catalogs of a database file, each kept in an internal file: the system
// directory (always starting at page 2) lists the system files by type with
// their first pages; the table list names every table with its object ID and
// the first pages of its per-table files; the session slots give every session
// connected to the file, in any process, its session ID.
//
// Session slots: a direct internal file of page type ptActiveSessionList whose
// Size is the maximum session count N; one byte per slot at positions
// 0 .. N - 1. The bytes' values carry no meaning: a slot is taken while some
// process holds a byte-range lock on its byte. Byte 0 of the file's first page
// (its file lock) serialises slot searches between processes.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/KDRDiskInternalFiles.h"

namespace kdr {

class TKDRActiveSessionsFile {
public:
  // PageManager: the database's page store, not owned.
  explicit TKDRActiveSessionsFile(TKDRDiskPageManager* PageManager);

  // Binds a direct file object to the slot file at aStartPageNo; the slot
  // count is the smaller of the stored Size and the file's usable size.
  void OpenFile(int32_t aStartPageNo);
  void CloseFile();

  // The new session's ID: the first slot whose byte could be locked; 0 at
  // once when the database is not in multi-user mode.
  int32_t MultiUserConnect();
  void MultiUserDisconnect(int32_t SessionID);
  // Takes every slot when none is taken by anyone; the result says whether it did.
  bool SingleUserConnect();
  void SingleUserDisconnect();
  // The number of taken slots, this process's included.
  int32_t GetDBFileConnectionsCount();

  int32_t GetStartPageNo() const;
  int32_t GetMaxSessionCount() const { return FMaxSessionCount; }

  // Tries and pause of the sessions-file lock.
  static constexpr int32_t LockTryCount = 4500;
  static constexpr uint32_t LockDelayMS = 20;

private:
  // Runs Operation inside the sessions-file lock; ErrorCode goes with the
  // "Cannot unlock sessions file" failure of the lock or its release.
  template <class OperationT>
  auto WithFileLock(int32_t ErrorCode, OperationT Operation) -> decltype(Operation());
  TKDRInternalDBDirectAccessFile& Handle(int32_t ErrorCode);

  TKDRDiskPageManager* LPageManager;  // the database's page store, not owned
  std::unique_ptr<TKDRInternalDBDirectAccessFile> FHandle;
  int32_t FMaxSessionCount = 0;
};

}  // namespace kdr
