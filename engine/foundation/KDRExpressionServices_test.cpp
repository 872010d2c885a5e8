#include "engine/foundation/KDRExpressionServices.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRVariant.h"

namespace kdr {
namespace {

// The stand-in for an expression of the expression layer: a predicate over the
// record buffer it was bound to; an empty one has no predicate.
class PredicateExpression : public TKDRBaseExpression {
public:
  std::function<int(const uint8_t*)> Predicate;  // 1 true, 0 false, -1 no value

  bool ParseForDefaultValueExpression(const std::u16string&) override { return false; }
  TKDRVariant* GetValue(bool) override { return nullptr; }
  void AssignCursor(TKDRCursor*, TKDRAO*, TKDRCursor*) override {}
  void AssignCursorBuffer(uint8_t* Buffer, bool) override { FRecord = Buffer; }
  bool GetResult() override {
    const int r = Predicate(FRecord);
    if (r < 0) throw EKDRException(30110, "Value is Null");
    return r == 1;
  }
  bool IsEmpty() const override { return !Predicate; }
  void CreateIndexScanConditions(const TKDRIndexDefs*, TKDRScanSearchConditionArray&, int32_t) override {}
  bool ExtendMultiFieldIndexCondition(TKDRScanSearchCondition&, const TKDRIndexDef*) override { return false; }
  void RemoveExtractedNodes(TKDRScanSearchConditionArray&, int32_t, int32_t) override {}
  void AddNode(TKDRExprNode*) override {}

private:
  uint8_t* FRecord = nullptr;
};

TEST(ExpressionServices, WithoutAnExpressionLayerNothingIsCreated) {
  KDRRegisterExpressionServices({});
  EXPECT_FALSE(KDRHasExpressionServices());
  EXPECT_THROW(KDRCreateExpression(), plat::Exception);
  // Without a parser no default can be an expression.
  TKDRVariant now;
  now.SetAsAnsiString(plat::Utf8ToAnsi("NOW"));
  EXPECT_FALSE(IsComputedDefaultValue(now));
  // Nor is there a word list to tell a reserved word by.
  EXPECT_THROW(KDRIsSQLReservedWord("SELECT"), plat::Exception);
}

TEST(ExpressionServices, RegisteredFactoryMakesTheLayersExpressions) {
  int made = 0;
  KDRRegisterExpressionServices({[&made] {
                                   ++made;
                                   return std::make_unique<PredicateExpression>();
                                 },
                                 nullptr, nullptr});
  ASSERT_TRUE(KDRHasExpressionServices());
  std::unique_ptr<TKDRBaseExpression> e = KDRCreateExpression();
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(e->IsEmpty());

  // A filter as the table core uses it: bind each record, then ask.
  auto* p = static_cast<PredicateExpression*>(e.get());
  p->Predicate = [](const uint8_t* r) { return r[0] == 0xFF ? -1 : (r[0] > 3 ? 1 : 0); };
  uint8_t records[3][1] = {{1}, {7}, {0xFF}};
  e->AssignCursorBuffer(records[0], false);
  EXPECT_FALSE(e->GetResult());
  e->AssignCursorBuffer(records[1], false);
  EXPECT_TRUE(e->GetResult());
  e->AssignCursorBuffer(records[2], false);
  try {
    e->GetResult();
    FAIL();
  } catch (const EKDRException& ex) {
    EXPECT_EQ(ex.NativeError, 30110);
  }
  KDRRegisterExpressionServices({});
}

}  // namespace
}  // namespace kdr
