// The join operator's construction (links, key pairs, the children's key
// order), its execution and its three walks: the cross product, the merge of
// inner, left and right joins, and the merge of the full outer join.
#include "engine/query/KDRRelationalJoin.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariantConvert.h"
#include "engine/query/KDRExpressionObject.h"
#include "platform/SysUtils.h"

namespace kdr {

namespace {

// Types whose values sort alike whichever of them they are compared in.
enum class TSortFamily { None, Number, Text, DateTime, Logical };

// Two columns of one family order their rows the same way, so a merge can run over both as they
// are. Clobs count as text here, and a type that fits none of the tests has no order the join
// could rely on and gives None.
TSortFamily SortFamily(TKDRAdvancedFieldType Type) {
  const TKDRBaseFieldType base = AdvancedToBaseFieldType(Type);
  if (base == bftLogical) return TSortFamily::Logical;
  if (IsNumericFieldType(base)) return TSortFamily::Number;
  if (IsStringFieldType(base) || base == bftClob || base == bftWideClob) return TSortFamily::Text;
  if (IsDateTimeFieldType(base)) return TSortFamily::DateTime;
  return TSortFamily::None;
}

// Builds the semicolon-separated column list that SetIndex receives, so K and V give "K;V". The
// order of Names becomes the order of significance in the index.
std::string JoinNames(const std::vector<std::string>& Names) {
  std::string s;
  for (const std::string& name : Names) s += (s.empty() ? "" : ";") + name;
  return s;
}

}  // namespace

TKDRAdvancedFieldType KDRKeyCastType(TKDRAdvancedFieldType Left, TKDRAdvancedFieldType Right) {
  // aftUnknown means that no conversion is needed or possible: it is returned for types that
  // cannot be compared, for two types of one family, and below for a common type without a sort
  // family.
  if (!IsComparableAdvancedFieldType(Left) || !IsComparableAdvancedFieldType(Right)) return aftUnknown;
  if (SortFamily(Left) == SortFamily(Right)) return aftUnknown;
  const TKDRAdvancedFieldType common = GetResultAdvancedFieldType(Left, Right, true);
  return SortFamily(common) == TSortFamily::None ? aftUnknown : common;
}

// --- the key-cast reader -------------------------------------------------------------------

TKDRAOKeyCast::TKDRAOKeyCast(std::unique_ptr<TKDRAO> Child) : TKDRAO(std::move(Child), nullptr, "", "") {
  FIsMaterialized = false;
  // The child's links are copied one to one and in order, so a column has the same number here as
  // in the child. CastKeyColumns relies on this when it redirects existing links to this reader
  // without renumbering them.
  for (int32_t k = 0; k < FLeftAO->GetFieldCount(); ++k) {
    FFieldLinks.push_back(ChildLink(*FLeftAO, k));
    ++FFieldCount;
  }
  // Fixes the boundary between mirrored and converted columns. It has to be taken before the first
  // AddCastColumn, which raises FFieldCount but leaves this value alone.
  FChildFieldCount = FFieldCount;
}

int32_t TKDRAOKeyCast::FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                                   std::vector<int32_t>* FieldNumbers, bool UnhideChildrenOnly,
                                   bool ScanOnlyVisibleFields) {
  std::vector<int32_t> numbers;
  // The inherited search runs over all links, so its matches go to a local list first and the
  // converted columns are dropped from it afterwards. FieldNumbers is appended to, not cleared,
  // and the returned count covers the child's own columns only.
  TKDRAO::FieldExists(FieldName, TableName, Unhide, &numbers, UnhideChildrenOnly, ScanOnlyVisibleFields);
  int32_t count = 0;
  for (int32_t no : numbers) {
    if (no >= FChildFieldCount) continue;
    if (FieldNumbers) FieldNumbers->push_back(no);
    ++count;
  }
  return count;
}

int32_t TKDRAOKeyCast::AddCastColumn(int32_t ChildFieldNo, TKDRAdvancedFieldType Type) {
  const TKDRFieldLink& src = FLeftAO->GetFieldLink(ChildFieldNo);
  TKDRFieldLink link;
  link.AO = FLeftAO.get();
  link.FieldNo = ChildFieldNo;
  // The generated name lets the join name this column in the key list it hands to SetIndex, apart
  // from the child column it is converted from.
  link.FieldName = KDRGetUniqueName("Key");
  link.FieldType = Type;
  // A text column receiving numbers or dates needs room for their text.
  link.FieldSize = IsStringAdvancedFieldType(Type) ? std::max<int32_t>(src.FieldSize, 64) : 0;
  FFieldLinks.push_back(std::move(link));
  // Returns the number before the increment: with two child columns the first converted column is
  // link 2 and the next one link 3.
  return FFieldCount++;
}

