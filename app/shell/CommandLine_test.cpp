// Tests of the command line: one table of argument lists with their start-up
// flags, file and exit code; the usage text; the association files; and one
// instance per user between real processes.
#include "app/shell/CommandLine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shell/FastIniFile.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// Checks command-line handling at three levels: the parser alone, the usage text and association
// functions called in this process, and the program and instance lock across real processes. Each
// ArgCase row becomes one named test whose args go through ParseCommandLine and whose other
// columns are the expected result. The process tests start QBX_PROGRAM in an environment made for
// a test folder, or fork, so that exit codes, signals and locks are those of separate processes.
// Tests that use Qt processes or sockets call test::App() first.
struct ArgCase {
  const char* name;
  std::vector<std::string> args;
  TStartAction action;
  bool startup, readOnly, noDB, repair;
  const char* file;
};

class CommandLineTest : public ::testing::TestWithParam<ArgCase> {};

// Every flag is compared in every row, so a switch that also sets a flag it should not fails its
// row.
TEST_P(CommandLineTest, Parses) {
  const ArgCase& c = GetParam();
  TCommandLine r = ParseCommandLine(c.args);
  EXPECT_EQ(r.Action, c.action);
  EXPECT_EQ(r.CmdStartup, c.startup);
  EXPECT_EQ(r.CmdReadOnly, c.readOnly);
  EXPECT_EQ(r.CmdNoDB, c.noDB);
  EXPECT_EQ(r.CmdRepair, c.repair);
  EXPECT_EQ(r.CommandLineFile, c.file);
}

using A = TStartAction;
// After the arguments come the action, then startup, readOnly, noDB and repair in that order, then
// the file. The rows pin that "/?" counts only as the first argument: after "/ro" it is dropped
// and the action stays Start, while "/?x" is no switch and becomes the file. What is left over is
// joined with one space, so "my" and "base.vqx" give "my base.vqx", and a quote ends the name.
const ArgCase kArgCases[] = {
    {"none", {}, A::Start, false, false, false, false, ""},
    {"usage_first", {"/?"}, A::Usage, false, false, false, false, ""},
    {"usage_not_first_dropped", {"/ro", "/?"}, A::Start, false, true, false, false, ""},
    {"usage_with_case_only", {"/?x"}, A::Start, false, false, false, false, "/?x"},
    {"register_lower", {"/registervqx"}, A::Register, false, false, false, false, ""},
    {"register_upper_anywhere", {"a.vqx", "/REGISTERVQX"}, A::Register, false, false, false, false, ""},
    {"unregister", {"/UnRegisterVqx"}, A::Unregister, false, false, false, false, ""},
    {"startup_before_file", {"/STARTUP", "base.vqx"}, A::Start, true, false, false, false, "base.vqx"},
    {"startup_after_file", {"base.vqx", "/startup"}, A::Start, true, false, false, false, "base.vqx"},
    {"ro_without_file", {"/ro"}, A::Start, false, true, false, false, ""},
    {"all_switches", {"/Repair", "/NODB", "/ro", "/startup"}, A::Start, true, true, true, true, ""},
    {"nodb_with_file", {"/nodb", "x.vqx"}, A::Start, false, false, true, false, "x.vqx"},
    // Whole arguments only: an absolute path keeps every slash, and a switch
    // inside a name is part of the name.
    {"absolute_path_kept", {"/home/user/notes/my.vqx"}, A::Start, false, false, false, false,
     "/home/user/notes/my.vqx"},
    {"path_with_switch_text", {"/tmp/ro/startup.vqx"}, A::Start, false, false, false, false, "/tmp/ro/startup.vqx"},
    {"path_under_folder_named_like_switch", {"/ro", "/ro/base.vqx"}, A::Start, false, true, false, false,
     "/ro/base.vqx"},
    {"name_with_spaces_in_pieces", {"my", "base.vqx"}, A::Start, false, false, false, false, "my base.vqx"},
    {"quoted_name", {"\"my base.vqx\" trailing"}, A::Start, false, false, false, false, "my base.vqx"},
    {"quote_later_cuts", {"base.vqx\"junk"}, A::Start, false, false, false, false, "base.vqx"},
};

// GoogleTest takes only letters, digits and underscores in these suffixes and needs them unique,
// so a new row's name must keep to that. The first row runs as Cases/CommandLineTest.Parses/none.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(kArgCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, UsageText) {
  std::string t = UsageText();
  // Searching backwards from position 0 can match only at the very beginning, so a result of 0
  // means the text starts with this string.
  EXPECT_EQ(t.rfind("Usage: Quillbox.exe [/?][/startup][/nodb][/ro][/repair][filename.vqx]\r\n\r\n   /?\t\t- display", 0),
            0u);
  EXPECT_NE(t.find("Example: Quillbox.exe /startup mybase.vqx\r\n\r\n\r\nИспользуйте: Quillbox.exe"),
            std::string::npos);
  EXPECT_NE(t.find("\r\nНапример: Quillbox.exe /startup \"my base.vqx\""), std::string::npos);
  // The text ends with the closing quote of the last example, with no line break after it.
  EXPECT_EQ(t.substr(t.size() - 2), "x\"");
  EXPECT_STREQ(kUsageCaption, "Vorn Quillbox");
}

