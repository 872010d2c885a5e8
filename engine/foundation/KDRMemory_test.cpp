/*
 * Exercises the memory manager, the owning block holder and the overlap-safe move through their
 * public calls, and checks block framing by reading raw bytes around the data. Failures are
 * observed through NativeErrorOf, which gives the error number raised by the call and, on request,
 * its text. Tests of manager rules build their own manager, so its total starts at 0 and can be
 * compared exactly. Tests that go through the process-wide instance compare against a total taken
 * at their start, because other code may hold live blocks there.
 */
#include "engine/foundation/KDRMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// Steps back over the 9 header bytes (4 size, 1 method, 4 head guard); meaningful only for a data
// pointer that a manager returned.
const uint8_t* RawOf(const void* data) { return static_cast<const uint8_t*>(data) - 9; }

TEST(KDRMemoryManager, FramesBlockAsLaidOut) {
  TKDRMemoryManager mm;
  void* p = mm.GetMem(5);
  const uint8_t* raw = RawOf(p);
  // The size 5 and the guard 0xACCACCAC are stored low byte first, hence 5, 0, 0, 0 and AC, CC,
  // CA, AC, with the method byte 0 between them.
  const uint8_t expectedHead[] = {5, 0, 0, 0, 0, 0xAC, 0xCC, 0xCA, 0xAC};
  EXPECT_EQ(std::memcmp(raw, expectedHead, sizeof expectedHead), 0);
  const uint8_t expectedTail[] = {0xCE, 0xAC, 0xCE, 0xAC};
  EXPECT_EQ(std::memcmp(raw + 9 + 5, expectedTail, sizeof expectedTail), 0);
  // The total counts data bytes only: 5, not the 18 bytes that include the 13 of framing.
  EXPECT_EQ(mm.GetTotalMemAllocated(), 5);
  mm.FreeAndNillMem(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 0);
}

TEST(KDRMemoryManager, AllocMemZeroesAndSizeIsReported) {
  TKDRMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.AllocMem(37));
  for (int i = 0; i < 37; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(mm.GetMemoryBufferSize(p), 37);
  EXPECT_EQ(mm.GetMemoryBufferSize(nullptr), 0);
  mm.FreeMem(p);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 0);
}

TEST(KDRMemoryManager, OverrunIsReportedAfterTheBlockIsFreed) {
  TKDRMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(1));
  p[1] = 0;  // one byte past the data, into the tail guard
  std::string message;
  // The typed overload works on a void* copy and, on an exception, writes that copy back before
  // rethrowing. That is how p comes out null although the call raised.
  EXPECT_EQ(NativeErrorOf([&] { mm.FreeAndNillMem(p); }, &message), 30137);
  EXPECT_EQ(message, "Memory overrun detected - Native error: 30137");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 0);
}

TEST(KDRMemoryManager, DamagedSizeFieldIsAnOverrunAndTotalStaysExact) {
  TKDRMemoryManager mm;
  void* p = mm.GetMem(16);
  // The total must fall by the 16 bytes registered at allocation, not by what the header says.
  // Subtracting the damaged value would leave 16 - 200 = -184.
  const_cast<uint8_t*>(RawOf(p))[0] = 200;  // header now claims 200 bytes
  EXPECT_EQ(NativeErrorOf([&] { mm.FreeAndNillMem(p); }), 30137);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 0);
}

TEST(KDRMemoryManager, ForeignPointersAreRefusedWithoutTouchingThem) {
  TKDRMemoryManager mm;
  TKDRMemoryManager other;
  void* own = mm.GetMem(32);
  void* heap = std::malloc(4);  // reading 9 bytes before it would leave its allocation
  void* otherBlock = other.GetMem(8);
  int onStack = 0;
  // Four ways to be foreign: a heap block of another allocator, an address inside an own block, a
  // live block of another manager, and a stack variable. The error number tells which operation
  // refused it: 30001 for freeing, 30002 for resizing, 30005 for asking the size.
  void* foreign[] = {heap, static_cast<uint8_t*>(own) + 1, otherBlock, &onStack};
  for (void* f : foreign) {
    void* var = f;
    EXPECT_EQ(NativeErrorOf([&] { mm.FreeAndNillMem(var); }), 30001);
    EXPECT_EQ(var, f) << "the variable is left as it was";
    EXPECT_EQ(NativeErrorOf([&] { mm.FreeMem(f); }), 30001);
    EXPECT_EQ(NativeErrorOf([&] { mm.ReallocMem(var, 8, false); }), 30002);
    EXPECT_EQ(var, f);
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { mm.GetMemoryBufferSize(f); }, &message), 30005);
    EXPECT_EQ(message, "Invalid pointer - Native error: 30005");
  }
  EXPECT_EQ(mm.GetTotalMemAllocated(), 32);
  EXPECT_EQ(other.GetTotalMemAllocated(), 8);
  std::free(heap);
  other.FreeMem(otherBlock);
  // Nothing may be allocated from mm between this free and the repeated one: blocks are recognised
  // by address, so a new block at the same address would make the old pointer valid again.
  mm.FreeMem(own);
  // A second free of the same block is a foreign pointer too.
  EXPECT_EQ(NativeErrorOf([&] { mm.FreeMem(own); }), 30001);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 0);
}

