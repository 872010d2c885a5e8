// Tests of the system directory and the table list: the directory's page,
// unknown types, the stored item layout, names compared without case, name
// cutting, order, errors, and reopening.
#include "engine/storage/KDRDiskSystemFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/KDRDiskCatalogTestUtil.h"
#include "engine/storage/KDRPageManager.h"

namespace kdr {
namespace {

using plat::operator""_ansi;
using testutil::NativeErrorOf;

// Checks the system directory and the table list against a database created afresh for each test.
// The usual path is to change a catalog object, save it to its pages, apply the changes of session
// -2, reopen the database and load the content into a new object. Where the stored bytes matter, a
// plain transacted file is opened over the same pages and its content compared byte by byte. Tests
// that don't need the file afterwards cancel the session's changes instead.
class SystemFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FName = FDir / "catalog.kdr";
    FPM->CreateAndOpenDatabase(FName, testutil::NoPassword, 4096, 8);
  }
  // The assignment destroys the old page manager before the file is opened again. Catalog objects
  // made earlier still hold a pointer to it, so a test must build new ones after this call and not
  // touch the old ones.
  void Reopen() {
    // A new page manager: nothing cached survives, every page comes from the file.
    FPM = std::make_unique<TKDRDiskPageManager>();
    testutil::OpenShared(*FPM, FName, false);
  }

  testutil::TempDir FDir;
  std::string FName;
  std::unique_ptr<TKDRDiskPageManager> FPM = std::make_unique<TKDRDiskPageManager>();
};

TEST_F(SystemFilesTest, DirectoryLivesOnPageTwoAndListsItsFiles) {
  TKDRSystemDirectory directory(FPM.get());
  directory.CreateDirectory();
  directory.CreateFile(dbftActiveSessionsList, 3);
  directory.CreateFile(dbftTablesList, 4);
  directory.CreateFile(dbftTablesList, 9);  // the first item of a type counts
  // Writes the items into pages of session -2; ApplyChanges then brings them to the file. Both
  // have to happen before Reopen, which drops the page manager.
  directory.SaveDirectory();
  FPM->ApplyChanges(-2);
  Reopen();

  TKDRSystemDirectory loaded(FPM.get());
  loaded.LoadDirectory();
  // Both items of the table list type are kept, although a lookup by type returns the first, page
  // 4, and not 9.
  EXPECT_EQ(loaded.GetFileList().size(), 3u);
  EXPECT_EQ(loaded.GetFileFirstPageNo(dbftActiveSessionsList), 3);
  EXPECT_EQ(loaded.GetFileFirstPageNo(dbftTablesList), 4);
  EXPECT_EQ(loaded.GetFileFirstPageNo(dbftUnknown), -1);

  // The stored items, 5 bytes each.
  TKDRInternalDBTransactedAccessFile raw(FPM.get(), ptFileSystemDirectory);
  raw.OpenFile(2);
  ASSERT_EQ(raw.GetSize(1), 15);
  uint8_t bytes[15];
  raw.ReadFile(1, bytes, 15, true);
  // Each item is a type byte followed by the first page number as a little-endian int32: 2, 3, 0,
  // 0, 0 is type 2 starting at page 3.
  const uint8_t expected[15] = {2, 3, 0, 0, 0, 1, 4, 0, 0, 0, 1, 9, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 15), std::vector<uint8_t>(expected, expected + 15));
}

TEST_F(SystemFilesTest, DirectoryOffPageTwoIsRefused) {
  // Takes page 2, the first one a new database gives out, so that the directory cannot get it.
  TKDRPage* taken = FPM->AddPage(-2, ptTableRecord);
  const int32_t takenNo = taken->GetPageNo();
  FPM->PutPage(taken);
  ASSERT_EQ(takenNo, 2);
  TKDRSystemDirectory directory(FPM.get());
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { directory.CreateDirectory(); }, &message), 30392);
  EXPECT_NE(message.find("SystemDirectoryPageNo=3. Real PageNo=2."), std::string::npos) << message;
  FPM->CancelChanges(-2);
}

