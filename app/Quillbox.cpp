// The program entry: the command line, the usage box and the association
// switches (which never show the main window), the single-instance check,
// then the main window and the event loop. SIGTERM and the end of the session
// run the exit sequence like the Exit command.
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>

#include "app/shell/CommandLine.h"
#include "engine/dataset/KDRLocalEngineStart.h"
#include "engine/dataset/KDRMainSession.h"
#include "app/shell/Main.h"
#include "app/shell/MainSession.h"
#include "app/shell/Settings.h"

#if defined(__SANITIZE_ADDRESS__)
// In the sanitized build: memory that the system's font and message-bus
// libraries keep for the life of the process is not the program's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif

namespace {

int gSignalPipe[2] = {-1, -1};

void OnTerminate(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qbx;
  // The association switches need no display; they are looked for before the
  // toolkit takes its own options from the arguments.
  std::vector<std::string> raw(argv + 1, argv + argc);
  TCommandLine early = ParseCommandLine(raw);
  if (early.Action == TStartAction::Register || early.Action == TStartAction::Unregister) {
    QCoreApplication core(argc, argv);
    TAssociationPlaces places = TAssociationPlaces::ForThisUser();
    return early.Action == TStartAction::Register ? RegisterAssociation(places) : UnregisterAssociation(places);
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("Vorn Quillbox");
  std::vector<std::string> args;
  for (const QString& a : app.arguments().mid(1)) args.push_back(a.toStdString());
  TCommandLine cmd = ParseCommandLine(args);
  if (cmd.Action == TStartAction::Usage) {
    QMessageBox box(QMessageBox::Information, kUsageCaption, QString::fromStdString(UsageText()), QMessageBox::Ok);
    // The box has the window colour (clWindow) behind its text.
    QPalette palette = box.palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    box.setPalette(palette);
    box.exec();
    return 0;
  }
  // Hiding the window to the tray must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);

  TSettingsStore store(TSettingsPlaces::ForThisUser());
  bool onlyOne = store.ReadOnlyOne();
  TInstanceGuard guard(TInstanceGuard::DefaultFolder());
  bool first = guard.TryLock();
  if (onlyOne && cmd.CommandLineFile.empty() && !first) {
    // The running instance comes forward; a start that finds none ends quietly.
    guard.SignalRunning();
    return 0;
  }

  // SIGTERM (and SIGINT, SIGHUP) reach the event loop through a socket pair.
  // They are caught from here on, before the window opens the note base, so
  // that a signal during start-up ends the program through the exit sequence
  // instead of killing it halfway through opening the base.
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe);
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);

  // The database engine with its local services and the session components
  // the note base's database and tables are made in.
  kdr::KDRRegisterSessionComponents();
  kdr::KDRStartEngine();
  kdr::KDRRegisterLocalEngineServices();

  TStartFlags flags{cmd.CmdStartup, cmd.CmdReadOnly, cmd.CmdNoDB, cmd.CmdRepair, cmd.CommandLineFile};
  TVornQuillbox window(store, flags, QDir::tempPath().toStdString());
  // Declared after the window, so that it goes before the tree and editor it uses.
  std::unique_ptr<TNoteBaseSession> noteBase;
  window.OnCreateNoteBase = [&noteBase](TVornQuillbox& W) -> TNoteBaseLink* {
    noteBase = MakeWindowSession(W);
    return noteBase.get();
  };
  window.FormCreate();

  TInstanceServer server;
  if (first) {
    server.OnRestore = [&window] { window.RestoreFromOtherInstance(); };
    server.Listen(guard.ServerName());
  }

  // A signal taken while the window was being made waits in the socket pair
  // and closes the window as soon as the event loop runs.
  QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &window, [&window] {
    char c;
    [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], &c, 1);
    window.ExitRequested = true;
    window.close();
  });
  // The end of the session quits the application without closing the window.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] {
    window.ExitRequested = true;
    window.close();
  });

  if (!window.FirstShowDone) window.show();
  return app.exec();
}