// --- construction --------------------------------------------------------------------------

TKDRAOJoin::TKDRAOJoin(std::unique_ptr<TKDRAO> LeftChild, std::unique_ptr<TKDRAO> RightChild, TKDRJoinType JoinType,
                       bool IsNatural, const TKDRFields* FieldList1, const TKDRFields* FieldList2,
                       std::unique_ptr<TKDRExpression> JoinCondition)
    : TKDRAO(std::move(LeftChild), std::move(RightChild), "", "") {
  const int32_t count1 = FieldList1 ? FieldList1->ItemCount() : 0;
  const int32_t count2 = FieldList2 ? FieldList2->ItemCount() : 0;
  // An inner join with nothing to restrict it is a cross product. A natural join is excepted,
  // because its pairs are not known yet at this point.
  if (JoinType == ajtInner && !JoinCondition && !IsNatural && count1 == 0 && count2 == 0) JoinType = ajtCross;
  FJoinType = JoinType;
  FWalkType = JoinType;
  FJoinCondition = std::move(JoinCondition);
  FInnerJoin = JoinType == ajtInner;
  FDekart = JoinType == ajtCross;
  FOuterJoin = JoinType == ajtLeftOuter || JoinType == ajtRightOuter || JoinType == ajtFullOuter;
  // Compares the lists as they were passed in, before any name is resolved. Cross and natural
  // joins ignore the lists, so their lengths do not matter there.
  if (!FDekart && !IsNatural && count1 != count2)
    throw EKDRException(10330, "Error - different list lengths. L1 = %d, L2 = %d", {count1, count2});

  // This order defines the link numbers: with two columns on each side, links 0 and 1 are the left
  // child's and 2 and 3 the right child's. The natural pairing below depends on it, as its loops
  // split the range at leftCount.
  for (TKDRAO* child : {FLeftAO.get(), FRightAO.get()})
    for (int32_t k = 0; k < child->GetFieldCount(); ++k) {
      FFieldLinks.push_back(ChildLink(*child, k));
      FFieldLinks.back().FieldPrecision = 0;
      ++FFieldCount;
    }
  const int32_t leftCount = FLeftAO->GetFieldCount();

  if (IsNatural) {
    // Every right column pairs with each left column of its name; both stay
    // in the result.
    for (int32_t r = leftCount; r < FFieldCount; ++r)
      for (int32_t l = 0; l < leftCount; ++l) {
        TKDRFieldLink& left = FFieldLinks[static_cast<size_t>(l)];
        TKDRFieldLink& right = FFieldLinks[static_cast<size_t>(r)];
        // Names match without regard to case. If the left side has two columns of a name, the
        // right column gets a pair with each of them, and the join then requires both to be equal.
        if (plat::UpperCase(left.FieldName) != plat::UpperCase(right.FieldName)) continue;
        FFields1.push_back(l);
        FFields2.push_back(r);
        left.IsHidden = false;
        right.IsHidden = false;
        // Unhiding the join's own links is not enough, since the values come from the children;
        // the columns are therefore made visible there as well.
        FLeftAO->FieldExists(left.FieldName, "", true, nullptr, false, false);
        FRightAO->FieldExists(right.FieldName, "", true, nullptr, false, false);
      }
  }

  if (!FDekart) {
    if (!IsNatural) {
      auto resolve = [&](const TKDRFields& List, std::vector<int32_t>& Numbers, int32_t Code) {
        for (int32_t i = 0; i < List.ItemCount(); ++i) {
          const TKDRSelectListItem& item = List.Items[static_cast<size_t>(i)];
          // The name is looked up over both inputs, so an unqualified K that exists on each side
          // gives 2 and is refused just like an unknown name, which gives 0. After this call
          // exactly one number has been added for the item.
          const int32_t found = FieldExists(item.FieldName, item.TableName, true, &Numbers, false, false);
          if (found != 1)
            throw EKDRException(Code,
                                "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
                                "FieldExists = %d",
                                {item.TableName, item.FieldName, i, found});
        }
      };
      if (FieldList1) resolve(*FieldList1, FFields1, 10331);
      if (FieldList2) resolve(*FieldList2, FFields2, 10332);
    }
    if (FFields1.size() != FFields2.size())
      throw EKDRException(10332, "Error - different list lengths. L1 = %d, L2 = %d",
                          {static_cast<int32_t>(FFields1.size()), static_cast<int32_t>(FFields2.size())});
    for (size_t i = 0; i < FFields1.size(); ++i) {
      const TKDRFieldLink& a = FFieldLinks[static_cast<size_t>(FFields1[i])];
      const TKDRFieldLink& b = FFieldLinks[static_cast<size_t>(FFields2[i])];
      if (a.AO == b.AO)
        throw EKDRException(10334,
                            "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, "
                            "No2 = %d.",
                            {a.FieldName, b.FieldName, FFields1[i], FFields2[i]});
      // A condition may be written either way round. For r.K = l.K the numbers arrive as right,
      // left and are exchanged here, so that FFields1 refers to the left child and FFields2 to the
      // right one, as CompareJoinFields expects.
      if (a.AO == FRightAO.get()) std::swap(FFields1[i], FFields2[i]);
    }
    // Has to come before the index names are collected: it may put a reader in place of a child
    // and point a pair at a converted column, and the index must be on that column.
    CastKeyColumns();
    std::vector<std::string> leftNames, rightNames;
    for (size_t i = 0; i < FFields1.size(); ++i) {
      const TKDRFieldLink& a = FFieldLinks[static_cast<size_t>(FFields1[i])];
      const TKDRFieldLink& b = FFieldLinks[static_cast<size_t>(FFields2[i])];
      // The name is taken from the child's link, because the index belongs to the child and the
      // join may know the column under another name.
      leftNames.push_back(FLeftAO->GetFieldLink(a.FieldNo).FieldName);
      rightNames.push_back(FRightAO->GetFieldLink(b.FieldNo).FieldName);
    }
    // Both children are ordered on their keys in the same pair order. The merge stops scanning at
    // the first key beyond the current one, so an input out of order would lose matches. The order
    // is set here and takes effect when Execute runs the children.
    if (!leftNames.empty()) FLeftAO->SetIndex(JoinNames(leftNames), "", "");
    if (!rightNames.empty()) FRightAO->SetIndex(JoinNames(rightNames), "", "");
  }
  // False for a natural join without common names and for a join given a condition alone.
  // DrivenStep then scans the whole other side for each driving row.
  FFieldsLink = !FFields1.empty();
  RefreshFieldLinkNames();
  FIsMaterialized = false;
}

