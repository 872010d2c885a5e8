// Tests of the disk page manager's file side: the exact bytes of a new
// database, reopening, repair marks, a header behind foreign bytes, damaged
// headers, object IDs, lock bytes, size changes and plain page input and output.
#include "engine/storage/KDRDiskFilePageManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;
using testutil::ReadFileBytes;
using testutil::TempDir;
using testutil::WriteFileBytes;

// The whole file through the manager's own handle (the file may be open exclusively).
std::vector<uint8_t> ReadThrough(TKDRDatabaseFile& file) {
  // The size comes from the open handle and the file is fetched in one read, so this helper suits
  // test files whose length fits an int32_t.
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
  file.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 1);
  return bytes;
}

// A default-constructed password, passed wherever a test needs a database without encryption. The
// first test confirms its effect: GetEncrypted is false after creating with it.
const TKDRPassword NoPassword{};

// The 380 bytes of a new unencrypted database with 4096-byte pages and
// 8 pages an extent.
std::vector<uint8_t> GoldenNewDatabase() {
  // The zero fill is part of the expectation. Bytes that no line below sets must be zero in a new
  // file, among them the page count at 30 to 33 and the object ID counter at 376 to 379.
  std::vector<uint8_t> b(380, 0);
  std::memcpy(b.data(), "VORN_SOFTWARE_DB", 16);
  b[16] = 76;                                                         // HeaderSize
  // The IEEE double 7.9 is 0x401F99999999999A, stored lowest byte first at offset 18. Spelling the
  // bytes out keeps the check independent of how the engine writes its own constant.
  const uint8_t version[8] = {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0x1F, 0x40};  // 7.9
  std::memcpy(b.data() + 18, version, 8);
  b[26] = 0x00, b[27] = 0x10;                                         // PageSize 4096
  b[28] = 8;                                                          // PageCountInExtent
  // Four 0xFF bytes are -1 in a 32-bit integer: a database without pages has no last used page.
  // Zero would name page 0, which lies past a total of 0 and marks the file for repair.
  b[34] = b[35] = b[36] = b[37] = 0xFF;                               // LastUsedPageNo -1
  b[42] = 2;                                                          // WriteChangesState clean
  // Low byte first, 0x0118 is 280. The crypto header starts at 76 behind the main header, so the
  // lock area begins at 76 + 280 = 356.
  b[76] = 0x18, b[77] = 0x01;                                         // CryptoHeaderSize 280
  // The 20 bytes of the lock area run from 356 to 375. The object ID counter follows at 376 and
  // takes four bytes, which puts the first page at 380.
  b[356] = 20;                                                        // LockedByteSize
  return b;
}

// Collects the flags that OpenDatabase takes by reference. ReadOnly and MultiUser also carry the
// caller's wish in, and the manager may change them: a write-protected file comes back as ReadOnly
// with MultiUser off.
struct Opened {
  bool ReadOnly = false;
  bool RepairNeeded = false;
  bool MultiUser = false;
};

// Asks for write access, since ReadOnly starts as false, and returns what the manager granted.
// Exceptions pass through, so tests wrap this call in NativeErrorOf when they expect a failure.
Opened Open(TKDRDiskPageManager& manager, const std::string& name, bool exclusive = false, bool multiUser = false,
            const TKDRPassword& password = NoPassword) {
  Opened o;
  o.MultiUser = multiUser;
  manager.OpenDatabase(name, password, o.ReadOnly, o.RepairNeeded, exclusive, o.MultiUser);
  return o;
}

