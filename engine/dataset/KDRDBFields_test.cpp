// Field objects over a one-record dataset: typed accessors of every field
// class, native forms, nulls, conversion and range errors, and the field list's
// lookup by name.
#include "engine/dataset/KDRDBFields.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/dataset/KDRDBTestDataSet.h"
#include "platform/WideText.h"

namespace {

using namespace plat;
using plat::testing::TVectorDataSet;

// One empty record in insert state with a column of every type the engine maps.
class FieldsTest : public ::testing::Test {
protected:
  // Columns are added before Open and Append leaves the dataset in insert state, so each test
  // starts with one writable record. The short names are the keys that F() looks up.
  void SetUp() override {
    const struct {
      const char* Name;
      TFieldType Type;
      int32_t Size;
    } Cols[] = {{"S", ftString, 10},   {"FC", ftFixedChar, 4}, {"W", ftWideString, 5}, {"SI", ftSmallint, 0},
                {"I", ftInteger, 0},   {"L", ftLargeint, 0},   {"WD", ftWord, 0},      {"AI", ftAutoInc, 0},
                {"B", ftBoolean, 0},   {"F", ftFloat, 0},      {"C", ftCurrency, 0},   {"BCD", ftBCD, 0},
                {"D", ftDate, 0},      {"T", ftTime, 0},       {"DT", ftDateTime, 0},  {"TS", ftTimeStamp, 0},
                {"BY", ftBytes, 4},    {"VB", ftVarBytes, 6},  {"G", ftGuid, 38},      {"BL", ftBlob, 0},
                {"M", ftMemo, 0},      {"WM", ftWideMemo, 0},  {"GR", ftGraphic, 0}};
    for (const auto& c : Cols) ds.Columns().Add(c.Name, c.Type, c.Size);
    ds.Open();
    ds.Append();
  }
  TField& F(const char* Name) { return *ds.FieldByName(Name); }