TEST(CommandLine, DesktopExecQuotesThePath) {
  EXPECT_EQ(DesktopExec("/opt/q/Quillbox"), "\"/opt/q/Quillbox\" %f");
  // Inside the quotes a backslash goes before each dollar sign, backtick, quote and backslash, and
  // a percent sign is doubled because a single one starts a field code in an Exec line. The space
  // needs no escape there, and the %f after the closing quote stays single because it is a field
  // code.
  EXPECT_EQ(DesktopExec("/a b/$x`\"\\%/Q"), "\"/a b/\\$x\\`\\\"\\\\%%/Q\" %f");
}

// A file that cannot be opened gives an empty string, so the searches in it fail as ordinary
// expectations.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(CommandLine, RegisterWritesAssociationAndUnregisterRemovesIt) {
  test::TTestDir dir;
  TAssociationPlaces p{dir.Path() + "/data", dir.Path() + "/config", "/opt/Vorn Quillbox/Quillbox"};
  fs::create_directories(p.ConfigHome);
  {
    // The inner block closes the stream, so the list is on disk before RegisterAssociation runs.
    // The text/plain entry stands for another program's choice, which must survive both
    // registering and unregistering.
    std::ofstream list(p.ConfigHome + "/mimeapps.list");
    list << "[Default Applications]\ntext/plain=editor.desktop\n";
  }
  ASSERT_EQ(RegisterAssociation(p), 0);
  ASSERT_EQ(RegisterAssociation(p), 0);  // a second run writes the same files again
  std::string desktop = ReadAll(p.DataHome + "/applications/" + kDesktopFile);
  EXPECT_NE(desktop.find("Exec=\"/opt/Vorn Quillbox/Quillbox\" %f\n"), std::string::npos);
  EXPECT_NE(desktop.find("MimeType=application/x-vorn-quillbox;"), std::string::npos);
  std::string mime = ReadAll(p.DataHome + "/mime/packages/vorn-quillbox.xml");
  EXPECT_NE(mime.find("<glob pattern=\"*.vqx\"/>"), std::string::npos);
  EXPECT_NE(mime.find("Vorn Quillbox Database File"), std::string::npos);
  TFastIniFile list(p.ConfigHome + "/mimeapps.list", TIniEncoding::UTF8);
  EXPECT_EQ(list.ReadString("Default Applications", kMimeType, ""), kDesktopFile);
  EXPECT_EQ(list.ReadString("Default Applications", "text/plain", ""), "editor.desktop");

  ASSERT_EQ(UnregisterAssociation(p), 0);
  EXPECT_FALSE(fs::exists(p.DataHome + "/applications/" + kDesktopFile));
  EXPECT_FALSE(fs::exists(p.DataHome + "/mime/packages/vorn-quillbox.xml"));
  // The list is read from disk again, because the earlier reader was opened before the entry was
  // removed.
  TFastIniFile after(p.ConfigHome + "/mimeapps.list", TIniEncoding::UTF8);
  EXPECT_FALSE(after.ValueExist("Default Applications", kMimeType));
  EXPECT_EQ(after.ReadString("Default Applications", "text/plain", ""), "editor.desktop");
  EXPECT_EQ(UnregisterAssociation(p), 0);  // nothing left to remove is no failure
}

