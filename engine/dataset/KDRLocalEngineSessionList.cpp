// TKDRSessionList: the list of session components, lookups by name, the
// current session, and the tokens of active sessions.
#include "engine/dataset/KDRLocalEngineSessionList.h"

#include <algorithm>

#include "engine/foundation/KDRExcept.h"

namespace kdr {

// Keeps the process's session components in one owned list and tells the current one by the
// identity of its token. A component joins in its base constructor and leaves in its destructor,
// so KDRSessions has to be set before a component is made for the list to own it. OpenSession
// finds or makes a component and then activates it, which is when it gets its token. Freeing a
// session inside CloseAll comes back into RemoveSession on the same thread, which is why the
// list's lock is recursive.
TKDRSessionList* KDRSessions = nullptr;
TKDRBaseSessionComponent* KDRDefaultSession = nullptr;
plat::TCriticalSection* KDRSessionsLock = nullptr;
TKDRSessionComponentManager* KDRCurrentSessionToken = nullptr;
bool KDRDefaultSessionTokenMade = false;

namespace {

TKDRSessionComponentFactory& Factory() {
  // A static inside the function is built on first use, so a factory can be registered even while
  // other static objects are still being set up.
  static TKDRSessionComponentFactory factory;
  return factory;
}

// Session names compare with ASCII letter case folded.
bool SameName(const std::string& A, const std::string& B) {
  // The sizes are compared first because this form of std::equal reads as many characters of B as
  // A has. "Notes_1" equals "NOTES_1"; bytes outside a to z must match exactly.
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) {
           auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
           return fold(x) == fold(y);
         });
}

}  // namespace

void KDRRegisterSessionComponentFactory(TKDRSessionComponentFactory Factory_) { Factory() = std::move(Factory_); }

// Calling an empty std::function would throw, hence the test.
TKDRBaseSessionComponent* KDRCreateSessionComponent() { return Factory() ? Factory()() : nullptr; }

TKDRBaseSessionComponent::TKDRBaseSessionComponent() {
  // The derived part does not exist yet, so AddSession may not call the component's virtual
  // methods.
  if (KDRSessions != nullptr) KDRSessions->AddSession(this);
}

TKDRBaseSessionComponent::~TKDRBaseSessionComponent() {
  if (KDRSessions != nullptr) KDRSessions->RemoveSession(this);
  // Cleared so that a lookup with an empty name gives nil and not a freed component.
  if (KDRDefaultSession == this) KDRDefaultSession = nullptr;
}

TKDRSessionList::TKDRSessionList() { KDRSessionsLock = new plat::TCriticalSection(); }

TKDRSessionList::~TKDRSessionList() {
  // Sessions go before the lock, since components are deactivated under KDRSessionsLock and may do
  // that while being freed.
  CloseAll();
  delete KDRSessionsLock;
  KDRSessionsLock = nullptr;
}

void TKDRSessionList::AddSession(TKDRBaseSessionComponent* Session) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // This happens whenever the list is empty, so also for the next session after all others have
  // left. KDRDefaultSession is not set here.
  if (FSessions.empty()) Session->FDefault = true;
  FSessions.push_back(Session);
}

void TKDRSessionList::RemoveSession(TKDRBaseSessionComponent* Session) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  auto found = std::find(FSessions.begin(), FSessions.end(), Session);
  // A session that is not in the list is ignored; CloseAll relies on this, having taken it out
  // already.
  if (found != FSessions.end()) FSessions.erase(found);
}

void TKDRSessionList::CloseAll() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Each session leaves the list as it is freed.
  while (!FSessions.empty()) {
    TKDRBaseSessionComponent* last = FSessions.back();
    // Taken out before the delete, so the loop ends even if the destructor does not reach this
    // list. Going from the back frees the first session last.
    FSessions.pop_back();
    delete last;
  }
}

int32_t TKDRSessionList::GetCount() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return static_cast<int32_t>(FSessions.size());
}

TKDRBaseSessionComponent* TKDRSessionList::GetSession(int32_t Index) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (Index < 0 || Index >= static_cast<int32_t>(FSessions.size()))
    throw plat::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FSessions[static_cast<size_t>(Index)];
}

TKDRBaseSessionComponent* TKDRSessionList::FindSession(const std::string& SessionName) {
  // Nil when there is no default session.
  if (SessionName.empty()) return KDRDefaultSession;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  for (TKDRBaseSessionComponent* session : FSessions)
    if (SameName(session->GetSessionName(), SessionName)) return session;
  return nullptr;
}

TKDRBaseSessionComponent* TKDRSessionList::GetSessionByName(const std::string& SessionName) {
  // Returns ahead of the nil check below: an empty name without a default session gives nil, not
  // error 20002.
  if (SessionName.empty()) return KDRDefaultSession;
  TKDRBaseSessionComponent* session = FindSession(SessionName);
  if (session == nullptr) throw EKDRException(20002, "Invalid session name '%s'", {SessionName});
  return session;
}

void TKDRSessionList::GetSessionNames(std::vector<std::string>& List) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  List.clear();
  for (TKDRBaseSessionComponent* session : FSessions) List.push_back(session->GetSessionName());
}

TKDRBaseSessionComponent* TKDRSessionList::OpenSession(const std::string& SessionName) {
  TKDRBaseSessionComponent* session = FindSession(SessionName);
  if (session == nullptr) {
    if (!Factory()) throw EKDRException(20007, "Database Engine is not initialized");
    // The constructor has already put the new component in the list, so it is not added here.
    session = Factory()();
    session->SetSessionName(SessionName);
  }
  session->SetActive(true);
  return session;
}

TKDRBaseSessionComponent* TKDRSessionList::GetCurrentSession() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Inactive sessions have a nil token too; without this test the first of them would pass for the
  // current session.
  if (KDRCurrentSessionToken == nullptr) return nullptr;
  for (TKDRBaseSessionComponent* session : FSessions)
    if (session->GetSessionToken() == KDRCurrentSessionToken) return session;
  return nullptr;
}

void TKDRSessionList::SetCurrentSession(TKDRBaseSessionComponent* Session) {
  // An inactive session has no token, so choosing it leaves no current session.
  KDRCurrentSessionToken = Session != nullptr ? Session->GetSessionToken() : nullptr;
}

// --- tokens ----------------------------------------------------------------------------

void StartDefaultSessionToken() {
  // A repeated start keeps the existing token, which active sessions may be holding.
  if (KDRDefaultSessionTokenMade) return;
  KDRDefaultSessionTokenMade = true;
  KDRCurrentSessionToken = NewSessionToken();
}

void StopDefaultSessionToken() {
  if (!KDRDefaultSessionTokenMade) return;
  KDRDefaultSessionTokenMade = false;
  FreeSessionToken(KDRCurrentSessionToken);
  KDRCurrentSessionToken = nullptr;
}

TKDRSessionComponentManager* GetDefaultSessionToken() {
  // The flag decides, not the token: a token set by SetCurrentSessionToken alone still raises
  // 20007.
  if (!KDRDefaultSessionTokenMade) throw EKDRException(20007, "Database Engine is not initialized");
  return KDRCurrentSessionToken;
}

void SetCurrentSessionToken(TKDRSessionComponentManager* Token) { KDRCurrentSessionToken = Token; }

TKDRSessionComponentManager* NewSessionToken() { return new TKDRSessionComponentManager(); }

void FreeSessionToken(TKDRSessionComponentManager* Token) { delete Token; }

TKDRBaseSessionComponent* GetDefaultSession() { return KDRDefaultSession; }

}  // namespace kdr
