// The reserved-word table: every word finds its own id whatever its ASCII
// case, the ids the parsers and functions rely on stand where they must, and
// texts that only resemble a word find none.
#include "engine/query/KDRLexerReservedWords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "platform/WideText.h"

namespace kdr {
namespace {

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

TEST(ReservedWords, EveryWordFindsItsOwnIdInAnyCase) {
  std::set<std::string_view> seen;
  for (int32_t id = 0; id < kReservedWordCount; ++id) {
    const std::string_view word = ReservedWords[static_cast<size_t>(id)];
    ASSERT_FALSE(word.empty()) << id;
    EXPECT_TRUE(seen.insert(word).second) << "twice: " << word;
    for (char c : word) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << word;
    EXPECT_EQ(GetReservedWordIndex(word), id) << word;
    EXPECT_EQ(GetReservedWordIndex(Lower(word)), id) << word;
    std::string mixed(word);
    for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(std::tolower(mixed[i]));
    EXPECT_EQ(GetReservedWordIndex(plat::Utf8ToWide(mixed)), id) << mixed;
  }
  EXPECT_EQ(seen.size(), 292u);
}

TEST(ReservedWords, IdsThatCallersTestStandAtTheirPlaces) {
  const struct {
    TReservedWord Id;
    int32_t Value;
    std::string_view Word;
  } cases[] = {
      {rwABSOLUTE, 0, "ABSOLUTE"},   {rwALL, 3, "ALL"},           {rwAS, 9, "AS"},
      {rwCOMMIT, 36, "COMMIT"},      {rwEND_EXEC, 74, "END-EXEC"}, {rwFROM, 90, "FROM"},
      {rwSELECT, 179, "SELECT"},     {rwTOP, 202, "TOP"},          {rwZONE, 229, "ZONE"},
      {rwPASSWORD, 230, "PASSWORD"}, {rwLAST_AUTOINC, 234, "LASTAUTOINC"},
      {rwTRUNCATE, 266, "TRUNCATE"}, {rwHALFEVEN, 283, "HALFEVEN"}, {rwHALFUP, 287, "HALFUP"},
      {rwRNDNEG, 288, "RNDNEG"},     {rwRNDUP, 291, "RNDUP"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int32_t>(c.Id), c.Value) << c.Word;
    EXPECT_EQ(ReservedWords[c.Id], c.Word);
  }
  EXPECT_EQ(static_cast<int32_t>(rwNone), 292);
  EXPECT_EQ(sizeof(TReservedWord), 2u);
}

TEST(ReservedWords, TextsThatAreNoWordFindNone) {
  const char16_t* cases[] = {
      u"",
      u"SELEC",
      u"SELECTS",
      u" SELECT",
      u"SELECT ",
      u"END_EXEC",
      u"LAST_AUTOINC",
      u"BLOBCOMPRESSIONALGORITHMS",
      u"S\u0415LECT",   // a Cyrillic capital ie in place of E
      u"\u017FELECT",   // long s, which some case maps turn into S
  };
  for (const char16_t* c : cases) EXPECT_EQ(GetReservedWordIndex(std::u16string_view(c)), -1);
  EXPECT_EQ(GetReservedWordIndex(std::u16string_view(u"SEL\0ECT", 7)), -1);
  EXPECT_EQ(GetReservedWordIndex(std::string_view("SELECT\0", 7)), -1);
  EXPECT_EQ(GetReservedWordIndex(std::string_view("s\xC3\xA9lect")), -1);
}

}  // namespace
}  // namespace kdr
