// CommandLine: the program's arguments turned into the start-up flags and the
// note base to open, the usage text, the file association switches, and the
// single-instance check.
//
// Arguments (each switch is a whole argument, in any case; every other
// argument is part of the file name, several joined by one blank):
//   /?             usage box (first argument only; elsewhere ignored)
//   /startup       start hidden in the notification area
//   /nodb          open no note base
//   /ro            open the base read-only
//   /repair        repair the base, then open it
//   /REGISTERVQX   make the ".vqx" association for this user, exit 0 (1 on failure)
//   /UNREGISTERVQX remove it, exit 0 (1 on failure)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace qbx {

// What the entry does with the arguments.
enum class TStartAction : uint8_t { Usage, Register, Unregister, Start };

struct TCommandLine {
  TStartAction Action = TStartAction::Start;
  bool CmdStartup = false;
  bool CmdReadOnly = false;
  bool CmdNoDB = false;
  bool CmdRepair = false;
  std::string CommandLineFile;
};

// Args without the program's own name.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args);

// The usage box's caption and text.
extern const char* const kUsageCaption;
std::string UsageText();

// The association as a per-user desktop entry and MIME type.
struct TAssociationPlaces {
  std::string DataHome;    // the user's data folder (applications/, mime/)
  std::string ConfigHome;  // the user's configuration folder (mimeapps.list)
  std::string Program;     // the program's full path
  static TAssociationPlaces ForThisUser();
};
inline constexpr const char* kMimeType = "application/x-vorn-quillbox";
inline constexpr const char* kDesktopFile = "vorn-quillbox-database.desktop";
// Exit code 0, or 1 when a step failed.
int RegisterAssociation(const TAssociationPlaces& Places);
int UnregisterAssociation(const TAssociationPlaces& Places);
// The desktop entry's Exec value: the program in double quotes, then " %f".
std::string DesktopExec(const std::string& Program);
// Whether note base files are associated with the program: the default
// application of the MIME type is this program's desktop entry, and it exists.
bool AssociationExists(const TAssociationPlaces& Places);

// Starting with the user's session: a desktop entry "Vorn Quillbox" in the
// autostart folder of ConfigHome that runs the program with "/startup".
inline constexpr const char* kAutostartFile = "vorn-quillbox.desktop";
std::string AutostartFile(const TAssociationPlaces& Places);
bool AutostartExists(const TAssociationPlaces& Places);
// Writes (On) or removes the entry; false when that failed.
bool SetAutostart(const TAssociationPlaces& Places, bool On);

// One instance per user: a lock file in the user's runtime folder and a local
// socket through which a second start asks the running one to come forward.
class TInstanceGuard {
public:
  // Folder: where the lock and the socket live (the user's own runtime folder).
  explicit TInstanceGuard(std::string Folder);
  ~TInstanceGuard();
  TInstanceGuard(const TInstanceGuard&) = delete;
  TInstanceGuard& operator=(const TInstanceGuard&) = delete;

  // Takes the lock; false when another live process holds it. A lock left by
  // a process that died is taken over.
  bool TryLock();
  bool HoldsLock() const;
  // Asks the running instance to restore its window; false when it cannot be reached.
  bool SignalRunning(int TimeoutMs = 3000);
  std::string LockPath() const;
  std::string ServerName() const;
  static std::string DefaultFolder();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The running instance's end of the socket: each request calls OnRestore
// and is answered once it has been handled.
class TInstanceServer {
public:
  TInstanceServer();
  ~TInstanceServer();
  // Listens on Name, readable and writable by this user only; a socket left
  // by a process that died is removed first (the caller holds the lock).
  bool Listen(const std::string& Name);
  std::function<void()> OnRestore;

private:
  std::unique_ptr<QLocalServer> FServer;
};

}  // namespace qbx
