// Tests of the lock manager: the compatibility matrix between two sessions of
// one process and between two processes, counts, stronger locks held without
// bytes, retries while another holder lets go, record locks, an exclusive
// database, and the locks a commit takes and leaves.
#include "engine/storage/KDRDiskLocksManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/storage/KDRDiskCatalogTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

constexpr int32_t TablePage = 2;
constexpr int32_t OtherTablePage = 3;
// Valid session IDs are 0 to 3, and each locks file is 12 * 4 = 48 bytes long.
constexpr int32_t Sessions = 4;

const char* const LockNames[KDRLockTypeCount] = {"IS", "S", "SIRW", "XIRW", "RW", "U", "X"};

class LockManagerTest : public ::testing::Test {
protected:
  // Both tables get a one-page locks file, written directly into the new database before it is
  // opened shared. Shared use matters: in an exclusive database the manager grants table locks
  // without touching the file.
  void SetUp() override {
    FName = FDir / "manager.kdr";
    testutil::CreateEmptyDatabase(FName, 4096, [](TKDRDiskPageManager& pm) {
      testutil::WriteDirectChain(pm, {TablePage}, ptTableLocks, KDRTableLocksBytesPerSession * Sessions);
      testutil::WriteDirectChain(pm, {OtherTablePage}, ptTableLocks, KDRTableLocksBytesPerSession * Sessions);
    });
    testutil::OpenShared(FPM, FName);
    FLocks.OpenFile(TablePage);
    FOther.OpenFile(OtherTablePage);
  }
  void TearDown() override {
    // Nothing may be left behind by a test: no byte and no file lock.
    TKDRInternalDBDirectAccessFile raw(&FPM, ptTableLocks);
    raw.OpenFile(TablePage);
    EXPECT_FALSE(raw.IsRegionLocked(0, KDRTableLocksBytesPerSession * Sessions));
    EXPECT_FALSE(FPM.IsPageByteLocked(TablePage, 0));
  }
  // With the default single try and a delay of 0 a refusal comes back without waiting, which suits
  // the tests that expect one.
  bool Lock(int32_t Session, TKDRLockType Type, int32_t Tries = 1, bool Allow = false) {
    return FManager.LockTable(Session, Type, FLocks, Tries, 0, false, Allow);
  }
  bool Unlock(int32_t Session, TKDRLockType Type) { return FManager.UnlockTable(Session, Type, FLocks, false, false); }
  // Asks the page store rather than the lock list, so a test can tell a lock with a byte from one
  // that is only recorded. Session 3 with S is position 1 * 4 + 3 = 7 of the file, which is byte
  // 57 of the page.
  bool ByteHeld(int32_t Session, TKDRLockType Type) {
    return FPM.IsPageByteLocked(TablePage, 40 + 10 + FLocks.TableLockByte(Session, Type));
  }

  testutil::TempDir FDir;
  std::string FName;
  // Declared before the files and the manager, which keep its address, so it is built first and
  // destroyed last.
  TKDRDiskPageManager FPM;
  TKDRTableLocksFile FLocks{&FPM};
  TKDRTableLocksFile FOther{&FPM};
  TKDRDatabaseTableLockManager FManager{Sessions, &FPM};
};

// Goes through all 49 pairs of held and requested type. A granted request is released at once, so
// the next one meets only the held lock.
TEST_F(LockManagerTest, MatrixBetweenTwoSessionsOfOneProcess) {
  for (int held = 0; held < KDRLockTypeCount; ++held) {
    const auto h = static_cast<TKDRLockType>(held);
    ASSERT_TRUE(Lock(0, h)) << LockNames[held];
    for (int requested = 0; requested < KDRLockTypeCount; ++requested) {
      const auto r = static_cast<TKDRLockType>(requested);
      // For a held X the refusal comes from the file lock, which session 1 cannot get, and not
      // from a look at the matrix.
      const bool granted = Lock(1, r);
      EXPECT_EQ(granted, KDRLocksCompatible(h, r)) << "held " << LockNames[held] << ", requested "
                                                   << LockNames[requested];
      if (granted) {
        EXPECT_TRUE(Unlock(1, r));
      }
    }
    EXPECT_TRUE(Unlock(0, h));
  }
}

