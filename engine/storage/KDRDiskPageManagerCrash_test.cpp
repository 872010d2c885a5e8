// Crash test of the commit: a child process runs one transaction (new pages,
// a changed root page, removed old pages) and is killed at its n-th write to
// the database file, for every n, before the write or half way through it.
// Reopened, the file must need repair or hold the old or the new content
// whole; and until every new page is written the old pages stay whole and
// in use.
//
// Power loss: the same transaction committed durably, with every write, sync
// and size change of the database file recorded. A power loss keeps what was
// synced and any part of what was written after the last sync, in any
// order; for every stretch between two syncs, files made of the synced
// content and chosen subsets of the stretch's writes must need repair or
// hold the old or the new content whole.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRDiskFile.h"
#include "engine/storage/KDRDiskFreeSpace.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/storage/KDRVectoredWriteTestUtil.h"
#include "engine/storage/KDRPage.h"
#include "engine/storage/KDRPowerLossTestUtil.h"

namespace {

// Fault injection: writes to the descriptor gFaultFd are counted down in
// gWritesLeft; the write that finds it at zero kills the process, after
// writing half of its bytes when gTearWrites is set.
std::atomic<int> gFaultFd{-1};
std::atomic<long> gWritesLeft{-1};
std::atomic<long> gWritesSeen{0};
std::atomic<bool> gTearWrites{false};

using kdr::testutil::TFileEvent;
std::atomic<int> gRecordFd{-1};
std::vector<TFileEvent>* gRecord = nullptr;

// The next sync of descriptor gFailSyncFd fails with EIO, as when the disk
// could not take the file's data; the syncs after it succeed again, as the
// system's do once it has reported the loss.
std::atomic<int> gFailSyncFd{-1};

bool FailThisSync(int fd) {
  int armed = fd;
  return fd >= 0 && gFailSyncFd.compare_exchange_strong(armed, -1);
}

void Record(int fd, TFileEvent Event) {
  if (fd >= 0 && fd == gRecordFd.load() && gRecord) gRecord->push_back(std::move(Event));
}

template <class Fn>
Fn Real(const char* Name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, Name));
}

}  // namespace

// Every write of this test program, at the descriptor's position or at an
// offset, passes here; only the armed descriptor is counted, and the recorded
// one recorded with what was written. Offset is -1 for a write at the
// descriptor's position.
static ssize_t ObservedWrite(int fd, const void* buf, size_t count, off_t Offset) {
  static const auto realWrite = Real<ssize_t (*)(int, const void*, size_t)>("write");
  static const auto realPwrite = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  auto transfer = [&](size_t n) { return Offset < 0 ? realWrite(fd, buf, n) : realPwrite(fd, buf, n, Offset); };
  if (fd >= 0 && fd == gFaultFd.load()) {
    ++gWritesSeen;
    if (gWritesLeft.load() >= 0 && gWritesLeft-- == 0) {
      if (gTearWrites.load() && count > 1) transfer(count / 2);
      raise(SIGKILL);
    }
  }
  const bool recorded = fd >= 0 && fd == gRecordFd.load() && gRecord;
  const off_t offset = !recorded ? 0 : Offset >= 0 ? Offset : lseek(fd, 0, SEEK_CUR);
  const ssize_t written = transfer(count);
  if (recorded && written > 0) {
    const auto* bytes = static_cast<const uint8_t*>(buf);
    Record(fd, {TFileEvent::Write, offset, std::vector<uint8_t>(bytes, bytes + written)});
  }
  return written;
}

extern "C" ssize_t write(int fd, const void* buf, size_t count) { return ObservedWrite(fd, buf, count, -1); }

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  // A negative offset is the system's to refuse, not a write at the position.
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  return ObservedWrite(fd, buf, count, offset);
}

// A vectored write is seen as its pieces written one after the other.
extern "C" ssize_t pwritev(int fd, const struct iovec* iov, int iovcnt, off_t offset) {
  return kdr::testutil::WritePiecesInTurn(iov, iovcnt, offset, [fd](const void* buf, size_t count, off_t at) {
    return ObservedWrite(fd, buf, count, at);
  });
}

