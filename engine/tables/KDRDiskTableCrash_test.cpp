// Crash test of the disk table, single-user and multi-user: a writer process
// runs a series of small transactions (inserts of notes with BLOBs of every
// size class, and updates that give a note a new name and a new BLOB),
// telling the test through a pipe the number of each transaction once its
// commit returned. The writer is killed at a chosen write to the database
// file (before it or half way through it: any write, one made while the
// header is marked clean, or the header write that ends a page allocation),
// or after a random delay. Reopened in a new process, the file must report
// that it needs repair (and then still be read without a crash), or be clean
// and hold exactly the committed transactions, or those and the one in
// flight: every record with its name and BLOB bytes, the record count, both
// indexes intact. A clean file then takes further transactions and is
// reopened and checked again. The seed of the run is in the failure trace.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/KDRDiskFileHeader.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/storage/KDRVectoredWriteTestUtil.h"
#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/tables/KDRDiskTableTestUtil.h"
#include "platform/AnsiText.h"

namespace {

// Fault injection on the writer's database file (descriptor gFaultFd): its
// writes are numbered from 0 in gWritesSeen; the write numbered gKillAt kills
// the process, after writing half of its bytes when gTearWrites is set. The
// numbers of the writes made while the stored header was marked clean are
// collected in gCleanWrites when it is set: a kill at one of them must leave
// a clean file. Among them, the header writes that leave the header clean
// (those of page allocations and freeing outside a commit) go into
// gHeaderWrites as well.
std::atomic<int> gFaultFd{-1};
std::atomic<long> gKillAt{-1};
std::atomic<long> gWritesSeen{0};
std::atomic<bool> gTearWrites{false};
std::atomic<bool> gHeaderClean{true};
std::vector<long>* gCleanWrites = nullptr;
std::vector<long>* gHeaderWrites = nullptr;

using WriteFn = ssize_t (*)(int, const void*, size_t);

WriteFn RealWrite() {
  static WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  return real;
}

}  // namespace

// Every write of this test program, at the descriptor's position (Offset -1)
// or at an offset, passes here; only the armed descriptor is counted. The
// database header of the files made here is at offset 0.
static ssize_t ObservedWrite(int fd, const void* buf, size_t count, off_t Offset) {
  static const WriteFn realWrite = RealWrite();
  static const auto realPwrite =
      reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(dlsym(RTLD_NEXT, "pwrite"));
  auto transfer = [&](size_t n) { return Offset < 0 ? realWrite(fd, buf, n) : realPwrite(fd, buf, n, Offset); };
  if (fd >= 0 && fd == gFaultFd.load()) {
    const long number = gWritesSeen++;
    if (gCleanWrites && gHeaderClean.load()) gCleanWrites->push_back(number);
    if (number == gKillAt.load()) {
      if (gTearWrites.load() && count > 1) transfer(count / 2);
      raise(SIGKILL);
    }
    const off_t at = Offset >= 0 ? Offset : lseek(fd, 0, SEEK_CUR);
    if (count == static_cast<size_t>(kdr::KDRDBHeaderSize) && at == 0) {
      const bool clean = static_cast<const uint8_t*>(buf)[42] == kdr::KDRWriteChangesClean;
      if (gHeaderWrites && gHeaderClean.load() && clean) gHeaderWrites->push_back(number);
      gHeaderClean = clean;
    }
  }
  return transfer(count);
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

namespace kdr {
namespace {

using disktest::TDiskCursor;
using disktest::TDiskSession;

constexpr int32_t IdxField = 0, NameField = 1, DataField = 2;
constexpr uint16_t PageSize = 1024;
constexpr int32_t TransactionCount = 40;
constexpr int32_t ExtraTransactions = 3;  // run on a clean file after the kill

// --- the work ------------------------------------------------------------------

struct TOp {
  bool Insert = true;
  int32_t Key = 0;
  int32_t Version = 0;
};

// The transactions of one seed: 1 to 3 operations each, inserts of new keys
// and updates of keys inserted before (also earlier in the same transaction).
std::vector<std::vector<TOp>> MakePlan(uint32_t Seed, int32_t Count) {
  std::mt19937 random(Seed);
  std::vector<std::vector<TOp>> plan;
  std::map<int32_t, int32_t> versions;
  int32_t nextKey = 1;
  for (int32_t t = 0; t < Count; ++t) {
    std::vector<TOp> ops;
    const int n = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < n; ++i) {
      TOp op;
      op.Insert = versions.empty() || random() % 100 < 55;
      if (op.Insert) {
        op.Key = nextKey++;
      } else {
        auto it = versions.begin();
        std::advance(it, static_cast<long>(random() % versions.size()));
        op.Key = it->first;
        op.Version = it->second + 1;
      }
      versions[op.Key] = op.Version;
      ops.push_back(op);
    }
    plan.push_back(ops);
  }
  return plan;
}

// Key -> version after the first Done transactions.
std::map<int32_t, int32_t> ModelAfter(const std::vector<std::vector<TOp>>& Plan, int32_t Done) {
  std::map<int32_t, int32_t> model;
  for (int32_t t = 0; t < Done && t < static_cast<int32_t>(Plan.size()); ++t)
    for (const TOp& op : Plan[static_cast<size_t>(t)]) model[op.Key] = op.Version;
  return model;
}

// The BLOB of a key's version: empty, compressible text that fits a shared
// BLOB page, a few pages of random bytes, or a large BLOB of many pages whose
// page list takes pages of its own.
std::vector<uint8_t> BlobOf(int32_t Key, int32_t Version) {
  uint32_t x = static_cast<uint32_t>(Key) * 2654435761u ^ (static_cast<uint32_t>(Version) + 1) * 40503u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int i = 0; i < 4; ++i) next();
  const uint32_t kind = next() % 100;
  size_t size;
  bool text = false;
  if (kind < 12) {
    return {};
  } else if (kind < 55) {
    size = 10 + next() % 3000;
    text = true;
  } else if (kind < 88) {
    size = 1000 + next() % 6000;
  } else {
    size = 30000 + next() % 50000;
  }
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) {
    const uint32_t r = next();
    b = text ? static_cast<uint8_t>("a quill, a box and a note; "[r % 27]) : static_cast<uint8_t>(r >> 8);
  }
  return bytes;
}

