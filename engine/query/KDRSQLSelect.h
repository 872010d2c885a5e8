// TKDRSQLCursorCommand: the base of commands with a result cursor (a query):
// its INTO target and ORDER BY. TKDRSQLSelect: one SELECT block, parsed in a
// fixed clause order: SELECT, ALL or DISTINCT, TOP, the select list, INTO,
// FROM with its table references and joins, WHERE, GROUP BY, HAVING, ORDER BY.
// A clause out of that order is not recognised and ends the block; the caller
// reports the token left over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/query/KDRSQLCommand.h"

namespace kdr {

class TKDRAO;

// How long a query waits for the shared locks of the tables it reads: 900
// tries 100 ms apart; tests shorten them.
struct TKDRQueryWaits {
  int32_t LockTries = 900, LockDelay = 100;
};
extern TKDRQueryWaits KDRQueryWaits;

struct TKDRSortSpecification {
  std::string TableName;
  std::string ColumnName;  // a column name, or a 1-based result position written as an integer
  bool Descending = false;
};

class TKDRSQLCursorCommand : public TKDRSQLCommand {
public:
  ~TKDRSQLCursorCommand() override;

  // ORDER BY sort item {"," sort item}, when the current
  // token is ORDER.
  void ParseOrderBy();

  // Builds the operator tree (a failed build leaves none), locks its tables
  // (20225 when they cannot be opened or locked in time), runs it and
  // releases the locks also when the run fails; then the root's read-only
  // state and the INTO target. The tree stays until the next run or the end
  // of the command.
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;
  TKDRCursor* GetResultCursor() override;
  TKDRBaseDataSet* GetResultDataset() override;
  bool AcquireTableLocks();
  // Unlocks the tree's tables; failing that, 20227 "Cannot unlock table".
  bool ReleaseTableLocks();
  // The operator tree of the query; conditions no operator can take stay
  // in their expressions when AllowNotAppliedConditions, else fail.
  virtual std::unique_ptr<TKDRAO> BuildAOTree(TKDRBaseDataSet* query, bool RequestLive, TKDRAO* ParentQueryAO,
                                              TKDRCursor* ParentCursor, bool AllowNotAppliedConditions) = 0;
  // ORDER BY as AO's index: each sort column (a name, or a 1-based position
  // among the visible columns) must be one of AO's; else 30195.
  void ApplyOrderBy(TKDRAO* AO);

  std::unique_ptr<TKDRAO> RootAO;       // the tree of the last run; nil before
  TKDRBaseDataSet* ResultDataset = nullptr;  // the query the tree was built for; not owned

  std::string IntoDatabase;
  std::string IntoTable;
  bool IntoImmediate = false;
  std::vector<TKDRSortSpecification> OrderBySpecs;
  int32_t OrderBySpecsCount() const { return static_cast<int32_t>(OrderBySpecs.size()); }

protected:
  using TKDRSQLCommand::TKDRSQLCommand;

private:
  void ParseSortSpecification();
  // Copies the root's result into the INTO table, made with the result's
  // columns and no index; a failed copy raises 10403 with the log.
  void CopyIntoTarget(TKDRBaseDataSet* query);
};

class TKDRSQLSelect : public TKDRSQLCursorCommand {
public:
  ~TKDRSQLSelect() override;
  void Parse() override;

  // The block's tree. It takes the block's conditions and select-list
  // expressions over, so a block is built once; a command that runs again
  // builds from a new parse of its text.
  std::unique_ptr<TKDRAO> BuildAOTree(TKDRBaseDataSet* query, bool RequestLive, TKDRAO* ParentQueryAO,
                                      TKDRCursor* ParentCursor, bool AllowNotAppliedConditions) override;
  // No subquery left conditions unapplied and WHERE and HAVING are empty.
  bool AllConditionsApplied() const;

  bool Distinct = false;
  int32_t TopRowCount = -1;  // -1 without TOP
  int32_t FirstRowNo = -1;   // -1 when not given
  bool AllFields = false;    // the select list is a bare "*"
  std::vector<TKDRSelectListItem> SelectList;
  std::vector<std::unique_ptr<TKDRTableReference>> FromTables;
  std::unique_ptr<TKDRExpression> SearchCondition;  // WHERE; nil when not given
  TKDRFields GroupByFields;
  std::unique_ptr<TKDRExpression> HavingCondition;  // nil when not given
  bool FSubqueryHasNotAppliedConditions = false;

  int32_t SelectListCount() const { return static_cast<int32_t>(SelectList.size()); }
  int32_t FromTablesCount() const { return static_cast<int32_t>(FromTables.size()); }

private:
  friend class TKDRSQLCommand;
  TKDRSQLSelect(TKDRLexer* Lexer, TKDRBaseDataSet* Query);

  void ParseSelectKeyword();
  void ParseSetQuantifier();
  void ParseTop();
  void ParseSelectList();
  void ParseSelectListItem();
  void ParseInto();
  void ParseFrom();
  bool ParseTableReference(TKDRTableReference& Ref);
  void ParseJoins(TKDRTableReference& Ref);
  std::unique_ptr<TKDRExpression> ParseOnCondition();
  void ParseUsingList(std::vector<std::string>& Fields);
  void ParseWhere();
  void ParseGroupBy();
  void ParseHaving();
  // The operator of one FROM entry and the joins of several.
  std::unique_ptr<TKDRAO> BuildTableReferenceAO(TKDRTableReference& Ref, TKDRBaseDataSet* query, bool RequestLive,
                                                TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor,
                                                bool AllowNotAppliedConditions);
  std::unique_ptr<TKDRAO> BuildTableAO(TKDRTableReference& Ref, TKDRBaseDataSet* query);
  std::unique_ptr<TKDRAO> BuildSubQueryAO(TKDRTableReference& Ref, TKDRBaseDataSet* query, TKDRAO* ParentQueryAO,
                                          TKDRCursor* ParentCursor, bool AllowNotAppliedConditions);
  std::unique_ptr<TKDRAO> BuildJoinAO(TKDRTableReference& Ref, TKDRBaseDataSet* query, TKDRAO* ParentQueryAO,
                                      TKDRCursor* ParentCursor, bool AllowNotAppliedConditions);
  std::unique_ptr<TKDRAO> BuildSourcesAO(TKDRBaseDataSet* query, bool RequestLive, TKDRAO* ParentQueryAO,
                                         TKDRCursor* ParentCursor, bool AllowNotAppliedConditions);
  bool IsGrouping();
  // A computed select-list item's alias is a GROUP BY name.
  bool GroupByNamesAComputedColumn() const;

  // A search condition from the current token, with the select list's
  // aliases replaced by the columns they stand for (unless the list is "*").
  std::unique_ptr<TKDRExpression> ParseCondition();

  // A plain field of that table and name stands in the select list already.
  bool SelectListHasField(const std::string& TableName, const std::string& FieldName) const;
  // FieldName "_" n for the first n that no item of the table has as field name or alias.
  std::string MakeUniquePseudonym(const std::string& TableName, const std::string& FieldName) const;
};

}  // namespace kdr
