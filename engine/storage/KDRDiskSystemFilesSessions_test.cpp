// Tests of the session slots: IDs in the order of free slots, the limit,
// single-user access, counts, and slots held or left by other processes.
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/KDRDiskCatalogTestUtil.h"
#include "engine/storage/KDRDiskSystemFiles.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// Drives TKDRActiveSessionsFile over database files in temporary directories and checks which
// slots it hands out, counts and refuses. Slot n answers to a lock on byte n of the slot file,
// which is why a slot held in one process shows in another. The fixture tests start with an open
// file of four slots on page 2, while the others build their own database. Where a second process
// is needed, a child opens the same database with its own page manager, reports over a channel and
// then waits or exits.
constexpr int32_t SlotsPage = 2;

class SessionSlotsTest : public ::testing::Test {
protected:
  void SetUp() override {
    FName = FDir / "slots.kdr";
    testutil::CreateEmptyDatabase(FName, 4096, [](TKDRDiskPageManager& pm) {
      // Four bytes of chain data give four slots, few enough for a test to use them all up.
      testutil::WriteDirectChain(pm, {SlotsPage}, ptActiveSessionList, 4);
    });
    testutil::OpenShared(FPM, FName);
    FSlots.OpenFile(SlotsPage);
  }

  testutil::TempDir FDir;
  std::string FName;
  TKDRDiskPageManager FPM;
  // Holds the address of FPM, so it has to be declared after it: members are destroyed in reverse
  // order, and the slot object goes before its page manager.
  TKDRActiveSessionsFile FSlots{&FPM};
};

TEST_F(SessionSlotsTest, IdsRunThroughTheFreeSlotsThenTheLimit) {
  EXPECT_EQ(FSlots.GetMaxSessionCount(), 4);
  EXPECT_EQ(FSlots.GetStartPageNo(), SlotsPage);
  for (int32_t id = 0; id < 4; ++id) EXPECT_EQ(FSlots.MultiUserConnect(), id);
  std::string message;
  // Slots 0 to 3 are taken, so the fifth connect finds none and raises an error instead of
  // returning an ID.
  EXPECT_EQ(NativeErrorOf([&] { FSlots.MultiUserConnect(); }, &message), 20094);
  EXPECT_NE(message.find("Cannot connect session. Maximum connections quantity exceeded or database is open in "
                         "single-user mode"),
            std::string::npos);
  EXPECT_EQ(FSlots.GetDBFileConnectionsCount(), 4);
  FSlots.MultiUserDisconnect(1);
  EXPECT_EQ(FSlots.GetDBFileConnectionsCount(), 3);
  // Slot 1 is the one gap among 0, 2 and 3, and its ID is given out again.
  EXPECT_EQ(FSlots.MultiUserConnect(), 1);
  // A slot that is not taken cannot be freed.
  FSlots.MultiUserDisconnect(2);
  // The disconnect just before gave slot 2 back, so this second one meets a free slot. ID 7 below
  // lies outside 0..3 and ends in the same error.
  EXPECT_EQ(NativeErrorOf([&] { FSlots.MultiUserDisconnect(2); }), 20095);
  EXPECT_EQ(NativeErrorOf([&] { FSlots.MultiUserDisconnect(7); }), 20095);
  // The sessions-file lock is free again after every operation.
  EXPECT_FALSE(FPM.IsPageByteLocked(SlotsPage, 0));
}

TEST_F(SessionSlotsTest, SingleUserTakesEverySlotOnlyWhenAllAreFree) {
  const int32_t id = FSlots.MultiUserConnect();
  // One taken slot out of four is enough for a refusal, which comes back as false and not as an
  // exception.
  EXPECT_FALSE(FSlots.SingleUserConnect());
  FSlots.MultiUserDisconnect(id);
  EXPECT_TRUE(FSlots.SingleUserConnect());
  // Single-user access shows in the count as all four slots, so a later connect fails just as it
  // does when four sessions are connected.
  EXPECT_EQ(FSlots.GetDBFileConnectionsCount(), 4);
  EXPECT_EQ(NativeErrorOf([&] { FSlots.MultiUserConnect(); }), 20094);
  FSlots.SingleUserDisconnect();
  EXPECT_EQ(FSlots.GetDBFileConnectionsCount(), 0);
}

