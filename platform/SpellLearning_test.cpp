// Tests of the learnt suggestions: the order picks are offered in, the
// round trip through their file, and damaged files refused without losing
// what was learnt.
#include "platform/SpellLearning.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/foundation/KDRTestUtil.h"

namespace plat {
namespace {

using kdr::testutil::TempDir;
using Words = std::vector<std::string>;

std::string ReadText(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SpellLearning, TheMostOftenPickedWordComesFirstThenTheLatest) {
  TSpellLearning l;
  EXPECT_TRUE(l.Learn("teh", "the"));
  EXPECT_TRUE(l.Learn("teh", "ten"));
  EXPECT_EQ(l.Choices("teh"), (Words{"ten", "the"}));
  // A second pick of the first entry, not a third entry: its count rises to 2 and puts it before
  // "ten", which has 1.
  EXPECT_TRUE(l.Learn("Teh", "THE"));
  // Letters compare without case; the pick keeps its latest spelling.
  EXPECT_EQ(l.Choices("TEH"), (Words{"THE", "ten"}));
  EXPECT_EQ(l.Size(), 2u);
  EXPECT_TRUE(l.Choices("te").empty());
  EXPECT_TRUE(l.Choices("tehh").empty());
  // Nothing to learn: the same word, an empty or a control character.
  EXPECT_FALSE(l.Learn("word", "WORD"));
  EXPECT_FALSE(l.Learn("", "x"));
  EXPECT_FALSE(l.Learn("x", "a\tb"));
  EXPECT_EQ(l.Size(), 2u);
}

TEST(SpellLearning, TheOldestPickGoesBeyondTheLimit) {
  TSpellLearning l;
  // The loop includes MaxEntries itself, one pick more than fits: 20001 picks for 20000 places, so
  // only the first, "w0", has to go.
  for (size_t i = 0; i <= TSpellLearning::MaxEntries; ++i) l.Learn("w" + std::to_string(i), "x");
  EXPECT_EQ(l.Size(), TSpellLearning::MaxEntries);
  EXPECT_TRUE(l.Choices("w0").empty());
  EXPECT_EQ(l.Choices("w1"), Words{"x"});
}

TEST(SpellLearning, SavesAndLoadsEveryPickWithItsCountAndOrder) {
  TempDir dir("qbxlearn");
  const std::string file = dir.Path() + "/user.adl";
  TSpellLearning l(file);
  l.Learn("recieve", "receive");
  l.Learn("ёжык", "ёжик");
  l.Learn("teh", "the");
  l.Learn("teh", "ten");
  // The repeat lifts "the" to two picks and moves it behind "ten" in Entries(), so the file has to
  // keep both a count and a changed order.
  l.Learn("teh", "the");
  l.Save();
  TSpellLearning read(file);
  read.Load();
  EXPECT_EQ(read.Entries(), l.Entries());
  EXPECT_EQ(read.Choices("teh"), (Words{"the", "ten"}));
  // The serials differ between the two stores: the repeated pick left a gap in l, while read
  // numbers its entries from 0 without one. Neither Entries() nor the bytes show this.
  EXPECT_EQ(read.Serialize(), l.Serialize());
  // A missing file is an empty store.
  TSpellLearning none(dir.Path() + "/none.adl");
  none.Load();
  EXPECT_EQ(none.Size(), 0u);
}

TEST(SpellLearning, DamagedBytesAreRefusedAndChangeNothing) {
  TSpellLearning good;
  good.Learn("teh", "the");
  const std::vector<uint8_t> bytes = good.Serialize();
  auto with = [&](size_t At, uint8_t Value) {
    std::vector<uint8_t> b = bytes;
    b[At] = Value;
    return b;
  };
  std::vector<uint8_t> cut = bytes;
  // Leaves 3 of the 4 bytes of the pick count, so U32 runs short.
  cut.pop_back();
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  // The entry's count is its last four bytes.
  std::vector<uint8_t> zeroCount = bytes;
  std::fill(zeroCount.end() - 4, zeroCount.end(), 0);
  // The count of entries stands at 8, the length of "teh" at 12 and its text from 14. A count of 2
  // fails because 14 bytes follow it and each entry takes at least 10; a length of 200 runs past
  // the end; a 1 at 14 is a control character.
  const std::vector<std::vector<uint8_t>> damaged = {
      {}, {'Q', 'B', 'X'}, with(0, 'X'), with(4, 2), with(6, 1), with(8, 2), with(8, 0xFF), with(12, 0), with(12, 200),
      with(14, 1), cut, longer, zeroCount};
  for (size_t i = 0; i < damaged.size(); ++i) {
    TSpellLearning l;
    l.Learn("kept", "keep");
    EXPECT_THROW(l.Parse(damaged[i].data(), damaged[i].size()), ESpellDictionaryError) << "case " << i;
    EXPECT_EQ(l.Choices("kept"), Words{"keep"}) << "case " << i;
  }
}

TEST(SpellLearning, ADamagedFileIsMovedAsideBeforeTheFirstSave) {
  TempDir dir("qbxlearn");
  const std::string file = dir.Path() + "/user.adl";
  // The magic fits, but the two bytes after it do not give version 1, so Header refuses the file.
  std::ofstream(file, std::ios::binary) << "QBXL damaged";
  TSpellLearning l(file);
  EXPECT_THROW(l.Load(), ESpellDictionaryError);
  // Load only marks the file and leaves it in place; the move waits for Save.
  EXPECT_EQ(ReadText(file), "QBXL damaged");
  l.Learn("teh", "the");
  l.Save();
  EXPECT_EQ(ReadText(file + ".damaged"), "QBXL damaged");
  TSpellLearning again(file);
  again.Load();
  EXPECT_EQ(again.Choices("teh"), Words{"the"});
}

}  // namespace
}  // namespace plat
