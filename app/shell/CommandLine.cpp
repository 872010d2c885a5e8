// CommandLine: parsing, usage text, association files, instance lock.
#include "app/shell/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include "app/shell/FastIniFile.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// Changes only the ASCII letters a to z (97 - 32 = 65 turns 'a' into 'A'), so the bytes of a UTF-8
// name pass through unchanged. It works on its own copy, and the caller's argument keeps its case.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// A name given with double quotes in it: an opening quote is dropped and the
// name ends at the next quote; a quote later in the text ends the name there.
std::string Unquote(std::string s) {
  size_t q = s.find('"');
  if (q == std::string::npos) return s;
  // With the quote first, "my base.vqx" followed by more text gives my base.vqx; when no closing
  // quote follows, the whole rest is kept.
  if (q == 0) {
    s.erase(0, 1);
    size_t close = s.find('"');
    if (close != std::string::npos) s.resize(close);
    return s;
  }
  // A quote further in cuts the name there: ab"cd gives ab.
  s.resize(q);
  return s;
}

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old text or the whole new one. A folder that cannot be created is not reported here;
// opening the temporary file then fails and gives false.
bool WriteWhole(const std::string& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream before the rename. The flush comes before the test because
    // a failed write may show only when the buffer is emptied.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return false;
  }
  return ::rename(tmp.c_str(), path.c_str()) == 0;
}

// Each call waits for its tool to finish. The exit codes are ignored, so a system without these
// tools does not make registering or unregistering fail.
void RefreshDatabases(const TAssociationPlaces& Places) {
  // The system's caches of MIME types and desktop entries, where its tools are there.
  QProcess::execute("update-mime-database", {QString::fromStdString(Places.DataHome + "/mime")});
  QProcess::execute("update-desktop-database", {QString::fromStdString(Places.DataHome + "/applications")});
}

}  // namespace

const char* const kUsageCaption = "Vorn Quillbox";

// Goes over the arguments in order of precedence: usage, register, unregister, then the start
// flags. The first three return at once, leaving the flags and the file name at their defaults.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
  TCommandLine c;
  if (!Args.empty() && Args[0] == "/?") {
    c.Action = TStartAction::Usage;
    return c;
  }
  // This pass covers all arguments before the next one starts, so registering wins even when the
  // unregister switch stands earlier.
  for (const std::string& a : Args) {
    std::string u = Upper(a);
    if (u == "/REGISTERVQX") {
      c.Action = TStartAction::Register;
      return c;
    }
  }
  for (const std::string& a : Args) {
    if (Upper(a) == "/UNREGISTERVQX") {
      c.Action = TStartAction::Unregister;
      return c;
    }
  }
  // Collects whatever is not a known switch, including an unknown one such as /foo. The arguments
  // /RO, my, base.vqx set CmdReadOnly and give "my base.vqx"; the original spelling is appended,
  // not the upper-case copy.
  std::string file;
  for (const std::string& a : Args) {
    std::string u = Upper(a);
    if (u == "/STARTUP") c.CmdStartup = true;
    else if (u == "/RO") c.CmdReadOnly = true;
    else if (u == "/NODB") c.CmdNoDB = true;
    else if (u == "/REPAIR") c.CmdRepair = true;
    else if (a == "/?") continue;
    else if (!a.empty()) file += (file.empty() ? "" : " ") + a;
  }
  // Quotes are taken off only after joining, because a quoted name may be spread over several
  // arguments, with its opening and closing quotes in different ones.
  c.CommandLineFile = Unquote(file);
  return c;
}

