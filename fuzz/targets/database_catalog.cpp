// Fuzz target: a database file made of arbitrary bytes, opened through the
// page cache and read as far as its catalogs go: every page taken from the
// cache, the system directory on page 2, the table list with each table's
// metadata and MostUpdated files (read whole) and locks file, and the session
// slots. Each step either works or raises an engine error. One opening then
// adds a table to the list and commits; when the commit went through, the
// file opened again must list the new table beside the old ones.
//
// Input: the whole file. The seeds are databases with a catalog made by the
// engine: plain, enciphered under kPassword, and with compressed metadata.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "engine/codecs/KDRCompression.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "engine/storage/KDRDiskInternalFiles.h"
#include "engine/storage/KDRDiskLocks.h"
#include "engine/storage/KDRDiskSystemFiles.h"
#include "engine/storage/KDRPage.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::kPassword;
using qbxfuzz::ReadFileBytes;
using qbxfuzz::WriteFileBytes;
using qbxfuzz::Check;
using qbxfuzz::EngineAccepts;

namespace {

constexpr int32_t kSession = 1;
constexpr int32_t kEngineSession = -2;
// The most pages taken from the cache, tables looked at and content bytes
// read in one opening.
constexpr int32_t kPageLimit = 64;
constexpr size_t kTableLimit = 16;
constexpr int32_t kContentLimit = 1 << 20;

bool Open(TKDRDiskPageManager& Manager, const std::string& FileName, const std::string& Password, bool MultiUser) {
  bool readOnly = false, repairNeeded = false, multiUser = MultiUser;
  return EngineAccepts([&] {
    Manager.OpenDatabase(FileName, {Password, TKDRCryptoAlgorithm::craRijndael_128}, readOnly, repairNeeded, false,
                         multiUser);
  });
}

// Reads a transacted internal file whole.
void ReadInternalFile(TKDRDiskPageManager& Manager, int32_t StartPageNo, uint16_t PageType) {
  TKDRInternalDBTransactedAccessFile file(&Manager, PageType);
  file.OpenFile(StartPageNo);
  int32_t size = 0;
  if (!EngineAccepts([&] { size = file.GetSize(kSession); })) return;
  if (size <= 0 || size > kContentLimit) return;
  Bytes content(static_cast<size_t>(size));
  EngineAccepts([&] { file.ReadFile(kSession, content.data(), size, true); });
}

void ReadDirectFile(TKDRDiskPageManager& Manager, int32_t StartPageNo) {
  TKDRTableLocksFile locks(&Manager);
  if (!EngineAccepts([&] { locks.OpenFile(StartPageNo); })) return;
  EngineAccepts([&] { (void)locks.IsTableLockedByAnyOtherSession(0, ltS); });
  EngineAccepts([&] { (void)locks.IsRecordLockedByAnyOtherSession(0, TKDRPageItemID{3, 1}); });
}

// What one opening can read; the table names found.
std::vector<plat::AnsiString> ReadCatalog(TKDRDiskPageManager& Manager, int32_t& TableListPageNo) {
  std::vector<plat::AnsiString> names;
  TableListPageNo = -1;
  int32_t pageCount = 0;
  if (!EngineAccepts([&] { pageCount = Manager.GetPageCount(); })) return names;
  for (int32_t pageNo = 0; pageNo < std::min(pageCount, kPageLimit); ++pageNo) {
    EngineAccepts([&] {
      TKDRPage* page = Manager.GetPage(kSession, pageNo, KDRAnyPageType, true);
      Manager.PutPage(page);
    });
  }

  TKDRSystemDirectory directory(&Manager);
  if (!EngineAccepts([&] { directory.LoadDirectory(); })) return names;
  const int32_t sessionsPageNo = directory.GetFileFirstPageNo(dbftActiveSessionsList);
  if (sessionsPageNo != -1) {
    TKDRActiveSessionsFile sessions(&Manager);
    if (EngineAccepts([&] { sessions.OpenFile(sessionsPageNo); }))
      EngineAccepts([&] { (void)sessions.GetDBFileConnectionsCount(); });
  }
  TableListPageNo = directory.GetFileFirstPageNo(dbftTablesList);
  if (TableListPageNo == -1) return names;
  TKDRTableListFile list(&Manager);
  if (!EngineAccepts([&] {
        list.OpenFile(TableListPageNo);
        list.Load();
      })) {
    TableListPageNo = -1;
    return names;
  }
  const std::vector<TKDRTableListItem> items = list.GetTableList();
  for (size_t i = 0; i < items.size(); ++i) {
    names.push_back(items[i].TableName);
    if (i >= kTableLimit) continue;
    int32_t id = 0, metadata = -1, mostUpdated = -1, locks = -1;
    Check(EngineAccepts([&] { list.OpenTable(items[i].TableName, id, metadata, mostUpdated, locks); }),
          "a listed table opens by its name");
    if (metadata != -1) ReadInternalFile(Manager, metadata, ptTableMetaData);
    if (mostUpdated != -1) ReadInternalFile(Manager, mostUpdated, ptTableMostUpdated);
    if (locks != -1) ReadDirectFile(Manager, locks);
  }
  return names;
}

}  // namespace

