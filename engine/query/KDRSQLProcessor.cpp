// The processor's run loop and the dispatch of a command by its first word.
#include "engine/query/KDRSQLProcessor.h"

#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/query/KDRSQLDataChange.h"
#include "engine/query/KDRSQLDefinitions.h"
#include "engine/query/KDRSQLTransactions.h"
#include "engine/query/KDRSQLUnion.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// Takes an SQL text to a result cursor in one loop: OpenQuery builds a lexer over the whole text,
// ParseNextCommand advances it and has KDRCreateSQLCommand choose and parse a command object, and
// OpenQuery executes that object before asking for the next. The lexer's current token is the
// state they share: for CREATE, DROP, ALTER and RENAME the dispatcher moves it past the first word
// before building the command, for the others it stays there. An exception in a later command ends
// the run after the earlier ones have executed.
const char* const kUnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";
const char* const kObjectExpected = "Object type keyword expected, but '%s' found at line %d, column %d";

[[noreturn]] void RaiseAt(int32_t Code, const char* Message, const TToken& Token) {
  throw EKDRException(Code, Message, {plat::WideToUtf8(Token.Text), Token.LineNum, Token.ColumnNum});
}

// Checks the object word after CREATE, DROP or ALTER: the end of the command
// fails with EndCode at the first word, a word not in Words with WordCode.
void CheckObjectWord(TKDRLexer& Lexer, const TToken& First, std::initializer_list<TReservedWord> Words,
                     int32_t WordCode, int32_t EndCode) {
  // The look-ahead does not move the lexer, so callers still step onto the object word themselves
  // after this check.
  TToken next = First;
  if (!Lexer.LookNextToken(next)) throw EKDRException(EndCode, kUnexpectedEnd, {First.LineNum, First.ColumnNum});
  for (TReservedWord word : Words)
    if (IsReservedWord(next, word)) return;
  RaiseAt(WordCode, kObjectExpected, next);
}

}  // namespace

std::unique_ptr<TKDRSQLCommand> KDRCreateSQLCommand(TKDRLexer& Lexer, TKDRBaseDataSet* Query) {
  TToken first;
  if (!Lexer.GetCurrentToken(first)) throw EKDRException(30146, "Blank SQL command");
  if (IsReservedWord(first, rwSELECT) || first.TokenType == tktLeftParenthesis) {
    std::unique_ptr<TKDRSQLCommand> command = TKDRSQLCommand::Create<TKDRSQLUnion>(&Lexer, Query);
    // The query's parse stops at the first token it cannot use, so a token still current here is
    // left over: in "SELECT a FROM t x y" it is y.
    TToken rest;
    if (Lexer.GetCurrentToken(rest))
      RaiseAt(20260, "End of SQL command expected, but '%s' found at line %d, column %d", rest);
    return command;
  }
  // Testing the token type first separates the two errors: foo or a quoted 'SELECT' fails here,
  // while a reserved word such as GRANT falls through to the end.
  if (first.TokenType != tktReservedWord)
    RaiseAt(30154, "SQL token expected, but '%s' found at line %d, column %d", first);
  if (IsReservedWord(first, rwINSERT)) return TKDRSQLCommand::Create<TKDRSQLInsert>(&Lexer, Query);
  if (IsReservedWord(first, rwUPDATE)) return TKDRSQLCommand::Create<TKDRSQLUpdate>(&Lexer, Query);
  if (IsReservedWord(first, rwDELETE)) return TKDRSQLCommand::Create<TKDRSQLDelete>(&Lexer, Query);
  if (IsReservedWord(first, rwCREATE)) {
    CheckObjectWord(Lexer, first, {rwTABLE, rwUNIQUE, rwINDEX}, 30147, 30148);
    Lexer.GetNextToken(first);
    if (IsReservedWord(first, rwTABLE)) return TKDRSQLCommand::Create<TKDRDDLCreateTable>(&Lexer, Query);
    // UNIQUE or INDEX is still the current token, so the command's own parse can tell the two
    // forms apart.
    return TKDRSQLCommand::Create<TKDRDDLCreateIndex>(&Lexer, Query);
  }
  if (IsReservedWord(first, rwDROP)) {
    CheckObjectWord(Lexer, first, {rwTABLE, rwINDEX}, 30149, 30150);
    Lexer.GetNextToken(first);
    if (IsReservedWord(first, rwTABLE)) return TKDRSQLCommand::Create<TKDRDDLDropTable>(&Lexer, Query);
    return TKDRSQLCommand::Create<TKDRDDLDropIndex>(&Lexer, Query);
  }
  if (IsReservedWord(first, rwALTER)) {
    CheckObjectWord(Lexer, first, {rwTABLE}, 30151, 30152);
    Lexer.GetNextToken(first);
    return TKDRSQLCommand::Create<TKDRDDLAlterTable>(&Lexer, Query);
  }
  if (IsReservedWord(first, rwRENAME)) {
    TToken next = first;
    if (!Lexer.LookNextToken(next)) throw EKDRException(30353, kUnexpectedEnd, {first.LineNum, first.ColumnNum});
    Lexer.GetNextToken(first);
    // TABLE is optional after RENAME, which is why the next word is not checked against a list.
    if (IsReservedWord(first, rwTABLE)) Lexer.GetNextToken(first);
    return TKDRSQLCommand::Create<TKDRDDLRenameTable>(&Lexer, Query);
  }
  if (IsReservedWord(first, rwTRUNCATE)) return TKDRSQLCommand::Create<TKDRDDLTruncateTable>(&Lexer, Query);
  if (IsReservedWord(first, rwSTART)) return TKDRSQLCommand::Create<TKDRSQLStartTransaction>(&Lexer, Query);
  if (IsReservedWord(first, rwCOMMIT)) return TKDRSQLCommand::Create<TKDRSQLCommit>(&Lexer, Query);
  if (IsReservedWord(first, rwROLLBACK)) return TKDRSQLCommand::Create<TKDRSQLRollback>(&Lexer, Query);
  RaiseAt(30153, "SQL token expected, but '%s' found at line %d, column %d", first);
}

