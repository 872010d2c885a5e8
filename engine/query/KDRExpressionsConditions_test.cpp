// Comparison and Boolean nodes: three-valued logic and its absence, IN,
// BETWEEN and LIKE, AND and OR stopping at the deciding child, and the index
// scan conditions the nodes offer, checked both as conditions and by what a
// filtered scan of a memory table finds with them.
#include "engine/query/KDRExpressionsConditions.h"

#include <gtest/gtest.h>

#include "engine/foundation/KDRCursorTestUtil.h"
#include "engine/query/KDRExpressionsFunctions.h"
#include "engine/query/KDRExpressionsTestUtil.h"
#include "engine/foundation/KDRBaseEngineFields.h"

namespace kdr {
namespace {

using namespace testutil;
using SC = TKDRSearchCondition;

// A side that is not null is 1 on the left and 2 on the right, so the two rows without nulls test
// 1 <> 2 and 1 <= 2. The rows without three-valued logic show the null as the lowest value: NULL <
// 2 and 1 > NULL are both TRUE.
TEST(ComparisonNodes, NullsUnderAndWithoutThreeValuedLogic) {
  struct Case {
    TKDRDataOperator Op;
    bool LeftNull, RightNull, ThreeValued;
    const char* Result;
  };
  const Case cases[] = {
      {doEQ, true, true, true, "false"},   {doNE, true, false, true, "false"}, {doLT, true, false, true, "false"},
      {doGE, false, true, true, "false"},  {doEQ, true, true, false, "true"},  {doLT, true, false, false, "true"},
      {doGT, false, true, false, "true"},  {doNE, true, false, false, "true"}, {doNE, false, false, true, "true"},
      {doLE, false, false, false, "true"},
  };
  for (const Case& c : cases) {
    auto node = Cmp(c.Op, c.LeftNull ? Null() : Int(1), c.RightNull ? Null() : Int(2), c.ThreeValued);
    EXPECT_EQ(Show(*node), c.Result) << GetDataOperatorName(c.Op) << " " << c.LeftNull << c.RightNull
                                     << c.ThreeValued;
  }
  // NOT of a comparison with a null side: the comparison is FALSE, so TRUE.
  auto notNode = Logic(doNOT, Nodes(Cmp(doEQ, Null(), Int(1), true)));
  EXPECT_EQ(Show(*notNode), "true");
  // Unlike a comparison, a Boolean null operand is really null, and NOT passes it on.
  auto notNull = Logic(doNOT, Nodes(Null(bftLogical)));
  EXPECT_EQ(Show(*notNull), "null");
}

TEST(ComparisonNodes, TextsCompareWithTheNodesCaseRuleAndNumbersInTheCommonType) {
  // The last argument switches the case rule, the one before it three-valued logic. Only the case
  // rule differs between these two lines.
  EXPECT_EQ(Show(*Cmp(doEQ, Str("abc"), Str("ABC"), false, true)), "true");
  EXPECT_EQ(Show(*Cmp(doEQ, Str("abc"), Str("ABC"), false, false)), "false");
  // Cutting 7.5 to the integer 7 would make both sides equal and the answer FALSE, so TRUE shows
  // that the fraction takes part.
  EXPECT_EQ(Show(*Cmp(doLT, Int(7), Dbl(7.5))), "true");
  // Numbers are not compared as their texts: 10 > 9.
  EXPECT_EQ(Show(*Cmp(doGT, Int(10), Int64(9))), "true");
  // LIKE belongs to the Boolean nodes. The comparison's switch does not know it and raises 30117.
  auto unknown = Cmp(doLIKE, Int(1), Int(1));
  EXPECT_EQ(NativeErrorOf([&] { unknown->GetDataValue(); }), 30117);
}

// The field node takes its type from the cursor's field definitions, so a cursor with one ANSI
// string field is enough and no table is opened.
TEST(ComparisonNodes, AWideConstantComparedWithAnAnsiFieldBecomesAnsi) {
  TKDRFieldDefs fields;
  TKDRFieldDef* f = fields.AddCreated();
  f->SetName("N");
  f->SetFieldDefDataType(aftString, 10);
  StandInCursor cursor;
  cursor.UseFields(fields);
  auto node = Cmp(doEQ, std::make_unique<TKDRExprNodeField>(&cursor, "N", ""), WStr(u"abc"));
  node->AdjustConstantsToFieldTypes();
  EXPECT_EQ(node->GetChild(1)->GetDataValue()->GetDataType(), bftVarchar);
  // A number compared with the same field keeps its type, because only wide text constants are
  // cast.
  auto numeric = Cmp(doEQ, std::make_unique<TKDRExprNodeField>(&cursor, "N", ""), Int(5));
  numeric->AdjustConstantsToFieldTypes();
  EXPECT_EQ(numeric->GetChild(1)->GetDataValue()->GetDataType(), bftSignedInt32);
}

TEST(BooleanNodes, InBetweenAndLikeWithNulls) {
  struct Case {
    const char* Name;
    TKDRExprNodePtr Node;
    const char* Result;
  };
  // Each case owns its node, and an owning pointer cannot be copied out of a braced list, so the
  // cases are pushed one by one.
  std::vector<Case> cases;
  // The null in the list just fails to match, so the answer is FALSE, where standard SQL would
  // give unknown. The NOT IN case below turns the same result into TRUE.
  cases.push_back({"2 IN (1, NULL)", Logic(doIN, Nodes(Int(2), Int(1), Null())), "false"});
  cases.push_back({"2 IN (1, 2)", Logic(doIN, Nodes(Int(2), Int(1), Int(2))), "true"});
  cases.push_back({"NULL IN (1)", Logic(doIN, Nodes(Null(), Int(1))), "null"});
  cases.push_back({"2 NOT IN (1, NULL)", Logic(doNOTIN, Nodes(Int(2), Int(1), Null())), "true"});
  cases.push_back({"NULL NOT IN (1)", Logic(doNOTIN, Nodes(Null(), Int(1))), "null"});
  cases.push_back({"NULL BETWEEN 1 AND 2", Logic(doBETWEEN, Nodes(Null(), Int(1), Int(2))), "null"});
  // The null bound alone leaves the answer null, although 1 is below the upper bound.
  cases.push_back({"1 BETWEEN NULL AND 2", Logic(doBETWEEN, Nodes(Int(1), Null(), Int(2))), "null"});
  cases.push_back({"2 BETWEEN 1 AND 2", Logic(doBETWEEN, Nodes(Int(2), Int(1), Int(2))), "true"});
  cases.push_back({"3 NOT BETWEEN 1 AND 2", Logic(doNOTBETWEEN, Nodes(Int(3), Int(1), Int(2))), "true"});
  // The null text is matched as an empty one: '%' accepts it, 'a%' needs at least one character.
  cases.push_back({"NULL LIKE '%'", Logic(doLIKE, Nodes(Null(bftVarchar), Str("%"))), "true"});
  cases.push_back({"NULL LIKE 'a%'", Logic(doLIKE, Nodes(Null(bftVarchar), Str("a%"))), "false"});
  cases.push_back({"'a' LIKE NULL", Logic(doLIKE, Nodes(Str("a"), Null(bftVarchar))), "null"});
  cases.push_back({"'a' NOT LIKE NULL", Logic(doNOTLIKE, Nodes(Str("a"), Null(bftVarchar))), "null"});
  cases.push_back({"'abc' LIKE 'a_c'", Logic(doLIKE, Nodes(Str("abc"), Str("a_c"))), "true"});
  cases.push_back({"'abcd' LIKE 'a_c'", Logic(doLIKE, Nodes(Str("abcd"), Str("a_c"))), "false"});
  cases.push_back({"'abc' NOT LIKE 'a%'", Logic(doNOTLIKE, Nodes(Str("abc"), Str("a%"))), "false"});
  cases.push_back({"123 LIKE '1%'", Logic(doLIKE, Nodes(Int(123), Str("1%"))), "true"});
  // The underscore has to take the umlaut as one character. The text is wide and the pattern is
  // not, so the pair is matched as wide text.
  cases.push_back({"wide 'äb' LIKE '_b'", Logic(doLIKE, Nodes(WStr(u"äb"), Str("_b"))), "true"});
  cases.push_back({"NULL IS NULL", Logic(doISNULL, Nodes(Null())), "true"});
  cases.push_back({"1 IS NOT NULL", Logic(doISNOTNULL, Nodes(Int(1))), "true"});
  for (Case& c : cases) EXPECT_EQ(Show(*c.Node), c.Result) << c.Name;
}

TEST(BooleanNodes, InAndBetweenIgnoreCaseAndLikeFollowsTheNode) {
  // On a node that compares with case: IN and BETWEEN still ignore it.
  EXPECT_EQ(Show(*Logic(doIN, Nodes(Str("abc"), Str("ABC")), false)), "true");
  // By character code 'b' lies above 'C', so with case this would be FALSE. TRUE shows that the
  // bounds are compared without case, although the node's flag is off.
  EXPECT_EQ(Show(*Logic(doBETWEEN, Nodes(Str("b"), Str("A"), Str("C")), false)), "true");
  EXPECT_EQ(Show(*Logic(doLIKE, Nodes(Str("ABC"), Str("a%")), false)), "false");
  EXPECT_EQ(Show(*Logic(doLIKE, Nodes(Str("ABC"), Str("a%")), true)), "true");
}

TEST(BooleanNodes, LikeTakesItsEscapeCharacter) {
  auto like = [](const char* Text, const char* Pattern) {
    // The literal is a single backslash. The children are added afterwards because this
    // constructor takes none, with the text first and the pattern second.
    auto node = std::make_unique<TKDRExprNodeBoolean>(doLIKE, false, false, u"\\");
    node->AddChild(Str(Text));
    node->AddChild(Str(Pattern));
    return Show(*node);
  };
  // The pattern that LIKE sees is 100\%, in which the percent sign stands for itself. Without the
  // escape it would be a wildcard and 1000 would match in the next line.
  EXPECT_EQ(like("100%", "100\\%"), "true");
  EXPECT_EQ(like("1000", "100\\%"), "false");
  EXPECT_EQ(like("a_b", "a\\_b"), "true");
  EXPECT_EQ(like("axb", "a\\_b"), "false");
  std::string message;
  // Neither operand is text, so the common type is not text either. The reported message carries
  // the function name and the native error number.
  auto numbers = Logic(doLIKE, Nodes(Int(1), Int(1)));
  EXPECT_EQ(NativeErrorOf([&] { numbers->GetDataValue(); }, &message), 30120);
  EXPECT_EQ(message, "Not string argument in function 'LIKE' - Native error: 30120");
}

// Each row lists the children's values and how many of them may be evaluated. For AND over null,
// FALSE, TRUE the count is 2: the null does not stop the loop, the FALSE does.
TEST(BooleanNodes, AndAndOrStopAtTheDecidingChild) {
  struct Case {
    TKDRDataOperator Op;
    std::vector<int> Values;  // 0 false, 1 true, 2 null
    const char* Result;
    int Evaluated;  // children evaluated
  };
  const Case cases[] = {
      {doAND, {2, 0, 1}, "false", 2}, {doAND, {1, 2}, "null", 2},     {doAND, {0, 1, 1}, "false", 1},
      {doAND, {1, 1, 1}, "true", 3},  {doOR, {2, 1, 0}, "true", 2},   {doOR, {0, 2}, "null", 2},
      {doOR, {1, 0}, "true", 1},      {doOR, {0, 0, 0}, "false", 3},
  };
  for (const Case& c : cases) {
    std::vector<TCountingNode*> children;
    auto node = std::make_unique<TKDRExprNodeBoolean>(c.Op, false, false, u"");
    for (int v : c.Values) {
      auto child = std::make_unique<TCountingNode>(v == 2 ? Null(bftLogical) : Bool(v == 1));
      // The node owns the children once they are added. The plain pointers stay valid because the
      // node lives until the end of this loop pass.
      children.push_back(child.get());
      node->AddChild(std::move(child));
    }
    EXPECT_EQ(Show(*node), c.Result) << GetDataOperatorName(c.Op) << " case " << (&c - cases);
    // The sum equals the number of children reached only if Show evaluates the node once. A second
    // evaluation would double the counts, so nothing else may evaluate the node before this point.
    int evaluated = 0;
    for (TCountingNode* child : children) evaluated += child->Evaluations;
    EXPECT_EQ(evaluated, c.Evaluated) << GetDataOperatorName(c.Op) << " case " << (&c - cases);
  }
  // The Boolean node has no branch for this operator and raises 30116.
  auto trueNode = Logic(doTRUE, {});
  EXPECT_EQ(NativeErrorOf([&] { trueNode->GetDataValue(); }), 30116);
}

// A subquery operand with fixed answers, for the nodes that ask one.
class TFixedSubquery : public TKDRExprNodeSubquery {
public:
  TFixedSubquery() : TKDRExprNodeSubquery(true, false) {}
  TKDRVariant* GetDataValue() override { return &Value; }
  bool Exists() override { return true; }
  // Keeps the value it was asked about, so that a test can check what the node passed on. -1
  // stands for a null and 0 for not asked yet. Only 3 counts as contained.
  bool IsValueIn(const TKDRVariant& V) override {
    Seen = V.GetIsNull() ? -1 : V.GetAsInteger();
    return Seen == 3;
  }
  // True for > ALL alone, so a node that passed on another operator or quantifier would get FALSE.
  bool QuantifiedCompare(TKDRDataOperator Operator, TKDRQuantifier Quantifier, const TKDRVariant&) override {
    return Operator == doGT && Quantifier == qALL;
  }
  int32_t Seen = 0;
};

TEST(BooleanNodes, SubqueryOperandsAnswerInExistsAndQuantifiedComparisons) {
  auto subquery = std::make_unique<TFixedSubquery>();
  // The node takes over the subquery below, so this pointer is the only way left to read what it
  // was asked. It is valid as long as the node is.
  TFixedSubquery* sq = subquery.get();
  // The subquery contains 3, so NOT IN turns the match into FALSE.
  auto in = Logic(doNOTIN, Nodes(Int(3), std::move(subquery)));
  EXPECT_EQ(Show(*in), "false");
  EXPECT_EQ(sq->Seen, 3);
  EXPECT_EQ(Show(*Logic(doEXISTS, Nodes(std::make_unique<TFixedSubquery>()))), "true");
  // Same operands with both quantifiers: the fixed answer tells ALL from ANY, which shows that the
  // node's quantifier reaches the subquery.
  TKDRExprNodeComparison all(doGT, qALL, Int(1), std::make_unique<TFixedSubquery>(), true, true, false);
  EXPECT_EQ(Show(all), "true");
  TKDRExprNodeComparison any(doGT, qANY, Int(1), std::make_unique<TFixedSubquery>(), true, true, false);
  EXPECT_EQ(Show(any), "false");
}

// ---------------------------------------------------------------------------
// Index scan conditions

constexpr int32_t FX = 0, FN = 1, FY = 2;

// The table holds four records with X from 0 to 3 and Y ten times X, and a fifth with nothing set.
// N is left unset throughout. The field number constants above follow the order of the AddField
// calls in SetUp, so a change to one needs the same change to the other.
class ScanConditions : public MemoryTableFixture {
protected:
  // The fields and indexes are defined before Open and the records are inserted after it. ByX and
  // ByXDesc differ only in direction, ByN and ByNoCaseN only in the case rule, so pairs of tests
  // can isolate each rule.
  void SetUp() override {
    MemoryTableFixture::SetUp();
    AddField("X", aftInteger);
    AddField("N", aftString, 10);
    AddField("Y", aftInteger);
    AddIndexDef("ByX", {"X"});
    AddIndexDef("ByXDesc", {"X"}, {"DESC"});
    AddIndexDef("ByN", {"N"});
    AddIndexDef("ByNoCaseN", {"N"}, {}, {"NO_CASE"});
    AddIndexDef("ByXY", {"X", "Y"});
    Open();
    for (int32_t x = 0; x < 4; ++x) {
      TKDRVariant vx, vy;
      vx.SetAsInteger(x);
      vy.SetAsInteger(10 * x);
      Insert({&vx, nullptr, &vy});
    }
    Insert({});  // X null
  }
  // The conditions the node offers on the first column of the index.
  std::vector<std::unique_ptr<TKDRScanSearchCondition>> Offers(TKDRExprNode& Node, const std::string& Index) {
    TKDRScanSearchConditionArray array;
    // Asks CanUseIndex first, which is the order the nodes require, so an empty result means that
    // the node refused the index. There is no earlier column yet, hence scNone. The session is 0.
    if (Node.CanUseIndex(0, SC::scNone, IndexDef(Index), 0)) Node.AddAsIndexScanCondition(array, IndexDef(Index), nullptr);
    return std::move(array.Items);
  }
  // The key buffer has the layout of a record, so the field definitions of the cursor can read X
  // out of it. The expectation fails if the key holds no value for X.
  int32_t KeyX(const TKDRScanSearchCondition& Condition) {
    int32_t v = -1;
    EXPECT_TRUE(GetRecordFieldData(FX, *Cursor->GetFieldDefs(), &v, Condition.KeyRecordBuffer));
    return v;
  }
  // The X of the records a filter of the conditions lets through, in the
  // order of the scan.
  std::vector<int32_t> Filtered(std::vector<TKDRExprNodePtr> Conditions) {
    Cursor->FFilterExpression = std::make_unique<TNodeExpression>(std::move(Conditions));
    Cursor->DisableRecordBitmap();
    // The loop reads with grmNext from the start, so the cursor has to stand before the first
    // record, or that record would be missing from the result.
    Cursor->InternalFirst();
    std::vector<int32_t> xs;
    while (Cursor->GetRecordBuffer(grmNext) == grrOK) {
      int32_t x = -1;
      // A null X is shown as -1, which cannot be mistaken for a value because the table only holds
      // 0 to 3.
      xs.push_back(ReadInt(*Cursor, FX, x) ? x : -1);
    }
    // The filter is taken off again so that later reads through the same cursor, including a
    // second call in the same test, do not run under it.
    Cursor->FFilterExpression.reset();
    Cursor->DisableRecordBitmap();
    return xs;
  }
};

TEST_F(ScanConditions, AComparisonOffersItsOperatorAsSeenFromTheField) {
  // The constant is on the left, so the operator is mirrored: 5 < X becomes X > 5, and the key
  // holds 5 with scGreater.
  auto node = Cmp(doLT, Int(5), Field("X"));  // 5 < X
  auto offers = Offers(*node, "ByX");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0]->Condition, SC::scGreater);
  EXPECT_EQ(KeyX(*offers[0]), 5);
  EXPECT_EQ(offers[0]->IndexID, IndexID("ByX"));
  EXPECT_EQ(offers[0]->KeyFieldCount, 1);
  EXPECT_TRUE(offers[0]->CreatedFromExpression);
  // The condition records the node it was made from, even though no expression object was passed.
  ASSERT_EQ(offers[0]->ParentExpressionNodes.size(), 1u);
  EXPECT_EQ(offers[0]->ParentExpressionNodes[0], node.get());