  TVectorDataSet ds;
};

// Expected sizes follow the type. Narrow text takes one byte more than its declared size (10 gives
// 11), wide text takes two bytes for each character plus one extra (5 gives 12), and ftVarBytes
// takes two bytes beyond its data (6 gives 8). ftBytes takes exactly its size, and the BLOB types
// report 0.
TEST_F(FieldsTest, EveryMappedTypeHasAFieldClassWithItsNativeSize) {
  const struct {
    TFieldType Type;
    int32_t Size, DataSize;
  } Cases[] = {{ftString, 10, 11},  {ftFixedChar, 4, 5}, {ftWideString, 5, 12}, {ftSmallint, 0, 2},
               {ftInteger, 0, 4},   {ftLargeint, 0, 8},  {ftWord, 0, 2},        {ftAutoInc, 0, 4},
               {ftBoolean, 0, 2},   {ftFloat, 0, 8},     {ftCurrency, 0, 8},    {ftBCD, 0, 8},
               {ftDate, 0, 4},      {ftTime, 0, 4},      {ftDateTime, 0, 8},    {ftTimeStamp, 0, 16},
               {ftBytes, 4, 4},     {ftVarBytes, 6, 8},  {ftGuid, 38, 39},      {ftBlob, 0, 0},
               {ftMemo, 0, 0},      {ftWideMemo, 0, 0},  {ftGraphic, 0, 0},     {ftFmtMemo, 0, 0},
               {ftParadoxOle, 0, 0}, {ftDBaseOle, 0, 0}, {ftTypedBinary, 0, 0}, {ftOraBlob, 0, 0},
               {ftOraClob, 0, 0}};
  for (const auto& c : Cases) {
    // The definition stands alone instead of coming from the fixture's dataset, so types without a
    // column there, such as ftFmtMemo or ftOraClob, are covered as well.
    TFieldDef d("X", c.Type, c.Size, false);
    std::unique_ptr<TField> f = d.CreateField();
    EXPECT_EQ(f->GetDataType(), c.Type) << FieldTypeName(c.Type);
    EXPECT_EQ(f->GetDataSize(), c.DataSize) << FieldTypeName(c.Type);
  }
  EXPECT_FALSE(HasFieldClass(ftCursor));
  // A type without a field class makes CreateField throw; callers don't get a null pointer back.
  EXPECT_THROW(TFieldDef("X", ftADT, 0, false).CreateField(), EDatabaseError);
}

TEST_F(FieldsTest, NewRecordFieldsAreNullAndReadAsZero) {
  for (int32_t i = 0; i < ds.GetFieldCount(); ++i) {
    TField* f = ds.GetFields()[i];
    EXPECT_TRUE(f->IsNull()) << f->GetFieldName();
    EXPECT_TRUE(f->GetAsVariant().IsNull()) << f->GetFieldName();
  }
  // Reading a null field doesn't throw but gives the zero value of the accessor's type. Code that
  // must tell a stored 0 from null has to ask IsNull first.
  EXPECT_EQ(F("S").GetAsString(), "");
  EXPECT_EQ(F("I").GetAsInteger(), 0);
  EXPECT_EQ(F("F").GetAsFloat(), 0.0);
  EXPECT_FALSE(F("B").GetAsBoolean());
}

// All fields are written before the first one is read back, so a write that spilled into another
// field's storage would show up as a wrong value.
TEST_F(FieldsTest, ValuesRoundTripThroughTheirAccessors) {
  F("S").SetAsString("hello");
  F("FC").SetAsString("toolong");
  // The size of a wide field counts characters, not bytes: of the seven written here the first
  // five remain.
  F("W").SetAsWideString(u"\u0416abcdef");
  // -32768 is the lowest value a 16-bit signed field holds, and 65535 below is the highest for
  // ftWord.
  F("SI").SetAsInteger(-32768);
  F("I").SetAsString("123456");
  F("L").SetAsLargeInt(INT64_C(-9000000000000));
  F("WD").SetAsInteger(65535);
  F("B").SetAsString("true");
  F("F").SetAsFloat(2.5);
  // Scaled currency counts ten-thousandths, so 12345 is 1.2345. The BCD field gets the same amount
  // as a float and must read back as the same currency value.
  F("C").SetAsCurrency(Currency::FromScaled(12345));
  F("BCD").SetAsFloat(1.2345);
  F("D").SetAsDateTime(EncodeDate(2026, 12, 19) + 0.75);
  F("T").SetAsDateTime(EncodeTime(13, 14, 15, 16));
  // Dates before 30 December 1899 are negative numbers whose time of day is the size of the
  // fraction, so subtracting 0.25 here means 06:00 on that same day.
  F("DT").SetAsDateTime(EncodeDate(1850, 1, 2) - 0.25);
  F("TS").SetAsDateTime(EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 7));
  // The fifth byte doesn't fit the size of 4 and is dropped. The ftVarBytes field below keeps its
  // actual length of two instead of being filled up.
  F("BY").SetAsBytes({1, 2, 3, 4, 5});
  F("VB").SetAsBytes({9, 8});
  // The zero bytes show that BLOB content goes by its length and doesn't end at a zero.
  F("BL").SetAsBytes({0, 255, 0});
  F("M").SetAsString("memo text");
  F("WM").SetAsWideString(u"wide \u20AC");