// The manager lives in an inner scope so that its handle is gone before the file is read by name.
// The compared bytes are therefore the ones left on disk after closing.
TEST(KDRDiskPageManager, NewDatabaseHasExactlyTheContainerBytes) {
  TempDir dir("qbxpages");
  {
    TKDRDiskPageManager manager;
    manager.CreateAndOpenDatabase(dir / "notes.vqx", NoPassword, 4096, 8);
    EXPECT_TRUE(manager.GetIsOpened());
    EXPECT_FALSE(manager.GetEncrypted());
    EXPECT_EQ(manager.GetPageSize(), 4096);
    EXPECT_EQ(manager.GetPageHeaderSize(), 40);
    EXPECT_EQ(manager.GetPageDataSize(), 4056);
    EXPECT_EQ(manager.GetOffsetToFirstPage(), 380);
  }
  EXPECT_EQ(ReadFileBytes(dir / "notes.vqx"), GoldenNewDatabase());
}

// Uses a geometry that differs from the golden image, so values taken from defaults instead of the
// stored header would show. With 1024-byte pages, the 40-byte page header leaves 984 bytes of
// data.
TEST(KDRDiskPageManager, ReopensWithTheStoredValues) {
  TempDir dir("qbxpages");
  {
    TKDRDiskPageManager manager;
    manager.CreateAndOpenDatabase(dir / "db", NoPassword, 1024, 4);
  }
  TKDRDiskPageManager manager;
  Opened o = Open(manager, dir / "db");
  EXPECT_FALSE(o.ReadOnly);
  EXPECT_FALSE(o.RepairNeeded);
  EXPECT_EQ(manager.GetPageSize(), 1024);
  EXPECT_EQ(manager.GetPageDataSize(), 984);
  EXPECT_EQ(manager.GetDBHeader().PageCountInExtent, 4);
  EXPECT_EQ(manager.GetDBHeader().LastUsedPageNo, -1);
  EXPECT_DOUBLE_EQ(manager.GetDBHeader().Version, 7.9);
  EXPECT_EQ(manager.GetOffsetToDBHeader(), 0);
  EXPECT_EQ(manager.GetOffsetToLockedBytes(), 356);
  EXPECT_EQ(manager.GetOffsetToLastObjectID(), 376);
  EXPECT_EQ(manager.GetOffsetToFirstPage(), 380);
  EXPECT_EQ(manager.GetPageCount(), 0);
  // The manager is still open here. Opening again and creating again are refused with codes of
  // their own, and the successful CloseDatabase below shows that the refusals left the open
  // database in place.
  EXPECT_EQ(NativeErrorOf([&] { Open(manager, dir / "db"); }), 10462);
  EXPECT_EQ(NativeErrorOf([&] { manager.CreateAndOpenDatabase(dir / "db", NoPassword, 1024, 4); }), 10461);
  manager.CloseDatabase();
  EXPECT_FALSE(manager.GetIsOpened());
  // After closing, each layer reports the missing database with its own code: reading the header,
  // writing the crypto header and drawing an object ID do not share one.
  EXPECT_EQ(NativeErrorOf([&] { manager.ReadDBHeader(); }), 10459);
  EXPECT_EQ(NativeErrorOf([&] { manager.WriteCryptoHeader(); }), 30437);
  EXPECT_EQ(NativeErrorOf([&] { manager.GetNextObjectID(1, 1); }), 30399);
  EXPECT_EQ(NativeErrorOf([&] { Open(manager, dir / "missing"); }), 30364);
}