  struct Case {
    TKDRDataOperator Op;
    SC Ascending, Descending;
  };
  // On the descending index larger values come first, so each range operator changes its side
  // while equality stays the same.
  const Case cases[] = {{doEQ, SC::scEqual, SC::scEqual},
                        {doGT, SC::scGreater, SC::scLower},
                        {doLT, SC::scLower, SC::scGreater},
                        {doGE, SC::scGreaterEqual, SC::scLowerEqual},
                        {doLE, SC::scLowerEqual, SC::scGreaterEqual}};
  for (const Case& c : cases) {
    auto cmp = Cmp(c.Op, Field("X"), Int(2));
    auto up = Offers(*cmp, "ByX");
    auto down = Offers(*cmp, "ByXDesc");
    ASSERT_EQ(up.size(), 1u);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(up[0]->Condition, c.Ascending) << GetDataOperatorName(c.Op);
    EXPECT_EQ(down[0]->Condition, c.Descending) << GetDataOperatorName(c.Op);
  }
}

TEST_F(ScanConditions, WhatNeverOffersAnIndex) {
  // <> is no single range, X = Y has no constant, and in X + 1 the field is below an arithmetic
  // node. The node for the prefix comparison is case-sensitive and suits ByN in all but its
  // partial key. LIKE is refused because Boolean nodes offer only the null tests.
  std::vector<std::pair<const char*, TKDRExprNodePtr>> none;
  none.emplace_back("X <> 5", Cmp(doNE, Field("X"), Int(5)));
  none.emplace_back("X = Y", Cmp(doEQ, Field("X"), Field("Y")));
  none.emplace_back("X + 1 = 5", Cmp(doEQ, Op<TKDRExprNodeArithmetic>(doADD, Nodes(Field("X"), Int(1))), Int(5)));
  auto prefix = std::make_unique<TKDRExprNodeComparison>(doEQ, Field("N"), Str("ab"), false, false, true);
  none.emplace_back("N LIKE 'ab%' as a prefix comparison", std::move(prefix));
  // The text has 11 characters and N was defined with 10, so it cannot be a key for that field.
  none.emplace_back("N = a text as long as the field",
                    Cmp(doEQ, Field("N"), Str("abcdefghijk"), false, false));
  none.emplace_back("X LIKE '1%'", Logic(doLIKE, Nodes(Field("X"), Str("1%"))));
  // Each node is tried on all three indexes. The pairs where the index is on the node's own column
  // are the telling ones, since the others fail on the column name alone.
  for (auto& [name, node] : none)
    for (const char* index : {"ByX", "ByN", "ByNoCaseN"}) EXPECT_TRUE(Offers(*node, index).empty()) << name << index;
}

