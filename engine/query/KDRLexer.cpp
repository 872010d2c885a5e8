// The SQL lexer (see KDRLexer.h): the tokenizing pass, the token cursor and
// the diagnostic dump.
//
// The pass reads the text once, unit by unit, without recursion: a nested
// parenthesis only moves a depth counter, so neither deep nesting nor long
// texts use more than the tokens themselves.
#include "engine/query/KDRLexer.h"

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariant.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// Only these four units separate words. Other blanks, such as a no-break space or a form feed,
// become part of the token they stand in or start one.
bool IsWhitespace(char16_t c) { return c == u'\t' || c == u'\r' || c == u'\n' || c == u' '; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Characters that start a new token even in the middle of a word.
bool AlwaysStartsToken(char16_t c) {
  // Quotes and brackets are not listed, so they open a quoted token only where no token is in
  // progress. The "." and the signs depend on the token's type and are decided in StartsToken.
  switch (c) {
    case u'>': case u'<': case u'=': case u'(': case u')': case u',':
    case u'/': case u'*': case u':': case u'?': case u'|':
      return true;
    default:
      return false;
  }
}

std::string Utf8(std::u16string_view Text) { return plat::WideToUtf8(Text); }

}  // namespace

// The state of one tokenizing pass over a lexer's text.
class TKDRLexerPass {
public:
  explicit TKDRLexerPass(TKDRLexer& Lexer) : FLexer(Lexer), FText(Lexer.FSQL) {}

  // Each round handles a command end, a comment, a token start or a single unit. Quoted text is
  // consumed whole by ReadQuoted, so a ";" or "--" inside quotes never reaches the tests here.
  // Errors leave as exceptions, which end the pass.
  void Run() {
    const size_t length = FText.size();
    while (FPos < length) {
      const char16_t c = FText[FPos];
      const char16_t next = At(FPos + 1);
      if (c == u';') {
        FinishCommand();
        Step(c);
        continue;
      }
      if (c == u'-' && next == u'-') {
        SkipLineComment();
        continue;
      }
      if (c == u'/' && next == u'*') {
        SkipBlockComment();
        continue;
      }
      const bool whitespace = IsWhitespace(c);
      const bool starts = StartsToken(c, whitespace);
      if (FInToken && (whitespace || starts)) FinishToken();
      if (starts) {
        // StartToken moves past everything it takes, so stepping here as well would lose a unit.
        StartToken(c);
        continue;
      }
      // A unit that is neither white space nor a start implies a token in progress, because
      // StartsToken accepts any other unit when there is none. ContinueToken can therefore rely on
      // Token().
      if (!whitespace) ContinueToken(c);
      Step(c);
    }
    // The last command needs no ";", so its checks run here. After a closing ";" this call finds
    // nothing open and does nothing harmful.
    FinishCommand();
  }

private:
  // The unit at Pos, a space past the end of the text.
  char16_t At(size_t Pos) const { return Pos < FText.size() ? FText[Pos] : u' '; }

  // Counts c's line and column and moves past it.
  void Step(char16_t c) {
    // A carriage return leaves the column alone, so CR LF counts as one line end. Columns count
    // UTF-16 units: a tab is one column and a surrogate pair two.
    if (c == u'\n') {
      ++FLine;
      FColumn = 1;
    } else if (c != u'\r') {
      ++FColumn;
    }
    FPrevious = c;
    ++FPos;
  }

  // A comment ends the word in progress, as white space does: otherwise the
  // word before a line comment would run on into the first word of the next line.
  void EndWordBeforeComment() {
    if (FInToken) FinishToken();
    FPrevious = u' ';
  }

  // "--" up to and including the next line feed, or to the end of the text.
  void SkipLineComment() {
    EndWordBeforeComment();
    // The line is counted before its end is found, and the line feed is then passed without Step,
    // which would count it a second time.
    ++FLine;
    FColumn = 1;
    while (FPos < FText.size() && FText[FPos] != u'\n') ++FPos;
    if (FPos < FText.size()) ++FPos;
  }

  // "/*" up to and including the next "*/", or to the end of the text.
  void SkipBlockComment() {
    EndWordBeforeComment();
    FColumn += 2;
    FPos += 2;
    while (FPos < FText.size()) {
      if (FText[FPos] == u'*' && At(FPos + 1) == u'/') {
        FColumn += 2;
        FPos += 2;
        return;
      }
      // Step keeps counting line feeds inside the comment, so tokens after it report their true
      // line.
      Step(FText[FPos]);
    }
  }

