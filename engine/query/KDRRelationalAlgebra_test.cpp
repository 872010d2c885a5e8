// Tests of the operator base and the table leaf over a note base: columns
// starting hidden and made visible by the select list, the projection and
// its aliases, ambiguous and qualified names through an operator over two
// leaves, values read through links (null for the missing side of an outer
// join), unique link names, the filter, ORDER BY and DISTINCT handed to the
// base table, the row limit's refusals and the field-number errors; and
// rows copied into temporary result tables: their removal with the tree,
// TOP and first rows (skipped once through two operators), DISTINCT by the
// result table's unique index and ORDER BY built on the result table; the
// result table's autoincrement columns as plain types, and hidden result
// columns refused.
#include "engine/query/KDRRelationalAlgebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRSQLSelect.h"
#include "engine/query/KDRRelationalTestUtil.h"
#include "engine/query/KDRSQLTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// The columns of a note base's "data".
constexpr int32_t kNoteFields = 18;

// An inner operator over two leaves whose links are every column of the
// left child, then every column of the right one; its children are
// positioned by the test.
class TPairAO : public TKDRAO {
public:
  // The left columns take the links 0 to L-1 and the right ones start at L, so over two note
  // leaves right column k is link 18 + k. The tests below count on this layout.
  TPairAO(std::unique_ptr<TKDRAO> Left, std::unique_ptr<TKDRAO> Right)
      : TKDRAO(std::move(Left), std::move(Right), "", "") {
    // The operator has no result table of its own, so its values are read through the links from
    // the children's datasets.
    FIsMaterialized = false;
    for (int32_t k = 0; k < FLeftAO->GetFieldCount(); ++k) AddFieldLinkFromLeft(k, false);
    // A null right child gives an operator with the left links alone; the loop below would
    // dereference it.
    if (!FRightAO) return;
    // A right link is filled in by hand. It points to the child without owning it, which holds
    // because FRightAO lives as long as the links, and it takes over the child's hidden state as
    // it is at this moment.
    for (int32_t k = 0; k < FRightAO->GetFieldCount(); ++k) {
      const TKDRFieldLink& src = FRightAO->GetFieldLink(k);
      TKDRFieldLink link;
      link.AO = FRightAO.get();
      link.FieldNo = k;
      link.IsHidden = src.IsHidden;
      link.FieldName = src.FieldName;
      link.FieldType = src.FieldType;
      FFieldLinks.push_back(std::move(link));
      // The count is kept apart from the vector, so a link pushed by hand has to raise it too, or
      // the range checks would refuse the new link.
      ++FFieldCount;
    }
  }
  TKDRAO& Left() { return *FLeftAO; }
  TKDRAO& Right() { return *FRightAO; }
  // Makes the right side read as the missing side of an outer join. The right child itself is not
  // touched and keeps its current row.
  void SetRightNull(bool Value) { FRightAONull = Value; }
};

// Fixture over a base of ten notes with Idx 1 to 10. The operators are locals of the test bodies
// and so are destroyed before these members, which keep the databases and parse results they were
// built from.
struct Operators : datasettest::TNoteBaseFixture {
  void SetUp() override {
    datasettest::TNoteBaseFixture::SetUp();
    MakeNotes(10);
    Query.DatabaseName = "Notes";
    Query.SessionName = DefaultSession()->GetSessionName();
  }
  // The leaf over Table of the note base under Alias.
  std::unique_ptr<TKDRAOTable> Leaf(const std::string& Table, const std::string& Alias = "") {
    // OpenExternalTable fills both pointers or throws. The table moves on into the leaf, while the
    // database has to outlive it and is therefore parked in the fixture.
    std::unique_ptr<TKDRTable> table;
    std::unique_ptr<TKDRDatabase> database;
    TKDRSQLCommand::OpenExternalTable(&Query, "", Table, "", false, table, database);
    Databases.push_back(std::move(database));
    return std::make_unique<TKDRAOTable>(Table, Alias, nullptr, std::move(table));
  }
  // The select list of "SELECT <List> FROM data".
  std::vector<TKDRSelectListItem> SelectList(const std::string& List) {
    // The items are moved out, which leaves the stored statement without its list. The rest of the
    // parse result stays alive until the test ends.
    Parsed.push_back(testutil::ParseSQL("SELECT " + List + " FROM data"));
    return std::move(Parsed.back().Select().SelectList);
  }
  // The WHERE condition of "SELECT * FROM data WHERE <Condition>".
  std::unique_ptr<TKDRExpression> Condition(const std::string& Text) {
    // The condition is moved out to become the caller's, and the statement around it stays in
    // Parsed, as with SelectList.
    Parsed.push_back(testutil::ParseSQL("SELECT * FROM data WHERE " + Text));
    return std::move(Parsed.back().Select().SearchCondition);
  }
  // Column Field of every row of the leaf's result dataset, in its order.
  std::vector<int32_t> Rows(TKDRAO& AO, const std::string& Field) {
    // Field is looked up in the result dataset, so an aliased column must be given by its alias.
    // The loop leaves the dataset at its end; a caller that reads a current row afterwards has to
    // call First() again.
    std::vector<int32_t> values;
    TKDRTable& t = *AO.GetResultDataset();
    for (t.First(); !t.GetEOF(); t.Next()) values.push_back(t.FieldByName(Field)->GetAsInteger());
    return values;
  }
  // Gives the position among the operator's links, which counts hidden columns too, not the
  // position in the select list. An unknown name fails the test but does not stop it, and -1 comes
  // back.
  int32_t LinkNo(TKDRAO& AO, const std::string& Name) {
    int32_t no = -1;
    EXPECT_TRUE(AO.FindFieldInFieldLinks(Name, no)) << Name;
    return no;
  }

