// SELECT blocks parsed over the lexer: the select list with its aliases and
// duplicated fields, TOP, INTO, FROM items of other files, subqueries and
// joins with their nesting, WHERE with select-list aliases, GROUP BY, ORDER BY
// and the fixed clause order, and the parse errors with their tokens.
#include "engine/query/KDRSQLSelect.h"

#include <gtest/gtest.h>

#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRExpressionsLeaves.h"
#include "engine/query/KDRSQLTestUtil.h"

namespace kdr {
namespace {

using testutil::ParseErrorOf;
using testutil::ParseSQL;
using testutil::TParsedSQL;
using testutil::WithCode;

// Parses SQL text through ParseSQL and inspects the TKDRSQLSelect that results, or the
// TKDRSQLUnion around it for INTO targets. Tests with several inputs loop over a table of cases,
// and SCOPED_TRACE names the one that failed. References and pointers lead into the parsed
// objects, so the TParsedSQL is kept in a local while they are used. ASSERT guards sizes and
// pointers that the next lines index or follow, while EXPECT lets a test go on and show further
// mismatches. Malformed input goes through ParseErrorOf, which yields the error code and the
// message.
TEST(SQLSelect, ARepeatedFieldBecomesAnExpressionUnderAFreshAlias) {
  TParsedSQL parsed = ParseSQL("SELECT a, a, a_1, A, a AS x FROM t");
  const TKDRSQLSelect& s = parsed.Select();
  ASSERT_EQ(s.SelectListCount(), 5);
  EXPECT_EQ(s.SelectList[0].FieldName, "a");
  EXPECT_FALSE(s.SelectList[0].IsExpression);
  // The first a is kept by name, so its expression has been dropped.
  EXPECT_EQ(s.SelectList[0].ValueExpr, nullptr);
  // a_1 is free when the second a comes; the third (A) finds a_1 taken by a field.
  const char* const aliases[] = {"", "a_1", "", "A_2", "x"};
  for (int i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TKDRSelectListItem& item = s.SelectList[static_cast<size_t>(i)];
    EXPECT_EQ(item.Pseudonym, aliases[i]);
    // a_1 stays a plain field although the item before it has that alias: SelectListHasField
    // compares the field names of non-expression items and does not look at aliases.
    if (i == 2) {
      EXPECT_FALSE(item.IsExpression);
      EXPECT_EQ(item.FieldName, "a_1");
      continue;
    }
    EXPECT_TRUE(item.IsExpression);
    EXPECT_TRUE(item.IsDuplicatedField);
    // A repeated field keeps its expression in place of its names. IsField still holds for that
    // expression, while IsExpression of the item is set.
    EXPECT_TRUE(item.FieldName.empty());
    ASSERT_NE(item.ValueExpr, nullptr);
    EXPECT_TRUE(item.ValueExpr->IsField());
  }
}

TEST(SQLSelect, SelectListItemsTheirTablesAndAliases) {
  // Aliases come in three forms here: a quoted name without AS, a bracketed one after AS, and a
  // bare word behind an expression.
  TParsedSQL parsed = ParseSQL("SELECT t.*, a, u.b 'Quoted', [c] AS [Br], a + 1 Sum1, COUNT(*) FROM t, u");
  const TKDRSQLSelect& s = parsed.Select();
  ASSERT_EQ(s.SelectListCount(), 6);
  // "t.*" sets AllFields of its own item; the flag of the block stands for a bare star.
  EXPECT_FALSE(s.AllFields);
  EXPECT_TRUE(s.SelectList[0].AllFields);
  EXPECT_EQ(s.SelectList[0].TableName, "t");
  EXPECT_EQ(s.SelectList[0].FieldName, "*");
  EXPECT_FALSE(s.SelectList[1].AllFields);
  EXPECT_EQ(s.SelectList[1].FieldName, "a");
  EXPECT_EQ(s.SelectList[2].TableName, "u");
  EXPECT_EQ(s.SelectList[2].Pseudonym, "Quoted");
  EXPECT_EQ(s.SelectList[3].FieldName, "c");
  EXPECT_EQ(s.SelectList[3].Pseudonym, "Br");
  EXPECT_TRUE(s.SelectList[4].IsExpression);
  // This item is a computed expression from the start, not a repeated field turned into one.
  EXPECT_FALSE(s.SelectList[4].IsDuplicatedField);
  EXPECT_EQ(s.SelectList[4].Pseudonym, "Sum1");
  EXPECT_TRUE(s.SelectList[5].IsExpression);
  EXPECT_EQ(s.FromTablesCount(), 2);

  TParsedSQL star = ParseSQL("SELECT DISTINCT * FROM t");
  EXPECT_TRUE(star.Select().AllFields);
  EXPECT_TRUE(star.Select().Distinct);
  // A bare star adds no item, so code that wants the columns has to look at AllFields as well as
  // at the list.
  EXPECT_EQ(star.Select().SelectListCount(), 0);
  // ALL is stepped over and leaves Distinct at its default.
  EXPECT_FALSE(ParseSQL("SELECT ALL a FROM t").Select().Distinct);
}

TEST(SQLSelect, TopTakesACountAndAFirstRow) {
  struct {
    const char* Text;
    // The order is that of the text, the count before the first row; -1 stands for a value that
    // was not given.
    int32_t Count, First;
  } cases[] = {
      {"SELECT TOP 10, 5 * FROM t", 10, 5},
      {"SELECT TOP 3 a FROM t", 3, -1},
      {"SELECT a FROM t", -1, -1},
      {"SELECT TOP :n, :f * FROM t", 7, 2},
  };
  // The last case takes both numbers from parameters, n = 7 and f = 2. The other cases get the
  // same parameters without referring to them.
  TKDRSQLParams params;
  TKDRSQLParam* n = params.AddCreated();
  n->Name = "n";
  n->SetAsInteger(7);
  TKDRSQLParam* f = params.AddCreated();
  f->Name = "f";
  f->SetAsInteger(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TParsedSQL parsed = ParseSQL(c.Text, &params);
    EXPECT_EQ(parsed.Select().TopRowCount, c.Count);
    EXPECT_EQ(parsed.Select().FirstRowNo, c.First);
  }
}

TEST(SQLSelect, CopyFromAnotherFileNamesFileTablePasswordAndCondition) {
  // 'other.vqx' is first read as a table name and moves to DatabaseName when the dot follows. The
  // INTO target has no dot, so its database stays empty.
  TParsedSQL parsed =
      ParseSQL("SELECT * INTO data FROM 'other.vqx'.data PASSWORD 'pw' WHERE Idx>=4 AND Idx<=6");
  const TKDRSQLSelect& s = parsed.Select();
  EXPECT_TRUE(s.AllFields);
  EXPECT_EQ(s.IntoTable, "data");
  EXPECT_EQ(s.IntoDatabase, "");
  EXPECT_FALSE(s.IntoMemory);
  EXPECT_FALSE(s.IntoImmediate);
  ASSERT_EQ(s.FromTablesCount(), 1);
  const TKDRTableReference& from = *s.FromTables[0];
  EXPECT_EQ(from.TableType, attTable);
  EXPECT_EQ(from.DatabaseName, "other.vqx");
  EXPECT_EQ(from.TableName, "data");
  EXPECT_EQ(from.Password, "pw");
  // PASSWORD right behind the table name is not mistaken for an alias.
  EXPECT_EQ(from.Pseudonym, "");
  ASSERT_NE(s.SearchCondition, nullptr);
  TKDRExprNode* root = s.SearchCondition->GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Operator, doAND);
  ASSERT_EQ(root->GetChildCount(), 2);
  EXPECT_EQ(root->GetChild(0)->Operator, doGE);
  EXPECT_EQ(root->GetChild(1)->Operator, doLE);
  // The query takes the INTO target of its one SELECT.
  EXPECT_EQ(parsed.Union().IntoTable, "data");
}

TEST(SQLSelect, IntoTargets) {
  // IMMEDIATE is tried together with MEMORY, since ParseInto looks for it in that place alone.
  struct {
    const char* Text;
    const char* Database;
    const char* Table;
    bool Memory, Immediate;
  } cases[] = {
      {"SELECT a INTO MEMORY IMMEDIATE m FROM t", "", "m", true, true},
      {"SELECT a INTO MEMORY m FROM t", "", "m", true, false},
      {"SELECT a INTO 'f.vqx'.[my table] FROM t", "f.vqx", "my table", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TParsedSQL parsed = ParseSQL(c.Text);
    // Reading the target from the union also checks that it was passed up from the SELECT.
    const TKDRSQLUnion& u = parsed.Union();
    EXPECT_EQ(u.IntoDatabase, c.Database);
    EXPECT_EQ(u.IntoTable, c.Table);
    EXPECT_EQ(u.IntoMemory, c.Memory);
    EXPECT_EQ(u.IntoImmediate, c.Immediate);
  }
}

TEST(SQLSelect, FromItemsOfMemoryAndOfParameters) {
  TKDRSQLParams params;
  // The value holds its own quotes. The closing one is at index 17, so the file name is the 16
  // characters from index 1, and the table starts at index 19, past the quote and the dot.
  testutil::AddWideParam(params, "other", u"\"c:\\notes\\old.vqx\".attach");
  // Without a leading quote the whole value is the table name.
  testutil::AddWideParam(params, "plain", u"icons");
  testutil::AddWideParam(params, "pw", u"secret");
  TParsedSQL parsed = ParseSQL("SELECT * FROM :other PASSWORD :pw, :plain p, MEMORY m AS mm, `SELECT` s", &params);
  const TKDRSQLSelect& s = parsed.Select();
  ASSERT_EQ(s.FromTablesCount(), 4);
  EXPECT_EQ(s.FromTables[0]->DatabaseName, "c:\\notes\\old.vqx");
  EXPECT_EQ(s.FromTables[0]->TableName, "attach");
  EXPECT_EQ(s.FromTables[0]->Password, "secret");
  EXPECT_EQ(s.FromTables[1]->DatabaseName, "");
  EXPECT_EQ(s.FromTables[1]->TableName, "icons");
  EXPECT_EQ(s.FromTables[1]->Pseudonym, "p");
  // The second entry has the setting of the query; the word MEMORY in the third affects that entry
  // alone.
  EXPECT_FALSE(s.FromTables[1]->InMemory);
  EXPECT_TRUE(s.FromTables[2]->InMemory);
  EXPECT_EQ(s.FromTables[2]->TableName, "m");
  EXPECT_EQ(s.FromTables[2]->Pseudonym, "mm");
  // A back-quoted keyword is a name, not a subquery.
  EXPECT_EQ(s.FromTables[3]->TableType, attTable);
  EXPECT_EQ(s.FromTables[3]->TableName, "SELECT");

  // Tables of a query that is itself in memory are in memory without the word MEMORY.
  testutil::TSQLTestQuery memoryQuery;
  memoryQuery.InMemory = true;
  TParsedSQL inMemory = ParseSQL("SELECT * FROM t", nullptr, &memoryQuery);
  EXPECT_TRUE(inMemory.Select().FromTables[0]->InMemory);
}

TEST(SQLSelect, AQuotedFromAliasNeedsAs) {
  TParsedSQL withAs = ParseSQL("SELECT a FROM t AS 'q'");
  EXPECT_EQ(withAs.Select().FromTables[0]->Pseudonym, "q");
  std::string message;
  // The select list takes a quoted alias without AS, but FROM does not: 'q' is left over behind
  // the block, and the check for the end of the command reports it.
  EXPECT_EQ(ParseErrorOf("SELECT a FROM t 'q'", &message), 20260);
  EXPECT_EQ(message, WithCode("End of SQL command expected, but 'q' found at line 1, column 17", 20260));
}

TEST(SQLSelect, SubqueriesInFrom) {
  // The brackets are optional. In the first text the bracket branch of ParseTableReference calls
  // itself and meets SELECT there; in the second SELECT comes directly after FROM.
  for (const char* text : {"SELECT * FROM (SELECT x FROM t) q", "SELECT * FROM SELECT x FROM t"}) {
    SCOPED_TRACE(text);
    TParsedSQL parsed = ParseSQL(text);
    const TKDRTableReference& from = *parsed.Select().FromTables.at(0);
    EXPECT_EQ(from.TableType, attSubQuery);
    ASSERT_NE(from.SubQuery, nullptr);
    // The subquery is a query expression of its own, and its root node is the single SELECT.
    const TKDRQueryExprNode& inner = *from.SubQuery->FRootNode;
    ASSERT_EQ(inner.NodeType, qetSelect);
    EXPECT_EQ(inner.SelectCommand->SelectList.at(0).FieldName, "x");
    EXPECT_EQ(inner.SelectCommand->FromTables.at(0)->TableName, "t");
  }
  // Brackets add no node, so the alias behind them ends up on the reference that holds the
  // subquery.
  EXPECT_EQ(ParseSQL("SELECT * FROM (SELECT x FROM t) q").Select().FromTables[0]->Pseudonym, "q");
}

TEST(SQLSelect, JoinsWithoutConditionsNestRightAndWithConditionsLeft) {
  // The right side of the first join is read as a full reference and takes "CROSS JOIN c" with it,
  // which gives a with (b with c).
  TParsedSQL cross = ParseSQL("SELECT * FROM a CROSS JOIN b CROSS JOIN c");
  const TKDRTableReference& top = *cross.Select().FromTables.at(0);
  ASSERT_EQ(top.TableType, attJoinedTable);
  EXPECT_EQ(top.JoinType, ajtCross);
  EXPECT_EQ(top.LeftTable->TableName, "a");
  ASSERT_EQ(top.RightTable->TableType, attJoinedTable);
  EXPECT_EQ(top.RightTable->LeftTable->TableName, "b");
  EXPECT_EQ(top.RightTable->RightTable->TableName, "c");

  // The first ON ends the right side at b, so the loop that read a also meets "JOIN c" and gives
  // (a with b) with c.
  TParsedSQL on = ParseSQL("SELECT * FROM a JOIN b ON a.k = b.k JOIN c ON b.k = c.k");
  const TKDRTableReference& outer = *on.Select().FromTables.at(0);
  ASSERT_EQ(outer.TableType, attJoinedTable);
  EXPECT_EQ(outer.JoinType, ajtInner);
  EXPECT_EQ(outer.RightTable->TableName, "c");
  ASSERT_NE(outer.SearchCondition, nullptr);
  ASSERT_EQ(outer.LeftTable->TableType, attJoinedTable);
  EXPECT_EQ(outer.LeftTable->LeftTable->TableName, "a");
  EXPECT_EQ(outer.LeftTable->RightTable->TableName, "b");
  ASSERT_NE(outer.LeftTable->SearchCondition, nullptr);
  // Child 1 of "b.k = c.k" is c.k, which shows that the second condition went to the outer join.
  auto* field = dynamic_cast<TKDRExprNodeField*>(outer.SearchCondition->GetRoot()->GetChild(1));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->FTableName, "c");
}

TEST(SQLSelect, JoinTypesUsingListsAndBrackets) {
  struct {
    const char* Text;
    TKDRJoinType Type;
    bool Natural;
    // The number of names in the USING list, which is 0 for the joins with ON and for the natural
    // ones without a list.
    size_t Using;
  } cases[] = {
      {"SELECT * FROM a LEFT OUTER JOIN b ON a.k = b.k", ajtLeftOuter, false, 0},
      {"SELECT * FROM a LEFT JOIN b USING (k)", ajtLeftOuter, false, 1},
      {"SELECT * FROM a RIGHT JOIN b USING (k, l, m)", ajtRightOuter, false, 3},
      {"SELECT * FROM a NATURAL FULL OUTER JOIN b", ajtFullOuter, true, 0},
      {"SELECT * FROM a NATURAL JOIN b", ajtInner, true, 0},
      {"SELECT * FROM a INNER JOIN b ON a.k = b.k", ajtInner, false, 0},
      {"SELECT * FROM (a JOIN b USING (k)) x", ajtInner, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TParsedSQL parsed = ParseSQL(c.Text);
    // The bracketed case can share these checks because the join fills the reference of the FROM
    // entry itself, with or without brackets.
    const TKDRTableReference& join = *parsed.Select().FromTables.at(0);
    ASSERT_EQ(join.TableType, attJoinedTable);
    EXPECT_EQ(join.JoinType, c.Type);
    EXPECT_EQ(join.NaturalJoin, c.Natural);
    EXPECT_EQ(join.UsingFields.size(), c.Using);
    EXPECT_EQ(join.LeftTable->TableName, "a");
    EXPECT_EQ(join.RightTable->TableName, "b");
  }
  // The alias behind the bracket belongs to the join and not to a or b.
  EXPECT_EQ(ParseSQL("SELECT * FROM (a JOIN b USING (k)) x").Select().FromTables[0]->Pseudonym, "x");
}

TEST(SQLSelect, SelectListAliasesStandForTheirColumnsInConditions) {
  TParsedSQL parsed = ParseSQL("SELECT u.a AS x, b + 1 AS y FROM u WHERE x = 1 AND y = 2 AND u.x = 3");
  TKDRExprNode* root = parsed.Select().SearchCondition->GetRoot();
  // Conditions linked by AND lie side by side under one node instead of nesting in pairs.
  ASSERT_EQ(root->GetChildCount(), 3);
  // Gives the left operand of comparison i, or null when that operand is not a field.
  auto fieldOf = [&](int i) { return dynamic_cast<TKDRExprNodeField*>(root->GetChild(i)->GetChild(0)); };
  ASSERT_NE(fieldOf(0), nullptr);
  EXPECT_EQ(fieldOf(0)->FFieldName, "a");
  EXPECT_EQ(fieldOf(0)->FTableName, "u");
  // An alias of an expression is not replaced, nor one asked for in another table.
  EXPECT_EQ(fieldOf(1)->FFieldName, "y");
  // u.x asks in u, the table that the column behind x comes from, so it is replaced just as x
  // alone is.
  EXPECT_EQ(fieldOf(2)->FFieldName, "a");

  // With a bare star ParseCondition replaces nothing, so x is kept as a field name.
  TParsedSQL star = ParseSQL("SELECT * FROM u WHERE x = 1");
  auto* field = dynamic_cast<TKDRExprNodeField*>(star.Select().SearchCondition->GetRoot()->GetChild(0));
  EXPECT_EQ(field->FFieldName, "x");
}

TEST(SQLSelect, GroupByHavingAndOrderBy) {
  // The group list mixes a plain and a table-qualified field; the sort items are a qualified
  // column, a position and a plain name.
  TParsedSQL parsed =
      ParseSQL("SELECT a, COUNT(*) FROM t GROUP BY a, t.b HAVING COUNT(*) > 1 ORDER BY t.a DESC, 2, c ASC");
  const TKDRSQLSelect& s = parsed.Select();
  ASSERT_EQ(s.GroupByFields.ItemCount(), 2);
  EXPECT_EQ(s.GroupByFields.Items[0].TableName, "");
  EXPECT_EQ(s.GroupByFields.Items[0].FieldName, "a");
  EXPECT_EQ(s.GroupByFields.Items[1].TableName, "t");
  EXPECT_EQ(s.GroupByFields.Items[1].FieldName, "b");
  EXPECT_NE(s.HavingCondition, nullptr);
  ASSERT_EQ(s.OrderBySpecsCount(), 3);
  EXPECT_EQ(s.OrderBySpecs[0].TableName, "t");
  EXPECT_EQ(s.OrderBySpecs[0].ColumnName, "a");
  EXPECT_TRUE(s.OrderBySpecs[0].Descending);
  // The parser keeps a result position as text; it does not turn it into a number.
  EXPECT_EQ(s.OrderBySpecs[1].ColumnName, "2");
  EXPECT_FALSE(s.OrderBySpecs[1].Descending);
  EXPECT_EQ(s.OrderBySpecs[2].ColumnName, "c");
}

TEST(SQLSelect, ParseErrorsNameTheTokenItsLineAndColumn) {
  // The code tells apart places that share a message: a bad sort item is 30187 right after ORDER
  // BY and 30189 after a comma. Columns count from 1 and point to the start of the token. When the
  // command ends after AS, the position is that of AS, the last token.
  struct {
    const char* Text;
    int32_t Code;
    // Given without the code, which WithCode brings in for the comparison.
    const char* Message;
  } cases[] = {
      {"SELECT a FROM a JOIN b USING ()", 10408,
       "Field name expected, but expression ')...' found at line 1, column 31"},
      {"SELECT a FROM a JOIN b USING (k,)", 10406, "Unexpected token ')' found at line 1, column 33"},
      {"SELECT a FROM a JOIN b USING k", 30167, "Token '(' expected, but 'k' found at line 1, column 30"},
      {"SELECT a FROM t GROUP BY a + 1", 10409,
       "Field name expected, but expression 'a...' found at line 1, column 26"},
      {"SELECT a FROM t GROUP BY a, 5", 10410, "Unexpected token '5' found at line 1, column 29"},
      {"SELECT a FROM t GROUP a", 30185, "Token 'BY' expected, but 'a' found at line 1, column 23"},
      {"SELECT a WHERE a = 1", 30184, "Token 'FROM' expected, but 'WHERE' found at line 1, column 10"},
      {"SELECT a FROM ,", 30180, "Table name expected, but ',' found at line 1, column 15"},
      {"SELECT a FROM t, ,", 30181, "Table name expected, but ',' found at line 1, column 18"},
      {"SELECT TOP x a FROM t", 30158, "Integer expected, but 'x' found at line 1, column 12"},
      {"SELECT TOP 1, x a FROM t", 30159, "Integer expected, but 'x' found at line 1, column 15"},
      {"SELECT , FROM t", 30160, "Expression expected, but ',' found at line 1, column 8"},
      {"SELECT a AS 5 FROM t", 30162, "Field pseudonym expected, but '5' found at line 1, column 13"},
      {"SELECT a INTO (x) FROM t", 30165, "Table name expected, but '(' found at line 1, column 15"},
      {"SELECT a INTO d.SELECT FROM t", 30166, "Table name expected, but 'SELECT' found at line 1, column 17"},
      {"SELECT a FROM t PASSWORD x", 30178,
       "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 26"},
      {"SELECT a FROM t AS ()", 30177, "Field pseudonym expected, but '(' found at line 1, column 20"},
      {"SELECT a FROM t AS", 30161, "Unexpected end of SQL command found at line 1, column 17"},
      {"SELECT a FROM (, t)", 30179, "Field name expected, but ',' found at line 1, column 16"},
      {"SELECT a FROM a CROSS b", 30168, "Unexpected token 'b' found at line 1, column 23"},
      {"SELECT a FROM a NATURAL b", 30169, "Unexpected token 'b' found at line 1, column 25"},
      {"SELECT a FROM a INNER b", 30170, "Unexpected token 'b' found at line 1, column 23"},
      {"SELECT a FROM a LEFT b", 30171, "Unexpected token 'b' found at line 1, column 22"},
      {"SELECT a FROM a RIGHT b", 30172, "Unexpected token 'b' found at line 1, column 23"},
      {"SELECT a FROM a FULL b", 30173, "Unexpected token 'b' found at line 1, column 22"},
      {"SELECT a FROM a LEFT OUTER b", 30174, "Unexpected token 'b' found at line 1, column 28"},
      {"SELECT a FROM a LEFT OUTER ON", 30175, "Token 'JOIN' expected, but 'ON' found at line 1, column 28"},
      {"SELECT a FROM a JOIN ,", 30176, "Table name expected, but ',' found at line 1, column 22"},
      {"SELECT a FROM t ORDER a", 30188, "Token 'BY' expected, but 'a' found at line 1, column 23"},
      {"SELECT a FROM t ORDER BY a, ()", 30189, "Unexpected token '(' found at line 1, column 29"},
      {"SELECT a FROM t ORDER BY ()", 30187, "Field name expected, but '(' found at line 1, column 26"},
      {"SELECT a FROM t ORDER BY t.()", 30186, "Unexpected token '(' found at line 1, column 28"},
  };
  // In "LEFT OUTER ON" the word ON passes the check for a reserved word after OUTER, so the
  // missing JOIN is reported as 30175. A plain name in that place fails one step sooner, with
  // 30174.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string message;
    // For "FROM (, t)" and "JOIN ," ParseTableReference returns false with the comma still
    // current, which is why the message can name it.
    EXPECT_EQ(ParseErrorOf(c.Text, &message), c.Code);
    EXPECT_EQ(message, WithCode(c.Message, c.Code));
  }
}

}  // namespace
}  // namespace kdr
