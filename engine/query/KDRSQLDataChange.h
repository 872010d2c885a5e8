// The data-change commands of the SQL processor: INSERT (by VALUES rows or
// by a SELECT), UPDATE and DELETE. Each parses itself from the lexer and
// writes records through table components, leaving the number of changed
// records in RowsAffected. UPDATE and DELETE find their records by a live
// SELECT over the target table restricted by their WHERE clause (so an index
// path of the condition is used), fix the set of records first and only then
// change them, so that a change that moves a record within the walked order
// never makes it visited twice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/query/KDRSQLCommand.h"

namespace plat {
class TField;
}

namespace kdr {

class TKDRVariant;
class TKDRSQLSelect;
class TKDRExpression;

// How long the data-change commands wait for their table locks: 1125 tries
// 80 ms apart, and up to 15 attempts of an UPDATE whose records were locked,
// 100 ms apart; tests shorten them.
struct TKDRDataChangeWaits {
  int32_t LockTries = 1125, LockDelay = 80;
  int32_t UpdateAttempts = 15, AttemptDelay = 100;
};
extern TKDRDataChangeWaits KDRDataChangeWaits;

// Writes an engine value into a field: nil fails with 30359, null clears the
// field, other values convert by the field's type.
void AssignValueToField(const TKDRVariant* Value, plat::TField& Field);

class TKDRSQLInsert : public TKDRSQLCommand {
public:
  ~TKDRSQLInsert() override;
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

  std::string TableName;
  std::string DatabaseFileName;  // the file named before the dot; empty for the query's own database
  std::string Password;
  std::vector<std::string> FieldNames;  // empty when no field list was given
  std::vector<std::vector<std::unique_ptr<TKDRExpression>>> FieldValues;  // one list per VALUES row
  std::unique_ptr<TKDRSQLSelect> InternalSelecter;  // INSERT ... SELECT; nil otherwise

private:
  friend class TKDRSQLCommand;
  TKDRSQLInsert(TKDRLexer* Lexer, TKDRBaseDataSet* Query);
  void ParseStatement();
  void ParseValues();
  void ParseSelect();
  void InsertValues(TKDRTable& Target);
  void InsertSelected(TKDRBaseDataSet* query, TKDRTable& Target, bool IsRoot, bool& ReadOnly);
};

class TKDRSQLUpdate : public TKDRSQLCommand {
public:
  ~TKDRSQLUpdate() override;
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

  std::string DatabaseFileName, TableName, Password;
  std::vector<std::string> FieldNames;                      // the assigned fields in order
  std::vector<std::unique_ptr<TKDRExpression>> FieldValues;  // one per assigned field, plain form only
  bool IsFieldValuesSubquery = false;                         // SET (a, b) = (SELECT ...)
  std::unique_ptr<TKDRExpression> FieldValuesSubqueryExpr;    // the row subquery of that form
  std::unique_ptr<TKDRSQLSelect> InternalSelecter;

private:
  friend class TKDRSQLCommand;
  TKDRSQLUpdate(TKDRLexer* Lexer, TKDRBaseDataSet* Query);
  std::string ParseAssignedField();
  void ParseAssignments();
  void ParseRowAssignment();
  // select * from the target [WHERE ...], in the private lexer.
  void BuildInternalSelect();
  // Fixes the records of Result, then changes each through Edit.
  void UpdateRows(TKDRTable& Result, TKDRTable& Edit);

  // The lexer of the internal SELECT; it owns copies of the parameter values
  // of the WHERE tokens, so that the SELECT never reads the statement's.
  std::unique_ptr<TKDRLexer> FSelectLexer;
  std::string FTablePseudonym;
};

class TKDRSQLDelete : public TKDRSQLCommand {
public:
  ~TKDRSQLDelete() override;
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

  std::unique_ptr<TKDRSQLSelect> InternalSelecter;

private:
  friend class TKDRSQLCommand;
  TKDRSQLDelete(TKDRLexer* Lexer, TKDRBaseDataSet* Query);
  std::unique_ptr<TKDRLexer> FSelectLexer;  // "select *" and the command's tokens after DELETE
};

}  // namespace kdr
