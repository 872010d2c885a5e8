// Tests of the in-memory record store against a model of live slots.
#include "engine/tables/KDRMemEngineRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/tables/KDRBaseTable.h"

namespace kdr {
namespace {

constexpr int32_t RecordSize = 12;

// Byte i holds Value * 7 + i in eight bits, so value 2 gives 14 up to 25. Values that differ by a
// multiple of 256 give the same record.
std::vector<uint8_t> RecordOf(uint32_t Value) {
  std::vector<uint8_t> r(RecordSize, 0);
  for (int i = 0; i < RecordSize; ++i) r[static_cast<size_t>(i)] = static_cast<uint8_t>(Value * 7 + i);
  return r;
}

TKDRNavigationInfo Request(TKDRGetRecordMode Mode, int32_t Slot, uint8_t* Buffer, bool First = false,
                           bool Last = false) {
  TKDRNavigationInfo nav;
  nav.GetRecordMode = Mode;
  nav.RecordID = {Slot, 0};
  nav.RecordBuffer = Buffer;
  nav.FirstPosition = First;
  nav.LastPosition = Last;
  return nav;
}

// The store with a model: slot -> the value stored there.
struct Fixture {
  explicit Fixture(int32_t AllocBy = 5) : Records(RecordSize, AllocBy) {}
  int32_t Add(uint32_t Value) {
    TKDRPageItemID id;
    const auto r = RecordOf(Value);
    EXPECT_TRUE(Records.AddRecord(0, r.data(), id));
    EXPECT_EQ(id.PageItemNo, 0);
    Model[id.PageNo] = Value;
    return id.PageNo;
  }
  void Delete(int32_t Slot) {
    // DeleteRecord moves the ID back when the last slot goes; the change stays in this local copy,
    // and the model drops the slot that was asked for.
    TKDRPageItemID id{Slot, 0};
    EXPECT_TRUE(Records.DeleteRecord(0, id));
    Model.erase(Slot);
  }
  TKDRMemoryRecordManager Records;
  std::map<int32_t, uint32_t> Model;
};

// Reads the whole store in both directions, then checks the record numbers and the answer for each
// single slot. The map is ordered, so its keys are the slots in the order the store must give
// them. A failed ASSERT leaves only this function, and the calling test goes on.
void ExpectMatchesModel(TKDRMemoryRecordManager& Records, const std::map<int32_t, uint32_t>& Model) {
  ASSERT_EQ(Records.GetRecordCount(), static_cast<int64_t>(Model.size()));
  std::vector<int32_t> slots;
  for (const auto& [slot, value] : Model) slots.push_back(slot);
  std::vector<uint8_t> buffer(RecordSize);
  // Forward from before the first record, backward from after the last.
  TKDRNavigationInfo nav = Request(grmNext, 0, buffer.data(), true);
  for (int32_t slot : slots) {
    Records.GetRecordBuffer(0, nav);
    ASSERT_EQ(nav.GetRecordResult, grrOK);
    ASSERT_EQ(nav.RecordID.PageNo, slot);
    ASSERT_EQ(buffer, RecordOf(Model.at(slot)));
  }
  Records.GetRecordBuffer(0, nav);
  ASSERT_EQ(nav.GetRecordResult, grrEOF);
  nav = Request(grmPrior, 0, buffer.data(), false, true);
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    Records.GetRecordBuffer(0, nav);
    ASSERT_EQ(nav.GetRecordResult, grrOK);
    ASSERT_EQ(nav.RecordID.PageNo, *it);
  }
  Records.GetRecordBuffer(0, nav);
  ASSERT_EQ(nav.GetRecordResult, slots.empty() ? grrEOF : grrBOF);
  // Record numbers both ways, and the current record of every slot.
  for (size_t k = 0; k < slots.size(); ++k) {
    ASSERT_EQ(Records.GetSlotNoByRecNo(static_cast<int64_t>(k) + 1), slots[k]);
    ASSERT_EQ(Records.GetRecNoBySlotNo(slots[k]), static_cast<int64_t>(k) + 1);
    // The approximate number is an estimate from the slot's place between the bounds, so only its
    // range is checked.
    const int64_t approx = Records.GetApproximateRecNo(0, {slots[k], 0});
    ASSERT_GE(approx, 1);
    ASSERT_LE(approx, static_cast<int64_t>(slots.size()));
  }
  ASSERT_EQ(Records.GetSlotNoByRecNo(0), -1);
  ASSERT_EQ(Records.GetSlotNoByRecNo(static_cast<int64_t>(slots.size()) + 1), -1);
  // Slot -1 and the slot after the last are tried as well. upper_bound finds the first live slot
  // above s, whether or not s itself is live.
  for (int32_t s = -1; s <= Records.GetLastRecordID() + 1; ++s) {
    TKDRNavigationInfo current = Request(grmCurrent, s, buffer.data());
    Records.GetRecordBuffer(0, current);
    ASSERT_EQ(current.GetRecordResult == grrOK, Model.count(s) == 1) << s;
    TKDRNavigationInfo next = Request(grmNext, s, buffer.data());
    Records.GetRecordBuffer(0, next);
    const auto after = Model.upper_bound(s);
    ASSERT_EQ(next.GetRecordResult == grrOK, after != Model.end()) << s;
    if (after != Model.end()) {
      ASSERT_EQ(next.RecordID.PageNo, after->first);
    }
  }
}

TEST(MemoryRecordManager, ZeroRecordSizeIsRefusedOutsideDesignMode) {
  try {
    TKDRMemoryRecordManager records(0, 10);
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 10011);
  }
  // Reset below, since the setting outlives this test and would let later code in the same run
  // accept a size of 0.
  KDRDesignMode = true;
  EXPECT_NO_THROW(TKDRMemoryRecordManager(0, 10));
  KDRDesignMode = false;
}

