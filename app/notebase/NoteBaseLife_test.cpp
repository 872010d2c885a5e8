// Tests of the life-cycle rules: New's file names, the recent list's moves
// and refusals, the submenu's entries, the top item's caption, and the
// message of a base damaged or gone.
#include "app/notebase/NoteBaseLife.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/foundation/KDRTestUtil.h"

namespace qbx {
namespace {

// Most of these tests are tables of inputs and expected results, run in a loop that prints the
// failing case's input or description. Only the last one touches the disk, in a temporary folder.
// A new rule is covered by adding a row.
TEST(NoteBaseLife, NewBaseFileNames) {
  const struct {
    const char* Chosen;
    const char* Created;
  } cases[] = {
      {"notes", "notes.vqx"},           {"notes.vqx", "notes.vqx"},        {"notes.VQX", "notes.VQX.vqx"},
      {"/home/a/b.txt", "/home/a/b.txt.vqx"}, {"/home/a.vqx/base", "/home/a.vqx/base.vqx"}, {"a.b.vqx", "a.b.vqx"},
  };
  for (const auto& c : cases) EXPECT_EQ(NewBaseFileName(c.Chosen), c.Created) << c.Chosen;
}

TEST(NoteBaseLife, TheRecentList) {
  using TList = std::vector<std::string>;
  const struct {
    const char* What;
    TList Before;
    const char* Name;
    bool DontStore;
    TList After;
  } cases[] = {
      {"into an empty list", {}, "a.vqx", false, {"a.vqx"}},
      {"new names go first", {"a", "b"}, "c", false, {"c", "a", "b"}},
      {"a name in the list keeps its place", {"a", "b", "c"}, "b", false, {"a", "b", "c"}},
      {"compared exactly", {"a.vqx"}, "A.vqx", false, {"A.vqx", "a.vqx"}},
      {"the eleventh is dropped", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "new", false,
       {"new", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"the tenth, already there", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "10", false,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"not stored", {"a"}, "b", true, {"a"}},
      {"no name", {"a"}, "", false, {"a"}},
  };
  for (const auto& c : cases) {
    // The case table is const and AddRecentFile works in place, so each case changes its own copy.
    TList list = c.Before;
    AddRecentFile(list, c.Name, c.DontStore);
    EXPECT_EQ(list, c.After) << c.What;
  }
  EXPECT_TRUE(RecentMenuEntries({}).empty());
  // An empty first entry ends the menu at once, even with a name behind it.
  EXPECT_TRUE(RecentMenuEntries({"", "b"}).empty());
  EXPECT_EQ(RecentMenuEntries({"a", "b", "", "d"}), (TList{"a", "b"}));
  // Eleven equal names, a list AddRecentFile would not build, show that the menu has its own limit
  // of ten and does not filter duplicates.
  TList eleven(11, "x");
  EXPECT_EQ(RecentMenuEntries(eleven).size(), RecentFileCount);
}

// The last row has its only dot in the folder, which must not shorten "base".
TEST(NoteBaseLife, TopItemCaptions) {
  const struct {
    const char* FileName;
    const char* Caption;
  } cases[] = {
      {"", "Quillbox"}, {"/home/u/a.b.vqx", "a.b"}, {"/home/u/base", "base"}, {"notes.vqx", "notes"},
      {"/home/u.d/base", "base"},
  };
  for (const auto& c : cases) EXPECT_EQ(TopItemCaption(c.FileName), c.Caption) << c.FileName;
}

TEST(NoteBaseLife, ADamagedBaseIsOnlyReportedAGoneOneClosed) {
  kdr::testutil::TempDir dir("qbxlife");
  const std::string file = dir / "notes.vqx";
  // Three bytes are no usable database, but only the file's existence decides, so the answer is
  // damaged until the file is removed.
  kdr::testutil::WriteFileBytes(file, {1, 2, 3});
  EXPECT_EQ(CheckDatabaseLost(file), TBaseLoss::blDamaged);
  std::filesystem::remove(file);
  EXPECT_EQ(CheckDatabaseLost(file), TBaseLoss::blGone);
}

}  // namespace
}  // namespace qbx
