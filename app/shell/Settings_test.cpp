// Tests of the settings store: first-start defaults, the choice of store,
// every setting through a save and a load in a new process, the clamps, the
// enciphered and UTF-8-form values, damaged stores, and failed saves.
#include "app/shell/Settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shell/FastIniFile.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// GoogleTest makes a new fixture object for each test, so every test works in its own temporary
// root. SetUp creates the program and documents folders but not ConfigFolder.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qbx-settings-XXXXXX";
    FRoot = ::mkdtemp(tmpl);
    FPlaces.ProgramFolder = FRoot + "/prog";
    FPlaces.DocumentsFolder = FRoot + "/docs";
    FPlaces.ConfigFolder = FRoot + "/config";
    fs::create_directories(FPlaces.ProgramFolder);
    fs::create_directories(FPlaces.DocumentsFolder);
  }
  // A test may leave the program folder read-only. Its mode is restored first, since entries
  // cannot be removed from a folder without write permission.
  void TearDown() override {
    ::chmod(FPlaces.ProgramFolder.c_str(), 0755);
    fs::remove_all(FRoot);
  }
  static void Write(const std::string& path, std::string_view bytes) {
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode and the string_view length keep CRLF and zero bytes exactly as the test gives
    // them.
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::string FRoot;
  TSettingsPlaces FPlaces;
};

TEST_F(SettingsTest, FirstStartDefaults) {
  TSettingsStore store(FPlaces);
  TSettings s;
  store.Load(s);
  EXPECT_EQ(store.GetLoadedFrom(), TSettingsStoreKind::PerUser);
  EXPECT_FALSE(store.GetSettingsInIniFile());
  EXPECT_EQ(s.MainWindowSizeX, 700);
  EXPECT_EQ(s.MainWindowSizeY, 600);
  EXPECT_EQ(s.MainWindowX, -1);  // centred
  EXPECT_EQ(s.SplitterPos, 180);
  EXPECT_TRUE(s.CloseTray);
  EXPECT_TRUE(s.MinimizeTray);
  EXPECT_EQ(s.HotKey, 192);
  EXPECT_EQ(s.HotKeyShift, 2);
  EXPECT_EQ(s.UserStyles[1].Name, "Header 1");
  EXPECT_EQ(s.UserStyles[1].Color, 0x915F36);
  EXPECT_EQ(s.UserStyles[9].BgColor, clNone);
  EXPECT_TRUE(store.GetLoadProblem().empty());
  // Loading alone must not create a store; only a save does.
  EXPECT_FALSE(fs::exists(FPlaces.UserStoreFile()));
}

TEST_F(SettingsTest, RussianSystemDefaults) {
  TSettingsStore store(FPlaces);
  // The flag selects the Russian defaults, and a load that finds no store must leave them in
  // place.
  TSettings s(true);
  store.Load(s);
  EXPECT_EQ(s.MainWindowSizeX, 760);
  EXPECT_EQ(s.MainWindowSizeY, 600);
  EXPECT_EQ(s.UILanguage, 1);
  EXPECT_EQ(s.Dictionaries, "american.adm,russianyo.adm");
  TSettings english;
  EXPECT_EQ(english.MainWindowSizeX, 700);
  EXPECT_EQ(english.UILanguage, 0);
  EXPECT_EQ(english.Dictionaries, "american.adm");
}

TEST_F(SettingsTest, StoreChosenPortableThenUserThenPerUser) {
  Write(FPlaces.UserIni(), "[Main]\r\nOnlyOne=1\r\nSplitterPos=222\r\n");
  TSettingsStore store(FPlaces);
  EXPECT_EQ(store.ChooseAtLoad(), TSettingsStoreKind::User);
  EXPECT_TRUE(store.ReadOnlyOne());
  TSettings s;
  store.Load(s);
  EXPECT_TRUE(store.GetSettingsInIniFile());
  EXPECT_EQ(s.SplitterPos, 222);
  // The same store object is used again: the choice is made anew at each call, and the portable
  // file now wins over the user one.
  Write(FPlaces.PortableIni(), "[Main]\r\nOnlyOne=0\r\n");
  EXPECT_EQ(store.ChooseAtLoad(), TSettingsStoreKind::Portable);
  EXPECT_FALSE(store.ReadOnlyOne());
  TSettings p;
  store.Load(p);
  EXPECT_TRUE(store.IsPortable());
  // The portable file has no SplitterPos, so 222 from the other file must not show through. The
  // value is 200 here, not the 180 of a first start without a store.
  EXPECT_EQ(p.SplitterPos, 200);
}