TEST_F(SystemFilesTest, TableNamesIgnoreCaseAndKeepTheirOrder) {
  TKDRTableListFile list(FPM.get());
  const int32_t start = list.CreateFile();
  EXPECT_FALSE(list.GetIsOpened());
  list.OpenFile(start);
  // A file that is open already cannot be opened again, not even at the same start page.
  EXPECT_EQ(NativeErrorOf([&] { list.OpenFile(start); }), 30393);
  list.Load();
  EXPECT_TRUE(list.GetTableList().empty());

  list.AddTable(11, "Data"_ansi, 20, 21, 22);
  list.AddTable(12, "config"_ansi, 30, 31, 32);
  list.AddTable(13, "Ätt"_ansi, 40, 41, 42);
  EXPECT_TRUE(list.TableExists("DATA"_ansi));
  EXPECT_TRUE(list.TableExists("data"_ansi));
  // Both the umlaut and the plain letters differ in case here, so folding ASCII letters alone
  // would not find the table.
  EXPECT_TRUE(list.TableExists("äTT"_ansi));
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { list.AddTable(14, "DATA"_ansi, 1, 2, 3); }, &message), 30395);
  EXPECT_NE(message.find("Table 'DATA' already exists"), std::string::npos);

  int32_t id, meta, mostUpdated, locks;
  // The four outputs come back in the order AddTable took them: ID, then 30, 31 and 32.
  list.OpenTable("CONFIG"_ansi, id, meta, mostUpdated, locks);
  EXPECT_EQ(id, 12);
  EXPECT_EQ(meta, 30);
  EXPECT_EQ(mostUpdated, 31);
  EXPECT_EQ(locks, 32);

  list.RemoveTable("Config"_ansi);
  // The renamed table keeps its ID 11 and its place in the list, which the checks after reopening
  // rely on.
  list.RenameTable("DATA"_ansi, "notes"_ansi);
  list.Save();
  FPM->ApplyChanges(-2);
  Reopen();

  TKDRTableListFile loaded(FPM.get());
  loaded.OpenFile(start);
  // The old entry must be gone afterwards: GetTablesList replaces the content of the vector and
  // does not append to it.
  std::vector<std::string> names{"stale"};
  loaded.GetTablesList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"notes", "Ätt"}));
  loaded.OpenTable("NOTES"_ansi, id, meta, mostUpdated, locks);
  EXPECT_EQ(id, 11);
  // A missing name has its own error code in each operation: 30396 on opening, 30405 on removing,
  // 30397 on renaming.
  EXPECT_EQ(NativeErrorOf([&] { loaded.OpenTable("config"_ansi, id, meta, mostUpdated, locks); }), 30396);
  EXPECT_EQ(NativeErrorOf([&] { loaded.RemoveTable("config"_ansi); }), 30405);
  EXPECT_EQ(NativeErrorOf([&] { loaded.RenameTable("config"_ansi, "x"_ansi); }), 30397);
}

TEST_F(SystemFilesTest, StoredItemsAre272BytesWithNamesCutTo255) {
  TKDRTableListFile list(FPM.get());
  list.OpenFile(list.CreateFile());
  const std::string longName(300, 'n');
  // The ID has four different bytes, so a wrong byte order would show in the stored item.
  list.AddTable(0x01020304, plat::Utf8ToAnsi(longName), 7, 8, -1);
  list.Save();

  TKDRInternalDBTransactedAccessFile raw(FPM.get(), ptTableList);
  raw.OpenFile(list.GetStartPageNo());
  // One length byte, 255 name bytes and four int32 values: 1 + 255 + 16 = 272. The size is asked
  // for as session -2, whose changes have not been applied.
  ASSERT_EQ(raw.GetSize(-2), 272);
  std::vector<uint8_t> item(272);
  raw.ReadFile(-2, item.data(), 272, true);
  // The 300 characters were cut to 255, the most a single length byte can express; the numbers
  // therefore start at offset 256.
  EXPECT_EQ(item[0], 255);
  EXPECT_EQ(item[1], 'n');
  EXPECT_EQ(item[255], 'n');
  EXPECT_EQ(le::LoadI32(item.data() + 256), 0x01020304);
  EXPECT_EQ(le::LoadI32(item.data() + 260), 7);
  EXPECT_EQ(le::LoadI32(item.data() + 264), 8);
  EXPECT_EQ(le::LoadI32(item.data() + 268), -1);

  std::vector<std::string> names;
  list.GetTablesList(names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], std::string(255, 'n'));
  // The name is found by its first 255 characters, however it is asked for.
  EXPECT_TRUE(list.TableExists(plat::Utf8ToAnsi(std::string(255, 'N'))));
  FPM->CancelChanges(-2);
}

TEST_F(SystemFilesTest, ClosedTableListFailsAsAClosedFile) {
  TKDRTableListFile list(FPM.get());
  EXPECT_EQ(list.GetStartPageNo(), -1);
  EXPECT_EQ(NativeErrorOf([&] { list.Load(); }), 30389);
  EXPECT_EQ(NativeErrorOf([&] { list.Save(); }), 30389);
  // A directory without the table list's item leaves the file unbound.
  list.OpenFile(-1);
  EXPECT_EQ(NativeErrorOf([&] { list.Load(); }), 30389);
}

}  // namespace
}  // namespace kdr