TEST(SessionSlotsSingleUser, ConnectOutsideMultiUserModeIsZeroAndTakesNothing) {
  testutil::TempDir dir;
  const std::string name = dir / "single.kdr";
  testutil::CreateEmptyDatabase(name, 4096, [](TKDRDiskPageManager& pm) {
    testutil::WriteDirectChain(pm, {SlotsPage}, ptActiveSessionList, 4);
  });
  TKDRDiskPageManager pm;
  testutil::OpenShared(pm, name, false);
  TKDRActiveSessionsFile slots(&pm);
  slots.OpenFile(SlotsPage);
  EXPECT_EQ(slots.MultiUserConnect(), 0);
  // The same ID 0 comes back a second time because no slot was marked by the first call; the count
  // of 0 confirms it.
  EXPECT_EQ(slots.MultiUserConnect(), 0);
  EXPECT_EQ(slots.GetDBFileConnectionsCount(), 0);
  // Must not raise, although slot 0 was not taken. In multi-user mode the same call on a free slot
  // gives 20095.
  slots.MultiUserDisconnect(0);
}

TEST(SessionSlotsCreated, NewSlotFileHasItsSlotCount) {
  testutil::TempDir dir;
  TKDRDiskPageManager pm;
  pm.CreateAndOpenDatabase(dir / "created.kdr", testutil::NoPassword, 4096, 8);
  TKDRActiveSessionsFile slots(&pm);
  // CreateFile only returns the first page of the new slot file. The caller has to keep that
  // number and pass it to OpenFile.
  const int32_t start = slots.CreateFile(500);
  EXPECT_EQ(slots.GetStartPageNo(), -1);  // the object stays without a file
  pm.ApplyChanges(-2);
  slots.OpenFile(start);
  EXPECT_EQ(slots.GetMaxSessionCount(), 500);
  EXPECT_EQ(slots.GetStartPageNo(), start);
}

TEST(SessionSlotsClosed, OperationsFailAsOnAClosedFile) {
  TKDRDiskPageManager pm;
  TKDRActiveSessionsFile slots(&pm);
  EXPECT_EQ(slots.GetStartPageNo(), -1);
  EXPECT_EQ(NativeErrorOf([&] { slots.SingleUserConnect(); }), 20156);
  EXPECT_EQ(NativeErrorOf([&] { slots.GetDBFileConnectionsCount(); }), 20156);
}