  bool StartsToken(char16_t c, bool Whitespace) const {
    if (!FInToken) return !Whitespace;
    if (AlwaysStartsToken(c)) return true;
    const TTokenType type = Token().TokenType;
    // A dot stays within a number but splits names: "1.5" is one token, while "a.b" becomes "a",
    // "." and "b".
    if (c == u'.' && type != tktInt) return true;
    // A dot waits for one more unit, because a digit turns it into a number: ".5" becomes one
    // token, while in ".b" the "b" starts a new one.
    if (type == tktDot && !IsDigit(c) && !Whitespace) return true;
    if (type == tktString && (c == u'+' || c == u'-')) return true;
    // A sign belongs to a number only directly after its exponent letter: "1E-5" is one token,
    // "1-5" is three.
    if (type == tktInt && (c == u'+' || c == u'-') && FPrevious != u'E' && FPrevious != u'e') return true;
    return false;
  }

  void ContinueToken(char16_t c) {
    TToken& token = Token();
    // Step has not run yet for this unit, so the line and column in the message are those of the
    // offending character: "12x" at the start of the text reports column 3. Signs may pass because
    // StartsToken has already split off those that do not follow an E.
    if (token.TokenType == tktInt && !IsDigit(c) && c != u'.' && c != u'E' && c != u'e' && c != u'+' && c != u'-')
      throw EKDRException(30062, "Invalid numeric symbol '%s' at line %d, column %d",
                          {Utf8(std::u16string_view(&c, 1)), FLine, FColumn});
    if (token.TokenType == tktDot && IsDigit(c)) token.TokenType = tktInt;
    token.Text.push_back(c);
  }

  TSQLCommand& Command() { return FLexer.Commands.back(); }
  TToken& Token() { return Command().Tokens.back(); }
  const TToken& Token() const { return FLexer.Commands.back().Tokens.back(); }

  void StartToken(char16_t c) {
    // A command is created by its first token, so empty statements, as in ";;", or a text of
    // comments alone add no command.
    if (!FInCommand) {
      FLexer.Commands.emplace_back();
      FLexer.NumCommands = static_cast<int32_t>(FLexer.Commands.size());
      FInCommand = true;
      FDepth = 0;
    }
    TSQLCommand& command = Command();
    command.Tokens.emplace_back();
    // NumTokens and NumCommands repeat the container sizes and bound the cursor methods, so they
    // must be updated with every addition.
    command.NumTokens = static_cast<int32_t>(command.Tokens.size());
    TToken& token = command.Tokens.back();
    token.Text.assign(1, c);
    token.LineNum = FLine;
    token.ColumnNum = FColumn;
    FInToken = true;

    // Read before any Step, so it is the unit after c. Once Step(c) has run, the same unit is at
    // FPos, where TakeNext picks it up.
    const char16_t next = At(FPos + 1);
    if (c == u'\'' || c == u'"' || c == u'`' || c == u'[' ||
        (c == u':' && (next == u'\'' || next == u'"' || next == u'['))) {
      ReadQuoted(c, next);
      return;
    }
    Step(c);
    switch (c) {
      case u'(':
        token.TokenType = tktLeftParenthesis;
        ++FDepth;
        // Overwritten at every "(", so a missing ")" is reported at the last one opened: "((a)"
        // ends with a depth of 1 and names column 2.
        FOpenLine = token.LineNum;
        FOpenColumn = token.ColumnNum;
        FinishToken();
        return;
      case u')':
        --FDepth;
        FCloseLine = token.LineNum;
        FCloseColumn = token.ColumnNum;
        token.TokenType = tktRightParenthesis;
        FinishToken();
        return;
      case u'.':
        token.TokenType = tktDot;
        // Left unfinished on purpose: ContinueToken may still turn the dot into a number.
        return;
      case u',':
        token.TokenType = tktComma;
        FinishToken();
        return;
      default:
        break;
    }
    if (IsDigit(c)) {
      token.TokenType = tktInt;
      return;
    }
    token.TokenType = tktString;
    switch (c) {
      // Operators end at once, so "a=-b" gives four tokens. FinishToken looks their text up among
      // the reserved words just as it does for a word.
      case u'-': case u'+': case u'*': case u'/': case u'=':
        FinishToken();
        return;
      case u'|':
        if (next == u'|') TakeNext(token);
        FinishToken();
        return;
      case u'<':
        if (next == u'=' || next == u'>') TakeNext(token);
        FinishToken();
        return;
      case u'>':
        if (next == u'=') TakeNext(token);
        FinishToken();
        return;
      default:
        return;  // ":" and "?" collect the word that follows, as does any other start
    }
  }

