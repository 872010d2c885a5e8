// The subquery node: parse, plan and run of a query inside an expression.
#include "engine/query/KDRExpressionsSubquery.h"

#include "engine/dataset/KDRDataSet.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/query/KDRLexer.h"
#include "engine/query/KDRRelationalAlgebra.h"
#include "engine/query/KDRSQLUnion.h"

namespace kdr {

namespace {

// Subqueries being parsed, planned or run on this thread, one inside another.
thread_local int32_t SubqueryNesting = 0;

// Holds one level of nesting for as long as a scope lives. A nested query is parsed, planned or
// run from inside the same step of the query around it, while that one's guard is still alive, so
// the counter equals the depth on this thread.
class TNestingLevel {
public:
  explicit TNestingLevel(const TKDRLexer& Lexer) {
    // The check comes before the increment: a constructor that throws gets no destructor call, so
    // the count must still be untouched here. With a limit of 32, the guards that find 0 to 31
    // pass and the one that finds 32 throws.
    if (SubqueryNesting >= TKDRExprNodeSQLSubquery::kMaxSubqueryNesting) {
      TToken token;
      Lexer.GetCurrentToken(token);
      throw EKDRException(30510, "Subqueries nested too deeply at line %d, column %d",
                          {token.LineNum, token.ColumnNum});
    }
    ++SubqueryNesting;
  }
  ~TNestingLevel() { --SubqueryNesting; }
  TNestingLevel(const TNestingLevel&) = delete;
  TNestingLevel& operator=(const TNestingLevel&) = delete;
};

// The result of a query that has run, as the data set type the steps read. The cast also yields
// nil for a nil pointer, so a missing result and one of another type both end in 30199.
TKDRDataSet& ResultOf(TKDRSQLUnion& Query) {
  auto* result = dynamic_cast<TKDRDataSet*>(Query.GetResultDataset());
  if (result == nullptr) throw EKDRException(30199, "Nil pointer occured");
  return *result;
}

// Value := a copy of field FieldNo of Result's current row, which may
// borrow the row's buffer.
void CopyFieldValue(TKDRDataSet& Result, int32_t FieldNo, TKDRVariant& Value) {
  TKDRVariant field;
  Result.GetFieldValue(field, FieldNo, false);
  Value.Assign(field, true);
}

}  // namespace

// The command and token numbers are taken in the initializer list because the parse in the body
// moves the lexer on; taken later, they would point past the query and Reparse would start at the
// wrong token.
TKDRExprNodeSQLSubquery::TKDRExprNodeSQLSubquery(bool MustHaveOneField, bool MustHaveOneRow,
                                                 TKDRBaseDataSet* Dataset, TKDRLexer* Lexer)
    : TKDRExprNodeSubquery(true, false),
      FMustHaveOneField(MustHaveOneField),
      FMustHaveOneRow(MustHaveOneRow),
      LDataset(Dataset),
      LLexer(Lexer),
      FCommandNo(Lexer->CurrentCommandNo),
      FTokenNo(Lexer->GetCurrentTokenNo()) {
  TNestingLevel level(*Lexer);
  // The parsed query is dropped at once. The call is made for its syntax errors and for moving the
  // lexer past the query's text.
  TKDRSQLCommand::Create<TKDRSQLUnion>(Lexer, Dataset);
}

// Defined here, where TKDRSQLUnion is a complete type; the header only declares it, and
// FSubquery's unique_ptr could not delete it there.
TKDRExprNodeSQLSubquery::~TKDRExprNodeSQLSubquery() = default;

std::unique_ptr<TKDRSQLUnion> TKDRExprNodeSQLSubquery::Reparse() {
  return TKDRSQLUnion::ParseAt(LLexer, LDataset, FCommandNo, FTokenNo);
}

// Builds a throwaway operator tree and then asks the query whether each condition found a place in
// it. The answer exists only after BuildAOTree, and the tree is released before the query it was
// built from.
bool TKDRExprNodeSQLSubquery::AllConditionsAppliedUnder(TKDRAO* AO) {
  TNestingLevel level(*LLexer);
  std::unique_ptr<TKDRSQLUnion> query = Reparse();
  std::unique_ptr<TKDRAO> tree = query->BuildAOTree(LDataset, true, AO, nullptr, true);
  const bool applied = query->AllConditionsApplied();
  tree.reset();
  return applied;
}

// Plans with no enclosing operator: a condition that reads an outer column then finds no place,
// which marks the query as correlated. The known flag is set after the plan, so a plan that throws
// leaves the question open for the next call.
bool TKDRExprNodeSQLSubquery::IsCorrelated() {
  if (!FCorrelatedKnown) {
    FCorrelated = !AllConditionsAppliedUnder(nullptr);
    FCorrelatedKnown = true;
  }
  return FCorrelated;
}

bool TKDRExprNodeSQLSubquery::CanBeAssigned(TKDRAO* AO, TKDRAO*, TKDRCursor*, bool) {
  // A query that stands on its own places its conditions under any operator.
  if (!IsCorrelated()) return true;
  // A correlated query is planned again with the operator offered, since its outer columns may be
  // found under one operator and not under another.
  return AllConditionsAppliedUnder(AO);
}

// Planned without an enclosing operator even when the query is correlated: conditions left
// unplaced do not matter, as only the first visible column is read from the tree. GetDataSize
// works the same way.
TKDRAdvancedFieldType TKDRExprNodeSQLSubquery::GetDataType() {
  TNestingLevel level(*LLexer);
  std::unique_ptr<TKDRSQLUnion> query = Reparse();
  std::unique_ptr<TKDRAO> tree = query->BuildAOTree(LDataset, true, nullptr, nullptr, true);
  return tree->GetFieldType(tree->GetFieldNoByVisibleNumber(0));
}

int32_t TKDRExprNodeSQLSubquery::GetDataSize() {
  TNestingLevel level(*LLexer);
  std::unique_ptr<TKDRSQLUnion> query = Reparse();
  std::unique_ptr<TKDRAO> tree = query->BuildAOTree(LDataset, true, nullptr, nullptr, true);
  return tree->GetFieldSize(tree->GetFieldNoByVisibleNumber(0));
}

void TKDRExprNodeSQLSubquery::AssignAO(TKDRAO* AO, TKDRAO*, TKDRCursor*) { LAO = AO; }

// Starts with the cursor's present row; AssignCursorBuffer may later point the node at another
// buffer, which RunSubquery then puts into the cursor for the length of a run.
void TKDRExprNodeSQLSubquery::AssignCursor(TKDRCursor* Cursor, TKDRAO*, TKDRCursor*) {
  if (Cursor == nullptr) throw EKDRException(30202, "Value is Null");
  LCursor = Cursor;
  LCursorRecordBuffer = Cursor->FCurrentRecordBuffer;
}

void TKDRExprNodeSQLSubquery::AssignCursorBuffer(uint8_t* Buffer, bool) { LCursorRecordBuffer = Buffer; }

// Common path of every evaluation. Step gets the result at an unspecified position and must move
// to the row it wants; what it returns must not point into the result, which is gone on return
// when the query is correlated.
template <class TStep>
auto TKDRExprNodeSQLSubquery::RunSubquery(TStep&& Step) {
  const bool correlated = IsCorrelated();
  // A kept result has already passed the shape checks below, so they are not repeated.
  if (!correlated && FSubquery) return Step(ResultOf(*FSubquery));
  TNestingLevel level(*LLexer);
  FSubquery.reset();
  FSubquery = Reparse();
  // While the query runs, the row being evaluated is the enclosing cursor's
  // current one.
  uint8_t* current = LCursor ? LCursor->FCurrentRecordBuffer : nullptr;
  if (LCursor) LCursor->FCurrentRecordBuffer = LCursorRecordBuffer;
  // Undoes the buffer swap on return and on a throw alike, so the enclosing cursor never stays on
  // the borrowed row. Its destructor runs after Step has computed the return value.
  struct TRestore {
    TKDRExprNodeSQLSubquery& Node;
    uint8_t* Current;
    bool Correlated;
    bool Done = false;
    ~TRestore() {
      if (Node.LCursor) Node.LCursor->FCurrentRecordBuffer = Current;
      // A correlated query, or one whose result was refused, runs anew.
      if (Correlated || !Done) Node.FSubquery.reset();
    }
  } restore{*this, current, correlated};
  bool readOnly = false;
  FSubquery->ExecSQL(LDataset, true, true, readOnly, LAO, LCursor);
  TKDRDataSet& result = ResultOf(*FSubquery);
  if (FMustHaveOneField && result.GetFieldCount() != 1)
    throw EKDRException(20246, "Subquery must have only one result field, but subquery's FieldCount=%d",
                        {result.GetFieldCount()});
  // Two moves settle the row count without counting: at the end after First means no row, not at
  // the end after Next means at least two.
  if (FMustHaveOneRow) {
    result.First();
    if (result.GetEOF()) throw EKDRException(20249, "Subquery must have one row, but it contains 0 rows");
    result.Next();
    if (!result.GetEOF()) throw EKDRException(20247, "Subquery must have only one row");
  }
  // Set before Step, so an error raised while reading does not discard a valid result of a query
  // that stands on its own.
  restore.Done = true;
  return Step(result);
}

TKDRVariant* TKDRExprNodeSQLSubquery::GetDataValue() {
  return RunSubquery([this](TKDRDataSet& Result) {
    Value.Clear(bftUnknown);
    Result.First();
    // A correlated query's result goes once it is read: the value is copied.
    if (!Result.GetEOF()) CopyFieldValue(Result, 0, Value);
    return &Value;
  });
}

// Fills the values that GetSubqueryFieldValue hands out, so it has to run first for each
// evaluation. All are cleared beforehand and stay null when there is no row. Existing variants are
// reused, which keeps their addresses stable while the field count is the same.
void TKDRExprNodeSQLSubquery::ResetSubqueryFieldValues() {
  RunSubquery([this](TKDRDataSet& Result) {
    const size_t count = static_cast<size_t>(Result.GetFieldCount());
    FFieldValues.resize(count);
    for (auto& value : FFieldValues) {
      if (!value) value = std::make_unique<TKDRVariant>();
      value->Clear(bftUnknown);
    }
    Result.First();
    if (Result.GetEOF()) return 0;
    for (size_t i = 0; i < count; ++i) CopyFieldValue(Result, static_cast<int32_t>(i), *FFieldValues[i]);
    return 0;
  });
}

// Runs nothing: it reads what the last ResetSubqueryFieldValues stored, and before the first one
// every number gives nil.
TKDRVariant* TKDRExprNodeSQLSubquery::GetSubqueryFieldValue(int32_t FieldNo) {
  if (FieldNo < 0 || static_cast<size_t>(FieldNo) >= FFieldValues.size()) return nullptr;
  return FFieldValues[static_cast<size_t>(FieldNo)].get();
}

bool TKDRExprNodeSQLSubquery::Exists() {
  return RunSubquery([](TKDRDataSet& Result) { return Result.GetRecordCount() > 0; });
}

bool TKDRExprNodeSQLSubquery::IsValueIn(const TKDRVariant& Value) {
  return RunSubquery([this, &Value](TKDRDataSet& Result) {
    auto locate = [&] {
      return Result.Locate(Result.GetFields().GetField(0)->GetFieldName(), Value.GetAsVariant(), 0);
    };
    // RunSubquery has already settled FCorrelated. A correlated result changes with the enclosing
    // row, so an earlier answer for the same value could be wrong and the cache is bypassed.
    if (FCorrelated) return locate();
    // The same value asked again in a row gets the answer it got.
    if (!FPriorResultInitalized || Value.Compare(FPriorValueToCheck, false, false, false) != cmprEqual) {
      // The cache changes only after the lookup has succeeded. For the values 3, 3, 7, 3 it looks
      // up three times: only the second 3 is answered from the cache.
      FPriorResult = locate();
      FPriorResultInitalized = true;
      FPriorValueToCheck.Assign(Value, true);
    }
    return FPriorResult;
  });
}

bool TKDRExprNodeSQLSubquery::QuantifiedCompare(TKDRDataOperator Operator, TKDRQuantifier Quantifier,
                                                const TKDRVariant& Value) {
  return RunSubquery([&](TKDRDataSet& Result) {
    Result.First();
    // Over no rows ALL holds and ANY does not, whatever the operator and the value.
    if (Result.GetEOF()) return Quantifier == qALL;
    TKDRCursor* cursor = Result.GetHandle();
    if (cursor == nullptr) throw EKDRException(30199, "Nil pointer occured");
    const std::string field = Result.GetFields().GetField(0)->GetFieldName();
    // The subquery's column goes on the left: x > ALL (q) holds when no row
    // of q has column >= x.
    TKDRDataOperator op = MirrorCompareOperator(Operator);
    if (Quantifier == qANY) return cursor->IsAnyRecordMatchCondition(field, op, Value);
    // ALL is tested as "no row breaks it". For 8 >= ALL over 1 to 8 the operator is mirrored to <=
    // and negated to >; no row is > 8, so it holds. For 7 the row 8 is > 7, so it fails.
    op = NegateCompareOperator(op);
    return !cursor->IsAnyRecordMatchCondition(field, op, Value);
  });
}

}  // namespace kdr