std::string UsageText() {
  static const char* const lines[] = {
      "Usage: Quillbox.exe [/?][/startup][/nodb][/ro][/repair][filename.vqx]",
      "",
      "   /?\t\t- display this command-line help",
      "   /startup\t- load program to notification area (usually on Windows startup)",
      "   /nodb\t\t- ignore last opened database and load program without any one",
      "   /ro\t\t- load filename.vqx database in read only mode",
      "   /repair\t\t- repair and load filename.vqx database",
      "   filename.vqx\t- open database from the given file (use \" \" to pass name with spaces)",
      "",
      "Example: Quillbox.exe /startup mybase.vqx",
      "",
      "",
      "Используйте: Quillbox.exe [/?][/startup][/nodb][/ro][/repair][filename.vqx]",
      "",
      "   /?\t\t- показать данную подсказку",
      "   /startup\t- загрузить программу на панель уведомлений (обычно при старте с Windows)",
      "   /nodb\t\t- загрузить программу без базы данных (игнорировать последнюю открытую базу)",
      "   /ro\t\t- открыть базу данных filename.vqx в режиме \"только для чтения\"",
      "   /repair\t\t- ремонтировать и загрузить базу данных из файла filename.vqx",
      "   filename.vqx\t- открыть базу данных из указанного файла (используйте \" \" для имени с пробелами)",
      "",
      "Например: Quillbox.exe /startup \"my base.vqx\"",
  };
  std::string text;
  for (size_t i = 0; i < std::size(lines); ++i) {
    // The line break goes before each line except the first, so the text does not end with one.
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

// Needs the Qt application object to exist, since applicationFilePath depends on it. A folder Qt
// cannot determine comes back empty, which the functions taking these places test for.
TAssociationPlaces TAssociationPlaces::ForThisUser() {
  TAssociationPlaces p;
  p.DataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  p.ConfigHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
  p.Program = QCoreApplication::applicationFilePath().toStdString();
  return p;
}

namespace {

// The program in double quotes as a desktop entry's Exec value writes it:
// ", `, $ and \ get a backslash; a literal % is written %%.
std::string DesktopQuoted(const std::string& Program) {
  // For example, /opt/50% off/qb becomes "/opt/50%% off/qb". The doubling matters because a single
  // % starts a field code in an Exec value.
  std::string quoted = "\"";
  for (char c : Program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// The field code is added after the quoting; passed through DesktopQuoted it would become %%f and
// no file name would be put in its place.
std::string DesktopExec(const std::string& Program) { return DesktopQuoted(Program) + " %f"; }

bool AssociationExists(const TAssociationPlaces& Places) {
  if (Places.DataHome.empty() || Places.ConfigHome.empty()) return false;
  std::error_code ec;
  const std::string listFile = Places.ConfigHome + "/mimeapps.list";
  // Both files must exist before the list is opened, so a default that names a removed desktop
  // entry does not count as an association.
  if (!fs::exists(listFile, ec) || !fs::exists(Places.DataHome + "/applications/" + kDesktopFile, ec)) return false;
  try {
    TFastIniFile list(listFile, TIniEncoding::UTF8);
    return list.ReadString("Default Applications", kMimeType, "") == kDesktopFile;
  } catch (const std::exception&) {
    // A list that cannot be read counts as no association, and the caller sees no exception.
    return false;
  }
}

std::string AutostartFile(const TAssociationPlaces& Places) {
  return Places.ConfigHome + "/autostart/" + kAutostartFile;
}

bool AutostartExists(const TAssociationPlaces& Places) {
  std::error_code ec;
  // The empty test comes first because an empty ConfigHome would turn the path into /autostart at
  // the root of the file system.
  return !Places.ConfigHome.empty() && fs::exists(AutostartFile(Places), ec);
}

bool SetAutostart(const TAssociationPlaces& Places, bool On) {
  if (Places.ConfigHome.empty()) return false;
  std::error_code ec;
  // Switching off when there is no entry is already a success; remove runs only for an existing
  // file.
  if (!On) return !fs::exists(AutostartFile(Places), ec) || fs::remove(AutostartFile(Places), ec);
  // Here /startup stands outside the quotes, so it arrives as an argument of its own and
  // ParseCommandLine recognises it. There is no %f, as a session start passes no file.
  const std::string desktop =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Vorn Quillbox\n"
      "Exec=" + DesktopQuoted(Places.Program) + " /startup\n"
      "Terminal=false\n";
  return WriteWhole(AutostartFile(Places), desktop);
}

// Works from the definitions to their use: the MIME type, the desktop entry that handles it, the
// default that names this entry, and last the caches built from these files. The first step that
// fails returns 1 without refreshing the caches.
int RegisterAssociation(const TAssociationPlaces& Places) {
  if (Places.DataHome.empty() || Places.ConfigHome.empty()) return 1;
  const std::string mime =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + std::string(kMimeType) + "\">\n"
      "    <comment>Vorn Quillbox Database File</comment>\n"
      "    <glob pattern=\"*.vqx\"/>\n"
      "    <magic><match type=\"string\" offset=\"0\" value=\"VORN_SOFTWARE_DB\"/></magic>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  // Keys with special characters are escaped per the desktop entry format;
  // the program's path is the only outside text and goes through DesktopExec.
  const std::string desktop =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Vorn Quillbox\n"
      "Comment=Vorn Quillbox Database File\n"
      "Exec=" + DesktopExec(Places.Program) + "\n"
      "MimeType=" + std::string(kMimeType) + ";\n"
      "Terminal=false\n"
      "NoDisplay=true\n";
  if (!WriteWhole(Places.DataHome + "/mime/packages/vorn-quillbox.xml", mime)) return 1;
  if (!WriteWhole(Places.DataHome + "/applications/" + kDesktopFile, desktop)) return 1;
  try {
    std::error_code ec;
    // The configuration folder may not exist yet for a new user, so it is made before the list is
    // written.
    fs::create_directories(Places.ConfigHome, ec);
    TFastIniFile list(Places.ConfigHome + "/mimeapps.list", TIniEncoding::UTF8);
    list.WriteString("Default Applications", kMimeType, kDesktopFile);
    list.UpdateFile();
  } catch (const std::exception&) {
    return 1;
  }
  RefreshDatabases(Places);
  return 0;
}

int UnregisterAssociation(const TAssociationPlaces& Places) {
  if (Places.DataHome.empty() || Places.ConfigHome.empty()) return 1;
  std::error_code ec;
  for (const std::string& f :
       {Places.DataHome + "/mime/packages/vorn-quillbox.xml", Places.DataHome + "/applications/" + kDesktopFile}) {
    // A file that is already gone is skipped, so unregistering twice still returns 0; only a
    // failed removal gives 1.
    if (fs::exists(f, ec) && !fs::remove(f, ec)) return 1;
  }
  try {
    std::string listFile = Places.ConfigHome + "/mimeapps.list";
    // Without a list there is no default to take back, so none is opened or written.
    if (fs::exists(listFile, ec)) {
      TFastIniFile list(listFile, TIniEncoding::UTF8);
      list.DeleteKey("Default Applications", kMimeType);
      list.UpdateFile();
    }
  } catch (const std::exception&) {
    return 1;
  }
  RefreshDatabases(Places);
  return 0;
}

// ------------------------------------------------------------ TInstanceGuard

struct TInstanceGuard::TImpl {
  std::string Folder;
  // Null until TryLock. Destroying a QLockFile releases its lock, so the guard must live as long
  // as the program claims to be the running instance.
  std::unique_ptr<QLockFile> Lock;
  // The result of the last TryLock; HoldsLock reports it without looking at the lock file again.
  bool Held = false;
};

TInstanceGuard::TInstanceGuard(std::string Folder) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Folder = std::move(Folder);
}

// Defined here, where TImpl is complete, as unique_ptr needs the full type to delete it.
TInstanceGuard::~TInstanceGuard() = default;

std::string TInstanceGuard::DefaultFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return dir.toStdString();
}

// Both names come from the same folder, so a second start given that folder finds the first one's
// lock and socket.
std::string TInstanceGuard::LockPath() const { return FImpl->Folder + "/VORN_QUILLBOX_IS_RUNNING.lock"; }
std::string TInstanceGuard::ServerName() const { return FImpl->Folder + "/VORN_QUILLBOX_IS_RUNNING"; }

bool TInstanceGuard::TryLock() {
  std::error_code ec;
  fs::create_directories(FImpl->Folder, ec);
  // On a repeated call this assignment destroys the previous lock object, which releases its lock
  // before the new attempt.
  FImpl->Lock = std::make_unique<QLockFile>(QString::fromStdString(LockPath()));
  // Never stale by age: only a lock whose process is gone is taken over.
  FImpl->Lock->setStaleLockTime(0);
  // A timeout of 0 makes one attempt without waiting.
  FImpl->Held = FImpl->Lock->tryLock(0);
  return FImpl->Held;
}

bool TInstanceGuard::HoldsLock() const { return FImpl->Held; }

// Uses blocking waits, so it needs no event loop. TimeoutMs applies to each of the three waits
// separately: with 3000 the call can take about 9 seconds.
bool TInstanceGuard::SignalRunning(int TimeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(ServerName()));
  if (!socket.waitForConnected(TimeoutMs)) return false;
  // The running instance's restore request (message 1147 with WPARAM 7).
  socket.write("1147 7\n");
  if (!socket.waitForBytesWritten(TimeoutMs)) return false;
  // The call returns once the running instance has handled it and answered.
  socket.waitForReadyRead(TimeoutMs);
  // The result of waiting for the answer is not checked: once the request is written, the call
  // returns true even if no answer came in time.
  socket.disconnectFromServer();
  return true;
}

// ----------------------------------------------------------- TInstanceServer

TInstanceServer::TInstanceServer() : FServer(std::make_unique<QLocalServer>()) {}

// QLocalServer is complete only in this file. FServer is destroyed before OnRestore, being
// declared after it, so the handlers go before the function they call.
TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(const std::string& Name) {
  QString name = QString::fromStdString(Name);
  // A leftover socket file would make listen fail. The removal would also cut off a live server,
  // hence the need to hold the lock first.
  QLocalServer::removeServer(name);
  // The access option takes effect only when set before listen.
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer->listen(name)) return false;
  QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this] {
    // One signal may stand for several waiting connections, so the queue is emptied. The handlers
    // capture this and run from the event loop.
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // A request may arrive in pieces; an incomplete line stays buffered until its line end
        // comes.
        while (socket->canReadLine()) {
          QByteArray line = socket->readLine().trimmed();
          // OnRestore is looked up for each request, so it may be set after Listen. Other lines,
          // or an unset OnRestore, are answered too.
          if (line == "1147 7" && OnRestore) OnRestore();
          socket->write("ok\n");
          // Sends the answer now, as the other process is blocked waiting for it.
          socket->flush();
        }
      });
    }
  });
  return true;
}

}  // namespace qbx