TEST_F(ScanConditions, UpperOfAFieldTakesACaseInsensitiveIndexOnlyForAnUpperCaseConstant) {
  // No record can have an upper-cased N equal to 'Abc'. Ignoring case would find some, so the
  // comparison must not be turned into an index search.
  auto mixed = Cmp(doEQ, Op<TKDRExprNodeStringFunction>(doUPPER, Nodes(Field("N"))), Str("Abc"), false, false);
  EXPECT_TRUE(Offers(*mixed, "ByNoCaseN").empty());
  EXPECT_TRUE(Offers(*mixed, "ByN").empty());

  auto upper = Cmp(doEQ, Op<TKDRExprNodeStringFunction>(doUPPER, Nodes(Field("N"))), Str("ABC"), false, false);
  // The comparison starts out case-sensitive, but the upper-case constant makes it ignore case
  // before the index's rule is checked. That is why ByN is refused and ByNoCaseN is accepted next.
  EXPECT_TRUE(Offers(*upper, "ByN").empty());
  auto offers = Offers(*upper, "ByNoCaseN");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0]->Condition, SC::scEqual);
  EXPECT_TRUE(upper->FCaseInsensitive);
  // The function may stand on either side. Here it is the right operand and the constant is the
  // left one.
  auto lower = Cmp(doEQ, Str("abc"), Op<TKDRExprNodeStringFunction>(doLOWER, Nodes(Field("N"))), false, false);
  EXPECT_EQ(Offers(*lower, "ByNoCaseN").size(), 1u);
  // A case-sensitive comparison of the plain field takes the index with case.
  auto plain = Cmp(doEQ, Field("N"), Str("abc"), false, false);
  EXPECT_EQ(Offers(*plain, "ByN").size(), 1u);
  EXPECT_TRUE(Offers(*plain, "ByNoCaseN").empty());
}

