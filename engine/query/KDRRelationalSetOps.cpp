// The set operator's construction (the children run, their columns paired
// and ordered), its execution and its four walks: UNION ALL, the UNION
// merge, INTERSECT and EXCEPT.
#include "engine/query/KDRRelationalSetOps.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/dataset/KDRDBFields.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRRelationalJoin.h"
#include "platform/SysUtils.h"

namespace kdr {

namespace {

// The definition of visible column No of a child's result table.
const TKDRFieldDef& VisibleDef(TKDRAO& Child, int32_t No) {
  // The child must have run already: its result table's handle supplies the definitions, and a
  // null handle ends in error 10308 instead of a null dereference.
  TKDRCursor* cursor = Child.GetResultDataset()->GetHandle();
  if (cursor == nullptr) throw EKDRException(10308, "Nil pointer occured");
  return *cursor->GetVisibleFieldDefs()->GetDef(No);
}

// Counts the columns a child shows. Valid column numbers for VisibleDef and VisibleName therefore
// run from 0 to this count less one.
int32_t VisibleCount(TKDRAO& Child) { return Child.GetResultDataset()->GetFields().GetCount(); }

std::string VisibleName(TKDRAO& Child, int32_t No) {
  return Child.GetResultDataset()->GetFields().GetField(No)->GetFieldName();
}

// The stored column name of visible column No, which the table's indexes use.
std::string StoredName(TKDRAO& Child, int32_t No) {
  TKDRCursor* cursor = Child.GetResultDataset()->GetHandle();
  // A visible column number may differ from the stored one, so the visible definition's field
  // reference is used as the index into the full list of definitions.
  return cursor->GetFieldDefs()->GetDef(VisibleDef(Child, No).GetFieldNoReference())->GetName();
}

// Both names are upper-cased first, so a CORRESPONDING BY entry "k" finds the column "K".
bool SameName(const std::string& A, const std::string& B) { return plat::UpperCase(A) == plat::UpperCase(B); }

// An input that already ran, copied into a table of its own with some
// columns added in another type: every visible column of the input, in its
// order, then the converted ones.
class TKDRAOCastCopy : public TKDRAO {
public:
  // Takes ownership of the input and adds one link per visible column in the same order. Column
  // numbers taken from the input thus stay valid on the copy, and the Left and Right numbers in
  // FPairs survive the swap made by OrderInputs.
  explicit TKDRAOCastCopy(std::unique_ptr<TKDRAO> Child) : TKDRAO(std::move(Child), nullptr, "", "") {
    FIsMaterialized = false;
    for (int32_t i = 0; i < VisibleCount(*FLeftAO); ++i) {
      const TKDRFieldDef& def = VisibleDef(*FLeftAO, i);
      AddColumn(i, VisibleName(*FLeftAO, i), def.GetAdvancedFieldType());
      TKDRFieldLink& link = FFieldLinks.back();
      link.FieldSize = def.GetFieldSize();
      // Every visible column is copied, including BLOBs that no pair uses, so their storage
      // settings have to come along.
      link.BLOBCompressionAlgorithm = static_cast<TCompressionAlgorithm>(def.GetBLOBCompressionAlgorithm());
      link.BLOBCompressionMode = def.GetBLOBCompressionMode();
      link.BLOBBlockSize = def.GetBLOBBlockSize();
    }
  }
  // Visible column No of the input converted into Type; its column number.
  int32_t AddCastColumn(int32_t No, TKDRAdvancedFieldType Type) {
    // The converted column gets a generated name because the input's own column, with its own
    // name, is already in the copy. Call this before Execute, since the links define the table
    // that gets materialized.
    AddColumn(No, KDRGetUniqueName("Key"), Type);
    // A text column receiving numbers or dates needs room for their text.
    if (IsStringAdvancedFieldType(Type))
      FFieldLinks.back().FieldSize = std::max<int32_t>(VisibleDef(*FLeftAO, No).GetFieldSize(), 64);
    // The new column comes last, so its number is the count less one: with two input columns the
    // first converted one is number 2.
    return FFieldCount - 1;
  }