TKDRSQLProcessor::TKDRSQLProcessor(TKDRBaseDataSet* Query) : KDRQuery(Query) {}

TKDRVariant& TKDRSQLProcessor::AddParam(const std::string& Name) {
  TKDRSQLParam* param = FSQLParams.AddCreated();
  param->Name = Name;
  return *param;
}

TKDRSQLProcessor::~TKDRSQLProcessor() {
  // The command reads the lexer's tokens; it goes first.
  FCommand.reset();
  FLex.reset();
}

bool TKDRSQLProcessor::ParseNextCommand() {
  if (FLex->NumCommands == 0) throw EKDRException(30145, "Blank SQL command");
  // Advancing comes before the reset, so at the end of the text the last command survives for
  // OpenQuery to take its cursor.
  if (!FLex->GetNextCommand()) return false;
  // Emptied before the parse: if that throws, no command is held, not the previous one.
  FCommand.reset();
  FCommand = KDRCreateSQLCommand(*FLex, KDRQuery);
  return true;
}

TKDRCursor* TKDRSQLProcessor::OpenQuery() {
  // Cleared before anything can throw, so a failed run never shows the sum of the run before.
  FRowsAffected = 0;
  FCommand.reset();
  FLex.reset();
  FLex = std::make_unique<TKDRLexer>(FSqlText, &FSQLParams, false);
  while (ParseNextCommand()) {
    FCommand->ExecSQL(KDRQuery, true, FRequestLive, FReadOnly, nullptr, nullptr);
    FRowsAffected += FCommand->RowsAffected;
  }
  TKDRCursor* cursor = FCommand ? FCommand->GetResultCursor() : nullptr;
  // Only the last command's cursor is positioned; earlier commands were freed by the loop along
  // with their results.
  if (cursor != nullptr) cursor->InternalFirst();
  return cursor;
}

void KDRRegisterSQLProcessor() {
  KDRRegisterSQLProcessorFactory(
      [](TKDRBaseDataSet* Query) -> std::unique_ptr<TKDRBaseSQLProcessor> {
        return std::make_unique<TKDRSQLProcessor>(Query);
      });
}

}  // namespace kdr
