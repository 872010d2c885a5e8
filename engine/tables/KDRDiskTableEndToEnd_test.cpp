// The engine end to end on a database file: a table "data" of Idx (integer,
// primary index "Primary"), Name (wide string) and Data (BLOB, bzip2 mode 7,
// 102,400-byte blocks) filled with 500 records whose BLOBs are empty, small,
// several pages long and several blocks long; every record found by record
// number and by key with its BLOB bytes; the file reopened in a new process,
// marked clean, needing no repair, read again and its indexes checked. The
// same with page encryption for each crypto algorithm, two processes writing
// and reading one table in multi-user mode, and multi-user work that meets
// another process holding the database header lock, as its commits do.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/tables/KDRDiskTableTestUtil.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"
#include "platform/AnsiText.h"

namespace kdr {
namespace {

using disktest::TDiskCursor;
using disktest::TDiskSession;
using twoprocess::FinishPartner;
using twoprocess::RunInChild;
using twoprocess::StartChild;
using twoprocess::TBarrier;

constexpr int32_t IdxField = 0, NameField = 1, DataField = 2;
constexpr int32_t RecordCount = 500;

// The BLOB of record k: empty, small text, a few pages of less compressible
// bytes, or (for the keys in Large) more than 300 KB in several blocks.
std::vector<uint8_t> BlobOf(int32_t k, const std::vector<int32_t>& Large) {
  size_t size;
  bool text;
  if (std::find(Large.begin(), Large.end(), k) != Large.end()) {
    size = 310000 + static_cast<size_t>(k);
    text = false;
  } else if (k % 10 == 0) {
    return {};
  } else if (k % 25 == 7) {
    size = 6000 + static_cast<size_t>(k) * 13;
    text = false;
  } else {
    size = 20 + static_cast<size_t>(k) * 7 % 2500;
    text = true;
  }
  std::vector<uint8_t> bytes(size);
  uint32_t x = static_cast<uint32_t>(k) * 2654435761u + 12345;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = text ? static_cast<uint8_t>("a quill, a box and a note; "[x % 27]) : static_cast<uint8_t>(x >> 8);
  }
  return bytes;
}

std::u16string NameOf(int32_t k) { return u"note " + plat::AnsiToWide(plat::Utf8ToAnsi(std::to_string(k))); }

void CreateNotesTable(TDiskSession& session) {
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Idx", aftInteger);
  localtest::AddFieldDef(fields, "Name", aftWideString, 30);
  localtest::AddBlobFieldDef(fields, "Data", acaBZIP, 7, 102400);
  TKDRIndexDefs indexes;
  localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  TDiskCursor c(&session, "data");
  c.CreateTable(&fields, &indexes, nullptr);
}

void InsertNote(TDiskCursor& c, int32_t k, const std::vector<int32_t>& Large) {
  c.NewRecord();
  c.SetInt(IdxField, k);
  c.SetWide(NameField, NameOf(k));
  const std::vector<uint8_t> blob = BlobOf(k, Large);
  if (!blob.empty()) c.WriteBlob(DataField, blob);
  ASSERT_TRUE(c.Post(true)) << k;
}

// Every record by number and by key, with its name and BLOB. Written by one
// process, record number k holds key k; written by two, the record numbers
// name every key once.
void ReadAllNotes(TDiskCursor& c, int32_t Count, const std::vector<int32_t>& Large, bool InKeyOrder = true) {
  EXPECT_EQ(c.GetRecordCount(), Count);
  std::vector<int32_t> keys;
  for (int32_t k = 1; k <= Count; ++k) {
    c.GoToRecNo(k);
    if (InKeyOrder) {
      ASSERT_EQ(c.GetInt(IdxField), k);
    }
    keys.push_back(c.GetInt(IdxField));
  }
  std::sort(keys.begin(), keys.end());
  for (int32_t k = 1; k <= Count; ++k) ASSERT_EQ(keys[static_cast<size_t>(k - 1)], k);
  c.UseIndex("Primary");
  for (int32_t k = 1; k <= Count; ++k) {
    ASSERT_TRUE(c.FindInt(IdxField, k)) << k;
    ASSERT_EQ(c.GetInt(IdxField), k);
    ASSERT_EQ(c.GetWide(NameField), NameOf(k)) << k;
    ASSERT_EQ(c.ReadBlob(DataField), BlobOf(k, Large)) << k;
  }
  EXPECT_FALSE(c.FindInt(IdxField, Count + 1));
  c.UseIndex("");
}

void CheckIndexes(TDiskCursor& c) {
  TKDRBaseIndexManager* indexes = c.Table()->GetIndexManager();
  for (int32_t i = 0; i < indexes->GetIndexDefs()->GetCount(); ++i) {
    auto* index = static_cast<TKDRBTreeRecordIndex*>(indexes->OpenIndex(indexes->GetIndexDefs()->GetDef(i)->GetObjectID()));
    index->CheckIntegrity(c.Session());
  }
  c.Table()->GetDiskRecordManager()->ValidateRecordPageIndex(c.Session());
}

// A new multi-user database file with the notes table.
void CreateSharedNotesFile(const std::string& File) {
  TDiskSession session(File, true);
  session.CreateDatabase();
  session.SetConnected(true);
  CreateNotesTable(session);
}

// Whether the file holds a UTF-16 text anywhere.
bool FileContains(const std::string& FileName, const std::u16string& Text) {
  const std::vector<uint8_t> bytes = pagetest::ReadFileBytes(FileName);
  std::vector<uint8_t> needle(Text.size() * 2);
  for (size_t i = 0; i < Text.size(); ++i) le::Store16(&needle[i * 2], static_cast<uint16_t>(Text[i]));
  return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

struct EndToEnd : ::testing::TestWithParam<int> {
  pagetest::TempDir dir;
  void SetUp() override { localtest::StartEngine(); }
};

TEST_P(EndToEnd, FiveHundredNotesSurviveReopeningInANewProcess) {
  const std::string file = dir / "notes.qbx";
  TKDRPassword password;
  std::vector<int32_t> large = {100, 250, 400, 500};
  if (GetParam() >= 0) {
    password.Password = "quill secret";
    password.CryptoAlgorithm = static_cast<TKDRCryptoAlgorithm>(GetParam());
    large = {250};
  }
  {
    TDiskSession session(file, false, password, 4096);
    session.CreateDatabase();
    session.SetConnected(true);
    CreateNotesTable(session);
    TDiskCursor c(&session, "data");
    c.Open();
    for (int32_t k = 1; k <= RecordCount; ++k) InsertNote(c, k, large);
    ReadAllNotes(c, RecordCount, large);
  }
  // Closed cleanly; enciphered pages do not show their text.
  EXPECT_EQ(pagetest::ReadStoredHeader(file).WriteChangesState, 2);
  EXPECT_EQ(FileContains(file, u"note 123"), GetParam() < 0);

  const int child = RunInChild([&] {
    TDiskSession session(file, false, password, 4096);
    session.SetConnected(true);
    EXPECT_FALSE(session.GetRepairNeeded());
    TDiskCursor c(&session, "data");
    c.Open();
    ReadAllNotes(c, RecordCount, large);
    CheckIndexes(c);
  });
  EXPECT_EQ(child, 0);
  EXPECT_EQ(pagetest::ReadStoredHeader(file).WriteChangesState, 2);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEachCipher, EndToEnd, ::testing::Values(-1, 0, 1, 2, 3, 4, 5, 6, 7),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param < 0 ? std::string("Plain")
                                                 : std::string("Cipher") + std::to_string(info.param);
                         });

TEST(EndToEndMultiUser, TwoProcessesWriteAndReadOneTable) {
  localtest::StartEngine();
  pagetest::TempDir dir;
  const std::string file = dir / "shared.qbx";
  const std::vector<int32_t> none;
  CreateSharedNotesFile(file);
  constexpr int32_t PerProcess = 40;
  TBarrier barrier;
  // Each process writes its keys (odd in the child, even here) in turns with
  // the other, reads what both have written so far, and at the end every
  // record of both.
  auto work = [&](bool inChild) {
    TDiskSession session(file, true);
    session.SetConnected(true);
    TDiskCursor c(&session, "data");
    c.Open();
    barrier.Meet(inChild);
    for (int32_t i = 1; i <= PerProcess; ++i) {
      InsertNote(c, 2 * i - (inChild ? 1 : 0), none);
      if (i % 10 == 0) {
        barrier.Meet(inChild);
        EXPECT_EQ(c.GetRecordCount(), 2 * i);
        c.UseIndex("Primary");
        for (int32_t k = 1; k <= 2 * i; ++k) {
          ASSERT_TRUE(c.FindInt(IdxField, k)) << "process " << inChild << " key " << k;
          ASSERT_EQ(c.ReadBlob(DataField), BlobOf(k, none));
        }
        c.UseIndex("");
        barrier.Meet(inChild);
      }
    }
    ReadAllNotes(c, 2 * PerProcess, none, false);
    CheckIndexes(c);
  };
  const pid_t pid = StartChild([&] {
    barrier.TakeSide(true);
    work(true);
  });
  barrier.TakeSide(false);
  try {
    work(false);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "parent failed: " << e.what();
  }
  FinishPartner(pid);
  // Both processes' records, read after both have gone.
  TDiskSession session(file, false);
  session.SetConnected(true);
  EXPECT_FALSE(session.GetRepairNeeded());
  TDiskCursor c(&session, "data");
  c.Open();
  ReadAllNotes(c, 2 * PerProcess, none, false);
  CheckIndexes(c);
}

// Another process writes a note and then holds the header lock, as a long
// commit of its own would, until 400 ms after this process began a step: an
// insert (its commit), a positioning by record number (it reads the page
// count on its way) and the record count wait for the lock instead of failing
// with "Database is locked".
TEST(EndToEndMultiUser, WorkWaitsWhileAnotherProcessHoldsTheHeaderLock) {
  localtest::StartEngine();
  pagetest::TempDir dir;
  const std::string file = dir / "shared.qbx";
  const std::vector<int32_t> none;
  CreateSharedNotesFile(file);
  constexpr int64_t HeaderLockByte = 360;
  plat::File probe;
  ASSERT_TRUE(probe.Open(file, plat::FileAccess::Read, plat::FileShare::ReadWrite, plat::FileCreation::OpenExisting));
  auto heldByOther = [&] {
    if (!probe.LockRange(HeaderLockByte, 1)) return true;
    probe.UnlockRange(HeaderLockByte, 1);
    return false;
  };
  TBarrier barrier;
  std::vector<std::function<void(TDiskCursor&)>> steps = {
      [&](TDiskCursor& c) { InsertNote(c, 2, none); },
      [&](TDiskCursor& c) {
        c.GoToRecNo(2);
        EXPECT_EQ(c.GetInt(IdxField), 2);
      },
      [&](TDiskCursor& c) { EXPECT_EQ(c.GetRecordCount(), 4); },
  };
  // The other process: for each step it writes a note with an odd key, takes
  // the header lock, meets this process once it holds it, and lets the lock
  // go at the next meeting.
  const pid_t pid = StartChild([&] {
    barrier.TakeSide(true);
    plat::File raw;
    if (!raw.Open(file, plat::FileAccess::ReadWrite, plat::FileShare::ReadWrite, plat::FileCreation::OpenExisting))
      throw std::runtime_error("no handle");
    TDiskSession session(file, true);
    session.SetConnected(true);
    TDiskCursor c(&session, "data");
    c.Open();
    for (size_t i = 0; i < steps.size(); ++i) {
      barrier.Meet(true);
      InsertNote(c, static_cast<int32_t>(2 * i + 1), none);
      if (!raw.LockRange(HeaderLockByte, 1)) throw std::runtime_error("header lock not taken");
      barrier.Meet(true);
      barrier.Meet(true);
      raw.UnlockRange(HeaderLockByte, 1);
    }
  });
  barrier.TakeSide(false);
  try {
    TDiskSession session(file, true);
    session.SetConnected(true);
    TDiskCursor c(&session, "data");
    c.Open();
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      barrier.Meet(false);
      barrier.Meet(false);
      EXPECT_TRUE(heldByOther());
      std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        barrier.Meet(false);
      });
      int32_t code = -1;
      try {
        code = disktest::RaisedCode([&] { steps[i](c); });
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
      release.join();
      EXPECT_EQ(code, 0);
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "this process failed: " << e.what();
  }
  FinishPartner(pid);
  TDiskSession session(file, false);
  session.SetConnected(true);
  EXPECT_FALSE(session.GetRepairNeeded());
  TDiskCursor c(&session, "data");
  c.Open();
  EXPECT_EQ(c.GetRecordCount(), 4);
  c.UseIndex("Primary");
  EXPECT_EQ(c.AllInts(IdxField), (std::vector<int32_t>{1, 2, 3, 5}));
  CheckIndexes(c);
}

}  // namespace
}  // namespace kdr