  // Adds the unit at the position to Token and moves past it.
  void TakeNext(TToken& Token) {
    Token.Text.push_back(FText[FPos]);
    Step(FText[FPos]);
  }

  // A token in quotes, backquotes or brackets, or a parameter name so quoted
  // after ":"; the position is at its first character.
  void ReadQuoted(char16_t c, char16_t Next) {
    // Inside the quotes a doubled closing character stands for one: 'it''s' yields it's, and a
    // bracketed name writes "]" as "]]". An empty pair of quotes gives a token with empty text.
    TToken& token = Token();
    char16_t opening = c;
    if (c == u':') {
      opening = Next;
      token.TokenType = tktString;
      Step(c);  // the token's Text keeps the ":"
    } else {
      token.TokenType = c == u'\'' || c == u'"' ? tktQuotedString : c == u'[' ? tktBracketedString : tktString;
      token.Text.clear();
    }
    const char16_t closing = opening == u'[' ? u']' : opening;
    const bool backquoted = opening == u'`';
    Step(opening);
    // Stays set if the text ends before the closing character, and FinishCommand then raises the
    // error with the position saved here.
    FInQuote = true;
    FQuoteLine = token.LineNum;
    FQuoteColumn = token.ColumnNum;
    while (FPos < FText.size()) {
      const char16_t ch = FText[FPos];
      if (backquoted && ch == u'\\') {
        Step(ch);
        continue;
      }
      if (ch == closing) {
        if (At(FPos + 1) == closing) {
          token.Text.push_back(closing);
          Step(ch);
          Step(ch);
          continue;
        }
        Step(ch);
        FInQuote = false;
        break;
      }
      token.Text.push_back(ch);
      Step(ch);
    }
    FinishToken();
    // A backquoted name is a tktString and so went through the reserved word lookup in
    // FinishToken. Clearing the word keeps IsReservedWord from matching it against a particular
    // word.
    if (closing == u']' || backquoted) token.ReservedWord = rwNone;
  }

  void FinishToken() {
    // Several paths may try to finish the same token. This test keeps the second call from binding
    // a parameter or looking up a word twice.
    if (!FInToken) return;
    FInToken = false;
    TToken& token = Token();
    if (token.TokenType == tktInt) {
      // Numbers are collected as tktInt and classified only now: "12" stays an integer, "1.5" and
      // "1E5" become tktFloat.
      if (token.Text.find_first_of(u".Ee") != std::u16string::npos) token.TokenType = tktFloat;
      return;
    }
    if (token.TokenType != tktString) return;
    const bool placeholder = !token.Text.empty() && (token.Text[0] == u':' || token.Text[0] == u'?');
    // With FNoParams set, a placeholder keeps its ":" or "?" in the text and no value is looked
    // for.
    if (placeholder && !FLexer.FNoParams) {
      BindParameter(token);
      return;
    }
    const int32_t word = GetReservedWordIndex(token.Text);
    // Index 0, ABSOLUTE, is never taken as a reserved word.
    if (word > 0) {
      token.TokenType = tktReservedWord;
      token.ReservedWord = static_cast<TReservedWord>(word);
    }
  }

  // A named parameter is looked up by its text without the ":". A "?" takes the next value by
  // position, counted from 0, but is named from 1, so the first becomes "Param1". Without a
  // parameter list either form ends in error 30358.
  void BindParameter(TToken& Token) {
    TKDRSQLParams* params = FLexer.FSQLParams;
    const TKDRVariant* value = nullptr;
    std::string name;
    if (Token.Text[0] == u':') {
      Token.Text.erase(0, 1);
      name = Utf8(Token.Text);
      if (params) value = params->GetParamByName(name);
    } else if (params) {
      value = params->GetValue(FPositional);
      ++FPositional;
      Token.Text = u"Param" + plat::Utf8ToWide(std::to_string(FPositional));
      name = Utf8(Token.Text);
    }
    Token.TokenType = tktParameter;
    if (!value) throw EKDRException(30358, "Value for parameter '%s' not found", {name});
    Token.ParamValue = FLexer.KeepCopy(*value);
  }

