// TKDRLocalSession: the engine handle of one database component. It binds the
// component to one shared database core: the core of a database file (found
// by the upper-cased file name together with the session name, so that all
// single-user components on one file share it), or one of the process's two
// built-in databases, chosen by the exact database names "MEMORY" and "TEMP".
// Cursors of the component reach the table cores through that core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/codecs/KDRSecurity.h"
#include "engine/foundation/KDRCursorSession.h"

namespace kdr {

class TKDRDatabaseData;
class TKDRDiskDatabaseData;

class TKDRLocalSession : public TKDRBaseSession {
public:
  // Not connected; page size, pages per extent and the password are the
  // database component's to set before connecting or creating.
  TKDRLocalSession();
  // Disconnects; a failure on the way is not raised.
  ~TKDRLocalSession() override;

  // --- the session's operations, in slot order ---------------------------------

  bool GetConnected() override { return FDatabaseData != nullptr; }
  // Connects to the shared core of the session's key (made and added to the
  // shared list when there is none) or disconnects from it; the last session
  // of a file's core frees the core. A second session on an encrypted file
  // that gives another password than the one the file was opened with is
  // disconnected again and gets 20298 "Database password is invalid.".
  void SetConnected(bool Value) override;
  // The disk core's tolerance of header errors; false and nothing for the
  // built-in databases and while disconnected.
  bool GetSuppressDBHeaderErrors() override;
  void SetSuppressDBHeaderErrors(bool Value) override;
  // Creates the file; 20092 "Cannot create database. Database is already
  // open" when this process has a core of the session's key. The session is
  // not connected afterwards.
  void CreateDatabase() override;
  // The database component deletes and moves the file itself.
  void DeleteDatabase() override {}
  void RenameDatabase(const std::string&) override {}
  // The tables of the connected core, or of the core of the session's key.
  void GetTablesList(std::vector<std::string>& List) override;
  bool TableExists(const std::string& TableName) override;
  void StartTransaction() override { FInTransaction = true; }
  // 20229 "Database is not within a transaction. Cannot perform operation"
  // outside a transaction; the transaction stays open when the core fails.
  void Commit(bool DoFlushBuffers) override;
  void Rollback() override;
  void FlushBuffers() override;

  // --- further operations ----------------------------------------------------------

  // Disk cores only: cut the free pages at the end of the file / the number
  // of connections to the file (0 otherwise).
  void TruncateDatabase();
  int32_t GetDBFileConnectionsCount();
  // The password record, through which the database component reads and
  // writes it.
  TKDRPassword* GetPassword() { return &FPassword; }

  TKDRDatabaseData* GetDatabaseData() const { return FDatabaseData; }
  // The disk core while connected to one, else nil.
  TKDRDiskDatabaseData* GetDiskDatabaseData() const;
  int32_t GetPageSize() const { return FPageSize; }
  void SetPageSize(int32_t Value) { FPageSize = Value; }
  int32_t GetPageCountInExtent() const { return FPageCountInExtent; }
  void SetPageCountInExtent(int32_t Value) { FPageCountInExtent = Value; }

  TKDRDatabaseData* FDatabaseData = nullptr;  // the shared core, owned by the shared list; nil while disconnected
  TKDRPassword FPassword;
  int32_t FPageSize = 0;
  int32_t FPageCountInExtent = 0;

private:
  // Whether Item is the core of this session's key. Both lock the shared list.
  bool MatchesDatabaseData(TKDRDatabaseData& Item) const;
  TKDRDatabaseData* FindDatabaseData() const;
  // A new disk core with the session's settings, added to the shared list.
  TKDRDatabaseData* CreateDatabaseData() const;
  TKDRDatabaseData* FindOrCreateDatabaseData() const;
  // Question answered by the connected core, or else by the core of the key.
  template <class F>
  auto OnDatabaseData(F&& Question) const;
  // Takes a disk core that no session uses any more out of the list and frees it.
  static void FreeUnusedDiskCore(TKDRDatabaseData* DatabaseData);
};

}  // namespace kdr
