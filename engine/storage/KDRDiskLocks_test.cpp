// Tests of the lock types and the table locks file: strength, byte placement
// as another process sees it, compatibility tests, record slots, and the
// per-session lock list.
#include "engine/storage/KDRDiskLocks.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/storage/KDRDiskCatalogTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// Checks table and record locks at three levels: how lock types rank by strength, the lock bytes
// and record slots kept in pages of the database file, and the in-memory list that counts locks.
// The fixture writes a locks file for ten sessions at page 2, opens the database shared and binds
// FLocks to that page. A child process then opens the same database to read the bytes and ask the
// same questions from outside. The locks file must be bound by OpenFile or CreateFile before other
// calls, and the list must be emptied before it is destroyed.
constexpr int32_t LocksPage = 2;
constexpr int32_t Sessions = 10;

// Strength is only a partial order. Row S (1100010) covers IS, S and U, while row SIRW (1010010)
// covers IS, SIRW and U, so neither of the two covers the other. IS and U have equal rows and
// count as at least as strong as each other.
TEST(LockTypes, StrengthFollowsTheCompatibilityRows) {
  // Expected from the rows: A at least as strong as B.
  const char* expected[KDRLockTypeCount] = {
      // B: IS S SIRW XIRW RW U X
      "1000010",  // IS
      "1100010",  // S
      "1010010",  // SIRW
      "1111010",  // XIRW
      "1110110",  // RW
      "1000010",  // U
      "1111111",  // X
  };
  for (int a = 0; a < KDRLockTypeCount; ++a)
    for (int b = 0; b < KDRLockTypeCount; ++b)
      EXPECT_EQ(KDRIsLockAtLeastAsStrong(static_cast<TKDRLockType>(a), static_cast<TKDRLockType>(b)),
                expected[a][b] == '1')
          << a << " vs " << b;
}

class LocksFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    FName = FDir / "locks.kdr";
    testutil::CreateEmptyDatabase(FName, 4096, [](TKDRDiskPageManager& pm) {
      testutil::WriteDirectChain(pm, {LocksPage}, ptTableLocks, KDRTableLocksBytesPerSession * Sessions);
    });
    testutil::OpenShared(FPM, FName);
    FLocks.OpenFile(LocksPage);
  }

  // The order matters: FLocks takes the address of FPM, so it is declared after it and destroyed
  // before it, and the directory outlives both.
  testutil::TempDir FDir;
  std::string FName;
  TKDRDiskPageManager FPM;
  TKDRTableLocksFile FLocks{&FPM};
};