TEST_F(ScanConditions, IsNullAndIsNotNullOfferANullKey) {
  auto isNull = Logic(doISNULL, Nodes(Field("X")));
  auto isNotNull = Logic(doISNOTNULL, Nodes(Field("X")));
  auto a = Offers(*isNull, "ByX");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]->Condition, SC::scEqual);
  // The field's bit in the key buffer marks X as null, so the key is a null and not a zero.
  EXPECT_TRUE(KDRGetBit(FX, a[0]->KeyRecordBuffer));
  auto b = Offers(*isNotNull, "ByX");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0]->Condition, SC::scGreater);
  auto c = Offers(*isNotNull, "ByXDesc");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]->Condition, SC::scLower);
  EXPECT_TRUE(Offers(*isNull, "ByN").empty());
  // A later column: only IS NULL, and only after an equality.
  EXPECT_FALSE(isNotNull->CanUseIndex(1, SC::scEqual, IndexDef("ByXY"), 0));
  EXPECT_FALSE(isNull->CanUseIndex(1, SC::scGreater, IndexDef("ByXY"), 0));
  auto yNull = Logic(doISNULL, Nodes(Field("Y")));
  EXPECT_TRUE(yNull->CanUseIndex(1, SC::scEqual, IndexDef("ByXY"), 0));

  EXPECT_EQ(Filtered(Nodes(Logic(doISNOTNULL, Nodes(Field("X"))))), (std::vector<int32_t>{0, 1, 2, 3}));
  // The only record without X is the fifth, which Filtered shows as -1.
  EXPECT_EQ(Filtered(Nodes(Logic(doISNULL, Nodes(Field("X"))))), (std::vector<int32_t>{-1}));
}