  EXPECT_EQ(F("S").GetAsString(), "hello");
  EXPECT_EQ(F("FC").GetAsString(), "tool");  // cut at the size
  EXPECT_EQ(F("W").GetAsWideString(), u"\u0416abcd");
  EXPECT_EQ(F("SI").GetAsInteger(), -32768);
  EXPECT_EQ(F("I").GetAsLargeInt(), 123456);
  EXPECT_EQ(F("L").GetAsString(), "-9000000000000");
  EXPECT_EQ(F("WD").GetAsVariant().GetVarType(), varWord);
  EXPECT_EQ(F("B").GetAsString(), "True");
  EXPECT_EQ(F("F").GetAsString(), "2.5");
  EXPECT_EQ(F("C").GetAsCurrency(), Currency::FromScaled(12345));
  EXPECT_EQ(F("BCD").GetAsCurrency(), Currency::FromScaled(12345));
  EXPECT_EQ(F("D").GetAsDateTime(), EncodeDate(2026, 12, 19));  // the time of day is dropped
  EXPECT_DOUBLE_EQ(F("T").GetAsDateTime(), EncodeTime(13, 14, 15, 16));
  EXPECT_DOUBLE_EQ(F("DT").GetAsDateTime(), EncodeDate(1850, 1, 2) - 0.25);
  EXPECT_DOUBLE_EQ(F("TS").GetAsDateTime(), EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 7));
  EXPECT_EQ(F("BY").GetAsBytes(), (TBytes{1, 2, 3, 4}));
  EXPECT_EQ(F("VB").GetAsBytes(), (TBytes{9, 8}));
  EXPECT_EQ(F("BL").GetAsBytes(), (TBytes{0, 255, 0}));
  EXPECT_EQ(F("M").GetAsString(), "memo text");
  EXPECT_EQ(F("WM").GetAsWideString(), u"wide \u20AC");
  EXPECT_EQ(static_cast<TBlobField&>(F("BL")).GetBlobSize(), 3);

  // Post leaves insert state. Values stay readable, memo content included, but Clear counts as a
  // write and is refused.
  ds.Post();
  EXPECT_EQ(F("M").GetAsString(), "memo text");
  EXPECT_EQ(F("DT").GetAsVariant().GetVarType(), varDate);
  EXPECT_THROW(F("S").Clear(), EDatabaseError);  // browse state
}

// GetData hands out the raw stored form: whole days for a date, milliseconds since midnight for a
// time, and milliseconds as a double for a date with time. All three fields get the same moment,
// and the first two each keep just their part of it.
TEST_F(FieldsTest, DateFormsInTheRecordBufferAreTheNativeOnes) {
  const TDateTime When = EncodeDate(2026, 12, 19) + EncodeTime(6, 0, 0, 0);
  F("D").SetAsDateTime(When);
  F("T").SetAsDateTime(When);
  F("DT").SetAsDateTime(When);
  int32_t Days, Ms;
  double DtMs;
  // ASSERT is needed here rather than EXPECT: the locals are uninitialised, and the checks below
  // would read them if GetData failed.
  ASSERT_TRUE(F("D").GetData(&Days));
  ASSERT_TRUE(F("T").GetData(&Ms));
  ASSERT_TRUE(F("DT").GetData(&DtMs));
  EXPECT_EQ(Days, int32_t(EncodeDate(2026, 12, 19)) + DateDelta);
  // 06:00 is 21,600,000 milliseconds.
  EXPECT_EQ(Ms, 6 * 3600 * 1000);
  EXPECT_DOUBLE_EQ(DtMs, (EncodeDate(2026, 12, 19) + DateDelta) * 86400000.0 + 6 * 3600 * 1000.0);
}

// Each case writes one bad value and looks for its message within the exception text. A write that
// is accepted reaches ADD_FAILURE, and an exception not derived from EDatabaseError escapes the
// catch and fails the test.
TEST_F(FieldsTest, BadValuesRaiseConversionAndRangeErrors) {
  struct Case {
    const char* Field;
    std::function<void(TField&)> Write;
    const char* Message;
  };
  const Case Cases[] = {
      {"I", [](TField& f) { f.SetAsString("12x"); }, "'12x' is not a valid integer value for field 'I'"},
      {"SI", [](TField& f) { f.SetAsInteger(40000); }, "40000 is not a valid value for field 'SI'"},
      {"WD", [](TField& f) { f.SetAsInteger(-1); }, "-1 is not a valid value for field 'WD'"},
      {"F", [](TField& f) { f.SetAsString("one"); }, "'one' is not a valid floating point value for field 'F'"},
      {"B", [](TField& f) { f.SetAsString("maybe"); }, "'maybe' is not a valid boolean value for field 'B'"},
      {"B", [](TField& f) { f.SetAsDateTime(1); }, "Cannot access field 'B' as type DateTime"},
      {"BY", [](TField& f) { f.SetAsInteger(1); }, "Cannot access field 'BY' as type Integer"},
      {"DT", [](TField& f) { f.SetAsString("not a date"); }, "'not a date' is not a valid date and time"},
  };
  for (const Case& c : Cases) {
    try {
      c.Write(F(c.Field));
      ADD_FAILURE() << c.Field << " took a bad value";
    } catch (const EDatabaseError& E) {
      EXPECT_NE(std::string(E.what()).find(c.Message), std::string::npos) << E.what();
    }
  }
  // Any text is valid in a string field, so the error comes only when it is read as a number.
  F("S").SetAsString("abc");
  EXPECT_THROW(F("S").GetAsInteger(), EConvertError);
}