void TKDRAOJoin::CastKeyColumns() {
  // At most one reader is made per side, and further pairs that need a conversion on that side add
  // their columns to it.
  TKDRAOKeyCast* casts[2] = {nullptr, nullptr};
  for (size_t i = 0; i < FFields1.size(); ++i) {
    const TKDRAdvancedFieldType type = KDRKeyCastType(FFieldLinks[static_cast<size_t>(FFields1[i])].FieldType,
                                                      FFieldLinks[static_cast<size_t>(FFields2[i])].FieldType);
    if (type == aftUnknown) continue;
    for (int side = 0; side < 2; ++side) {
      int32_t& keyNo = side == 0 ? FFields1[i] : FFields2[i];
      // Only a side that sorts differently from the compared type is converted. For a text key
      // against an integer key compared as a number, the text side gets a converted column and the
      // integer side keeps its own.
      if (SortFamily(FFieldLinks[static_cast<size_t>(keyNo)].FieldType) == SortFamily(type)) continue;
      std::unique_ptr<TKDRAO>& child = side == 0 ? FLeftAO : FRightAO;
      if (casts[side] == nullptr) {
        // The old pointer stays valid after the move, because the reader now owns the child. It
        // serves to find the links that still name the child directly; their field numbers can
        // stay, since the reader numbers those columns alike.
        TKDRAO* old = child.get();
        auto cast = std::make_unique<TKDRAOKeyCast>(std::move(child));
        casts[side] = cast.get();
        child = std::move(cast);
        for (TKDRFieldLink& link : FFieldLinks)
          if (link.AO == old) link.AO = child.get();
      }
      TKDRFieldLink link;
      link.AO = casts[side];
      link.FieldNo = casts[side]->AddCastColumn(FFieldLinks[static_cast<size_t>(keyNo)].FieldNo, type);
      link.FieldName = casts[side]->GetFieldLink(link.FieldNo).FieldName;
      link.FieldType = type;
      // Hidden keeps the converted column out of the join's result. It also tells
      // CompareJoinFields to read the value as a hidden one.
      link.IsHidden = true;
      FFieldLinks.push_back(std::move(link));
      // The link is appended behind both children's columns, so no existing link number shifts.
      // Assigning through the reference redirects the key pair itself.
      keyNo = FFieldCount++;
    }
  }
}

