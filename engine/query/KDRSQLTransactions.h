// The transaction commands START TRANSACTION, COMMIT [FLUSH] and ROLLBACK.
// They act on the database component of the query that runs them: the
// transaction belongs to that component, not to the text that started it.
// None of them sets RowsAffected or has a result cursor.
#pragma once

#include "engine/query/KDRSQLCommand.h"

namespace kdr {

class TKDRDatabase;

// The database component a query's commands run in: the one attached to the
// query component, else the one of its DatabaseName in its session. An
// unknown session fails with 20002, a session without that database with
// "Database '%s' is not open".
TKDRDatabase* KDRQueryDatabase(TKDRBaseDataSet* Query);

// START TRANSACTION. Errors: 30457 blank, 30458 not START, 30459 START alone,
// 30460 another word than TRANSACTION.
class TKDRSQLStartTransaction : public TKDRSQLCommand {
public:
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

protected:
  friend class TKDRSQLCommand;
  using TKDRSQLCommand::TKDRSQLCommand;
};

// COMMIT [WORK] [FLUSH]: every word after COMMIT is read and FLUSH among them
// flushes the buffers after the commit. Errors: 30461 blank, 30462 not COMMIT.
class TKDRSQLCommit : public TKDRSQLCommand {
public:
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

  bool FFlush = false;  // FLUSH was written

protected:
  friend class TKDRSQLCommand;
  using TKDRSQLCommand::TKDRSQLCommand;
};

// ROLLBACK; the words after it are not read. Errors: 30463 blank, 30464 not
// ROLLBACK.
class TKDRSQLRollback : public TKDRSQLCommand {
public:
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

protected:
  friend class TKDRSQLCommand;
  using TKDRSQLCommand::TKDRSQLCommand;
};

}  // namespace kdr
