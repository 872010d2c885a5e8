// TKDRSQLCommand: the base of every SQL command object. A command is made
// over the lexer of the statement text and the query component that runs it;
// the base holds the token cursor that all clause parsers share and the small
// grammar pieces several commands use: the checked next-token read, name and
// field lists, an alias, the table name of data-change and definition
// commands. TKDRSelectListItem is the record select lists, GROUP BY lists and
// join field lists are made of; TKDRTableReference is one parsed FROM item.
//
// A command is built by Create, which constructs it and runs its Parse (the
// virtual of the subclass); a parse error propagates and frees everything the
// half-built command held.
//
// Nesting: FROM subqueries, bracketed joins, joins and set operations nest by
// recursion and build trees as deep as the text. Every parser that recurses
// holds a TNestingGuard, and every node of such a tree is counted; past
// kMaxQueryNesting levels or kMaxQueryNodes nodes in one command the parse
// fails with 30508 or 30509 naming the token, its line and its column.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/query/KDRLexer.h"

namespace kdr {

class TKDRExpression;
class TKDRSQLUnion;
class TKDRAO;
class TKDRCursor;
class TKDRBaseDataSet;
class TKDRDatabase;
class TKDRTable;

// One item of a select list, a join field list or a GROUP BY list.
struct TKDRSelectListItem {
  TKDRSelectListItem();
  ~TKDRSelectListItem();
  TKDRSelectListItem(TKDRSelectListItem&&) noexcept;
  TKDRSelectListItem& operator=(TKDRSelectListItem&&) noexcept;

  std::string TableName;           // the table or alias qualifying the item; empty when unqualified
  bool AllFields = false;          // "*" or "table.*"
  std::string FieldName;
  bool IsExpression = false;       // computed by ValueExpr
  bool IsDuplicatedField = false;  // a plain field selected earlier, kept as an expression under an alias
  std::unique_ptr<TKDRExpression> ValueExpr;  // nil for plain fields
  std::string Pseudonym;           // the alias; empty when none
};

// A growable list of select-list items.
struct TKDRFields {
  int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }
  void Append(TKDRSelectListItem Item) { Items.push_back(std::move(Item)); }
  std::vector<TKDRSelectListItem> Items;
};

enum TKDRTableType : uint8_t { attTable, attJoinedTable, attSubQuery };
enum TKDRJoinType : uint8_t { ajtCross, ajtInner, ajtLeftOuter, ajtRightOuter, ajtFullOuter };

// One FROM item: a table (of the query's database or of another file), a
// joined pair of items, or a subquery.
class TKDRTableReference {
public:
  TKDRTableReference();
  ~TKDRTableReference();
  TKDRTableReference(const TKDRTableReference&) = delete;
  TKDRTableReference& operator=(const TKDRTableReference&) = delete;

  // Moves the present content into a new reference that becomes LeftTable;
  // this one becomes the join of it with RightNode. Successive calls on one
  // reference nest to the left.
  void MakeJoin(std::unique_ptr<TKDRTableReference> RightNode, TKDRJoinType JType, bool IsNatural,
                std::vector<std::string> Fields, std::unique_ptr<TKDRExpression> OnCondition);
  // Makes this a subquery parsed from the lexer's current token.
  void MakeSubQuery(TKDRLexer* Lexer, TKDRBaseDataSet* Query);

  TKDRTableType TableType = attTable;
  std::string DatabaseName;  // the file given before the dot; empty for the query's own database
  std::string TableName;
  std::string Pseudonym;
  std::string Password;      // the PASSWORD text for that file; empty when none
  bool InMemory = false;
  bool NaturalJoin = false;
  TKDRJoinType JoinType = ajtCross;
  std::unique_ptr<TKDRTableReference> LeftTable, RightTable;  // joined tables
  std::vector<std::string> UsingFields;                      // USING names; empty when none
  std::unique_ptr<TKDRExpression> SearchCondition;           // the ON condition
  std::unique_ptr<TKDRSQLUnion> SubQuery;
  // The temporary database component OpenExternalTable made for this entry's
  // table when the query ran; the table component itself is held by the
  // table operator, which goes before this entry.
  std::unique_ptr<TKDRDatabase> ExternalDBToFree;

private:
  // Moves every field of Src into this one, leaving Src empty.
  void TakeContent(TKDRTableReference& Src);
};

class TKDRSQLCommand {
public:
  // Nesting levels of recursive query parsers in one command, and nodes of
  // its query trees (table references, set operations, subqueries).
  static constexpr int32_t kMaxQueryNesting = 200;
  static constexpr int32_t kMaxQueryNodes = 1000;

