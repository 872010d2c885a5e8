// Field, constant and ROWNUM nodes over a memory table's cursor: binding by
// name, reading (borrowed) values from the bound record buffer, fields of an
// enclosing query, CLOB fields, and the constant's LIKE-prefix helpers; field
// nodes bound to relational operators, and LASTAUTOINC over a note base's
// and a memory table.
#include "engine/query/KDRExpressionsLeaves.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRExpressionsTestUtil.h"
#include "engine/query/KDRRelationalTestUtil.h"

namespace kdr {
namespace {

using namespace testutil;

// These numbers follow the order of the AddField calls in SetUp and must change along with it.
constexpr int32_t FX = 0, FN = 1, FM = 2, FW = 3;

// The table has a number, a string and both kinds of CLOB, so that linked values and each text
// branch of ReadClob can be reached.
class FieldNodes : public MemoryTableFixture {
protected:
  void SetUp() override {
    MemoryTableFixture::SetUp();
    AddField("X", aftInteger);
    AddField("N", aftString, 20);
    AddField("M", aftMemo);
    AddField("W", aftWideMemo);
    Open();
  }
  // Puts the text only into the cursor's current record buffer; the test still has to insert the
  // record. A failed assertion in here ends this helper but not the test that called it.
  void WriteMemo(const std::string& Text, int32_t FieldNo = FM) {
    TKDRStream* stream = Cursor->InternalCreateBlobStream(true, false, FieldNo, bomWrite, false);
    if (!Text.empty()) {
      ASSERT_EQ(stream->Write(Text.data(), static_cast<int32_t>(Text.size())), static_cast<int32_t>(Text.size()));
    }
    stream->SetModified(true);
    // The stream must reach the record buffer before ClearBLOBStreams below disposes of the
    // cursor's open streams.
    Table->WriteBLOBFieldToRecordBuffer(Cursor.get(), FieldNo, stream);
    Cursor->ClearBLOBStreams(false);
  }
  // The cast is unchecked, so the node passed in must really be a field node.
  TKDRExprNodeField& AsField(TKDRExprNodePtr& Node) { return static_cast<TKDRExprNodeField&>(*Node); }
};

TEST_F(FieldNodes, AFieldReadsTheBoundBufferWithoutCopying) {
  TKDRVariant x, n;
  x.SetAsInteger(42);
  n.SetAsAnsiString(plat::Utf8ToAnsi("note"));
  SetRecord({&x, &n});
  TKDRExprNodePtr field = Field("x");
  TKDRExprNodeField& f = AsField(field);
  EXPECT_EQ(f.FFieldNo, FX);
  EXPECT_EQ(field->GetDataType(), aftInteger);
  TKDRVariant* v = field->GetDataValue();
  EXPECT_EQ(v->GetAsInteger(), 42);
  EXPECT_TRUE(v->GetIsDataLinked());
  // The value points at the field's own place in the record, which shows that nothing was copied.
  EXPECT_EQ(v->GetPData(), Cursor->FCurrentRecordBuffer + f.FFieldOffsetInBuffer);
  EXPECT_EQ(Show(*Field("N")), "note");
  // One more than the declared 20, because the node reports the size in memory.
  EXPECT_EQ(Field("N")->GetDataSize(), 21);

  // Another buffer of the same layout: the field reads that one; a null
  // field there is null.
  uint8_t* other = Cursor->AllocateRecordBuffer();
  Cursor->InternalInitRecord(other, true);
  // The flag is false because this field belongs to the own query; with true the call would be
  // ignored.
  field->AssignCursorBuffer(other, false);
  EXPECT_TRUE(field->GetDataValue()->GetIsNull());
  // The node still holds this pointer, so it must not be evaluated after the release.
  Cursor->FreeRecordBuffer(other);
}

TEST_F(FieldNodes, VisibleFieldsMapToTheFieldTheyShow) {
  // The visible list shows N under the name ALIAS, and X under the name N.
  Cursor->GetVisibleFieldDefs()->GetDef(1)->SetName("ALIAS");
  // N now names field FN in the table's list but shows X in the visible list, which lets the last
  // check tell the two lookups apart.
  Cursor->GetVisibleFieldDefs()->GetDef(0)->SetName("N");
  TKDRExprNodePtr alias = Field("alias");
  // The table has no field ALIAS, so the match comes from position 1 of the visible list, whose
  // reference leads to FN.
  EXPECT_EQ(AsField(alias).FFieldNo, FN);
  // A name among both lists is taken from the table's fields.
  TKDRExprNodePtr n = Field("n");
  // Had the visible list been asked first, the answer would be FX.
  EXPECT_EQ(AsField(n).FFieldNo, FN);
}

TEST_F(FieldNodes, BindingErrors) {
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { Field("nope"); }, &message), 30115);
  EXPECT_EQ(message, "Field 'nope' not found - Native error: 30115");
  // Without a cursor the constructor binds nothing and so cannot fail; each later call then
  // reports the lack of a binding in its own way.
  TKDRExprNodeField unbound(nullptr, "X", "");
  EXPECT_EQ(NativeErrorOf([&] { unbound.AssignCursor(nullptr, nullptr, nullptr); }), 30202);
  EXPECT_EQ(NativeErrorOf([&] { unbound.GetDataValue(); }), 30196);
  EXPECT_EQ(NativeErrorOf([&] { unbound.GetDataType(); }), 30284);
}