TEST_F(ScanConditions, AnEqualityExtendsAConditionOverTheNextColumn) {
  auto x = Cmp(doEQ, Field("X"), Int(2));
  // The constant is on the left again. An equality reads the same from both sides, so this does
  // not keep the node from extending the key.
  auto y = Cmp(doEQ, Int(20), Field("Y"));
  auto offers = Offers(*x, "ByXY");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_TRUE(y->CanUseIndex(1, SC::scEqual, IndexDef("ByXY"), 0));
  EXPECT_FALSE(y->CanUseIndex(1, SC::scGreater, IndexDef("ByXY"), 0));
  auto greater = Cmp(doGT, Field("Y"), Int(20));
  EXPECT_FALSE(greater->CanUseIndex(1, SC::scEqual, IndexDef("ByXY"), 0));
  // The key already holds X = 2 in index column 0. The value 20 goes to column 1 of the same
  // buffer, which makes the count 2, and the node is appended behind the first one in the list of
  // parent nodes.
  y->ExtendIndexScanCondition(*offers[0], IndexDef("ByXY"), nullptr);
  EXPECT_EQ(offers[0]->KeyFieldCount, 2);
  int32_t key = 0;
  ASSERT_TRUE(GetRecordFieldData(FY, *Cursor->GetFieldDefs(), &key, offers[0]->KeyRecordBuffer));
  EXPECT_EQ(key, 20);
  EXPECT_EQ(offers[0]->ParentExpressionNodes.back(), y.get());
}

