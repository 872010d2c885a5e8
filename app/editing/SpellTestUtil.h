// A spell checker over a small word list of the test's own, with the
// default custom dictionary in the same temporary folder.
#pragma once

#include <fstream>
#include <string>

#include "engine/foundation/KDRTestUtil.h"
#include "platform/SpellChecker.h"

namespace qbx::test {

class TTestSpeller {
public:
  // The list "american.adm" knows Words (one per line).
  explicit TTestSpeller(const std::string& Words = "the\ncat\nsat\non\nmat\nhouse\nmouse\nquick\nbrown\nfox\nword\n"
                                                   "words\nis\nspelling\nspell\na\nnote\n") {
    Write("/en_US.aff", "SET UTF-8\nTRY esianrtolcdugmfphbyvkwq\n");
    size_t lines = 0;
    for (char c : Words) lines += c == '\n';
    Write("/en_US.dic", std::to_string(lines) + "\n" + Words);
    Checker.AddDictionaryFolder(Dir.Path());
    Checker.SetCustomFolder(Dir.Path());
    Checker.ActivateMainDictionary("american.adm");
    Checker.SetActiveCustomDictionary(plat::TSpellChecker::DefaultCustomDictionary);
  }
  const std::string& Folder() const { return Dir.Path(); }

  kdr::testutil::TempDir Dir{"qbxspell"};
  plat::TSpellChecker Checker;

private:
  void Write(const std::string& Name, const std::string& Text) {
    std::ofstream out(Dir.Path() + Name, std::ios::binary);
    out << Text;
  }
};

}  // namespace qbx::test
