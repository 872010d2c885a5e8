// The transaction commands: their parse and their calls on the query's
// database component.
#include "engine/query/KDRSQLTransactions.h"

#include "engine/dataset/KDRDBError.h"
#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRLocalEngineSessionList.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRMainSession.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {

namespace {

// Parses the three transaction commands and runs each as one call on the database component that
// KDRQueryDatabase finds. The Parse methods work on the lexer's tokens alone; the database is
// looked up in ExecSQL, so an unknown session or database shows only when the command runs. The
// commands keep no transaction state themselves. Only COMMIT carries something from Parse to
// ExecSQL, its FFlush flag.
const char* const kUnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";

}  // namespace

TKDRDatabase* KDRQueryDatabase(TKDRBaseDataSet* Query) {
  // The cast gives null both for a null Query and for a query component of another class; both go
  // on to the lookup by names below.
  if (auto* dataset = dynamic_cast<TKDRDataSet*>(Query); dataset != nullptr && dataset->GetDatabase() != nullptr)
    return dataset->GetDatabase();
  if (KDRSessions == nullptr) throw EKDRException(20007, "Database Engine is not initialized");
  const std::string sessionName = Query != nullptr ? Query->GetSessionName() : std::string();
  auto* session = dynamic_cast<TKDRSession*>(KDRSessions->GetSessionByName(sessionName));
  if (session == nullptr) throw EKDRException(20002, "Invalid session name '%s'", {sessionName});
  const std::string databaseName = Query != nullptr ? Query->GetDatabaseName() : std::string();
  if (TKDRDatabase* database = session->FindDatabase(databaseName)) return database;
  // A transaction needs a component that outlives the command: a temporary
  // one made for the command would end it at once.
  plat::DatabaseErrorFmt("Database '%s' is not open", {databaseName});
}

// --- START TRANSACTION --------------------------------------------------------------

void TKDRSQLStartTransaction::Parse() {
  if (!GetCurrentToken()) throw EKDRException(30457, "Blank SQL command");
  if (!IsWord(rwSTART)) RaiseExpected(30458, "START");
  if (!GetNextToken()) throw EKDRException(30459, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
  if (!IsWord(rwTRANSACTION)) RaiseExpected(30460, "TRANSACTION");
  GetNextToken();
}

void TKDRSQLStartTransaction::ExecSQL(TKDRBaseDataSet* query, bool, bool, bool&, TKDRAO*, TKDRCursor*) {
  KDRQueryDatabase(query)->StartTransaction();
}

// --- COMMIT -------------------------------------------------------------------------

void TKDRSQLCommit::Parse() {
  FFlush = false;
  if (!GetCurrentToken()) throw EKDRException(30461, "Blank SQL command");
  if (!IsWord(rwCOMMIT)) RaiseExpected(30462, "COMMIT");
  // The loop runs until the lexer has no more tokens for this command, so WORK needs no test of
  // its own, and FLUSH counts wherever it stands among the words.
  while (GetNextToken())
    if (IsWord(rwFLUSH)) FFlush = true;
}

void TKDRSQLCommit::ExecSQL(TKDRBaseDataSet* query, bool, bool, bool&, TKDRAO*, TKDRCursor*) {
  KDRQueryDatabase(query)->Commit(FFlush);
}

// --- ROLLBACK -----------------------------------------------------------------------

void TKDRSQLRollback::Parse() {
  if (!GetCurrentToken()) throw EKDRException(30463, "Blank SQL command");
  if (!IsWord(rwROLLBACK)) RaiseExpected(30464, "ROLLBACK");
}

void TKDRSQLRollback::ExecSQL(TKDRBaseDataSet* query, bool, bool, bool&, TKDRAO*, TKDRCursor*) {
  KDRQueryDatabase(query)->Rollback();
}

}  // namespace kdr
