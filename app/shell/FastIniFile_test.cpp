// Tests of the INI file engine: reading and writing values, the line kinds as
// written back, sections and keys found by hash and by scan, erasing and
// inserting, the encodings, and saving through a temporary file.
#include "app/shell/FastIniFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/dataset/KDRDBTestDataSet.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// A TFastIniFile loaded from text in memory, written back as text.
struct IniText {
  // A test that changes the text leaves ini modified, so its destructor tries to save under the
  // empty file name. That save fails with EFCreateError, which the destructor swallows, and
  // nothing reaches the disk.
  explicit IniText(std::string_view text) : ini("") { ini.LoadFromBytes(text, TIniEncoding::UTF8); }
  std::string Text() const {
    std::string b = ini.SaveToBytes(TIniEncoding::UTF8);
    // The UTF-8 mark is three bytes and is written even for an empty text, so substr always has a
    // valid start here.
    return b.substr(3);  // without the byte-order mark
  }
  TFastIniFile ini;
};

// A folder of its own for one test, deleted with its content at the end. Declare it before any
// TFastIniFile that uses it: objects die in reverse order, and the INI destructor may still save
// into the folder.
class TempDir {
public:
  TempDir() {
    // mkdtemp overwrites the six X in place, so this has to be a writable array and not a pointer
    // to a literal.
    char tmpl[] = "/tmp/qbx-ini-XXXXXX";
    FPath = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(FPath); }
  std::string File(const std::string& name) const { return (fs::path(FPath) / name).string(); }

private:
  std::string FPath;
};

// Binary mode keeps CR LF and NUL bytes as they are. A file that cannot be opened yields an empty
// string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces any earlier content. The stream closes on return, so the bytes are in the file before
// the code under test opens it.
void WriteAll(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// ReadString against a small file, one case per row.
struct ReadCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  const char* expected;
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsValue) {
  const ReadCase& c = GetParam();
  IniText t(c.text);
  // "<default>" occurs as no value in the table, so a row expecting it shows that the lookup
  // missed, while an expected "" means the key was found with an empty value.
  EXPECT_EQ(t.ini.ReadString(c.section, c.key, "<default>"), c.expected);
}

// Duplicates resolve in opposite ways: a repeated section name finds the last header, because new
// index entries go to the head of their chain, while a key scan stops at the first match. Quotes
// are removed only as a pair, after the comment is cut: 'a;b' in single quotes is cut at the ";"
// to 'a, and the lone quote stays.
const ReadCase kReadCases[] = {
    {"plain", "[A]\r\nk=v\r\n", "A", "k", "v"},
    {"blanks_around_equals", "[A]\r\n  k  =  v w  \r\n", "A", "k", "v w"},
    {"inline_comment_cut", "[A]\nk = v ; note\n", "A", "k", "v"},
    {"double_quotes_protect_semicolon", "[A]\nk=\"a;b\"\n", "A", "k", "a;b"},
    {"single_quotes_do_not_protect", "[A]\nk='a;b'\n", "A", "k", "'a"},
    {"quotes_stripped", "[A]\nk='x y'\n", "A", "k", "x y"},
    {"unbalanced_quote_kept", "[A]\nk=\"x\n", "A", "k", "\"x"},
    {"case_insensitive_section_and_key", "[Main]\nOnlyOne=1\n", "MAIN", "onlyone", "1"},
    {"cyrillic_names_fold", "[Раздел]\nКлюч=да\n", "РАЗДЕЛ", "КЛЮЧ", "да"},
    {"missing_key", "[A]\nk=v\n", "A", "x", "<default>"},
    {"missing_section", "[A]\nk=v\n", "B", "k", "<default>"},
    {"line_without_equals_never_matches", "[A]\nk\n", "A", "k", "<default>"},
    {"empty_name_key", "[A]\n=v\n", "A", "", "v"},
    {"lines_before_first_header_belong_to_none", "k=v\n[A]\n", "", "k", "<default>"},
    {"header_trims_blanks", "[  A  ]\nk=v\n", "A", "k", "v"},
    {"last_header_without_line_break", "[A]\nk=v\n[B]", "B", "x", "<default>"},
    {"two_sections_of_one_name_find_second", "[A]\nk=1\n[A]\nk=2\n", "A", "k", "2"},
    {"first_duplicate_key_by_scan", "[A]\nx=1\nx=2\n", "A", "x", "1"},
    {"value_of_blanks_empty", "[A]\nk=   \n", "A", "k", ""},
    {"tab_counts_as_blank", "[A]\n\tk\t=\tv\t\n", "A", "k", "v"},
};

// The lambda turns the row's name into the test's name, so names must be unique in the table and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// WriteString on a small file and the text written back.
struct WriteCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  const char* value;
  const char* expected;
  // Kept apart from the text because the two can disagree: an empty value written to a missing key
  // adds the line "n=" but leaves the flag unset.
  bool modified;
};

class IniWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, WritesBack) {
  const WriteCase& c = GetParam();
  IniText t(c.text);
  t.ini.WriteString(c.section, c.key, c.value);
  EXPECT_EQ(t.Text(), c.expected);
  EXPECT_EQ(t.ini.GetModified(), c.modified);
}

