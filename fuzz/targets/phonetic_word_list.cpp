// Fuzz target: a word file of any bytes read for phonetic suggestions. Every
// word taken is usable text, and a search by any word of the list keeps to
// its limit and never offers the word itself.
//
// Input layout: byte 0 picks the language (0 English, 1 Russian, else
// other), byte 1 the search's distance and depth; the rest is the file.
#include "FuzzTarget.h"
#include "platform/SpellFile.h"
#include "platform/SpellPhonetic.h"
#include "platform/WideText.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

QBX_FUZZ_TARGET() {
  if (Size < 2) return 0;
  const plat::TPhoneticLanguage language = Data[0] == 0   ? plat::TPhoneticLanguage::English
                                           : Data[0] == 1 ? plat::TPhoneticLanguage::Russian
                                                          : plat::TPhoneticLanguage::Other;
  const plat::TPhoneticSettings settings{static_cast<size_t>(Data[1] & 3), 2, static_cast<size_t>((Data[1] >> 2) & 3)};
  const std::string_view text(reinterpret_cast<const char*>(Data + 2), Size - 2);
  plat::TPhoneticIndex index(language);
  index.AddWordFile(text);
  // The first few lines as words to search by.
  size_t searched = 0;
  for (size_t pos = 0; pos < text.size() && searched < 4; ++searched) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string word(text.substr(pos, std::min<size_t>(end - pos, 64)));
    pos = end + 1;
    const std::vector<std::string> found = index.Matches(word, settings, 5);
    Check(found.size() <= 5, "a search keeps to its limit");
    for (const std::string& w : found) {
      Check(plat::UsableSpellWord(w), "matches are usable words");
      Check(plat::Utf8ToWide(w) != plat::Utf8ToWide(word) || !plat::UsableSpellWord(word), "no match is the word itself");
    }
  }
  return 0;
}

QBX_FUZZ_SEEDS(phonetic_word_list) {
  auto list = [](uint8_t Language, uint8_t Bounds, const std::string& Text) {
    Bytes b{Language, Bounds};
    b.insert(b.end(), Text.begin(), Text.end());
    return b;
  };
  Seeds.Add("english", list(0, 2 | (2 << 2), "5\nphonetic/SM\nfonetik\nknowledge/M\nnolij\nand\\/or\tpo:x\n"));
  Seeds.Add("russian", list(1, 2 | (2 << 2),
                            "3\n\xD0\xB7\xD0\xB4\xD0\xB5\xD1\x81\xD1\x8C/A\n\xD1\x81\xD0\xB4\xD0\xB5\xD1\x81\xD1\x8C\n"
                            "\xD0\xBC\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE\n"));
  Seeds.Add("other", list(2, 1 | (1 << 2), "halo\nHallo\r\n\n"));
}
