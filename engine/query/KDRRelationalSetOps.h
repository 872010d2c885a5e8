// The set operator: UNION, INTERSECT and EXCEPT of two complete queries,
// with or without ALL, pairing columns by position, by equal names
// (CORRESPONDING) or by a CORRESPONDING BY list. UNION ALL concatenates the
// inputs, left rows first; the other forms merge both inputs, each ordered
// on its paired columns by an index of its result table. The forms without
// ALL remove duplicates through the unique index of the operator's own
// result table (the base DISTINCT).
//
// The result columns carry the left input's names and types and the larger
// size of each pair. A pair of columns that cannot be compared (bytes,
// BLOB, graphic and GUID columns) is left out of the result in every form,
// so that no merge, index or distinct step is ever asked to order them.
// A pair whose columns sort otherwise by their own types than by the type
// they are compared in (text '10' before '9', the integer 10 after 9) is
// ordered and compared on a copy of the input with the column converted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/query/KDRRelationalAlgebra.h"

namespace kdr {

enum TKDRUnionType : uint8_t { autUnion = 0, autIntersect = 1, autExcept = 2 };

class TKDRAOUnion : public TKDRAO {
public:
  // Executes both children, pairs their columns and orders them. An empty
  // CORRESPONDING BY list: 10337; no pair at all: 10339; a type out of
  // range: 10336.
  TKDRAOUnion(std::unique_ptr<TKDRAO> LeftChild, std::unique_ptr<TKDRAO> RightChild, TKDRUnionType UnionType,
              TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor, bool IsCorresponding, bool bDistinct,
              const TKDRFields* FieldList);
  ~TKDRAOUnion() override;

  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override;
  int32_t InternalGetRecordCount() override;
  // Materializes the operator; the children already ran when it was built,
  // and a table leaf run again would lose its filter.
  void Execute(bool IsRootAO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) override;

private:
  // One column pair: the left and right column numbers shown (in the
  // tables' own field order) and the ones compared (a converted copy's
  // column when the pair needed one).
  struct TPair {
    int32_t Left, Right;
    int32_t CompareLeft, CompareRight;
    std::string LeftName, RightName;  // the columns' names, for messages
  };

  void PairColumns(bool IsCorresponding, const TKDRFields* FieldList);
  void AddUnionField(int32_t LeftNo, int32_t RightNo);
  // Reads an input whose paired column must be compared in another type
  // through a converted copy; orders both inputs on the compared columns.
  void OrderInputs();
  void ShowLeftRow();
  void ShowRightRow();
  void CompareUnionFields();
  bool Ordered() const { return FUnionType != autUnion || !FAll; }

  void UnionAllStep();
  void UnionStep();
  void IntersectStep();
  void ExceptStep();

  bool FEof = false;
  TKDRUnionType FUnionType;
  bool FAll;
  std::vector<TPair> FPairs;
  TKDRCompareResult FCompareResult = cmprEqual;
  bool FFirstTimeCalled = false;
  bool FShowLeft = true;
  TKDRVariant FLeftValue, FRightValue;
};

}  // namespace kdr