TEST_F(ScanConditions, AFieldOfTheEnclosingQueryServesAsTheKey) {
  // The flag makes this field count as the constant operand. Without a cursor it has no record
  // buffer, so there is no value to test and the first offer is empty.
  auto outer = std::make_unique<TKDRExprNodeField>(nullptr, "Y", "");
  outer->FGetFromParent = true;
  TKDRExprNodeField* y = outer.get();
  auto node = Cmp(doEQ, Field("X"), std::move(outer));
  EXPECT_TRUE(Offers(*node, "ByX").empty());  // no enclosing row yet
  y->AssignCursor(Cursor.get(), nullptr, Cursor.get());
  TKDRVariant vy;
  vy.SetAsInteger(3);
  // Gives the enclosing row Y = 3. The key is built from that value when the condition is made, so
  // it belongs to this row and a new row needs a new condition.
  SetRecord({nullptr, nullptr, &vy});
  auto offers = Offers(*node, "ByX");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(KeyX(*offers[0]), 3);
}

TEST_F(ScanConditions, AnotherSessionsTemporaryIndexIsNotOffered) {
  TKDRIndexDef* byX = Cursor->GetIndexDefs()->GetIndexDefByName("ByX");
  byX->SetTemporary(true);
  // The index now belongs to session 7, so the same node is refused for session 0 and accepted for
  // session 7.
  byX->SetSessionID(7);
  auto node = Cmp(doEQ, Field("X"), Int(2));
  EXPECT_FALSE(node->CanUseIndex(0, SC::scNone, byX, 0));
  EXPECT_TRUE(node->CanUseIndex(0, SC::scNone, byX, 7));
}

