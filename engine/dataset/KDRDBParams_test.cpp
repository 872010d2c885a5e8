// Parameters: the scan for colon references and the typed values.
#include "engine/dataset/KDRDBParams.h"

#include <gtest/gtest.h>

#include "engine/dataset/KDRDBTestDataSet.h"

namespace {

using namespace plat;

// Each case is parsed twice: with true ParseSQL also creates the parameters, with false it only
// rewrites the text. The cases fix the rules of the scan: a doubled colon becomes a single one and
// names nothing, quoted text is copied untouched, and a quoted name may hold a space.
TEST(Params, ParseSqlFindsColonReferencesOutsideQuotes) {
  struct Case {
    const char* Sql;
    const char* Text;
    // In order of appearance and with repeats: ":v" used twice gives two parameters named "v".
    std::vector<std::string> Names;
  } Cases[] = {
      {"select * from t where a = :a", "select * from t where a = ?", {"a"}},
      {"where a=:x and b=:y)", "where a=? and b=?)", {"x", "y"}},
      {"values(:p1,:p2;:p3\n:p4\r:p5 )", "values(?,?;?\n?\r? )", {"p1", "p2", "p3", "p4", "p5"}},
      {"copy to 'c:\\notes.vqx'", "copy to 'c:\\notes.vqx'", {}},
      {"password \"pa:ss\" and `t:x`", "password \"pa:ss\" and `t:x`", {}},
      {"select 'it''s :no' , :yes", "select 'it''s :no' , ?", {"yes"}},
      {"time 10::30", "time 10:30", {}},
      {"a = :v or b = :v", "a = ? or b = ?", {"v", "v"}},
      {"x = :\"my name\" + 1", "x = ? + 1", {"my name"}},
      {":a", "?", {"a"}},
  };
  for (const Case& c : Cases) {
    TParams P;
    EXPECT_EQ(P.ParseSQL(c.Sql, true), c.Text) << c.Sql;
    std::vector<std::string> Names;
    for (int32_t i = 0; i < P.GetCount(); ++i) Names.push_back(P[i].Name);
    EXPECT_EQ(Names, c.Names) << c.Sql;
    TParams None;
    EXPECT_EQ(None.ParseSQL(c.Sql, false), c.Text);
    EXPECT_EQ(None.GetCount(), 0);
  }
}

// A parameter created as ftUnknown takes its type from the value it is given, and a later value of
// another kind changes that type again.
TEST(Params, ValuesSetTheTypeAndBound) {
  TParams P;
  TParam& a = P.CreateParam(ftUnknown, "A", TParamType::ptInput);
  EXPECT_TRUE(a.IsNull());
  EXPECT_FALSE(a.Bound);
  a.SetAsInteger(5);
  EXPECT_EQ(a.DataType, ftInteger);
  EXPECT_TRUE(a.Bound);
  EXPECT_EQ(a.GetAsString(), "5");
  a.SetAsString("x");
  EXPECT_EQ(a.DataType, ftString);
  // The text "x" is no number, so reading it as an integer raises instead of giving 0.
  EXPECT_THROW(a.GetAsInteger(), Exception);
  TParam& b = P.CreateParam(ftUnknown, "B", TParamType::ptInput);
  b.SetValue(Variant::FromDouble(1.5));
  EXPECT_EQ(b.DataType, ftFloat);
  b.SetAsBlob({0, 1, 2});
  EXPECT_EQ(b.GetAsBlob(), (TBytes{0, 1, 2}));
  // Names are found without regard to case, and the address shows that the stored object itself
  // comes back.
  EXPECT_EQ(&P.ParamByName("b"), &b);
  EXPECT_THROW(P.ParamByName("c"), EDatabaseError);
  EXPECT_EQ(P.GetParamNames(), "A;B");
}

// Only the value moves over: b brings its 2 along, while the new list keeps its own spelling "B"
// and c, unknown to the old list, stays null.
TEST(Params, AssignValuesKeepsValuesOfNamesThatRemain) {
  TParams Old, New;
  Old.ParseSQL("a = :a and b = :b", true);
  Old.ParamByName("a").SetAsInteger(1);
  Old.ParamByName("b").SetAsInteger(2);
  New.ParseSQL("b = :B and c = :c", true);
  New.AssignValues(Old);
  EXPECT_EQ(New.ParamByName("b").GetAsInteger(), 2);
  EXPECT_EQ(New[0].Name, "B");
  EXPECT_TRUE(New.ParamByName("c").IsNull());
  TParams Copy;
  Copy.Assign(New);
  EXPECT_TRUE(Copy.IsEqual(New));
  Copy[0].SetAsInteger(3);
  EXPECT_FALSE(Copy.IsEqual(New));
}

TEST(Params, AssignFieldTakesTypeAndValueOfAField) {
  plat::testing::TVectorDataSet ds;
  // The columns come before AddRow, which sizes the row by them.
  ds.Columns().Add("N", ftInteger);
  ds.Columns().Add("M", ftMemo);
  ds.AddRow({Variant::FromInteger(9), Variant::FromAnsi("memo"_ansi)});
  ds.Open();
  TParam p;
  p.AssignField(*ds.FieldByName("N"));
  EXPECT_EQ(p.DataType, ftInteger);
  EXPECT_EQ(p.GetAsInteger(), 9);
  EXPECT_TRUE(p.Bound);
  // A second assignment replaces the type and the value left by the first.
  p.AssignField(*ds.FieldByName("M"));
  EXPECT_EQ(p.DataType, ftMemo);
  EXPECT_EQ(AnsiToUtf8(p.GetAsMemo()), "memo");
}

}  // namespace
