// Index scan conditions: what the expression layer derives from a WHERE or filter
// expression for the table core to scan a key range instead of every record
// (TKDRScanSearchCondition), and the array in which the table core plans a
// filtered scan (TKDRScanSearchConditionArray): build it from the filter's
// expressions, choose a start and an end condition, drop the rest, extract the
// chosen ones from the expressions, scan, and give them back afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundation/KDRExpressionServices.h"

namespace kdr {

// Comparison of a record with a condition's key.
enum class TKDRSearchCondition : uint8_t { scNone, scEqual, scLower, scGreater, scLowerEqual, scGreaterEqual };

class TKDRScanSearchCondition {
public:
  // ExternalKeyRecordBuffer: a key buffer placed into KeyRecordBuffer later belongs
  // to someone else and is never freed here.
  explicit TKDRScanSearchCondition(bool ExternalKeyRecordBuffer = false);
  ~TKDRScanSearchCondition();
  TKDRScanSearchCondition(const TKDRScanSearchCondition&) = delete;
  TKDRScanSearchCondition& operator=(const TKDRScanSearchCondition&) = delete;

  // Frees an owned key buffer; KeyRecordBuffer is nil and its size 0 afterwards.
  void ClearKeyRecordBuffer();
  // Copies everything from ScanSearchCondition; the key buffer becomes an owned copy.
  void Assign(const TKDRScanSearchCondition& ScanSearchCondition);
  // Replaces the key buffer by an owned copy of Size bytes of Buffer (nil or Size 0: none).
  void SetKeyRecordBuffer(const void* Buffer, int32_t Size);

  bool GetExternalKeyRecordBuffer() const { return FExternalKeyRecordBuffer; }

  TKDRBaseExpression* Expression = nullptr;  // not owned
  TKDRSearchCondition Condition = TKDRSearchCondition::scNone;
  uint8_t* KeyRecordBuffer = nullptr;  // a memory record buffer of the engine memory manager
  int32_t KeyRecordBufferSize = 0;
  int32_t KeyFieldCount = 0;
  int32_t IndexID = -1;
  bool CreatedFromExpression = false;
  std::vector<TKDRBaseExpression*> ParentExpressions;  // not owned
  std::vector<TKDRExprNode*> ParentExpressionNodes;    // not owned; entry j belongs to ParentExpressions[j]
  bool PartialCompare = false;

private:
  bool FExternalKeyRecordBuffer;
};

// How the scan conditions look into a table's index definitions: the index with
// ObjectID IndexID (nil when none) and its number of columns. The schema
// definitions unit installs it at start-up, since only it knows TKDRIndexDefs.
struct TKDRIndexDefsAccess {
  std::function<const TKDRIndexDef*(const TKDRIndexDefs* IndexDefs, int32_t IndexID)> GetIndexDefByObjectId;
  std::function<int32_t(const TKDRIndexDef* IndexDef)> GetIndexFieldCount;
};
void KDRRegisterIndexDefsAccess(TKDRIndexDefsAccess Access);

class TKDRScanSearchConditionArray {
public:
  TKDRScanSearchConditionArray() = default;
  TKDRScanSearchConditionArray(const TKDRScanSearchConditionArray&) = delete;
  TKDRScanSearchConditionArray& operator=(const TKDRScanSearchConditionArray&) = delete;

  int32_t GetCount() const { return static_cast<int32_t>(Items.size()); }
  TKDRScanSearchCondition* GetItem(int32_t ItemNo) const { return Items.at(static_cast<size_t>(ItemNo)).get(); }

  void Delete(int32_t ItemNo);
  // Appends a condition that holds only Expression.
  void AddExpression(TKDRBaseExpression* Expression);
  // Appends a copy of ScanSearchCondition, which must hold an expression or an index.
  void AddCondition(const TKDRScanSearchCondition& ScanSearchCondition);

  void CreateIndexScanConditionsFromExpressions(const TKDRIndexDefs* IndexDefs, int32_t SessionID);
  void RemoveUnusedConditionsCreatedFromExpressions(int32_t& ScanConditionNo, int32_t& ScanEndConditionNo);
  void ExtractChosenConditionsFromExpressions(int32_t ScanConditionNo, int32_t ScanEndConditionNo);
  void ReturnExtractedConditionsToExpressions(int32_t ScanConditionNo, int32_t ScanEndConditionNo);

  std::vector<std::unique_ptr<TKDRScanSearchCondition>> Items;
};

}  // namespace kdr
