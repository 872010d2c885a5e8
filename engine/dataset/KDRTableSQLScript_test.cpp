// Tests of TKDRTable::ExportToSQL: the script of a small table text for
// text; names that need quotes; the options; one INSERT over every kind of
// value (quotes doubled, floats that read back to the same double, dates,
// times, Booleans, nulls, and BLOBs and bytes as base64); DEFAULT and bound
// texts with quotes; wide text that ANSI cannot hold, refused with the
// field's name by the stream and file forms and kept by the text form; the
// file form; and an open table, which is refused with nothing written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/KDRDecUtil.h"
#include "engine/dataset/KDRDBTestDataSet.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/dataset/KDRTableTestUtil.h"
#include "platform/DateTime.h"
#include "platform/NumText.h"

namespace kdr {
namespace {

using localtest::RaisedCode;
using plat::TBlobStreamMode;
using plat::TIndexOption;

// Exporting needs a closed table, so the tests that store values open the table, post one record
// and close it before they ask for the script. The options belong to the table object and stay set
// from one export to the next.
struct SQLScript : datasettest::TTableFixture {
  // A table of one integer column "ID" and the column Name of type Type.
  std::unique_ptr<TKDRTable> MakeTable(const std::string& Table, const std::string& Name, TKDRAdvancedFieldType Type,
                                       int32_t Size = 0) {
    // The columns go into the advanced definitions alone; CreateTable derives the plain and engine
    // definitions from them. Size may stay 0 for types such as integer and BLOB, but a sized type
    // needs a positive one, or CreateTable raises 30453.
    auto t = NewTable(Table);
    t->GetAdvFieldDefs().Add("ID", aftInteger);
    t->GetAdvFieldDefs().Add(Name, Type, Size);
    t->CreateTable();
    return t;
  }
  static std::string Text(const std::vector<uint8_t>& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }
};

TEST_F(SQLScript, TheDefaultScriptOfASmallTableIsTextForText) {
  auto t = NewTable("People");
  t->GetAdvFieldDefs().Add("ID", aftAutoInc);
  t->GetAdvFieldDefs().Add("FullName", aftString, 100);
  t->CreateTable();
  // The index has both options, and WriteIndex tests ixPrimary first, so the script says PRIMARY
  // KEY and not UNIQUE INDEX.
  t->AddIndex("PK_People", "ID", TIndexOption::ixPrimary | TIndexOption::ixUnique);
  // The blank after "VARCHAR(100)," is expected: an index is preceded by ", \r\n", while two
  // columns are parted by ",\r\n". The last "\r\n" is the one that ends the whole script.
  EXPECT_EQ(t->ExportToSQL(),
            "DROP TABLE People;\r\n"
            "CREATE TABLE People (\r\n"
            "  ID AUTOINC,\r\n"
            "  FullName VARCHAR(100), \r\n"
            "  PRIMARY KEY PK_People (ID)\r\n"
            ");\r\n"
            "\r\n");
  EXPECT_FALSE(t->GetActive());
}

TEST_F(SQLScript, NamesWithBlanksDashesOrReservedWordsAreQuoted) {
  struct TCase {
    std::string Name, Written;
  } cases[] = {
      {"Plain", "Plain"},
      {"First Name", "'First Name'"},
      {"a-b", "'a-b'"},
      {"SELECT", "'SELECT'"},
      {"select", "'select'"},
      {"Order", "'Order'"},
  };
  int32_t n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one database, so the counter gives each its own table, t1 to t6.
    auto t = MakeTable("t" + std::to_string(++n), c.Name, aftInteger);
    // Options of 0 make a plain INDEX. The column is also passed as the descending field, which
    // must match the unquoted name although the script then writes it quoted with DESC.
    t->AddIndex("By Value", c.Name, 0, c.Name);
    const std::string script = t->ExportToSQL();
    EXPECT_NE(script.find("  " + c.Written + " INTEGER"), std::string::npos) << script;
    EXPECT_NE(script.find("  INDEX 'By Value' (" + c.Written + " DESC)"), std::string::npos) << script;
  }
  auto spaced = MakeTable("my table", "V", aftInteger);
  // The 26 characters are 22 for the DROP statement with its quoted name, 2 for the line end and
  // the first 2 of CREATE.
  EXPECT_EQ(spaced->ExportToSQL().substr(0, 26), "DROP TABLE 'my table';\r\nCR");
}

TEST_F(SQLScript, TheOptionsChooseTheSections) {
  auto t = MakeTable("opts", "Data", aftBlob);
  t->Open();
  t->Append();
  t->FieldByName("ID")->SetAsInteger(7);
  // The stream is a temporary that is destroyed at the end of this statement, so it is gone before
  // Post runs.
  t->CreateBlobStream(t->FieldByName("Data"), TBlobStreamMode::bmWrite)->Write("hi", 2);
  t->Post();
  t->Close();

  TKDRExportToSqlOptions& o = t->GetExportToSqlOptions();
  o.SetStructure(false);
  // The table holds a record, so the bare line end also shows that the data section is off by
  // default.
  EXPECT_EQ(t->ExportToSQL(), "\r\n");
  o.SetData(true);
  // Two bytes make one base64 group with one "=" of padding: "hi" becomes aGk=.
  EXPECT_EQ(t->ExportToSQL(), "INSERT INTO opts values (7, MimeToBin('aGk='));\r\n\r\n");
  o.SetFieldNamesInInserts(true);
  EXPECT_EQ(t->ExportToSQL(), "INSERT INTO opts (ID, Data) values (7, MimeToBin('aGk='));\r\n\r\n");
  o.SetData(false);
  o.SetStructure(true);
  o.SetAddDropTable(false);
  o.SetBlobSettings(true);
  // BLOBCompressionMode 0 is valid here because the algorithm is NONE; ValidateAdvFieldDefs checks
  // the 1..9 range only when there is an algorithm.
  EXPECT_EQ(t->ExportToSQL(),
            "CREATE TABLE opts (\r\n"
            "  ID INTEGER,\r\n"
            "  Data BLOB BLOBBlockSize 102400 BLOBCompressionAlgorithm NONE BLOBCompressionMode 0\r\n"
            ");\r\n"
            "\r\n");

  TKDRExportToSqlOptions copy;
  copy.Assign(o);
  EXPECT_FALSE(copy.GetAddDropTable());
  EXPECT_TRUE(copy.GetBlobSettings());
  EXPECT_FALSE(copy.GetData());
}

TEST_F(SQLScript, EveryKindOfValueIsWrittenSoThatItReadsBackTheSame) {
  auto t = NewTable("vals");
  TKDRAdvFieldDefs& f = t->GetAdvFieldDefs();
  f.Add("ID", aftInteger);
  f.Add("Txt", aftString, 40);
  f.Add("F", aftDouble);
  f.Add("Third", aftDouble);
  f.Add("D", aftDate);
  f.Add("T", aftTime);
  f.Add("DT", aftDateTime);
  f.Add("B", aftBoolean);
  f.Add("Cur", aftCurrency);
  f.Add("Memo", aftMemo);
  // With caZLIB the mode must lie in 1..9, so 6 is accepted. The script must hold the original
  // bytes, not the compressed ones.
  f.Add("Bin", aftBlob, 0, false, caZLIB, 6);
  f.Add("Raw", aftBytes, 4);
  f.Add("Nothing", aftInteger);
  t->CreateTable();
  // WriteBlob reads blocks of 49,152 bytes, so 70,000 bytes take two: a full one and one of
  // 20,848. The full one is a multiple of three and encodes without padding; only the end of the
  // text may have any.
  std::string blob(70'000, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
  // 1. A block that is lost or out of place therefore changes the text.
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7 + i / 251);
  t->Open();
  t->Append();
  t->FieldByName("ID")->SetAsInteger(-3);
  t->FieldByName("Txt")->SetAsString("O'Brien's");
  t->FieldByName("F")->SetAsFloat(1.5);
  t->FieldByName("Third")->SetAsFloat(1.0 / 3.0);
  t->FieldByName("D")->SetAsDateTime(plat::EncodeDate(2024, 3, 5));
  // The 500 milliseconds here and the 999 below must be dropped, not rounded: the script has whole
  // seconds, 07:08:09 and 23:59:58.
  t->FieldByName("T")->SetAsDateTime(plat::EncodeTime(7, 8, 9, 500));
  t->FieldByName("DT")->SetAsDateTime(plat::EncodeDate(1999, 12, 31) + plat::EncodeTime(23, 59, 58, 999));
  t->FieldByName("B")->SetAsBoolean(true);
  // Currency is scaled by 10,000, so 12,345,678 stands for 1234.5678.
  t->FieldByName("Cur")->SetAsCurrency(plat::Currency::FromScaled(12'345'678));
  t->FieldByName("Memo")->SetAsString("two\r\nlines 'q'");
  {
    // The inner block ends the stream's life before the record is posted.
    auto s = t->CreateBlobStream(t->FieldByName("Bin"), TBlobStreamMode::bmWrite);
    ASSERT_EQ(s->Write(blob.data(), static_cast<int32_t>(blob.size())), static_cast<int32_t>(blob.size()));
  }
  // The bytes include a zero, which must not end the value, and 0x27, the quote character, which
  // needs no doubling once it is in base64.
  t->FieldByName("Raw")->SetAsBytes({0x00, 0xFF, 0x27, 0x10});
  t->Post();
  t->Close();

  TKDRExportToSqlOptions& o = t->GetExportToSqlOptions();
  o.SetStructure(false);
  o.SetData(true);
  const std::string script = t->ExportToSQL();
  // The shortest text of 1/3 is "0." and sixteen threes, 18 characters. The piece is cut from the
  // script and put into the expected text, so the check that it reads back to the same double is
  // what proves it right.
  const std::string third = script.substr(script.find("0.333"), 18);
  EXPECT_EQ(plat::StrToFloat(third, '.'), 1.0 / 3.0) << third;
  // The expected text is encoded in a single call, so equality shows that the blocks of WriteBlob
  // join without a seam.
  const std::string base64 = TStringFormat_MIME64::Class()->StrTo(blob.data(), static_cast<int32_t>(blob.size()));
  const std::string expected = "INSERT INTO vals values (-3, 'O''Brien''s', 1.5, " + third +
                               ", '2024-03-05', ToDate('07:08:09','HH24:NN:SS'), '1999-12-31 23:59:58', True, "
                               "1234.5678, 'two\r\nlines ''q''', MimeToBin('" +
                               base64 + "'), MimeToBin('AP8nEA=='), NULL);\r\n\r\n";
  // Compared without printing the long base64 text on a failure.
  ASSERT_TRUE(script == expected) << script.substr(0, 300) << " ... " << script.substr(script.size() - 100);
  // The base64 text is the BLOB's bytes.
  EXPECT_EQ(TStringFormat_MIME64::Class()->ToStr(base64.data(), static_cast<int32_t>(base64.size())), blob);
}

TEST_F(SQLScript, DefaultAndBoundTextsDoubleTheirQuotes) {
  auto t = NewTable("bounds");
  TKDRAdvFieldDef* s = t->GetAdvFieldDefs().Add("S", aftString, 20);
  // The three values have a quote in the middle, one at the end and two at the end; z'' thus
  // becomes 'z''''', four quotes for the two and one that closes the literal.
  s->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("it's"));
  s->GetMinValue()->SetAsAnsiString(plat::Utf8ToAnsi("a'"));
  s->GetMaxValue()->SetAsAnsiString(plat::Utf8ToAnsi("z''"));
  // The fourth argument makes the column required, which WriteColumn puts between DEFAULT and
  // MINVALUE. Numbers stay unquoted.
  TKDRAdvFieldDef* n = t->GetAdvFieldDefs().Add("N", aftInteger, 0, true);
  n->GetDefaultValue()->SetAsInteger(5);
  n->GetMinValue()->SetAsInteger(-1);
  t->CreateTable();
  t->GetExportToSqlOptions().SetAddDropTable(false);
  EXPECT_EQ(t->ExportToSQL(),
            "CREATE TABLE bounds (\r\n"
            "  S VARCHAR(20) DEFAULT 'it''s' MINVALUE 'a''' MAXVALUE 'z''''',\r\n"
            "  N INTEGER DEFAULT 5 NOT NULL MINVALUE -1\r\n"
            ");\r\n"
            "\r\n");
}