// A key line that a lookup has passed is written back from its parts, so "  x = 1" becomes "x=1"
// although only k was written, while the raw "odd line" stays. In "k = v ; note" the comment is
// the third character of the value part and remains so in "k=w ; note"; the longer "www" pushes it
// right with one blank between. New keys go after the section's last key, ahead of trailing
// comments and blank lines.
const WriteCase kWriteCases[] = {
    {"inline_comment_keeps_column", "[A]\nk = v ; note\n", "A", "k", "w", "[A]\r\nk=w ; note\r\n", true},
    {"long_value_before_comment", "[A]\nk = v ; note\n", "A", "k", "www", "[A]\r\nk=www ; note\r\n", true},
    {"same_value_not_modified", "[A]\nk=v\n", "A", "k", "v", "[A]\r\nk=v\r\n", false},
    {"new_key_after_last_key", "[A]\r\nk=v\r\n; trailing\r\n\r\n[B]\r\n", "A", "n", "1",
     "[A]\r\nk=v\r\nn=1\r\n; trailing\r\n\r\n[B]\r\n", true},
    {"new_key_in_empty_section", "[A]\r\n\r\n[B]\r\n", "A", "n", "1", "[A]\r\nn=1\r\n\r\n[B]\r\n", true},
    {"new_section_after_blank_line", "[A]\nk=v", "B", "n", "1", "[A]\r\nk=v\r\n\r\n[B]\r\nn=1\r\n", true},
    {"new_section_in_empty_file", "", "B", "n", "1", "[B]\r\nn=1\r\n", true},
    {"empty_value_to_missing_key_not_modified", "[A]\n", "A", "n", "", "[A]\r\nn=\r\n", false},
    {"comments_and_unparsed_lines_kept", "; head\n[A]\nodd line\n  x = 1\nk=v\n", "A", "k", "2",
     "; head\r\n[A]\r\nodd line\r\nx=1\r\nk=2\r\n", true},
    {"empty_key_and_value_erase_section", "[A]\nk=v\n\n[B]\nm=1\n", "A", "", "", "[B]\r\nm=1\r\n", true},
    {"empty_key_with_value_does_nothing", "[A]\nk=v\n", "A", "", "x", "[A]\r\nk=v\r\n", false},
    {"equals_line_written_unchanged", "[A]\n=v\n", "A", "k", "1", "[A]\r\n=v\r\nk=1\r\n", true},
    {"last_comment_gets_line_break", "[A]\n;end", "A", "k", "1", "[A]\r\nk=1\r\n;end\r\n", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FastIniFile, NulEndsTheText) {
  // The length is explicit because a view made from the literal alone would stop at the NUL. Ten
  // bytes for section A, one NUL, ten for section B and the literal's own terminator make 22.
  IniText t(std::string_view("[A]\r\nk=v\r\n\0[B]\r\nm=1\r\n", 22));
  EXPECT_EQ(t.ini.ReadString("A", "k", ""), "v");
  EXPECT_FALSE(t.ini.SectionExists("B"));
}

TEST(FastIniFile, DuplicateKeysHashedFindsLastScanFindsFirstDeleteRemovesFirst) {
  for (bool hashAll : {false, true}) {
    IniText t("[A]\nx=1\nx=2\n");
    // Three lines are far too few to switch hashing on, so the mode is forced, and before the
    // first lookup.
    t.ini.SetHashAll(hashAll);
    EXPECT_EQ(t.ini.ReadString("A", "x", ""), hashAll ? "2" : "1");
    // Deleting takes the first duplicate in both modes, so in hashed mode it removes x=1 although
    // the read just before found x=2.
    t.ini.DeleteKey("A", "x");
    EXPECT_EQ(t.Text(), "[A]\r\nx=2\r\n");
  }
}

TEST(FastIniFile, ErasingSecondOfTwoSameNamedSectionsFindsFirst) {
  IniText t("[A]\nk=1\n[A]\nk=2\n");
  t.ini.EraseSection("A");
  // The second section's entry hid the first in the index chain. Once it is removed, the lookup
  // reaches the older entry, whose lines were never touched.
  EXPECT_EQ(t.ini.ReadString("A", "k", ""), "1");
  EXPECT_EQ(t.Text(), "[A]\r\nk=1\r\n");
}

TEST(FastIniFile, HashedIndexFromTwoHundredFiftyKeysPerSection) {
  // Spread over ten sections these give 249 and 250 keys each, one on either side of the point
  // where loading turns hashing on.
  for (int keys : {2490, 2500}) {
    std::string text;
    for (int s = 0; s < 10; ++s) {
      text += "[S" + std::to_string(s) + "]\n";
      // k stays below 250, so s * 1000 + k is unique across the file and a value read back proves
      // which section it came from: k12 of S7 is 7012.
      for (int k = 0; k < keys / 10; ++k) text += "k" + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + "\n";
    }
    IniText t(text);
    EXPECT_EQ(t.ini.GetHashAll(), keys == 2500) << keys;
    EXPECT_EQ(t.ini.ReadString("S7", "k12", ""), "7012");
    // The new line moves every line of S8 and S9 down by one. The S8 lookup below succeeds only if
    // the stored line numbers were shifted too, in scan mode as well as in hashed mode.
    t.ini.WriteString("S7", "new", "x");
    EXPECT_EQ(t.ini.ReadString("S7", "new", ""), "x");
    EXPECT_EQ(t.ini.ReadString("S8", "k3", ""), "8003");
  }
}

// EraseSection and ClearSection: where a section ends.
struct EraseCase {
  const char* name;
  const char* text;
  // Selects ClearSection, which keeps the header; leadingComments is then not used.
  bool clear;
  bool leadingComments;
  const char* expected;
};

class IniEraseTest : public ::testing::TestWithParam<EraseCase> {};

TEST_P(IniEraseTest, RemovesLines) {
  const EraseCase& c = GetParam();
  IniText t(c.text);
  if (c.clear) t.ini.ClearSection("A");
  else t.ini.EraseSection("A", c.leadingComments);
  EXPECT_EQ(t.Text(), c.expected);
  EXPECT_TRUE(t.ini.GetModified());
  // Each row ends with section B, whose lines move up when those of A go. Finding m shows that the
  // index followed.
  EXPECT_EQ(t.ini.ReadString("B", "m", ""), "1");
}

// For erasing, a section runs to its last key and takes a blank line directly after it. A comment
// between two keys is inside, but one after the last key counts as belonging to the next section
// and stays, along with the blank line behind it. Comments above the header go only on request.
const EraseCase kEraseCases[] = {
    {"keys_and_blank_after", "[A]\nk=1\n\n[B]\nm=1\n", false, false, "[B]\r\nm=1\r\n"},
    {"comment_between_keys_inside", "[A]\nk=1\n;c\nj=2\n[B]\nm=1\n", false, false, "[B]\r\nm=1\r\n"},
    {"blank_after_comment_left_to_next", "[A]\r\nk=1\r\n;about B\r\n\r\n[B]\r\nm=1\r\n", false, false,
     ";about B\r\n\r\n[B]\r\nm=1\r\n"},
    {"leading_comments_removed", "[Z]\n;about A\n[A]\nk=1\n[B]\nm=1\n", false, true, "[Z]\r\n[B]\r\nm=1\r\n"},
    {"leading_comments_kept", ";about A\n[A]\nk=1\n[B]\nm=1\n", false, false, ";about A\r\n[B]\r\nm=1\r\n"},
    {"clear_keeps_header_and_blank", "[A]\r\nk=1\r\nj=2\r\n\r\n[B]\r\nm=1\r\n", true, false, "[A]\r\n\r\n[B]\r\nm=1\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniEraseTest, ::testing::ValuesIn(kEraseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FastIniFile, EraseOfMissingSectionStillMarksModified) {
  IniText t("[A]\nk=1\n");
  // Nothing matches and no line changes, yet the flag is set, so a file-backed object would be
  // rewritten.
  t.ini.EraseSection("Nope");
  EXPECT_TRUE(t.ini.GetModified());
  EXPECT_EQ(t.Text(), "[A]\r\nk=1\r\n");
}

TEST(FastIniFile, InsertSectionsAndComments) {
  IniText t("[A]\nk=1\n[B]\nm=1\n");
  // Each insertion moves the lines below it, so the lookups between and after these calls check
  // that the section index was shifted every time.
  EXPECT_TRUE(t.ini.InsertSection("B", "N", TInsertPosition::ipBeforeSection));
  EXPECT_EQ(t.ini.ReadString("B", "m", ""), "1");
  EXPECT_TRUE(t.ini.InsertSection("A", "M", TInsertPosition::ipAfterSection));
  EXPECT_TRUE(t.ini.InsertSection("B", "Z", TInsertPosition::ipAfterSection));
  // A position relative to a key has no meaning for a section, so the call is refused and changes
  // nothing.
  EXPECT_FALSE(t.ini.InsertSection("B", "Q", TInsertPosition::ipBeforeIdent));
  t.ini.WriteString("N", "n", "2");
  EXPECT_TRUE(t.ini.InsertComment("A", "k", "about k", TInsertPosition::ipBeforeIdent, 0));
  // With the overwrite mode the comment line already standing before k is replaced, not joined by
  // a second one, which is why "about k" is absent from the final text. The ";" is added only when
  // the text lacks it.
  EXPECT_TRUE(t.ini.InsertComment("A", "k", ";new", TInsertPosition::ipBeforeIdent,
                                  static_cast<uint8_t>(TInsertMode::imOverwriteExisting)));
  // X does not exist and mode 0 does not allow creating it. The next call allows it, and X is
  // appended after a blank line with the comment under its header.
  EXPECT_FALSE(t.ini.InsertComment("X", "", "c", TInsertPosition::ipAfterSection, 0));
  EXPECT_TRUE(t.ini.InsertComment("X", "", "c", TInsertPosition::ipAfterSection,
                                  static_cast<uint8_t>(TInsertMode::imCanCreateKey)));
  EXPECT_TRUE(t.ini.InsertBlankLine("B", "m", TInsertPosition::ipAfterIdent));
  // Of the two blank lines after m=1, one comes from InsertBlankLine and the other was put before
  // [Z] when that section was inserted.
  EXPECT_EQ(t.Text(),
            "[A]\r\n;new\r\nk=1\r\n[M]\r\n\r\n[N]\r\nn=2\r\n\r\n[B]\r\nm=1\r\n\r\n\r\n[Z]\r\n\r\n[X]\r\n;c\r\n");
  EXPECT_EQ(t.ini.ReadString("A", "k", ""), "1");
  EXPECT_EQ(t.ini.ReadString("B", "m", ""), "1");
  EXPECT_EQ(t.ini.ReadString("N", "n", ""), "2");
}

TEST(FastIniFile, InlineCommentAtColumnAndRename) {
  IniText t("[A]\nkey=val\n[B]\nm=1\n");
  // "key=val" fills columns 1 to 7, so four blanks are needed to bring the ";" to column 12.
  EXPECT_TRUE(t.ini.InlineComment("A", "key", "c", 12, 0));
  // Without the overwrite mode an existing inline comment is left alone and the call reports
  // false.
  EXPECT_FALSE(t.ini.InlineComment("A", "key", "d", 12, 0));
  EXPECT_EQ(t.ini.ReadInlineComment("A", "key", "-"), "c");
  EXPECT_EQ(t.ini.ReadString("A", "key", ""), "val");
  std::string text = t.Text();
  EXPECT_EQ(text.find(';'), 5u + 11u);  // "[A]\r\n" then column 12 of the key line
  // A name already in use is refused, since the renamed section would hide the other one or be
  // hidden by it.
  EXPECT_FALSE(t.ini.RenameSection("A", "B"));
  EXPECT_TRUE(t.ini.RenameSection("A", "C"));
  EXPECT_EQ(t.ini.ReadString("C", "key", ""), "val");
  EXPECT_FALSE(t.ini.SectionExists("A"));
  EXPECT_EQ(t.ini.ReadString("B", "m", ""), "1");
}

TEST(FastIniFile, ReadersOfSectionsKeysAndValues) {
  IniText t("[A]\nk=1\nodd\nj = 2 ; c\nk=3\n[B]\n[A]\nz=9\n");
  std::vector<std::string> list;
  t.ini.ReadSections(list);
  EXPECT_EQ(list, (std::vector<std::string>{"A", "B", "A"}));
  // The list is replaced, not appended to: the three section names from the call before are gone.
  t.ini.ReadSection("A", list);  // the last section of the name
  EXPECT_EQ(list, (std::vector<std::string>{"z"}));
  IniText u("[A]\nk=1\nodd\nj = 2 ; c\nk=3\n");
  u.ini.ReadSection("A", list);
  EXPECT_EQ(list, (std::vector<std::string>{"k", "j", "k"}));
  u.ini.ReadSectionValues("A", list);
  // The names are collected first and each is then looked up, so the second k reports the first
  // k's value, 1 and not 3. The inline comment of j is cut as in any read.
  EXPECT_EQ(list, (std::vector<std::string>{"k=1", "j=2", "k=1"}));
  EXPECT_EQ(u.ini.GetSectionItemCount("A"), 3);
  EXPECT_TRUE(u.ini.ValueExists("A", "J"));
  EXPECT_TRUE(u.ini.ValueExist("a", "j"));
  EXPECT_FALSE(u.ini.ValueExist("A", "odd"));
  // Raw lines count as idents here, so "odd" makes four, while GetSectionItemCount above sees only
  // the three real keys.
  EXPECT_EQ(u.ini.GetStatistics().GetIdents(), 4);
  EXPECT_EQ(u.ini.GetStatistics().GetSections(), 1);
}

TEST(FastIniFile, CaseSensitiveAndAsciiComparison) {
  IniText t("[A]\nÄpfel=1\nk=2\n");
  // The setter comes after loading, so a section indexed under the case-folding rule must still be
  // found under the exact one.
  t.ini.SetCaseSensitive(true);
  EXPECT_EQ(t.ini.ReadString("A", "K", "-"), "-");
  EXPECT_EQ(t.ini.ReadString("A", "k", "-"), "2");
  IniText u("[A]\nÄpfel=1\nk=2\n");
  // Only A to Z fold now: "K" still finds k, but "äPFEL" no longer matches "Äpfel", as it does for
  // v below with the default comparison.
  u.ini.SetUseAnsiCompare(false);
  EXPECT_EQ(u.ini.ReadString("a", "K", "-"), "2");
  EXPECT_EQ(u.ini.ReadString("A", "äPFEL", "-"), "-");
  IniText v("[A]\nÄpfel=1\n");
  EXPECT_EQ(v.ini.ReadString("A", "äPFEL", "-"), "1");
}

TEST(FastIniFile, TypedValues) {
  IniText t("[T]\nhex=0x1F\nbad=12a\ndollar=$10\nneg=-5\n");
  EXPECT_EQ(t.ini.ReadInteger("T", "hex", 0), 31);
  // The whole text must convert; the leading 12 of "12a" is not used and the default is returned.
  EXPECT_EQ(t.ini.ReadInteger("T", "bad", 7), 7);
  EXPECT_EQ(t.ini.ReadInteger("T", "dollar", 0), 16);
  EXPECT_EQ(t.ini.ReadInteger("T", "neg", 0), -5);
  // A bool is read as a number, and 31 counts as true because it is not zero.
  EXPECT_TRUE(t.ini.ReadBool("T", "hex", false));
  EXPECT_TRUE(t.ini.ReadBool("T", "none", true));
  // Only the low 16 bits are written, so 0x12345 gives "$2345". The eight-digit form keeps all 32
  // bits, and "$FFFFFFFF" reads back as -1.
  t.ini.WriteIntHex2("T", "h2", 0x12345);
  t.ini.WriteIntHex8("T", "h8", -1);
  EXPECT_EQ(t.ini.ReadString("T", "h2", ""), "$2345");
  EXPECT_EQ(t.ini.ReadString("T", "h8", ""), "$FFFFFFFF");
  EXPECT_EQ(t.ini.ReadInteger("T", "h8", 0), -1);
  t.ini.WriteReal("T", "r", 1.5);
  t.ini.WriteRealF("T", "rf", 2, 2);
  EXPECT_EQ(t.ini.ReadString("T", "r", ""), "1.5");
  EXPECT_EQ(t.ini.ReadString("T", "rf", ""), "2.00");
  EXPECT_EQ(t.ini.ReadReal("T", "none", 4.25), 4.25);
  EXPECT_EQ(t.ini.ReadReal("T", "bad", 4.25), 4.25);
  t.ini.WritePoint("T", "p", {3, -4});
  EXPECT_EQ(t.ini.ReadPoint("T", "p", {}).Y, -4);
  // The value "-5" holds one number, so X is taken from it and Y keeps the default's 9.
  TIniPoint half = t.ini.ReadPoint("T", "neg", {1, 9});
  EXPECT_EQ(half.X, -5);
  EXPECT_EQ(half.Y, 9);
  // Each field stands alone: "x" leaves Right at its default of 30, and the 4 behind it is still
  // read.
  t.ini.WriteString("T", "rect", " 1 , 2 ,x, 4 ");
  TIniRect r = t.ini.ReadRect("T", "rect", {10, 20, 30, 40});
  EXPECT_EQ(r.Left, 1);
  EXPECT_EQ(r.Top, 2);
  EXPECT_EQ(r.Right, 30);
  EXPECT_EQ(r.Bottom, 4);
  // The milliseconds are zero because the text form ends at seconds; any fraction would be lost on
  // the way back.
  plat::TDateTime d = plat::EncodeDate(2024, 2, 29) + plat::EncodeTime(13, 5, 9, 0);
  t.ini.WriteFixedDateTime("T", "dt", d);
  EXPECT_EQ(t.ini.ReadString("T", "dt", ""), "29-02-2024 13:05:09");
  EXPECT_DOUBLE_EQ(t.ini.ReadFixedDateTime("T", "dt", 0), d);
  EXPECT_EQ(t.ini.ReadFixedDate("T", "bad", 5), 5);
  t.ini.WriteDate("T", "date", plat::EncodeDate(2020, 1, 2));
  EXPECT_EQ(t.ini.ReadDate("T", "date", 0), plat::EncodeDate(2020, 1, 2));
}

// ReadFont into a default font, one text per row.
struct FontCase {
  const char* text;
  plat::TFont expected;
};

TEST(FastIniFile, FontTextsFillWhatTheyHold) {
  using plat::TFont;
  using plat::TFontPitch;
  // The starting font of every case. Its properties differ from those in the texts, so a kept one
  // can be told from one that was read.
  const TFont d{"Arial", 12, plat::fsBold, plat::clRed, TFontPitch::fpFixed, 204};
  // Every field but the last is taken only when its terminator follows. "Verdana" alone therefore
  // changes nothing, and "Verdana,9" sets the name but leaves the size at 12. The styles end at
  // "]", so "[fsItalic]" counts without a "," behind it. Pitch 7 and charset 999 are numbers but
  // out of range, so both properties are kept. A colour may be a name, a $ number or a signed
  // decimal.
  const FontCase cases[] = {
      {"Tahoma,8,[fsBold,fsItalic],clWindowText,0,1",
       {"Tahoma", 8, plat::fsBold | plat::fsItalic, plat::clWindowText, TFontPitch::fpDefault, 1}},
      {" Courier New ,10,[fsUnderline, FSSTRIKEOUT],$00804020,1,0",
       {"Courier New", 10, plat::fsUnderline | plat::fsStrikeOut, 0x804020, TFontPitch::fpVariable, 0}},
      // Fields that do not convert keep the default's; unknown style names are skipped.
      {"Verdana,x,[fsItalic,fsHeavy],nocolour,7,999", {"Verdana", 12, plat::fsItalic, plat::clRed, TFontPitch::fpFixed, 204}},
      // Parsing stops where a "," or the "]" is missing.
      {"Verdana", d},
      {"Verdana,9", {"Verdana", 12, plat::fsBold, plat::clRed, TFontPitch::fpFixed, 204}},
      {"Verdana,9,fsItalic,clBlue,0,0", {"Verdana", 9, plat::fsBold, plat::clRed, TFontPitch::fpFixed, 204}},
      {"Verdana,9,[fsItalic]", {"Verdana", 9, plat::fsItalic, plat::clRed, TFontPitch::fpFixed, 204}},
      // An empty style set is no style, not the default's.
      {"Verdana,9,[],-16777198,0,0", {"Verdana", 9, 0, plat::clBtnText, TFontPitch::fpDefault, 0}},
  };
  for (const FontCase& c : cases) {
    IniText t(std::string("[F]\nf=") + c.text + "\n");
    // ReadFont changes its argument in place, so each case needs a fresh copy of the default.
    TFont font = d;
    EXPECT_EQ(&t.ini.ReadFont("F", "f", font), &font);
    EXPECT_EQ(font, c.expected) << c.text;
  }
  IniText none("[F]\n");
  TFont font = d;
  EXPECT_EQ(none.ini.ReadFont("F", "missing", font), d);
}

TEST(FastIniFile, FontsSurviveWriteAndRead) {
  IniText t("");
  const plat::TFont fonts[] = {
      {"Arial", 12, plat::fsBold, plat::clRed, plat::TFontPitch::fpFixed, 204},
      {"Tahoma", 8, 0, 0x00123456, plat::TFontPitch::fpDefault, 1},
      {"DejaVu Sans", -11, 15, plat::clNone, plat::TFontPitch::fpVariable, 0},
  };
  for (const plat::TFont& f : fonts) {
    t.ini.WriteFont("F", "f", f);
    // Name, size, style, colour and charset all differ from each of the fonts written, so a field
    // lost on the way would leave its old value and fail the comparison.
    plat::TFont back{"Other", 99, plat::fsItalic, plat::clBlue, plat::TFontPitch::fpDefault, 77};
    EXPECT_EQ(t.ini.ReadFont("F", "f", back), f) << t.ini.ReadString("F", "f", "");
  }
  // The loop wrote one key three times, so it holds the last font; style value 15 is all four
  // styles together.
  EXPECT_EQ(t.ini.ReadString("F", "f", ""), "DejaVu Sans,-11,[fsBold,fsItalic,fsUnderline,fsStrikeOut],clNone,1,0");
  t.ini.WriteFont("F", "g", fonts[1]);
  EXPECT_EQ(t.ini.ReadString("F", "g", ""), "Tahoma,8,[],$00123456,0,1");
}

TEST(FastIniFile, BinaryValuesAsHexText) {
  IniText t("[B]\nbad=0A1BZZ22\nodd=ABC\nlower=ff00\n");
  std::vector<uint8_t> source{0x00, 0x7F, 0xAB, 0xFF};
  plat::testing::TVectorStream in(source);
  // Writing starts at the stream's position, so the leading 0x00 is left out and three bytes
  // become six digits.
  in.SetPosition(1);
  t.ini.WriteBinaryStream("B", "b", in);
  EXPECT_EQ(t.ini.ReadString("B", "b", ""), "7FABFF");
  std::vector<uint8_t> target{'x', 'y'};
  plat::testing::TVectorStream out(target);
  // Output starts at index 1: the "x" stays, the "y" is overwritten and the vector grows to hold
  // the rest.
  out.SetPosition(1);
  EXPECT_EQ(t.ini.ReadBinaryStream("B", "b", out), 3);
  EXPECT_EQ(target, (std::vector<uint8_t>{'x', 0x7F, 0xAB, 0xFF}));
  EXPECT_EQ(out.GetPosition(), 1) << "the bytes can be read from where they start";
  struct Case {
    const char* key;
    std::vector<uint8_t> bytes;
  };
  // Decoding ends at the first pair that is not hexadecimal, so the valid 22 after "ZZ" is not
  // read, and the single C left over in "ABC" is dropped.
  const Case cases[] = {{"bad", {0x0A, 0x1B}}, {"odd", {0xAB}}, {"lower", {0xFF, 0x00}}, {"missing", {}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> got;
    plat::testing::TVectorStream s(got);
    EXPECT_EQ(t.ini.ReadBinaryStream("B", c.key, s), static_cast<int32_t>(c.bytes.size())) << c.key;
    EXPECT_EQ(got, c.bytes) << c.key;
  }
  std::vector<uint8_t> empty;
  plat::testing::TVectorStream e(empty);
  t.ini.WriteBinaryStream("B", "e", e);
  // An empty stream still creates the key, and the read below returns "" and not its default.
  EXPECT_TRUE(t.ini.ValueExist("B", "e"));
  EXPECT_EQ(t.ini.ReadString("B", "e", "-"), "");
}

TEST(FastIniFile, SectionsBelowASection) {
  // "Apple" shares the letters of "App" but has no "\" after them, so it is not below it. The
  // differing case and the repeated [App\Win] test folding and duplicates.
  IniText t("[App]\n[App\\Win]\n[app\\win\\Pos]\n[App\\Tools]\n[Apple]\n[App\\Win]\n[Other\\X]\n");
  std::vector<std::string> list;
  t.ini.ReadSections("App", list);
  EXPECT_EQ(list, (std::vector<std::string>{"App\\Win", "app\\win\\Pos", "App\\Tools", "App\\Win"}));
  t.ini.ReadSubSections("App", list);
  // app\win\Pos is cut at its next "\" to "win", which equals the "Win" already listed when case
  // is ignored, so it adds nothing.
  EXPECT_EQ(list, (std::vector<std::string>{"Win", "Tools"}));
  t.ini.ReadSubSections("App", list, true);
  EXPECT_EQ(list, (std::vector<std::string>{"Win", "win\\Pos", "Tools"}));
  t.ini.ReadSubSections("App\\Win", list);
  EXPECT_EQ(list, (std::vector<std::string>{"Pos"}));
  t.ini.ReadSubSections("", list);
  // With no parent every section counts: "Other" is listed although only [Other\X] exists, since
  // the cut falls at the first "\".
  EXPECT_EQ(list, (std::vector<std::string>{"App", "Apple", "Other"}));
  t.ini.ReadSections("", list);
  EXPECT_EQ(list.size(), 7u);
  t.ini.SetCaseSensitive(true);
  t.ini.ReadSections("App", list);
  EXPECT_EQ(list, (std::vector<std::string>{"App\\Win", "App\\Tools", "App\\Win"}));
}

TEST(FastIniFile, StringListsRewriteOnlyWhenChanged) {
  IniText t("[L]\nitemCount=2\nitem0=a\nitem1=b\n");
  std::vector<std::string> list;
  t.ini.ReadStrings("L", "item", list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
  // The list equals what is stored, so nothing is written and the flag stays unset.
  t.ini.WriteStrings("L", "item", list);
  EXPECT_FALSE(t.ini.GetModified());
  // A shorter list must also lower itemCount to 1, or the read below would go on to a second item.
  t.ini.WriteStrings("L", "item", {"c"});
  EXPECT_TRUE(t.ini.GetModified());
  t.ini.ReadStrings("L", "item", list);
  EXPECT_EQ(list, (std::vector<std::string>{"c"}));
}

TEST(FastIniFile, SetStringsComparesBeforeReplacing) {
  IniText t("[A]\nk=1\n");
  // The lines match the loaded ones and ForceUpdate is false, so the store is left alone.
  t.ini.SetStrings({"[A]", "k=1"}, false);
  EXPECT_FALSE(t.ini.GetModified());
  t.ini.SetStrings({"[A]", "k=2"}, false);
  EXPECT_TRUE(t.ini.GetModified());
  EXPECT_EQ(t.ini.ReadString("A", "k", ""), "2");
}

TEST(FastIniFile, LineStoreIndexErrors) {
  IniText t("[A]\nk=1\n");
  TIniItems& items = t.ini.Items();
  EXPECT_THROW(items.Get(2), plat::EListError);
  EXPECT_THROW(items.Delete(-1), plat::EListError);
  // Two lines make 2 an invalid index for Get, but Insert accepts it as the position after the
  // last line.
  EXPECT_NO_THROW(items.Insert(2, u"x=1"));
  try {
    items.Get(7);
    FAIL();
  } catch (const plat::EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (7)");
  }
}

TEST(FastIniFile, BareLineFeedsDropSingleEmptyLine) {
  // The two empty lines differ only in their breaks: the one made by two bare line feeds is
  // dropped, the one between CR LF pairs is kept.
  IniText t("[A]\n\nk=1\r\n\r\nj=2\n");
  EXPECT_EQ(t.Text(), "[A]\r\nk=1\r\n\r\nj=2\r\n");
}

// Files: loading on first access, encodings, saving only when modified.
TEST(FastIniFile, Utf8FileWithMarkWrittenBackAnsiWithoutEncoding) {
  TempDir dir;
  std::string path = dir.File("a.ini");
  WriteAll(path, "\xEF\xBB\xBF[A]\r\nk=caf\xC3\xA9\r\n");
  {
    // There is no UpdateFile call: leaving the block runs the destructor, which saves because
    // WriteString changed the file.
    TFastIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "café");
    ini.WriteString("A", "j", "1");
  }
  EXPECT_EQ(ReadAll(path), "[A]\r\nk=caf\xE9\r\nj=1\r\n");
  TFastIniFile again(path);
  EXPECT_EQ(again.ReadString("A", "k", ""), "café");  // read in the ANSI code page
}

TEST(FastIniFile, Utf8EncodingKeepsEveryCharacter) {
  TempDir dir;
  std::string path = dir.File("u.ini");
  // No single-byte code page holds both Cyrillic and Japanese, so losing the encoding anywhere
  // would damage the value.
  const std::string value = "/home/Юлия/заметки/日本.vqx";
  {
    TFastIniFile ini(path, TIniEncoding::UTF8);
    // The file does not exist yet; the first access takes that as an empty one and does not raise.
    ini.WriteString("Main", "LastDatabase", value);
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF[Main]\r\nLastDatabase=" + value + "\r\n");
  TFastIniFile again(path, TIniEncoding::UTF8);
  EXPECT_EQ(again.ReadString("Main", "LastDatabase", ""), value);
}

TEST(FastIniFile, Utf16FilesReadByMark) {
  for (bool le : {true, false}) {
    TempDir dir;
    std::string path = dir.File("w.ini");
    std::string bytes = le ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : std::string("[A]\r\nk=v\r\n")) {
      // The braces build a string of two characters, so the NUL is kept; its place decides the
      // byte order.
      if (le) bytes += std::string{c, '\0'};
      else bytes += std::string{'\0', c};
    }
    WriteAll(path, bytes);
    TFastIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "v");
  }
}

TEST(FastIniFile, UnchangedFileIsNeverRewritten) {
  TempDir dir;
  std::string path = dir.File("same.ini");
  // Saving would change the line breaks and the blanks around "=", so even one needless save would
  // show in the bytes.
  WriteAll(path, "[A]\nk = v ; c\n\n\n");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  {
    TFastIniFile ini(path);
    ini.WriteString("A", "k", "v");
    ini.WriteString("A", "new", "");
    ini.UpdateFile();
  }
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // A save puts a new file in place of the old one and so changes the inode. An equal inode shows
  // that no replacement took place.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(ReadAll(path), "[A]\nk = v ; c\n\n\n");
}

TEST(FastIniFile, SaveReplacesThroughTemporaryFileAndKeepsMode) {
  TempDir dir;
  std::string path = dir.File("s.ini");
  WriteAll(path, "[A]\nk=1\n");
  ::chmod(path.c_str(), 0640);
  TFastIniFile ini(path);
  ini.WriteString("A", "k", "2");
  ini.UpdateFile();
  EXPECT_EQ(ReadAll(path), "[A]\r\nk=2\r\n");
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The saved file is a new one, so the old file's permissions have to be carried over to it.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator{}), 1);
}

TEST(FastIniFile, FailedSaveLeavesOldFileAndStaysModified) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempDir dir;
  std::string sub = dir.File("ro");
  fs::create_directory(sub);
  std::string path = sub + "/f.ini";
  WriteAll(path, "[A]\nk=1\n");
  ::chmod(sub.c_str(), 0555);
  TFastIniFile ini(path);
  ini.WriteString("A", "k", "2");
  // The file itself is writable, but its folder is not, so the temporary file cannot be created.
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
  EXPECT_TRUE(ini.GetModified());
  ::chmod(sub.c_str(), 0755);
  // The folder is writable again by now, which TempDir also needs in order to delete what is in
  // it.
  EXPECT_EQ(ReadAll(path), "[A]\nk=1\n");
}

TEST(FastIniFile, WriteFailingMidFileLeavesOldFile) {
  // The file size limit binds root too: the new text cannot be written whole.
  TempDir dir;
  std::string path = dir.File("big.ini");
  WriteAll(path, "[A]\nk=1\n");
  pid_t pid = ::fork();
  // The limit is set in a child process so that it cannot affect later tests. SIGXFSZ would end
  // the child by default; when it is ignored, the oversized write fails with an error that the
  // save can report.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The old text is 8 bytes and fits, while the new one is 209, so the write starts and then
    // fails part of the way.
    struct rlimit limit {32, 32};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TFastIniFile ini(path);
    ini.WriteString("A", "k", std::string(200, 'x'));
    // Failed expectations in the child would not reach the parent's test result, so the outcome
    // travels in the exit code. _exit runs no destructors, which keeps the child from deleting the
    // folder the parent still checks.
    bool raised = false;
    try {
      ini.UpdateFile();
    } catch (const EFCreateError&) {
      raised = true;
    }
    ::_exit(raised && ini.GetModified() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadAll(path), "[A]\nk=1\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator{}), 1);
}

TEST(FastIniFile, FailedRenameLeavesOldFile) {
  // A folder in the place of the target: the temporary file is written but
  // cannot replace it, and nothing is left behind.
  TempDir dir;
  std::string path = dir.File("isdir.ini");
  fs::create_directory(path);
  WriteAll(path + "/keep", "x");
  TFastIniFile ini(path + "/../isdir.ini");
  // The text comes from memory because a folder cannot be read as a file.
  ini.LoadFromBytes("[A]\n", TIniEncoding::UTF8);
  ini.WriteString("A", "k", "2");
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
  EXPECT_EQ(ReadAll(path + "/keep"), "x");
  // File("") names the temporary folder itself, which must hold isdir.ini and no leftover
  // temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("")), fs::directory_iterator{}), 1);
}

TEST(FastIniFile, EmptyFileNameSavingFailsAndStaysModified) {
  TFastIniFile ini("");
  // Reading under an empty name acts as on an empty file; only saving raises.
  EXPECT_EQ(ini.ReadString("A", "k", "d"), "d");
  ini.WriteString("A", "k", "1");
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
  EXPECT_TRUE(ini.GetModified());
}

TEST(FastIniFile, UnreadableFileRaisesAndRetries) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  std::string path = dir.File("locked.ini");
  WriteAll(path, "[A]\nk=1\n");
  ::chmod(path.c_str(), 0);
  // The constructor does not open the file, so the error appears at the first read. The object
  // then stays unloaded, and the next read tries again.
  TFastIniFile ini(path);
  EXPECT_THROW(ini.ReadString("A", "k", ""), EFOpenError);
  EXPECT_FALSE(ini.GetLoaded());
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
}

TEST(FastIniFile, WriteThroughSymlinkUpdatesTarget) {
  TempDir dir;
  std::string target = dir.File("real.ini"), link = dir.File("link.ini");
  WriteAll(target, "[A]\nk=1\n");
  fs::create_symlink(target, link);
  TFastIniFile ini(link);
  ini.WriteString("A", "k", "2");
  // Renaming the temporary file onto the link's own path would replace the link with a plain file,
  // so the save has to go to the file it points to.
  ini.UpdateFile();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(target), "[A]\r\nk=2\r\n");
}

TEST(FastIniFile, ReleaseSavesAndReloads) {
  TempDir dir;
  std::string path = dir.File("r.ini");
  TFastIniFile ini(path);
  ini.WriteInteger("A", "n", 5);
  // Release saves the 5 and drops the lines from memory, so the next read loads the file again and
  // sees the 6 written from outside.
  ini.Release();
  EXPECT_FALSE(ini.GetLoaded());
  WriteAll(path, "[A]\nn=6\n");
  EXPECT_EQ(ini.ReadInteger("A", "n", 0), 6);
  // Nothing is pending, and other.ini does not exist, so the reload gives an empty file and the
  // read returns its default.
  ini.Rename(dir.File("other.ini"), true);
  EXPECT_EQ(ini.ReadInteger("A", "n", 0), 0);
}

}  // namespace
}  // namespace qbx
