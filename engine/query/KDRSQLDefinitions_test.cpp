// The definition commands run through the processor over the sample base:
// tables made, dropped, emptied, renamed and restructured with their records
// kept, indexes added and dropped, and the parse errors of the definition
// lists naming the offending token.
#include "engine/query/KDRSQLDefinitions.h"

#include <gtest/gtest.h>

#include "engine/dataset/KDRAdvDefs.h"
#include "engine/query/KDRSQLQueryTestUtil.h"

namespace kdr {
namespace {

using querytest::NewTable;
using querytest::TRows;
using testutil::ParseErrorOf;

// The first command of Text parsed as a definition command.
template <class T>
struct TParsedDefinition {
  // The text is parsed once here; the type is checked at each access, where dynamic_cast to a
  // reference throws std::bad_cast if the first command is not a T.
  explicit TParsedDefinition(const char* Text) : Parsed(testutil::ParseSQL(Text)) {}
  T& operator*() const { return dynamic_cast<T&>(*Parsed.Command); }
  T* operator->() const { return &**this; }
  // Tests keep references into the command reached through this member, such as id and b below, so
  // the wrapper has to outlive them.
  testutil::TParsedSQL Parsed;
};

struct SQLDefinitions : querytest::TQueryFixture {
  // The table's advanced definitions as read from the base.
  std::unique_ptr<TKDRTable> Opened(const std::string& Name) {
    auto table = NewTable("Notes", Name);
    table->Open();
    return table;
  }
};

TEST_F(SQLDefinitions, CreateTableMakesColumnsDefaultsAndThePrimaryKey) {
  Run("CREATE TABLE n (ID AUTOINC, NAME VARCHAR(50) NOT NULL DEFAULT 'x', N INTEGER DEFAULT 1 + 2, "
      "PRIMARY KEY (ID))");
  EXPECT_EQ(Processor->FRowsAffected, 0);
  auto table = Opened("n");
  const TKDRAdvFieldDefs& fields = table->GetAdvFieldDefs();
  ASSERT_EQ(fields.GetCount(), 3);
  EXPECT_EQ(fields.GetDef(0)->GetDataType(), aftAutoInc);
  EXPECT_EQ(fields.GetDef(1)->GetDataType(), aftString);
  EXPECT_EQ(fields.GetDef(1)->GetSize(), 50);
  EXPECT_TRUE(fields.GetDef(1)->GetRequired());
  // A primary key given without a name is stored as C_PK$ plus its column; IndexOf gives -1 when
  // there is no such index.
  ASSERT_GE(table->GetIndexDefs().IndexOf("C_PK$ID"), 0);

  // A record appended without values takes the defaults.
  table->Append();
  table->Post();
  table->Close();
  // 1 is the first number of the autoincrement column, x the text default and 3 the value of the
  // expression 1 + 2.
  EXPECT_EQ(Rows("SELECT ID, NAME, N FROM n"), TRows({"1,x,3"}));
}

TEST_F(SQLDefinitions, ColumnListsGiveTheirDefinitions) {
  // Checked on the parsed command alone: no table n is created, and the index definitions later go
  // to a table object tied to no database.
  TParsedDefinition<TKDRDDLCreateTable> c(
      "CREATE TABLE n (ID AUTOINC(SMALLINT, INCREMENT 5, STARTVALUE 100), A INTEGER PRIMARY KEY UNIQUE, "
      "B BLOB BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 9 BLOBBLOCKSIZE 2048, "
      "D DATE DEFAULT CURRENT_DATE, G GUID, INDEX IX1 (A DESC NOCASE, B), INDEX (A, B))");
  ASSERT_EQ(c->SQLFieldDefs.GetCount(), 5);
  const TSQLFieldDef& id = *c->SQLFieldDefs.GetDef(0);
  EXPECT_EQ(id.FieldType, aftAutoIncSmallint);
  EXPECT_EQ(id.AutoincIncrement, 5);
  EXPECT_EQ(id.AutoincLastValue, 100);
  const TSQLFieldDef& b = *c->SQLFieldDefs.GetDef(2);
  EXPECT_EQ(b.BlobCompressionAlgorithm, acaZLIB);
  EXPECT_EQ(b.BlobCompressionMode, 9);
  EXPECT_EQ(b.BlobBlockSize, 2048);
  // The default is held as the text of its expression, so the date is not worked out while
  // parsing.
  EXPECT_EQ(plat::AnsiToUtf8(c->SQLFieldDefs.GetDef(3)->DefaultValue.GetAsAnsiString()), "CURRENT_DATE");
  EXPECT_FALSE(c->SQLFieldDefs.GetDef(4)->newLength);

  auto table = std::make_unique<TKDRTable>();
  c->BuildIndexDefs(*table);
  const TKDRAdvIndexDefs& ix = table->GetAdvIndexDefs();
  // Four from two sources: PRIMARY KEY and UNIQUE on column A give one index each, and the two
  // INDEX entries follow. The one without a name is called i$ plus its columns, here i$A$B.
  ASSERT_EQ(ix.GetCount(), 4);
  EXPECT_EQ(ix.GetDef(0)->GetName(), "C_PK$A");
  EXPECT_EQ(ix.GetDef(1)->GetName(), "C_Unique$A");
  EXPECT_EQ(ix.GetDef(2)->GetName(), "IX1");
  EXPECT_EQ(ix.GetDef(2)->GetFields(), "A,B");
  // DESC and NOCASE put the column into a list of its own beside the full list A,B; B has neither
  // option and stands in neither.
  EXPECT_EQ(ix.GetDef(2)->GetDescFields(), "A");
  EXPECT_EQ(ix.GetDef(2)->GetCaseInsFields(), "A");
  EXPECT_EQ(ix.GetDef(3)->GetName(), "i$A$B");
}

TEST_F(SQLDefinitions, AQuotedDefaultIsStoredBetweenDoubleQuotes) {
  TParsedDefinition<TKDRDDLCreateTable> c("CREATE TABLE n (NAME VARCHAR(5) DEFAULT 'x' FOO NULL)");
  const TSQLFieldDef& name = *c->SQLFieldDefs.GetDef(0);
  // The quotes mark a literal: a default expression such as CURRENT_DATE is stored bare.
  EXPECT_EQ(plat::WideToUtf8(name.DefaultValue.GetAsWideString()), "\"x\"");
  // The unknown word between two options is skipped.
  EXPECT_TRUE(name.newRequired);
  // newRequired tells that NULL or NOT NULL was written, Required which of them: NULL gives true
  // and false.
  EXPECT_FALSE(name.Required);
}

TEST_F(SQLDefinitions, ParseErrorsNameTheirToken) {
  // The texts are parsed and not run, so it does not matter whether t, n or ix exist. Some cases
  // mark a border: BLOBCOMPRESSIONMODE 9 is accepted in ColumnListsGiveTheirDefinitions while 10
  // fails, and INT is no short form of INTEGER.
  const struct {
    const char* Text;
    int32_t Code;
  } cases[] = {
      {"CREATE TABLE n (A INTEGER) X", 30246},
      {"CREATE TABLE n (A INT)", 30232},
      {"CREATE TABLE n (A NUMERIC)", 30232},
      {"CREATE TABLE n ()", 30227},
      {"CREATE TABLE n A INTEGER", 30226},
      {"CREATE TABLE n (A VARCHAR)", 30233},
      {"CREATE TABLE n (A AUTOINCWORD(SMALLINT))", 30294},
      {"CREATE TABLE n (A AUTOINC(FLOAT))", 30295},
      {"CREATE TABLE n (A AUTOINC(INCREMENT x))", 30292},
      {"CREATE TABLE n (A INTEGER DEFAULT 1 + 1 DEFAULT 2)", 30299},
      {"CREATE TABLE n (A INTEGER NOT x)", 30237},
      {"CREATE TABLE n (A INTEGER NOT DEFAULT)", 2011},
      {"CREATE TABLE n (A BLOB BLOBCOMPRESSIONMODE 10)", 30291},
      {"CREATE TABLE n (A BLOB BLOBCOMPRESSIONMODE 300)", 30291},
      {"CREATE TABLE IF EXISTS n (A INTEGER)", 30486},
      {"CREATE TABLE", 30249},
      {"CREATE UNIQUE x", 30267},
      {"CREATE UNIQUE TABLE", 30268},
      {"CREATE INDEX ix t (A)", 30270},
      {"CREATE INDEX ix FROM t (A)", 30271},
      {"CREATE INDEX ix ON t A", 30273},
      {"DROP INDEX ix", 30498},
      {"DROP TABLE t x y", 30246},
      {"ALTER TABLE t FOO (A INTEGER)", 30253},
      {"ALTER TABLE t SELECT", 30252},
      {"ALTER TABLE t RENAME COLUMN a b", 30352},
      {"RENAME TABLE t u", 30355},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ParseErrorOf(c.Text), c.Code);
  }
  std::string message;
  EXPECT_EQ(ParseErrorOf("CREATE TABLE n (A INTEGER)\n X", &message), 30246);
  EXPECT_EQ(message, testutil::WithCode("Unexpected token 'X' found at line 2, column 2", 30246));
  // The 'ix' starts after the eleven characters of 'DROP INDEX ', hence column 12. DROP INDEX
  // needs the table in front, as in n.ix, so a lone name is reported as a missing table name.
  EXPECT_EQ(ParseErrorOf("DROP INDEX ix", &message), 30498);
  EXPECT_EQ(message, testutil::WithCode("Table name expected, but 'ix' found at line 1, column 12", 30498));
}

TEST_F(SQLDefinitions, CreateOfAnExistingTable) {
  std::string message;
  EXPECT_EQ(ErrorOf("CREATE TABLE t (A INTEGER)", &message), 30247);
  EXPECT_EQ(message, testutil::WithCode("Cannot create table. Table 't' already exists", 30247));
  Run("CREATE TABLE IF NOT EXISTS t (A INTEGER)");
  // The 1000 rows show that IF NOT EXISTS left the old table alone instead of making an empty one
  // with the single column A.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), TRows({"1000"}));
  // A failure of the creation itself is wrapped.
  EXPECT_EQ(ErrorOf("CREATE TABLE n (A INTEGER, A INTEGER)"), 30248);
}

TEST_F(SQLDefinitions, DropAndTruncate) {
  Run("TRUNCATE TABLE u");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM u"), TRows({"0"}));
  Run("DROP TABLE u");
  EXPECT_FALSE(NewTable("Notes", "u")->GetExists());
  // A missing table is no failure, with or without IF EXISTS.
  Run("DROP TABLE u; DROP TABLE IF EXISTS u");
  EXPECT_NE(ErrorOf("TRUNCATE u"), 0);
}

TEST_F(SQLDefinitions, CreateAndDropIndex) {
  Run("CREATE TABLE n (A INTEGER, B VARCHAR(10))");
  Run("CREATE UNIQUE INDEX ix ON n (A DESC, B NOCASE)");
  {
    auto table = Opened("n");
    table->GetIndexDefs().Update();
    const int32_t at = table->GetIndexDefs().IndexOf("ix");
    ASSERT_GE(at, 0);
    const plat::TIndexDef& def = table->GetIndexDefs().GetItem(at);
    EXPECT_TRUE(plat::HasOption(def.Options, plat::TIndexOption::ixUnique));
    table->Close();
  }
  TParsedDefinition<TKDRDDLCreateIndex> c("CREATE UNIQUE INDEX ix ON n (A DESC, B NOCASE)");
  ASSERT_EQ(c->KDRIndexFields.size(), 2u);
  EXPECT_TRUE(c->KDRIndexFields[0].desc);
  EXPECT_FALSE(c->KDRIndexFields[0].nocase);
  EXPECT_TRUE(c->KDRIndexFields[1].nocase);
  Run("DROP INDEX n.ix");
  auto table = Opened("n");
  table->GetIndexDefs().Update();
  EXPECT_EQ(table->GetIndexDefs().IndexOf("ix"), -1);
}

TEST_F(SQLDefinitions, AlterTableKeepsTheRecords) {
  // The new column of the kept records takes its default.
  Run("ALTER TABLE t ADD (Extra VARCHAR(10) DEFAULT 'e')");
  EXPECT_EQ(Rows("SELECT Idx, Name, Extra FROM t WHERE Idx = 7"), TRows({"7,n7,e"}));
  // A column that already exists is error 30351; with IF NOT EXISTS the same request passes and
  // Owner keeps its values, as the later query shows.
  EXPECT_EQ(ErrorOf("ALTER TABLE t ADD (Owner INTEGER)"), 30351);
  Run("ALTER TABLE t ADD (IF NOT EXISTS Owner INTEGER)");
  // MODIFY without a type changes the named option alone: Name stays a wide string of size 20.
  Run("ALTER TABLE t MODIFY (Name NOT NULL)");
  {
    auto table = Opened("t");
    const TKDRAdvFieldDef* name = table->GetAdvFieldDefs().Find("Name");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->GetRequired());
    EXPECT_EQ(name->GetDataType(), aftWideString);
    EXPECT_EQ(name->GetSize(), 20);
  }
  EXPECT_EQ(ErrorOf("ALTER TABLE t MODIFY (Nosuch INTEGER)"), 30259);
  // The steps build on one another: the table goes from t to v to w and Name becomes Title, so the
  // checks below have to use w and Title.
  Run("ALTER TABLE t DROP COLUMN Extra");
  Run("ALTER TABLE t RENAME COLUMN Name TO Title");
  Run("ALTER TABLE t RENAME TO v");
  Run("RENAME TABLE v TO w");
  EXPECT_EQ(Rows("SELECT Idx, Owner, Title FROM w WHERE Idx = 7"), TRows({"7,7,n7"}));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM w"), TRows({"1000"}));
  EXPECT_FALSE(NewTable("Notes", "t")->GetExists());
  // A column an index still covers cannot go; the table stays as it was.
  EXPECT_EQ(ErrorOf("ALTER TABLE w DROP (Owner, Title)"), 30347);
  EXPECT_EQ(Rows("SELECT Idx, Owner, Title FROM w WHERE Idx = 7"), TRows({"7,7,n7"}));
  Run("DROP INDEX w.ByOwner; ALTER TABLE w DROP (Owner, Title)");
  EXPECT_EQ(Rows("SELECT * FROM w WHERE Idx = 7"), TRows({"7"}));
}

}  // namespace
}  // namespace kdr