  testutil::TSQLTestQuery Query;
  std::vector<std::unique_ptr<TKDRDatabase>> Databases;
  std::vector<testutil::TParsedSQL> Parsed;
};

TEST_F(Operators, ALeafThatCannotOpenItsTableNamesTableAndCause) {
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { Leaf("nosuch"); }, &message), 10303);
  EXPECT_NE(message.find("Error on opening table \"nosuch\" (InMemory = 0) in SQL query: "), std::string::npos)
      << message;
  // The prefix alone would mean that the cause was lost, so the message has to be longer. The text
  // of the cause itself is left open.
  EXPECT_GT(message.size(), std::string("Error on opening table \"nosuch\" (InMemory = 0) in SQL query: ").size());
}

TEST_F(Operators, ALeafStartsWithEveryColumnHiddenAndAnEmptyListShowsThemAll) {
  auto leaf = Leaf("data");
  const int32_t n = leaf->GetFieldCount();
  ASSERT_EQ(n, kNoteFields);
  for (int32_t k = 0; k < n; ++k) EXPECT_TRUE(leaf->GetFieldLink(k).IsHidden);
  EXPECT_EQ(leaf->GetFieldLink(3).FieldName, "Name");
  EXPECT_EQ(leaf->GetFieldLink(3).FieldType, aftWideString);

  std::vector<TKDRSelectListItem> none;
  // The second argument asks for DISTINCT. With an empty list and false, the result order becomes
  // 0, 1, ..., 17 and the columns get their own names as display names.
  leaf->SetResultFields(none, false);
  ASSERT_EQ(leaf->GetResultFieldsOrder().size(), size_t(n));
  for (int32_t k = 0; k < n; ++k) {
    EXPECT_EQ(leaf->GetResultFieldsOrder()[static_cast<size_t>(k)], k);
    EXPECT_FALSE(leaf->GetFieldLink(k).IsHidden);
    EXPECT_EQ(leaf->GetFieldLink(k).DisplayName, leaf->GetFieldLink(k).FieldName);
  }
  EXPECT_TRUE(leaf->HasSetResultFields());
}