TEST_F(LocksFileTest, LockBytesSitWhereAnotherProcessLooksForThem) {
  EXPECT_EQ(FLocks.GetMaxSessionCount(), Sessions);
  EXPECT_EQ(FLocks.GetStartPageNo(), LocksPage);
  ASSERT_TRUE(FLocks.LockTable(3, ltS));
  ASSERT_TRUE(FLocks.LockRecord(3, TKDRPageItemID{0x01020304, 0x0506}));

  testutil::TChildProcess child([&](testutil::TChildProcess::Channel& ch) {
    TKDRDiskPageManager pm;
    testutil::OpenShared(pm, FName);
    TKDRInternalDBDirectAccessFile raw(&pm, ptTableLocks);
    raw.OpenFile(LocksPage);
    std::string seen;
    // A table lock sits at type * Sessions + session: S is type 1, so session 3 takes 1 * 10 + 3 =
    // 13. Record locks use the row starting at 50, which gives 53.
    for (int32_t b = 0; b < 6 * Sessions; ++b)
      if (raw.IsByteLocked(b)) seen += std::to_string(b) + " ";
    uint8_t slot[6] = {};
    // The slots follow the 60 lock bytes, six bytes per session: 60 + 3 * 6 = 78. A slot holds the
    // page number and then the item number, both little-endian, so 0x01020304 and 0x0506 read
    // 04030201 0605.
    raw.ReadBuffer(slot, 6, 78);
    char hex[32];
    snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", slot[0], slot[1], slot[2], slot[3], slot[4], slot[5]);
    // The byte of session 3's record lock in the file itself.
    const bool inPage = pm.IsPageByteLocked(LocksPage, 40 + 10 + 53);
    TKDRTableLocksFile locks(&pm);
    locks.OpenFile(LocksPage);
    const bool otherSees = locks.IsRecordLockedByAnyOtherSession(4, TKDRPageItemID{0x01020304, 0x0506});
    const bool otherRecord = locks.IsRecordLockedByAnyOtherSession(4, TKDRPageItemID{0x01020304, 0x0507});
    // Session 3's S lock, held in the parent process, must keep session 4 from RW.
    const bool sDenied = !locks.IsTableLockAllowed(4, ltRW, false);
    ch.Send(seen + "| " + hex + (inPage ? " page" : " nopage") + (otherSees ? " same" : " -") +
            (otherRecord ? " other" : " -") + (sDenied ? " denied" : " allowed"));
    return 0;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Receive(), "13 53 | 040302010605 page same - denied");
  EXPECT_EQ(child.Wait(), 0);

  // The session does not see its own record as locked by another.
  EXPECT_FALSE(FLocks.IsRecordLockedByAnyOtherSession(3, TKDRPageItemID{0x01020304, 0x0506}));
  EXPECT_TRUE(FLocks.IsRecordLockedByAnyOtherSession(9, TKDRPageItemID{0x01020304, 0x0506}));
  // The empty item id still releases the lock: a session has one record slot, so its number is
  // enough to find it.
  EXPECT_TRUE(FLocks.UnlockRecord(3, {}));
  EXPECT_FALSE(FLocks.IsRecordLockedByAnyOtherSession(9, TKDRPageItemID{0x01020304, 0x0506}));
  EXPECT_TRUE(FLocks.UnlockTable(3, ltS));
}

TEST_F(LocksFileTest, OtherSessionsAreToldApartByTheirBytes) {
  ASSERT_TRUE(FLocks.LockTable(0, ltSIRW));
  EXPECT_FALSE(FLocks.IsTableLockedByAnyOtherSession(0, ltSIRW));
  EXPECT_TRUE(FLocks.IsTableLockedByAnyOtherSession(9, ltSIRW));
  // Only the row of the type asked for is searched, so the SIRW lock does not show up under S or
  // X.
  EXPECT_FALSE(FLocks.IsTableLockedByAnyOtherSession(9, ltS));
  EXPECT_FALSE(FLocks.IsTableLockedByAnyOtherSession(9, ltX));
  // XIRW next to another session's SIRW only with the allowance.
  EXPECT_FALSE(FLocks.IsTableLockAllowed(5, ltXIRW, false));
  EXPECT_TRUE(FLocks.IsTableLockAllowed(5, ltXIRW, true));
  EXPECT_TRUE(FLocks.IsTableLockAllowed(0, ltXIRW, false));  // its own SIRW does not count
  EXPECT_FALSE(FLocks.LockTable(0, ltSIRW));                // the byte is taken already
  EXPECT_FALSE(FLocks.LockTable(0, ltX));
  EXPECT_FALSE(FLocks.UnlockTable(0, ltX));
  // Valid sessions are 0 to 9. A number outside that range raises, unlike a lock that cannot be
  // had, which returns false.
  EXPECT_EQ(NativeErrorOf([&] { FLocks.LockTable(Sessions, ltS); }), 20200);
  EXPECT_EQ(NativeErrorOf([&] { FLocks.LockTable(-1, ltS); }), 20200);
  EXPECT_TRUE(FLocks.UnlockTable(0, ltSIRW));
}

// Each operation has its own code, so the error tells which call was made on an unbound file.
TEST(LocksFileClosed, OperationsRaiseNilPointerWithTheirCodes) {
  TKDRDiskPageManager pm;
  TKDRTableLocksFile locks(&pm);
  const TKDRPageItemID id{1, 1};
  EXPECT_EQ(NativeErrorOf([&] { locks.GetStartPageNo(); }), 10483);
  EXPECT_EQ(NativeErrorOf([&] { locks.LockTable(0, ltS); }), 10489);
  EXPECT_EQ(NativeErrorOf([&] { locks.UnlockTable(0, ltS); }), 10494);
  EXPECT_EQ(NativeErrorOf([&] { locks.IsTableLockedByAnyOtherSession(0, ltS); }), 10490);
  EXPECT_EQ(NativeErrorOf([&] { locks.LockRecord(0, id); }), 10491);
  EXPECT_EQ(NativeErrorOf([&] { locks.UnlockRecord(0, id); }), 10492);
  EXPECT_EQ(NativeErrorOf([&] { locks.IsRecordLockedByAnyOtherSession(0, id); }), 10493);
}

TEST(LocksFileCreated, IsBoundAtOnceAndUsableAfterItsCommit) {
  testutil::TempDir dir;
  TKDRDiskPageManager pm;
  pm.CreateAndOpenDatabase(dir / "created.kdr", testutil::NoPassword, 4096, 8);
  TKDRTableLocksFile locks(&pm);
  const int32_t start = locks.CreateFile(Sessions);
  EXPECT_EQ(locks.GetStartPageNo(), start);
  // A commit covers the changes of one session id, here -2; for an id without changes it returns
  // without writing.
  pm.ApplyChanges(-2);
  locks.OpenFile(start);
  EXPECT_EQ(locks.GetMaxSessionCount(), Sessions);
  ASSERT_TRUE(locks.LockTable(9, ltRW));
  // Byte b of the locks file lies at page offset 50 + b. RW is type 4, so session 9 has byte 49,
  // at offset 99.
  EXPECT_TRUE(pm.IsPageByteLocked(start, 40 + 10 + 4 * Sessions + 9));
  EXPECT_TRUE(locks.UnlockTable(9, ltRW));
  locks.DeleteFile();
  // Deleting unbinds the object at once, before the commit below.
  EXPECT_EQ(NativeErrorOf([&] { locks.GetStartPageNo(); }), 10483);
  pm.ApplyChanges(-2);
}

TEST(TableLockList, CountsFlagsAndStrongerLocks) {
  TKDRTableLockList list;
  list.AddLock(ltS, 7, true, false);
  list.AddLock(ltS, 7, false, true);  // the count rises, the flags stay
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetItem(0).Count, 2);
  EXPECT_TRUE(list.GetItem(0).HasPhysicalLock);
  EXPECT_TRUE(list.LockExists(ltS, 7, false));
  // The last argument is matched against AddLock's fourth, which stayed false from the first call.
  EXPECT_FALSE(list.LockExists(ltS, 7, true));
  EXPECT_FALSE(list.LockExists(ltS, 8));

  EXPECT_TRUE(list.StrongerLockExists(ltIS, 7));
  EXPECT_TRUE(list.StrongerLockExists(ltU, 7));
  EXPECT_FALSE(list.StrongerLockExists(ltS, 7));  // the same type does not count
  EXPECT_FALSE(list.StrongerLockExists(ltSIRW, 7));
  EXPECT_FALSE(list.StrongerLockExists(ltIS, 8));

  list.AddLock(ltSIRW, 7, false, true);
  // Index 1 is the SIRW entry. Unlike StrongerLockExists, this test accepts an equal type.
  EXPECT_TRUE(list.IsWeakerNonPhysicalLock(1, ltXIRW));
  EXPECT_TRUE(list.IsWeakerNonPhysicalLock(1, ltSIRW));
  EXPECT_FALSE(list.IsWeakerNonPhysicalLock(1, ltS));  // S is not as strong as SIRW
  list.SetPhysicalLock(1);
  EXPECT_FALSE(list.IsWeakerNonPhysicalLock(1, ltXIRW));

  // Starts as true so that the false expected next must come from RemoveLock, which reports a
  // physical lock only once the entry's last count goes.
  bool physical = true;
  list.RemoveLock(ltS, 7, physical, false);
  EXPECT_FALSE(physical);  // one count left
  list.RemoveLock(ltS, 7, physical, false);
  EXPECT_TRUE(physical);
  list.AddLock(ltRW, 7, true, true);
  list.AddLock(ltRW, 7, true, true);
  list.RemoveLock(ltRW, 7, physical, true);  // all counts at once
  EXPECT_TRUE(physical);
  EXPECT_FALSE(list.LockExists(ltRW, 7));
  EXPECT_EQ(NativeErrorOf([&] { list.RemoveLock(ltRW, 7, physical, false); }), 20202);
  // The last entry has to go too, because the list's destructor raises when locks are left.
  list.RemoveLock(ltSIRW, 7, physical, false);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(TableLockList, FreedWithLocksLeftRaises) {
  // Allocated on the heap so that the destructor runs inside the lambda, where its exception can
  // be caught. That destructor must stay noexcept(false), or the throw would end the process.
  auto* list = new TKDRTableLockList;
  list->AddLock(ltS, 1, true, false);
  EXPECT_EQ(NativeErrorOf([&] { delete list; }), 20201);
}

}  // namespace
}  // namespace kdr
