// Index scan conditions and the array in which the table core plans a filtered scan.
#include "engine/foundation/KDRBaseConditions.h"

#include <cstring>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {

// ---------------------------------------------------------------------------
// TKDRScanSearchCondition

TKDRScanSearchCondition::TKDRScanSearchCondition(bool ExternalKeyRecordBuffer)
    : FExternalKeyRecordBuffer(ExternalKeyRecordBuffer) {}

TKDRScanSearchCondition::~TKDRScanSearchCondition() {
  try {
    ClearKeyRecordBuffer();
  } catch (...) {
    // A damaged key buffer is reported where it is freed explicitly; a destructor must not throw.
  }
}

void TKDRScanSearchCondition::ClearKeyRecordBuffer() {
  if (KeyRecordBuffer && !FExternalKeyRecordBuffer) {
    KeyRecordBufferSize = 0;
    KDRMemoryManager->FreeAndNillMem(KeyRecordBuffer);
  }
  KeyRecordBuffer = nullptr;
  KeyRecordBufferSize = 0;
}

void TKDRScanSearchCondition::SetKeyRecordBuffer(const void* Buffer, int32_t Size) {
  ClearKeyRecordBuffer();
  FExternalKeyRecordBuffer = false;
  if (Buffer && Size > 0) {
    KeyRecordBuffer = static_cast<uint8_t*>(KDRMemoryManager->GetMem(Size));
    std::memcpy(KeyRecordBuffer, Buffer, static_cast<size_t>(Size));
    KeyRecordBufferSize = Size;
  }
}

void TKDRScanSearchCondition::Assign(const TKDRScanSearchCondition& ScanSearchCondition) {
  if (&ScanSearchCondition == this) return;
  const TKDRScanSearchCondition& s = ScanSearchCondition;
  Condition = s.Condition;
  SetKeyRecordBuffer(s.KeyRecordBuffer, s.KeyRecordBufferSize);
  KeyRecordBufferSize = s.KeyRecordBufferSize;
  KeyFieldCount = s.KeyFieldCount;
  IndexID = s.IndexID;
  Expression = s.Expression;
  CreatedFromExpression = s.CreatedFromExpression;
  PartialCompare = s.PartialCompare;
  ParentExpressions = s.ParentExpressions;
  ParentExpressionNodes = s.ParentExpressionNodes;
}

// ---------------------------------------------------------------------------
// Index definitions access

namespace {
TKDRIndexDefsAccess& IndexDefsAccess() {
  static TKDRIndexDefsAccess access;
  return access;
}

// Scan condition numbers name an item only from 0 to 255; -1 stands for none.
bool IsChosen(int32_t ItemNo, int32_t ScanConditionNo, int32_t ScanEndConditionNo) {
  return (ScanConditionNo >= 0 && ScanConditionNo <= 255 && ItemNo == ScanConditionNo) ||
         (ScanEndConditionNo >= 0 && ScanEndConditionNo <= 255 && ItemNo == ScanEndConditionNo);
}
}  // namespace

void KDRRegisterIndexDefsAccess(TKDRIndexDefsAccess Access) { IndexDefsAccess() = std::move(Access); }

// ---------------------------------------------------------------------------
// TKDRScanSearchConditionArray

void TKDRScanSearchConditionArray::Delete(int32_t ItemNo) {
  if (ItemNo < 0 || ItemNo >= GetCount())
    throw EKDRException(10413, "Invalid item number - ItemNo = %d, ItemCount = %d", {ItemNo, GetCount()});
  if (!Items[static_cast<size_t>(ItemNo)]) throw EKDRException(10414, "Nil pointer occured");
  Items.erase(Items.begin() + ItemNo);
}

void TKDRScanSearchConditionArray::AddExpression(TKDRBaseExpression* Expression) {
  auto condition = std::make_unique<TKDRScanSearchCondition>(false);
  condition->Expression = Expression;
  Items.push_back(std::move(condition));
}