extern "C" int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  if (FailThisSync(fd)) {
    errno = EIO;
    return -1;
  }
  const int result = real(fd);
  if (result == 0) Record(fd, {TFileEvent::Sync, 0, {}});
  return result;
}

extern "C" int fdatasync(int fd) {
  static const auto real = Real<int (*)(int)>("fdatasync");
  if (FailThisSync(fd)) {
    errno = EIO;
    return -1;
  }
  const int result = real(fd);
  if (result == 0) Record(fd, {TFileEvent::Sync, 0, {}});
  return result;
}

extern "C" int ftruncate(int fd, off_t length) {
  static const auto real = Real<int (*)(int, off_t)>("ftruncate");
  const int result = real(fd, length);
  if (result == 0) Record(fd, {TFileEvent::Resize, static_cast<int64_t>(length), {}});
  return result;
}

namespace kdr {
namespace {

using pagetest::OpenDB;
using pagetest::TempDir;

constexpr uint16_t PageSize = 1024;
constexpr uint16_t RootType = ptTableRecord;
constexpr uint16_t ChainType = ptTableBlob;

// The root page's data: version byte, chain length byte, then the chain's
// page numbers as int32. A chain page of version v, position i holds bytes
// v * 31 + i * 7 + j over its whole data.
uint8_t PayloadByte(uint8_t version, int index, int j) { return static_cast<uint8_t>(version * 31 + index * 7 + j); }

void FillChainPage(TKDRPage* page, uint8_t version, int index) {
  for (int j = 0; j < page->GetPageDataSize(); ++j) page->GetPageData()[j] = PayloadByte(version, index, j);
}

bool ChainPageHolds(const TKDRPage* page, uint8_t version, int index) {
  if (page->GetPageType() != ChainType) return false;
  for (int j = 0; j < page->GetPageDataSize(); ++j)
    if (page->GetPageData()[j] != PayloadByte(version, index, j)) return false;
  return true;
}

void WriteRoot(TKDRPage* root, uint8_t version, const std::vector<int32_t>& chain) {
  std::memset(root->GetPageData(), 0, root->GetPageDataSize());
  root->GetPageData()[0] = version;
  root->GetPageData()[1] = static_cast<uint8_t>(chain.size());
  for (size_t i = 0; i < chain.size(); ++i) le::StoreI32(root->GetPageData() + 2 + 4 * i, chain[i]);
}

std::vector<int32_t> RootChain(const TKDRPage* root) {
  std::vector<int32_t> chain;
  for (int i = 0; i < root->GetPageData()[1]; ++i) chain.push_back(le::LoadI32(root->GetPageData() + 2 + 4 * i));
  return chain;
}

struct Layout {
  int32_t Root = -1;
  std::vector<int32_t> OldChain;
};

// A file with pages 2 .. 12 in use: the root at 5 with the version-1 chain
// 6, 7, 8; pages 2, 3 and 10 freed again, so the new chain takes them and
// the commit writes new pages on both sides of the root.
Layout MakeInitialFile(const std::string& name) {
  TKDRDiskPageManager m;
  m.CreateAndOpenDatabase(name, TKDRPassword{}, PageSize, 8);
  std::vector<TKDRPage*> pages;
  for (int i = 0; i < 11; ++i) pages.push_back(m.AddPage(0, ChainType));
  Layout layout;
  layout.Root = pages[3]->GetPageNo();
  pages[3]->SetPageType(RootType);
  for (int i = 0; i < 3; ++i) layout.OldChain.push_back(pages[4 + i]->GetPageNo());
  WriteRoot(pages[3], 1, layout.OldChain);
  for (int i = 0; i < 3; ++i) FillChainPage(pages[4 + i], 1, i);
  for (TKDRPage* page : pages) m.PutPage(page);
  m.ApplyChanges(0);
  for (int32_t no : {2, 3, 10}) m.RemovePage(0, no);
  m.ApplyChanges(0);
  return layout;
}

// The transaction's changes: four new chain pages of version 2, the root
// pointing at them, the old chain removed.
void ChangeContent(TKDRDiskPageManager& m, const Layout& layout) {
  std::vector<int32_t> chain;
  for (int i = 0; i < 4; ++i) {
    TKDRPage* page = m.AddPage(0, ChainType);
    FillChainPage(page, 2, i);
    chain.push_back(page->GetPageNo());
    m.PutPage(page);
  }
  TKDRPage* root = m.GetPage(0, layout.Root, RootType, true);
  WriteRoot(root, 2, chain);
  root->SetIsDirty(true);
  m.PutPage(root);
  for (int32_t no : layout.OldChain) m.RemovePage(0, no);
}

// The transaction: its changes, then the commit, with the kill armed.
void RunTransaction(TKDRDiskPageManager& m, const Layout& layout, bool arm, long writesBeforeKill, bool tear) {
  ChangeContent(m, layout);
  gTearWrites = tear;
  gWritesSeen = 0;
  gWritesLeft = arm ? writesBeforeKill : -1;
  gFaultFd = m.GetDatabaseFile().GetHandle();
  m.ApplyChanges(0);
  gFaultFd = -1;
}

// Runs the transaction in a child; the child's exit status is the number of
// writes its commit made when it was not killed.
int RunChild(const std::string& name, const Layout& layout, bool arm, long writesBeforeKill, bool tear, bool& killed) {
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 200;
    try {
      TKDRDiskPageManager m;
      OpenDB(m, name);
      RunTransaction(m, layout, arm, writesBeforeKill, tear);
      status = static_cast<int>(gWritesSeen.load());
      m.CloseDatabase();
    } catch (...) {
      status = 201;
    }
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Outcome {
  bool RepairNeeded = false;
  uint8_t RootVersion = 0;
  bool OldChainWhole = false;  // data, state and map bit of every old page
  bool NewChainWhole = false;  // every page the root names holds version 2
};

Outcome Inspect(const std::string& name, const Layout& layout) {
  Outcome o;
  TKDRDiskPageManager m;
  o.RepairNeeded = OpenDB(m, name).RepairNeeded;
  TKDRPage* root = m.GetPage(0, layout.Root, KDRAnyPageType, false);
  o.RootVersion = root->GetPageData()[0];
  const std::vector<int32_t> chain = RootChain(root);
  m.PutPage(root);
  auto whole = [&](const std::vector<int32_t>& pages, uint8_t version) {
    for (size_t i = 0; i < pages.size(); ++i) {
      TKDRPage* page = m.GetPage(0, pages[i], KDRAnyPageType, false);
      const bool ok = ChainPageHolds(page, version, static_cast<int>(i)) && page->GetState() != KDRPageStateInvalid &&
                      m.GetFreeSpaceManager()->GetPageUsageFromPFS(pages[i]);
      m.PutPage(page);
      if (!ok) return false;
    }
    return true;
  };
  o.OldChainWhole = whole(layout.OldChain, 1);
  o.NewChainWhole = o.RootVersion == 2 && chain.size() == 4 && whole(chain, 2);
  m.CancelChanges(0);
  return o;
}

TEST(KDRDiskPageManagerCrash, EveryInterruptedCommitNeedsRepairOrIsWhole) {
  TempDir dir;
  const std::string name = dir / "crash.kdr";
  const std::string templ = dir / "template.kdr";
  const Layout layout = MakeInitialFile(templ);
  const std::vector<uint8_t> initial = pagetest::ReadFileBytes(templ);
  ASSERT_FALSE(initial.empty());
  auto restore = [&] { testutil::WriteFileBytes(name, initial); };

  // A run without a kill counts the commit's writes and ends with the new content.
  restore();
  bool killed = false;
  const int writes = RunChild(name, layout, false, 0, false, killed);
  ASSERT_FALSE(killed);
  ASSERT_GT(writes, 8) << "exit status " << writes;  // the marks, five pages, the freeing
  ASSERT_LT(writes, 200);
  Outcome done = Inspect(name, layout);
  EXPECT_FALSE(done.RepairNeeded);
  EXPECT_TRUE(done.NewChainWhole);

  int repairs = 0;
  for (int tear = 0; tear < 2; ++tear) {
    for (long n = 0; n < writes; ++n) {
      SCOPED_TRACE("killed at write " + std::to_string(n + 1) + (tear ? ", torn" : ""));
      restore();
      RunChild(name, layout, true, n, tear != 0, killed);
      ASSERT_TRUE(killed);
      const Outcome o = Inspect(name, layout);
      // The old pages are freed only after every new page is written.
      EXPECT_TRUE(o.OldChainWhole || o.NewChainWhole);
      if (o.RootVersion == 1) {
        EXPECT_TRUE(o.OldChainWhole);
      }
      if (!o.RepairNeeded) {
        // Clean only when the kill came before the "writing" mark (the
        // half of a header write that it reached leaves the mark as it was).
        EXPECT_EQ(n, 0) << "clean in the middle of the commit";
        EXPECT_EQ(o.RootVersion, 1);
        EXPECT_TRUE(o.OldChainWhole);
      } else {
        ++repairs;
      }
    }
  }
  EXPECT_EQ(repairs, 2 * (writes - 1));
}


using testutil::Subsets;
using testutil::Survivor;

TEST(KDRDiskPageManagerCrash, DurableCommitSurvivesLostUnsyncedWrites) {
  TempDir dir;
  const std::string name = dir / "power.kdr";
  const std::string templ = dir / "template.kdr";
  const Layout layout = MakeInitialFile(templ);
  const std::vector<uint8_t> initial = pagetest::ReadFileBytes(templ);
  testutil::WriteFileBytes(name, initial);

  // The transaction, recorded from the opening on; the file as it was
  // before counts as synced.
  std::vector<TFileEvent> events;
  {
    TKDRDiskPageManager m;
    OpenDB(m, name);
    gRecord = &events;
    gRecordFd = m.GetDatabaseFile().GetHandle();
    ChangeContent(m, layout);
    m.ApplyChangesDurably(0);
    gRecordFd = -1;
    gRecord = nullptr;
  }
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().Kind, TFileEvent::Sync) << "the clean mark is synced before the commit returns";
  const Outcome done = Inspect(name, layout);
  ASSERT_FALSE(done.RepairNeeded);
  ASSERT_TRUE(done.NewChainWhole);

  std::vector<uint8_t> synced = initial;
  std::vector<const TFileEvent*> pending;
  int stretches = 0, files = 0, repairs = 0;
  auto tryStretch = [&] {
    if (pending.empty()) return;
    SCOPED_TRACE("writes after sync " + std::to_string(stretches));
    for (const std::vector<bool>& kept : Subsets(pending.size(), 77 + stretches, 40)) {
      testutil::WriteFileBytes(name, Survivor(synced, pending, kept));
      const Outcome o = Inspect(name, layout);
      ++files;
      if (o.RepairNeeded) {
        ++repairs;
        continue;
      }
      const bool oldWhole = o.RootVersion == 1 && o.OldChainWhole;
      const bool newWhole = o.RootVersion == 2 && o.NewChainWhole;
      ASSERT_TRUE(oldWhole || newWhole) << "clean but torn: root version " << int(o.RootVersion);
    }
  };
  for (const TFileEvent& e : events) {
    if (e.Kind != TFileEvent::Sync) {
      pending.push_back(&e);
      continue;
    }
    tryStretch();
    std::vector<bool> all(pending.size(), true);
    synced = Survivor(synced, pending, all);
    pending.clear();
    ++stretches;
  }
  tryStretch();
  // Three syncs: the mark, the pages, the clean mark; the stretch of the
  // pages is marked whatever survives of it.
  EXPECT_EQ(stretches, 3);
  EXPECT_GT(repairs, 0);
  EXPECT_LT(repairs, files);
}

// On a file this process holds alone, a flush with nothing new to make
// durable makes no sync; after any write it syncs, and on a file open to
// other users every flush syncs.
TEST(KDRDiskPageManagerCrash, FlushSyncsOnlyWhatWasWrittenOnAFileHeldAlone) {
  for (const bool multiUser : {false, true}) {
    SCOPED_TRACE(multiUser ? "multi-user" : "single user");
    TempDir dir;
    const std::string name = dir / "flush.kdr";
    const Layout layout = MakeInitialFile(name);
    TKDRDiskPageManager m;
    OpenDB(m, name, multiUser);
    std::vector<TFileEvent> events;
    gRecord = &events;
    gRecordFd = m.GetDatabaseFile().GetHandle();
    auto syncs = [&] {
      return std::count_if(events.begin(), events.end(), [](const TFileEvent& e) { return e.Kind == TFileEvent::Sync; });
    };
    const int shared = multiUser ? 1 : 0;
    // Just opened, the file may hold what an earlier user left unsynced.
    m.GetDatabaseFile().FlushFileBuffers();
    EXPECT_EQ(syncs(), 1);
    m.GetDatabaseFile().FlushFileData();
    EXPECT_EQ(syncs(), 1 + shared);
    ChangeContent(m, layout);
    m.ApplyChangesDurably(0);
    const auto committed = syncs();
    EXPECT_EQ(committed, 1 + shared + 3);
    // Nothing to commit, then a flush of its own.
    m.ApplyChangesDurably(0);
    m.GetDatabaseFile().FlushFileBuffers();
    EXPECT_EQ(syncs(), committed + 2 * shared);
    // A commit that is not flushed leaves its writes to the next flush.
    TKDRPage* root = m.GetPage(0, layout.Root, RootType, true);
    root->SetIsDirty(true);
    m.PutPage(root);
    m.ApplyChanges(0);
    EXPECT_EQ(syncs(), committed + 2 * shared);
    m.GetDatabaseFile().FlushFileBuffers();
    EXPECT_EQ(syncs(), committed + 2 * shared + 1);
    // So does a size change.
    m.GetDatabaseFile().SetSize(m.GetDatabaseFile().GetSize());
    m.GetDatabaseFile().FlushFileData();
    EXPECT_EQ(syncs(), committed + 2 * shared + 2);
    gRecordFd = -1;
    gRecord = nullptr;
    m.CloseDatabase();
    const Outcome o = Inspect(name, layout);
    EXPECT_FALSE(o.RepairNeeded);
    EXPECT_TRUE(o.NewChainWhole);
  }
}

// A sync that fails with an I/O error has lost what the system could not
// write; syncing again, on the same handle or a reopened one, would succeed
// and report the loss as a durable flush.
TEST(KDRDiskPageManagerCrash, FailedSyncIsReportedNotRetriedIntoSuccess) {
  for (const bool dataOnly : {false, true}) {
    SCOPED_TRACE(dataOnly ? "data" : "data and metadata");
    TempDir dir;
    TKDRDatabaseFile file;
    file.CreateAndOpenFile(dir / "sync.kdr");
    file.WriteBuffer("abcdef", 6, 0, 1);
    gFailSyncFd = file.GetHandle();
    std::string message;
    EXPECT_EQ(testutil::NativeErrorOf([&] { dataOnly ? file.FlushFileData() : file.FlushFileBuffers(); }, &message),
              30379);
    EXPECT_NE(message.find("ErrorCode:" + std::to_string(EIO) + "."), std::string::npos) << message;
    EXPECT_EQ(gFailSyncFd.load(), -1);
    // The handle stays in use, and what is written next is synced.
    file.WriteBuffer("XY", 2, 2, 2);
    file.FlushFileBuffers();
  }
}

}  // namespace
}  // namespace kdr