TKDRAOJoin::~TKDRAOJoin() = default;

// --- execution -----------------------------------------------------------------------------

void TKDRAOJoin::Execute(bool IsRootAO, TKDRAO* ParentQueryAO, TKDRCursor* ParentCursor) {
  if (FJoinCondition) FJoinCondition->AssignAO(this, ParentQueryAO, ParentCursor);
  FIsRootAO = IsRootAO;
  if (FFilterExpr) FFilterExpr->AssignAO(this, ParentQueryAO, ParentCursor);
  // The children must have run before anything below: the record counts, the key comparison and
  // the bookmarks all use their result tables.
  if (FLeftAO) FLeftAO->Execute(false, ParentQueryAO, ParentCursor);
  if (FRightAO) FRightAO->Execute(false, ParentQueryAO, ParentCursor);
  // The smaller input of an inner or full outer join goes on the left; the
  // links keep their children, so the columns stay left-then-right. (The
  // children are not re-ordered for a row limit: the merge needs them in key
  // order; a limit applies to the join's output.)
  if ((FJoinType == ajtInner || FJoinType == ajtFullOuter) && FLeftAO && FRightAO &&
      FRightAO->GetResultDataset()->GetRecordCount() < FLeftAO->GetResultDataset()->GetRecordCount()) {
    std::swap(FLeftAO, FRightAO);
    // The key lists have to follow their children, because CompareJoinFields reads FFields1 from
    // the left child and FFields2 from the right one. A left or right join is not exchanged, as
    // its type says which side keeps its unmatched rows.
    std::swap(FFields1, FFields2);
  }
  if (FLeftAO || FRightAO) Materialize();
  // The index on the result is applied last, once the joined rows have been stored.
  if (HasIndexLists()) ApplyResultIndex(true);
}

// --- comparison ----------------------------------------------------------------------------

void TKDRAOJoin::CompareJoinFields() {
  // Both null marks are cleared on every comparison. A step that wants to give a row alone must
  // therefore set its mark after its last comparison, not before.
  FLeftAONull = false;
  FRightAONull = false;
  FCompareResult = cmprEqual;
  auto read = [&](TKDRAO& Side, int32_t LinkNo, TKDRVariant& Value) {
    TKDRTable* data = Side.GetResultDataset();
    // An empty side has no row to read, so its key counts as null.
    if (data->GetBOF() && Side.GetEof()) {
      Value.SetNull();
      return;
    }
    // A converted key column is hidden at the join but stored by its child.
    GetFieldValue(Value, LinkNo, false, FFieldLinks[static_cast<size_t>(LinkNo)].IsHidden);
  };
  for (size_t i = 0; i < FFields1.size(); ++i) {
    read(*FLeftAO, FFields1[i], FLeftValue);
    read(*FRightAO, FFields2[i], FRightValue);
    try {
      // Two nulls come back as cmprBothNull and not as cmprEqual, which is what keeps null keys
      // from matching each other.
      FCompareResult = FLeftValue.Compare(FRightValue, true, false, false);
    } catch (const EKDRException& e) {
      throw EKDRException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                          {FFieldLinks[static_cast<size_t>(FFields1[i])].FieldName,
                           FFieldLinks[static_cast<size_t>(FFields2[i])].FieldName, std::string(e.what())});
    }
    // The first pair that differs decides, as in the index order: keys (1,5) and (2,3) compare as
    // lower on the first pair and the second is not read. Without key pairs the result stays
    // cmprEqual.
    if (FCompareResult != cmprEqual) break;
  }
}

