// Tests of the durable write on a real base: what the writes posted is
// committed, a failure on the way leaves the base as it was and no
// transaction open, and inside a caller's transaction the writes stay the
// caller's to commit or roll back.
#include "app/notebase/DurableWrite.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/notebase/NoteBaseTestUtil.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"

namespace qbx {
namespace {

struct DurableWriteTest : kdr::maintest::TEngineFixture {
  void SetUp() override {
    kdr::maintest::TEngineFixture::SetUp();
    test::CreateTwoNoteBase(FileName);
    Components = std::make_unique<test::TComponents>("Durable", FileName);
    ASSERT_TRUE(OpenBaseTables(Base().Base(), false).Opened);
  }
  void TearDown() override {
    Components.reset();
    kdr::maintest::TEngineFixture::TearDown();
  }
  test::TComponents& Base() { return *Components; }

  void SetCaret(int32_t Position, int32_t CP) {
    GoToNote(Base().Data, Position);
    EditAndPost(Base().Data, [&](kdr::TKDRTable& T) { T.FieldByName("CP")->SetAsInteger(CP); });
  }
  int32_t Caret(int32_t Position) {
    GoToNote(Base().Data, Position);
    return Base().Data.FieldByName("CP")->GetAsInteger();
  }

  std::string FileName = Dir / "notes.vqx";
  std::unique_ptr<test::TComponents> Components;
};

TEST_F(DurableWriteTest, TheWritesAreCommittedTogether) {
  WriteDurably(Base().Database, [&] {
    SetCaret(1, 5);
    SetCaret(2, 6);
  });
  EXPECT_FALSE(Base().Database.GetInTransaction());
  EXPECT_EQ(Caret(1), 5);
  EXPECT_EQ(Caret(2), 6);
  // What was committed is found by another opening.
  Components.reset();
  test::TComponents again("Again", FileName);
  ASSERT_TRUE(OpenBaseTables(again.Base(), true).Opened);
  GoToNote(again.Data, 2);
  EXPECT_EQ(again.Data.FieldByName("CP")->GetAsInteger(), 6);
}

TEST_F(DurableWriteTest, AFailureLeavesTheBaseAsItWas) {
  EXPECT_THROW(WriteDurably(Base().Database,
                            [&] {
                              SetCaret(1, 5);
                              throw std::runtime_error("disk full");
                            }),
               std::runtime_error);
  EXPECT_FALSE(Base().Database.GetInTransaction());
  EXPECT_EQ(Caret(1), 0);
  // The tables show the base as it is now, and the next write goes on as usual.
  WriteDurably(Base().Database, [&] { SetCaret(1, 7); });
  EXPECT_EQ(Caret(1), 7);
}

TEST_F(DurableWriteTest, InsideATransactionTheWritesAreTheCallers) {
  Base().Database.StartTransaction();
  WriteDurably(Base().Database, [&] { SetCaret(1, 5); });
  EXPECT_TRUE(Base().Database.GetInTransaction());
  Base().Database.Rollback();
  Base().Data.Refresh();
  EXPECT_EQ(Caret(1), 0);
}

}  // namespace
}  // namespace qbx