TEST_F(ScanConditions, ConditionErrors) {
  // The nodes are called directly, without CanUseIndex, which would refuse these cases before an
  // error could arise. All five calls share the array, and its count at the end shows that a
  // failed call adds nothing.
  TKDRScanSearchConditionArray array;
  auto noConstant = Cmp(doEQ, Field("X"), Field("Y"));
  EXPECT_EQ(NativeErrorOf([&] { noConstant->AddAsIndexScanCondition(array, IndexDef("ByX"), nullptr); }), 20055);
  auto unbound = Cmp(doEQ, std::make_unique<TKDRExprNodeField>(nullptr, "X", ""), Int(1));
  EXPECT_EQ(NativeErrorOf([&] { unbound->AddAsIndexScanCondition(array, IndexDef("ByX"), nullptr); }), 20054);
  // An index definition without columns, which is what both kinds of node reject last, after their
  // field has been found and is bound.
  TKDRIndexDef empty;
  auto bound = Cmp(doEQ, Field("X"), Int(1));
  EXPECT_EQ(NativeErrorOf([&] { bound->AddAsIndexScanCondition(array, &empty, nullptr); }), 20057);
  auto isNull = Logic(doISNULL, Nodes(std::make_unique<TKDRExprNodeField>(nullptr, "X", "")));
  EXPECT_EQ(NativeErrorOf([&] { isNull->AddAsIndexScanCondition(array, IndexDef("ByX"), nullptr); }), 20254);
  auto boundNull = Logic(doISNULL, Nodes(Field("X")));
  EXPECT_EQ(NativeErrorOf([&] { boundNull->AddAsIndexScanCondition(array, &empty, nullptr); }), 20255);
  EXPECT_EQ(array.GetCount(), 0);
}