// A database that needs repair still opens without an exception; the condition is reported through
// RepairNeeded alone. Damage that stops the opening is covered by DamagedHeadersGiveEngineErrors.
TEST(KDRDiskPageManager, RepairMarksAndOldVersions) {
  TempDir dir("qbxpages");
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    bool repair;
  };
  // Stores the double at offset 18 by shifting its bits, lowest byte first, so the image has the
  // file's byte order whatever the order of the host.
  auto setVersion = [](std::vector<uint8_t>& b, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) b[18 + i] = static_cast<uint8_t>(bits >> (8 * i));
  };
  // Byte 42 must be exactly 2 to count as clean, so 0 is treated like the writing mark 1. Setting
  // byte 30 to 3 claims three pages in a file that ends at 380. Clearing bytes 34 to 37 makes page
  // 0 the last used one while the total is 0. Version 2.5 asks for repair and 2.99 does not, so
  // the boundary lies between them.
  const Case cases[] = {
      {"clean", [](std::vector<uint8_t>&) {}, false},
      {"writing mark", [](std::vector<uint8_t>& b) { b[42] = 1; }, true},
      {"unknown mark", [](std::vector<uint8_t>& b) { b[42] = 0; }, true},
      {"version 2.5", [&](std::vector<uint8_t>& b) { setVersion(b, 2.5); }, true},
      {"version 2.99", [&](std::vector<uint8_t>& b) { setVersion(b, 2.99); }, false},
      {"pages past the end", [](std::vector<uint8_t>& b) { b[30] = 3; }, true},
      {"last used page past the total", [](std::vector<uint8_t>& b) { b[34] = b[35] = b[36] = b[37] = 0; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so one case's damage does not carry over into the next.
    std::vector<uint8_t> image = GoldenNewDatabase();
    c.change(image);
    WriteFileBytes(dir / "db", image);
    TKDRDiskPageManager manager;
    EXPECT_EQ(Open(manager, dir / "db").RepairNeeded, c.repair);
  }
}

// Every offset the manager uses must be shifted by the place where the header was found. The test
// writes a page and an object ID into a plain file, puts other bytes in front of it and reads both
// back.
TEST(KDRDiskPageManager, HeaderBehindForeignBytes) {
  TempDir dir("qbxpages");
  std::vector<uint8_t> page(512, 0);
  {
    TKDRDiskPageManager manager;
    manager.CreateAndOpenDatabase(dir / "db", NoPassword, 512, 2);
    manager.ExtendFile(6);
    // Puts the count of six pages into the header on disk, where the manager that later opens the
    // wrapped copy finds it.
    manager.WriteDBHeader();
    TKDRPage p(&manager);
    p.AllocPageBuffer();
    // Page numbers start at 0, so this is the fourth page. It sits at 380 + 3 * 512 = 1916 here
    // and at 9990 + 1916 = 11906 in the wrapped file.
    p.SetPageNo(3);
    p.SetPageType(ptTableRecord);
    std::memcpy(p.GetPageData(), "record page three", 17);
    manager.InternalWritePage(&p);
    // Leaves 1 in the stored counter. The 2 expected from the wrapped file then proves that the
    // counter was found at its shifted offset and not started afresh.
    manager.GetNextObjectID(1, 1);
  }
  // 9990 foreign bytes put the signature across the first two search windows.
  std::vector<uint8_t> image(9990, 0x5A);
  // Read after the manager's scope has ended, so the page, the header and the counter are in the
  // file and no handle stands in the way.
  std::vector<uint8_t> db = ReadFileBytes(dir / "db");
  image.insert(image.end(), db.begin(), db.end());
  WriteFileBytes(dir / "wrapped", image);

  TKDRDiskPageManager manager;
  Opened o = Open(manager, dir / "wrapped");
  EXPECT_FALSE(o.RepairNeeded);
  EXPECT_EQ(manager.GetOffsetToDBHeader(), 9990);
  EXPECT_EQ(manager.GetOffsetToLockedBytes(), 9990 + 356);
  EXPECT_EQ(manager.GetOffsetToLastObjectID(), 9990 + 376);
  EXPECT_EQ(manager.PageNoToPosition(3), 9990 + 380 + 3 * 512);
  EXPECT_EQ(manager.GetPageCount(), 6);
  TKDRPage p(&manager);
  // The test gives this page a number and nothing else. The type and the text checked below can
  // therefore come only from the file.
  p.SetPageNo(3);
  ASSERT_TRUE(manager.InternalReadPage(&p));
  EXPECT_EQ(p.GetPageType(), ptTableRecord);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.GetPageData()), 17), "record page three");
  EXPECT_EQ(manager.GetNextObjectID(1, 1), 2);
  // The foreign bytes are untouched.
  std::vector<uint8_t> after = ReadFileBytes(dir / "wrapped");
  // Checked after GetNextObjectID has written to the file. A counter written at the unshifted
  // offset 376 would have landed among these bytes.
  EXPECT_TRUE(std::all_of(after.begin(), after.begin() + 9990, [](uint8_t b) { return b == 0x5A; }));
}

