// Tests of the local cursor's lock protocol between two processes on one
// multi-user file: a record the other process is editing, a record it changed
// or deleted since it was read, a post that breaks a constraint keeping its
// record lock until it is cancelled, and a table the other process holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/dataset/KDRDefinitionConverters.h"
#include "engine/dataset/KDRLocalEngineCursor.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRDiskLocks.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"

namespace kdr {
namespace {

using localtest::TFileSession;
using localtest::TTableCursor;
using twoprocess::FinishPartner;
using twoprocess::StartChild;
using twoprocess::TBarrier;

constexpr int32_t IdxField = 0, NameField = 1;

// One process's side: its session and cursor on the notes table, and the
// meeting with the other process.
struct TSide {
  TTableCursor& Cursor;
  std::function<void()> Meet;
};
using TSideBody = std::function<void(TSide&)>;

struct CursorLocks : ::testing::Test {
  testutil::TempDir dir;
  std::string file = dir / "shared.qbx";

  // A multi-user file with the notes table (Idx with its primary key, Name)
  // and the records 1, 2 and 3.
  void SetUp() override {
    localtest::StartEngine();
    TFileSession session(file, true, {}, 1024);
    session.CreateDatabase();
    session.SetConnected(true);
    TKDRFieldDefs fields;
    localtest::AddFieldDef(fields, "Idx", aftInteger);
    localtest::AddFieldDef(fields, "Name", aftWideString, 20);
    TKDRIndexDefs indexes;
    localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
    TKDRConstraintDefs constraints;
    KDRAddConstraintDefFromIndexDef(*indexes.GetIndexDef(0), constraints);
    TTableCursor c(&session, "notes");
    c.CreateTable(&fields, &indexes, &constraints);
    c.Open();
    for (int32_t k = 1; k <= 3; ++k) {
      c.NewRecord();
      c.SetInt(IdxField, k);
      c.SetWide(NameField, u"first");
      ASSERT_TRUE(c.Post(true));
    }
  }

  // Runs Child in another process and Parent here, each with its own
  // multi-user session and cursor, positioned on record 1.
  void RunPair(const TSideBody& Child, const TSideBody& Parent) {
    TBarrier barrier;
    auto side = [&](bool InChild, const TSideBody& Body) {
      TFileSession session(file, true);
      session.SetConnected(true);
      TTableCursor c(&session, "notes");
      c.Open();
      c.UseIndex("Primary");
      ASSERT_TRUE(c.FindInt(IdxField, 1));
      TSide s{c, [&] { barrier.Meet(InChild); }};
      Body(s);
    };
    const pid_t pid = StartChild([&] {
      barrier.TakeSide(true);
      side(true, Child);
    });
    barrier.TakeSide(false);
    try {
      side(false, Parent);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "this process failed: " << e.what();
    }
    FinishPartner(pid);
  }
};

TEST_F(CursorLocks, ARecordTheOtherProcessEditsIsLockedUntilItCancels) {
  RunPair(
      [](TSide& s) {
        EXPECT_TRUE(s.Cursor.Edit());
        s.Meet();  // holding the record
        s.Meet();  // the other tried
        s.Cursor.Cancel(false);
        s.Meet();  // released
      },
      [](TSide& s) {
        s.Meet();
        EXPECT_FALSE(s.Cursor.Edit());
        EXPECT_EQ(s.Cursor.FErrorCode, -12);
        EXPECT_FALSE(s.Cursor.Delete());
        EXPECT_EQ(s.Cursor.FErrorCode, -12);
        s.Meet();
        s.Meet();
        EXPECT_TRUE(s.Cursor.Edit());
        s.Cursor.Cancel(false);
      });
}

TEST_F(CursorLocks, ARecordChangedOrDeletedSinceItWasReadIsReported) {
  RunPair(
      [](TSide& s) {
        s.Meet();  // the other has read records 1 and 2
        ASSERT_TRUE(s.Cursor.Edit());
        s.Cursor.SetWide(NameField, u"second");
        ASSERT_TRUE(s.Cursor.Post(false)) << s.Cursor.FErrorCode;
        ASSERT_TRUE(s.Cursor.FindInt(IdxField, 2));
        ASSERT_TRUE(s.Cursor.Delete()) << s.Cursor.FErrorCode;
        s.Meet();
      },
      [](TSide& s) {
        TTableCursor& c = s.Cursor;
        TTableCursor second(c.FSession, "notes");
        second.Open();
        second.UseIndex("Primary");
        ASSERT_TRUE(second.FindInt(IdxField, 2));
        s.Meet();
        s.Meet();
        // Changed: the buffer keeps the values that were read.
        EXPECT_FALSE(c.Edit());
        EXPECT_EQ(c.FErrorCode, -4);
        EXPECT_EQ(c.GetWide(NameField), u"first");
        // Deleted.
        EXPECT_FALSE(second.Edit());
        EXPECT_EQ(second.FErrorCode, -6);
        EXPECT_FALSE(second.Delete());
        EXPECT_EQ(second.FErrorCode, -7);
        // Read again, the changed record can be edited.
        ASSERT_TRUE(c.FindInt(IdxField, 1));
        EXPECT_EQ(c.GetWide(NameField), u"second");
        EXPECT_TRUE(c.Edit());
        c.Cancel(false);
      });
}

TEST_F(CursorLocks, APostThatBreaksAConstraintKeepsTheRecordLockUntilCancel) {
  RunPair(
      [](TSide& s) {
        s.Meet();  // the other's post failed
        EXPECT_FALSE(s.Cursor.Edit());
        EXPECT_EQ(s.Cursor.FErrorCode, -12);
        s.Meet();
        s.Meet();  // the other cancelled
        EXPECT_TRUE(s.Cursor.Edit());
        s.Cursor.Cancel(false);
      },
      [](TSide& s) {
        TTableCursor& c = s.Cursor;
        ASSERT_TRUE(c.Edit());
        c.SetInt(IdxField, 2);
        EXPECT_FALSE(c.Post(false));
        EXPECT_EQ(c.FErrorCode, -8);
        EXPECT_FALSE(c.FErrorMessage.empty());
        s.Meet();
        s.Meet();
        c.Cancel(false);
        s.Meet();
      });
}

TEST_F(CursorLocks, APostOnATableTheOtherProcessHoldsReportsTheTableLocked) {
  const TKDRLocalCursorWaits saved = KDRLocalCursorWaits;
  KDRLocalCursorWaits.PostTableTries = 3;
  KDRLocalCursorWaits.DeleteTableTries = 3;
  RunPair(
      [](TSide& s) {
        s.Meet();  // the other is positioned
        // The writers' lock, which also keeps readers out.
        EXPECT_TRUE(s.Cursor.LockTable(ltRW, 1, 0, true));
        s.Meet();
        s.Meet();
        EXPECT_TRUE(s.Cursor.UnlockTable(ltRW, false));
      },
      [](TSide& s) {
        TTableCursor& c = s.Cursor;
        ASSERT_TRUE(c.FindInt(IdxField, 3));
        s.Meet();
        s.Meet();
        EXPECT_FALSE(c.Delete());
        EXPECT_EQ(c.FErrorCode, -13);
        c.NewRecord();
        c.SetInt(IdxField, 9);
        EXPECT_FALSE(c.Post(true));
        EXPECT_EQ(c.FErrorCode, -13);
        s.Meet();
      });
  KDRLocalCursorWaits = saved;
}

}  // namespace
}  // namespace kdr
