// TKDRSessionList: the process's session components (KDRSessions), found by
// name, with the current session and the process-wide critical section under
// which session components are activated and deactivated. Each active session
// component holds a token (TKDRSessionComponentManager) whose identity stands
// for the session; the current session is the one whose token is
// KDRCurrentSessionToken.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/KDRCursorSession.h"
#include "platform/Sync.h"

namespace kdr {

// What the session list needs of a session component: its name, the default
// flag the list sets, its token while active, and activation. The list owns
// the components it holds; a component leaves the list as it is freed.
class TKDRBaseSessionComponent {
public:
  // Joins KDRSessions when the engine has one (which then owns it).
  TKDRBaseSessionComponent();
  // Leaves KDRSessions.
  virtual ~TKDRBaseSessionComponent();
  TKDRBaseSessionComponent(const TKDRBaseSessionComponent&) = delete;
  TKDRBaseSessionComponent& operator=(const TKDRBaseSessionComponent&) = delete;

  virtual const std::string& GetSessionName() const = 0;
  virtual void SetSessionName(const std::string& Value) = 0;
  // Makes the session active (it gets its token) or inactive.
  virtual void SetActive(bool Value) = 0;
  // The token while active, nil otherwise.
  virtual TKDRSessionComponentManager* GetSessionToken() const = 0;

  bool GetDefault() const { return FDefault; }

  bool FDefault = false;  // the first session the list took: the default session
};

// Makes a session component (which joins the list as it is made): the
// default session at engine start and the session OpenSession creates for a
// name not in the list. The session component layer installs it; without it
// the engine starts without a default session.
using TKDRSessionComponentFactory = std::function<TKDRBaseSessionComponent*()>;
void KDRRegisterSessionComponentFactory(TKDRSessionComponentFactory Factory);
// A new session component of the installed factory; nil without one.
TKDRBaseSessionComponent* KDRCreateSessionComponent();

class TKDRSessionList {
public:
  // Empty, with KDRSessionsLock.
  TKDRSessionList();
  // CloseAll, then KDRSessionsLock goes.
  ~TKDRSessionList();
  TKDRSessionList(const TKDRSessionList&) = delete;
  TKDRSessionList& operator=(const TKDRSessionList&) = delete;

  // Takes Session over; the first one becomes the default session.
  void AddSession(TKDRBaseSessionComponent* Session);
  // Forgets Session (it is being freed).
  void RemoveSession(TKDRBaseSessionComponent* Session);
  // Frees every session, from the last to the first.
  void CloseAll();
  int32_t GetCount();
  TKDRBaseSessionComponent* GetSession(int32_t Index);
  // An empty name is the default session; else the first session of that
  // name, ignoring ASCII letter case; nil when none.
  TKDRBaseSessionComponent* FindSession(const std::string& SessionName);
  // The same; no session raises 20002 "Invalid session name '%s'".
  TKDRBaseSessionComponent* GetSessionByName(const std::string& SessionName);
  // List := the session names in list order.
  void GetSessionNames(std::vector<std::string>& List);
  // The session of that name, made when there is none, made active.
  TKDRBaseSessionComponent* OpenSession(const std::string& SessionName);
  // The session whose token is KDRCurrentSessionToken; nil when none.
  TKDRBaseSessionComponent* GetCurrentSession();
  void SetCurrentSession(TKDRBaseSessionComponent* Session);

  // Numbers handed out to automatically named sessions.
  std::vector<bool>& GetSessionNumbers() { return FSessionNumbers; }

private:
  std::recursive_mutex FLock;
  std::vector<TKDRBaseSessionComponent*> FSessions;  // owned
  std::vector<bool> FSessionNumbers;
};

// The process's session list while the engine runs, and its default session.
extern TKDRSessionList* KDRSessions;
extern TKDRBaseSessionComponent* KDRDefaultSession;
// The critical section of session activation, made and freed with the list.
extern plat::TCriticalSection* KDRSessionsLock;
// The current session's token; nil until a session is activated.
extern TKDRSessionComponentManager* KDRCurrentSessionToken;
extern bool KDRDefaultSessionTokenMade;

// Token operations of the session components.
void StartDefaultSessionToken();
void StopDefaultSessionToken();
// 20007 "Database Engine is not initialized" before the default token exists.
TKDRSessionComponentManager* GetDefaultSessionToken();
void SetCurrentSessionToken(TKDRSessionComponentManager* Token);
TKDRSessionComponentManager* NewSessionToken();
void FreeSessionToken(TKDRSessionComponentManager* Token);
TKDRBaseSessionComponent* GetDefaultSession();

}  // namespace kdr