TEST_F(FieldNodes, AFieldOfTheEnclosingQueryTakesOnlyTheEnclosingRow) {
  TKDRExprNodeField outer(nullptr, "X", "");
  // Set by hand here; in a query CanBeAssigned sets it when the name is found only outside the
  // subquery.
  outer.FGetFromParent = true;
  // Not in the enclosing cursor (there is none): stays unbound, no error.
  outer.AssignCursor(Cursor.get(), nullptr, nullptr);
  EXPECT_EQ(outer.FFieldNo, -1);
  // One cursor plays both parts. Only the third argument counts for finding this field, as the
  // call before it, without one, has shown.
  outer.AssignCursor(Cursor.get(), nullptr, Cursor.get());
  EXPECT_EQ(outer.FFieldNo, FX);
  EXPECT_EQ(outer.LRecordBuffer, Cursor->FCurrentRecordBuffer);

  uint8_t* row = Cursor->AllocateRecordBuffer();
  outer.AssignCursorBuffer(row, false);  // the own row's buffer: not for it
  EXPECT_EQ(outer.LRecordBuffer, Cursor->FCurrentRecordBuffer);
  outer.AssignCursorBuffer(row, true);
  EXPECT_EQ(outer.LRecordBuffer, row);
  Cursor->FreeRecordBuffer(row);
  // While the inner rows are scanned the enclosing row stands still, so the node serves as a
  // constant and not as a field.
  EXPECT_FALSE(TKDRExprNode::CanUseNodeAsField(&outer));
  EXPECT_TRUE(TKDRExprNode::CanUseNodeAsConst(&outer));
}

TEST_F(FieldNodes, AClobIsReadWholeAndTheCursorIsLeftAsItWas) {
  TKDRVariant x;
  x.SetAsInteger(1);
  SetRecord({&x});
  WriteMemo("a memo of some length");
  ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
  SetRecord({&x});
  ASSERT_TRUE(Table->InsertRecord(Cursor.get()));  // M null
  Cursor->InternalFirst();
  ASSERT_EQ(Cursor->GetRecordBuffer(grmNext), grrOK);

  // The record is read from a copy, not from the cursor's current buffer.
  uint8_t* copy = Cursor->AllocateRecordBuffer();
  // The whole record is copied, null bits and CLOB reference included, so the copy can be read
  // like the cursor's own buffer.
  std::memcpy(copy, Cursor->FCurrentRecordBuffer, static_cast<size_t>(Cursor->FRecordBufferSize));
  // Moves on to the record whose M is null. From here on the current buffer and the copy give
  // different answers, so reading the wrong one shows.
  ASSERT_EQ(Cursor->GetRecordBuffer(grmNext), grrOK);
  uint8_t* const current = Cursor->FCurrentRecordBuffer;
  TKDRExprNodePtr memo = Field("M");
  EXPECT_EQ(memo->GetDataType(), aftMemo);
  // The node starts on the cursor's current buffer, the second record; only the next call turns it
  // to the copy.
  EXPECT_TRUE(memo->GetDataValue()->GetIsNull());
  memo->AssignCursorBuffer(copy, false);
  TKDRVariant* v = memo->GetDataValue();
  EXPECT_EQ(v->GetDataType(), bftVarchar);
  EXPECT_EQ(plat::AnsiToUtf8(v->GetAsAnsiString()), "a memo of some length");
  // ReadClob points the cursor at the copy for a moment; this checks that it was put back, and the
  // next line that no stream stays open on the cursor.
  EXPECT_EQ(Cursor->FCurrentRecordBuffer, current);
  EXPECT_TRUE(Cursor->FBLOBStreams.empty());
  Cursor->FreeRecordBuffer(copy);
}