  void FinishCommand() {
    FinishToken();
    FInCommand = false;
    // Parentheses are checked before quotes, so a text such as "('abc" reports the missing ")" and
    // not the unterminated string.
    if (FDepth > 0) throw EKDRException(30059, "Missing symbol ')' at line %d, column %d", {FOpenLine, FOpenColumn});
    if (FDepth < 0)
      throw EKDRException(30060, "Unexpected symbol ')' found at line %d, column %d", {FCloseLine, FCloseColumn});
    FPrevious = u' ';
    if (FInQuote) throw EKDRException(30061, "Unterminated string at line %d, column %d", {FQuoteLine, FQuoteColumn});
  }

  TKDRLexer& FLexer;
  const std::u16string& FText;
  size_t FPos = 0;
  int32_t FLine = 1;
  int32_t FColumn = 1;
  bool FInToken = false;
  bool FInCommand = false;
  int32_t FDepth = 0;
  int32_t FOpenLine = 0, FOpenColumn = 0;    // the command's last "("
  int32_t FCloseLine = 0, FCloseColumn = 0;  // the command's last ")"
  bool FInQuote = false;
  int32_t FQuoteLine = 0, FQuoteColumn = 0;  // where the open quoted token starts
  char16_t FPrevious = u' ';
  // Not reset between commands: in "a=?; b=?" the second command's placeholder takes the value at
  // position 1.
  int32_t FPositional = 0;  // "?" placeholders bound so far, over all commands
};

const char* TokenTypeName(TTokenType Type) {
  // Indexed by the enum value, so the order must follow TTokenType and tktDot must stay the last
  // named type.
  static const char* const names[] = {
      "tktNone",         "tktString",    "tktQuotedString",    "tktBracketedString",  "tktInt",   "tktFloat",
      "tktReservedWord", "tktParameter", "tktLeftParenthesis", "tktRightParenthesis", "tktComma", "tktDot",
  };
  return Type <= tktDot ? names[Type] : "Unknown";
}

bool IsReservedWord(const TToken& Token, TReservedWord ReservedWord) {
  // Passing rwNone asks whether the token is a reserved word of any kind.
  return Token.TokenType == tktReservedWord && (Token.ReservedWord == ReservedWord || ReservedWord == rwNone);
}

// The whole script is tokenized here, so lexical errors and missing parameter values are thrown
// from the constructor. Afterwards no command is current, and GetNextCommand must be called before
// tokens can be read.
TKDRLexer::TKDRLexer(std::u16string SQLScript, TKDRSQLParams* SQLParams, bool NoParams)
    : FSQL(std::move(SQLScript)), FSQLParams(SQLParams), FNoParams(NoParams) {
  TKDRLexerPass(*this).Run();
  CurrentCommandNo = -1;
  // Position 0 makes GetCurrentToken return a command's first token. GetNextToken moves on first
  // and would return the second.
  for (TSQLCommand& command : Commands) command.CurrentTokenNo = 0;
}

TKDRLexer::~TKDRLexer() = default;

// The lexer owns the copy, and tokens hold only a plain pointer to it. A token copied out by a
// caller must not have its ParamValue used after the lexer is gone.
TKDRVariant* TKDRLexer::KeepCopy(const TKDRVariant& Source) {
  auto copy = std::make_unique<TKDRVariant>(bftUnknown);
  copy->Assign(Source, true);
  FParamValues.push_back(std::move(copy));
  return FParamValues.back().get();
}

TSQLCommand* TKDRLexer::CurrentCommand() {
  return CurrentCommandNo >= 0 && CurrentCommandNo < NumCommands ? &Commands[static_cast<size_t>(CurrentCommandNo)]
                                                                 : nullptr;
}

const TSQLCommand* TKDRLexer::CurrentCommand() const {
  return const_cast<TKDRLexer*>(this)->CurrentCommand();
}

bool TKDRLexer::GetNextCommand() {
  // Moves on even past the last command. From then on CurrentCommand returns null and the token
  // methods report that nothing was found.
  ++CurrentCommandNo;
  return CurrentCommandNo < NumCommands;
}