TEST(MemoryRecordManager, ARefusedRecordKeepsTheErrorThatRefusedIt) {
  // Four records of 1 GiB are more than one block holds: the memory manager
  // refuses the block, and the record manager answers false with that error.
  TKDRMemoryRecordManager records(1 << 30, 4);
  // Eight bytes are enough although the record size is 1 GiB, because the allocation fails before
  // anything is copied from here.
  const uint8_t record[8] = {};
  TKDRPageItemID id;
  EXPECT_FALSE(records.AddRecord(0, record, id));
  ASSERT_TRUE(records.GetFailureReason());
  try {
    std::rethrow_exception(records.GetFailureReason());
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 30004);
  }
  // A plain no keeps no reason.
  EXPECT_FALSE(records.UpdateRecord(0, record, {7, 0}));
  // Slot 7 is not live in an empty store, so the update is a plain refusal; it also clears the
  // reason left by the add.
  EXPECT_FALSE(records.GetFailureReason());
}

TEST(MemoryRecordManager, EmptyTableAnswersEOFForEveryMode) {
  Fixture f;
  std::vector<uint8_t> buffer(RecordSize);
  for (TKDRGetRecordMode mode : {grmCurrent, grmNext, grmPrior}) {
    TKDRNavigationInfo nav = Request(mode, 0, buffer.data());
    f.Records.GetRecordBuffer(0, nav);
    EXPECT_EQ(nav.GetRecordResult, grrEOF);
  }
}

TEST(MemoryRecordManager, DeletingTheLastRecordThenAddingUsesSlotZero) {
  Fixture f;
  for (uint32_t v = 0; v < 3; ++v) f.Add(v);
  // Deleting 0 moves the first bound to 1, deleting 2 moves the last bound to 1, and deleting 1
  // empties the store, which sets both to 0.
  f.Delete(0);
  f.Delete(2);
  f.Delete(1);
  EXPECT_EQ(f.Add(9), 0);
  EXPECT_EQ(f.Add(10), 1);
  ExpectMatchesModel(f.Records, f.Model);
}