TEST(KDRMemoryManager, ManyLiveBlocksStayKnownWhileOthersAreFreed) {
  TKDRMemoryManager mm;
  std::vector<void*> blocks;
  // Sizes cycle through 1 to 50, so a lookup that returns a neighbour's entry is likely to show a
  // wrong size. The registry starts without slots and has to grow while these blocks are live.
  for (int i = 0; i < 3000; ++i) blocks.push_back(mm.GetMem(1 + i % 50));
  std::vector<size_t> order(blocks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::vector<bool> freed(blocks.size(), false);
  // Freeing 1500 blocks in shuffled order opens gaps all over the open-addressing table. Entries
  // that were placed past a now empty slot must still be found by the checks below.
  for (size_t k = 0; k < order.size() / 2; ++k) {
    mm.FreeMem(blocks[order[k]]);
    freed[order[k]] = true;
  }
  int64_t expected = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (freed[i]) {
      EXPECT_EQ(NativeErrorOf([&] { mm.FreeMem(blocks[i]); }), 30001) << i;
    } else {
      ASSERT_EQ(mm.GetMemoryBufferSize(blocks[i]), static_cast<int64_t>(1 + i % 50)) << i;
      expected += 1 + i % 50;
    }
  }
  EXPECT_EQ(mm.GetTotalMemAllocated(), expected);
  for (size_t i = 0; i < blocks.size(); ++i)
    if (!freed[i]) mm.FreeMem(blocks[i]);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 0);
}

TEST(KDRMemoryManager, DamagedHeadGuardFreesNothing) {
  TKDRMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(4));
  // This is the last byte of the head guard, at raw offset 8. It is kept because the block can be
  // freed only once the guard is whole again.
  const uint8_t saved = p[-1];
  p[-1] = 0;  // a write just before the data
  void* var = p;
  EXPECT_EQ(NativeErrorOf([&] { mm.FreeAndNillMem(var); }), 30001);
  EXPECT_EQ(var, p);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 4);
  p[-1] = saved;
  mm.FreeAndNillMem(var);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 0);
}

TEST(KDRMemoryManager, ZeroBytesAreRefused) {
  TKDRMemoryManager mm;
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { mm.GetMem(0); }, &message), 30286);
  EXPECT_EQ(message, "Cannot allocate 0 bytes - Native error: 30286");
  EXPECT_EQ(NativeErrorOf([&] { mm.AllocMem(0); }), 30286);
  void* p = mm.GetMem(3);
  void* var = p;
  // Resizing to 0 is not a way to free: the request is refused before the old block is given up,
  // so p stays live and still has to be freed.
  EXPECT_EQ(NativeErrorOf([&] { mm.ReallocMem(var, 0, true); }), 30286);
  EXPECT_EQ(var, p);
  mm.FreeMem(p);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 0);
}

TEST(KDRMemoryManager, RequestsBeyondTheSizeFieldAreRefused) {
  TKDRMemoryManager mm;
  TKDRMemoryManager limited(int64_t(8) << 30);  // a limit above the block size
  for (TKDRMemoryManager* m : {&mm, &limited}) {
    // The first size is one above the maximum; the second, 2^32 + 1, would shrink to 1 if cut to
    // 32 bits; the negative ones must not pass as small. The message names the block maximum even
    // for the manager with the 8 GiB limit.
    for (int64_t size : {int64_t(2147483648), int64_t(4294967297), int64_t(-1), INT64_MIN}) {
      std::string message;
      EXPECT_EQ(NativeErrorOf([&] { m->GetMem(size); }, &message), 30004) << size;
      EXPECT_EQ(message, "Memory limit exceeded (Limit = 2147483647 bytes) - Native error: 30004");
    }
    EXPECT_EQ(m->GetTotalMemAllocated(), 0);
  }
}

