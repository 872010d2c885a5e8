// TKDRLexer: turns one SQL text (a statement script, a filter text or a
// DEFAULT value text) into commands, each a list of tokens, in one pass at
// construction. The parsers then walk the tokens of one command at a time
// with a cursor per command. Parameter placeholders (":name", ":'name'",
// "?") are bound while tokenizing: the token gets a copy of the parameter's
// value, owned by the lexer, so later changes of the parameter list do not
// reach a tokenized statement.
//
// Lines and columns are 1-based and count UTF-16 units, the units in which
// the text is held.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/query/KDRLexerParams.h"
#include "engine/query/KDRLexerReservedWords.h"

namespace kdr {

class TKDRVariant;

enum TTokenType : uint8_t {
  tktNone,
  tktString,            // a word: identifier, operator or any other unquoted run
  tktQuotedString,      // text in single or double quotes
  tktBracketedString,   // text in square brackets
  tktInt,
  tktFloat,
  tktReservedWord,
  tktParameter,
  tktLeftParenthesis,
  tktRightParenthesis,
  tktComma,
  tktDot,
};

// The name of a token type as written in code ("tktString").
const char* TokenTypeName(TTokenType Type);

// A set of TTokenType (bit n = value n).
class TTokenTypes {
public:
  constexpr TTokenTypes() = default;
  constexpr TTokenTypes(std::initializer_list<TTokenType> Types) {
    for (TTokenType t : Types) FBits |= Bit(t);
  }
  constexpr bool Contains(TTokenType t) const { return (FBits & Bit(t)) != 0; }
  constexpr bool IsEmpty() const { return FBits == 0; }

private:
  static constexpr uint16_t Bit(TTokenType t) { return static_cast<uint16_t>(1u << static_cast<unsigned>(t)); }
  uint16_t FBits = 0;
};

struct TToken {
  TTokenType TokenType = tktNone;
  // rwNone unless the token is a recognised reserved word.
  TReservedWord ReservedWord = rwNone;
  // The token's characters: quoted and bracketed tokens without their quotes
  // and with doubled closing quotes made single; a named parameter without
  // its colon; a positional one "Param" and its 1-based number.
  std::u16string Text;
  // For a tktParameter token, the copy of the parameter's value. It belongs
  // to the lexer the token came from and lives as long as that lexer; a
  // caller that keeps the value beyond it copies it.
  TKDRVariant* ParamValue = nullptr;
  // Line and column of the token's first character.
  int32_t LineNum = 0;
  int32_t ColumnNum = 0;
};

struct TSQLCommand {
  std::vector<TToken> Tokens;
  int32_t NumTokens = 0;       // Tokens.size()
  int32_t CurrentTokenNo = 0;  // index of the current token
  // Kept by the SQL command parsers while they parse this command: the levels
  // of their recursion and the nodes of the query trees built so far, both
  // bounded so that no text can exhaust the stack.
  int32_t QueryNesting = 0;
  int32_t QueryNodes = 0;
};

// True when Token is a reserved word and either is ReservedWord or
// ReservedWord is rwNone (any reserved word at all).
bool IsReservedWord(const TToken& Token, TReservedWord ReservedWord);

class TKDRLexer {
public:
  // Tokenizes SQLScript, binding placeholders from SQLParams (borrowed, may
  // be nil; used only during construction) unless NoParams. Afterwards no
  // command is current and each command's first token is its current one.
  // Failures of the pass (EKDRException 30059, 30060, 30061, 30062, 30358;
  // plat::EListError for a "?" past the end of the list) leave nothing behind.
  // With no arguments the lexer is empty, to be filled by AddCommand and AddToken.
  explicit TKDRLexer(std::u16string SQLScript = {}, TKDRSQLParams* SQLParams = nullptr, bool NoParams = false);
  ~TKDRLexer();
  TKDRLexer(const TKDRLexer&) = delete;
  TKDRLexer& operator=(const TKDRLexer&) = delete;

  // Makes the next command current; true while there is one.
  bool GetNextCommand();
  // The current command's current token; false (Token.TokenType set to
  // tktNone, nothing else changed) past its end or with no current command.
  bool GetCurrentToken(TToken& Token) const;
  // The token after the current one, without moving; at the end Token's type
  // becomes tktNone and its Text empty (its line and column stay) and the
  // answer is false.
  bool LookNextToken(TToken& Token) const;
  // LookNextToken, then one token on, whether or not there was one.
  bool GetNextToken(TToken& Token);
  int32_t GetCurrentTokenNo() const;
  // Moves the current command to token TokenNo, then GetCurrentToken.
  bool SetCurrentTokenNo(int32_t TokenNo, TToken& Token);
  // Moves the current command to token TokenNo; true when there is such a token.
  bool SetCurrentTokenNo(int32_t TokenNo);
  // Steps on token by token until one of TokenTypes is reached (true, Token
  // is that token and the current one) or the command ends (false).
  bool GetNextSpecifiedToken(TToken& Token, TTokenTypes TokenTypes);

  // Appends an empty command and makes it current.
  void AddCommand();
  // Appends a copy of Token to the current command and makes it the current
  // token. A parameter value is copied too: the new token's value belongs to
  // this lexer, whatever becomes of the lexer Token came from. Without a
  // current command fails with plat::EListError.
  void AddToken(const TToken& Token);

  // A readable dump of the commands and their tokens (UTF-8, CR LF line
  // breaks); with bShowDetails each token's type, reserved word, line and
  // column. bGenerate has no effect.
  std::string Test(bool bGenerate, bool bShowDetails) const;

  const std::u16string& GetSQL() const { return FSQL; }

  int32_t NumCommands = 0;
  std::vector<TSQLCommand> Commands;
  int32_t CurrentCommandNo = -1;

private:
  friend class TKDRLexerPass;

  // The current command, nil when none is.
  TSQLCommand* CurrentCommand();
  const TSQLCommand* CurrentCommand() const;
  // A new value owned by this lexer holding a copy of Source.
  TKDRVariant* KeepCopy(const TKDRVariant& Source);

  std::u16string FSQL;
  TKDRSQLParams* FSQLParams;  // borrowed from the creator; only read while tokenizing
  bool FNoParams;
  // The values of the parameter tokens of every command.
  std::vector<std::unique_ptr<TKDRVariant>> FParamValues;
};

}  // namespace kdr