void TKDRScanSearchConditionArray::AddCondition(const TKDRScanSearchCondition& ScanSearchCondition) {
  if (!ScanSearchCondition.Expression && ScanSearchCondition.IndexID == -1)
    throw EKDRException(10388, "Invalid scan condition - indexID = %d, count = %d",
                        {ScanSearchCondition.IndexID, GetCount()});
  auto condition = std::make_unique<TKDRScanSearchCondition>(false);
  condition->Assign(ScanSearchCondition);
  Items.push_back(std::move(condition));
}

void TKDRScanSearchConditionArray::CreateIndexScanConditionsFromExpressions(const TKDRIndexDefs* IndexDefs,
                                                                             int32_t SessionID) {
  // 1. Every expression present at the start proposes its index conditions; they
  //    are appended while the walk goes on, so it runs by number.
  const int32_t initialCount = GetCount();
  for (int32_t i = 0; i < initialCount; ++i)
    if (TKDRBaseExpression* expression = Items[static_cast<size_t>(i)]->Expression)
      expression->CreateIndexScanConditions(IndexDefs, *this, SessionID);

  // 2. The expressions of all items.
  std::vector<TKDRBaseExpression*> expressions;
  for (const auto& item : Items)
    if (item->Expression) expressions.push_back(item->Expression);
  if (expressions.empty()) return;

  // 3. Conditions on indexes of two or more columns are offered to the
  //    expressions again and again, for as long as one of them extends the key.
  const TKDRIndexDefsAccess& access = IndexDefsAccess();
  for (int32_t i = 0; i < GetCount(); ++i) {
    TKDRScanSearchCondition& condition = *Items[static_cast<size_t>(i)];
    if (condition.Expression) continue;
    if (!access.GetIndexDefByObjectId || !access.GetIndexFieldCount)
      throw plat::Exception("No access to index definitions is registered");
    const TKDRIndexDef* indexDef = access.GetIndexDefByObjectId(IndexDefs, condition.IndexID);
    if (!indexDef || access.GetIndexFieldCount(indexDef) < 2) continue;
    for (size_t e = 0; e < expressions.size();) {
      if (expressions[e]->ExtendMultiFieldIndexCondition(condition, indexDef))
        e = 0;
      else
        ++e;
    }
  }
}

void TKDRScanSearchConditionArray::RemoveUnusedConditionsCreatedFromExpressions(int32_t& ScanConditionNo,
                                                                                 int32_t& ScanEndConditionNo) {
  // Every item is examined, the last one included, so that no unchosen
  // condition made from an expression stays behind.
  int32_t i = 0;
  while (i < GetCount()) {
    const TKDRScanSearchCondition& item = *Items[static_cast<size_t>(i)];
    if (IsChosen(i, ScanConditionNo, ScanEndConditionNo) || !item.CreatedFromExpression) {
      ++i;
      continue;
    }
    Delete(i);
    // Only the numbers that name an item move with it; the others take no part.
    if (ScanConditionNo > i && ScanConditionNo <= 255) --ScanConditionNo;
    if (ScanEndConditionNo > i && ScanEndConditionNo <= 255) --ScanEndConditionNo;
    i = 0;
  }
}

void TKDRScanSearchConditionArray::ExtractChosenConditionsFromExpressions(int32_t ScanConditionNo,
                                                                          int32_t ScanEndConditionNo) {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TKDRBaseExpression* expression = Items[static_cast<size_t>(i)]->Expression)
      expression->RemoveExtractedNodes(*this, ScanConditionNo, ScanEndConditionNo);
}

void TKDRScanSearchConditionArray::ReturnExtractedConditionsToExpressions(int32_t ScanConditionNo,
                                                                          int32_t ScanEndConditionNo) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (!IsChosen(i, ScanConditionNo, ScanEndConditionNo)) continue;
    const TKDRScanSearchCondition& item = *Items[static_cast<size_t>(i)];
    const size_t n = std::min(item.ParentExpressions.size(), item.ParentExpressionNodes.size());
    for (size_t j = 0; j < n; ++j) item.ParentExpressions[j]->AddNode(item.ParentExpressionNodes[j]);
  }
}

}  // namespace kdr