bool TKDRAOJoin::JoinConditionHolds() {
  if (!FJoinCondition) return true;
  const bool leftNull = FLeftAONull, rightNull = FRightAONull;
  FLeftAONull = false;
  FRightAONull = false;
  // The condition is evaluated with both rows present. The destructor puts the null marks back on
  // every way out, also when GetResult throws.
  struct TRestore {
    TKDRAOJoin& Join;
    bool Left, Right;
    ~TRestore() {
      Join.FLeftAONull = Left;
      Join.FRightAONull = Right;
    }
  } restore{*this, leftNull, rightNull};
  return FJoinCondition->GetResult();
}

bool TKDRAOJoin::ScannedPastDriving() const {
  // Without key columns the other side is passed only at its end. With them, a driving key of 5 is
  // done when the scanned key is 7, and a null driving key is done at once, so such a row finds no
  // partner.
  if (FWalkType == ajtRightOuter) return FLeftAO->GetEof() || (FFieldsLink && RightBelow());
  return FRightAO->GetEof() || (FFieldsLink && LeftBelow());
}

void TKDRAOJoin::StorePosition(TKDRAO& Side, plat::TBookmark& Bookmark) {
  Bookmark = Side.GetResultDataset()->GetBookmark();
}

void TKDRAOJoin::Rewind(TKDRAO& Side, const plat::TBookmark& Bookmark) {
  // An empty bookmark means that no position has been stored in this walk. The driven joins then
  // start the scan over, while the plain full outer merge stays where it is.
  if (!Bookmark.empty())
    Side.GetResultDataset()->GotoBookmark(Bookmark);
  else if (FWalkType != ajtFullOuter)
    Side.First();
}

// --- navigation ----------------------------------------------------------------------------

void TKDRAOJoin::InternalFirst() {
  FLeftAO->First();
  FRightAO->First();
  // Positions of an earlier walk must not survive, or the first rewind would skip rows.
  FRightBeginBookmark.clear();
  FRightEndBookmark.clear();
  FLinkCount = 0;
  if (ConditionalFullOuter()) {
    FWalkType = ajtLeftOuter;
    // Only the left side decides whether the first part has rows. If it is empty, the step below
    // goes straight on to the right rows.
    FEof = FLeftAO->GetEof();
    FFirstTimeCalled = true;
    ConditionalFullOuterStep();
    FFirstTimeCalled = false;
    return;
  }
  switch (FJoinType) {
    case ajtCross:
      FEof = FLeftAO->GetEof() || FRightAO->GetEof();
      break;
    case ajtLeftOuter:
      FEof = FLeftAO->GetEof();
      break;
    case ajtRightOuter:
      FEof = FRightAO->GetEof();
      break;
    case ajtFullOuter:
      FEof = FLeftAO->GetEof() && FRightAO->GetEof();
      break;
    case ajtInner:
      // Empty inputs are not tested here, because the first step finds the end itself.
      FEof = false;
      break;
  }
  if (!FEof) {
    FEqualStarted = false;
    // Tells the step that both children already stand on their first rows, so that it compares
    // before it moves. Without it the first row of a side would be skipped.
    FFirstTimeCalled = true;
    FBothNullsStarted = false;
    InternalNext();
  }
  FFirstTimeCalled = false;
}

void TKDRAOJoin::InternalNext() {
  FLeftAONull = false;
  FRightAONull = false;
  if (FDekart)
    CrossStep();
  else if (ConditionalFullOuter())
    ConditionalFullOuterStep();
  else if (FJoinType == ajtFullOuter)
    FullOuterStep();
  else
    DrivenStep();
}

bool TKDRAOJoin::InternalEof() {
  // The first part of a conditional full outer join hands over to the
  // second before its end shows.
  if (ConditionalFullOuter() && FWalkType == ajtLeftOuter) return false;
  return WalkEnded();
}

int32_t TKDRAOJoin::InternalGetRecordCount() {
  if (FIsMaterialized) return FResultDataset->GetRecordCount();
  // Two left and three right rows give 6 without walking them. The other joins report 0 until they
  // are materialized, as their row count depends on the matches.
  if (FDekart) return FLeftAO->GetRecordCount() * FRightAO->GetRecordCount();
  return 0;
}