// The program itself, with its exit codes.
int RunProgram(const test::TTestDir& dir, const QStringList& args, QProcessEnvironment env = {}) {
  QProcess p;
  // An empty environment, which is the default, selects the one made for the test folder, so a
  // caller passes its own only to change a variable.
  p.setProcessEnvironment(env.isEmpty() ? test::HomeEnvironment(dir) : env);
  p.start(QBX_PROGRAM, args);
  // A program that does not start or does not end within 30 seconds gives -1, and one that crashes
  // gives -2. Real exit codes here run from 0 to 255, so neither can be mistaken for one.
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

TEST(CommandLineProgram, AssociationSwitchesExitCodes) {
  test::App();
  test::TTestDir dir;
  EXPECT_EQ(RunProgram(dir, {"/registervqx"}), 0);
  EXPECT_TRUE(fs::exists(dir.Path() + "/home/.local/share/applications/" + kDesktopFile));
  EXPECT_EQ(RunProgram(dir, {"/UNREGISTERVQX"}), 0);
  EXPECT_FALSE(fs::exists(dir.Path() + "/home/.local/share/applications/" + kDesktopFile));
  // A data folder that cannot be made (a file stands in its place): exit code 1.
  QProcessEnvironment env = test::HomeEnvironment(dir);
  std::string blocked = dir.Path() + "/blocked";
  // The temporary stream closes at the end of this statement, so the plain file is in place before
  // the program tries to use that path as a folder.
  std::ofstream(blocked) << "x";
  env.insert("XDG_DATA_HOME", QString::fromStdString(blocked));
  EXPECT_EQ(RunProgram(dir, {"/REGISTERVQX"}, env), 1);
}

TEST(InstanceGuard, SecondLockFailsWhileHeldAndLockOfKilledProcessIsTaken) {
  test::TTestDir dir;
  TInstanceGuard first(dir.Path());
  ASSERT_TRUE(first.TryLock());
  pid_t pid = ::fork();
  // The child reports through its exit status: 0 when the lock was refused, 1 when it was granted.
  // It leaves by _exit, so it runs neither the remaining tests nor the destructor of its copy of
  // the first guard.
  if (pid == 0) {
    TInstanceGuard second(dir.Path());
    ::_exit(second.TryLock() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second lock must fail";

  test::TTestDir other;
  pid = ::fork();
  if (pid == 0) {
    // SIGKILL ends this child with no cleanup, which leaves its lock file behind. If the lock was
    // not taken, the child exits normally instead and the WIFSIGNALED check below stops the test.
    TInstanceGuard dying(other.Path());
    if (!dying.TryLock()) ::_exit(1);
    ::kill(::getpid(), SIGKILL);
  }
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(other.Path() + "/VORN_QUILLBOX_IS_RUNNING.lock"));
  TInstanceGuard after(other.Path());
  EXPECT_TRUE(after.TryLock()) << "a killed instance's lock must not block";
}

// With OnlyOne on, a second start of the real program without a file asks
// the running instance (here this test process) to come forward and ends;
// a start naming a file runs as a second instance.
TEST(InstanceGuard, SecondProgramStartRaisesTheFirst) {
  test::App();
  test::TTestDir dir;
  QProcessEnvironment env = test::HomeEnvironment(dir);
  std::string config = dir.Path() + "/home/.config/Vorn Software";
  fs::create_directories(config);
  std::ofstream(config + "/Quillbox.ini") << "[Main]\r\nOnlyOne=1\r\n";
  // The guard uses the same runtime folder that the started programs get in their environment, so
  // both sides deal with the same lock.
  std::string runtime = env.value("XDG_RUNTIME_DIR").toStdString();

  TInstanceGuard running(runtime);
  ASSERT_TRUE(running.TryLock());
  TInstanceServer server;
  int restores = 0;
  server.OnRestore = [&] { ++restores; };
  ASSERT_TRUE(server.Listen(running.ServerName()));

  QProcess second;
  second.setProcessEnvironment(env);
  second.start(QBX_PROGRAM, {});
  QElapsedTimer t;
  t.start();
  // The server lives in this thread, so its events must be handled while the second program runs;
  // one long waitForFinished would leave the request unanswered. Each round handles events for up
  // to 50 ms, then waits up to 20 ms for the process.
  while (second.state() != QProcess::NotRunning && t.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    second.waitForFinished(20);
  }
  ASSERT_EQ(second.state(), QProcess::NotRunning);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(restores, 1);

  QProcess withFile;
  withFile.setProcessEnvironment(env);
  withFile.start(QBX_PROGRAM, {"/nodb", QString::fromStdString(dir.Path() + "/other.vqx")});
  EXPECT_FALSE(withFile.waitForFinished(2500)) << "a start that names a file runs as a second instance";
  // A process that has ended has no id (0), and kill(0) would signal the
  // whole process group, the test runner with it.
  ASSERT_GT(withFile.processId(), 0) << "the second instance ended before it was signalled";
  ::kill(static_cast<pid_t>(withFile.processId()), SIGTERM);
  ASSERT_TRUE(withFile.waitForFinished(20000));
  // An unhandled SIGTERM would be reported as a crash, so a normal exit with code 0 shows that the
  // program turns the signal into an orderly end.
  EXPECT_EQ(withFile.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(withFile.exitCode(), 0);
  EXPECT_EQ(restores, 1);
}

// In a fresh folder there is no instance to answer, so the call must come back with false.
TEST(InstanceGuard, SignalWithoutRunningInstanceGivesUp) {
  test::App();
  test::TTestDir dir;
  TInstanceGuard guard(dir.Path());
  EXPECT_FALSE(guard.SignalRunning(200));
}

}  // namespace
}  // namespace qbx