TEST(KDRDiskPageManager, DamagedHeadersGiveEngineErrors) {
  TempDir dir("qbxpages");
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    int32_t code;
  };
  // Code 10470 means that no signature was recognised; 20237 means that the signature is there but
  // the structure behind it is unusable. Sizes are compared exactly: 0x0119 is 281 instead of 280,
  // and 0x7F14 makes the lock area 32532 bytes instead of 20. A page size of 40 is refused because
  // the page header would fill the page and leave no room for data.
  const Case cases[] = {
      {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, 10470},
      {"foreign file", [](std::vector<uint8_t>& b) { b.assign(5000, 'x'); }, 10470},
      {"other signature", [](std::vector<uint8_t>& b) { b[15] = 'X'; }, 10470},
      {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(50); }, 20237},
      {"cut inside the crypto header size", [](std::vector<uint8_t>& b) { b.resize(77); }, 20237},
      {"cut before the lock bytes", [](std::vector<uint8_t>& b) { b.resize(300); }, 20237},
      {"header size 80", [](std::vector<uint8_t>& b) { b[16] = 80; }, 20237},
      {"crypto header size 281", [](std::vector<uint8_t>& b) { b[76] = 0x19; }, 20237},
      {"crypto header size negative", [](std::vector<uint8_t>& b) { b[77] = 0xFF; }, 20237},
      {"lock-byte size 21", [](std::vector<uint8_t>& b) { b[356] = 21; }, 20237},
      {"lock-byte size huge", [](std::vector<uint8_t>& b) { b[357] = 0x7F; }, 20237},
      {"page size 0", [](std::vector<uint8_t>& b) { b[26] = b[27] = 0; }, 20237},
      {"page size 40", [](std::vector<uint8_t>& b) { b[26] = 40, b[27] = 0; }, 20237},
      {"no pages in an extent", [](std::vector<uint8_t>& b) { b[28] = 0; }, 20237},
      {"negative page count", [](std::vector<uint8_t>& b) { b[30] = b[31] = b[32] = b[33] = 0xFF; }, 20237},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = GoldenNewDatabase();
    c.change(image);
    WriteFileBytes(dir / "db", image);
    TKDRDiskPageManager manager;
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { Open(manager, dir / "db"); }, &message), c.code) << message;
    // Closing after a failed open must be accepted as well. An exception from this call would end
    // the test.
    manager.CloseDatabase();
  }
  std::vector<uint8_t> image = GoldenNewDatabase();
  image[15] = 'X';
  WriteFileBytes(dir / "db", image);
  TKDRDiskPageManager manager;
  std::string message;
  // The code of this damage is checked in the table above, so the result is dropped here and just
  // the text counts. It must quote the 16 bytes found as well as those expected.
  NativeErrorOf([&] { Open(manager, dir / "db"); }, &message);
  EXPECT_EQ(message,
            "Invalid file format. Found signature: 'VORN_SOFTWARE_DX', expected: 'VORN_SOFTWARE_DB' - Native error: "
            "10470");
}

TEST(KDRDiskPageManager, CreationRefusesUnusableGeometry) {
  TempDir dir("qbxpages");
  TKDRDiskPageManager manager;
  EXPECT_EQ(NativeErrorOf([&] { manager.CreateAndOpenDatabase(dir / "db", NoPassword, 40, 8); }), 20237);
  EXPECT_EQ(NativeErrorOf([&] { manager.CreateAndOpenDatabase(dir / "db", NoPassword, 4096, 0); }), 20237);
  // Neither refused call may leave a file behind, not even an empty one that a later open would
  // reject.
  EXPECT_FALSE(plat::FileExists(dir / "db"));
}

