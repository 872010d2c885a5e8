// The table core's record search: conditions gathered, merged, the cheapest
// access path chosen and scanned; also the bodies of TKDRTableData::Locate and
// TKDRTableData::FindKey.
#include "engine/tables/KDRBaseTableSearch.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/tables/KDRBaseIndex.h"
#include "engine/tables/KDRBaseIndexPositionCache.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseRecordBitmap.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRBaseTableNavigation.h"
#include "engine/tables/KDRBaseTableScopes.h"
#include "engine/tables/KDRBaseTableScratch.h"

namespace kdr {

using namespace tablescratch;
using tablescopes::SessionOf;
using tablescopes::TTableLock;

namespace {

constexpr const char* NilPointerText = "Nil pointer occured";
// The three placeholders take the index ID, the page number and the item number, in the order in
// which ThrowPosition passes them.
constexpr const char* PositionText = "Cannot find record position in index %d, RecordID = %d %d";

// A condition on a key buffer held elsewhere (the cursor's range, distinct or
// key buffer); AddCondition copies the buffer into the list.
std::unique_ptr<TKDRScanSearchCondition> ExternalKeyCondition(uint8_t* Buffer, int32_t BufferSize,
                                                              int32_t KeyFieldCount, TKDRSearchCondition Condition,
                                                              int32_t IndexID) {
  auto c = std::make_unique<TKDRScanSearchCondition>(true);
  c->KeyRecordBuffer = Buffer;
  c->KeyRecordBufferSize = BufferSize;
  c->KeyFieldCount = KeyFieldCount;
  c->Condition = Condition;
  c->IndexID = IndexID;
  return c;
}

// A condition like Source that reads Source's key buffer, never freeing it.
std::unique_ptr<TKDRScanSearchCondition> SharedKeyCondition(const TKDRScanSearchCondition& Source) {
  auto c = ExternalKeyCondition(Source.KeyRecordBuffer, Source.KeyRecordBufferSize, Source.KeyFieldCount,
                                Source.Condition, Source.IndexID);
  c->Expression = Source.Expression;
  c->CreatedFromExpression = Source.CreatedFromExpression;
  c->PartialCompare = Source.PartialCompare;
  c->ParentExpressions = Source.ParentExpressions;
  c->ParentExpressionNodes = Source.ParentExpressionNodes;
  return c;
}

// The outcome of merging condition B into condition A on one index, for A's
// key compared with B's of < 0, = 0 and > 0 (rows A, columns B: scEqual,
// scLower, scGreater, scLowerEqual, scGreaterEqual):
//   E  no record satisfies both          A  B is dropped
//   B  A is replaced by B                F  the one with fewer key fields (A on a tie)
//   M  the one with more key fields (A on a tie)
//   a  A when A has at least as many key fields as B, else no merge
//   b  B when B has at least as many key fields as A, else no merge
//   e  E when A has at most as many key fields as B, else no merge
//   f  E when B has at most as many key fields as A, else no merge
//   Q  when both have as many key fields: M, and the result becomes scEqual
//   -  no merge
constexpr const char* MergeTable[5][5] = {
    {"EME", "AEE", "EEA", "AaE", "EaA"},  // scEqual
    {"EEB", "AFB", "EE-", "AAB", "Ee-"},  // scLower
    {"BEE", "-EE", "BFA", "-eE", "BAA"},  // scGreater
    {"EbB", "A-B", "Ef-", "AMB", "EQ-"},  // scLowerEqual
    {"BbE", "-fE", "BBA", "-QE", "BMA"},  // scGreaterEqual
};

// Turns a three-way comparison into a yes or no. Cmp is the sign of the record against the key,
// not the reverse: a record value 7 tested against key 5 gives Cmp > 0, so scGreater and
// scGreaterEqual hold and the others fail. scNone sets no limit and accepts whatever the
// comparison gave.
bool Holds(TKDRSearchCondition Condition, int32_t Cmp) {
  switch (Condition) {
    case TKDRSearchCondition::scEqual:
      return Cmp == 0;
    case TKDRSearchCondition::scLower:
      return Cmp < 0;
    case TKDRSearchCondition::scGreater:
      return Cmp > 0;
    case TKDRSearchCondition::scLowerEqual:
      return Cmp <= 0;
    case TKDRSearchCondition::scGreaterEqual:
      return Cmp >= 0;
    case TKDRSearchCondition::scNone:
      break;
  }
  return true;
}

// The code tells the callers apart, since the text is the same for them: 10432 is used when a
// matching record has no position in the active index, while 10386, 10387 and 10415 concern the
// current record from which a search goes on.
[[noreturn]] void ThrowPosition(int32_t Code, int32_t IndexID, const TKDRPageItemID& RecordID) {
  throw EKDRException(Code, PositionText, {IndexID, RecordID.PageNo, static_cast<int32_t>(RecordID.PageItemNo)});
}

// Bytes of one leaf entry of an index: its short key and the record reference.
int32_t IndexEntrySize(TKDRIndex* Index) {
  // The cost model is that of the B-tree, the one index kind the index
  // manager makes, and the entry size is a property of its key layout that
  // the index interface does not carry.
  auto* tree = dynamic_cast<TKDRBTreeRecordIndex*>(Index);
  // The cast gives null for an index of another class as well as for a null index, so both end
  // here instead of giving IndexScanCost a size of zero, which would make that index look free.
  if (tree == nullptr || tree->GetKeyRef() == nullptr) throw EKDRException(20058, "Pointer is nil");
  // With a short key of 12 bytes and a reference of 6, for example, one entry counts as 18 bytes,
  // so 1000 entries fill 18000 bytes of page data.
  return tree->GetKeyRef()->GetShortKeySize() + tree->GetKeyRef()->GetReferenceSize();
}

// Conditions taken out of their expressions for the life of the object.
class TExtractedConditions {
public:
  TExtractedConditions(TKDRScanSearchConditionArray& List, int32_t StartNo, int32_t EndNo)
      : FList(List), FStartNo(StartNo), FEndNo(EndNo) {
    FList.ExtractChosenConditionsFromExpressions(FStartNo, FEndNo);
  }
  ~TExtractedConditions() {
    try {
      FList.ReturnExtractedConditionsToExpressions(FStartNo, FEndNo);
    } catch (...) {
      // Giving nodes back appends them; a destructor must not throw.
    }
  }
  TExtractedConditions(const TExtractedConditions&) = delete;
  TExtractedConditions& operator=(const TExtractedConditions&) = delete;

private:
  TKDRScanSearchConditionArray& FList;
  int32_t FStartNo;
  int32_t FEndNo;
};

}  // namespace

// Throws when the table has no index manager, so the callers need not test for that. Its result is
// looked up again at each use rather than stored in the conditions, which carry just the index ID.
TKDRIndex* TKDRTableSearch::IndexOf(int32_t IndexID) {
  TKDRBaseIndexManager* indexes = FTableData.GetIndexManager();
  if (indexes == nullptr) throw EKDRException(10380, NilPointerText);
  return indexes->OpenIndex(IndexID);
}

// ---------------------------------------------------------------------------
// SearchRecord

bool TKDRTableSearch::SearchRecord(TKDRCursor* Cursor, TKDRBaseExpression* SearchExpression,
                                   const TKDRScanSearchCondition* KeyCondition, bool Restart, bool GoForward,
                                   TKDRPageItemID* FoundRecordID, TKDRRecordBitmap* Bitmap, bool FillBitmap) {
  // Locate and FindKey already hold this lock when they call in here, so the lock has to allow the
  // same thread to take it again.
  TTableLock lock(FTableData);
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  if (records == nullptr) throw EKDRException(10015, NilPointerText);
  // An empty table is answered before the bitmap is touched and before any condition is built.
  if (records->GetRecordCount() == 0) return false;
  const int32_t sessionID = SessionOf(Cursor);
  TKDRTableNavigation navigation(FTableData);

  // A bitmap made for the other order (index or physical) numbers other
  // positions: it is reset like an outdated one.
  if (Bitmap && (FillBitmap || Bitmap->GetOutdated() || Bitmap->GetIndexBased() != (Cursor->FIndexID != -1)))
    navigation.ResetRecordBitmap(*Bitmap, Cursor->FIndexID);
  // An active bitmap already holds the outcome of the conditions, so the next or previous match is
  // read from it and no condition is gathered or tested. This is right only as long as the reset
  // above catches each bitmap that no longer fits the cursor.
  if (Bitmap && Bitmap->GetActive()) {
    TKDRPageItemID found;
    if (!navigation.FindRecordInBitmap(sessionID, Restart, GoForward, Cursor->CurrentRecordID, found, *Bitmap,
                                       Cursor->FIndexID))
      return false;
    if (FoundRecordID) *FoundRecordID = found;
    return true;
  }

  auto list = std::make_unique<TKDRScanSearchConditionArray>();
  CollectScanConditions(Cursor, *list, KeyCondition, SearchExpression, GoForward);
  // Done before the merge so that a condition derived from a filter can combine with the key and
  // range conditions on the same index. A filter giving >= 5 and a range giving <= 9 on one index
  // then become the two ends of a single scan.
  list->CreateIndexScanConditionsFromExpressions(FTableData.GetIndexManager()->GetIndexDefs(), sessionID);
  bool empty = false;
  OptimizeScanConditions(list, empty);
  // Contradictory conditions, such as a key equal to 3 together with a range starting at 8, end
  // the search here without reading a single record.
  if (empty) return false;

  int32_t startNo = -1, endNo = -1;
  ChooseScanConditions(Cursor, *list, Cursor->CurrentRecordID, GoForward, startNo, endNo);
  list->RemoveUnusedConditionsCreatedFromExpressions(startNo, endNo);

  TScan scan;
  scan.SessionID = sessionID;
  scan.List = list.get();
  scan.StartNo = startNo;
  scan.EndNo = endNo;
  scan.ActiveIndexID = Cursor->FIndexID;
  scan.FilterRecord = Cursor->FilterRecord;
  scan.Dataset = Cursor->Dataset;
  scan.CurRecordID = Cursor->CurrentRecordID;
  scan.Restart = Restart;
  scan.GoForward = GoForward;
  scan.FoundRecordID = FoundRecordID;
  scan.Bitmap = Bitmap;
  scan.FillBitmap = FillBitmap;
  bool result;
  {
    // The inner block ends the extraction as soon as the scan is over, and also when the scan
    // throws. The expressions therefore have their nodes back before the bitmap is finished and
    // before the list that links them is destroyed.
    TExtractedConditions extracted(*list, startNo, endNo);
    result = ScanForRecord(scan);
  }

  // A filling scan runs to the end of its access path, so from here on the bitmap can answer
  // searches by itself. The scans leave this step to the caller when FillBitmap is set.
  if (FillBitmap && Bitmap) Bitmap->SetActive(true);
  // The scan has shown the matching records including those that repeat a distinct key; the index
  // then works on the bitmap by the first FDistinctFieldCount fields. It must come after the
  // activation, because only an active bitmap is treated.
  if (Restart && Bitmap && Bitmap->GetActive() && Cursor->IsDistinctApplied())
    IndexOf(Cursor->FIndexID)->ApplyDistinctToRecordBitmap(sessionID, Bitmap, Cursor->FDistinctFieldCount);
  return result;
}

// ---------------------------------------------------------------------------
// Gathering and merging conditions

void TKDRTableSearch::CollectScanConditions(TKDRCursor* Cursor, TKDRScanSearchConditionArray& List,
                                            const TKDRScanSearchCondition* KeyCondition,
                                            TKDRBaseExpression* SearchExpression, bool GoForward) {
  if (KeyCondition) {
    // A key condition compares through an index, so without an active index there is no field
    // order in which the key could be read.
    if (KeyCondition->IndexID == -1)
      throw EKDRException(20258,
                          "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
    // Only an expression writes into a condition's key (it extends the key
    // with fields of its own), and only the record filter runs code outside
    // the table core while the search goes on: without either the key
    // condition reads the caller's key where it is, which lives for the whole
    // search, instead of a copy.
    if (SearchExpression || Cursor->FFilterExpression || Cursor->FSQLFilterExpression || Cursor->FilterRecord)
      List.AddCondition(*KeyCondition);
    else
      List.Items.push_back(SharedKeyCondition(*KeyCondition));
  }
  if (SearchExpression) List.AddExpression(SearchExpression);
  if (Cursor->FFilterExpression) List.AddExpression(Cursor->FFilterExpression.get());
  if (Cursor->FSQLFilterExpression) List.AddExpression(Cursor->FSQLFilterExpression.get());
  if (Cursor->IsRangeApplied()) {
    // The two ends are independent: a range with just a start or just an end adds one condition.
    // Each end has its own field count, so a range may run from (5) to (5, 20), and the merge has
    // to cope with keys of unequal length.
    if (Cursor->FRangeStartBuffer)
      List.AddCondition(*ExternalKeyCondition(
          Cursor->FRangeStartBuffer, Cursor->FKeyBufferSize, Cursor->FRangeStartKeyFieldCount,
          Cursor->FRangeStartExclusive ? TKDRSearchCondition::scGreater : TKDRSearchCondition::scGreaterEqual,
          Cursor->FIndexID));
    if (Cursor->FRangeEndBuffer)
      List.AddCondition(*ExternalKeyCondition(
          Cursor->FRangeEndBuffer, Cursor->FKeyBufferSize, Cursor->FRangeEndKeyFieldCount,
          Cursor->FRangeEndExclusive ? TKDRSearchCondition::scLower : TKDRSearchCondition::scLowerEqual,
          Cursor->FIndexID));
  }
  // Steps over the records that share the current distinct key: going forward from key 5 the next
  // record must be > 5, going backward < 5. At the first or last position there is no current
  // record to step away from, so the condition is left out and the search may return the very
  // first key.
  if (Cursor->IsDistinctApplied() && Cursor->FDistinctRecordBuffer && !Cursor->FirstPosition &&
      !Cursor->LastPosition)
    List.AddCondition(*ExternalKeyCondition(
        Cursor->FDistinctRecordBuffer, Cursor->FRecordBufferSize, Cursor->FDistinctFieldCount,
        GoForward ? TKDRSearchCondition::scGreater : TKDRSearchCondition::scLower, Cursor->FIndexID));
}

// Keeps an equality on few fields from meeting a strict bound on more fields, which the merge
// table would judge wrongly. With A as "= (5)" and B as "< (5, 3)" the common field compares equal
// and the table says E, yet (5, 1) satisfies both. When the equality is at least as long, as "=
// (5, 1)" against "< (5)", the outcome E is right.
bool TKDRTableSearch::CanIntersectConditions(const TKDRScanSearchCondition& A, const TKDRScanSearchCondition& B) {
  using SC = TKDRSearchCondition;
  const auto strict = [](SC c) { return c == SC::scLower || c == SC::scGreater; };
  if (A.Condition == SC::scEqual && strict(B.Condition)) return A.KeyFieldCount >= B.KeyFieldCount;
  if (B.Condition == SC::scEqual && strict(A.Condition)) return B.KeyFieldCount >= A.KeyFieldCount;
  return true;
}

// Returns true when B needs no place of its own in the list, either because A now covers both or
// because nothing can match, which Empty tells. A false return leaves A as it was and B must be
// kept beside it. Both conditions must be on the same index, and CanIntersectConditions must have
// agreed first.
bool TKDRTableSearch::IntersectConditions(TKDRScanSearchCondition& A, const TKDRScanSearchCondition& B, bool& Empty) {
  if (A.Condition == TKDRSearchCondition::scNone || B.Condition == TKDRSearchCondition::scNone) return false;
  // Only the fields that both keys have can be compared, so (5, 3) and (5) count as equal here;
  // the letters F, M, a, b, e and f then settle the case by the number of fields.
  const int32_t fields = std::min(A.KeyFieldCount, B.KeyFieldCount);
  const int32_t cmp = IndexOf(A.IndexID)->CompareRecordBuffersByIndex(A.KeyRecordBuffer, B.KeyRecordBuffer, fields);
  // The subtraction makes scEqual row 0, so the rows and columns depend on the order of the values
  // in TKDRSearchCondition. For example A "< 10" and B "< 7" compare as > 0, which gives row
  // scLower, column scLower, third letter B: the tighter bound 7 replaces 10.
  const char outcome = MergeTable[static_cast<int>(A.Condition) - 1][static_cast<int>(B.Condition) - 1][cmp < 0   ? 0
                                                                                                        : cmp == 0 ? 1
                                                                                                                   : 2];
  const bool aFewer = A.KeyFieldCount <= B.KeyFieldCount;
  const bool aMore = A.KeyFieldCount >= B.KeyFieldCount;
  // The merged condition keeps A's index and has no expression.
  const auto takeB = [&] {
    const int32_t indexID = A.IndexID;
    A.Assign(B);
    A.IndexID = indexID;
    A.Expression = nullptr;
  };
  switch (outcome) {
    case 'E':
      Empty = true;
      return true;
    case 'A':
      return true;
    case 'B':
      takeB();
      return true;
    // For two strict bounds the shorter key is the tighter one: "< (5)" excludes (5, 1), which "<
    // (5, 3)" lets through.
    case 'F':
      if (!aFewer) takeB();
      return true;
    // With inclusive bounds or equalities the longer key is the tighter one: "<= (5, 3)" excludes
    // (5, 7), which "<= (5)" accepts.
    case 'M':
      if (!aMore) takeB();
      return true;
    case 'a':
      return aMore;
    case 'b':
      if (!(B.KeyFieldCount >= A.KeyFieldCount)) return false;
      takeB();
      return true;
    // Equal common fields rule out a match only if the strict bound is no longer than the
    // inclusive one. "< (5)" with ">= (5, 2)" has no match, but "< (5, 7)" with ">= (5)" is met by
    // (5, 3), so those two stay separate.
    case 'e':
      if (!aFewer) return false;
      Empty = true;
      return true;
    case 'f':
      if (!(B.KeyFieldCount <= A.KeyFieldCount)) return false;
      Empty = true;
      return true;
    // Two inclusive bounds that meet on the same key leave just that key: "<= 5" and ">= 5" become
    // "= 5". With unequal lengths this fails, since "<= (5, 3)" and ">= (5)" still admit several
    // values of the second field.
    case 'Q':
      if (A.KeyFieldCount != B.KeyFieldCount) return false;
      A.Condition = TKDRSearchCondition::scEqual;
      A.Expression = nullptr;
      return true;
    default:
      return false;
  }
}

// The cheap tests come first so that the keys are compared only when index, operator and field
// count agree. Two scNone conditions do not count as equal, so neither is dropped as a duplicate.
bool TKDRTableSearch::ConditionsEqual(const TKDRScanSearchCondition& A, const TKDRScanSearchCondition& B) {
  if (A.IndexID != B.IndexID || A.Condition != B.Condition || A.Condition == TKDRSearchCondition::scNone ||
      A.KeyFieldCount != B.KeyFieldCount)
    return false;
  return IndexOf(A.IndexID)->CompareRecordBuffersByIndex(A.KeyRecordBuffer, B.KeyRecordBuffer, A.KeyFieldCount) == 0;
}

// Deleting an item moves the next one to the same number, so itemNo advances only when nothing was
// deleted. Of several equal conditions the last one stays. The last remaining condition is not
// compared with itself.
void TKDRTableSearch::RemoveDuplicateConditions(TKDRScanSearchConditionArray& List) {
  int32_t itemNo = 0;
  while (itemNo < List.GetCount() && List.GetCount() > 1) {
    bool duplicate = false;
    for (int32_t j = 0; j < List.GetCount() && !duplicate; ++j)
      if (j != itemNo) duplicate = ConditionsEqual(*List.GetItem(itemNo), *List.GetItem(j));
    if (duplicate)
      List.Delete(itemNo);
    else
      ++itemNo;
  }
}

// Leaves the list in the order that ChooseScanConditions relies on: conditions on the same index
// next to each other, expressions at the end. When Empty becomes true the list is left unmerged
// and must not be scanned. The list object itself may be replaced, so pointers into it must be
// taken after this call.
void TKDRTableSearch::OptimizeScanConditions(std::unique_ptr<TKDRScanSearchConditionArray>& List, bool& Empty) {
  Empty = false;
  // With at most one condition on each index nothing merges and no list can
  // be empty: the conditions only move (those on indexes first, in their
  // order, then the expressions) and keep their key buffers instead of
  // copying them. A find by key takes this way.
  const auto& items = List->Items;
  const auto isIndexCondition = [](const auto& c) { return !c->Expression; };
  bool onePerIndex = true;
  for (size_t i = 0; i < items.size() && onePerIndex; ++i)
    for (size_t j = i + 1; j < items.size() && onePerIndex; ++j)
      onePerIndex = !(isIndexCondition(items[i]) && isIndexCondition(items[j]) && items[i]->IndexID == items[j]->IndexID);
  if (onePerIndex) {
    if (std::is_partitioned(items.begin(), items.end(), isIndexCondition)) return;
    auto moved = std::make_unique<TKDRScanSearchConditionArray>();
    moved->Items.reserve(items.size());
    for (auto& c : List->Items)
      if (isIndexCondition(c)) moved->Items.push_back(std::move(c));
    // The items moved by the first loop are null now, so this picks up just the expressions that
    // are left.
    for (auto& c : List->Items)
      if (c) moved->Items.push_back(std::move(c));
    List = std::move(moved);
    return;
  }

  std::vector<int32_t> indexIDs;
  for (const auto& c : List->Items)
    if (!c->Expression && std::find(indexIDs.begin(), indexIDs.end(), c->IndexID) == indexIDs.end())
      indexIDs.push_back(c->IndexID);
  auto merged = std::make_unique<TKDRScanSearchConditionArray>();
  for (int32_t indexID : indexIDs) {
    for (const auto& b : List->Items) {
      if (b->Expression || b->IndexID != indexID) continue;
      bool taken = false;
      for (int32_t i = 0; i < merged->GetCount(); ++i) {
        TKDRScanSearchCondition& a = *merged->GetItem(i);
        if (a.IndexID != indexID || !CanIntersectConditions(a, *b)) continue;
        // The loop goes on after a merge, because B may also tighten or contradict another
        // condition on the index. With "> 2" and "< 10" already present, B "= 5" replaces both of
        // them; a third one such as "< 4" would have shown that no record fits.
        if (IntersectConditions(a, *b, Empty)) taken = true;
        if (Empty) return;
      }
      if (!taken) merged->AddCondition(*b);
    }
  }
  // A condition that replaced two others now stands in the list twice, as "= 5" does after taking
  // the place of "> 2" and "< 10". Without this step the pair would be taken for the start and end
  // of a range and the copy tested again.
  RemoveDuplicateConditions(*merged);
  for (const auto& c : List->Items)
    if (c->Expression) merged->AddCondition(*c);
  List = std::move(merged);
}

// ---------------------------------------------------------------------------
// Choosing the access path

bool TKDRTableSearch::IsUniqueIndex(TKDRCursor* Cursor, int32_t IndexID) {
  const auto* def = static_cast<const TKDRIndexDef*>(FTableData.GetIndexManager()->GetIndexDefs()->GetDefByObjectId(IndexID));
  if (def == nullptr) return false;
  if (def->GetUnique() || def->GetPrimary()) return true;
  if (def->GetColumnCount() == 0 || Cursor->GetFieldDefs() == nullptr) return false;
  const TKDRFieldDef* field = Cursor->GetFieldDefs()->GetFieldDefByName(def->GetIndexColumn(0)->GetFieldName());
  if (field == nullptr) return false;
  const TKDRAdvancedFieldType type = field->GetAdvancedFieldType();
  return type >= aftAutoInc && type <= aftAutoIncCardinal;
}

// Tells whether a scan that meets the start and end conditions still has to read and test records.
// If not, the index entries alone are enough, which both the cost estimate and the scans use. The
// answer depends on the extraction: an expression whose tests all went to the start and end
// conditions is empty and needs no check.
bool TKDRTableSearch::NeedRecordCheck(const TKDRScanSearchConditionArray& List, int32_t StartNo, int32_t EndNo,
                                      const TKDRFilterRecordEvent& FilterRecord) {
  if (FilterRecord) return true;
  for (int32_t i = 0; i < List.GetCount(); ++i) {
    if (i == StartNo || i == EndNo) continue;
    const TKDRScanSearchCondition& c = *List.GetItem(i);
    // A condition derived from an expression does not count by itself, since its test is part of
    // the expression it came from, and that expression is looked at as an item of its own.
    if (!c.CreatedFromExpression && (c.Expression == nullptr || !c.Expression->IsEmpty())) return true;
  }
  return false;
}

// Estimates the scan in pages. With 1000 entries of 20 bytes and 4000 bytes of data per page the
// entries take 5 pages; reading records of 400 bytes for a check adds 100. If another index is
// active, the records are needed anyway for their place in it, and a further 5 pages stand for
// looking them up there. s and e are the same number when the condition has no partner.
double TKDRTableSearch::IndexScanCost(TKDRCursor* Cursor, TKDRScanSearchConditionArray& List, int32_t s, int32_t e) {
  TKDRScanSearchCondition& start = *List.GetItem(s);
  TKDRIndex* index = IndexOf(start.IndexID);
  if (index == nullptr) throw EKDRException(20058, "Pointer is nil");
  const TKDRPageManager* pages = FTableData.GetPageManager();
  // The lower limit of 1 keeps the divisions below defined when there is no page manager or its
  // page size is zero.
  const double pageDataSize = std::max<double>(pages ? pages->GetPageDataSize() : 0, 1);
  const double n = static_cast<double>(index->GetApproxRangeRecordCount(
      SessionOf(Cursor), FTableData.GetRecordManager()->GetRecordCount(), &start,
      List.GetItem(e)));
  const double entrySize = IndexEntrySize(index);
  double cost = n * entrySize / pageDataSize;
  const bool otherActive = Cursor->FIndexID != -1 && Cursor->FIndexID != start.IndexID;
  bool needCheck;
  {
    // NeedRecordCheck has to see the expressions as the real scan would, without the nodes that
    // start and end take over. The extraction is undone at once, since other conditions may be
    // chosen in the end.
    TExtractedConditions extracted(List, s, s == e ? -1 : e);
    needCheck = NeedRecordCheck(List, s, e, Cursor->FilterRecord);
  }
  const double diskRecordSize = Cursor->GetFieldDefs() ? Cursor->GetFieldDefs()->GetDiskRecordBufferSize() : 0;
  if (needCheck || otherActive) cost += n * (diskRecordSize / pageDataSize);
  if (otherActive) cost += n * entrySize / pageDataSize;
  return cost;
}

double TKDRTableSearch::TableScanCost(TKDRCursor* Cursor, const TKDRPageItemID& CurRecordID) {
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  const double count = static_cast<double>(records->GetRecordCount());
  const double p =
      static_cast<double>(records->GetApproximateRecNo(SessionOf(Cursor), CurRecordID));
  // Following another order than the physical one may need a page for each record, so the cost is
  // simply the number of records left. In physical order neighbours share pages: with 10000
  // records, 4000 of them passed, 400 bytes each and 4000 per page, the cost is 600 instead of
  // 6000.
  if (Cursor->FIndexID != -1) return count - p;
  const double pageDataSize = FTableData.GetPageManager()->GetPageDataSize();
  const double diskRecordSize = Cursor->GetFieldDefs() ? Cursor->GetFieldDefs()->GetDiskRecordBufferSize() : 0;
  return (count - p) * (diskRecordSize / pageDataSize);
}

// Leaves StartNo at -1 when a table scan is the choice, and EndNo at -1 when one condition alone
// bounds the index scan. Expects the list as OptimizeScanConditions leaves it. Both rules return
// before any cost is estimated.
void TKDRTableSearch::ChooseScanConditions(TKDRCursor* Cursor, TKDRScanSearchConditionArray& List,
                                           const TKDRPageItemID& CurRecordID, bool GoForward, int32_t& StartNo,
                                           int32_t& EndNo) {
  StartNo = -1;
  EndNo = -1;
  const int32_t count = List.GetCount();
  if (count == 0) return;

  // By rule: a unique one-column equality, else a lone index condition on
  // the active index.
  for (int32_t i = 0; i < count; ++i) {
    const TKDRScanSearchCondition& c = *List.GetItem(i);
    if (c.Expression || c.Condition != TKDRSearchCondition::scEqual || !IsUniqueIndex(Cursor, c.IndexID)) continue;
    const auto* def = static_cast<const TKDRIndexDef*>(FTableData.GetIndexManager()->GetIndexDefs()->GetDefByObjectId(c.IndexID));
    // Equality on the whole key of a unique index leaves at most one record to look at, so no
    // other path can do much better. With more columns the key may cover just the first of them
    // and match many records, so such an index goes through the cost comparison.
    if (def && def->GetColumnCount() == 1) {
      StartNo = i;
      return;
    }
  }
  int32_t lone = -1, withoutExpression = 0;
  for (int32_t i = 0; i < count; ++i)
    if (!List.GetItem(i)->Expression) {
      ++withoutExpression;
      lone = i;
    }
  // The active index delivers records in the cursor's own order, so ScanActiveIndex can stop at
  // the first match, an advantage that the page estimate does not show.
  if (withoutExpression == 1 && Cursor->FIndexID != -1 && List.GetItem(lone)->IndexID == Cursor->FIndexID) {
    StartNo = lone;
    return;
  }

  // By cost: the index scans against each other, then against the table scan.
  double best = static_cast<double>(FTableData.GetRecordManager()->GetRecordCount());
  for (int32_t i = 0; i < count; ++i) {
    if (List.GetItem(i)->Expression) continue;
    const int32_t s = i;
    // Two neighbours on the same index are costed as the two ends of one scan, and the increment
    // keeps the second from being costed again alone. "> 2" and "< 10" are thus judged by the
    // entries between them, not by everything above 2.
    if (i < count - 1 && List.GetItem(i + 1)->IndexID == List.GetItem(i)->IndexID && !List.GetItem(i + 1)->Expression)
      ++i;
    const int32_t e = i;
    const double cost = IndexScanCost(Cursor, List, s, e);
    // The starting value of best is the record count, so an index scan is taken only if it costs
    // less than one page per record. On equal costs the earlier condition stays.
    if (cost < best) {
      StartNo = s;
      EndNo = s == e ? -1 : e;
      best = cost;
    }
  }
  if (StartNo != -1 && FTableData.GetPageManager() && FTableData.GetPageManager()->GetPageDataSize() > 0 &&
      TableScanCost(Cursor, CurRecordID) < best) {
    StartNo = -1;
    EndNo = -1;
  }

  if (StartNo != -1 && EndNo != -1) {
    TKDRIndex* index = FTableData.GetIndexManager()->OpenIndex(List.GetItem(StartNo)->IndexID);
    if (index == nullptr) throw EKDRException(20273, "Pointer is nil");
    // The list order says nothing about which condition is the lower one, but the scan must begin
    // at the right end: going forward it starts at the low bound and stops at the high one, going
    // backward the reverse. For "< 10" and "> 2" a forward scan starts with "> 2", a backward one
    // with "< 10".
    const bool startIsLow = index->CompareConditions(List.GetItem(StartNo), List.GetItem(EndNo)) < 0;
    const int32_t low = startIsLow ? StartNo : EndNo;
    const int32_t high = startIsLow ? EndNo : StartNo;
    StartNo = GoForward ? low : high;
    EndNo = GoForward ? high : low;
  }
}

// ---------------------------------------------------------------------------
// Testing records

bool TKDRTableSearch::RecordMatchesCondition(const TKDRScanSearchCondition& Condition, const uint8_t* RecordBuffer) {
  if (Condition.Condition == TKDRSearchCondition::scNone) return true;
  // The record comes first, so the sign is that of the record against the key, as Holds expects.
  // Only the first KeyFieldCount fields of the index take part.
  const int32_t cmp =
      IndexOf(Condition.IndexID)->CompareRecordBuffersByIndex(RecordBuffer, Condition.KeyRecordBuffer, Condition.KeyFieldCount);
  return Holds(Condition.Condition, cmp);
}

// The conditions StartNo and EndNo are skipped because the index scan already keeps to them;
// ScanTable passes -1 for both and so has everything tested. The expressions read the buffer given
// to BindExpressions, not RecordBuffer, so the caller must pass that same buffer with the record
// already in it.
bool TKDRTableSearch::RecordMatchesConditions(const TKDRScanSearchConditionArray& List, int32_t StartNo,
                                              int32_t EndNo, const TKDRFilterRecordEvent& FilterRecord,
                                              TKDRBaseDataSet* Dataset, const uint8_t* RecordBuffer,
                                              const TKDRPageItemID& RecordID) {
  for (int32_t i = 0; i < List.GetCount(); ++i) {
    if (i == StartNo || i == EndNo) continue;
    const TKDRScanSearchCondition& c = *List.GetItem(i);
    if (c.Expression) {
      if (!c.Expression->IsEmpty() && !c.Expression->GetResult()) return false;
    } else if (!RecordMatchesCondition(c, RecordBuffer)) {
      return false;
    }
  }
  // The callback comes last and runs only for records that passed everything else. It receives a
  // copy, so what it writes does not reach the buffer that the scan goes on using.
  if (!FilterRecord) return true;

  // The callback sees the record in a buffer of the dataset's own cursor,
  // with the record ID where that cursor keeps its bookmark.
  const int32_t size = FTableData.GetRecordManager()->GetRecordBufferSize();
  TKDRCursor* handle = Dataset ? Dataset->GetHandle() : nullptr;
  if (handle == nullptr) {
    auto buffer = NewRecordBuffer(size);
    std::memcpy(buffer.Get(), RecordBuffer, static_cast<size_t>(size));
    return FilterRecord(buffer.Get(), Dataset);
  }
  uint8_t* buffer = handle->AllocateRecordBuffer();
  // Created before the copy and the callback, so the buffer is given back even if the callback
  // throws. The blobs cached in the buffer are cleared first, while the buffer still exists.
  struct TFree {
    TKDRTableData& TableData;
    TKDRCursor* Handle;
    uint8_t*& Buffer;
    ~TFree() {
      try {
        TableData.ClearBlobsCacheInRecordBuffer(Buffer);
        Handle->FreeRecordBuffer(Buffer);
      } catch (...) {
        // Freeing the callback's buffer does not fail; a destructor must not throw.
      }
    }
  } release{FTableData, handle, buffer};
  std::memcpy(buffer, RecordBuffer, static_cast<size_t>(std::min(size, handle->FRecordBufferSize)));
  // The bookmark takes six bytes, four for the page number and two for the item number. A cursor
  // without room for it at that offset gets the record without a bookmark instead of a write past
  // the buffer's end.
  if (handle->FBookmarkOffset >= 0 && handle->FBookmarkOffset + 6 <= handle->FRecordBufferSize) {
    le::StoreI32(buffer + handle->FBookmarkOffset, RecordID.PageNo);
    le::Store16(buffer + handle->FBookmarkOffset + 4, RecordID.PageItemNo);
  }
  return FilterRecord(buffer, Dataset);
}

// Must run before the first test of a scan, because an expression is bound to a buffer address and
// each scan obtains its buffer anew.
void TKDRTableSearch::BindExpressions(const TKDRScanSearchConditionArray& List, uint8_t* Buffer) {
  for (const auto& c : List.Items)
    if (c->Expression) c->Expression->AssignCursorBuffer(Buffer, false);
}

// Reads by physical record ID, whatever index is active. A record that cannot be read gives false
// rather than an exception, and each caller decides: some skip the record, others throw.
bool TKDRTableSearch::ReadRecordByID(int32_t SessionID, const TKDRPageItemID& RecordID, uint8_t* Buffer) {
  TKDRNavigationInfo info;
  info.GetRecordMode = grmCurrent;
  info.IndexID = -1;
  info.RecordID = RecordID;
  info.RecordBuffer = Buffer;
  FTableData.GetRecordManager()->GetRecordBuffer(SessionID, info);
  return info.GetRecordResult == grrOK;
}

// ---------------------------------------------------------------------------
// The scans

bool TKDRTableSearch::ScanForRecord(TScan& Scan) {
  if (Scan.StartNo == -1) return ScanTable(Scan);
  if (Scan.StartNo >= Scan.List->GetCount())
    throw EKDRException(10382, "Invalid condition number = %d, count = %d", {Scan.StartNo, Scan.List->GetCount()});
  if (Scan.ActiveIndexID == -1) return ScanIndexPhysicalOrder(Scan);
  if (Scan.ActiveIndexID == Scan.List->GetItem(Scan.StartNo)->IndexID) return ScanActiveIndex(Scan);
  return ScanIndexOtherOrder(Scan);
}

// Walks the table in the cursor's order, through the active index or physically, and tests each
// record in full. The first match is therefore the nearest one in the direction of the search.
// With FillBitmap it runs to the end and returns false.
bool TKDRTableSearch::ScanTable(TScan& Scan) {
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  TKDRReusedBlock::TUse buffer(FTableData.FSearchRecordBuffer, records->GetRecordBufferSize());
  BindExpressions(*Scan.List, buffer.Get());
  TKDRTableNavigation navigation(FTableData);
  auto cache = std::make_unique<TKDRIndexPositionCache>();
  TKDRIndex* activeIndex = Scan.ActiveIndexID != -1 ? IndexOf(Scan.ActiveIndexID) : nullptr;
  std::unique_ptr<TIndexPosition> position;
  if (Scan.Bitmap && activeIndex) position = std::make_unique<TIndexPosition>(activeIndex);

  TKDRNavigationInfo info;
  info.GetRecordMode = Scan.GoForward ? grmNext : grmPrior;
  info.IndexID = Scan.ActiveIndexID;
  info.RecordID = Scan.CurRecordID;
  info.RecordBuffer = buffer.Get();
  // On a restart these flags make the first step begin before the first record or after the last
  // one, so CurRecordID has no say. Otherwise the first step leads away from CurRecordID, and the
  // current record itself is not returned.
  info.FirstPosition = Scan.Restart && Scan.GoForward;
  info.LastPosition = Scan.Restart && !Scan.GoForward;
  for (;;) {
    navigation.ReadRecord(Scan.SessionID, info, cache.get(), records->GetTableState());
    if (info.GetRecordResult != grrOK) return false;
    if (!RecordMatchesConditions(*Scan.List, -1, -1, Scan.FilterRecord, Scan.Dataset, buffer.Get(), info.RecordID))
      continue;
    if (Scan.Bitmap) {
      if (activeIndex) {
        // The step through the index left the record's position in the cache.
        if (cache->IndexID == Scan.ActiveIndexID && cache->RecordID == info.RecordID && cache->Position) {
          Scan.Bitmap->ShowRecord(Scan.ActiveIndexID, cache->Position.get());
        } else {
          if (!activeIndex->GetIndexPosition(Scan.SessionID, info.RecordID, buffer.Get(), position->Get()))
            ThrowPosition(10432, Scan.ActiveIndexID, info.RecordID);
          Scan.Bitmap->ShowRecord(Scan.ActiveIndexID, position->Get());
        }
      } else {
        Scan.Bitmap->ShowRecord(info.RecordID);
      }
    }
    if (Scan.FillBitmap) continue;
    if (Scan.FoundRecordID) *Scan.FoundRecordID = info.RecordID;
    return true;
  }
}

// Handles the case where the scanned index is also the cursor's order, so the first entry that
// passes the remaining tests is the answer.
bool TKDRTableSearch::ScanActiveIndex(TScan& Scan) {
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  TKDRReusedBlock::TUse buffer(FTableData.FSearchRecordBuffer, records->GetRecordBufferSize());
  BindExpressions(*Scan.List, buffer.Get());
  TKDRIndex* index = IndexOf(Scan.ActiveIndexID);
  const std::unique_ptr<TKDRIndexSearchInfo> searchInfo = index->CreateSearchInfo();
  std::unique_ptr<TIndexPosition> position;
  if (Scan.Bitmap) position = std::make_unique<TIndexPosition>(index);
  TKDRScanSearchCondition* start = Scan.List->GetItem(Scan.StartNo);
  TKDRScanSearchCondition* end = Scan.EndNo >= 0 ? Scan.List->GetItem(Scan.EndNo) : nullptr;
  const bool needCheck = NeedRecordCheck(*Scan.List, Scan.StartNo, Scan.EndNo, Scan.FilterRecord);

  TKDRPageItemID recordID = Scan.CurRecordID;
  // Going on needs the current record's contents in the buffer, from which FindRecord finds its
  // place in the index. If the record can no longer be read there is nothing to go on from, and
  // the search reports no match.
  if (!Scan.Restart && !ReadRecordByID(Scan.SessionID, recordID, buffer.Get())) return false;
  bool firstCall = true;
  for (;;) {
    // Restart applies to the first call alone; passed again, it would return the same first entry
    // without end. Later calls go on from recordID and the state in searchInfo.
    const bool found = index->FindRecord(Scan.SessionID, Scan.Restart && firstCall, Scan.GoForward, start, end,
                                         buffer.Get(), recordID, searchInfo.get());
    firstCall = false;
    if (!found) return false;
    bool match = true;
    bool read = false;
    if (needCheck) {
      read = ReadRecordByID(Scan.SessionID, recordID, buffer.Get());
      match = read && RecordMatchesConditions(*Scan.List, Scan.StartNo, Scan.EndNo, Scan.FilterRecord,
                                              Scan.Dataset, buffer.Get(), recordID);
    }
    if (!match) continue;
    if (Scan.Bitmap) {
      // Without a check the record has not been read yet, but its index position can be found only
      // from its contents. A failed read throws here, whereas during a check the record is merely
      // skipped.
      if (!read && !ReadRecordByID(Scan.SessionID, recordID, buffer.Get()))
        ThrowPosition(10432, Scan.ActiveIndexID, recordID);
      if (!index->GetIndexPosition(Scan.SessionID, recordID, buffer.Get(), position->Get()))
        ThrowPosition(10432, Scan.ActiveIndexID, recordID);
      Scan.Bitmap->ShowRecord(Scan.ActiveIndexID, position->Get());
    }
    if (Scan.FillBitmap) continue;
    if (Scan.FoundRecordID) *Scan.FoundRecordID = recordID;
    return true;
  }
}

// The matches arrive in key order while the cursor wants record-ID order, so the nearest one has
// to be picked out of them. With matches at 9, 4 and 7 and the current record at 5, going forward
// takes 9, rejects 4 and ends with 7; going backward ends with 4.
bool TKDRTableSearch::ScanIndexPhysicalOrder(TScan& Scan) {
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  TKDRReusedBlock::TUse buffer(FTableData.FSearchRecordBuffer, records->GetRecordBufferSize());
  BindExpressions(*Scan.List, buffer.Get());
  TKDRScanSearchCondition* start = Scan.List->GetItem(Scan.StartNo);
  TKDRScanSearchCondition* end = Scan.EndNo >= 0 ? Scan.List->GetItem(Scan.EndNo) : nullptr;
  TKDRIndex* index = IndexOf(start->IndexID);
  const std::unique_ptr<TKDRIndexSearchInfo> searchInfo = index->CreateSearchInfo();
  const TKDRIndexDef* def = index->GetIndexDef();
  // A partial comparison lets several different keys match, and further columns order the entries
  // before the record ID does, so either of them rules out the shortcut.
  const bool singleEqual = start->Condition == TKDRSearchCondition::scEqual && !start->PartialCompare && def &&
                           def->GetColumnCount() == 1;
  const bool needCheck = NeedRecordCheck(*Scan.List, Scan.StartNo, Scan.EndNo, Scan.FilterRecord);

  // Entries of one key on a one-column index follow record-ID order, so such
  // a scan goes on from the current record instead of from the start.
  TKDRPageItemID recordID = Scan.CurRecordID;
  // In the other cases the index is scanned from its start even when the search is not a restart,
  // since the nearest record by ID may have a key on either side of the current one.
  bool restartFirst = true;
  if (!Scan.Restart && singleEqual) {
    if (!ReadRecordByID(Scan.SessionID, recordID, buffer.Get())) return false;
    restartFirst = false;
  }
  // A restart visits the matches afresh, so marks left by an earlier, perhaps unfinished, scan
  // must not mix with the new ones.
  if (Scan.Bitmap && Scan.Restart) TKDRTableNavigation(FTableData).ResetRecordBitmap(*Scan.Bitmap, -1);

  bool haveBest = false;
  TKDRPageItemID best;
  bool firstCall = true;
  for (;;) {
    const bool found = index->FindRecord(Scan.SessionID, restartFirst && firstCall, Scan.GoForward, start, end,
                                         buffer.Get(), recordID, searchInfo.get());
    firstCall = false;
    if (!found) break;
    bool match = true;
    if (needCheck)
      match = ReadRecordByID(Scan.SessionID, recordID, buffer.Get()) &&
              RecordMatchesConditions(*Scan.List, Scan.StartNo, Scan.EndNo, Scan.FilterRecord, Scan.Dataset,
                                      buffer.Get(), recordID);
    if (!match) continue;
    if (Scan.Bitmap) Scan.Bitmap->ShowRecord(recordID);
    if (Scan.FillBitmap) continue;
    if (Scan.Restart) {
      const bool better = !haveBest || (Scan.GoForward ? records->CompareRecordID(recordID, best) < 0
                                                       : records->CompareRecordID(recordID, best) > 0);
      if (better) {
        best = recordID;
        haveBest = true;
      }
      // The entries come in record-ID order in the scan direction, so the first match is also the
      // best. The matches behind it are not visited.
      if (singleEqual) break;
    } else if (Scan.GoForward) {
      if (records->CompareRecordID(recordID, Scan.CurRecordID) > 0 &&
          (!haveBest || records->CompareRecordID(recordID, best) < 0)) {
        best = recordID;
        haveBest = true;
        if (singleEqual) break;
      }
    } else {
      if (records->CompareRecordID(recordID, Scan.CurRecordID) < 0 &&
          (!haveBest || records->CompareRecordID(recordID, best) > 0)) {
        best = recordID;
        haveBest = true;
      }
    }
  }
  // A restart that visited all matches has completed the bitmap as a by-product, and later
  // searches can use it without a scan. With singleEqual the loop may have stopped early, so the
  // bitmap stays inactive. For FillBitmap the caller activates it.
  if (Scan.Bitmap && !Scan.FillBitmap && Scan.Restart && !singleEqual) Scan.Bitmap->SetActive(true);
  if (haveBest && Scan.FoundRecordID) *Scan.FoundRecordID = best;
  return haveBest;
}

// Finds records through one index while the cursor follows another. The order of arrival says
// nothing about the cursor's order, so the scan visits all matches, looks up each one's position
// in the active index and keeps the nearest. There is no early stop as in ScanIndexPhysicalOrder.
bool TKDRTableSearch::ScanIndexOtherOrder(TScan& Scan) {
  TKDRBaseRecordManager* records = FTableData.GetRecordManager();
  TKDRReusedBlock::TUse buffer(FTableData.FSearchRecordBuffer, records->GetRecordBufferSize());
  BindExpressions(*Scan.List, buffer.Get());
  TKDRIndex* active = IndexOf(Scan.ActiveIndexID);
  TKDRScanSearchCondition* start = Scan.List->GetItem(Scan.StartNo);
  TKDRScanSearchCondition* end = Scan.EndNo >= 0 ? Scan.List->GetItem(Scan.EndNo) : nullptr;
  TKDRIndex* index = IndexOf(start->IndexID);
  const std::unique_ptr<TKDRIndexSearchInfo> searchInfo = index->CreateSearchInfo();

  // Positions in the active index: the current record's, the one found and
  // the best so far (the last two change places instead of being copied).
  TIndexPosition currentPosition(active);
  TIndexPosition positionA(active);
  TIndexPosition positionB(active);
  TKDRIndexPosition* candidate = positionA.Get();
  TKDRIndexPosition* best = positionB.Get();
  TKDRPageItemID bestRecordID;
  bool haveBest = false;

  // The current record's position is the line that candidates are compared with, so failing to
  // find it throws instead of returning false. On a restart currentPosition is neither filled nor
  // read.
  if (!Scan.Restart) {
    TKDRNavigationInfo info;
    info.GetRecordMode = grmCurrent;
    info.IndexID = Scan.ActiveIndexID;
    info.RecordID = Scan.CurRecordID;
    info.RecordBuffer = buffer.Get();
    TKDRTableNavigation(FTableData).ReadRecord(Scan.SessionID, info, nullptr, records->GetTableState());
    if (info.GetRecordResult != grrOK) ThrowPosition(10387, Scan.ActiveIndexID, Scan.CurRecordID);
    // The read must return the very record the cursor stands on; otherwise the position would
    // belong to a neighbour and the search could skip or repeat records.
    if (!(info.RecordID == Scan.CurRecordID)) ThrowPosition(10415, Scan.ActiveIndexID, Scan.CurRecordID);
    if (!active->GetIndexPosition(Scan.SessionID, Scan.CurRecordID, buffer.Get(), currentPosition.Get()))
      ThrowPosition(10386, Scan.ActiveIndexID, Scan.CurRecordID);
  }
  if (Scan.Bitmap && Scan.Restart) TKDRTableNavigation(FTableData).ResetRecordBitmap(*Scan.Bitmap, Scan.ActiveIndexID);

  TKDRPageItemID recordID = Scan.CurRecordID;
  bool firstCall = true;
  for (;;) {
    const bool found = index->FindRecord(Scan.SessionID, firstCall, Scan.GoForward, start, end, buffer.Get(),
                                         recordID, searchInfo.get());
    firstCall = false;
    if (!found) break;
    // The read is needed even when no condition is left to test, because GetIndexPosition takes
    // the record's contents as well as its ID.
    if (!ReadRecordByID(Scan.SessionID, recordID, buffer.Get())) continue;
    if (!RecordMatchesConditions(*Scan.List, Scan.StartNo, Scan.EndNo, Scan.FilterRecord, Scan.Dataset, buffer.Get(),
                                 recordID))
      continue;
    if (!active->GetIndexPosition(Scan.SessionID, recordID, buffer.Get(), candidate))
      ThrowPosition(10432, Scan.ActiveIndexID, recordID);
    if (Scan.Bitmap) Scan.Bitmap->ShowRecord(Scan.ActiveIndexID, candidate);
    if (Scan.FillBitmap) continue;
    bool better;
    if (Scan.Restart) {
      better = !haveBest || (Scan.GoForward ? active->CompareRecordPositionsInIndex(candidate, best) < 0
                                            : active->CompareRecordPositionsInIndex(candidate, best) > 0);
    } else if (Scan.GoForward) {
      better = active->CompareRecordPositionsInIndex(candidate, currentPosition.Get()) > 0 &&
               (!haveBest || active->CompareRecordPositionsInIndex(candidate, best) < 0);
    } else {
      better = active->CompareRecordPositionsInIndex(candidate, currentPosition.Get()) < 0 &&
               (!haveBest || active->CompareRecordPositionsInIndex(candidate, best) > 0);
    }
    if (better) {
      // Only the pointers change places. The next round writes its position over the one that has
      // just been beaten, and best stays untouched until a better candidate comes.
      std::swap(candidate, best);
      bestRecordID = recordID;
      haveBest = true;
    }
  }
  if (Scan.Bitmap && !Scan.FillBitmap && Scan.Restart) Scan.Bitmap->SetActive(true);
  if (haveBest && Scan.FoundRecordID) *Scan.FoundRecordID = bestRecordID;
  return haveBest;
}

// ---------------------------------------------------------------------------
// Locate and FindKey

bool TKDRTableData::Locate(TKDRCursor* Cursor, TKDRBaseExpression* SearchExpression) {
  if (SearchExpression == nullptr) throw EKDRException(10272, NilPointerText);
  // Held from saving the position until the record is read, so the table cannot change between the
  // search and the move to its result.
  TTableLock lock(*this);
  TSavedPosition saved(Cursor);
  try {
    TKDRPageItemID found;
    if (!TKDRTableSearch(*this).SearchRecord(Cursor, SearchExpression, nullptr, true, true, &found, nullptr, false)) {
      saved.Restore();
      return false;
    }
    // Both flags must be cleared, or the cursor would still count as standing before the first or
    // after the last record, although CurrentRecordID names a record.
    Cursor->FirstPosition = false;
    Cursor->LastPosition = false;
    Cursor->CurrentRecordID = found;
    // Loads the found record for the cursor. If it throws, the handler below puts the old position
    // back, so the caller does not keep a half-finished move.
    GetRecordBuffer(Cursor, grmCurrent);
    return true;
  } catch (...) {
    saved.Restore();
    throw;
  }
}

// Differs from Locate in taking its key from the cursor's key buffer and in leaving the record
// unread: it sets the position only, and the caller has to load the record. SearchRecord throws if
// the cursor has no active index.
bool TKDRTableData::FindKey(TKDRCursor* Cursor, TKDRSearchCondition SearchCondition) {
  TTableLock lock(*this);
  TSavedPosition saved(Cursor);
  try {
    // The condition only borrows the cursor's key buffer, which must stay in place and unchanged
    // until SearchRecord returns. KeyFieldCount may be smaller than the number of index columns;
    // the search then compares the leading fields alone.
    TKDRScanSearchCondition condition(true);
    condition.Condition = SearchCondition;
    condition.KeyFieldCount = Cursor->FKeyFieldCount;
    condition.KeyRecordBuffer = Cursor->FKeyBuffer;
    condition.KeyRecordBufferSize = Cursor->FKeyBufferSize;
    condition.IndexID = Cursor->FIndexID;
    TKDRPageItemID found;
    if (!TKDRTableSearch(*this).SearchRecord(Cursor, nullptr, &condition, true, true, &found, nullptr, false)) {
      saved.Restore();
      return false;
    }
    Cursor->FirstPosition = false;
    Cursor->LastPosition = false;
    Cursor->CurrentRecordID = found;
    return true;
  } catch (...) {
    // Restores the position for an exception just as for a failed search, then passes the
    // exception on, so the cursor moves only when a record was found.
    saved.Restore();
    throw;
  }
}

}  // namespace kdr