  // The walk is passed straight to the input, one copied row for each input row; only the links
  // differ.
  void InternalFirst() override { FLeftAO->First(); }
  void InternalNext() override { FLeftAO->Next(); }
  bool InternalEof() override { return FLeftAO->GetEof(); }
  int32_t InternalGetRecordCount() override { return FLeftAO->GetRecordCount(); }
  // The input is not executed here because the union's constructor already ran it; a second run
  // could lose a leaf's filter.
  void Execute(bool IsRootAO, TKDRAO*, TKDRCursor*) override {
    FIsRootAO = IsRootAO;
    Materialize();
  }

private:
  void AddColumn(int32_t No, const std::string& Name, TKDRAdvancedFieldType Type) {
    TKDRFieldLink link;
    link.Dataset = FLeftAO->GetResultDataset();
    // The link needs the stored field number, not the visible one passed in as No.
    link.FieldNo = VisibleDef(*FLeftAO, No).GetFieldNoReference();
    link.FieldName = Name;
    link.FieldType = Type;
    FFieldLinks.push_back(std::move(link));
    ++FFieldCount;
  }
};

}  // namespace

// --- construction --------------------------------------------------------------------------

TKDRAOUnion::TKDRAOUnion(std::unique_ptr<TKDRAO> LeftChild, std::unique_ptr<TKDRAO> RightChild,
                         TKDRUnionType UnionType, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor,
                         bool IsCorresponding, bool bDistinct, const TKDRFields* FieldList)
    : TKDRAO(std::move(LeftChild), std::move(RightChild), "", ""), FUnionType(UnionType), FAll(!bDistinct) {
  // Nothing is in the result table yet; until this flag changes, InternalGetRecordCount answers 0.
  FIsMaterialized = false;
  // Checked before the children run, so a bad type costs no query work.
  if (FUnionType != autUnion && FUnionType != autIntersect && FUnionType != autExcept)
    throw EKDRException(10336, "Invalid union type = %d", {static_cast<int32_t>(FUnionType)});
  // Both inputs must run before pairing, which reads names and types from their result tables.
  FLeftAO->Execute(false, ParentQueryAO, ParentCursor);
  FRightAO->Execute(false, ParentQueryAO, ParentCursor);
  PairColumns(IsCorresponding, FieldList);
  // This may replace a child by its converted copy, so it has to come before AddUnionField and
  // ShowLeftRow, which store pointers to the children's result tables. Plain UNION ALL skips it
  // and keeps the inputs' own order.
  if (Ordered()) OrderInputs();
  for (const TPair& pair : FPairs) AddUnionField(pair.Left, pair.Right);
  ShowLeftRow();
  if (bDistinct) {
    // The distinct key covers all result columns, joined as in "K;V". Left names are used because
    // AddUnionField gives those names to the result.
    std::string names;
    for (const TPair& pair : FPairs) names += (names.empty() ? "" : ";") + pair.LeftName;
    ApplyDistinct(names);
  }
}

TKDRAOUnion::~TKDRAOUnion() = default;

void TKDRAOUnion::PairColumns(bool IsCorresponding, const TKDRFields* FieldList) {
  const int32_t leftCount = VisibleCount(*FLeftAO), rightCount = VisibleCount(*FRightAO);
  // The compared columns start out the same as the shown ones; OrderInputs changes them only for a
  // side that needs a conversion.
  auto add = [&](int32_t l, int32_t r) {
    // Columns that cannot be compared are left out in every form.
    if (!IsComparableAdvancedFieldType(VisibleDef(*FLeftAO, l).GetAdvancedFieldType()) ||
        !IsComparableAdvancedFieldType(VisibleDef(*FRightAO, r).GetAdvancedFieldType()))
      return;
    FPairs.push_back(TPair{l, r, l, r, VisibleName(*FLeftAO, l), VisibleName(*FRightAO, r)});
  };
  // Gives the first column with a matching name, or -1 when there is none.
  auto find = [](TKDRAO& Child, int32_t Count, const std::string& Name) {
    for (int32_t i = 0; i < Count; ++i)
      if (SameName(VisibleName(Child, i), Name)) return i;
    return -1;
  };
  if (FieldList == nullptr) {
    for (int32_t l = 0; l < leftCount; ++l) {
      // By position the right number is simply the left one. With three left columns and two right
      // ones, l = 2 fails the range test below and the third column is dropped.
      const int32_t r = IsCorresponding ? find(*FRightAO, rightCount, VisibleName(*FLeftAO, l)) : l;
      if (r >= 0 && r < rightCount) add(l, r);
    }
  } else {
    // A null list means no BY list was given, while a list with no items is an error of its own.
    if (FieldList->ItemCount() == 0) throw EKDRException(10337, "Empty field list, item count = %d", {0});
    // The list decides the order of the result columns, and a name missing on either side is
    // skipped without an error. IsCorresponding plays no part here.
    for (const TKDRSelectListItem& item : FieldList->Items) {
      const int32_t l = find(*FLeftAO, leftCount, item.FieldName);
      const int32_t r = find(*FRightAO, rightCount, item.FieldName);
      if (l >= 0 && r >= 0) add(l, r);
    }
  }
  // Reached when no names matched and also when every candidate pair was refused as not
  // comparable.
  if (FPairs.empty())
    throw EKDRException(10339, "Empty field list, item count = %d",
                        {FieldList != nullptr ? FieldList->ItemCount() : leftCount});
}

void TKDRAOUnion::OrderInputs() {
  // The types are collected up front, because the loop below may replace a child by a copy that
  // has not run and has no definitions to read yet.
  std::vector<TKDRAdvancedFieldType> types[2];
  for (const TPair& pair : FPairs) {
    types[0].push_back(VisibleDef(*FLeftAO, pair.Left).GetAdvancedFieldType());
    types[1].push_back(VisibleDef(*FRightAO, pair.Right).GetAdvancedFieldType());
  }
  // At most one copy per side, shared by all pairs that need one. These pointers do not own
  // anything; FLeftAO and FRightAO do.
  TKDRAOCastCopy* copies[2] = {nullptr, nullptr};
  for (size_t k = 0; k < FPairs.size(); ++k) {
    const TKDRAdvancedFieldType type = KDRKeyCastType(types[0][k], types[1][k]);
    // The two types already sort alike, so the pair keeps its original columns.
    if (type == aftUnknown) continue;
    for (int side = 0; side < 2; ++side) {
      // A side whose own type already sorts like the chosen type needs no extra column, so often
      // only one input is copied.
      if (KDRKeyCastType(types[side][k], type) == aftUnknown) continue;
      std::unique_ptr<TKDRAO>& child = side == 0 ? FLeftAO : FRightAO;
      if (copies[side] == nullptr) {
        // The copy takes over the original input and then stands in its place, so later code
        // reaches the copy through the same member.
        auto copy = std::make_unique<TKDRAOCastCopy>(std::move(child));
        copies[side] = copy.get();
        child = std::move(copy);
      }
      TPair& pair = FPairs[k];
      if (side == 0)
        pair.CompareLeft = copies[0]->AddCastColumn(pair.Left, type);
      else
        pair.CompareRight = copies[1]->AddCastColumn(pair.Right, type);
    }
  }
  // The copies run only after all pairs have been seen, so that each has its full set of converted
  // columns.
  for (TKDRAOCastCopy* copy : copies)
    if (copy != nullptr) copy->Execute(false, nullptr, nullptr);
  // Each input is read in the order of its compared columns.
  for (int side = 0; side < 2; ++side) {
    TKDRAO& child = side == 0 ? *FLeftAO : *FRightAO;
    std::vector<std::string> names, ascDesc, caseIns;
    // The index columns follow the order of FPairs, the same order in which CompareUnionFields
    // compares them. The merge relies on the two agreeing: if they differed, a step could pass
    // over a row that still has a match.
    for (const TPair& pair : FPairs) {
      names.push_back(StoredName(child, side == 0 ? pair.CompareLeft : pair.CompareRight));
      ascDesc.emplace_back("ASC");
      caseIns.emplace_back("CASE");
    }
    bool created = false;
    TKDRTable& table = *child.GetResultDataset();
    // Making the index current is what lets First and Next deliver the rows in merge order. An
    // index that already fits is reused.
    table.SetIndexName(table.FindOrCreateIndex(names, ascDesc, caseIns, created));
  }
}

void TKDRAOUnion::AddUnionField(int32_t LeftNo, int32_t RightNo) {
  const TKDRFieldDef& left = VisibleDef(*FLeftAO, LeftNo);
  const TKDRFieldDef& right = VisibleDef(*FRightAO, RightNo);
  TKDRFieldLink link;
  link.FieldName = VisibleName(*FLeftAO, LeftNo);
  link.DisplayName = link.FieldName;
  link.FieldType = left.GetAdvancedFieldType();
  // Right rows are stored in the same column, so a left size of 10 paired with a right size of 20
  // gives 20.
  link.FieldSize = std::max(left.GetFieldSize(), right.GetFieldSize());
  link.Dataset = FLeftAO->GetResultDataset();
  link.FieldNo = left.GetFieldNoReference();
  link.BLOBCompressionAlgorithm = static_cast<TCompressionAlgorithm>(left.GetBLOBCompressionAlgorithm());
  link.BLOBCompressionMode = left.GetBLOBCompressionMode();
  link.BLOBBlockSize = left.GetBLOBBlockSize();
  FFieldLinks.push_back(std::move(link));
  ++FFieldCount;
}

// --- execution -----------------------------------------------------------------------------

void TKDRAOUnion::Execute(bool IsRootAO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  FIsRootAO = IsRootAO;
  // The filter is bound to this operator before Materialize fills the result table.
  if (FFilterExpr) FFilterExpr->AssignAO(this, ParentQueryAO, ParentCursor);
  Materialize();
  if (HasIndexLists()) ApplyResultIndex(true);
}

// --- rows ----------------------------------------------------------------------------------

void TKDRAOUnion::ShowLeftRow() {
  // Points the result columns at the left input's current row. Link k belongs to pair k, since
  // AddUnionField added them in that order. The shown number is used, not the compared one, so a
  // converted key never reaches the result.
  FShowLeft = true;
  for (size_t k = 0; k < FPairs.size(); ++k) {
    FFieldLinks[k].Dataset = FLeftAO->GetResultDataset();
    FFieldLinks[k].FieldNo = VisibleDef(*FLeftAO, FPairs[k].Left).GetFieldNoReference();
  }
}

// The counterpart of ShowLeftRow: the names and types of the links stay those of the left input
// and only the source changes.
void TKDRAOUnion::ShowRightRow() {
  FShowLeft = false;
  for (size_t k = 0; k < FPairs.size(); ++k) {
    FFieldLinks[k].Dataset = FRightAO->GetResultDataset();
    FFieldLinks[k].FieldNo = VisibleDef(*FRightAO, FPairs[k].Right).GetFieldNoReference();
  }
}

// Nulls compare equal to nulls and below every value, so that rows that
// differ only by nulls in the same columns are equal.
void TKDRAOUnion::CompareUnionFields() {
  TKDRTable& left = *FLeftAO->GetResultDataset();
  TKDRTable& right = *FRightAO->GetResultDataset();
  FCompareResult = cmprEqual;
  for (const TPair& pair : FPairs) {
    left.GetFieldValue(FLeftValue, VisibleDef(*FLeftAO, pair.CompareLeft).GetFieldNoReference(), true);
    right.GetFieldValue(FRightValue, VisibleDef(*FRightAO, pair.CompareRight).GetFieldNoReference(), true);
    try {
      FCompareResult = FLeftValue.Compare(FRightValue, false, false, false);
    } catch (const EKDRException& e) {
      throw EKDRException(10335, "Cannot compare values for fields: %s, %s. Error: %s",
                          {pair.LeftName, pair.RightName, std::string(e.what())});
    }
    // The first unequal column decides; two nulls count as equal and the comparison goes on to the
    // next pair.
    if (FCompareResult != cmprEqual && FCompareResult != cmprBothNull) break;
  }
  // The steps test only for equal and lower and take the rest as greater, so the null results are
  // folded into those three. For (null,1) against (2,2) the first pair gives left null, hence
  // lower.
  if (FCompareResult == cmprBothNull) FCompareResult = cmprEqual;
  if (FCompareResult == cmprLeftNull) FCompareResult = cmprLower;
  if (FCompareResult == cmprRightNull) FCompareResult = cmprGreater;
}

void TKDRAOUnion::InternalFirst() {
  FEof = false;
  FFirstTimeCalled = false;
  FLeftAO->First();
  FRightAO->First();
  ShowLeftRow();
  // A union with a left row starts on that row without any comparison. The other cases must first
  // search for a row to show.
  if (FUnionType == autUnion && !FLeftAO->GetEof()) return;
  // Tells the step that both inputs already stand on their first rows; without it the step would
  // move on and lose the first left row.
  FFirstTimeCalled = true;
  InternalNext();
}

void TKDRAOUnion::InternalNext() {
  if (InternalEof()) return;
  switch (FUnionType) {
    case autUnion:
      if (FAll)
        UnionAllStep();
      else
        UnionStep();
      break;
    case autIntersect:
      IntersectStep();
      break;
    case autExcept:
      ExceptStep();
      break;
  }
  FFirstTimeCalled = false;
}

// A union lasts until both inputs are used up, the other two only as long as the left one.
// INTERSECT with an empty right input ends at once, before any comparison is tried.
bool TKDRAOUnion::InternalEof() {
  if (FEof) return true;
  if (FUnionType == autUnion) return FLeftAO->GetEof() && FRightAO->GetEof();
  if (FUnionType == autIntersect && FRightAO->GetRecordCount() == 0) return true;
  return FLeftAO->GetEof();
}

int32_t TKDRAOUnion::InternalGetRecordCount() { return FIsMaterialized ? FResultDataset->GetRecordCount() : 0; }

// All left rows, then all right rows.
void TKDRAOUnion::UnionAllStep() {
  if (FShowLeft) {
    if (!FFirstTimeCalled) FLeftAO->Next();
    // The right input still stands on its first row from InternalFirst, so changing sides shows
    // that row without a Next.
    if (FLeftAO->GetEof() && !FRightAO->GetEof()) ShowRightRow();
  } else {
    FRightAO->Next();
  }
}

// The merge: the lower of the two current rows is shown; right rows equal
// to the left row are passed over (equal rows of one side are removed by the
// result table's unique index).
void TKDRAOUnion::UnionStep() {
  // Only the side shown last moves on; the other side's row has not been output yet.
  if (!FFirstTimeCalled) {
    if (FShowLeft && !FLeftAO->GetEof())
      FLeftAO->Next();
    else if (!FShowLeft && !FRightAO->GetEof())
      FRightAO->Next();
  }
  bool showLeft;
  if (FLeftAO->GetEof() || FRightAO->GetEof()) {
    showLeft = !FLeftAO->GetEof();
  } else {
    CompareUnionFields();
    // With left 1 and right 1, 4 the right input moves on to 4, the comparison becomes lower and
    // the left 1 is shown.
    while (FCompareResult == cmprEqual && !FRightAO->GetEof()) {
      FRightAO->Next();
      if (!FRightAO->GetEof()) CompareUnionFields();
    }
    // If the right input ran out in the loop, FCompareResult is still equal, so the end test has
    // to choose the left row.
    showLeft = FRightAO->GetEof() || FCompareResult == cmprLower;
  }
  if (showLeft)
    ShowLeftRow();
  else
    ShowRightRow();
}

// Left rows that have an equal right row.
void TKDRAOUnion::IntersectStep() {
  if (!FFirstTimeCalled) FLeftAO->Next();
  while (!InternalEof()) {
    CompareUnionFields();
    // The right input stays where it is, so the next left row can match the same right row: left
    // 1, 1, 1 against a single right 1 gives three rows under ALL.
    if (FCompareResult == cmprEqual) return;
    if (FCompareResult == cmprLower) {
      FLeftAO->Next();
    } else if (FRightAO->GetEof()) {
      // The left row is above everything on the right, and later left rows are no lower, so no
      // further match is possible.
      FEof = true;
    } else {
      FRightAO->Next();
    }
  }
}

// Left rows that have no equal right row.
void TKDRAOUnion::ExceptStep() {
  if (!FFirstTimeCalled) FLeftAO->Next();
  // Once the right input is used up, the loop ends and each remaining left row is kept as it
  // comes.
  while (!InternalEof() && !FRightAO->GetEof()) {
    CompareUnionFields();
    // Only the left input moves, so one right row removes all its left repeats: left 1, 1, 1, 2
    // against right 1, 3 drops the three 1s, passes the right 1 and returns at 2.
    if (FCompareResult == cmprEqual)
      FLeftAO->Next();
    else if (FCompareResult == cmprLower)
      return;
    else
      FRightAO->Next();
  }
}

}  // namespace kdr
