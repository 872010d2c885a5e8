// Crash test of the commit: a child process runs one transaction (new pages,
// a changed root page, removed old pages) and is killed at its n-th write to
// the database file, for every n, before the write or half way through it.
// Reopened, the file must need repair or hold the old or the new content
// whole; and until every new page is written the old pages stay whole and
// in use.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/KDRDiskFreeSpace.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/storage/KDRPage.h"

namespace {

// Fault injection: writes to the descriptor gFaultFd are counted down in
// gWritesLeft; the write that finds it at zero kills the process, after
// writing half of its bytes when gTearWrites is set.
std::atomic<int> gFaultFd{-1};
std::atomic<long> gWritesLeft{-1};
std::atomic<long> gWritesSeen{0};
std::atomic<bool> gTearWrites{false};

using WriteFn = ssize_t (*)(int, const void*, size_t);

WriteFn RealWrite() {
  static WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  return real;
}

}  // namespace

// Every write of this test program passes here; only the armed descriptor is
// counted.
extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  if (fd >= 0 && fd == gFaultFd.load()) {
    ++gWritesSeen;
    if (gWritesLeft.load() >= 0 && gWritesLeft-- == 0) {
      if (gTearWrites.load() && count > 1) RealWrite()(fd, buf, count / 2);
      raise(SIGKILL);
    }
  }
  return RealWrite()(fd, buf, count);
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

// The transaction: four new chain pages of version 2, the root pointing at
// them, the old chain removed; then the commit.
void RunTransaction(TKDRDiskPageManager& m, const Layout& layout, bool arm, long writesBeforeKill, bool tear) {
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

}  // namespace
}  // namespace kdr