  virtual ~TKDRSQLCommand();
  TKDRSQLCommand(const TKDRSQLCommand&) = delete;
  TKDRSQLCommand& operator=(const TKDRSQLCommand&) = delete;

  // Constructs a T over Lexer and Query and parses it.
  template <class T>
  static std::unique_ptr<T> Create(TKDRLexer* Lexer, TKDRBaseDataSet* Query) {
    std::unique_ptr<T> command(new T(Lexer, Query));
    command->Parse();
    return command;
  }

  virtual void Parse() = 0;
  // Runs the command. Commands that cannot run yet answer as an operation a
  // class does not implement: plat::Exception "Abstract Error".
  virtual void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
                       TKDRCursor* ParentCursor);
  virtual TKDRCursor* GetResultCursor() { return nullptr; }
  virtual TKDRBaseDataSet* GetResultDataset() { return nullptr; }

  // Re-reads the lexer's current token; false at the end of the command.
  bool GetCurrentToken();
  // Advances and reads the next token; false at the end of the command (the
  // token then keeps the line and column of the last token read).
  bool GetNextToken();
  // Reads the next token. At the end of the command fails with 30161 unless
  // NativeErrorCode is -1; with a non-empty TokenTypes and a code other than
  // -1, a token of another type fails with that code and ErrorMsg formatted
  // with the token's text, line and column.
  void ExpectNextToken(TTokenTypes TokenTypes, int32_t NativeErrorCode, const std::string& ErrorMsg);
  // name {"," name} into List; the current token is the one after the last name.
  void ParseFieldNameList(std::vector<std::string>& List);
  // field {"," field}, each a plain field reference, appended with its table
  // and field names.
  void ParseFieldList(TKDRFields& Fields);
  // An optional alias ([AS] name); true when one was read and consumed.
  bool CheckPseudonym(std::string& Pseudonym);
  // [MEMORY] [database "."] table [[AS] alias] [PASSWORD password], from the
  // current token.
  void ParseTableName(std::string& DatabaseName, std::string& TableName, std::string& Pseudonym,
                      std::string& Password, bool& InMemory);
  // Makes, without opening either, a database component for
  // DatabaseFileName under a fresh "TEMP_DB{GUID}" name in the query's
  // session (silent: no password or repair prompt; MultiUser and
  // DisableTempFiles as the query's database component has them) and a
  // table component for TableName, in that database when DatabaseFileName
  // is given, else in the query's; a memory table when InMemory or the query
  // is in memory. A wrong password or a missing file surfaces when the table
  // is opened.
  static void OpenExternalTable(TKDRBaseDataSet* Query, const std::string& DatabaseFileName,
                                const std::string& TableName, const std::string& Password, bool InMemory,
                                std::unique_ptr<TKDRTable>& Table, std::unique_ptr<TKDRDatabase>& Database);
  // Frees Table, then Database.
  static void CloseExternalTable(std::unique_ptr<TKDRTable>& Table, std::unique_ptr<TKDRDatabase>& Database);

  TKDRLexer* LLex;           // the statement's lexer, borrowed from the processor
  TToken Token;              // the current token as last read by this command
  TKDRBaseDataSet* LQuery;   // the query component running the command; not owned, may be nil
  int32_t RowsAffected = 0;  // set by ExecSQL
  bool IntoMemory = false;   // set by a query's INTO clause

protected:
  TKDRSQLCommand(TKDRLexer* Lexer, TKDRBaseDataSet* Query);

  // Holds one level of a recursive query parser for as long as it lives.
  class TNestingGuard {
  public:
    explicit TNestingGuard(TKDRSQLCommand& Command);
    ~TNestingGuard();
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

  private:
    TSQLCommand* FCommand;  // the lexer's command being parsed; not owned
  };
  // Counts one more node of a query tree of the current command.
  void CountQueryNode();

  // The query component's InMemory; false without one.
  bool QueryInMemory() const;
  // The current token's name: its text, or for a parameter its value as text.
  std::string TokenName() const;
  // Message formatted with the current token's text, line and column.
  [[noreturn]] void RaiseFound(int32_t Code, const std::string& Message) const;
  // "Token '%s' expected, but '%s' found at line %d, column %d".
  [[noreturn]] void RaiseExpected(int32_t Code, const std::string& Expected) const;
  bool IsWord(TReservedWord Word) const { return IsReservedWord(Token, Word); }
  bool IsType(TTokenTypes Types) const { return Types.Contains(Token.TokenType); }
};

// Token kinds the parsers accept as names.
inline constexpr TTokenTypes kNameTokens{tktString, tktQuotedString, tktBracketedString};
inline constexpr TTokenTypes kTableNameTokens{tktString, tktQuotedString, tktBracketedString, tktReservedWord,
                                             tktParameter};

}  // namespace kdr