TEST_F(FieldNodes, AWideClobIsReadAsUtf16Text) {
  SetRecord({});
  // The literal is split because b is a hex digit and would be drawn into the escape before it.
  // The length 6 is given because the text holds zero bytes. The pairs E4 00, 62 00 and 3A 04 are
  // the three characters.
  const std::string utf16("\xe4\x00" "b\x00" "\x3a\x04", 6);  // "äbк"
  WriteMemo(utf16, FW);
  ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
  Cursor->InternalFirst();
  ASSERT_EQ(Cursor->GetRecordBuffer(grmNext), grrOK);
  TKDRExprNodePtr wide = Field("W");
  TKDRVariant* v = wide->GetDataValue();
  EXPECT_EQ(v->GetDataType(), bftWideVarchar);
  EXPECT_EQ(v->GetAsWideString(), u"äbк");
}

TEST_F(FieldNodes, GroupByNamesAreMatchedWithoutCase) {
  // The blank after the semicolon must not spoil the match either.
  EXPECT_TRUE(Field("n")->CanBeUsedInGroupBy("x; N"));
  EXPECT_FALSE(Field("n")->CanBeUsedInGroupBy("x;M"));
}

TEST(ConstantNodes, SizesAndLikePrefixPatterns) {
  EXPECT_EQ(Str("abc")->GetDataSize(), 3);
  EXPECT_EQ(WStr(u"abc")->GetDataSize(), 6);
  // A null has no size even when its type is a string, and a number has none at all.
  EXPECT_EQ(Null(bftVarchar)->GetDataSize(), 0);
  EXPECT_EQ(Int(12345)->GetDataSize(), 0);
  EXPECT_EQ(Int(1)->GetDataType(), aftInteger);

  struct Case {
    const char* Pattern;
    bool Qualifies;
    const char* Truncated;
  };
  // The refused patterns each break one rule: "%" is too short, "a%b%" has an earlier "%", "a_%"
  // holds a "_", and "abc" has no "%" at the end.
  const Case cases[] = {{"ab%", true, "ab"}, {"a%", true, "a"},  {"%", false, ""},
                        {"a%b%", false, ""}, {"a_%", false, ""}, {"abc", false, ""}};
  for (const Case& c : cases) {
    TKDRExprNodePtr node = Str(c.Pattern);
    auto& constant = static_cast<TKDRExprNodeConst&>(*node);
    EXPECT_EQ(constant.IsLikePatternEqualToPartialComparePattern(), c.Qualifies) << c.Pattern;
    // Truncating is meant only for patterns that pass the test, so the empty third column of the
    // others is not used.
    if (!c.Qualifies) continue;
    constant.TruncateForPartialCompare();
    EXPECT_EQ(Show(constant), c.Truncated);
  }
  auto wide = WStr(u"x%");
  static_cast<TKDRExprNodeConst&>(*wide).TruncateForPartialCompare();
  EXPECT_EQ(wide->GetDataValue()->GetAsWideString(), u"x");
  // The text must stay wide after the cut, not come back as an ANSI string.
  EXPECT_TRUE(wide->GetDataValue()->IsWideStringDataType());
}

TEST(ConstantNodes, CaseOfTexts) {
  // The case tests are not part of the base class, so the node is moved into a pointer of its real
  // type. The release hands over ownership and avoids a double delete.
  auto constant = [](TKDRExprNodePtr Node) {
    return std::unique_ptr<TKDRExprNodeConst>(static_cast<TKDRExprNodeConst*>(Node.release()));
  };
  // The digit and the blank have no case and do not count against upper case; the umlaut checks a
  // letter beyond ASCII.
  auto upper = constant(Str("ÄBC 1"));
  EXPECT_TRUE(upper->IsUpperCase());
  EXPECT_FALSE(upper->IsLowerCase());
  EXPECT_FALSE(constant(WStr(u"Abc"))->IsUpperCase());
  EXPECT_TRUE(constant(WStr(u"ébc"))->IsLowerCase());
  EXPECT_FALSE(constant(Int(5))->IsUpperCase());
}

