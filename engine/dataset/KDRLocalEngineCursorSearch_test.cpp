// Tests of the local cursor's filters, Locate and single-field matches on
// disk tables: the records a filter text leaves visible, a filter text that
// does not parse or names no field, Locate by an indexed field (which reads
// only its key range), by a field without an index (the first match in the
// order of the active index), by several fields, by null, date and text keys,
// and what a failed search leaves; also a computed DEFAULT on a new record.
#include "engine/dataset/KDRLocalEngineCursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDefinitionConverters.h"
#include "engine/dataset/KDRLocalEngineFileTest.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/foundation/KDRDateFormat.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/query/KDRExpressions.h"
#include "platform/DateTime.h"
#include "platform/WideText.h"

namespace kdr {
namespace {

using localtest::RaisedCode;
using localtest::TFileSession;
using localtest::TTableCursor;

constexpr int32_t IdxField = 0, OwnerField = 1, NameField = 2, DateField = 3;

// An attachment: Idx, Owner (absent for null), FName (absent for null), Date.
struct TRow {
  int32_t Idx;
  const int32_t* Owner;
  const char16_t* Name;
  int32_t Date = 0;
};

struct CursorSearch : localtest::TLocalFileTest {
  void SetUp() override {
    TLocalFileTest::SetUp();
    TKDRFieldDefs fields;
    localtest::AddFieldDef(fields, "Idx", aftInteger);
    localtest::AddFieldDef(fields, "Owner", aftInteger);
    localtest::AddFieldDef(fields, "FName", aftWideString, 50);
    localtest::AddFieldDef(fields, "Date", aftDate);
    TKDRIndexDefs indexes;
    localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
    TKDRConstraintDefs constraints;
    KDRAddConstraintDefFromIndexDef(*indexes.GetIndexDef(0), constraints);
    TTableCursor(session.get(), "attach").CreateTable(&fields, &indexes, &constraints);
  }
  static void Insert(TTableCursor& c, const TRow& Row) {
    c.NewRecord();
    c.SetInt(IdxField, Row.Idx);
    if (Row.Owner) c.SetInt(OwnerField, *Row.Owner);
    if (Row.Name) c.SetWide(NameField, Row.Name);
    if (Row.Date) c.SetInt(DateField, Row.Date);
    ASSERT_TRUE(c.Post(true)) << c.FErrorCode;
  }
  // Opens the cursor on "attach" with index "Primary" active.
  static void OpenByPrimary(TTableCursor& c) {
    c.Open();
    c.UseIndex("Primary");
  }
  // The Idx of the current record after a search that found one.
  static int32_t FoundIdx(TTableCursor& c) {
    EXPECT_EQ(c.Fetch(grmCurrent), grrOK);
    return c.GetInt(IdxField);
  }
};

const int32_t Ten = 10, Twenty = 20, Seven = 7;

// The rows of the filter cases: two spellings of one name, a record of nulls.
void InsertFilterRows(TTableCursor& c) {
  CursorSearch::Insert(c, {1, &Ten, u"abc"});
  CursorSearch::Insert(c, {2, &Ten, u"ABC"});
  CursorSearch::Insert(c, {3, nullptr, nullptr});
  CursorSearch::Insert(c, {4, &Twenty, u"b"});
}

TEST_F(CursorSearch, AFilterTextLeavesTheRecordsItHoldsFor) {
  TTableCursor c(session.get(), "attach");
  OpenByPrimary(c);
  InsertFilterRows(c);
  struct TCase {
    const char* Filter;
    bool CaseInsensitive;
    std::vector<int32_t> Visible;
  };
  const TCase cases[] = {
      {"Owner = 10", false, {1, 2}},
      {"FName = 'abc'", false, {1}},
      {"FName = 'abc'", true, {1, 2}},
      {"FName LIKE 'a%'", false, {1}},
      {"FName LIKE 'a%'", true, {1, 2}},
      {"Owner IN (20, 30)", false, {4}},
      {"Owner IS NULL", false, {3}},
      {"FName IS NOT NULL AND Owner = 10", false, {1, 2}},
      // a null text differs from 'abc'; a null number is not unequal to 10
      {"FName <> 'abc'", false, {2, 3, 4}},
      {"Owner <> 10", false, {4}},
      {"FName = ''", false, {3}},
      {"Idx > 3 OR FName = 'abc'", false, {1, 4}},
      {"NOT (Owner = 10)", false, {3, 4}},
  };
  for (const TCase& k : cases) {
    c.ActivateFilters(k.Filter, k.CaseInsensitive, false);
    EXPECT_EQ(c.AllInts(IdxField), k.Visible) << k.Filter << (k.CaseInsensitive ? " ignoring case" : "");
  }
  c.DeactivateFilters();
  EXPECT_EQ(c.AllInts(IdxField), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(CursorSearch, AFilterThatFailsLeavesTheFilterInForce) {
  TTableCursor c(session.get(), "attach");
  OpenByPrimary(c);
  InsertFilterRows(c);
  c.ActivateFilters("Owner = 10", false, false);
  std::string message;
  try {
    c.ActivateFilters("Owner = 10 AND (Idx >", false, false);
    ADD_FAILURE() << "the text parsed";
  } catch (const EKDRException& e) {
    message = e.what();
  }
  EXPECT_NE(message.find("line 1, column"), std::string::npos) << message;
  EXPECT_EQ(c.AllInts(IdxField), (std::vector<int32_t>{1, 2}));
  // a field the table does not have
  EXPECT_EQ(RaisedCode([&] { c.ActivateFilters("Bytes = 1", false, false); }), 30115);
  EXPECT_EQ(c.AllInts(IdxField), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(RaisedCode([&] { c.ActivateFilters("  ", false, false); }), 30119);
  EXPECT_EQ(c.AllInts(IdxField), (std::vector<int32_t>{1, 2}));
}

// A field without an index is searched in the order of the active index,
// or of the records' places without one; a filter in force hides records
// from the search as from reading.
TEST_F(CursorSearch, LocateFindsTheFirstMatchInTheCursorsOrder) {
  TTableCursor c(session.get(), "attach");
  c.Open();
  for (const TRow& row : {TRow{5, &Ten, u"e"}, TRow{3, &Seven, u"c"}, TRow{1, &Ten, u"a"}, TRow{4, &Seven, u"d"},
                          TRow{2, &Seven, u"b"}})
    Insert(c, row);
  ASSERT_TRUE(c.Locate("Owner", plat::Variant::FromInteger(7), false, false));
  EXPECT_EQ(FoundIdx(c), 3);
  c.UseIndex("Primary");
  ASSERT_TRUE(c.Locate("Owner", plat::Variant::FromInteger(7), false, false));
  EXPECT_EQ(FoundIdx(c), 2);
  c.ActivateFilters("Idx > 2", false, false);
  ASSERT_TRUE(c.Locate("Owner", plat::Variant::FromInteger(7), false, false));
  EXPECT_EQ(FoundIdx(c), 3);
  EXPECT_FALSE(c.Locate("Idx", plat::Variant::FromInteger(1), false, false));
}

TEST_F(CursorSearch, LocateBySeveralFieldsNullDateAndTextKeys) {
  const plat::TDateTime day = 45000;  // 2023-03-15
  TTableCursor c(session.get(), "attach");
  OpenByPrimary(c);
  Insert(c, {1, &Ten, u"Report.TXT", DateTimeToKDRDate(day)});
  Insert(c, {2, &Twenty, u"report.txt", DateTimeToKDRDate(day + 1)});
  Insert(c, {3, nullptr, nullptr});
  Insert(c, {4, &Twenty, u"notes", DateTimeToKDRDate(day)});
  struct TCase {
    const char* Name;
    const char* Fields;
    plat::Variant Values;
    bool CaseInsensitive, PartialKey;
    int32_t Found;  // 0: none
  };
  using V = plat::Variant;
  const TCase cases[] = {
      {"two fields", "Owner;Idx", plat::VarArrayOf({V::FromInteger(20), V::FromInteger(4)}), false, false, 4},
      {"two fields, no such pair", "Owner;Idx", plat::VarArrayOf({V::FromInteger(10), V::FromInteger(4)}), false,
       false, 0},
      {"null key", "Owner", V::Null(), false, false, 3},
      {"a day number on a date field", "Date", V::FromDouble(day + 1), false, false, 2},
      {"an integer day on a date field", "Date", V::FromInteger(45000), false, false, 1},
      {"exact text", "FName", V::FromUString(u"report.txt"), false, false, 2},
      {"text ignoring case", "FName", V::FromUString(u"REPORT.TXT"), true, false, 1},
      {"text of another case", "FName", V::FromUString(u"REPORT.TXT"), false, false, 0},
      {"a partial key", "FName", V::FromUString(u"no"), false, true, 4},
      {"a partial key off", "FName", V::FromUString(u"no"), false, false, 0},
  };
  for (const TCase& k : cases) {
    c.InternalFirst();
    const bool found = c.Locate(k.Fields, k.Values, k.CaseInsensitive, k.PartialKey);
    ASSERT_EQ(found, k.Found != 0) << k.Name;
    if (found) {
      EXPECT_EQ(FoundIdx(c), k.Found) << k.Name;
    }
  }
  EXPECT_EQ(RaisedCode([&] {
              c.Locate("Owner;Idx", V::FromInteger(2), false, false);
            }),
            30112);
  EXPECT_EQ(RaisedCode([&] { c.Locate("Size", V::FromInteger(2), false, false); }), 30115);
}

TEST_F(CursorSearch, ASearchThatFindsNothingLeavesTheCurrentRecord) {
  TTableCursor c(session.get(), "attach");
  OpenByPrimary(c);
  for (int32_t i = 1; i <= 4; ++i) Insert(c, {i, &Ten, u"x"});
  c.GoToRecNo(2);
  const TKDRPageItemID current = c.CurrentRecordID;
  EXPECT_FALSE(c.Locate("Idx", plat::Variant::FromInteger(9), false, false));
  EXPECT_FALSE(c.Locate("Owner", plat::Variant::FromInteger(9), false, false));
  TKDRVariant value;
  value.SetAsInteger(10);
  EXPECT_FALSE(c.IsAnyRecordMatchCondition("Owner", doGT, value));
  EXPECT_EQ(c.CurrentRecordID, current);
  EXPECT_EQ(c.GetInt(IdxField), 2);
  EXPECT_EQ(c.Fetch(grmNext), grrOK);
  EXPECT_EQ(c.GetInt(IdxField), 3);
}

// The match compares in two-valued logic, where a null field sorts below
// every value.
TEST_F(CursorSearch, ASingleFieldMatchFindsAnyRecordThatHolds) {
  TTableCursor c(session.get(), "attach");
  OpenByPrimary(c);
  InsertFilterRows(c);
  struct TCase {
    TKDRDataOperator Operator;
    int32_t Value;
    int32_t Found;  // 0: none
  };
  for (const TCase& k : {TCase{doEQ, 20, 4}, TCase{doGT, 10, 4}, TCase{doGE, 10, 1}, TCase{doLT, 5, 3},
                         TCase{doGT, 20, 0}, TCase{doNE, 10, 3}}) {
    TKDRVariant value;
    value.SetAsInteger(k.Value);
    c.InternalFirst();
    const bool found = c.IsAnyRecordMatchCondition("Owner", k.Operator, value);
    ASSERT_EQ(found, k.Found != 0) << int(k.Operator) << " " << k.Value;
    if (found) {
      EXPECT_EQ(FoundIdx(c), k.Found);
    }
  }
}

TEST_F(CursorSearch, AClosedCursorHasNothingToSearch) {
  TTableCursor c(session.get(), "attach");
  EXPECT_EQ(RaisedCode([&] { c.Locate("Idx", plat::Variant::FromInteger(1), false, false); }), 20151);
  TKDRVariant value;
  value.SetAsInteger(1);
  EXPECT_EQ(RaisedCode([&] { c.IsAnyRecordMatchCondition("Idx", doEQ, value); }), 20151);
}

// Locate by Idx takes its key range from index "Primary": with the table's
// first record page damaged, the search for a record on a later page never
// reads it, while a search by Owner, which has no index, reads the records
// from the first and meets the damage.
TEST_F(CursorSearch, LocateByAnIndexedFieldReadsOnlyItsKeyRange) {
  constexpr int32_t Count = 120;
  {
    TTableCursor c(session.get(), "attach");
    OpenByPrimary(c);
    for (int32_t i = 1; i <= Count; ++i) Insert(c, {i, &Ten, u"an attachment of some length"});
    c.GoToRecNo(1);
    ASSERT_TRUE(c.Locate("Idx", plat::Variant::FromInteger(Count), false, false));
    EXPECT_EQ(FoundIdx(c), Count);
  }
  DamageFirstRecordPage("attach");
  TTableCursor c(session.get(), "attach");
  OpenByPrimary(c);
  ASSERT_TRUE(c.Locate("Idx", plat::Variant::FromInteger(Count), false, false));
  EXPECT_EQ(FoundIdx(c), Count);
  c.ActivateFilters("Idx >= 100", false, false);
  std::vector<int32_t> tail = c.AllInts(IdxField);
  ASSERT_EQ(tail.size(), 21u);
  EXPECT_EQ(tail.front(), 100);
  c.DeactivateFilters();
  EXPECT_NE(RaisedCode([&] { c.Locate("Owner", plat::Variant::FromInteger(11), false, false); }), 0);
}

// The engine's start installs the expression layer, so a DEFAULT text that
// names a date function is evaluated for every new record.
TEST_F(CursorSearch, ADefaultOfTheCurrentDateFillsANewRecordWithToday) {
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Idx", aftInteger);
  TKDRFieldDef* made = localtest::AddFieldDef(fields, "Made", aftDate);
  made->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("CURRENT_DATE"));
  TKDRFieldDef* size = localtest::AddFieldDef(fields, "Size", aftInteger);
  size->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("12"));
  TTableCursor(session.get(), "dated").CreateTable(&fields, nullptr, nullptr);
  TTableCursor c(session.get(), "dated");
  c.Open();
  const int32_t before = DateTimeToKDRDate(plat::Now());
  c.NewRecord();
  const int32_t after = DateTimeToKDRDate(plat::Now());
  const int32_t today = c.GetInt(1);
  EXPECT_TRUE(today == before || today == after) << today;
  EXPECT_EQ(c.GetInt(2), 12);
}

}  // namespace
}  // namespace kdr