// The counter lives in the file and not in the manager, so numbering goes on across managers: 1
// and 2 from the first, 3 from the second.
TEST(KDRDiskPageManager, ObjectIDsCountInTheFile) {
  TempDir dir("qbxpages");
  {
    TKDRDiskPageManager manager;
    manager.CreateAndOpenDatabase(dir / "db", NoPassword, 1024, 8);
    EXPECT_EQ(manager.GetNextObjectID(1, 1), 1);
    EXPECT_EQ(manager.GetNextObjectID(1, 1), 2);
  }
  {
    TKDRDiskPageManager manager;
    Open(manager, dir / "db");
    EXPECT_EQ(manager.GetNextObjectID(1, 1), 3);
  }
  std::vector<uint8_t> before = ReadFileBytes(dir / "db");
  // The stored value is the last ID handed out, not the next one. Its low byte comes first, at
  // 376.
  EXPECT_EQ(before[376], 3);
  {
    TKDRDiskPageManager manager;
    Opened o;
    // Set before the call because OpenDatabase reads this flag as a request. The Open helper
    // cannot be used here, since it starts with false.
    o.ReadOnly = true;
    manager.OpenDatabase(dir / "db", NoPassword, o.ReadOnly, o.RepairNeeded, false, o.MultiUser);
    int32_t id = manager.GetNextObjectID(1, 1);
    // The number must not repeat a stored one, so it starts at 4, one above the stored 3, and may
    // go up to 10003. The file comparison below shows that the counter on disk was not advanced.
    EXPECT_GE(id, 4);
    EXPECT_LT(id, 4 + 10000);
  }
  EXPECT_EQ(ReadFileBytes(dir / "db"), before);
}

TEST(KDRDiskPageManager, ReadOnlyFileOpensReadOnly) {
  TempDir dir("qbxpages");
  {
    TKDRDiskPageManager manager;
    manager.CreateAndOpenDatabase(dir / "db", NoPassword, 1024, 8);
  }
  ASSERT_EQ(chmod((dir / "db").c_str(), 0444), 0);
  TKDRDiskPageManager manager;
  // Asks for shared writing, which a file without write permission cannot give. The open succeeds
  // all the same and reports the downgrade by changing both flags.
  Opened o = Open(manager, dir / "db", false, true);
  EXPECT_TRUE(o.ReadOnly);
  EXPECT_FALSE(o.MultiUser);
  EXPECT_EQ(manager.GetDatabaseFile().GetAccessMode(), amReadOnly);
}

TEST(KDRDiskPageManager, SharingBetweenOpeners) {
  TempDir dir("qbxpages");
  {
    TKDRDiskPageManager manager;
    manager.CreateAndOpenDatabase(dir / "db", NoPassword, 1024, 8);
  }
  // Taken before the openers compete. The comparison at the end then also shows that the refused
  // creation neither emptied nor rewrote the file.
  const std::vector<uint8_t> created = ReadFileBytes(dir / "db");
  {
    TKDRDiskPageManager exclusive, other;
    Open(exclusive, dir / "db", true);
    EXPECT_EQ(exclusive.GetDatabaseFile().GetShareMode(), smExclusive);
    // Both ways in are refused while the exclusive opener lives, with different codes: 30364 from
    // opening and 30361 from creating.
    EXPECT_EQ(NativeErrorOf([&] { Open(other, dir / "db"); }), 30364);
    EXPECT_EQ(NativeErrorOf([&] { other.CreateAndOpenDatabase(dir / "db", NoPassword, 1024, 8); }), 30361);
  }
  {
    // Single-user: a second opener while the file is in use gets it read-only.
    TKDRDiskPageManager first, second;
    EXPECT_FALSE(Open(first, dir / "db").ReadOnly);
    EXPECT_TRUE(Open(second, dir / "db").ReadOnly);
  }
  {
    // Multi-user: both write.
    TKDRDiskPageManager first, second;
    EXPECT_FALSE(Open(first, dir / "db", false, true).ReadOnly);
    EXPECT_FALSE(Open(second, dir / "db", false, true).ReadOnly);
    EXPECT_TRUE(first.GetMultiUser());
  }
  // Opening and probing leave the file as it was.
  EXPECT_EQ(ReadFileBytes(dir / "db"), created);
}