TEST(KDRMemoryManager, LimitAllowsExactlyTheLimit) {
  TKDRMemoryManager mm(100);
  EXPECT_EQ(mm.GetMaxMemorySize(), 100);
  void* a = mm.GetMem(60);
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { mm.GetMem(60); }, &message), 30004);
  EXPECT_EQ(message, "Memory limit exceeded (Limit = 100 bytes) - Native error: 30004");
  // Adding this size to the 60 live bytes would overflow a signed 64-bit sum, and a wrapped
  // negative result would look as if it were within the limit.
  EXPECT_EQ(NativeErrorOf([&] { mm.GetMem(INT64_MAX); }), 30004);
  void* b = mm.GetMem(40);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 100);
  mm.FreeMem(b);
  // While resizing, the old and the new block both count.
  void* var = a;
  // 60 + 50 = 110 exceeds 100 although the final total would be only 50. Resizing to 40 passes,
  // since 60 + 40 = 100, and leaves 40 once the old block is gone.
  EXPECT_EQ(NativeErrorOf([&] { mm.ReallocMem(var, 50, false); }), 30004);
  EXPECT_EQ(var, a);
  mm.ReallocMem(var, 40, false);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 40);
  mm.FreeMem(var);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 0);
}

// The limit the program sets holds from then on, also below the total
// already live, and is taken away again by 0.
TEST(KDRMemoryManager, LimitSetLaterAppliesToTheNextRequests) {
  TKDRMemoryManager mm;
  void* a = mm.GetMem(500);
  mm.SetMaxMemorySize(700);
  EXPECT_EQ(mm.GetMaxMemorySize(), 700);
  // 500 + 201 = 701 is one byte over; the 200 requested next reach 700 exactly.
  EXPECT_EQ(NativeErrorOf([&] { mm.GetMem(201); }), 30004);
  void* b = mm.GetMem(200);
  mm.SetMaxMemorySize(100);
  EXPECT_EQ(NativeErrorOf([&] { mm.GetMem(1); }), 30004);
  // The cap is the limit itself, not what remains of it: 100 is reported while 700 bytes are live
  // and every request is refused.
  EXPECT_EQ(mm.GetFreeMemorySize(), 100);
  mm.FreeMem(b);
  mm.FreeMem(a);
  void* c = mm.GetMem(100);
  mm.SetMaxMemorySize(0);
  void* d = mm.GetMem(100000);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 100100);
  mm.FreeMem(c);
  mm.FreeMem(d);
  mm.SetMaxMemorySize(-5);
  EXPECT_EQ(mm.GetMaxMemorySize(), 0);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 0);
}

TEST(KDRMemoryManager, ReallocKeepsDataAndClearsTailOnRequest) {
  TKDRMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(10));
  for (int i = 0; i < 10; ++i) p[i] = static_cast<uint8_t>(i + 1);
  mm.ReallocMemAndClearTail(p, 20);
  ASSERT_EQ(mm.GetMemoryBufferSize(p), 20);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], i + 1);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(p[i], 0);
  // Marks the tail with a non-zero pattern before shrinking, so the kept part is told apart from
  // what is dropped.
  for (int i = 10; i < 20; ++i) p[i] = 0x55;
  mm.ReallocMem(p, 10, false);
  ASSERT_EQ(mm.GetMemoryBufferSize(p), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], i + 1);
  mm.ReallocMem(p, 12, false);  // grown tail left undefined
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], i + 1);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 12);
  mm.FreeAndNillMem(p);
  EXPECT_EQ(p, nullptr);
}

TEST(KDRMemoryManager, ReallocOfOverrunBlockHandsOverTheNewBlock) {
  TKDRMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(4));
  std::memcpy(p, "abcd", 4);
  p[4] = 'X';
  uint8_t* var = p;
  // The new block is filled before the old one is freed and its guard checked, so the error
  // arrives when the move is already done. The caller must go on with var, since p is dangling;
  // the total of 8 shows that the old 4 bytes were released.
  EXPECT_EQ(NativeErrorOf([&] { mm.ReallocMem(var, 8, false); }), 30137);
  ASSERT_NE(var, p);
  EXPECT_EQ(std::memcmp(var, "abcd", 4), 0);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 8);
  mm.FreeAndNillMem(var);
}

TEST(KDRMemoryManager, FreeMemorySizeIsCappedByTheLimit) {
  TKDRMemoryManager unlimited;
  EXPECT_GT(unlimited.GetFreeMemorySize(), 0);
  TKDRMemoryManager limited(1000);
  EXPECT_EQ(limited.GetFreeMemorySize(), 1000);
}

TEST(KDRMemoryManager, TotalStaysExactUnderConcurrentUse) {
  TKDRMemoryManager mm;
  constexpr int Threads = 8;
  // Both vectors get their full size before a thread starts, and each thread writes only to its
  // own element, so the manager is the only shared state that needs a lock.
  std::vector<std::vector<void*>> kept(Threads);
  std::vector<int64_t> keptBytes(Threads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      std::vector<void*> live;
      for (int i = 0; i < 4000; ++i) {
        // About a third of the steps touch an existing block, half of them resizing it and half
        // freeing it; the rest allocate, so the live set keeps growing. Seeding by thread number
        // repeats each thread's choices, though not the interleaving.
        if (!live.empty() && rng() % 3 == 0) {
          size_t k = rng() % live.size();
          if (rng() % 2)
            mm.ReallocMem(live[k], 1 + rng() % 300, rng() % 2);
          else {
            mm.FreeAndNillMem(live[k]);
            live.erase(live.begin() + static_cast<ptrdiff_t>(k));
          }
        } else {
          live.push_back(mm.GetMem(1 + rng() % 300));
        }
      }
      for (void* p : live) keptBytes[t] += mm.GetMemoryBufferSize(p);
      kept[t] = std::move(live);
    });
  for (auto& th : threads) th.join();
  int64_t expected = 0;
  for (int64_t b : keptBytes) expected += b;
  EXPECT_EQ(mm.GetTotalMemAllocated(), expected);
  for (auto& live : kept)
    for (void* p : live) mm.FreeMem(p);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 0);
}