TEST_F(FieldsTest, VariantsConvertToTheFieldType) {
  F("I").SetAsVariant(Variant::FromDouble(2.5));  // rounds half to even
  EXPECT_EQ(F("I").GetAsInteger(), 2);
  F("S").SetAsVariant(Variant::FromInteger(42));
  EXPECT_EQ(F("S").GetAsString(), "42");
  F("S").SetAsVariant(Variant::FromUString(u"wide"));
  EXPECT_EQ(F("S").GetAsString(), "wide");
  F("S").SetAsVariant(Variant::FromAnsi("ansi"_ansi));
  EXPECT_EQ(F("S").GetAsString(), "ansi");
  F("F").SetAsVariant(Variant::FromUString(u"1.5"));
  EXPECT_EQ(F("F").GetAsFloat(), 1.5);
  // Two bytes in a field of size 4 are filled up with zeros at the end.
  F("BY").SetAsVariant(VarArrayOf({Variant::FromByte(7), Variant::FromByte(6)}));
  EXPECT_EQ(F("BY").GetAsBytes(), (TBytes{7, 6, 0, 0}));
  // Assigning a Null variant clears the field instead of storing a zero.
  F("I").SetAsVariant(Variant::Null());
  EXPECT_TRUE(F("I").IsNull());
  EXPECT_THROW(F("I").SetAsVariant(Variant::FromUString(u"x")), EDatabaseError);
}

TEST_F(FieldsTest, ReadOnlyFieldRefusesWritesAndValidateRuns) {
  F("I").SetReadOnly(true);
  EXPECT_THROW(F("I").SetAsInteger(1), EDatabaseError);
  int Validated = 0, Changed = 0;
  F("S").OnValidate = [&](TField*) { ++Validated; };
  F("S").OnChange = [&](TField*) { ++Changed; };
  F("S").SetAsString("v");
  EXPECT_EQ(Validated, 1);
  EXPECT_EQ(Changed, 1);
  // A handler that throws stops the write before the value is stored, so the field still holds "v"
  // afterwards.
  F("S").OnValidate = [](TField*) { throw EDatabaseError("refused"); };
  EXPECT_THROW(F("S").SetAsString("w"), EDatabaseError);
  EXPECT_EQ(F("S").GetAsString(), "v");
}

TEST(Fields, FieldListFindsByNameWithoutCaseAndFollowsRenames) {
  TFields List(nullptr);
  auto a = std::make_unique<TIntegerField>();
  a->SetFieldName("Alpha");
  // Add takes over the unique_ptr, so the raw pointer it returns is what the test uses from here
  // on.
  TField* pa = List.Add(std::move(a));
  auto b = std::make_unique<TStringField>();
  b->SetFieldName("Beta");
  List.Add(std::move(b));
  EXPECT_EQ(List.FindField("ALPHA"), pa);
  EXPECT_EQ(List.FindField("gamma"), nullptr);
  EXPECT_THROW(List.FieldByName("gamma"), EDatabaseError);
  // Names must be unique without regard to case, so "alpha" clashes with "Alpha".
  auto dup = std::make_unique<TIntegerField>();
  dup->SetFieldName("alpha");
  EXPECT_THROW(List.Add(std::move(dup)), EDatabaseError);
  // A rename takes two steps: the field gets its new name first, then the list is told the old
  // one. After that only the new name is found.
  pa->SetFieldName("Gamma");
  List.Renamed(pa, "Alpha");
  EXPECT_EQ(List.FindField("gamma"), pa);
  EXPECT_EQ(List.FindField("alpha"), nullptr);
  List.Remove(pa);
  EXPECT_EQ(List.GetCount(), 1);
  EXPECT_EQ(List.FindField("gamma"), nullptr);
}

}  // namespace