// Every plain key changed from its default, and the special ones too.
TSettings Changed() {
  TSettings s;
  struct Changer : TPlainSettingVisitor {
    int n = 0;
    void Bool(const char*, const char*, bool& v) override { v = !v; }
    // The running number gives each key its own offset (1001, 1002 and so on), so that two integer
    // keys mixed up in the store are likely to show as a difference.
    void Int(const char*, const char*, int32_t& v) override { v = v + 1000 + ++n; }
    // The key's name makes each text distinct, and the accented letters test the encoding on the
    // way through the file.
    void Text(const char*, const char* key, std::string& v) override { v = std::string(key) + "-é/ü-" + v; }
  } changer;
  VisitPlainSettings(s, changer);
  s.DontStoreLast = s.DontStoreRecent = false;  // else the last base and the recent files are not stored
  // These are set after the visitor has run and stay within their ranges. A load clamps, so a
  // number such as 1002 could not come back equal.
  s.UILanguage = 1;
  s.Units = 2;
  s.CalendarStyle = 7;
  s.Attempts = 5;
  s.OldBackupsDays = 3;
  s.BackupEvents = 0;
  s.BackupOnClose = s.BackupOnMinimize = true;
  s.MainWindowSizeX = 812;
  s.MainWindowSizeY = 645;
  s.MainWindowX = 33;
  s.MainWindowY = 44;
  s.WindowState = true;
  s.NewVersionChecked = 45000;
  s.LangFilename = "";
  s.LastDatabase = "/home/u/Заметки/my base.vqx";
  s.FakePassword = "decoy pass";
  s.ProxyPassword = "proxy пароль";
  s.PassGenOtherSet = "äöü€日本";
  s.UserStyles[3].Name = "Überschrift ✓";
  s.UserStyles[3].Size = 17;
  s.UserStyles[9].BgColor = 0x00FF00;
  s.AttachColWidths[8] = 77;
  s.AttachShow = 2;
  s.AttachViewStyle = 0;
  s.RecentFiles = {"/a/one.vqx", "/b/two.vqx"};
  s.RecentFonts = {"Courier", "DejaVu Sans"};
  return s;
}