void TKDRAOJoin::CrossStep() {
  if (FFirstTimeCalled) return;
  FRightAO->Next();
  if (!FRightAO->GetEof()) return;
  FLeftAO->Next();
  // The right side runs fastest. When the left side ends, the right one is deliberately left at
  // its end too, since WalkEnded needs both ends to stop a cross product.
  if (!FLeftAO->GetEof()) FRightAO->First();
}

// Inner, left and right joins: for each row of the driving side the scanned
// side is read from the first partner of the previous driving row (an inner
// join: from the last row known to lie below the key) until it passes the
// driving row's key.
void TKDRAOJoin::DrivenStep() {
  TKDRAO& a = Driving();
  TKDRAO& b = Scanned();
  for (;;) {
    if (!FFirstTimeCalled) {
      // Uses the comparison made for the row given last. As long as the scanned side has not
      // passed the key, only that side moves.
      if (ScannedPastDriving()) {
        a.Next();
        // FCompareResult still belongs to the left row just left behind. If that last key was
        // below the current right key, the remaining right rows are higher still and the inner
        // join is finished without reading them.
        if (FInnerJoin && FLeftAO->GetEof() && (!FFieldsLink || LeftBelow())) {
          FRightAONull = true;
          FEof = true;
          return;
        }
        FLinkCount = 0;
        // An outer join ends with its driving side, even if the scanned side has rows left.
        // WalkEnded alone would wait for both.
        if (FOuterJoin && a.GetEof()) FEof = true;
        if (WalkEnded()) return;
        Rewind(b, FRightBeginBookmark);
      } else {
        b.Next();
      }
    }
    FFirstTimeCalled = false;
    if (FFieldsLink) CompareJoinFields();
    const bool past = ScannedPastDriving();
    // The driving row has had no partner and can get none. An outer join gives it once with the
    // other side null; an inner join with left rows remaining falls through and takes the next
    // one. With left key 2 and right keys 2, 2, 3 two pairs are given first, so FLinkCount is 2
    // and no lone row follows.
    if (past && FLinkCount == 0 && !(FInnerJoin && !FLeftAO->GetEof())) {
      if (FInnerJoin) {
        FRightAONull = FFieldsLink && LeftBelow();
        FEof = true;
      } else if (FWalkType == ajtLeftOuter) {
        FRightAONull = true;
      } else {
        FLeftAONull = true;
      }
      return;
    }
    if (!past) {
      if ((!FFieldsLink || FCompareResult == cmprEqual) && JoinConditionHolds()) {
        if (FLinkCount == 0 && FFieldsLink) StorePosition(b, FRightBeginBookmark);
        ++FLinkCount;
        return;
      }
      // Remembers the last right row below the left key. With left keys 5, 6 and right keys 1, 2,
      // 3, 7 the mark ends on 3, so the scan for 6 starts there instead of at 1; later left keys
      // are not smaller, so nothing is missed.
      if (FInnerJoin && FFieldsLink && FCompareResult == cmprGreater) StorePosition(b, FRightBeginBookmark);
    }
    if (WalkEnded()) return;
  }
}

void TKDRAOJoin::AdvanceFullOuter() {
  FLeftMoved = false;
  FRightMoved = false;
  CompareJoinFields();
  // Once one side has ended, only the other may move, and its remaining rows come out alone.
  if (FLeftAO->GetEof() || FRightAO->GetEof()) {
    if (FLeftAO->GetEof()) {
      FRightAO->Next();
      FRightMoved = true;
    } else {
      FLeftAO->Next();
      FLeftMoved = true;
    }
  } else {
    const TKDRCompareResult r = FCompareResult;
    if (LeftBelow()) {
      FLeftAO->Next();
      FLeftMoved = true;
    }
    // On equal keys only the right side moves, so the left row stays and meets the rest of the
    // run. Two null keys move both sides, as both rows have been given by then.
    if (r == cmprEqual || RightBelow()) {
      FRightAO->Next();
      FRightMoved = true;
      // The run reached the end of the right side, so this left row is finished. FLeftMoved then
      // makes ContinueEqualRun rewind the right side for the next left row.
      if (FRightAO->GetEof() && r == cmprEqual) {
        FLeftAO->Next();
        FLeftMoved = true;
      }
    }
  }
  CompareJoinFields();
}