TEST_F(ScanConditions, OnlyConstantsTheKeyTypeHoldsExactlyAreOffered) {
  // 1.5 in an integer key would be 1: such a comparison is tested per record.
  EXPECT_TRUE(Offers(*Cmp(doEQ, Field("X"), Dbl(1.5)), "ByX").empty());
  EXPECT_TRUE(Offers(*Cmp(doGE, Field("X"), Dbl(1.5)), "ByX").empty());
  // 1e10 is beyond the range of a 32-bit integer and 'two' is no number, so neither has an integer
  // key.
  EXPECT_TRUE(Offers(*Cmp(doEQ, Field("X"), Dbl(1e10)), "ByX").empty());
  EXPECT_TRUE(Offers(*Cmp(doEQ, Field("X"), Str("two")), "ByX").empty());
  auto whole = Offers(*Cmp(doEQ, Field("X"), Dbl(2.0)), "ByX");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(KeyX(*whole[0]), 2);

  EXPECT_EQ(Filtered(Nodes(Cmp(doEQ, Field("X"), Dbl(1.5)))), std::vector<int32_t>{});
  // A key cut to 1 with >= would also let X = 1 through. The expected 2 and 3 show that the
  // comparison is evaluated with the real constant.
  EXPECT_EQ(Filtered(Nodes(Cmp(doGE, Field("X"), Dbl(1.5)))), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(Filtered(Nodes(Cmp(doLT, Dbl(1.5), Field("X")))), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(Filtered(Nodes(Cmp(doEQ, Field("X"), Dbl(2.0)))), (std::vector<int32_t>{2}));
  // 2 > X leaves 0 and 1, and X <> 0 removes the 0. Three-valued logic keeps the null record out;
  // without it the null would be lower than 2 and different from 0, and would pass both
  // conditions.
  EXPECT_EQ(Filtered(Nodes(Cmp(doGT, Int(2), Field("X"), true), Cmp(doNE, Field("X"), Int(0), true))),
            (std::vector<int32_t>{1}));
}

TEST_F(ScanConditions, UnderThreeValuedLogicANullConstantSelectsNothing) {
  // X = NULL is FALSE for every record; a null key would find the null ones.
  EXPECT_TRUE(Offers(*Cmp(doEQ, Field("X"), Null(), true), "ByX").empty());
  EXPECT_EQ(Filtered(Nodes(Cmp(doEQ, Field("X"), Null(), true))), std::vector<int32_t>{});
  // Without it nulls are equal, and the null key finds the null record.
  EXPECT_EQ(Offers(*Cmp(doEQ, Field("X"), Null(), false), "ByX").size(), 1u);
  EXPECT_EQ(Filtered(Nodes(Cmp(doEQ, Field("X"), Null(), false))), (std::vector<int32_t>{-1}));
}

TEST_F(ScanConditions, LocateFindsTheFirstMatchThroughTheIndex) {
  // The records with X = 2, Y = 20 and X = 3, Y = 30 both match. The descending index meets X = 3
  // first, so finding 3 rather than 2 shows that Locate follows the order of the chosen index.
  TNodeExpression expression(Nodes(Cmp(doGE, Field("X"), Int(2)), Cmp(doLE, Field("Y"), Int(30))));
  Cursor->UseIndex("ByXDesc");
  ASSERT_TRUE(Table->Locate(Cursor.get(), &expression));
  int32_t x = -1;
  ASSERT_TRUE(ReadInt(*Cursor, FX, x));
  EXPECT_EQ(x, 3);
}

}  // namespace
}  // namespace kdr