TEST(KDRMemoryManager, LimitHoldsExactlyUnderConcurrentRequests) {
  TKDRMemoryManager mm(1000);
  std::atomic<int> granted{0};
  std::vector<std::vector<void*>> kept(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        try {
          kept[t].push_back(mm.GetMem(100));
          ++granted;
        } catch (const EKDRException& e) {
          EXPECT_EQ(e.NativeError, 30004);
        }
      }
    });
  for (auto& th : threads) th.join();
  // 160 requests of 100 bytes compete for 1000, and none is freed meanwhile, so exactly 10
  // succeed. Checking the limit and adding to the total must be one step under the lock: two
  // threads that both saw 900 would otherwise reach 1100.
  EXPECT_EQ(granted.load(), 10);
  EXPECT_EQ(mm.GetTotalMemAllocated(), 1000);
  for (auto& live : kept)
    for (void* p : live) mm.FreeMem(p);
}

TEST(KDRMemoryManager, ProcessWideInstanceIsOneUnlimitedManager) {
  EXPECT_EQ(&*KDRMemoryManager, KDRMemoryManager.operator->());
  EXPECT_EQ(KDRMemoryManager->GetMaxMemorySize(), 0);
  const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
  void* p = KDRMemoryManager->AllocMem(64);
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before + 64);
  KDRMemoryManager->FreeAndNillMem(p);
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before);
}

TEST(KDRMemBlock, FreesItsBlockOnceWhereverOwnershipEnds) {
  const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
  {
    auto zeroed = TKDRMemBlock<uint8_t>::Zeroed(16);
    EXPECT_TRUE(std::all_of(zeroed.Get(), zeroed.Get() + 16, [](uint8_t b) { return b == 0; }));
    TKDRMemBlock<uint8_t> moved(std::move(zeroed));
    EXPECT_FALSE(zeroed);
    auto other = TKDRMemBlock<uint8_t>::Uninitialized(8);
    other = std::move(moved);  // frees the 8 bytes, takes the 16
    EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before + 16);
    // Release only empties the holder; the 16 bytes stay live and belong to this pointer until
    // Reset hands them back. Without that, the block would leak and the final total would be 16
    // too high.
    uint8_t* released = other.Release();
    EXPECT_FALSE(other);
    other.Reset(released);
  }
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before);
}

TEST(KDRMemBlock, ExplicitFreeReportsAnOverrunAndStillFrees) {
  const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
  auto block = TKDRMemBlock<uint8_t>::Uninitialized(4);
  block.Get()[4] = 0;  // the first byte of the tail guard
  // Free passes the holder's own pointer by reference, so it is null by the time the error arrives
  // and the destructor does not free the block a second time.
  EXPECT_EQ(NativeErrorOf([&] { block.Free(); }), 30137);
  EXPECT_FALSE(block);
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before);
  block.Free();  // an empty holder frees nothing
}

TEST(KDRMoveMemory, MatchesACopyThroughATemporaryBuffer) {
  // Negative and positive distances cover overlap on either side. With distance 3 and count 10,
  // bytes 15 to 24 go to 18 to 27, and a plain ascending copy would overwrite byte 18 before
  // reading it.
  for (int distance = -6; distance <= 6; ++distance) {
    for (int count : {0, 1, 3, 10}) {
      uint8_t buf[40], expected[40];
      // The 40 values are all distinct, so a misplaced byte shows. Moves touch at most indexes 9
      // to 30, and comparing the whole buffer also catches writes outside the target range.
      for (int i = 0; i < 40; ++i) buf[i] = expected[i] = static_cast<uint8_t>(i * 7 + 1);
      uint8_t tmp[40];
      std::memcpy(tmp, expected + 15, static_cast<size_t>(count));
      std::memcpy(expected + 15 + distance, tmp, static_cast<size_t>(count));
      KDRMoveMemory(buf + 15, buf + 15 + distance, count);
      EXPECT_EQ(std::memcmp(buf, expected, sizeof buf), 0) << "distance " << distance << " count " << count;
    }
  }
}

}  // namespace
}  // namespace kdr
