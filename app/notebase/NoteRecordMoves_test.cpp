// Tests of the changes of "data" behind the tree's edits, on a note base:
// a new note makes room from the end, a deleted branch takes its
// attachments and closes its gap, a moved branch and the notes it passes
// swap places with their levels rewritten; and a table that fails halfway
// through any of them leaves every record as it was.
#include "app/notebase/NoteRecordMoves.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/notebase/NoteBaseTestUtil.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"

namespace qbx {
namespace {

// One record of "data" as these tests compare it.
struct TRow {
  int32_t Idx, Tag, Level;
  bool operator==(const TRow&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TRow& R) {
  return Out << "{" << R.Idx << ", " << R.Tag << ", " << R.Level << "}";
}

struct NoteRecordMovesTest : kdr::maintest::TEngineFixture {
  // A new base with notes of Levels at positions 1, 2 ..., note k of "Tag" 10 k.
  void Make(const std::vector<int32_t>& Levels) {
    Base.reset();
    std::filesystem::remove(FileName);
    Base = std::make_unique<test::TComponents>("Moves", FileName);
    CreateBaseFile(Base->Base(), FileName);
    for (size_t i = 0; i < Levels.size(); ++i) {
      const auto k = static_cast<int32_t>(i + 1);
      test::AddNote(Base->Data, k, Levels[i], 10 * k, u"note " + std::u16string(1, u'0' + k % 10));
    }
  }
  // Attaches a file record owned by the note of stable number Owner.
  void Attach(int32_t Owner) {
    kdr::TKDRTable& a = Base->Attach;
    a.Append();
    a.FieldByName("Idx")->SetAsInteger(++AttachCount);
    a.FieldByName("Owner")->SetAsInteger(Owner);
    a.FieldByName("FName")->SetAsWideString(u"file");
    a.Post();
  }
  void MarkAttached(int32_t Position) {
    ASSERT_TRUE(Base->Data.FindKey({plat::Variant::FromInteger(Position)}));
    Base->Data.Edit();
    Base->Data.FieldByName("Att")->SetAsBoolean(true);
    Base->Data.Post();
  }
  std::vector<TRow> Rows() {
    std::vector<TRow> rows;
    kdr::TKDRTable& d = Base->Data;
    for (d.First(); !d.GetEOF(); d.Next())
      rows.push_back({d.FieldByName("Idx")->GetAsInteger(), d.FieldByName("Tag")->GetAsInteger(),
                      d.FieldByName("Level")->GetAsInteger()});
    return rows;
  }
  std::vector<int32_t> Owners() {
    std::vector<int32_t> owners;
    kdr::TKDRTable& a = Base->Attach;
    for (a.First(); !a.GetEOF(); a.Next()) owners.push_back(a.FieldByName("Owner")->GetAsInteger());
    return owners;
  }
  // The Nth post of "data" from now on fails, as a full disk or a lost
  // lock would make it.
  void FailPost(int N) {
    auto posts = std::make_shared<int>(0);
    Base->Data.BeforePost = [posts, N](plat::TDataSet*) {
      if (++*posts == N) throw std::runtime_error("disk full");
    };
  }

