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

  std::string IntoDatabase;
  std::string IntoTable;
  bool IntoImmediate = false;
  std::vector<TKDRSortSpecification> OrderBySpecs;
  int32_t OrderBySpecsCount() const { return static_cast<int32_t>(OrderBySpecs.size()); }

protected:
  using TKDRSQLCommand::TKDRSQLCommand;

private:
  void ParseSortSpecification();
};

class TKDRSQLSelect : public TKDRSQLCursorCommand {
public:
  ~TKDRSQLSelect() override;
  void Parse() override;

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
  // A search condition from the current token, with the select list's
  // aliases replaced by the columns they stand for (unless the list is "*").
  std::unique_ptr<TKDRExpression> ParseCondition();

  // A plain field of that table and name stands in the select list already.
  bool SelectListHasField(const std::string& TableName, const std::string& FieldName) const;
  // FieldName "_" n for the first n that no item of the table has as field name or alias.
  std::string MakeUniquePseudonym(const std::string& TableName, const std::string& FieldName) const;
};

}  // namespace kdr