TEST(KDRDiskPageManager, LockBytesSitInTheLockArea) {
  TempDir dir("qbxpages");
  {
    TKDRDiskPageManager manager;
    manager.CreateAndOpenDatabase(dir / "db", NoPassword, 1024, 8);
  }
  TKDRDiskPageManager a, b;
  Open(a, dir / "db", false, true);
  Open(b, dir / "db", false, true);
  // A third handle outside both managers. It shows which byte of the file is locked, where the
  // managers' own methods tell just whether their call succeeded.
  plat::File raw;
  ASSERT_TRUE(raw.Open(dir / "db", plat::FileAccess::Read, plat::FileShare::ReadWrite,
                       plat::FileCreation::OpenExisting));
  // Tries to take the byte and gives it back at once if that works, so a probe leaves no lock to
  // disturb the steps after it.
  auto heldByOthers = [&](int64_t offset) {
    if (!raw.LockRange(offset, 1)) return true;
    raw.UnlockRange(offset, 1);
    return false;
  };

  ASSERT_TRUE(a.LockDBHeader());
  ASSERT_TRUE(a.LockDBHeader());  // nested
  EXPECT_TRUE(heldByOthers(360));
  EXPECT_FALSE(b.LockDBHeader());
  EXPECT_EQ(a.GetPageCount(), 0);  // re-entrant for its holder
  ASSERT_TRUE(a.UnlockDBHeader());
  // The first unlock undoes just the inner of the two locks. The byte in the file must stay held
  // until the second one, or another process could get in while the outer caller still relies on
  // it.
  EXPECT_TRUE(heldByOthers(360));
  ASSERT_TRUE(a.UnlockDBHeader());
  EXPECT_FALSE(heldByOthers(360));
  // An unlock without a matching lock returns false instead of throwing or taking the count below
  // zero.
  EXPECT_FALSE(a.UnlockDBHeader());
  EXPECT_TRUE(b.LockDBHeader());
  EXPECT_TRUE(b.UnlockDBHeader());

  // The page count waits for the header lock as a commit does: it returns
  // once the holder lets go, 200 ms later.
  ASSERT_TRUE(a.LockDBHeader());
  std::atomic<bool> released{false};
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Set before the unlock. In the other order, the main thread could return from GetPageCount
    // and test the flag before it was set.
    released = true;
    a.UnlockDBHeader();
  });
  // These two checks are EXPECT and not ASSERT so that join is reached even when they fail.
  // Leaving the function with a joinable std::thread would terminate the process.
  EXPECT_EQ(b.GetPageCount(), 0);
  EXPECT_TRUE(released.load());
  holder.join();
  // The byte is free although b had to wait for it, so GetPageCount also gave back the lock it
  // took for reading.
  EXPECT_FALSE(heldByOthers(360));

  // Tables, free space and header use separate bytes, 359, 358 and 360, so holding one does not
  // block the others. The object ID lock covers 376, the first byte of the counter itself.
  ASSERT_TRUE(a.LockTables());
  EXPECT_TRUE(heldByOthers(359));
  EXPECT_FALSE(b.LockTables());
  ASSERT_TRUE(a.UnlockTables());
  ASSERT_TRUE(a.LockFreeSpaceManager());
  EXPECT_TRUE(heldByOthers(358));
  ASSERT_TRUE(a.UnlockFreeSpaceManager());
  ASSERT_TRUE(a.LockLastObjectID());
  EXPECT_TRUE(heldByOthers(376));
  EXPECT_EQ(NativeErrorOf([&] { a.PageNoToPosition(-1); }), 10471);

  // The byte is 380 + 2 * 1024 + 45 = 2473, past the end of this 380-byte file. Locks on byte
  // ranges may lie there, so a page need not exist to be locked. The region 40 to 49 contains byte
  // 45, and the one from 46 to 55 does not.
  ASSERT_TRUE(a.LockPageByte(2, 45));
  EXPECT_TRUE(heldByOthers(380 + 2 * 1024 + 45));
  EXPECT_TRUE(b.IsPageByteLocked(2, 45));
  EXPECT_TRUE(b.IsPageRegionLocked(2, 40, 10));
  EXPECT_FALSE(b.IsPageRegionLocked(2, 46, 10));
  ASSERT_TRUE(a.UnlockPageByte(2, 45));
  EXPECT_FALSE(b.IsPageByteLocked(2, 45));
}