  std::string FileName = Dir / "notes.vqx";
  std::unique_ptr<test::TComponents> Base;
  int32_t AttachCount = 0;
};

TEST_F(NoteRecordMovesTest, ANewNoteMakesRoomFromTheEnd) {
  Make({1, 2, 2, 1});
  TNewNoteRecord n;
  n.Idx = 4;  // after the branch of note 1
  n.Level = 1;
  n.Name = "New Node [1]";
  n.Tag = 50;
  n.Font = {"Arial", 11, 0x00FF00, 5};
  InsertNoteRecord(Base->Base(), n);
  EXPECT_EQ(Rows(), (std::vector<TRow>{{1, 10, 1}, {2, 20, 2}, {3, 30, 2}, {4, 50, 1}, {5, 40, 1}}));
  kdr::TKDRTable& d = Base->Data;
  ASSERT_TRUE(d.FindKey({plat::Variant::FromInteger(4)}));
  EXPECT_EQ(d.FieldByName("Name")->GetAsWideString(), u"New Node [1]");
  EXPECT_EQ(d.FieldByName("FName")->GetAsString(), "Arial");
  EXPECT_EQ(d.FieldByName("FSize")->GetAsInteger(), 11);
  EXPECT_EQ(d.FieldByName("FStyle")->GetAsInteger(), 5);
  EXPECT_EQ(d.FieldByName("FColor")->GetAsInteger(), 0x00FF00);
  EXPECT_EQ(d.FieldByName("BColor")->GetAsInteger(), clNone);
  EXPECT_EQ(d.FieldByName("Type")->GetAsInteger(), 1);
  EXPECT_FALSE(d.FieldByName("Exp")->GetAsBoolean());
  EXPECT_FALSE(d.FieldByName("Att")->GetAsBoolean());
  EXPECT_FALSE(d.FieldByName("Pwd")->GetAsBoolean());

  // At the end, and the first note of an empty base.
  n.Idx = 6;
  n.Tag = 60;
  InsertNoteRecord(Base->Base(), n);
  EXPECT_EQ(Rows().back(), (TRow{6, 60, 1}));
  Make({});
  n.Idx = 1;
  n.Tag = 1;
  InsertNoteRecord(Base->Base(), n);
  EXPECT_EQ(Rows(), (std::vector<TRow>{{1, 1, 1}}));
}

TEST_F(NoteRecordMovesTest, ADeletedBranchTakesItsAttachmentsAndClosesTheGap) {
  // 1 (2 3) 4 5: note 1 with two children, each attached to, and note 4 too.
  Make({1, 2, 2, 1, 1});
  for (int32_t p : {1, 3, 4}) MarkAttached(p);
  for (int32_t owner : {10, 30, 30, 40, 10}) Attach(owner);
  DeleteNoteRecords(Base->Base(), 1, 3);
  EXPECT_EQ(Rows(), (std::vector<TRow>{{1, 40, 1}, {2, 50, 1}}));
  EXPECT_EQ(Owners(), std::vector<int32_t>{40});
  // The last note alone.
  DeleteNoteRecords(Base->Base(), 2, 2);
  EXPECT_EQ(Rows(), (std::vector<TRow>{{1, 40, 1}}));
  EXPECT_EQ(Owners(), std::vector<int32_t>{40});
}

TEST_F(NoteRecordMovesTest, AMovedBranchSwapsPlacesWithTheNotesItPasses) {
  struct TCase {
    const char* Name;
    std::vector<int32_t> Levels;
    int32_t P, E, Q;
    std::vector<int32_t> After;  // the tree's levels after the move
    std::vector<int32_t> Tags;   // the stable numbers in index order after it
  };
  const TCase kCases[] = {
      // Three notes from 2 to 4 dragged to after position 7: they take 5 to 7.
      {"drag down", {1, 1, 2, 2, 1, 1, 1, 1}, 2, 4, 5, {1, 1, 1, 1, 1, 2, 2, 1}, {10, 50, 60, 70, 20, 30, 40, 80}},
      // Up by one: the first child of note 1 before its parent.
      {"up", {1, 2, 2}, 2, 2, 1, {1, 1, 2}, {20, 10, 30}},
      // Down by one past the next note.
      {"down", {1, 2, 1, 1}, 1, 2, 2, {1, 1, 2, 1}, {30, 10, 20, 40}},
      // A branch dragged before the first note.
      {"to the front", {1, 1, 1, 2}, 3, 4, 1, {1, 2, 1, 1}, {30, 40, 10, 20}},
  };
  for (const TCase& c : kCases) {
    Make(c.Levels);
    MoveNoteRecords(Base->Base(), c.P, c.E, c.Q, c.After);
    std::vector<TRow> expected;
    for (size_t i = 0; i < c.Tags.size(); ++i)
      expected.push_back({static_cast<int32_t>(i + 1), c.Tags[i], c.After[i]});
    EXPECT_EQ(Rows(), expected) << c.Name;
  }
}

TEST_F(NoteRecordMovesTest, AFailureHalfwayLeavesEveryRecordAsItWas) {
  const std::vector<int32_t> levels{1, 2, 2, 1, 2, 1, 1, 1};
  struct TCase {
    const char* Name;
    std::function<void(NoteRecordMovesTest&)> Change;
    int Posts;  // how many posts the change makes
  };
  const TCase kCases[] = {
      {"insert",
       [](NoteRecordMovesTest& T) {
         TNewNoteRecord n;
         n.Idx = 3;
         n.Tag = 99;
         InsertNoteRecord(T.Base->Base(), n);
       },
       7},
      {"delete", [](NoteRecordMovesTest& T) { DeleteNoteRecords(T.Base->Base(), 1, 3); }, 5},
      {"move",
       [](NoteRecordMovesTest& T) { MoveNoteRecords(T.Base->Base(), 2, 3, 5, {1, 2, 2, 2, 2, 2, 1, 1}); },
       9},
  };
  for (const TCase& c : kCases) {
    for (int failAt : {1, c.Posts / 2, c.Posts}) {
      Make(levels);
      MarkAttached(2);
      Attach(20);
      const std::vector<TRow> before = Rows();
      FailPost(failAt);
      EXPECT_THROW(c.Change(*this), std::exception) << c.Name << " failing at post " << failAt;
      Base->Data.BeforePost = nullptr;
      EXPECT_EQ(Rows(), before) << c.Name << " failing at post " << failAt;
      EXPECT_EQ(Owners(), std::vector<int32_t>{20}) << c.Name;
      EXPECT_FALSE(Base->Database.GetInTransaction()) << c.Name;
      // The table takes the change once it can write again.
      EXPECT_NO_THROW(c.Change(*this)) << c.Name;
    }
  }
  // Without a failure the counts above are exact: one post more fails nothing.
  for (const TCase& c : kCases) {
    Make(levels);
    MarkAttached(2);
    FailPost(c.Posts + 1);
    EXPECT_NO_THROW(c.Change(*this)) << c.Name;
  }
}

}  // namespace
}  // namespace qbx
