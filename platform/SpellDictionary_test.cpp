// Tests of the custom dictionary: its lists, the round trip through its
// file, and damaged files refused with the dictionary's error.
#include "platform/SpellDictionary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/foundation/KDRTestUtil.h"

namespace plat {
namespace {

using kdr::testutil::TempDir;

// Tests TCustomDictionary in memory, through its bytes and through real files. This sample, with
// two added words, two pairs and one excluded word, is the common starting point: the list tests
// change it, the round trip compares against it, and the damage cases alter its serialized bytes
// at fixed offsets. A change to its first word or to the order of the lists therefore shifts what
// those cases hit. The file tests work in a temporary folder and check what is left on disk after
// a load or save, also after a failed load.
TCustomDictionary Sample() {
  TCustomDictionary d;
  EXPECT_TRUE(d.AddIgnore("Quillbox"));
  EXPECT_TRUE(d.AddIgnore("ёлка"));
  EXPECT_TRUE(d.AddAutoCorrect("teh", "the"));
  EXPECT_TRUE(d.AddAutoCorrect("a|b", "c"));
  EXPECT_TRUE(d.AddExclude("irregardless"));
  return d;
}

TEST(CustomDictionary, ListsRefuseDuplicatesAndUnusableWords) {
  TCustomDictionary d = Sample();
  EXPECT_FALSE(d.AddIgnore("Quillbox"));
  EXPECT_FALSE(d.AddIgnore(""));
  EXPECT_FALSE(d.AddIgnore("tab\tword"));
  // The limit is counted in bytes and includes 255 itself: 256 is refused and 255 accepted.
  EXPECT_FALSE(d.AddIgnore(std::string(256, 'a')));
  EXPECT_TRUE(d.AddIgnore(std::string(255, 'a')));
  EXPECT_FALSE(d.AddIgnore("\xC3"));  // a cut UTF-8 sequence
  EXPECT_FALSE(d.AddAutoCorrect("teh", "the"));
  EXPECT_TRUE(d.AddAutoCorrect("teh", "ten"));
  EXPECT_FALSE(d.AddAutoCorrect("x", ""));
  EXPECT_TRUE(d.IsIgnored("QUILLBOX"));
  // Stored with a small "ё", so folding has to work beyond the Latin letters.
  EXPECT_TRUE(d.IsIgnored("Ёлка"));
  EXPECT_TRUE(d.IsExcluded("Irregardless"));
  ASSERT_NE(d.AutoCorrection("teh"), nullptr);
  EXPECT_EQ(*d.AutoCorrection("teh"), "the");
  // Unlike the added and excluded words, a pair is looked up with exact case.
  EXPECT_EQ(d.AutoCorrection("Teh"), nullptr);
  EXPECT_TRUE(d.RemoveAutoCorrect("teh", "the"));
  // With the first pair gone, the later one for the same word takes over.
  EXPECT_EQ(*d.AutoCorrection("teh"), "ten");
  EXPECT_FALSE(d.RemoveIgnore("nothing"));
  EXPECT_TRUE(d.RemoveExclude("irregardless"));
  EXPECT_FALSE(d.IsExcluded("irregardless"));
}

TEST(CustomDictionary, SavesAndLoadsEveryList) {
  TempDir dir("qbxdic");
  const std::string file = dir.Path() + "/autocorrect.adu";
  TCustomDictionary d = Sample();
  TCustomDictionary written(file);
  const std::vector<uint8_t> bytes = d.Serialize();
  // The sample has no file name, so its lists reach the named dictionary as bytes; Parse leaves
  // that name in place for Save.
  written.Parse(bytes.data(), bytes.size());
  written.Save();
  TCustomDictionary read(file);
  read.Load();
  EXPECT_EQ(read.IgnoreWords(), d.IgnoreWords());
  EXPECT_EQ(read.AutoCorrectPairs(), d.AutoCorrectPairs());
  EXPECT_EQ(read.ExcludeWords(), d.ExcludeWords());
  // The temporary file used while saving must be gone after a successful save.
  EXPECT_FALSE(std::ifstream(file + ".saving").good());

  TCustomDictionary missing(dir.Path() + "/none.adu");
  missing.Load();
  EXPECT_TRUE(missing.IgnoreWords().empty());
}

TEST(CustomDictionary, EmptyDictionaryIsTheHeaderAndThreeZeroCounts) {
  const std::vector<uint8_t> bytes = TCustomDictionary().Serialize();
  // Four bytes of magic, two of version, two zero bytes and three counts of four bytes make 20.
  const std::vector<uint8_t> expected{'Q', 'B', 'X', 'U', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
}

TEST(CustomDictionary, DamagedFilesAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> good = Sample().Serialize();
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
  };
  std::vector<TCase> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"another magic", [&] {
                     auto b = good;
                     b[0] = 'X';
                     return b;
                   }()});
  cases.push_back({"version 2", [&] {
                     auto b = good;
                     b[4] = 2;
                     return b;
                   }()});
  cases.push_back({"reserved set", [&] {
                     auto b = good;
                     b[6] = 1;
                     return b;
                   }()});
  cases.push_back({"huge count", [&] {
                     auto b = good;
                     // A count of 4294967295 must be refused because the bytes that are left
                     // cannot hold so many words.
                     b[8] = b[9] = b[10] = b[11] = 0xFF;
                     return b;
                   }()});
  cases.push_back({"zero word length", [&] {
                     auto b = good;
                     // Offset 12 follows the 8-byte header and the first count, so these two bytes
                     // are the length of the first word.
                     b[12] = b[13] = 0;
                     return b;
                   }()});
  cases.push_back({"word past the end", [&] {
                     auto b = good;
                     // Length 255 is allowed for a word, but the sample is 72 bytes long and only
                     // 58 follow this length, so the check against the end has to catch it.
                     b[12] = 0xFF;
                     b[13] = 0x00;
                     return b;
                   }()});
  cases.push_back({"control character", [&] {
                     auto b = good;
                     // Offset 14 is the first letter of the first word; the length stays right and
                     // only the content is bad.
                     b[14] = '\n';
                     return b;
                   }()});
  cases.push_back({"trailing byte", [&] {
                     auto b = good;
                     b.push_back(0);
                     return b;
                   }()});
  // Cuts at 1, 4, 7 and so on up to 70 land inside the magic, the counts, the lengths and the
  // words.
  for (size_t cut = 1; cut < good.size(); cut += 3)
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut))});
  for (const TCase& c : cases) {
    TCustomDictionary d = Sample();
    // Makes the target differ from the bytes being parsed: three added words against two. A Parse
    // that took over lists before failing would show in the count.
    d.AddIgnore("kept");
    EXPECT_THROW(d.Parse(c.Bytes.data(), c.Bytes.size()), ESpellDictionaryError) << c.Name;
    EXPECT_EQ(d.IgnoreWords().size(), 3u) << c.Name;
    EXPECT_EQ(d.AutoCorrectPairs().size(), 2u) << c.Name;
  }
}

