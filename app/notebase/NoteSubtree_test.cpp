// Tests of the end of a note's branch in "data": nested levels, a branch
// that runs to the last record, the last record itself, the cursor back on
// its record, and -1 for a failed read.
#include "app/notebase/NoteSubtree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/notebase/NoteBaseTestUtil.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"

namespace qbx {
namespace {

struct NoteSubtreeTest : kdr::maintest::TEngineFixture {
  // A new base whose notes have the levels Levels, at positions 1, 2 ...
  std::unique_ptr<test::TComponents> Base(const std::vector<int32_t>& Levels) {
    std::filesystem::remove(FileName);
    auto c = std::make_unique<test::TComponents>("Subtree", FileName);
    CreateBaseFile(c->Base(), FileName);
    for (size_t i = 0; i < Levels.size(); ++i) {
      const auto k = static_cast<int32_t>(i + 1);
      test::AddNote(c->Data, k, Levels[i], 100 + k, u"note");
    }
    return c;
  }
  std::string FileName = Dir / "notes.vqx";
};

TEST_F(NoteSubtreeTest, TheBranchEndsBeforeTheFirstNoteNotDeeper) {
  struct TCase {
    std::vector<int32_t> Levels;
    int32_t P, End;
  };
  const TCase kCases[] = {
      // 1 (2 (3) 4) 5 (6 7): nested levels.
      {{1, 2, 3, 2, 1, 2, 2}, 1, 4},
      {{1, 2, 3, 2, 1, 2, 2}, 2, 3},
      {{1, 2, 3, 2, 1, 2, 2}, 3, 3},
      {{1, 2, 3, 2, 1, 2, 2}, 4, 4},
      // The branch runs to the last record, which is deeper.
      {{1, 2, 3, 2, 1, 2, 2}, 5, 7},
      {{1, 2, 3, 4}, 1, 4},
      {{1, 2, 3, 4}, 3, 4},
      // A leaf before a sibling, and the last record itself.
      {{1, 2, 3, 2, 1, 2, 2}, 6, 6},
      {{1, 2, 3, 2, 1, 2, 2}, 7, 7},
      {{1}, 1, 1},
      // A shallower note closes a deeper branch too.
      {{1, 2, 3, 1}, 2, 3},
  };
  for (const TCase& c : kCases) {
    auto base = Base(c.Levels);
    base->Data.SetRecNo(2 <= static_cast<int32_t>(c.Levels.size()) ? 2 : 1);
    const int32_t before = base->Data.GetRecNo();
    EXPECT_EQ(GetSubtreeEnd(base->Data, c.P), c.End) << "P " << c.P << " of " << c.Levels.size();
    EXPECT_EQ(base->Data.GetRecNo(), before);
  }
}

TEST_F(NoteSubtreeTest, AFailedReadGivesMinusOne) {
  auto base = Base({1, 2, 1});
  EXPECT_EQ(GetSubtreeEnd(base->Data, 0), -1);
  EXPECT_EQ(GetSubtreeEnd(base->Data, 4), -1);
  base->Data.Close();
  EXPECT_EQ(GetSubtreeEnd(base->Data, 1), -1);
}

}  // namespace
}  // namespace qbx
