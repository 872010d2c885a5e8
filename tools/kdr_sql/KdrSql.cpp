// kdr_sql: a command-line driver of the engine's SQL layer for tests and
// diagnostics (not part of the product).
//
//   kdr_sql --lex FILE   tokenizes the UTF-8 text of FILE and prints the
//                        lexer's dump with token details
//
// Exit codes: 0 done, 1 the engine refused the text (its message goes to
// standard error), 2 wrong arguments or an unreadable file.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/query/KDRLexer.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace {

int Usage() {
  std::cerr << "usage: kdr_sql --lex FILE\n";
  return 2;
}

bool ReadWholeFile(const char* Name, std::string& Content) {
  std::ifstream in(Name, std::ios::binary);
  if (!in) return false;
  Content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int Lex(const char* FileName) {
  std::string text;
  if (!ReadWholeFile(FileName, text)) {
    std::cerr << "kdr_sql: cannot read " << FileName << "\n";
    return 2;
  }
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (std::string_view(text).substr(0, bom.size()) == bom) text.erase(0, bom.size());
  kdr::TKDRLexer lexer(plat::Utf8ToWide(text));
  const std::string dump = lexer.Test(false, true);
  std::fwrite(dump.data(), 1, dump.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--lex") return Usage();
  try {
    return Lex(argv[2]);
  } catch (const plat::Exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