TEST(SystemNodes, RowNumCountsEveryEvaluation) {
  TKDRExprNodeSystem rownum(doROWNUM);
  EXPECT_EQ(rownum.GetDataType(), aftInteger);
  EXPECT_EQ(Show(rownum), "1");
  // Show evaluates the node once per call, so the number goes up although no row has been fetched.
  EXPECT_EQ(Show(rownum), "2");
  EXPECT_EQ(Show(rownum), "3");
  // An operator this node does not evaluate: reading it raises an error, while asking its type
  // gives aftUnknown without one.
  TKDRExprNodeSystem other(doSYSDATE);
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { other.GetDataValue(); }, &message), 30338);
  EXPECT_EQ(message, "Unknown operator: 'unknown' - Native error: 30338");
  EXPECT_EQ(other.GetDataType(), aftUnknown);
}

// The three numbers are the values of column Grp, and they give table t three rows.
struct OperatorFields : TOperatorFixture {
  void SetUp() override {
    TOperatorFixture::SetUp();
    MakeTable("t", {10, 20, 30});
  }
};

TEST_F(OperatorFields, AFieldBoundToAnOperatorReadsItsCurrentRow) {
  auto leaf = Leaf("t");
  leaf->Execute(false, nullptr, nullptr);
  TKDRExprNodeField grp(nullptr, "grp", "");
  grp.AssignAO(leaf.get(), nullptr, nullptr);
  EXPECT_EQ(grp.LAO, leaf.get());
  EXPECT_EQ(grp.LCursor, nullptr);
  EXPECT_EQ(grp.FFieldNo, 1);
  // The operator's own spelling is kept, not the "grp" the reference was written with.
  EXPECT_EQ(grp.FFieldNameInAO, "Grp");
  EXPECT_EQ(grp.GetDataType(), aftInteger);
  // Binding made the column visible below the operator only: the leaf
  // itself keeps it hidden, and the field still reads it.
  EXPECT_TRUE(leaf->GetFieldLink(1).IsHidden);
  std::vector<int32_t> values;
  TKDRTable& t = *leaf->GetResultDataset();
  // The node is bound once and follows the dataset: moving to the next row changes what the next
  // evaluation returns.
  for (t.First(); !t.GetEOF(); t.Next()) values.push_back(grp.GetDataValue()->GetAsInteger());
  EXPECT_EQ(values, (std::vector<int32_t>{10, 20, 30}));
}

TEST_F(OperatorFields, AFieldNotInTheOperatorIsLookedUpInTheEnclosingQuery) {
  MakeNotes(3);
  auto notes = Leaf("data");
  auto outer = Leaf("t");
  TKDRExprNodeField val(nullptr, "Val", "");
  // The own operator has no Val and no enclosing query is offered, so the name is not found. The
  // next call adds the outer operator and succeeds.
  EXPECT_FALSE(val.CanBeAssigned(notes.get(), nullptr, nullptr, false));
  EXPECT_TRUE(val.CanBeAssigned(notes.get(), outer.get(), nullptr, false));
  EXPECT_TRUE(val.FGetFromParent);
  // AssignAO asks the own operator again, finds nothing and goes on to the enclosing one.
  val.AssignAO(notes.get(), outer.get(), nullptr);
  EXPECT_EQ(val.LAO, outer.get());
  // A column of the operator itself is no field from the parent.
  EXPECT_TRUE(val.CanBeAssigned(outer.get(), notes.get(), nullptr, false));
  // The same node was a field from the parent a moment ago, so this also shows that the flag is
  // reset.
  EXPECT_FALSE(val.FGetFromParent);

  std::string message;
  TKDRExprNodeField nothing(nullptr, "Nothing", "");
  // CanBeAssigned was not called, so FGetFromParent is false and the cursor is not tried. With it
  // true, the null cursor would give 30202 instead of 30197.
  EXPECT_EQ(NativeErrorOf([&] { nothing.AssignAO(notes.get(), outer.get(), nullptr); }, &message), 30197);
  // The dot is there even without a table name, because the message joins both parts regardless.
  EXPECT_EQ(message, "Field '.Nothing' not found - Native error: 30197");
  TKDRExprNodeField qualified(nullptr, "Val", "x");
  // Val exists in the operator, but not under the table name x, so the qualified reference must
  // fail.
  EXPECT_EQ(NativeErrorOf([&] { qualified.AssignAO(outer.get(), nullptr, nullptr); }, &message), 30197);
  EXPECT_EQ(message, "Field 'x.Val' not found - Native error: 30197");
}