TEST_F(SessionSlotsTest, SlotsOfAnotherProcessCountAndAKilledProcessFreesThem) {
  testutil::TChildProcess child([&](testutil::TChildProcess::Channel& ch) {
    TKDRDiskPageManager pm;
    testutil::OpenShared(pm, FName);
    TKDRActiveSessionsFile slots(&pm);
    slots.OpenFile(SlotsPage);
    const int32_t first = slots.MultiUserConnect();
    const int32_t second = slots.MultiUserConnect();
    // Sent after both connects, so once the parent has received the message it knows that slots 0
    // and 1 are held.
    ch.Send(std::to_string(first) + " " + std::to_string(second));
    ch.Receive(60000);  // killed while waiting
    return 0;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Receive(), "0 1");

  // Slots 0 and 1 belong to the child, so the first free one for this process is 2, and the count
  // covers both processes.
  EXPECT_EQ(FSlots.MultiUserConnect(), 2);
  EXPECT_EQ(FSlots.GetDBFileConnectionsCount(), 3);
  EXPECT_FALSE(FSlots.SingleUserConnect());

  child.Kill();
  // Of the three slots only this process's slot 2 is left. The child did not disconnect; its slots
  // came free with the end of the process.
  EXPECT_EQ(FSlots.GetDBFileConnectionsCount(), 1);
  EXPECT_EQ(FSlots.MultiUserConnect(), 0);
  EXPECT_EQ(FSlots.MultiUserConnect(), 1);
  // Slots 0 and 1 were reused and 2 is still held here, so the search passes over it and ends at
  // 3.
  EXPECT_EQ(FSlots.MultiUserConnect(), 3);
}

TEST_F(SessionSlotsTest, SingleUserHolderShutsOutAnotherProcess) {
  // Taken before the child starts, so the child finds all four slots held from its first call on.
  ASSERT_TRUE(FSlots.SingleUserConnect());
  testutil::TChildProcess child([&](testutil::TChildProcess::Channel& ch) {
    TKDRDiskPageManager pm;
    testutil::OpenShared(pm, FName);
    TKDRActiveSessionsFile slots(&pm);
    slots.OpenFile(SlotsPage);
    const bool single = slots.SingleUserConnect();
    const int32_t count = slots.GetDBFileConnectionsCount();
    const int32_t code = NativeErrorOf([&] { slots.MultiUserConnect(); });
    ch.Send(std::string(single ? "single" : "refused") + " " + std::to_string(count) + " " + std::to_string(code));
    return 0;
  });
  ASSERT_TRUE(child.Started());
  // Refused single-user access, four slots counted and 20094 on connecting: the child sees the
  // parent's locks in all three operations.
  EXPECT_EQ(child.Receive(), "refused 4 20094");
  EXPECT_EQ(child.Wait(), 0);
}

// With more slots than one page holds, single-user access takes the slots
// of every page or none: a slot on the second page held by another process
// refuses it and leaves no slot of the first page taken, and once it is
// free every slot is taken and given back.
TEST(SessionSlotsAcrossPages, SingleUserTakesTheSlotsOfEveryPageOrNone) {
  testutil::TempDir dir;
  const std::string name = dir / "many.kdr";
  int32_t start = -1;
  {
    TKDRDiskPageManager pm;
    pm.CreateAndOpenDatabase(name, testutil::NoPassword, 4096, 8);
    TKDRActiveSessionsFile slots(&pm);
    // A 4096-byte page carries 4056 data bytes after its 40-byte header, so slots 0..4055 lie on
    // the first page and 4056..4999 on the second.
    start = slots.CreateFile(5000);
    pm.ApplyChanges(-2);
  }
  TKDRDiskPageManager pm;
  testutil::OpenShared(pm, name);
  TKDRActiveSessionsFile slots(&pm);
  slots.OpenFile(start);
  ASSERT_EQ(slots.GetMaxSessionCount(), 5000);
  auto holdSlot = [&](int32_t Slot) {
    return testutil::TChildProcess([&name, start, Slot](testutil::TChildProcess::Channel& ch) {
      TKDRDiskPageManager other;
      testutil::OpenShared(other, name);
      // Locks the byte directly, since MultiUserConnect would take the first free slot and could
      // not be aimed at a chosen one.
      TKDRInternalDBDirectAccessFile file(&other, ptActiveSessionList);
      file.OpenFile(start);
      ch.Send(file.LockByte(Slot) ? "held" : "refused");
      ch.Receive(60000);  // killed while waiting
      return 0;
    });
  };
  {
    // Slot 4500 is byte 444 of the second page, so the first page has no obstacle and the refusal
    // must come from the second.
    testutil::TChildProcess child = holdSlot(4500);
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Receive(), "held");
    EXPECT_FALSE(slots.SingleUserConnect());
    // The one slot counted is the child's. Had the first page's 4056 slots stayed taken, the count
    // would be 4057.
    EXPECT_EQ(slots.GetDBFileConnectionsCount(), 1);
    child.Kill();
  }
  ASSERT_TRUE(slots.SingleUserConnect());
  EXPECT_EQ(slots.GetDBFileConnectionsCount(), 5000);
  // The first and last slot of each page, where a wrong page boundary would show.
  for (int32_t slot : {0, 4055, 4056, 4999}) {
    testutil::TChildProcess child = holdSlot(slot);
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Receive(), "refused") << slot;
    // The child waits in Receive after a refusal too, so it is ended here and not left to its
    // timeout.
    child.Kill();
  }
  slots.SingleUserDisconnect();
  EXPECT_EQ(slots.GetDBFileConnectionsCount(), 0);
  EXPECT_TRUE(slots.SingleUserConnect());
  slots.SingleUserDisconnect();
}

}  // namespace
}  // namespace kdr