TEST_F(SettingsTest, EverySettingSurvivesSaveAndLoadInNewProcess) {
  // Both passes use the same folders, so the second begins with the per-user store that the first
  // one saved. That is how the move to the portable file and the removal of the old store get
  // tested.
  for (bool ini : {false, true}) {
    TSettingsStore store(FPlaces);
    TSettings empty;
    store.Load(empty);
    // This must follow Load, which sets the mode from the store it finds.
    store.SetSettingsInIniFile(ini);
    TSettings s = Changed();
    // Bits 1 and 4 give 2 + 16 = 18.
    s.BackupEvents = SetBackupEventBit(SetBackupEventBit(0, 1), 4);
    ASSERT_TRUE(store.Save(s)) << store.GetLastError();
    pid_t pid = ::fork();
    // The child reports through its exit status, as its own test failures would not reach the
    // parent. It ends with _exit, so TearDown does not run there and delete the folder the parent
    // still checks.
    if (pid == 0) {
      TSettingsStore again(FPlaces);
      TSettings loaded;
      again.Load(loaded);
      bool same = loaded == s && again.GetSettingsInIniFile() == ini;
      if (!same) std::fprintf(stderr, "settings differ after load\n");
      ::_exit(same ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WIFEXITED tells a normal end from a child killed by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ini " << ini;
    std::string file = store.FileOf(ini ? TSettingsStoreKind::Portable : TSettingsStoreKind::PerUser);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only one store keeps settings.
    EXPECT_EQ(fs::exists(FPlaces.UserStoreFile()), !ini);
    EXPECT_EQ(fs::exists(FPlaces.PortableIni()), ini);
    // The enciphered values are not stored in the clear.
    std::string text = Read(file);
    EXPECT_EQ(text.find("decoy pass"), std::string::npos);
    EXPECT_EQ(text.find("пароль"), std::string::npos);
  }
}

TEST_F(SettingsTest, ClampsAndRecentGaps) {
  Write(FPlaces.PortableIni(),
        "[Main]\r\nAttempts=15\r\nLanguage=7\r\nUnits=9\r\nCalendarStyle=40\r\nOldBackupsDays=0\r\n"
        "BackupEvents=9\r\nMainWindowSizeX=abc\r\n[Recent]\r\nFile1=a.vqx\r\nFile2=b.vqx\r\nFile4=d.vqx\r\n");
  TSettingsStore store(FPlaces);
  TSettings s;
  store.Load(s);
  // Attempts, Language and Units come down to their upper limits: 15 to 10, 7 to 2 and 9 to 4.
  EXPECT_EQ(s.Attempts, 10);
  EXPECT_EQ(s.UILanguage, 2);
  EXPECT_EQ(s.Units, 4);
  // An out-of-range style falls back to 1 instead of the nearest limit; 7 is a valid style, as the
  // round trip shows.
  EXPECT_EQ(s.CalendarStyle, 1);
  EXPECT_EQ(s.OldBackupsDays, 1);
  // BackupEvents=9 is 8 + 1, so bits 3 and 0 are set. The file names none of these flags, so they
  // follow from the bits.
  EXPECT_TRUE(s.BackupOnOpen);
  EXPECT_TRUE(s.BackupOnExit);
  EXPECT_FALSE(s.BackupOnClose);
  // Text that is no number gives the default.
  EXPECT_EQ(s.MainWindowSizeX, 700);
  // The list ends at the first gap: File3 is missing, so File4 is not read.
  EXPECT_EQ(s.RecentFiles, (std::vector<std::string>{"a.vqx", "b.vqx"}));
}

TEST_F(SettingsTest, BaseInProgramFolderStoredByBareName) {
  Write(FPlaces.PortableIni(), "[Main]\r\n");
  TSettingsStore store(FPlaces);
  TSettings s;
  store.Load(s);
  s.LastDatabase = FPlaces.ProgramFolder + "/notes.vqx";
  ASSERT_TRUE(store.Save(s));
  // The file is read directly, because a load through the store puts the program folder back in
  // front of the name.
  TFastIniFile ini(FPlaces.PortableIni(), TIniEncoding::UTF8);
  EXPECT_EQ(ini.ReadString("Main", "LastDatabase", ""), "notes.vqx");
  TSettings again;
  store.Load(again);
  EXPECT_EQ(again.LastDatabase, FPlaces.ProgramFolder + "/notes.vqx");
  s.DontStoreLast = true;
  ASSERT_TRUE(store.Save(s));
  TFastIniFile after(FPlaces.PortableIni(), TIniEncoding::UTF8);
  // The default "x" tells a key stored with an empty value from a key that is missing.
  EXPECT_EQ(after.ReadString("Main", "LastDatabase", "x"), "");
}

TEST_F(SettingsTest, UnchangedSettingsDoNotRewriteTheFile) {
  TSettingsStore store(FPlaces);
  TSettings s;
  store.Load(s);
  ASSERT_TRUE(store.Save(s));
  struct stat before {};
  ::stat(FPlaces.UserStoreFile().c_str(), &before);
  TSettings loaded;
  store.Load(loaded);
  ASSERT_TRUE(store.Save(loaded));
  struct stat after {};
  ::stat(FPlaces.UserStoreFile().c_str(), &after);
  // A save that put a new file in place of the old one would change the inode number.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(SettingsTest, CommentsOfTheUserSurviveASave) {
  Write(FPlaces.PortableIni(), "; my notes\r\n[Main]\r\nOnlyOne=1 ; keep one\r\n");
  TSettingsStore store(FPlaces);
  TSettings s;
  store.Load(s);
  EXPECT_TRUE(s.OnlyOne);
  ASSERT_TRUE(store.Save(s));
  std::string text = Read(FPlaces.PortableIni());
  // Searching backwards from position 0 can match only at the start. The file was written without
  // a byte order mark, and the save adds one.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF; my notes\r\n[Main]\r\n", 0), 0u);
  EXPECT_NE(text.find("OnlyOne=1 ; keep one\r\n"), std::string::npos);
}

TEST_F(SettingsTest, DamagedStoreGivesDefaultsAndIsNotOverwritten) {
  // The length is given because the text holds a zero byte, which would otherwise end it: 39 bytes
  // up to the last line break, the zero byte, then 4 more.
  const std::string damaged("[Main]\r\nOnlyOne=1\r\nSplitterPos=\xFF\xFE 250\r\n\0junk", 44);
  Write(FPlaces.PortableIni(), damaged);
  TSettingsStore store(FPlaces);
  TSettings s;
  store.Load(s);
  EXPECT_FALSE(store.GetLoadProblem().empty());
  // OnlyOne=1 stands before the damage and could be read, yet the default is expected: a damaged
  // file is rejected as a whole.
  EXPECT_FALSE(s.OnlyOne);
  EXPECT_EQ(s.SplitterPos, 200);
  // After a load problem the store refuses to save, which keeps the damaged file for the user.
  EXPECT_FALSE(store.Save(s));
  EXPECT_FALSE(store.GetLastError().empty());
  EXPECT_EQ(Read(FPlaces.PortableIni()), damaged);
}

TEST_F(SettingsTest, FailedSaveReportsAndKeepsEarlierStore) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  Write(FPlaces.PortableIni(), "[Main]\r\nOnlyOne=1\r\n");
  TSettingsStore store(FPlaces);
  TSettings s;
  store.Load(s);
  ::chmod(FPlaces.ProgramFolder.c_str(), 0555);
  // The value has to differ from the file, since a save without changes need not write anything.
  s.OnlyOne = false;
  EXPECT_FALSE(store.Save(s));
  EXPECT_NE(store.GetLastError().find("could not be saved"), std::string::npos);
  ::chmod(FPlaces.ProgramFolder.c_str(), 0755);
  EXPECT_EQ(Read(FPlaces.PortableIni()), "[Main]\r\nOnlyOne=1\r\n");
}

TEST_F(SettingsTest, FailedSaveKeepsTheOtherStore) {
  // The per-user store is there; an INI-mode save whose target cannot be
  // written must not delete it first.
  TSettingsStore store(FPlaces);
  TSettings s;
  store.Load(s);
  s.OnlyOne = true;
  ASSERT_TRUE(store.Save(s));
  ASSERT_TRUE(fs::exists(FPlaces.UserStoreFile()));
  // Unlike a read-only folder this stops root too, so the test needs no skip.
  fs::create_directories(FPlaces.PortableIni());  // a folder where the file would go
  store.SetSettingsInIniFile(true);
  EXPECT_FALSE(store.Save(s));
  EXPECT_TRUE(fs::exists(FPlaces.UserStoreFile()));
  TSettingsStore again(FPlaces);
  // The blocking folder goes before the load, so that the load finds the per-user store.
  fs::remove(FPlaces.PortableIni());
  TSettings loaded;
  again.Load(loaded);
  EXPECT_TRUE(loaded.OnlyOne);
}

TEST_F(SettingsTest, SavingNeverCreatesOrEmptiesTheProgramFolderFileToProbe) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ::chmod(FPlaces.ProgramFolder.c_str(), 0555);
  TSettingsStore store(FPlaces);
  TSettings s;
  store.Load(s);
  store.SetSettingsInIniFile(true);
  // In INI mode with a read-only program folder, the save succeeds by using the user INI file
  // instead.
  ASSERT_TRUE(store.Save(s)) << store.GetLastError();
  EXPECT_FALSE(fs::exists(FPlaces.PortableIni()));
  EXPECT_TRUE(fs::exists(FPlaces.UserIni()));
}