std::u16string NameOf(int32_t Key, int32_t Version) {
  return plat::AnsiToWide(plat::Utf8ToAnsi("note " + std::to_string(Key) + " v" + std::to_string(Version)));
}

void CreateNotesTable(TDiskSession& Session) {
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Idx", aftInteger);
  localtest::AddFieldDef(fields, "Name", aftWideString, 30);
  localtest::AddBlobFieldDef(fields, "Data", acaBZIP, 1, 32768);
  TKDRIndexDefs indexes;
  localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  localtest::AddIndexDef(indexes, "ByName", "Name", 40);
  TDiskCursor c(&Session, "data");
  c.CreateTable(&fields, &indexes, nullptr);
}

// One transaction: a single operation is posted on its own (the post
// commits, as the application posts), several run in a transaction.
void RunTransaction(TDiskSession& Session, TDiskCursor& c, const std::vector<TOp>& Ops) {
  const bool explicitTransaction = Ops.size() > 1;
  if (explicitTransaction) Session.StartTransaction();
  for (const TOp& op : Ops) {
    if (op.Insert) {
      c.NewRecord();
      c.SetInt(IdxField, op.Key);
    } else {
      if (!c.FindInt(IdxField, op.Key)) throw std::runtime_error("key to update not found: " + std::to_string(op.Key));
      c.Edit();
    }
    c.SetWide(NameField, NameOf(op.Key, op.Version));
    c.WriteBlob(DataField, BlobOf(op.Key, op.Version));
    if (!c.Post(op.Insert)) throw std::runtime_error("post failed for key " + std::to_string(op.Key));
  }
  if (explicitTransaction) Session.Commit(false);
}

// --- what the writer tells ------------------------------------------------------

// Committed: Value is the number of the transaction just committed, Writes
// the writes to the database file so far. CleanWrite, HeaderWrite: Writes is
// the number of a write of that kind, sent at the end of an unarmed run.
struct TMessage {
  int32_t Kind = 0;
  int32_t Value = 0;
  int64_t Writes = 0;
};
constexpr int32_t Committed = 1, CleanWrite = 2, HeaderWrite = 3;

struct TRun {
  bool Killed = false;
  int ExitStatus = -1;
  int32_t LastCommitted = 0;
  int64_t Writes = 0;
  std::vector<long> CleanWrites;
  std::vector<long> HeaderWrites;
};

