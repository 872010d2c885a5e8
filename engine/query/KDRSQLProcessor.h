// TKDRSQLProcessor: runs the SQL text of one query component. It owns the
// query's parameter list and the lexer of the current text, turns the
// lexer's commands one at a time into command objects by the first keyword of
// each, runs each command as soon as it is parsed (so a command sees the
// effects of the ones before it), and hands the result cursor of the last
// command back to the query component.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/KDRSQLServices.h"
#include "engine/query/KDRLexer.h"
#include "engine/query/KDRLexerParams.h"
#include "engine/query/KDRSQLCommand.h"

namespace kdr {

class TKDRCursor;
class TKDRBaseDataSet;

// The command object for the lexer's current command, chosen by its first
// token and parsed from it. A query (SELECT or "(") must use every token of
// the command. Errors: 30146 no first token; 30147 to 30152 and 30353 a
// missing or unknown object word after CREATE, DROP, ALTER or RENAME; 30153
// a reserved word that starts no command; 30154 any other first token; 20260
// a token left after a query; and the errors of the command's parse.
std::unique_ptr<TKDRSQLCommand> KDRCreateSQLCommand(TKDRLexer& Lexer, TKDRBaseDataSet* Query);

class TKDRSQLProcessor : public TKDRBaseSQLProcessor {
public:
  // Query: the query component that owns the processor; not owned.
  explicit TKDRSQLProcessor(TKDRBaseDataSet* Query);
  ~TKDRSQLProcessor() override;
  TKDRSQLProcessor(const TKDRSQLProcessor&) = delete;
  TKDRSQLProcessor& operator=(const TKDRSQLProcessor&) = delete;

  void PrepareStatement(std::u16string SQLText) override { FSqlText = std::move(SQLText); }
  // Runs the text and returns the last command's result cursor on its first
  // record, or nil when that command has none. The cursor belongs to the held
  // command: valid until the next run or the processor's end.
  TKDRCursor* OpenQuery() override;
  // The same run, for the text's effects.
  void ExecuteQuery() override { OpenQuery(); }

  void ClearParams() override { FSQLParams.Clear(); }
  TKDRVariant& AddParam(const std::string& Name) override;
  void SetRequestLive(bool Value) override { FRequestLive = Value; }
  void SetInMemory(bool Value) override { FInMemory = Value; }
  bool GetReadOnly() const override { return FReadOnly; }
  int64_t GetRowsAffected() const override { return FRowsAffected; }

  TKDRSQLParams& GetSQLParams() { return FSQLParams; }
  // The last command parsed; nil before a run.
  TKDRSQLCommand* GetCommand() const { return FCommand.get(); }

  TKDRBaseDataSet* KDRQuery;  // the owning query component; not owned
  bool FReadOnly = false;     // written by the last cursor command
  bool FRequestLive = false;  // copied from the query component before a run
  bool FInMemory = false;     // copied from the query component
  int64_t FRowsAffected = 0;  // the sum over the commands of the last run

private:
  // Frees the held command and parses the lexer's next command into it;
  // false when no command is left (the held one is kept).
  bool ParseNextCommand();

  std::unique_ptr<TKDRLexer> FLex;
  std::u16string FSqlText;
  TKDRSQLParams FSQLParams;
  std::unique_ptr<TKDRSQLCommand> FCommand;  // the command being run, then the last one of the text
};

// Installs TKDRSQLProcessor as the processor of the query components.
void KDRRegisterSQLProcessor();

}  // namespace kdr