// Alone on the file, a process counts pages from its copy of the header: the
// count neither waits for nor takes the header lock. In multi-user mode it
// reads the header, so it sees what another process wrote there.
TEST(KDRDiskPageManager, SingleUserPageCountTakesNoLock) {
  TempDir dir("qbxpages");
  {
    TKDRDiskPageManager manager;
    manager.CreateAndOpenDatabase(dir / "db", NoPassword, 1024, 8);
    manager.ExtendFile(3);
    manager.WriteDBHeader();
  }
  TKDRDiskPageManager holder, alone;
  Open(holder, dir / "db", false, true);
  Open(alone, dir / "db");
  // Held by this same thread until the unlock further down. If the count waited for the header
  // lock, nothing could release it in the meantime, which is why the elapsed time is checked too.
  ASSERT_TRUE(holder.LockDBHeader());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(alone.GetPageCount(), 3);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  holder.ExtendFile(2);
  holder.WriteDBHeader();
  ASSERT_TRUE(holder.UnlockDBHeader());
  TKDRDiskPageManager shared;
  Open(shared, dir / "db", false, true);
  // The header on disk says 3 + 2 = 5 when shared opens, so its copy holds 5. This extension and
  // the write below make it 6, and the expected 6 shows that the header was read again.
  holder.ExtendFile(1);
  ASSERT_TRUE(holder.LockDBHeader());
  holder.WriteDBHeader();
  ASSERT_TRUE(holder.UnlockDBHeader());
  EXPECT_EQ(shared.GetPageCount(), 6);
}

// The page count, the file size and the header's total must agree after each change. File sizes
// are 380 plus the page count times 1024.
TEST(KDRDiskPageManager, GrowingAndCuttingTheFile) {
  TempDir dir("qbxpages");
  TKDRDiskPageManager manager;
  manager.CreateAndOpenDatabase(dir / "db", NoPassword, 1024, 8);
  // Growing by nothing is allowed and adds no page: the size after the next call is that of six
  // pages.
  manager.ExtendFile(0);
  manager.ExtendFile(6);
  EXPECT_EQ(manager.GetDatabaseFile().GetSize(), 380 + 6 * 1024);
  EXPECT_EQ(manager.GetDBHeader().TotalPageCount, 6);
  manager.WriteDBHeader();  // the free-space manager writes it under the header lock
  EXPECT_EQ(manager.GetPageCount(), 6);
  manager.TruncateFile(7);  // more than there are: nothing
  // The argument is the number of pages to cut from the end, not the number to keep: 6 - 2 leaves
  // 4.
  manager.TruncateFile(2);
  EXPECT_EQ(manager.GetDatabaseFile().GetSize(), 380 + 4 * 1024);
  EXPECT_EQ(manager.GetPageCount(), 4);
  // Pages 0 and 1 are in use, so TruncateDatabase may drop pages 2 and 3 and must keep two.
  // Calling it again finds nothing behind the last used page and changes nothing.
  manager.DBHeader().LastUsedPageNo = 1;
  manager.TruncateDatabase();
  EXPECT_EQ(manager.GetDatabaseFile().GetSize(), 380 + 2 * 1024);
  EXPECT_EQ(manager.GetPageCount(), 2);
  manager.TruncateDatabase();
  EXPECT_EQ(manager.GetPageCount(), 2);
}