struct TKill {
  long AtWrite = -1;          // the write that kills the writer; -1 for none
  bool Tear = false;          // half of that write reaches the file
  int32_t AfterCommit = -1;   // or: the test kills it after this commit was told
  int32_t DelayMicroseconds = 0;  // ... and this delay
};

// Runs the plan's transactions in a writer process on the file.
TRun RunWriter(const std::string& File, bool MultiUser, const std::vector<std::vector<TOp>>& Plan, const TKill& Kill,
               bool CollectCleanWrites) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("no pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int status = 0;
    try {
      std::vector<long> cleanWrites, headerWrites;
      TDiskSession session(File, MultiUser, {}, PageSize);
      session.SetConnected(true);
      TDiskCursor c(&session, "data");
      c.Open();
      c.UseIndex("Primary");
      gTearWrites = Kill.Tear;
      gWritesSeen = 0;
      gHeaderClean = true;
      gCleanWrites = CollectCleanWrites ? &cleanWrites : nullptr;
      gHeaderWrites = CollectCleanWrites ? &headerWrites : nullptr;
      gKillAt = Kill.AtWrite;
      gFaultFd = session.Database()->GetDiskPageManager()->GetDatabaseFile().GetHandle();
      auto send = [&](const TMessage& m) {
        if (RealWrite()(fds[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) throw std::runtime_error("pipe");
      };
      for (size_t t = 0; t < Plan.size(); ++t) {
        RunTransaction(session, c, Plan[t]);
        send({Committed, static_cast<int32_t>(t + 1), gWritesSeen.load()});
      }
      gFaultFd = -1;
      gCleanWrites = gHeaderWrites = nullptr;
      for (long w : cleanWrites) send({CleanWrite, 0, w});
      for (long w : headerWrites) send({HeaderWrite, 0, w});
    } catch (const std::exception& e) {
      fprintf(stderr, "writer failed: %s\n", e.what());
      status = 2;
    }
    _exit(status);
  }
  close(fds[1]);
  TRun run;
  TMessage m;
  bool killSent = false;
  while (read(fds[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m)) {
    if (m.Kind == Committed) {
      run.LastCommitted = m.Value;
      run.Writes = m.Writes;
      if (!killSent && m.Value == Kill.AfterCommit) {
        std::this_thread::sleep_for(std::chrono::microseconds(Kill.DelayMicroseconds));
        kill(pid, SIGKILL);
        killSent = true;
      }
    } else if (m.Kind == CleanWrite) {
      run.CleanWrites.push_back(static_cast<long>(m.Writes));
    } else if (m.Kind == HeaderWrite) {
      run.HeaderWrites.push_back(static_cast<long>(m.Writes));
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.Killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// --- checking a reopened file ---------------------------------------------------

// The first difference between the table and the model, empty when none.
std::string Difference(TDiskCursor& c, const std::map<int32_t, int32_t>& Model) {
  try {
    if (c.GetRecordCount() != static_cast<int64_t>(Model.size()))
      return "record count " + std::to_string(c.GetRecordCount()) + ", expected " + std::to_string(Model.size());
    std::vector<int32_t> keys;
    for (const auto& [key, version] : Model) keys.push_back(key);
    c.UseIndex("Primary");
    if (c.AllInts(IdxField) != keys) return "keys in index Primary differ";
    for (const auto& [key, version] : Model) {
      if (!c.FindInt(IdxField, key)) return "key " + std::to_string(key) + " not found";
      if (c.GetWide(NameField) != NameOf(key, version)) return "name of key " + std::to_string(key) + " differs";
      if (c.ReadBlob(DataField) != BlobOf(key, version)) return "BLOB of key " + std::to_string(key) + " differs";
    }
    c.UseIndex("ByName");
    std::vector<int32_t> byName = c.AllInts(IdxField);
    std::sort(byName.begin(), byName.end());
    if (byName != keys) return "keys in index ByName differ";
    c.UseIndex("");
    std::vector<int32_t> physical = c.AllInts(IdxField);
    std::sort(physical.begin(), physical.end());
    if (physical != keys) return "keys in physical order differ";
    TKDRBaseIndexManager* indexes = c.Table()->GetIndexManager();
    for (int32_t i = 0; i < indexes->GetIndexDefs()->GetCount(); ++i) {
      auto* index =
          static_cast<TKDRBTreeRecordIndex*>(indexes->OpenIndex(indexes->GetIndexDefs()->GetDef(i)->GetObjectID()));
      index->CheckIntegrity(c.Session());
    }
    c.Table()->GetDiskRecordManager()->ValidateRecordPageIndex(c.Session());
  } catch (const std::exception& e) {
    return std::string("failed: ") + e.what();
  }
  return {};
}

// A file that needs repair is still read as far as it goes: failures are
// engine errors, never a crash. A BLOB that cannot be read leaves no cache
// behind, so the table closes.
void ReadAsFarAsPossible(TDiskSession& Session) {
  try {
    TDiskCursor c(&Session, "data");
    c.Open();
    c.GetRecordCount();
    for (const char* index : {"", "Primary", "ByName"}) {
      try {
        c.UseIndex(index);
        for (int n = 0; n < 1000 && c.GetRecordBuffer(grmNext) == grrOK; ++n) c.ReadBlob(DataField);
      } catch (const std::exception&) {
        // A damaged page stops this walk.
      }
    }
    c.CloseTable();
  } catch (const std::exception&) {
    // A damaged table may not open.
  }
}

enum TOutcome { ocRepairNeeded = 10, ocCleanAsCommitted = 11, ocCleanWithInFlight = 12 };

// Opens the file in a new process and checks it against the models after
// LastCommitted and LastCommitted + 1 transactions; a clean file then takes
// the next transactions of the plan, is reopened and checked again. The
// child's exit status is the outcome, or 1 for a failure; a failure ends the
// child where it happens, with the table still open.
int Inspect(const std::string& File, bool MultiUser, const std::vector<std::vector<TOp>>& Plan,
            int32_t LastCommitted) {
  const pid_t pid = fork();
  if (pid != 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  auto fail = [](const std::string& What) {
    fprintf(stderr, "inspection failed: %s\n", What.c_str());
    _exit(1);
  };
  auto guarded = [&](const std::string& What, const std::function<void()>& Step) {
    try {
      Step();
    } catch (const std::exception& e) {
      fail(What + ": " + e.what());
    }
  };
  int32_t done = -1;
  {
    TDiskSession session(File, MultiUser, {}, PageSize);
    TDiskCursor c(&session, "data");
    guarded("opening", [&] { session.SetConnected(true); });
    if (session.GetRepairNeeded()) {
      ReadAsFarAsPossible(session);
      _exit(ocRepairNeeded);
    }
    guarded("opening the table", [&] { c.Open(); });
    const std::string asCommitted = Difference(c, ModelAfter(Plan, LastCommitted));
    if (asCommitted.empty()) {
      done = LastCommitted;
    } else if (LastCommitted < static_cast<int32_t>(Plan.size()) &&
               Difference(c, ModelAfter(Plan, LastCommitted + 1)).empty()) {
      done = LastCommitted + 1;
    } else {
      fail("clean file after " + std::to_string(LastCommitted) + " commits: " + asCommitted);
    }
    guarded("further transactions on the reopened file", [&] {
      c.UseIndex("Primary");
      for (int32_t t = done; t < done + ExtraTransactions && t < static_cast<int32_t>(Plan.size()); ++t)
        RunTransaction(session, c, Plan[static_cast<size_t>(t)]);
      c.CloseTable();
    });
  }
  const int32_t after = std::min<int32_t>(done + ExtraTransactions, static_cast<int32_t>(Plan.size()));
  TDiskSession session(File, MultiUser, {}, PageSize);
  TDiskCursor c(&session, "data");
  guarded("reopening after further transactions", [&] { session.SetConnected(true); });
  if (session.GetRepairNeeded()) fail("needs repair after further transactions");
  guarded("opening the table after further transactions", [&] { c.Open(); });
  const std::string again = Difference(c, ModelAfter(Plan, after));
  if (!again.empty()) fail("after " + std::to_string(after) + " transactions, the last ones on the reopened file: " + again);
  _exit(done == LastCommitted ? ocCleanAsCommitted : ocCleanWithInFlight);
}

// --- the test -------------------------------------------------------------------

struct DiskTableCrash : ::testing::TestWithParam<bool> {
  pagetest::TempDir dir;
  void SetUp() override { localtest::StartEngine(); }
};

TEST_P(DiskTableCrash, KilledWriterLeavesTheCommittedRecordsOrAFileThatNeedsRepair) {
  const bool multiUser = GetParam();
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::vector<std::vector<TOp>> plan = MakePlan(seed, TransactionCount + ExtraTransactions);
  const std::vector<std::vector<TOp>> writerPlan(plan.begin(), plan.begin() + TransactionCount);

  const std::string file = dir / "crash.qbx";
  const std::string templ = dir / "template.qbx";
  {
    TDiskSession session(templ, multiUser, {}, PageSize);
    session.CreateDatabase();
    session.SetConnected(true);
    CreateNotesTable(session);
  }
  const std::vector<uint8_t> initial = pagetest::ReadFileBytes(templ);
  ASSERT_FALSE(initial.empty());
  auto restore = [&] {
    plat::File f;
    ASSERT_TRUE(f.Open(file, plat::FileAccess::ReadWrite, plat::FileShare::None, plat::FileCreation::CreateAlways));
    ASSERT_EQ(f.Write(initial.data(), initial.size()), static_cast<int64_t>(initial.size()));
  };

  // A run without a kill numbers the writes and notes which of them happen
  // while the header is marked clean.
  restore();
  const TRun full = RunWriter(file, multiUser, writerPlan, TKill{}, true);
  ASSERT_FALSE(full.Killed);
  ASSERT_EQ(full.ExitStatus, 0);
  ASSERT_EQ(full.LastCommitted, TransactionCount);
  ASSERT_GT(full.Writes, 100);
  ASSERT_FALSE(full.CleanWrites.empty());
  ASSERT_FALSE(full.HeaderWrites.empty());
  ASSERT_EQ(Inspect(file, multiUser, plan, TransactionCount), ocCleanAsCommitted);

  // Kills at a write while the header is clean (these must leave a clean
  // file), among them at the header write that ends a page allocation (its
  // map is written, its header not), at any write, torn or not, and after
  // random delays.
  std::vector<TKill> kills;
  auto atWrite = [&](long Write, bool Tear) {
    TKill k;
    k.AtWrite = Write;
    k.Tear = Tear;
    kills.push_back(k);
  };
  for (int i = 0; i < 3; ++i) atWrite(full.CleanWrites[random() % full.CleanWrites.size()], i == 1);
  for (int i = 0; i < 4; ++i) atWrite(full.HeaderWrites[random() % full.HeaderWrites.size()], false);
  for (int i = 0; i < 5; ++i) atWrite(static_cast<long>(random() % static_cast<uint64_t>(full.Writes)), i % 2 == 1);
  for (int i = 0; i < 3; ++i) {
    TKill k;
    k.AfterCommit = 1 + static_cast<int32_t>(random() % (TransactionCount - 1));
    k.DelayMicroseconds = static_cast<int32_t>(random() % 5000);
    kills.push_back(k);
  }

  for (const TKill& k : kills) {
    const bool atCleanWrite =
        k.AtWrite >= 0 && std::find(full.CleanWrites.begin(), full.CleanWrites.end(), k.AtWrite) != full.CleanWrites.end();
    SCOPED_TRACE(k.AtWrite >= 0 ? "killed at write " + std::to_string(k.AtWrite) + (k.Tear ? ", torn" : "") +
                                      (atCleanWrite ? ", header clean" : "")
                                : "killed " + std::to_string(k.DelayMicroseconds) + " us after commit " +
                                      std::to_string(k.AfterCommit));
    restore();
    const TRun run = RunWriter(file, multiUser, writerPlan, k, false);
    if (!run.Killed) {
      // The writer finished before the kill came.
      ASSERT_EQ(run.ExitStatus, 0) << "the writer failed";
      ASSERT_EQ(run.LastCommitted, TransactionCount);
    }
    const int outcome = Inspect(file, multiUser, plan, run.LastCommitted);
    ASSERT_TRUE(outcome == ocRepairNeeded || outcome == ocCleanAsCommitted || outcome == ocCleanWithInFlight)
        << "inspection ended with " << outcome << " after " << run.LastCommitted << " commits";
    if (atCleanWrite) {
      EXPECT_NE(outcome, ocRepairNeeded) << "a kill outside a commit's writing left the mark";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SingleAndMultiUser, DiskTableCrash, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "MultiUser" : "SingleUser");
                         });

}  // namespace
}  // namespace kdr