TEST_F(LockManagerTest, MatrixBetweenTwoProcesses) {
  // The child has its own page store and manager, so neither process sees the other's lock lists
  // and only the locks in the file can cause a refusal. It uses session 2 and the parent session
  // 1, which keeps their bytes apart.
  testutil::TChildProcess child([&](testutil::TChildProcess::Channel& ch) {
    TKDRDiskPageManager pm;
    testutil::OpenShared(pm, FName);
    TKDRTableLocksFile locks(&pm);
    locks.OpenFile(TablePage);
    TKDRDatabaseTableLockManager manager(Sessions, &pm);
    for (;;) {
      const std::string command = ch.Receive();
      // An empty command ends the loop as well as "end", so the child does not go on to parse a
      // command that has no type number.
      if (command.empty() || command == "end") return 0;
      // A command is a letter, a space and the type number: "L 3" asks for XIRW, and substr(2)
      // leaves "3".
      const auto type = static_cast<TKDRLockType>(std::stoi(command.substr(2)));
      if (command[0] == 'L')
        ch.Send(manager.LockTable(2, type, locks, 1, 0, false, false) ? "ok" : "no");
      else
        ch.Send(manager.UnlockTable(2, type, locks, false, false) ? "ok" : "no");
    }
  });
  ASSERT_TRUE(child.Started());
  for (int held = 0; held < KDRLockTypeCount; ++held) {
    child.Send("L " + std::to_string(held));
    // Each command is answered before the next step, so the child's lock is certain to be in place
    // when this process asks.
    ASSERT_EQ(child.Receive(), "ok") << LockNames[held];
    for (int requested = 0; requested < KDRLockTypeCount; ++requested) {
      const auto r = static_cast<TKDRLockType>(requested);
      const bool granted = Lock(1, r);
      EXPECT_EQ(granted, KDRLocksCompatible(static_cast<TKDRLockType>(held), r))
          << "held " << LockNames[held] << " by the other process, requested " << LockNames[requested];
      if (granted) {
        EXPECT_TRUE(Unlock(1, r));
      }
    }
    child.Send("U " + std::to_string(held));
    ASSERT_EQ(child.Receive(), "ok");
  }
  // And the other way round: this process holds, the other one asks.
  for (int held = 0; held < KDRLockTypeCount; ++held) {
    const auto h = static_cast<TKDRLockType>(held);
    ASSERT_TRUE(Lock(1, h));
    for (int requested = 0; requested < KDRLockTypeCount; ++requested) {
      child.Send("L " + std::to_string(requested));
      const std::string answer = child.Receive();
      EXPECT_EQ(answer, KDRLocksCompatible(h, static_cast<TKDRLockType>(requested)) ? "ok" : "no")
          << "held " << LockNames[held] << " here, requested " << LockNames[requested] << " there";
      if (answer == "ok") {
        child.Send("U " + std::to_string(requested));
        EXPECT_EQ(child.Receive(), "ok");
      }
    }
    EXPECT_TRUE(Unlock(1, h));
  }
  child.Send("end");
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(LockManagerTest, CountedLocksKeepTheirByteUntilTheLastRelease) {
  ASSERT_TRUE(Lock(3, ltS));
  ASSERT_TRUE(Lock(3, ltS));
  EXPECT_TRUE(ByteHeld(3, ltS));
  // The byte's position follows from type and session: S is 1, so 1 * 4 + 3 = 7.
  EXPECT_EQ(FLocks.TableLockByte(3, ltS), 1 * Sessions + 3);
  EXPECT_TRUE(Unlock(3, ltS));
  // The first release only lowers the count; the byte has to stay for the lock that remains.
  EXPECT_TRUE(ByteHeld(3, ltS));
  EXPECT_TRUE(Unlock(3, ltS));
  EXPECT_FALSE(ByteHeld(3, ltS));
  // A release too many is an error, not a silent success, unless the caller passes IgnoreIfNoLock.
  EXPECT_EQ(NativeErrorOf([&] { Unlock(3, ltS); }), 20202);
  EXPECT_TRUE(FManager.UnlockTable(3, ltS, FLocks, true, false));  // ignored when asked to
}

TEST_F(LockManagerTest, SirwTwiceIsRefused) {
  ASSERT_TRUE(Lock(0, ltSIRW));
  // The refused request leaves the first lock as it was, so one release is enough to clean up.
  EXPECT_FALSE(Lock(0, ltSIRW));
  EXPECT_TRUE(Unlock(0, ltSIRW));
}

TEST_F(LockManagerTest, XirwNextToSirwOnlyWithTheAllowance) {
  ASSERT_TRUE(Lock(0, ltSIRW));
  // The matrix forbids XIRW beside another session's SIRW, and a second try does not change that
  // while session 0 keeps its lock.
  EXPECT_FALSE(Lock(1, ltXIRW, 2, false));
  ASSERT_TRUE(Lock(1, ltXIRW, 1, true));
  // The allowance is stored with the lock. LockRecord depends on it, because an XIRW taken this
  // way does not spare a record lock its byte.
  EXPECT_TRUE(FManager.GetSessionLockList(1).LockExists(ltXIRW, TablePage, true));
  EXPECT_TRUE(Unlock(1, ltXIRW));
  EXPECT_TRUE(Unlock(0, ltSIRW));
}

TEST_F(LockManagerTest, XIsNotGrantedWhileAnotherSessionHoldsIs) {
  ASSERT_TRUE(Lock(0, ltIS));
  // Three tries with a delay of 4 pause for at least 2 ms each, so the refusal is reached by using
  // up the tries.
  EXPECT_FALSE(FManager.LockTable(1, ltX, FLocks, 3, 4, false, false));
  // A refused request must leave nothing on the session's list.
  EXPECT_FALSE(FManager.GetSessionLockList(1).LockExists(ltX, TablePage));
  EXPECT_TRUE(Unlock(0, ltIS));
  EXPECT_TRUE(Lock(1, ltX));
  EXPECT_TRUE(Unlock(1, ltX));
}

TEST_F(LockManagerTest, WeakerLocksUnderXGetTheirBytesWhenXGoes) {
  ASSERT_TRUE(Lock(0, ltX));
  EXPECT_TRUE(FPM.IsPageByteLocked(TablePage, 0));  // X is the file lock
  // X is at least as strong as S and U, so both locks are granted from the list alone and the two
  // byte checks below find nothing.
  ASSERT_TRUE(Lock(0, ltS));
  ASSERT_TRUE(FManager.LockRecord(0, FLocks, TKDRPageItemID{77, 3}, 1, 0));
  EXPECT_FALSE(ByteHeld(0, ltS));
  EXPECT_FALSE(ByteHeld(0, ltU));
  // Another session cannot even look while X is held.
  EXPECT_FALSE(Lock(1, ltIS));

  // The bytes of S and U are set while the file lock is still held, so session 1 cannot get in
  // between the end of X and the start of the weaker locks.
  ASSERT_TRUE(Unlock(0, ltX));
  EXPECT_FALSE(FPM.IsPageByteLocked(TablePage, 0));
  EXPECT_TRUE(ByteHeld(0, ltS));
  EXPECT_TRUE(ByteHeld(0, ltU));
  // The record lock made physical carries its record.
  EXPECT_TRUE(FLocks.IsRecordLockedByAnyOtherSession(1, TKDRPageItemID{77, 3}));
  // RW is refused because S does not admit it, while IS goes with both S and U. This shows that
  // the new bytes count as ordinary locks.
  EXPECT_FALSE(Lock(1, ltRW));
  EXPECT_TRUE(Lock(1, ltIS));
  EXPECT_TRUE(Unlock(1, ltIS));

  EXPECT_TRUE(FManager.UnlockRecord(0, FLocks, {77, 3}));
  EXPECT_TRUE(Unlock(0, ltS));
}

TEST_F(LockManagerTest, RecordLocks) {
  const TKDRPageItemID record{12, 4}, another{12, 5};
  ASSERT_TRUE(FManager.LockRecord(0, FLocks, record, 1, 0));
  EXPECT_FALSE(FManager.LockRecord(0, FLocks, another, 1, 0));  // one record lock per session and table
  // Two tries of 2 ms put the deadline 4 ms ahead, so the call returns soon even though the record
  // stays locked.
  EXPECT_FALSE(FManager.LockRecord(1, FLocks, record, 2, 2));
  EXPECT_TRUE(FManager.IsRecordLocked(1, FLocks, record));
  // The holder's own lock does not count; only records of other sessions are compared.
  EXPECT_FALSE(FManager.IsRecordLocked(0, FLocks, record));
  // Two sessions can lock different records of one table at the same time, since each has its own
  // slot.
  ASSERT_TRUE(FManager.LockRecord(1, FLocks, another, 1, 0));
  // The record lock of another table is apart.
  ASSERT_TRUE(FManager.LockRecord(0, FOther, another, 1, 0));
  EXPECT_TRUE(FManager.UnlockRecord(0, FOther, another));

  EXPECT_TRUE(FManager.UnlockRecord(0, FLocks, record));
  // A second release of a record answers false, unlike a table lock, whose extra release raises an
  // error.
  EXPECT_FALSE(FManager.UnlockRecord(0, FLocks, record));
  EXPECT_FALSE(FManager.IsRecordLocked(1, FLocks, record));
  EXPECT_TRUE(FManager.LockRecord(0, FLocks, record, 1, 0));
  EXPECT_TRUE(FManager.UnlockRecord(0, FLocks, record));
  EXPECT_TRUE(FManager.UnlockRecord(1, FLocks, another));
}

TEST_F(LockManagerTest, SessionOutsideTheSlotsIsRefused) {
  // Session 4 is the first ID past the end and -1 the last before the start. Both are refused
  // before the file is touched, so no lock is left for TearDown to find.
  EXPECT_EQ(NativeErrorOf([&] { Lock(Sessions, ltS); }), 20200);
  EXPECT_EQ(NativeErrorOf([&] { FManager.LockRecord(-1, FLocks, {1, 1}, 1, 0); }), 20200);
}

TEST_F(LockManagerTest, RetriesWaitForAnotherProcessToLetGo) {
  testutil::TChildProcess child([&](testutil::TChildProcess::Channel& ch) {
    TKDRDiskPageManager pm;
    testutil::OpenShared(pm, FName);
    TKDRTableLocksFile locks(&pm);
    locks.OpenFile(TablePage);
    TKDRDatabaseTableLockManager manager(Sessions, &pm);
    // A child that cannot get X exits with 1 and sends nothing, so the parent does not go on as if
    // the lock were held.
    if (!manager.LockTable(2, ltX, locks, 1, 0, false, false)) return 1;
    ch.Send("held");
    plat::Sleep(150);
    manager.UnlockTable(2, ltX, locks, false, false);
    // The child stays alive until the parent is done, so the lock is freed by its UnlockTable call
    // and not by the end of the process.
    ch.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), "held");
  // One try without a delay falls within the 150 ms for which the child keeps X.
  EXPECT_FALSE(FManager.LockTable(0, ltS, FLocks, 1, 0, false, false));
  // Enough tries to outlast the other process's hold many times over.
  EXPECT_TRUE(FManager.LockTable(0, ltS, FLocks, 1000, 10, false, false));
  child.Send("end");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(Unlock(0, ltS));
}

TEST_F(LockManagerTest, ASessionWaitingLetsAnotherSessionOfTheProcessRelease) {
  ASSERT_TRUE(Lock(0, ltX));
  std::atomic<bool> granted{false};
  // 2000 tries with at least 5 ms between them give the waiter 10 seconds or more, far beyond the
  // 50 ms before the release.
  std::thread waiter([&] { granted = FManager.LockTable(1, ltS, FLocks, 2000, 10, false, false); });
  plat::Sleep(50);
  // The waiter sleeps outside the manager's lock, so this release gets through.
  EXPECT_TRUE(Unlock(0, ltX));
  // The join comes before granted is read, so the result is final and the thread no longer uses
  // the manager.
  waiter.join();
  EXPECT_TRUE(granted);
  EXPECT_TRUE(Unlock(1, ltS));
}

TEST_F(LockManagerTest, CommitTurnsIntentLocksIntoWriteLocksAndClearsThem) {
  const TKDRPageItemID record{30, 1};
  // Taken with the SIRW allowance, so the record lock below gets its own byte instead of being
  // covered by the XIRW.
  ASSERT_TRUE(FManager.LockTable(0, ltXIRW, FLocks, 1, 0, false, true));
  ASSERT_TRUE(FManager.LockRecord(0, FLocks, record, 1, 0));
  ASSERT_TRUE(FManager.AddRWLocksBeforeCommit(0));
  EXPECT_TRUE(ByteHeld(0, ltRW));
  EXPECT_FALSE(Lock(1, ltS));  // RW keeps readers out while the commit writes

  // The SIRW is first recorded without a byte, as XIRW covers it, and receives the byte when XIRW
  // is released. The checks below confirm that the record lock and SIRW are what remains.
  ASSERT_TRUE(FManager.ClearTransactionLocks(0));
  const TKDRTableLockList& list = FManager.GetSessionLockList(0);
  EXPECT_FALSE(list.LockExists(ltXIRW, TablePage));
  EXPECT_FALSE(list.LockExists(ltRW, TablePage));
  EXPECT_TRUE(list.LockExists(ltSIRW, TablePage));
  EXPECT_TRUE(list.LockExists(ltU, TablePage));
  EXPECT_FALSE(ByteHeld(0, ltXIRW));
  EXPECT_FALSE(ByteHeld(0, ltRW));
  EXPECT_TRUE(ByteHeld(0, ltSIRW));
  EXPECT_TRUE(Lock(1, ltS));
  EXPECT_TRUE(Unlock(1, ltS));

  // A second transaction on the same record keeps the SIRW it has.
  ASSERT_TRUE(FManager.LockTable(0, ltXIRW, FLocks, 1, 0, false, true));
  ASSERT_TRUE(FManager.AddRWLocksBeforeCommit(0));
  ASSERT_TRUE(FManager.ClearTransactionLocks(0));
  // The two items are SIRW and the record lock: the second commit neither adds another SIRW nor
  // leaves XIRW or RW behind.
  EXPECT_EQ(FManager.GetSessionLockList(0).GetCount(), 2);

  EXPECT_TRUE(FManager.UnlockRecord(0, FLocks, record));
  EXPECT_TRUE(Unlock(0, ltSIRW));
  EXPECT_TRUE(FManager.AddRWLocksBeforeCommit(0));  // nothing held: nothing to do
}

TEST(LockManagerExclusive, EverythingSucceedsWithoutTheFile) {
  testutil::TempDir dir;
  const std::string name = dir / "exclusive.kdr";
  testutil::CreateEmptyDatabase(name, 4096, [](TKDRDiskPageManager& pm) {
    testutil::WriteDirectChain(pm, {TablePage}, ptTableLocks, KDRTableLocksBytesPerSession * Sessions);
  });
  TKDRDiskPageManager pm;
  bool readOnly = false, repair = false, multiUser = true;
  pm.OpenDatabase(name, testutil::NoPassword, readOnly, repair, true, multiUser);
  TKDRTableLocksFile locks(&pm);
  locks.OpenFile(TablePage);
  TKDRDatabaseTableLockManager manager(Sessions, &pm);
  EXPECT_TRUE(manager.LockTable(0, ltX, locks, 1, 0, false, false));
  // Two sessions both get X, which the matrix would forbid, because an exclusive database skips
  // the test altogether.
  EXPECT_TRUE(manager.LockTable(1, ltX, locks, 1, 0, false, false));
  EXPECT_FALSE(pm.IsPageByteLocked(TablePage, 0));
  EXPECT_TRUE(manager.UnlockTable(0, ltX, locks, false, false));
  // The locks were never listed, so the release of session 0 succeeds with nothing to remove, and
  // session 1 needs none.
  EXPECT_EQ(manager.GetSessionLockList(0).GetCount(), 0);
}

}  // namespace
}  // namespace kdr