bool TKDRAOJoin::StartEqualRun() {
  if (FCompareResult != cmprEqual || !JoinConditionHolds()) return false;
  // The begin mark is set once per run and the end mark follows each accepted row. The first is
  // where a repeated left key restarts, the second where the right side resumes when the run is
  // over.
  if (!FEqualStarted) {
    StorePosition(*FRightAO, FRightBeginBookmark);
    FEqualStarted = true;
  }
  StorePosition(*FRightAO, FRightEndBookmark);
  return true;
}

bool TKDRAOJoin::ContinueEqualRun() {
  if (FEqualStarted && FLeftMoved) Rewind(*FRightAO, FRightBeginBookmark);
  CompareJoinFields();
  const bool accepted = StartEqualRun();
  if (accepted || !FEqualStarted) return accepted;
  auto closeRun = [&](const plat::TBookmark& Bookmark) {
    FEqualStarted = false;
    Rewind(*FRightAO, Bookmark);
    CompareJoinFields();
    return false;
  };
  for (;;) {
    CompareJoinFields();
    if (StartEqualRun()) return true;
    if (FCompareResult == cmprEqual) return closeRun(FRightBeginBookmark);
    if (FCompareResult == cmprGreater) return closeRun(FRightEndBookmark);
    // The right side has left the run, so the next left row is tried against its start. For left
    // keys 1, 1, 2 and right keys 1, 1, 3 the second 1 replays both right rows; then 2 compares
    // greater than 1 and the run closes on its last right row.
    FLeftAO->Next();
    if (FLeftAO->GetEof()) return closeRun(FRightEndBookmark);
    Rewind(*FRightAO, FRightBeginBookmark);
  }
}

// A full outer join with a condition walks twice: first as the left join
// (every pair that holds and every left row without one), then as the right
// join keeping only the right rows without a partner. A single merge walk
// would give a right row alone as soon as the first left row of its key
// fails the condition, even when a later one holds.
void TKDRAOJoin::ConditionalFullOuterStep() {
  if (FWalkType == ajtLeftOuter) {
    if (!FEof) DrivenStep();
    if (!WalkEnded()) return;
    FWalkType = ajtRightOuter;
    FLeftAONull = false;
    FRightAONull = false;
    FLeftAO->First();
    FRightAO->First();
    // The mark was taken on the right child, while the second part scans the left one, so it must
    // not be used there.
    FRightBeginBookmark.clear();
    FLinkCount = 0;
    FEof = FRightAO->GetEof();
    FFirstTimeCalled = true;
    if (FEof) return;
  }
  // The right walk meets the matched pairs again, but the first part has given them already. Only
  // a row with the left side null ends the loop before the walk does.
  do {
    DrivenStep();
  } while (!WalkEnded() && !FLeftAONull);
}

// Full outer join without a condition: equal keys pair as a merge with a run
// of equal right rows replayed for each equal left row; a smaller key on
// either side gives that row alone; two null keys give the left row alone,
// then the right row alone.
void TKDRAOJoin::FullOuterStep() {
  // While the second half of a pair of null keys is due, neither side may move, because the right
  // row has not been given yet.
  if (FFirstTimeCalled || FBothNullsStarted) {
    FLeftMoved = false;
    FRightMoved = false;
    CompareJoinFields();
  } else {
    AdvanceFullOuter();
  }
  if (InternalEof()) return;
  if (FEqualStarted) {
    if (ContinueEqualRun()) return;
    // The closed run leaves the right side on a row that has already been paired. This step moves
    // past it before the next keys are judged.
    AdvanceFullOuter();
  }
  if (FCompareResult == cmprBothNull) {
    // The flag turns on for the left row and off for the right one. The call after that finds it
    // off and advances both sides.
    FBothNullsStarted = !FBothNullsStarted;
    FLeftAONull = !FBothNullsStarted;
    FRightAONull = FBothNullsStarted;
    return;
  }
  if (InternalEof() || StartEqualRun()) return;
  if (FLeftAO->GetEof()) {
    FLeftAONull = true;
    return;
  }
  if (FRightAO->GetEof()) {
    FRightAONull = true;
    return;
  }
  // The side with the smaller key comes alone: for left 5 and right 3 the left columns are null,
  // and the next advance moves only the right side.
  FLeftAONull = FCompareResult == cmprEqual || FCompareResult == cmprGreater || FCompareResult == cmprRightNull;
  FRightAONull = LeftBelow();
}

}  // namespace kdr