QBX_FUZZ_TARGET() {
  const std::string file = qbxfuzz::PrivateFolder() + "/catalog";
  WriteFileBytes(file, Data, Size);
  for (const bool withPassword : {false, true}) {
    TKDRDiskPageManager manager;
    if (!Open(manager, file, withPassword ? kPassword : "", withPassword)) continue;
    int32_t listPageNo = -1;
    (void)ReadCatalog(manager, listPageNo);
    manager.CancelChanges(kSession);
  }

  // A change committed to the damaged file.
  std::vector<plat::AnsiString> before;
  bool committed = false;
  {
    TKDRDiskPageManager manager;
    if (!Open(manager, file, kPassword, false)) return 0;
    int32_t listPageNo = -1;
    before = ReadCatalog(manager, listPageNo);
    if (listPageNo == -1) return 0;
    TKDRTableListFile list(&manager);
    const plat::AnsiString name = plat::Utf8ToAnsi("FUZZ_ADDED");
    committed = EngineAccepts([&] {
      list.OpenFile(listPageNo);
      list.Load();
      if (list.TableExists(name)) return;
      list.AddTable(999, name, -1, -1, -1);
      list.Save();
      manager.ApplyChanges(kEngineSession);
      before.push_back(name);
    });
    if (!committed) EngineAccepts([&] { manager.CancelChanges(kEngineSession); });
  }
  if (!committed) return 0;
  TKDRDiskPageManager manager;
  Check(Open(manager, file, kPassword, false), "a committed file opens again");
  int32_t listPageNo = -1;
  const std::vector<plat::AnsiString> after = ReadCatalog(manager, listPageNo);
  Check(after == before, "a committed table list reads back with the added table");
  return 0;
}

QBX_FUZZ_SEEDS(database_catalog) {
  const std::string file = qbxfuzz::PrivateFolder() + "/seed-catalog";
  auto makeDatabase = [&](const std::string& Password, uint16_t PageSize, int Tables, uint8_t Algorithm) {
    TKDRDiskPageManager manager;
    manager.CreateAndOpenDatabase(file, {Password, TKDRCryptoAlgorithm::craBlowfish}, PageSize, 8);
    TKDRSystemDirectory directory(&manager);
    directory.CreateDirectory();
    TKDRActiveSessionsFile sessions(&manager);
    directory.CreateFile(dbftActiveSessionsList, sessions.CreateFile(8));
    TKDRTableListFile list(&manager);
    const int32_t listPageNo = list.CreateFile();
    directory.CreateFile(dbftTablesList, listPageNo);
    directory.SaveDirectory();
    list.OpenFile(listPageNo);
    for (int t = 0; t < Tables; ++t) {
      TKDRInternalDBTransactedAccessFile metadata(&manager, ptTableMetaData);
      metadata.CreateFile(kEngineSession);
      std::string content;
      for (int i = 0; i < 40; ++i) content += "field " + std::to_string(t * 100 + i) + ";";
      metadata.WriteFile(kEngineSession, content.data(), static_cast<int32_t>(content.size()), Algorithm, 6);
      TKDRInternalDBTransactedAccessFile mostUpdated(&manager, ptTableMostUpdated);
      mostUpdated.CreateFile(kEngineSession);
      const int64_t counters[2] = {t + 1, 7};
      mostUpdated.WriteFile(kEngineSession, counters, sizeof counters, acaNone, 0);
      TKDRTableLocksFile locks(&manager);
      const int32_t locksPageNo = locks.CreateFile(8);
      list.AddTable(100 + t, plat::Utf8ToAnsi("NOTES_" + std::to_string(t)), metadata.GetStartPageNo(),
                    mostUpdated.GetStartPageNo(), locksPageNo);
    }
    list.Save();
    manager.ApplyChanges(kEngineSession);
    manager.CloseDatabase();
    return ReadFileBytes(file);
  };
  Seeds.Add("plain-two-tables", makeDatabase("", 512, 2, acaNone));
  Seeds.Add("plain-empty-list", makeDatabase("", 256, 0, acaNone));
  Seeds.Add("plain-compressed-metadata", makeDatabase("", 512, 1, acaZLIB));
  Seeds.Add("enciphered-one-table", makeDatabase(kPassword, 512, 1, acaBZIP));
}
