// Tests of TKDRDiskTablePagesCacheManager: lock periods, the first loaded
// table state, work tables and the growth of the session array.
#include "engine/storage/KDRDiskCacheValidity.h"

#include <gtest/gtest.h>

#include "engine/foundation/KDRExcept.h"

namespace kdr {
namespace {

// Each test starts with a fresh manager, so no locks, loaded states or work tables carry over.
// Most take a lock, record a table state, begin work and read the state back through
// GetWorkTableState, whose result tells whether the state can be trusted.
constexpr int32_t Session = 3;
constexpr int32_t TableA = 101;
constexpr int32_t TableB = 202;

// The S count runs 1, 2, 1, 0 here, and only the step to 0 drops the loaded state.
TEST(KDRDiskCacheValidity, SecondSLockKeepsLoadedStateUntilLastUnlock) {
  TKDRDiskTablePagesCacheManager m;
  m.TableIsSLocked(Session, TableA);
  m.SetIsMostUpdatedLoaded(Session, TableA, 7);
  m.TableIsSLocked(Session, TableA);  // a second S inside the same period keeps it
  EXPECT_TRUE(m.GetIsMostUpdatedLoaded(Session, TableA));
  m.TableIsSUnlocked(Session, TableA);
  EXPECT_TRUE(m.GetIsMostUpdatedLoaded(Session, TableA));
  m.TableIsSUnlocked(Session, TableA);
  EXPECT_FALSE(m.GetIsMostUpdatedLoaded(Session, TableA));
  // A new period loads again and records the new state.
  m.TableIsSLocked(Session, TableA);
  m.SetIsMostUpdatedLoaded(Session, TableA, 9);
  m.BeginWorkWithTable(Session, TableA);
  // Reading 9 proves the reset: had state 7 survived the last unlock, the later call would have
  // been ignored.
  int32_t state = 0;
  EXPECT_TRUE(m.GetWorkTableState(Session, state));
  EXPECT_EQ(state, 9);
}

// Without a lock another session may change the table after the load, so going from no lock to the
// first one must discard what was loaded.
TEST(KDRDiskCacheValidity, TakingTheFirstLockForgetsAStateLoadedWithoutLock) {
  TKDRDiskTablePagesCacheManager m;
  m.SetIsMostUpdatedLoaded(Session, TableA, 4);
  m.TableIsRWLocked(Session, TableA);
  EXPECT_FALSE(m.GetIsMostUpdatedLoaded(Session, TableA));
  // S and RW together: the period lasts until both are gone.
  m.SetIsMostUpdatedLoaded(Session, TableA, 5);
  // S and RW counts are added up: the sum goes from 1 to 2 here and back to 1 at the RW unlock, so
  // it never reaches 0 and the state stays.
  m.TableIsSLocked(Session, TableA);
  m.TableIsRWUnlocked(Session, TableA);
  EXPECT_TRUE(m.GetIsMostUpdatedLoaded(Session, TableA));
  m.TableIsSUnlocked(Session, TableA);
  EXPECT_FALSE(m.GetIsMostUpdatedLoaded(Session, TableA));
  // Unlocking below zero stays at zero.
  m.TableIsSUnlocked(Session, TableA);
  // A count of -1 would only rise to 0 here, and the table would still look unlocked to
  // GetWorkTableState below.
  m.TableIsSLocked(Session, TableA);
  m.SetIsMostUpdatedLoaded(Session, TableA, 6);
  m.BeginWorkWithTable(Session, TableA);
  int32_t state = 0;
  EXPECT_TRUE(m.GetWorkTableState(Session, state));
  EXPECT_EQ(state, 6);
}

TEST(KDRDiskCacheValidity, FirstLoadedStateWins) {
  TKDRDiskTablePagesCacheManager m;
  m.TableIsSLocked(Session, TableA);
  m.SetIsMostUpdatedLoaded(Session, TableA, 7);
  m.SetIsMostUpdatedLoaded(Session, TableA, 9);
  m.BeginWorkWithTable(Session, TableA);
  int32_t state = 0;
  ASSERT_TRUE(m.GetWorkTableState(Session, state));
  EXPECT_EQ(state, 7);
}

TEST(KDRDiskCacheValidity, WorkStateIsThatOfTheLastTableBegun) {
  TKDRDiskTablePagesCacheManager m;
  int32_t state = 55;
  EXPECT_FALSE(m.GetWorkTableState(Session, state));
  EXPECT_EQ(state, 55);  // untouched without a work table
  for (int32_t table : {TableA, TableB}) m.TableIsSLocked(Session, table);
  m.SetIsMostUpdatedLoaded(Session, TableA, 1);
  m.SetIsMostUpdatedLoaded(Session, TableB, 2);
  m.BeginWorkWithTable(Session, TableA);
  m.BeginWorkWithTable(Session, TableB);
  ASSERT_TRUE(m.GetWorkTableState(Session, state));
  EXPECT_EQ(state, 2);
  // The work list shrinks from A, B to A, so the outer table becomes current again with its own
  // state.
  m.EndWorkWithTable(Session, TableB);
  ASSERT_TRUE(m.GetWorkTableState(Session, state));
  EXPECT_EQ(state, 1);
  m.EndWorkWithTable(Session, TableA);
  EXPECT_FALSE(m.GetWorkTableState(Session, state));
  // Another session sees none of this.
  EXPECT_FALSE(m.GetWorkTableState(Session + 1, state));
}

// The list goes A, B, A, then B, A, then B. Removing the last occurrence instead would leave A, B
// and give state 2 at the first check.
TEST(KDRDiskCacheValidity, EndWorkRemovesOnlyTheFirstOccurrence) {
  TKDRDiskTablePagesCacheManager m;
  m.TableIsSLocked(Session, TableA);
  m.TableIsSLocked(Session, TableB);
  m.SetIsMostUpdatedLoaded(Session, TableA, 1);
  m.SetIsMostUpdatedLoaded(Session, TableB, 2);
  m.BeginWorkWithTable(Session, TableA);
  m.BeginWorkWithTable(Session, TableB);
  m.BeginWorkWithTable(Session, TableA);
  m.EndWorkWithTable(Session, TableA);  // the first A goes, B..A remains
  int32_t state = 0;
  ASSERT_TRUE(m.GetWorkTableState(Session, state));
  EXPECT_EQ(state, 1);
  m.EndWorkWithTable(Session, TableA);
  ASSERT_TRUE(m.GetWorkTableState(Session, state));
  EXPECT_EQ(state, 2);
}

TEST(KDRDiskCacheValidity, LoadedButUnlockedTableIsNotTrusted) {
  TKDRDiskTablePagesCacheManager m;
  m.SetIsMostUpdatedLoaded(Session, TableA, 3);
  m.BeginWorkWithTable(Session, TableA);
  int32_t state = 0;
  EXPECT_FALSE(m.GetWorkTableState(Session, state));
  // The state is handed out even when the result is false; only a session without a work table
  // leaves the variable alone.
  EXPECT_EQ(state, 3);
  // Locked but not loaded is not trusted either.
  m.TableIsSLocked(Session, TableA);
  EXPECT_FALSE(m.GetWorkTableState(Session, state));
  // This first lock reset the recorded 3 to -1, the value for not loaded.
  EXPECT_EQ(state, -1);
}

TEST(KDRDiskCacheValidity, SessionArrayIsIndexedBySessionIDPlusTwo) {
  TKDRDiskTablePagesCacheManager m;
  m.TableIsSLocked(-2, TableA);
  // Session -2 is the lowest valid ID and uses index 0, so one entry is enough.
  EXPECT_EQ(m.GetSessionInfoCount(), 1);
  m.TableIsSLocked(5, TableA);
  // Session 5 uses index 7, which needs 5 + 3 = 8 entries.
  EXPECT_EQ(m.GetSessionInfoCount(), 8);
  // Session -2 keeps its own entry.
  m.SetIsMostUpdatedLoaded(-2, TableA, 11);
  m.BeginWorkWithTable(-2, TableA);
  int32_t state = 0;
  // This also needs the lock taken before the array grew from 1 to 8 entries, so growth must
  // preserve existing sessions.
  ASSERT_TRUE(m.GetWorkTableState(-2, state));
  EXPECT_EQ(state, 11);
  EXPECT_FALSE(m.GetIsMostUpdatedLoaded(5, TableA));
  try {
    // ID -3 would give index -1, so it must raise before the array is accessed.
    m.TableIsSLocked(-3, TableA);
    FAIL() << "session -3 accepted";
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 20186);
  }
}

}  // namespace
}  // namespace kdr