TEST_F(Operators, TheSelectListBecomesTheTablesProjectionUnderItsAliases) {
  auto leaf = Leaf("data", "d");
  auto items = SelectList("d.Level AS Depth, Idx");
  leaf->SetResultFields(items, false);
  // The order holds link numbers in the sequence of the list, not of the table: Level is link 1
  // and Idx link 0, so this is {1, 0}. Visible number 0 then leads to link 1, shown as "Depth",
  // and visible number 1 to link 0.
  const std::vector<int32_t> order{LinkNo(*leaf, "Level"), LinkNo(*leaf, "Idx")};
  EXPECT_EQ(leaf->GetResultFieldsOrder(), order);
  EXPECT_EQ(leaf->GetFieldLink(order[0]).DisplayName, "Depth");
  EXPECT_FALSE(leaf->GetFieldLink(order[0]).IsHidden);
  EXPECT_TRUE(leaf->GetFieldLink(LinkNo(*leaf, "Name")).IsHidden);
  EXPECT_EQ(leaf->GetFieldNameByVisibleNumber(0), "Depth");
  EXPECT_EQ(leaf->GetFieldNoByVisibleNumber(1), order[1]);

  // The projection reaches the dataset as well: it now has two fields, and the first is found as
  // "Depth".
  TKDRTable& t = *leaf->GetResultDataset();
  ASSERT_EQ(t.GetFields().GetCount(), 2);
  EXPECT_EQ(t.GetFields().GetField(0)->GetFieldName(), "Depth");
  EXPECT_EQ(t.GetFields().GetField(1)->GetFieldName(), "Idx");
  // Values are read through the links, hidden ones only when allowed.
  leaf->Execute(true, nullptr, nullptr);
  t.First();
  TKDRVariant v;
  leaf->GetFieldValue(v, order[1], true, false);
  EXPECT_EQ(v.GetAsInteger(), t.FieldByName("Idx")->GetAsInteger());
  leaf->GetFieldValue(v, order[0], true, false);
  EXPECT_EQ(v.GetAsInteger(), datasettest::NoteLevel(t.FieldByName("Idx")->GetAsInteger()));
  // Tag is not in the select list, so its link is still hidden. The last argument decides: false
  // refuses the read with 10310, true lets it through. In these notes Tag holds the same number as
  // Idx.
  EXPECT_EQ(NativeErrorOf([&] { leaf->GetFieldValue(v, LinkNo(*leaf, "Tag"), true, false); }), 10310);
  leaf->GetFieldValue(v, LinkNo(*leaf, "Tag"), true, true);
  EXPECT_EQ(v.GetAsInteger(), t.FieldByName("Idx")->GetAsInteger());
}

TEST_F(Operators, SelectListErrors) {
  struct Case {
    const char* List;
    int32_t Code;
  };
  // The first case has a qualifier that is not the leaf's alias "d", the second an unknown column.
  // The leaf is made anew per case so that nothing a failed call left behind reaches the next one.
  for (const Case& c : {Case{"x.Idx", 30327}, Case{"Nothing", 10305}}) {
    auto leaf = Leaf("data", "d");
    auto items = SelectList(c.List);
    EXPECT_EQ(NativeErrorOf([&] { leaf->SetResultFields(items, false); }), c.Code) << c.List;
  }
  // A "*" item leaves the leaf's columns to the operator above.
  auto leaf = Leaf("data");
  auto items = SelectList("data.*");
  ASSERT_EQ(items.size(), 1u);
  ASSERT_TRUE(items[0].AllFields);
  leaf->SetResultFields(items, false);
  EXPECT_FALSE(leaf->HasSetResultFields());
  EXPECT_TRUE(leaf->GetResultFieldsOrder().empty());
  EXPECT_EQ(leaf->GetResultDataset()->GetFields().GetCount(), kNoteFields);
  // No result order was set, so a visible number has no link to lead to, although the dataset
  // still shows its 18 columns.
  EXPECT_EQ(NativeErrorOf([&] { leaf->GetFieldNameByVisibleNumber(2); }), 20243);
}

TEST_F(Operators, FieldNumbersOutOfRangeAreRefused) {
  auto leaf = Leaf("data");
  TKDRVariant v;
  std::string message;
  const int32_t n = kNoteFields;
  // The valid numbers run from 0 to 17, so 18 is the first one past the end. Hidden columns are
  // allowed in this call, which leaves the range as the ground for the refusal. The accessors have
  // codes of their own, so the number tells which one was called.
  EXPECT_EQ(NativeErrorOf([&] { leaf->GetFieldValue(v, n, true, true); }, &message), 10307);
  EXPECT_NE(message.find("Invalid field number - FieldNo = 18, FieldCount = 18"), std::string::npos) << message;
  EXPECT_EQ(NativeErrorOf([&] { leaf->GetFieldName(-1, false); }), 10306);
  EXPECT_EQ(NativeErrorOf([&] { leaf->GetFieldType(n); }), 10376);
  EXPECT_EQ(NativeErrorOf([&] { leaf->GetFieldSize(n); }), 10377);
  EXPECT_EQ(NativeErrorOf([&] { leaf->GetFieldPrecision(n); }), 10378);
}