TEST(MemoryRecordManager, RecordNumbersSkipDeletedSlots) {
  Fixture f;
  for (uint32_t v = 0; v < 10; ++v) f.Add(v);
  f.Delete(3);
  // Records 1 to 3 are slots 0 to 2, and with slot 3 gone record 4 is slot 4.
  EXPECT_EQ(f.Records.GetSlotNoByRecNo(4), 4);
  EXPECT_EQ(f.Records.GetRecNoBySlotNo(4), 4);
  std::vector<uint8_t> buffer(RecordSize);
  TKDRNavigationInfo nav = Request(grmNext, 2, buffer.data());
  f.Records.GetRecordBuffer(0, nav);
  EXPECT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(nav.RecordID.PageNo, 4);

  Fixture g;
  for (uint32_t v = 0; v < 10; ++v) g.Add(v);
  // Slot 8 is the lowest bit of the second flag byte, so record 9 needs the whole first byte
  // counted and then one deleted bit skipped.
  g.Delete(8);
  EXPECT_EQ(g.Records.GetSlotNoByRecNo(9), 9);
}

TEST(MemoryRecordManager, DeletedOrOutsideRecordsAreNeitherChangedNorRemoved) {
  Fixture f;
  for (uint32_t v = 0; v < 4; ++v) f.Add(v);
  f.Delete(1);
  // Taken after the delete, so the four refused calls below must leave it as it is, and the one
  // update that succeeds adds 1.
  const int32_t state = f.Records.GetTableState();
  const auto r = RecordOf(77);
  EXPECT_FALSE(f.Records.UpdateRecord(0, r.data(), {1, 0}));
  EXPECT_FALSE(f.Records.UpdateRecord(0, r.data(), {4, 0}));
  TKDRPageItemID id{1, 0};
  EXPECT_FALSE(f.Records.DeleteRecord(0, id));
  id = {-1, 0};
  EXPECT_FALSE(f.Records.DeleteRecord(0, id));
  EXPECT_EQ(f.Records.GetTableState(), state);
  EXPECT_TRUE(f.Records.UpdateRecord(0, r.data(), {2, 0}));
  f.Model[2] = 77;
  EXPECT_EQ(f.Records.GetTableState(), state + 1);
  ExpectMatchesModel(f.Records, f.Model);
}

TEST(MemoryRecordManager, EmptyingChangesTheTableState) {
  Fixture f;
  for (uint32_t v = 0; v < 4; ++v) f.Add(v);
  const int32_t state = f.Records.GetTableState();
  f.Records.Empty(0);
  EXPECT_NE(f.Records.GetTableState(), state);
  EXPECT_EQ(f.Records.GetRecordCount(), 0);
  EXPECT_EQ(f.Records.GetAllocatedRecordCount(), 0);
  f.Model.clear();
  EXPECT_EQ(f.Add(5), 0);
  ExpectMatchesModel(f.Records, f.Model);
}

TEST(MemoryRecordManager, RandomChangesMatchTheModel) {
  std::mt19937 rng(7);
  // Seven slots a step do not line up with the eight flags of a byte, so growth also happens in
  // the middle of a flag byte.
  Fixture f(7);
  for (int step = 0; step < 600; ++step) {
    const unsigned op = rng() % 10;
    // An empty model always gets an add, which also keeps the modulo below from dividing by zero.
    // Otherwise about six in ten steps add, three delete and one updates.
    if (op < 6 || f.Model.empty()) {
      f.Add(rng());
    } else if (op < 9) {
      auto it = f.Model.begin();
      std::advance(it, static_cast<long>(rng() % f.Model.size()));
      f.Delete(it->first);
    } else {
      auto it = f.Model.begin();
      std::advance(it, static_cast<long>(rng() % f.Model.size()));
      const uint32_t v = rng();
      const auto r = RecordOf(v);
      ASSERT_TRUE(f.Records.UpdateRecord(0, r.data(), {it->first, 0}));
      it->second = v;
    }
    if (step % 50 == 0) ExpectMatchesModel(f.Records, f.Model);
  }
  ExpectMatchesModel(f.Records, f.Model);
  EXPECT_FALSE(f.Records.GetNoRecordsDeleted());
}

TEST(MemoryRecordManager, CompareRecordIDFollowsSlots) {
  // Only the IDs are compared, so an empty store will do.
  Fixture f;
  EXPECT_EQ(f.Records.CompareRecordID({3, 0}, {3, 0}), 0);
  EXPECT_EQ(f.Records.CompareRecordID({4, 0}, {3, 0}), 1);
  EXPECT_EQ(f.Records.CompareRecordID({2, 0}, {3, 0}), -1);
}

}  // namespace
}  // namespace kdr