TEST_F(OperatorFields, AHavingFieldSeesOnlyVisibleColumns) {
  auto leaf = Leaf("t");
  TKDRExprNodeField val(nullptr, "Val", "");
  // This check also accepts hidden columns, so it succeeds before Val has been selected; the
  // restriction takes effect only when binding.
  ASSERT_TRUE(val.CanBeAssigned(leaf.get(), nullptr, nullptr, true));
  EXPECT_TRUE(val.FScanOnlyVisibleFieldsInAO);
  EXPECT_EQ(NativeErrorOf([&] { val.AssignAO(leaf.get(), nullptr, nullptr); }), 30197);
  std::vector<TKDRSelectListItem> items = std::move(Parse("SELECT Val FROM t").SelectList);
  // Selecting Val makes it visible, and the same node that has just failed can now be bound.
  leaf->SetResultFields(items, false);
  val.AssignAO(leaf.get(), nullptr, nullptr);
  // The number counts all columns of the operator, hidden ones too; among the selected columns
  // alone Val would be 0.
  EXPECT_EQ(val.FFieldNo, 2);
}

TEST_F(OperatorFields, LastAutoincGivesTheLastValueOfTheColumn) {
  // Five rows against three in t, so a value read from the wrong table would be noticed.
  MakeTable("mt", {1, 2, 3, 4, 5}, true);
  struct Case {
    const char* Text;
    int64_t Value;
  };
  // The expected values equal the row counts, as Id grows by one per row. The second case varies
  // the quoting and the letter case of the names.
  for (const Case& c : {Case{"LASTAUTOINC(t, Id)", 3}, Case{"LASTAUTOINC(\"t\", id)", 3},
                        Case{"LASTAUTOINC(mt MEMORY, Id)", 5}}) {
    TKDRSQLSelect& select = Parse(std::string("SELECT ") + c.Text + " AS lv FROM t");
    TKDRExpression& expr = *select.SelectList.at(0).ValueExpr;
    EXPECT_EQ(expr.GetDataType(), aftAutoInc) << c.Text;
    EXPECT_EQ(expr.GetValue(true)->GetAsInt64(), c.Value) << c.Text;
  }
  // Each evaluation asks the table again.
  TKDRSQLSelect& select = Parse("SELECT LASTAUTOINC(t, Id) FROM t");
  // A second component adds the row, while the node's own table has been open since the statement
  // was parsed.
  TKDRTable t;
  t.SetDatabaseName("Notes");
  t.SetTableName("t");
  t.Open();
  t.Insert();
  t.Post();
  // Three rows were there before the insert, so the new one has Id 4.
  EXPECT_EQ(select.SelectList.at(0).ValueExpr->GetValue(true)->GetAsInt64(), 4);
  // The nodes hold their tables open until they go.
  Parsed.clear();
  TKDRTable drop;
  drop.SetInMemory(true);
  drop.SetTableName("mt");
  drop.DeleteTable();
}

TEST_F(OperatorFields, LastAutoincErrors) {
  struct Case {
    const char* Text;
    int32_t Code;
  };
  // Only the first case gets as far as looking for a column. The others are malformed: no
  // parenthesis, no comma, and a surplus word before the closing parenthesis.
  for (const Case& c : {Case{"LASTAUTOINC(t, Nothing)", 30337}, Case{"LASTAUTOINC t, Id", 30086},
                        Case{"LASTAUTOINC(t Id)", 30334}, Case{"LASTAUTOINC(t, Id Id)", 30089}}) {
    EXPECT_EQ(NativeErrorOf([&] { Parse(std::string("SELECT ") + c.Text + " FROM t"); }), c.Code) << c.Text;
  }
  // A table that is not there fails as its opening does.
  EXPECT_GT(NativeErrorOf([&] { Parse("SELECT LASTAUTOINC(nosuch, Id) FROM t"); }), 0);
}

}  // namespace
}  // namespace kdr