TEST_F(Operators, TheFilterAndTheOrderGoToTheBaseTable) {
  auto leaf = Leaf("data");
  std::vector<TKDRSelectListItem> none;
  leaf->SetResultFields(none, false);
  leaf->SetFilter(Condition("Idx >= 3"));
  // A second filter narrows the first one instead of replacing it: together they leave Idx 3 to 9.
  // With this one alone, 1 and 2 would come as well.
  leaf->SetFilter(Condition("Idx <= 9"));
  // The second list names the descending columns among those of the first. The names match the
  // columns without regard to case: "idx" finds Idx.
  leaf->SetIndex("Level;idx", "idx", "");
  ASSERT_TRUE(leaf->LockTables());
  leaf->Execute(true, nullptr, nullptr);
  // Ordered by Level (1 + Idx mod 4), then Idx descending.
  EXPECT_EQ(Rows(*leaf, "Idx"), (std::vector<int32_t>{8, 4, 9, 5, 6, 7, 3}));
  EXPECT_TRUE(leaf->UnlockTables());
}

TEST_F(Operators, DistinctKeepsNonAdjacentDuplicatesOnce) {
  auto leaf = Leaf("data");
  auto items = SelectList("[Level]");
  // By Idx the levels run 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, so equal values lie four rows apart and
  // comparing a row with the one before it would drop none of them.
  leaf->SetResultFields(items, true);
  EXPECT_TRUE(leaf->GetDistinctApplied());
  EXPECT_EQ(leaf->GetDistinctFieldsMap(), std::vector<int32_t>{LinkNo(*leaf, "Level")});
  leaf->Execute(true, nullptr, nullptr);
  EXPECT_EQ(Rows(*leaf, "Level"), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(Operators, ARowLimitIsRefusedOnceDistinctOrAnOrderIsSet) {
  auto plain = Leaf("data");
  // The arguments are the first row and the row count. A first row of -1 means no choice and reads
  // back as 1.
  plain->SetTopRowCount(-1, 3);
  EXPECT_EQ(plain->GetTopRowCount(), 3);
  EXPECT_EQ(plain->GetFirstRowNo(), 1);
  plain->SetTopRowCount(4, 2);
  EXPECT_EQ(plain->GetFirstRowNo(), 4);

  auto ordered = Leaf("data");
  ordered->SetIndex("Idx", "", "");
  // The refusal is silent: no error is raised and the count stays at -1, which means no limit.
  // That differs from 0, which gives no rows.
  ordered->SetTopRowCount(1, 3);
  EXPECT_EQ(ordered->GetTopRowCount(), -1);

  auto distinct = Leaf("data");
  distinct->ApplyDistinct("Level");
  distinct->SetTopRowCount(1, 3);
  EXPECT_EQ(distinct->GetTopRowCount(), -1);
}

TEST_F(Operators, AnUnindexedOrderIsHandedToTheParent) {
  auto leaf = Leaf("data");
  leaf->SetIndex("Name", "Name", "Name");
  std::vector<std::string> fields, ascDesc, caseIns;
  // The order comes out as three lists of equal length, with the name in upper case and a
  // direction and a case flag beside it. The leaf's own lists are emptied, so the order is from
  // here on the parent's to carry out.
  ASSERT_TRUE(leaf->TransferIndexToParentIfNeeded(fields, ascDesc, caseIns));
  EXPECT_EQ(fields, std::vector<std::string>{"NAME"});
  EXPECT_EQ(ascDesc, std::vector<std::string>{"DESC"});
  EXPECT_EQ(caseIns, std::vector<std::string>{"NO_CASE"});
  EXPECT_FALSE(leaf->HasIndexLists());
  // An order an index of the table gives stays with the table.
  auto indexed = Leaf("data");
  indexed->SetIndex("Idx", "", "");
  EXPECT_FALSE(indexed->TransferIndexToParentIfNeeded(fields, ascDesc, caseIns));
  EXPECT_TRUE(indexed->HasIndexLists());
}

TEST_F(Operators, IndexOptionListsGoBothWays) {
  struct Case {
    const char *Fields, *Desc, *CaseIns;
    std::vector<std::string> Names, AscDesc, CaseFlags;
    const char *BackDesc, *BackCaseIns;
  };
  // In the first case names are trimmed and put in upper case, and options are matched by name:
  // "c;a" marks the first and third fields and comes back as "A;C" in field order. In the second
  // the empty middle name keeps its place with the defaults ASC and CASE. In the third there are
  // no fields, so the options have nothing to mark.
  const Case cases[] = {
      {"a; b ;c", "B", "c;a", {"A", "B", "C"}, {"ASC", "DESC", "ASC"}, {"NO_CASE", "CASE", "NO_CASE"}, "B", "A;C"},
      {"x;;y", "", "", {"X", "", "Y"}, {"ASC", "ASC", "ASC"}, {"CASE", "CASE", "CASE"}, "", ""},
      {"", "a", "a", {}, {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names, ascDesc, caseIns;
    TKDRAO::BuildIndexOptionLists(c.Fields, c.Desc, c.CaseIns, names, ascDesc, caseIns);
    EXPECT_EQ(names, c.Names) << c.Fields;
    EXPECT_EQ(ascDesc, c.AscDesc) << c.Fields;
    EXPECT_EQ(caseIns, c.CaseFlags) << c.Fields;
    std::string fields, desc, ins;
    // On the way back only names marked DESC or NO_CASE are written. Fields with the defaults
    // leave no trace, hence the two empty strings of the second case.
    TKDRAO::IndexOptionListsToStrings(names, ascDesc, caseIns, fields, desc, ins);
    EXPECT_EQ(desc, c.BackDesc) << c.Fields;
    EXPECT_EQ(ins, c.BackCaseIns) << c.Fields;
  }
}

TEST_F(Operators, AnAmbiguousNameTakesTheLeftColumnAndQualifiedStarsKeepTheirTable) {
  {
    TPairAO pair(Leaf("data", "a"), Leaf("data", "b"));
    ASSERT_EQ(pair.GetFieldCount(), 2 * kNoteFields);
    // Idx exists as link 0 from the left and link 18 from the right. The unqualified name is not
    // an error and settles on link 0.
    auto items = SelectList("Idx");
    pair.SetResultFields(items, false);
    ASSERT_EQ(pair.GetResultFieldsOrder().size(), 1u);
    const TKDRFieldLink& link = pair.GetFieldLink(pair.GetResultFieldsOrder()[0]);
    // Both leaves read the same table, so the field names are equal and only the link's operator
    // tells the sides apart.
    EXPECT_EQ(link.AO, &pair.Left());
    EXPECT_EQ(link.DisplayName, "Idx");
    // Both children's columns were made visible on the way.
    EXPECT_FALSE(pair.Left().GetFieldLink(0).IsHidden);
    EXPECT_FALSE(pair.Right().GetFieldLink(0).IsHidden);
  }
  {
    TPairAO pair(Leaf("data", "a"), Leaf("data", "b"));
    // The star expands in place to the 18 columns of "a", and the single column of "b" follows,
    // which makes 19 entries.
    auto items = SelectList("a.*, b.Tag");
    pair.SetResultFields(items, false);
    const std::vector<int32_t>& order = pair.GetResultFieldsOrder();
    ASSERT_EQ(order.size(), size_t(kNoteFields + 1));
    for (int32_t k = 0; k < kNoteFields; ++k)
      EXPECT_EQ(pair.GetFieldLink(order[static_cast<size_t>(k)]).AO, &pair.Left());
    EXPECT_EQ(pair.GetFieldLink(order.back()).AO, &pair.Right());
    EXPECT_EQ(pair.GetFieldLink(order.back()).FieldName, "Tag");
  }
}

TEST_F(Operators, ValuesComeThroughTheChildAndTheMissingSideReadsNull) {
  TPairAO pair(Leaf("data"), Leaf("data"));
  std::vector<TKDRSelectListItem> none;
  pair.SetResultFields(none, false);
  pair.Left().Execute(false, nullptr, nullptr);
  pair.Right().Execute(false, nullptr, nullptr);
  pair.Left().First();
  pair.Right().First();
  // The right child stands one row further than the left. Otherwise both Idx values would be equal
  // and a right link read from the left child would go unnoticed.
  pair.Right().Next();
  TKDRVariant left, right;
  pair.GetFieldValue(left, 0, true, false);
  pair.GetFieldValue(right, kNoteFields, true, false);
  EXPECT_FALSE(left.GetIsNull());
  EXPECT_FALSE(right.GetIsNull());
  EXPECT_NE(left.GetAsInteger(), right.GetAsInteger());
  TKDRDataSet* dataset = nullptr;
  // The number goes in as the pair's link number and comes out as the field number in the child's
  // dataset: 18 becomes 0. It has to be set again before the next call.
  int32_t no = kNoteFields;
  ASSERT_TRUE(pair.GetFieldDatsetAndFieldNo(dataset, no));
  EXPECT_EQ(dataset, pair.Right().GetResultDataset());
  EXPECT_EQ(no, 0);

  pair.SetRightNull(true);
  // The right dataset still stands on its second row; the null comes from the flag alone. Nor is a
  // dataset given out for the link below, while link 0 on the left reads on as before.
  pair.GetFieldValue(right, kNoteFields, true, false);
  EXPECT_TRUE(right.GetIsNull());
  no = kNoteFields;
  EXPECT_FALSE(pair.GetFieldDatsetAndFieldNo(dataset, no));
  pair.GetFieldValue(left, 0, true, false);
  EXPECT_FALSE(left.GetIsNull());
}

TEST_F(Operators, RepeatedColumnNamesGetGrowingSuffixes) {
  // Without a right child the links are the 18 columns of the leaf, and the two added below become
  // links 18 and 19, both repeating Idx.
  TPairAO pair(Leaf("data"), nullptr);
  pair.AddFieldLinkFromLeft(0, false);
  pair.AddFieldLinkFromLeft(0, false);
  pair.RefreshFieldLinkNames();
  EXPECT_EQ(pair.GetFieldLink(0).FieldName, "Idx");
  EXPECT_EQ(pair.GetFieldLink(kNoteFields).FieldName, "Idx_1");
  // The new digit is added to the name already tried: Idx and Idx_1 are taken, so a 2 goes behind
  // the latter and gives Idx_12, not Idx_2. The first holder of a name keeps it.
  EXPECT_EQ(pair.GetFieldLink(kNoteFields + 1).FieldName, "Idx_12");
  EXPECT_EQ(pair.GetFieldLink(1).FieldName, "Level");
}

}  // namespace
}  // namespace kdr

namespace kdr {
namespace {

// Adds operators that copy their rows. The leaf below them reads in a fixed index order, so that
// tests of row limits and copied rows know which rows come first.
struct Materialized : Operators {
  // The leaf over "data" in the order of "Primary", its select list List.
  std::unique_ptr<TKDRAO> OrderedLeaf(const std::string& List) {
    std::unique_ptr<TKDRTable> table;
    std::unique_ptr<TKDRDatabase> database;
    TKDRSQLCommand::OpenExternalTable(&Query, "", "data", "", false, table, database);
    Databases.push_back(std::move(database));
    // The index is chosen while the table is still at hand; after the next line it belongs to the
    // leaf.
    table->SetIndexName("Primary");
    auto leaf = std::make_unique<TKDRAOTable>("data", "", nullptr, std::move(table));
    auto items = SelectList(List);
    leaf->SetResultFields(items, false);
    return leaf;
  }
  // Asks through a table object of its own, so the answer does not depend on the operator that
  // made the table or on its still being alive.
  bool TemporaryTableExists(const std::string& Name) {
    TKDRTable probe;
    probe.SetTemporary(true);
    probe.SetTableName(Name);
    return probe.GetExists();
  }
};

TEST_F(Materialized, ATableExpressionCopiesItsRowsIntoATemporaryTableThatGoesWithIt) {
  std::string name;
  {
    TKDRAOTableExpr expr(OrderedLeaf("Idx, Name AS Title"));
    std::vector<TKDRSelectListItem> none;
    expr.SetResultFields(none, false);
    expr.Execute(true, nullptr, nullptr);
    ASSERT_TRUE(expr.GetIsMaterialized());
    TKDRTable& result = *expr.GetResultDataset();
    // The name is copied because the result table is gone after the block, where the last check
    // needs it.
    name = result.GetTableName();
    EXPECT_EQ(name.rfind("TEMPORARY_TABLE_{", 0), 0u) << name;
    EXPECT_TRUE(result.GetTemporary());
    EXPECT_EQ(result.GetRecordCount(), 10);
    ASSERT_EQ(result.GetFields().GetCount(), 2);
    EXPECT_EQ(result.GetFields().GetField(1)->GetFieldName(), "Title");
    EXPECT_EQ(Rows(expr, "Idx"), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Rows left the table at its end. Both the field read and the link read below take the current
    // row, so it has to go back to the first.
    result.First();
    EXPECT_EQ(result.FieldByName("Title")->GetAsString(), "Note 1");
    // The links read from the result table now.
    TKDRVariant v;
    expr.GetFieldValue(v, 0, true, false);
    EXPECT_EQ(v.GetAsInteger(), 1);
    EXPECT_TRUE(TemporaryTableExists(name));
  }
  EXPECT_FALSE(TemporaryTableExists(name));
}

TEST_F(Materialized, TopAndFirstRowLimitTheCopy) {
  struct Case {
    int32_t First, Top;
    std::vector<int32_t> Rows;
  };
  // A limit gives the rows First to First + Top - 1, cut at the end of the data: {9, 5} would
  // reach 13 but stops at 10. For {4, 3}, skipping three rows in both operators would give 7, 8, 9
  // instead of 4, 5, 6.
  const Case cases[] = {
      {-1, 0, {}},
      {-1, 3, {1, 2, 3}},
      {3, 2, {3, 4}},
      // Through a table-expression operator the first rows are skipped once.
      {4, 3, {4, 5, 6}},
      {9, 5, {9, 10}},
  };
  for (const Case& c : cases) {
    TKDRAOSQLTopRowCount top(std::make_unique<TKDRAOTableExpr>(OrderedLeaf("Idx")));
    std::vector<TKDRSelectListItem> none;
    top.SetResultFields(none, false);
    // The limit is set on the upper operator before Execute, since it governs which rows are
    // copied.
    top.SetTopRowCount(c.First, c.Top);
    top.Execute(true, nullptr, nullptr);
    EXPECT_EQ(Rows(top, "Idx"), c.Rows) << c.First << ", " << c.Top;
  }
}

TEST_F(Materialized, DistinctKeepsNonAdjacentDuplicatesOnceInTheResultTable) {
  TKDRAOTableExpr expr(OrderedLeaf("[Level]"));
  std::vector<TKDRSelectListItem> none;
  expr.SetResultFields(none, true);
  ASSERT_TRUE(expr.GetDistinctApplied());
  expr.Execute(true, nullptr, nullptr);
  std::vector<int32_t> levels = Rows(expr, "Level");
  // Sorted because the test is about which values are kept, not about the order in which the
  // result table gives them.
  std::sort(levels.begin(), levels.end());
  EXPECT_EQ(levels, (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(Materialized, AnIntoTargetFilledByTheRootStaysAfterTheTree) {
  {
    TKDRAOTableExpr expr(OrderedLeaf("Idx, Name"));
    auto items = SelectList("Idx");
    expr.SetResultFields(items, false);
    expr.SetResultTable(false, true, "copy", "Notes");
    // The first argument marks the root of the tree. It decides whether the named target is filled
    // as a lasting table; the same settings with false further down end in a temporary one.
    expr.Execute(true, nullptr, nullptr);
    EXPECT_EQ(expr.GetResultDataset()->GetTableName(), "copy");
    EXPECT_FALSE(expr.GetResultDataset()->GetTemporary());
  }
  // The operators are destroyed by now. Opening the table by name in the base shows that it
  // outlived them with its ten rows.
  TKDRTable copy;
  copy.SetDatabaseName("Notes");
  copy.SetTableName("copy");
  copy.Open();
  EXPECT_EQ(copy.GetRecordCount(), 10);
  // Below the root the target is a temporary table all the same.
  TKDRAOTableExpr inner(OrderedLeaf("Idx"));
  std::vector<TKDRSelectListItem> none;
  inner.SetResultFields(none, false);
  inner.SetResultTable(false, true, "other", "Notes");
  inner.Execute(false, nullptr, nullptr);
  EXPECT_TRUE(inner.GetResultDataset()->GetTemporary());
}

TEST_F(Materialized, AnOrderWithoutAnIndexIsBuiltOnTheResultTable) {
  auto leaf = Leaf("data");
  auto items = SelectList("Idx, Name");
  leaf->SetResultFields(items, false);
  // No index of the table gives this order, so the leaf hands it up and the operator above sorts
  // its copy. Name is in the select list, so the result table has the column to sort by.
  leaf->SetIndex("Name", "Name", "");
  TKDRAOTableExpr expr(std::move(leaf));
  std::vector<TKDRSelectListItem> none;
  expr.SetResultFields(none, false);
  expr.Execute(true, nullptr, nullptr);
  // Names descending as text: "Note 9" .. "Note 2", "Note 10", "Note 1".
  EXPECT_EQ(Rows(expr, "Idx"), (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 10, 1}));
}

}  // namespace
}  // namespace kdr

namespace kdr {
namespace {

// A table-expression operator whose column HiddenNo is hidden by the test,
// at once (Hide) or once the copy into the result table begins.
class THidingExpr : public TKDRAOTableExpr {
public:
  using TKDRAOTableExpr::TKDRAOTableExpr;
  // Changes the link and leaves the result order as it is, so the operator still counts the column
  // among its results. A number out of range throws.
  void Hide(int32_t FieldNo) { FFieldLinks.at(static_cast<size_t>(FieldNo)).IsHidden = true; }
  // The column is hidden before the inherited step runs, so that step already meets the hidden
  // link.
  void InternalFirst() override {
    if (HideWhenCopying >= 0) Hide(HideWhenCopying);
    TKDRAOTableExpr::InternalFirst();
  }
  // A link number, or -1 to hide nothing when the copy begins.
  int32_t HideWhenCopying = -1;
};

// Fixture for small tables "t" made by the tests. Its Rows gives a row as text with the values
// joined by "|", unlike the integer lists above.
struct ResultColumns : testutil::TOperatorFixture {
  // The leaf over "t" with the select list List.
  std::unique_ptr<TKDRAOTable> LeafOf(const std::string& List) {
    auto leaf = Leaf("t");
    std::vector<TKDRSelectListItem> items = std::move(Parse("SELECT " + List + " FROM t").SelectList);
    leaf->SetResultFields(items, false);
    return leaf;
  }
  std::vector<TKDRSelectListItem> Items(const std::string& List) {
    return std::move(Parse("SELECT " + List + " FROM t").SelectList);
  }
  static TKDRAdvancedFieldType TypeOf(TKDRAO& AO, const std::string& Column) {
    const TKDRAdvFieldDef* def = AO.GetResultDataset()->GetAdvFieldDefs().Find(Column);
    EXPECT_NE(def, nullptr) << Column;
    // A missing column fails the check above, and aftUnknown then lets the test go on without
    // dereferencing null.
    return def ? def->GetDataType() : aftUnknown;
  }
};

TEST_F(ResultColumns, AutoincrementColumnsComeOutAsPlainIntegers) {
  {
    TKDRTable t;
    t.SetDatabaseName("Notes");
    t.SetTableName("t");
    t.GetAdvFieldDefs().Add("Id", aftAutoInc);
    t.GetAdvFieldDefs().Add("Big", aftAutoIncLargeint);
    t.GetAdvFieldDefs().Add("Val", aftInteger);
    t.CreateTable();
    t.Open();
    for (int32_t i = 0; i < 3; ++i) {
      // Id and Big are not set here: the table numbers them itself, 1 to 3 in both.
      t.Insert();
      t.FieldByName("Val")->SetAsInteger(i);
      t.Post();
    }
  }
  // With a select list only the plain autoincrement type becomes an integer.
  TKDRAOTableExpr listed(LeafOf("Id, Big"));
  auto items = Items("Id, Big");
  listed.SetResultFields(items, false);
  listed.Execute(true, nullptr, nullptr);
  EXPECT_EQ(TypeOf(listed, "Id"), aftInteger);
  EXPECT_EQ(TypeOf(listed, "Big"), aftAutoIncLargeint);
  EXPECT_EQ(Rows(listed), (std::vector<std::string>{"1|1", "2|2", "3|3"}));
  // Without one every autoincrement type becomes the plain type of its width.
  TKDRAOTableExpr all(LeafOf("Id, Big"));
  all.Execute(true, nullptr, nullptr);
  EXPECT_EQ(TypeOf(all, "Id"), aftInteger);
  EXPECT_EQ(TypeOf(all, "Big"), aftLargeint);
  EXPECT_EQ(Rows(all), (std::vector<std::string>{"1|1", "2|2", "3|3"}));
}

TEST_F(ResultColumns, AResultColumnThatIsHiddenIsRefused) {
  MakeTable("t", {1, 2});
  std::string message;
  {
    THidingExpr expr(LeafOf("Id, Val"));
    auto items = Items("Val");
    expr.SetResultFields(items, false);
    // The result order holds link 1, since Val follows Id, and the message reports that number.
    // Hidden this early, the column is refused before a row is copied.
    expr.Hide(expr.GetResultFieldsOrder().at(0));
    EXPECT_EQ(NativeErrorOf([&] { expr.Execute(true, nullptr, nullptr); }, &message), 10312);
    EXPECT_NE(message.find("Cannot access hidden field: table name = , field name = Val, display name = Val, "
                           "FieldNo = 1"),
              std::string::npos)
        << message;
  }
  // Hidden after the result table was made: the root's rebinding refuses it.
  THidingExpr expr(LeafOf("Id, Val"));
  auto items = Items("Val");
  expr.SetResultFields(items, false);
  // With the hiding put off until the copy begins, the making of the result table still finds the
  // column visible. The refusal therefore comes from a later check with another code, 10314
  // instead of 10312.
  expr.HideWhenCopying = expr.GetResultFieldsOrder().at(0);
  EXPECT_EQ(NativeErrorOf([&] { expr.Execute(true, nullptr, nullptr); }, &message), 10314);
  EXPECT_NE(message.find("field name = Val"), std::string::npos) << message;
}

}  // namespace
}  // namespace kdr