// A save that fails while writing (here: the file size limit, which binds
// root too) leaves the store that was there and the other store as they were.
TEST_F(SettingsTest, SaveFailingMidWriteKeepsBothStores) {
  Write(FPlaces.PortableIni(), "[Main]\r\nOnlyOne=1\r\n");
  Write(FPlaces.UserStoreFile(), "[Main]\r\nOnlyOne=0\r\n");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit is set in the child because it holds for the whole process and would also hit the
    // test runner's output. Both stores are 19 bytes, well under 64, while a full save needs more.
    // SIGXFSZ is ignored, so the write fails with an error instead of ending the child.
    struct rlimit limit {64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TSettingsStore store(FPlaces);
    TSettings s;
    store.Load(s);
    // Load picks the portable file with OnlyOne=1, so this change makes the save write.
    s.OnlyOne = false;
    bool saved = store.Save(s);
    bool reported = store.GetLastError().find("could not be saved") != std::string::npos;
    ::_exit(!saved && reported ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Read(FPlaces.PortableIni()), "[Main]\r\nOnlyOne=1\r\n");
  EXPECT_EQ(Read(FPlaces.UserStoreFile()), "[Main]\r\nOnlyOne=0\r\n");
  // The one entry left is the portable file itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(FPlaces.ProgramFolder), fs::directory_iterator{}), 1)
      << "no temporary file is left";
}

TEST_F(SettingsTest, Utf8FormAndBackupBits) {
  // "é" is the bytes C3 A9 in UTF-8, and each byte becomes a character of its own: "Ã" and "©".
  EXPECT_EQ(ToUtf8Form("é"), "Ã©");
  EXPECT_EQ(FromUtf8Form("Ã©"), "é");
  EXPECT_EQ(FromUtf8Form(ToUtf8Form("日本 €")), "日本 €");
  // Bit numbers count from 0, so bit 3 has the value 8.
  EXPECT_EQ(SetBackupEventBit(0, 3), 8);
  EXPECT_TRUE(BackupEventBit(8, 3));
  EXPECT_FALSE(BackupEventBit(8, 2));
}

}  // namespace
}  // namespace qbx
