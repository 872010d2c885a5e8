// Fuzz target: the SQL lexer over arbitrary text, with and without a
// parameter list. Tokenizing either works or fails with an engine error (or,
// with a list, with the list's index error for a "?" past its end). A text
// that tokenizes gives commands that are never empty, tokens in the order of
// their lines and columns whose texts fit their types, a cursor that walks
// them all, and parameter values that a second lexer keeps as its own copies
// after the first is gone.
//
// Input layout:
//   0   1  flags: 1 placeholders are not bound, 2 with a parameter list,
//          4 the text is UTF-16LE (else UTF-8)
//   1   .. the text
#include <memory>
#include <string>
#include <utility>

#include "FuzzTarget.h"
#include "engine/query/KDRLexer.h"
#include "platform/WideText.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::Check;
using qbxfuzz::Fail;

namespace {

enum : uint8_t { kNoParams = 1, kWithList = 2, kUtf16 = 4 };

std::u16string TextOf(const uint8_t* Data, size_t Size, bool Utf16) {
  if (!Utf16) return plat::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(Data), Size));
  std::u16string text(Size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(Data[2 * i] | (Data[2 * i + 1] << 8));
  return text;
}

void FillList(TKDRSQLParams& Params) {
  TKDRSQLParam* p = Params.AddCreated();
  p->Name = "a";
  p->SetAsInteger(7);
  p = Params.AddCreated();
  p->Name = "My Param";
  p->SetAsWideString(u"text value");
  Params.AddCreated()->Name = "x";  // null
}

bool AllDigits(const std::u16string& s) {
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return !s.empty();
}

void CheckToken(const TToken& t, bool Bound) {
  Check(t.LineNum >= 1 && t.ColumnNum >= 1, "lines and columns start at 1");
  Check((t.TokenType == tktParameter) == (t.ParamValue != nullptr), "exactly the parameters have values");
  Check(t.TokenType != tktParameter || Bound, "no parameters without binding");
  switch (t.TokenType) {
    case tktNone:
      Fail("a token without a type");
    case tktInt:
      Check(AllDigits(t.Text), "an integer is digits");
      break;
    case tktFloat:
      Check(t.Text.find_first_of(u".eE") != std::u16string::npos, "a float has a point or an exponent");
      break;
    case tktReservedWord:
      Check(t.ReservedWord == rwNone || GetReservedWordIndex(t.Text) == t.ReservedWord, "the word is its text");
      Check(t.ReservedWord != rwABSOLUTE, "ABSOLUTE is no reserved word");
      break;
    case tktLeftParenthesis:
      Check(t.Text == u"(", "(");
      break;
    case tktRightParenthesis:
      Check(t.Text == u")", ")");
      break;
    case tktComma:
      Check(t.Text == u",", ",");
      break;
    case tktDot:
      Check(t.Text == u".", ".");
      break;
    default:
      break;
  }
  if (t.TokenType != tktReservedWord) Check(t.ReservedWord == rwNone, "only reserved words have an id");
}

}  // namespace

QBX_FUZZ_TARGET() {
  if (Size == 0) return 0;
  const uint8_t flags = Data[0];
  const bool noParams = flags & kNoParams;
  const std::u16string text = TextOf(Data + 1, Size - 1, flags & kUtf16);
  TKDRSQLParams params;
  if (flags & kWithList) FillList(params);

  std::unique_ptr<TKDRLexer> lexer;
  try {
    lexer = std::make_unique<TKDRLexer>(text, (flags & kWithList) ? &params : nullptr, noParams);
  } catch (const EKDRException&) {
    return 0;
  } catch (const plat::EListError&) {
    Check((flags & kWithList) && !noParams, "only a list is read past its end");
    return 0;
  }

  Check(lexer->NumCommands == static_cast<int32_t>(lexer->Commands.size()), "command count");
  Check(lexer->CurrentCommandNo == -1, "no command is current");
  std::pair<int32_t, int32_t> last{0, 0};
  int32_t total = 0;
  for (const TSQLCommand& command : lexer->Commands) {
    Check(!command.Tokens.empty(), "no empty command");
    Check(command.NumTokens == static_cast<int32_t>(command.Tokens.size()), "token count");
    Check(command.CurrentTokenNo == 0, "each command starts at its first token");
    for (const TToken& t : command.Tokens) {
      CheckToken(t, !noParams);
      const std::pair<int32_t, int32_t> here{t.LineNum, t.ColumnNum};
      Check(here > last, "tokens follow each other in the text");
      last = here;
      ++total;
    }
  }
  (void)lexer->Test(false, true);

  // The cursor walks every token; a second lexer keeps copies of them.
  TKDRLexer copy;
  int32_t walked = 0;
  TToken token;
  while (lexer->GetNextCommand()) {
    copy.AddCommand();
    for (bool more = lexer->GetCurrentToken(token); more; more = lexer->GetNextToken(token)) {
      copy.AddToken(token);
      ++walked;
    }
  }
  Check(walked == total, "the cursor walks every token");
  lexer.reset();
  for (const TSQLCommand& command : copy.Commands)
    for (const TToken& t : command.Tokens)
      if (t.ParamValue) (void)t.ParamValue->GetAsWideString();
  return 0;
}

QBX_FUZZ_SEEDS(sql_lexer) {
  auto add = [&](const std::string& Name, uint8_t Flags, std::string_view Text) {
    Bytes b{Flags};
    if (Flags & kUtf16) {
      for (char16_t c : plat::Utf8ToWide(Text)) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
      }
    } else {
      b.insert(b.end(), Text.begin(), Text.end());
    }
    Seeds.Add(Name, b);
  };
  add("select", 0, "SELECT [Order Date], `SELECT`, absolute, 'It''s' FROM notes WHERE x<>y AND a!=b;;SELECT 2");
  add("numbers", 0, "a-b 1-2 1e-5 .5 2E+10 t.\n5 f(a,b) a||b x<=y>=z");
  add("params", kWithList, "SELECT * FROM t WHERE a = :a OR b = :'My Param' OR c = :\"x\" OR d IN (?, ?, ?)");
  add("params-unbound", kNoParams | kWithList, "UPDATE t SET a = :a, b = ? WHERE c = :[My Param]");
  add("params-missing", kWithList, "SELECT ?, ?, ?, ? FROM t");
  add("comments", 0, "SELECT a--x\nFROM t /* block\n comment */ WHERE b = 1 -- last");
  add("errors", 0, "f((a) ; a)) ; 12abc ; 'open");
  add("wide", kUtf16, "SELECT \xD0\xB8\xD0\xBC\xD1\x8F, \xF0\x9F\x98\x80 FROM [\xD1\x82]");
  add("backquotes", kWithList, "`a\\`b` `:a` `?` `` [a]]b] \"q\"\"q\"");
}