TEST(KDRDiskPageManager, PlainPagesRoundTripWithTheirState) {
  TempDir dir("qbxpages");
  TKDRDiskPageManager manager;
  manager.CreateAndOpenDatabase(dir / "db", NoPassword, 512, 8);
  manager.ExtendFile(4);
  TKDRPage page(&manager);
  page.AllocPageBuffer();
  page.SetPageNo(2);
  page.SetPageType(ptTableList);
  // Two below the value at which the counter starts again. Each write adds 1, so the first gives
  // 0x7FFFFFFC and the second reaches the wrap.
  page.SetState(0x7FFFFFFB);
  for (int i = 0; i < page.GetPageDataSize(); ++i) page.GetPageData()[i] = static_cast<uint8_t>(i * 3);
  manager.InternalWritePage(&page);
  EXPECT_EQ(page.GetState(), 0x7FFFFFFC);
  manager.InternalWritePage(&page);
  EXPECT_EQ(page.GetState(), 0);  // 0x7FFFFFFD wraps to 0
  EXPECT_EQ(page.GetCRC32(), 0u);
  EXPECT_EQ(page.GetCipherype(), 0);

  std::vector<uint8_t> file = ReadThrough(manager.GetDatabaseFile());
  ASSERT_EQ(file.size(), 380u + 4 * 512);
  // Compares all 512 bytes, page header included, so the file must hold the state as it stands
  // after the write and not the one before it.
  EXPECT_TRUE(std::equal(page.GetPageBuffer(), page.GetPageBuffer() + 512, file.begin() + 380 + 2 * 512));

  TKDRPage back(&manager);
  back.SetPageNo(2);
  ASSERT_TRUE(manager.InternalReadPage(&back));
  EXPECT_TRUE(back.GetReloaded());
  EXPECT_TRUE(std::equal(page.GetPageBuffer(), page.GetPageBuffer() + 512, back.GetPageBuffer()));

  // Page states as other processes see them.
  EXPECT_EQ(manager.InternalReadPageState(2), 0);  // single-user: always 0
  // From here on states are read from the file. The value 1234 is written by itself, without the
  // page, and a page beyond the four existing ones or a negative number yields the invalid mark,
  // not an exception.
  manager.SetMultiUser(true);
  manager.InternalWritePageState(2, 1234);
  EXPECT_EQ(manager.InternalReadPageState(2), 1234);
  EXPECT_EQ(manager.InternalReadPageState(100), KDRPageStateInvalid);
  EXPECT_EQ(manager.InternalReadPageState(-1), KDRPageStateInvalid);
}

TEST(KDRDiskPageManager, PageRegionsStayWithinThePage) {
  TempDir dir("qbxpages");
  TKDRDiskPageManager manager;
  manager.CreateAndOpenDatabase(dir / "db", NoPassword, 512, 8);
  manager.ExtendFile(4);
  // 508 + 4 = 512 ends exactly at the page's end, which is still allowed. The next case, 509 + 4 =
  // 513, is the first that is not, and the message names that end offset instead of the start.
  manager.WritePageRegion("slot", 3, 508, 4);
  char back[4];
  manager.ReadPageRegion(back, 3, 508, 4);
  EXPECT_EQ(std::string(back, 4), "slot");
  std::vector<uint8_t> file = ReadThrough(manager.GetDatabaseFile());
  ASSERT_EQ(file.size(), 380u + 4 * 512);
  EXPECT_EQ(std::string(file.begin() + 380 + 3 * 512 + 508, file.begin() + 380 + 4 * 512), "slot");
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { manager.ReadPageRegion(back, 3, 509, 4); }, &message), 10476);
  EXPECT_EQ(message, "Error - invalid page offset = 513, page size = 512 - Native error: 10476");
  EXPECT_EQ(NativeErrorOf([&] { manager.WritePageRegion(back, 3, 510, 4); }), 10477);
}

}  // namespace
}  // namespace kdr
