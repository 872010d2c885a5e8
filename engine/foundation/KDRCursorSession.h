// The session interface: one connection of a user to one database, with the
// list of named per-session objects (such as the last autoincrement value of
// a field). The dataset layer's local session implements the operations that
// have no body here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AnsiText.h"

namespace kdr {

// An object a session keeps by name or by object id.
class TKDRSessionNamedObject {
public:
  // By name: ObjectID -1, the name cut to 255 characters.
  explicit TKDRSessionNamedObject(std::string_view Name);
  // By object id: empty name.
  explicit TKDRSessionNamedObject(int32_t ObjectID);
  virtual ~TKDRSessionNamedObject();
  TKDRSessionNamedObject(const TKDRSessionNamedObject&) = delete;
  TKDRSessionNamedObject& operator=(const TKDRSessionNamedObject&) = delete;

  int32_t GetObjectID() const { return FObjectID; }
  std::string GetName() const { return plat::AnsiToUtf8(FName); }
  const plat::AnsiString& GetAnsiName() const { return FName; }

  int32_t FObjectID;
  plat::AnsiString FName;  // short string
};

// The session's last autoincrement value of the field whose ObjectID it carries.
class TKDRSessionNamedObjectSequenceValue : public TKDRSessionNamedObject {
public:
  TKDRSessionNamedObjectSequenceValue(int32_t ObjectID, int64_t Value);

  int64_t GetValue() const { return FValue; }
  void SetValue(int64_t Value) { FValue = Value; }

  int64_t FValue;
};

// The dataset layer's handle of a session; the engine does not look into it.
class TKDRSessionComponentManager {
public:
  virtual ~TKDRSessionComponentManager();
};

class TKDRBaseSession {
public:
  // SessionID -1, not in a transaction, no named objects.
  TKDRBaseSession();
  // Frees every named object.
  virtual ~TKDRBaseSession();
  TKDRBaseSession(const TKDRBaseSession&) = delete;
  TKDRBaseSession& operator=(const TKDRBaseSession&) = delete;

  // Whether the session is connected to its database; connect (open or join
  // the shared database object) or disconnect.
  virtual bool GetConnected() = 0;
  virtual void SetConnected(bool Value) = 0;
  // The database's tolerance of a damaged header (repair).
  virtual bool GetSuppressDBHeaderErrors() = 0;
  virtual void SetSuppressDBHeaderErrors(bool Value) = 0;
  // Create, delete or rename the database file DatabaseFileName.
  virtual void CreateDatabase() = 0;
  virtual void DeleteDatabase() = 0;
  virtual void RenameDatabase(const std::string& NewDatabaseFileName) = 0;
  // Fill List with the table names.
  virtual void GetTablesList(std::vector<std::string>& List) = 0;
  virtual bool TableExists(const std::string& TableName) = 0;

  // Stores Value (the session takes it over) in place of the object of the
  // same name (case-insensitive) when Value's ObjectID is -1, else of the same
  // object id; the object replaced is freed. A nil Value changes nothing.
  virtual void SetObject(std::unique_ptr<TKDRSessionNamedObject> Value);
  // The first object whose name equals ObjectName, case-insensitive; nil when none.
  virtual TKDRSessionNamedObject* GetObjectByName(std::string_view ObjectName);
  // The first object with that object id; nil when none.
  virtual TKDRSessionNamedObject* GetObjectByID(int32_t id);
  // Frees and removes the first object with that object id (none: nothing).
  virtual void DeleteObject(int32_t id);

  virtual void StartTransaction() = 0;
  // Commit, flushing the file when DoFlushBuffers.
  virtual void Commit(bool DoFlushBuffers) = 0;
  virtual void Rollback() = 0;
  // Force the file to disk.
  virtual void FlushBuffers() = 0;

  const std::string& GetDatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(std::string Value) { FDatabaseName = std::move(Value); }
  const std::string& GetDatabaseFileName() const { return FDatabaseFileName; }
  void SetDatabaseFileName(std::string Value) { FDatabaseFileName = std::move(Value); }
  int32_t GetSessionID() const { return FSessionID; }
  void SetSessionID(int32_t Value) { FSessionID = Value; }
  bool GetInTransaction() const { return FInTransaction; }
  void SetInTransaction(bool Value) { FInTransaction = Value; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool GetExclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool GetInMemory() const { return FInMemory; }
  void SetInMemory(bool Value) { FInMemory = Value; }
  const std::string& GetLogin() const { return FLogin; }
  void SetLogin(std::string Value) { FLogin = std::move(Value); }
  TKDRSessionComponentManager* GetSessionComponentManager() const { return FSessionHandle; }
  void SetSessionComponentManager(TKDRSessionComponentManager* Value) { FSessionHandle = Value; }
  const std::vector<std::unique_ptr<TKDRSessionNamedObject>>& GetSessionNamedObjectList() const {
    return FSessionNamedObjectList;
  }
  int32_t GetMaxSessionCount() const { return FMaxSessionCount; }
  void SetMaxSessionCount(int32_t Value) { FMaxSessionCount = Value; }
  bool GetRepairNeeded() const { return FRepairNeeded; }
  void SetRepairNeeded(bool Value) { FRepairNeeded = Value; }
  bool GetMultiUser() const { return FMultiUser; }
  void SetMultiUser(bool Value) { FMultiUser = Value; }
  const std::string& GetSessionName() const { return FSessionName; }
  void SetSessionName(std::string Value) { FSessionName = std::move(Value); }

  std::string FDatabaseName;
  std::string FDatabaseFileName;
  int32_t FSessionID = -1;  // the session slot number once connected
  bool FInTransaction = false;
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FInMemory = false;
  std::string FLogin;
  TKDRSessionComponentManager* FSessionHandle = nullptr;  // the dataset layer's, not owned
  std::vector<std::unique_ptr<TKDRSessionNamedObject>> FSessionNamedObjectList;
  int32_t FMaxSessionCount = 0;
  bool FRepairNeeded = false;
  bool FMultiUser = false;
  std::string FSessionName;
};

}  // namespace kdr
