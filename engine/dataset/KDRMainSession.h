// TKDRSession: the session component. It groups database components under a
// session name, opens database components on demand for datasets that name
// only a DatabaseName (temporary components, owned by the session), counts
// their users and closes or frees them when the last user is gone. Active, it
// holds a token whose identity stands for the session; the default session
// "Default" shares the process-wide token. It also offers the process-wide
// lock under which sessions activate and datasets attach to databases.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/dataset/KDRDBComponent.h"
#include "engine/dataset/KDRLocalEngineSessionList.h"

namespace kdr {

class TKDRDatabase;
class TKDRBaseSession;

class TKDRSession : public plat::TComponent, public TKDRBaseSessionComponent {
public:
  // Joins the session list (the first session there is the default one);
  // inactive, KeepConnections on.
  explicit TKDRSession(plat::TComponent* AOwner = nullptr);
  // Deactivates (temporary databases freed, the others closed), then the
  // databases that remain forget this session.
  ~TKDRSession() override;

  // --- activation ---------------------------------------------------------------
  bool GetActive() const { return FHandle != nullptr; }
  // Under the process-wide lock. Activating calls OnStartup; an empty name
  // raises "Session name missing"; another session first activates the
  // default one. Deactivating frees the temporary databases and closes the
  // others, last first.
  void SetActive(bool Value) override;
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // The token, activating the session when needed and making it current.
  TKDRSessionComponentManager* GetHandle();
  TKDRSessionComponentManager* GetSessionToken() const override { return FHandle; }

  const std::string& GetSessionName() const override { return FSessionName; }
  // The session must be inactive ("Cannot perform this operation on an
  // active session"); another session of that name raises "Duplicate
  // session name '%s'".
  void SetSessionName(const std::string& Value) override;
  bool GetKeepConnections() const { return FKeepConnections; }
  void SetKeepConnections(bool Value) { FKeepConnections = Value; }
  std::function<void(plat::TComponent* Sender)> OnStartup;

  // Enters the process-wide critical section and makes this session current
  // (activating it when inactive); on failure the section is left again.
  void LockSession();
  void UnlockSession();

  // --- databases ------------------------------------------------------------------
  int32_t GetDatabaseCount() const { return int32_t(FDatabases.size()); }
  TKDRDatabase* GetDatabase(int32_t Index) const;
  // The first database whose name equals DatabaseName ignoring case (a
  // nameless one only when temporary); nil when none.
  TKDRDatabase* FindDatabase(const std::string& DatabaseName);
  // The database of that name, made as a temporary component when there is
  // none, opened, with one more user.
  TKDRDatabase* OpenDatabase(const std::string& DatabaseName) { return OpenDatabaseFor(DatabaseName, nullptr); }
  TKDRDatabase* OpenDatabaseFor(const std::string& DatabaseName, plat::TComponent* AOwner);
  // One user less; the last user closes a component that does not keep its
  // connection, a temporary one is freed.
  void CloseDatabase(TKDRDatabase* Database);
  // Frees every temporary database without users, last first.
  void DropConnections();
  // The database names, sorted, each once.
  void GetDatabaseNames(std::vector<std::string>& List);
  // The tables of the database of that name (opened for the question).
  void GetTableNames(const std::string& DatabaseName, std::vector<std::string>& List);

  // Used by the database component.
  void RegisterDatabase(TKDRDatabase* Database);
  void UnregisterDatabase(TKDRDatabase* Database);
  // With AOwner: the first database owned by AOwner that shares its handle
  // and has that name; otherwise FindDatabase.
  TKDRDatabase* FindOwnedDatabase(const std::string& DatabaseName, plat::TComponent* AOwner);
  // The engine handle of the first open database of that name that shares it.
  TKDRBaseSession* FindSharedEngineHandle(const std::string& DatabaseName);

private:
  std::vector<TKDRDatabase*> FDatabases;  // not owned (temporary ones are owned as components)
  TKDRSessionComponentManager* FHandle = nullptr;  // the token: own, or the process-wide one of the default session
  bool FKeepConnections = true;
  std::string FSessionName;
};

// Makes the session components of the engine: TKDRSession is the component
// that engine start makes as the default session and that the session list
// opens for a new name. Call before KDRStartEngine.
void KDRRegisterSessionComponents();

}  // namespace kdr