bool TKDRLexer::GetCurrentToken(TToken& Token) const {
  const TSQLCommand* command = CurrentCommand();
  if (command && command->CurrentTokenNo >= 0 && command->CurrentTokenNo < command->NumTokens) {
    Token = command->Tokens[static_cast<size_t>(command->CurrentTokenNo)];
    return true;
  }
  // Only the type is reset on failure; the text and position in Token keep their earlier contents.
  // LookNextToken clears the text as well.
  Token.TokenType = tktNone;
  return false;
}

bool TKDRLexer::LookNextToken(TToken& Token) const {
  const TSQLCommand* command = CurrentCommand();
  // A position of -1 is accepted and means "before the first token", so the next token is then
  // number 0.
  if (command && command->CurrentTokenNo >= -1 && command->CurrentTokenNo + 1 < command->NumTokens) {
    Token = command->Tokens[static_cast<size_t>(command->CurrentTokenNo + 1)];
    return true;
  }
  Token.TokenType = tktNone;
  Token.Text.clear();
  return false;
}

bool TKDRLexer::GetNextToken(TToken& Token) {
  const bool found = LookNextToken(Token);
  // The cursor advances even when no token was left: at the last of three tokens it goes from 2 to
  // 3, and GetCurrentToken fails from there. Stepping back by one thus undoes a call whether or
  // not it found a token.
  if (TSQLCommand* command = CurrentCommand()) ++command->CurrentTokenNo;
  return found;
}

int32_t TKDRLexer::GetCurrentTokenNo() const {
  const TSQLCommand* command = CurrentCommand();
  return command ? command->CurrentTokenNo : 0;
}

bool TKDRLexer::SetCurrentTokenNo(int32_t TokenNo, TToken& Token) {
  SetCurrentTokenNo(TokenNo);
  return GetCurrentToken(Token);
}

bool TKDRLexer::SetCurrentTokenNo(int32_t TokenNo) {
  TSQLCommand* command = CurrentCommand();
  if (!command) return false;
  // The position is stored even when it is out of range. The result only tells whether a token is
  // there, so setting -1 returns false yet prepares GetNextToken to return the first token.
  command->CurrentTokenNo = TokenNo;
  return TokenNo >= 0 && TokenNo < command->NumTokens;
}

bool TKDRLexer::GetNextSpecifiedToken(TToken& Token, TTokenTypes TokenTypes) {
  // Skips tokens of other types. If none matches, the cursor rests on the last token, not past it,
  // and Token has the type tktNone.
  while (LookNextToken(Token)) {
    ++CurrentCommand()->CurrentTokenNo;
    if (TokenTypes.Contains(Token.TokenType)) return true;
  }
  return false;
}

void TKDRLexer::AddCommand() {
  Commands.emplace_back();
  NumCommands = static_cast<int32_t>(Commands.size());
  // The new command becomes the current one, which is where AddToken appends.
  CurrentCommandNo = NumCommands - 1;
}

void TKDRLexer::AddToken(const TToken& Token) {
  TSQLCommand* command = CurrentCommand();
  if (!command) throw plat::EListError(plat::Format("List index out of bounds (%d)", {CurrentCommandNo}));
  TToken copy = Token;
  // The value is copied into this lexer, so a token taken from another lexer does not depend on
  // that one staying alive.
  if (Token.ParamValue) copy.ParamValue = KeepCopy(*Token.ParamValue);
  command->Tokens.push_back(std::move(copy));
  command->NumTokens = static_cast<int32_t>(command->Tokens.size());
  command->CurrentTokenNo = command->NumTokens - 1;
}

std::string TKDRLexer::Test(bool bGenerate, bool bShowDetails) const {
  const std::string crlf = "\r\n";
  std::string out = "Number of commands: " + std::to_string(NumCommands);
  for (int32_t i = 0; i < NumCommands; ++i) {
    out += crlf + "Command #" + std::to_string(i + 1) + ":" + crlf;
    for (const TToken& token : Commands[static_cast<size_t>(i)].Tokens) {
      out += Utf8(token.Text) + crlf;
      if (!bShowDetails) continue;
      out += std::string("Type = ") + TokenTypeName(token.TokenType) + crlf;
      // A value outside the word table prints as "None" instead of indexing past its end.
      out += "ReservedWord = " +
             (token.ReservedWord < kReservedWordCount ? std::string(ReservedWords[token.ReservedWord]) : "None") +
             crlf;
      out += "Line = " + std::to_string(token.LineNum) + crlf;
      out += "Column = " + std::to_string(token.ColumnNum) + crlf;
      out += crlf;
    }
  }
  return out;
}

}  // namespace kdr
