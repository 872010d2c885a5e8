// Fuzz target: a database file made of arbitrary bytes, opened by the disk
// page manager four times (without and with the password, for writing and
// read-only, multi-user so that page states are read from the file), its
// headers checked and its pages read. Opening and reading must either work or
// raise an engine error; an opened file not reported as needing repair must
// hold every page its header counts.
//
// Input: the whole file. The seeds are databases made by the page manager,
// plain and enciphered with each crypto algorithm under kPassword.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "engine/codecs/KDRSecurity.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "engine/storage/KDRPage.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::kPassword;
using qbxfuzz::ReadFileBytes;
using qbxfuzz::WriteFileBytes;
using qbxfuzz::Check;
using qbxfuzz::EngineAccepts;

namespace {

// The most pages one opening reads.
constexpr int32_t kPageLimit = 64;

void OpenAndRead(const std::string& FileName, int64_t FileSize, const std::string& Password, bool ReadOnly) {
  TKDRDiskPageManager manager;
  bool readOnly = ReadOnly, repairNeeded = false, multiUser = true;
  if (!EngineAccepts([&] {
        manager.OpenDatabase(FileName, {Password, TKDRCryptoAlgorithm::craRijndael_128}, readOnly, repairNeeded,
                             false, multiUser);
      }))
    return;
  const TKDRDBHeader& header = manager.GetDBHeader();
  Check(manager.GetPageSize() > KDRDiskPageHeaderSize && header.PageCountInExtent > 0 && header.TotalPageCount >= 0,
        "an opened database has a usable page geometry");
  Check(manager.GetOffsetToFirstPage() ==
            manager.GetOffsetToDBHeader() + KDRDBHeaderSize + KDRCryptoHeaderSize + KDRLockedBytesSize + 4,
        "the pages start right after the headers");
  Check(manager.GetOffsetToFirstPage() <= FileSize || repairNeeded, "a file cut inside its headers needs repair");
  int32_t pageCount = 0;
  if (!EngineAccepts([&] { pageCount = manager.GetPageCount(); })) return;
  Check(pageCount == header.TotalPageCount, "page count read again");

  const int64_t pagesInFile = (FileSize - manager.GetOffsetToFirstPage()) / manager.GetPageSize();
  const int32_t toRead = static_cast<int32_t>(std::min<int64_t>({pageCount, pagesInFile + 1, kPageLimit}));
  for (int32_t pageNo = 0; pageNo < toRead; ++pageNo) {
    TKDRPage page(&manager);
    page.SetPageNo(pageNo);
    bool read = false;
    if (EngineAccepts([&] { read = manager.InternalReadPage(&page); }) && read) {
      const TKDRDiskPageHeader h = TKDRDiskPageHeader::Load(page.GetPageBuffer());
      EngineAccepts([&] { (void)KDRGetPageTypeName(h.PageType); });
    }
    // A database without pending repair holds every page its header counts.
    if (!repairNeeded && !manager.GetEncrypted()) Check(read, "a clean database reads each of its pages");
    (void)manager.InternalReadPageState(pageNo);
    uint8_t raw[KDRDiskPageHeaderSize];
    EngineAccepts([&] { manager.ReadPageRegion(raw, pageNo, 0, KDRDiskPageHeaderSize); });
    EngineAccepts([&] { (void)manager.IsPageRegionLocked(pageNo, 0, manager.GetPageSize()); });
  }
  if (!readOnly) EngineAccepts([&] { (void)manager.GetNextObjectID(1, 0); });
  manager.CloseDatabase();
}

}  // namespace

QBX_FUZZ_TARGET() {
  const std::string file = qbxfuzz::PrivateFolder() + "/database";
  for (int pass = 0; pass < 4; ++pass) {
    // Every opening starts from the input: a writable opening may change the
    // object-ID counter.
    WriteFileBytes(file, Data, Size);
    OpenAndRead(file, static_cast<int64_t>(Size), pass % 2 ? kPassword : "", pass >= 2);
  }
  return 0;
}

QBX_FUZZ_SEEDS(database_file) {
  constexpr uint16_t pageSize = 256;
  const std::string file = qbxfuzz::PrivateFolder() + "/seed-database";
  // Pages 0 and 1 are free-space map pages; the others carry record-like data.
  auto makeDatabase = [&](const TKDRPassword& Password, int32_t Pages, bool Dirty) {
    TKDRDiskPageManager manager;
    manager.CreateAndOpenDatabase(file, Password, pageSize, 8);
    manager.ExtendFile(Pages);
    for (int32_t pageNo = 0; pageNo < Pages; ++pageNo) {
      TKDRPage page(&manager);
      page.AllocPageBuffer();
      page.SetPageNo(pageNo);
      page.SetPageType(pageNo == 0 ? ptPFS : pageNo == 1 ? ptEAM : pageNo % 2 ? ptTableRecord : ptTableBlob);
      page.SetObjectID(pageNo + 10);
      page.SetNextPageNo(pageNo + 1 < Pages ? pageNo + 1 : -1);
      for (int i = 0; i < page.GetPageDataSize(); ++i) page.GetPageData()[i] = static_cast<uint8_t>(i * 3 + pageNo);
      manager.InternalWritePage(&page);
    }
    manager.DBHeader().LastUsedPageNo = Pages - 1;
    if (Dirty) manager.DBHeader().WriteChangesState = KDRWriteChangesWriting;
    manager.WriteDBHeader();
    (void)manager.GetNextObjectID(1, 0);
    manager.CloseDatabase();
    return ReadFileBytes(file);
  };
  Seeds.Add("plain-four-pages", makeDatabase({"", TKDRCryptoAlgorithm::craRijndael_128}, 4, false));
  Seeds.Add("plain-no-pages", makeDatabase({"", TKDRCryptoAlgorithm::craRijndael_128}, 0, false));
  Seeds.Add("plain-commit-unfinished", makeDatabase({"", TKDRCryptoAlgorithm::craRijndael_128}, 3, true));
  Bytes shifted(100, 0x5A);  // a header found by its signature after other bytes
  const Bytes plain = makeDatabase({"", TKDRCryptoAlgorithm::craRijndael_128}, 3, false);
  shifted.insert(shifted.end(), plain.begin(), plain.end());
  Seeds.Add("plain-header-at-100", shifted);
  for (int algorithm = 0; algorithm < 8; ++algorithm) {
    const auto a = static_cast<TKDRCryptoAlgorithm>(algorithm);
    Seeds.Add(std::string("enciphered-") + KDRCryptoAlgorithmNames[algorithm], makeDatabase({kPassword, a}, 3, false));
  }
}