TEST_F(SQLScript, WideTextThatAnsiCannotHoldIsRefusedWithItsFieldAndKeptAsText) {
  auto t = MakeTable("wide", "Title", aftWideString, 20);
  t->Open();
  t->Append();
  t->FieldByName("ID")->SetAsInteger(1);
  // The test relies on an ANSI code page that has the accented e, as byte E9, but not the Cyrillic
  // letter after it.
  t->FieldByName("Title")->SetAsWideString(u"caf\u00e9 \u0436");
  t->Post();
  t->Close();
  t->GetExportToSqlOptions().SetStructure(false);
  t->GetExportToSqlOptions().SetData(true);

  // The text form returns UTF-8, so this narrow literal must be compiled as UTF-8 too.
  EXPECT_EQ(t->ExportToSQL(), "INSERT INTO wide values (1, 'caf\u00e9 \u0436');\r\n\r\n");
  std::vector<uint8_t> bytes;
  plat::testing::TVectorStream stream(bytes);
  const std::string message = maintest::RaisedMessage([&] { t->ExportToSQL(stream); });
  EXPECT_NE(message.find("field 'Title'"), std::string::npos) << message;
  // The second export would be refused as active had the first failure left the table open, so
  // code 20067 also depends on WriteScript closing it.
  EXPECT_EQ(RaisedCode([&] { t->ExportToSQL(stream); }), 20067);
  EXPECT_FALSE(t->GetActive());

  // Text the code page holds goes out as its ANSI bytes.
  t->Open();
  t->Edit();
  t->FieldByName("Title")->SetAsWideString(u"caf\u00e9");
  t->Post();
  t->Close();
  // The refused exports had already written the pieces before the title, since a piece is
  // converted whole before its own bytes go out.
  bytes.clear();
  plat::testing::TVectorStream again(bytes);
  t->ExportToSQL(again);
  EXPECT_EQ(Text(bytes), "INSERT INTO wide values (1, 'caf\xe9');\r\n\r\n");
}

TEST_F(SQLScript, TheFileFormOverwritesAndAnOpenTableIsRefusedWithNothingWritten) {
  auto t = MakeTable("filed", "V", aftInteger);
  const std::string file = Dir / "filed.sql";
  // The old content is longer than the new script, so any of it left after the export would show
  // in the comparison.
  testutil::WriteFileBytes(file, std::vector<uint8_t>(5000, 'x'));
  t->ExportToSQL(file);
  // The script is plain ASCII, for which the ANSI bytes of the file and the UTF-8 text are the
  // same.
  EXPECT_EQ(Text(testutil::ReadFileBytes(file)), t->ExportToSQL());

  t->Open();
  std::vector<uint8_t> bytes;
  plat::testing::TVectorStream stream(bytes);
  // CheckInactive raises before a sink exists, so no byte is written and the table stays open.
  EXPECT_THROW(t->ExportToSQL(stream), plat::EDatabaseError);
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(t->GetActive());
}

}  // namespace
}  // namespace kdr
