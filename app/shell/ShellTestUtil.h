// What the shell's tests share: one application object for the process
// (offscreen unless the run asks for a platform), made before a fixture's
// widgets, private folders, and running the program itself as another
// process.
#pragma once

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <string>

// Memory that the system's font and message-bus libraries keep for the life
// of the process is not the program's leak.
#define QBX_LSAN_SYSTEM_LIBRARY_SUPPRESSIONS "leak:libfontconfig.so\nleak:libdbus-1.so\n"

namespace qbx::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "shell_tests";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A fixture's first member where later ones are widgets or sockets, which
// need the application made before them.
struct TAppFirst {
  TAppFirst() { App(); }
};

// A folder of the test's own, removed with the object; owner-only.
class TTestDir {
public:
  TTestDir() {
    char tmpl[] = "/tmp/qbx-shell-XXXXXX";
    FPath = ::mkdtemp(tmpl);
  }
  ~TTestDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }
  std::string Sub(const std::string& name) const {
    std::string p = FPath + "/" + name;
    std::filesystem::create_directories(p);
    return p;
  }

private:
  std::string FPath;
};

// The environment of a program run in a home of its own.
inline QProcessEnvironment HomeEnvironment(const TTestDir& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  std::string home = dir.Sub("home");
  std::string runtime = dir.Sub("runtime");
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  env.insert("HOME", QString::fromStdString(home));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/.config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(home + "/.local/share"));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
  if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

}  // namespace qbx::test