TEST(CustomDictionary, DamagedFileOnDiskGivesTheErrorAndIsNotOverwrittenByLoading) {
  TempDir dir("qbxdic");
  const std::string file = dir.Path() + "/bad.adu";
  {
    // The inner block closes the stream, so the bytes are on disk before Load reads them.
    std::ofstream out(file, std::ios::binary);
    out << "not a dictionary";
  }
  TCustomDictionary d(file);
  EXPECT_THROW(d.Load(), ESpellDictionaryError);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a dictionary");
}

TEST(CustomDictionary, DamagedFileIsMovedAsideBeforeTheFirstSave) {
  TempDir dir("qbxdic");
  const std::string file = dir.Path() + "/bad.adu";
  {
    std::ofstream out(file, std::ios::binary);
    out << "QBXU damaged";
  }
  TCustomDictionary d(file);
  // The order matters: this failed Load is what tells the dictionary that its file is damaged, and
  // the Save below acts on it.
  EXPECT_THROW(d.Load(), ESpellDictionaryError);
  d.AddIgnore("word");
  d.Save();
  std::ifstream aside(file + ".damaged", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), "QBXU damaged");
  TCustomDictionary again(file);
  again.Load();
  // The new file holds only the word added after the failed load, as nothing was taken over from
  // the damaged bytes.
  EXPECT_EQ(again.IgnoreWords(), std::vector<std::string>{"word"});
  // Later saves write over the good file only.
  again.AddIgnore("more");
  // This dictionary loaded a good file, so its save must not move anything aside and write over
  // the copy kept earlier.
  again.Save();
  std::ifstream still(file + ".damaged", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(still), {}), "QBXU damaged");
}

TEST(CustomDictionary, SaveIntoMissingFolderFailsAndKeepsNothingHalfWritten) {
  TempDir dir("qbxdic");
  TCustomDictionary d(dir.Path() + "/no/such/folder.adu");
  d.AddIgnore("word");
  // The folders on the way do not exist, so the file cannot be created and the failure must reach
  // the caller as EOSError.
  EXPECT_THROW(d.Save(), EOSError);
}

}  // namespace
}  // namespace plat