namespace kdr {
namespace {

// The SQL script a table writes of itself runs back into the same structure.
TEST_F(SQLDefinitions, ATablesOwnScriptRunsBackIntoTheSameStructure) {
  auto made = NewTable("Notes", "People");
  TKDRAdvFieldDefs& f = made->GetAdvFieldDefs();
  f.Add("ID", aftAutoInc);
  f.Add("FullName", aftString, 100);
  TKDRAdvFieldDef* grade = f.Add("Grade", aftInteger, 0, true);
  grade->GetDefaultValue()->SetAsInteger(5);
  grade->GetMinValue()->SetAsInteger(-1);
  grade->GetMaxValue()->SetAsInteger(9);
  f.Add("Body", aftBlob, 0, false, caZLIB, 6);
  made->CreateTable();
  made->AddIndex("PK_People", "ID", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
  made->AddIndex("ByName", "FullName", 0, "FullName", "FullName");
  made->GetExportToSqlOptions().SetBlobSettings(true);
  const std::string script = made->ExportToSQL();

  // People still exists here, and a plain CREATE TABLE of an existing name ends in error 30247, so
  // the script itself has to deal with the old table.
  Run(script);
  auto table = Opened("People");
  const TKDRAdvFieldDefs& got = table->GetAdvFieldDefs();
  ASSERT_EQ(got.GetCount(), 4) << script;
  EXPECT_EQ(got.GetDef(0)->GetDataType(), aftAutoInc);
  EXPECT_EQ(got.GetDef(1)->GetSize(), 100);
  EXPECT_TRUE(got.GetDef(2)->GetRequired());
  EXPECT_EQ(got.GetDef(2)->GetMinValue()->GetAsInt64(), -1);
  EXPECT_EQ(got.GetDef(2)->GetMaxValue()->GetAsInt64(), 9);
  EXPECT_EQ(got.GetDef(3)->GetBLOBCompressionAlgorithm(), caZLIB);
  EXPECT_EQ(got.GetDef(3)->GetBLOBCompressionMode(), 6);
  table->GetIndexDefs().Update();
  EXPECT_GE(table->GetIndexDefs().IndexOf("PK_People"), 0) << script;
  EXPECT_GE(table->GetIndexDefs().IndexOf("ByName"), 0) << script;
  // Grade is required and gets no value, so Post succeeds through its default 5; ID starts at 1 in
  // the remade table.
  table->Append();
  table->FieldByName("FullName")->SetAsString("a");
  table->Post();
  table->Close();
  EXPECT_EQ(Rows("SELECT ID, FullName, Grade FROM People"), TRows({"1,a,5"})) << script;
}

}  // namespace
}  // namespace kdr
