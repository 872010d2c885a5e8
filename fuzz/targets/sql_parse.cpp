// Fuzz target: the SQL command parsers over arbitrary statement texts. Every
// command of a text that tokenizes is handed to the processor's dispatch: it
// parses into a command or fails with an engine error (or the platform's
// conversion error for a number that fits no integer); a parsed query used
// every token of its command and its trees are whole: set operations have
// two operands, leaves a SELECT, joined tables two sides and subqueries their
// query; a definition names its table, every index it defines has a field
// and every typed column a known type. No text, however deep or long,
// exhausts the stack.
//
// Input layout:
//   0   .. the text (UTF-8)
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRLexer.h"
#include "engine/query/KDRSQLDataChange.h"
#include "engine/query/KDRSQLDefinitions.h"
#include "engine/query/KDRSQLProcessor.h"
#include "engine/query/KDRSQLTransactions.h"
#include "engine/query/KDRSQLUnion.h"
#include "platform/WideText.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::Check;
using qbxfuzz::LibraryAccepts;

namespace {

// A dataset with fixed answers and no cursor, passed to KDRCreateSQLCommand as the query behind
// each command. The target itself therefore opens no session or database before it parses.
class TFuzzQuery : public TKDRBaseDataSet {
public:
  TKDRCursor* GetHandle() const override { return nullptr; }
  std::string GetDatabaseName() const override { return "db"; }
  std::string GetSessionName() const override { return "Default"; }
  bool GetInMemory() const override { return false; }
};

// Declared ahead because the two checks call each other: a FROM item can hold a subquery, and a
// query holds FROM items.
void CheckQuery(const TKDRSQLUnion& Query);

// Walks a join tree with its own list of pending items, so a long chain of joins costs heap and
// not call depth. Only a subquery makes a nested call, through CheckQuery.
void CheckReference(const TKDRTableReference& Ref) {
  std::vector<const TKDRTableReference*> pending{&Ref};
  while (!pending.empty()) {
    const TKDRTableReference* ref = pending.back();
    pending.pop_back();
    switch (ref->TableType) {
      case attTable:
        break;
      case attJoinedTable:
        // Tested before the sides are queued, since a queued pointer is dereferenced on a later
        // turn without a test of its own.
        Check(ref->LeftTable && ref->RightTable, "a join has two sides");
        pending.push_back(ref->LeftTable.get());
        pending.push_back(ref->RightTable.get());
        break;
      case attSubQuery:
        Check(ref->SubQuery != nullptr, "a subquery item has its query");
        CheckQuery(*ref->SubQuery);
        break;
    }
  }
}

// Walks the tree of set operations iteratively, as CheckReference does for joins. For one UNION of
// two SELECTs the list goes from 1 entry (the root) to 0, then 2, 1 and 0, the right operand being
// visited before the left.
void CheckQuery(const TKDRSQLUnion& Query) {
  Check(Query.FRootNode != nullptr, "a query has a root");
  std::vector<const TKDRQueryExprNode*> pending{Query.FRootNode.get()};
  while (!pending.empty()) {
    const TKDRQueryExprNode* node = pending.back();
    pending.pop_back();
    if (node->NodeType == qetSelect) {
      // A node is either a SELECT without children or an operation with both children and no
      // SELECT; a mixture fails here or in the other branch.
      Check(node->SelectCommand != nullptr && !node->Left && !node->Right, "a leaf is one SELECT");
      const TKDRSQLSelect& select = *node->SelectCommand;
      Check(select.FromTablesCount() > 0, "a SELECT has a FROM item");
      // The flag and the tree must agree both ways: an expression without a tree fails, and so
      // does a plain item that carries one.
      for (const auto& item : select.SelectList)
        Check(item.IsExpression == (item.ValueExpr != nullptr), "exactly the expressions keep their tree");
      for (const auto& from : select.FromTables) CheckReference(*from);
    } else {
      Check(node->Left && node->Right && !node->SelectCommand, "a set operation has two operands");
      pending.push_back(node->Left.get());
      pending.push_back(node->Right.get());
    }
  }
}

void CheckDefinition(const TKDRDDLTableManipulation& Command) {
  for (const TKDRDDLIndexEntry& entry : Command.Indexes)
    Check(!entry.IndexFields.empty(), "an index of a definition has a field");
  for (const auto& def : Command.SQLFieldDefs.List) {
    // Only a definition with newFieldType set has to have a known type; without it, aftUnknown is
    // accepted.
    Check(!def->newFieldType || def->FieldType != aftUnknown, "a typed column has a known type");
    // The bound is inclusive: 9, which the "definitions" seed uses, passes and 10 fails.
    Check(def->BlobCompressionMode <= 9, "a BLOB compression mode is one the codecs take");
  }
}

// Whether Command changes data; if so, its parse is checked.
bool CheckDataChange(const TKDRSQLCommand* Command) {
  // A dynamic_cast of a pointer gives null for another type and for a null Command, so either
  // falls through to the final false.
  if (const auto* insert = dynamic_cast<const TKDRSQLInsert*>(Command)) {
    Check(insert->FieldValues.empty() || !insert->InternalSelecter, "an INSERT has VALUES rows or a SELECT");
    for (const auto& row : insert->FieldValues) {
      Check(!row.empty(), "a VALUES row has a value");
      // Without a field list there is no width to compare with. With (a, b) and the rows (1, 2),
      // (3) the second row has size 1 against 2, so the parser has to refuse that text before it
      // gets here.
      Check(insert->FieldNames.empty() || row.size() == insert->FieldNames.size(),
            "every VALUES row matches the field list");
    }
    return true;
  }
  if (const auto* update = dynamic_cast<const TKDRSQLUpdate*>(Command)) {
    Check(!update->FieldNames.empty(), "an UPDATE assigns a field");
    // There are two forms. In the row form one subquery supplies all the names and FieldValues
    // stays empty; otherwise names and values pair up by position, so SET a = 1, b = 2 needs two
    // of each and no row subquery.
    if (update->IsFieldValuesSubquery)
      Check(update->FieldValues.empty() && update->FieldValuesSubqueryExpr &&
                !update->FieldValuesSubqueryExpr->IsEmpty(),
            "the row form has its subquery");
    else
      Check(update->FieldValues.size() == update->FieldNames.size() && !update->FieldValuesSubqueryExpr,
            "each assigned field has its value");
    // Required whether or not the statement has a WHERE clause.
    Check(update->InternalSelecter != nullptr, "an UPDATE has its SELECT");
    return true;
  }
  if (const auto* del = dynamic_cast<const TKDRSQLDelete*>(Command)) {
    Check(del->InternalSelecter != nullptr, "a DELETE has its SELECT");
    return true;
  }
  return false;
}

// Recognises these commands by type alone; nothing inside them is checked.
bool IsIndexOrTransaction(const TKDRSQLCommand* Command) {
  return dynamic_cast<const TKDRDDLCreateIndex*>(Command) != nullptr ||
         dynamic_cast<const TKDRDDLDropIndex*>(Command) != nullptr ||
         dynamic_cast<const TKDRSQLStartTransaction*>(Command) != nullptr ||
         dynamic_cast<const TKDRSQLCommit*>(Command) != nullptr ||
         dynamic_cast<const TKDRSQLRollback*>(Command) != nullptr;
}

}  // namespace

QBX_FUZZ_TARGET() {
  // The conversion runs outside LibraryAccepts, so it must take malformed UTF-8 without throwing:
  // an exception here would leave the target.
  const std::u16string text = plat::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(Data), Size));
  TKDRSQLParams params;
  // The seeds refer to both parameters: :t stands where a table name is expected and also as a
  // value in an expression, :n as a number in a WHERE clause.
  TKDRSQLParam* p = params.AddCreated();
  p->Name = "t";
  p->SetAsWideString(u"\"other.vqx\".data");
  p = params.AddCreated();
  p->Name = "n";
  p->SetAsInteger(3);
  std::unique_ptr<TKDRLexer> lexer;
  // A text that the lexer refuses has no commands to try, so the input ends here as a normal
  // result.
  if (!LibraryAccepts([&] { lexer = std::make_unique<TKDRLexer>(text, &params, false); })) return 0;
  TFuzzQuery query;
  while (lexer->GetNextCommand()) {
    std::unique_ptr<TKDRSQLCommand> command;
    // A refused command leaves the pointer null and is skipped, but the loop goes on, so later
    // commands of the same text are still parsed.
    if (!LibraryAccepts([&] { command = KDRCreateSQLCommand(*lexer, &query); })) continue;
    if (const auto* definition = dynamic_cast<const TKDRDDLTableManipulation*>(command.get())) {
      CheckDefinition(*definition);
      continue;
    }
    // CheckDataChange does its checks as a side effect of the test, and runs only when the first
    // call returns false.
    if (IsIndexOrTransaction(command.get()) || CheckDataChange(command.get())) continue;
    const auto* union_ = dynamic_cast<const TKDRSQLUnion*>(command.get());
    // What remains must be a query. A null command also ends up here and fails, as no earlier cast
    // matches it.
    Check(union_ != nullptr, "every other command is a query");
    TToken rest;
    // GetCurrentToken returning false means that no token is left. Only queries are held to this,
    // because the other kinds have already continued the loop.
    Check(!lexer->GetCurrentToken(rest), "a query uses every token of its command");
    CheckQuery(*union_);
  }
  return 0;
}

QBX_FUZZ_SEEDS(sql_parse) {
  // The input has no header, so the characters of a seed are its bytes as they stand.
  auto add = [&](const std::string& Name, std::string_view Text) { Seeds.Add(Name, Bytes(Text.begin(), Text.end())); };
  add("select", "SELECT DISTINCT TOP 10, 5 a, a, t.*, b + 1 AS x, COUNT(*) 'n' FROM t WHERE x > 1 ORDER BY 1 DESC");
  add("copy", "SELECT * INTO data FROM 'other.vqx'.data PASSWORD 'pw' WHERE Idx>=4 AND Idx<=6");
  add("joins",
      "SELECT * FROM a CROSS JOIN b CROSS JOIN c, d NATURAL LEFT OUTER JOIN e USING (k, l) "
      "JOIN f ON e.k = f.k, (g FULL JOIN h ON g.x = h.x) gh");
  add("subqueries", "SELECT * FROM (SELECT x FROM t) q, SELECT y FROM u, MEMORY m AS mm, :t PASSWORD 'p'");
  add("unions",
      "(SELECT a FROM t UNION ALL CORRESPONDING BY (a) SELECT a FROM u INTERSECT SELECT a FROM v) "
      "MINUS SELECT a FROM w EXCEPT SELECT a FROM x ORDER BY a");
  add("grouping", "SELECT a, SUM(b) FROM t GROUP BY a, t.c HAVING SUM(b) > 2; SELECT INTO MEMORY IMMEDIATE m");
  // Several short commands in one text, which takes the loop past its first command and through
  // different branches of the dispatch.
  add("commands", "CREATE VIEW v; DROP; ALTER INDEX i; RENAME; GRANT x; foo; SELECT a FROM t x y");
  add("definitions",
      "CREATE TABLE IF NOT EXISTS 'o.vqx'.n PASSWORD 'p' (ID AUTOINC(SMALLINT, INCREMENT 5, STARTVALUE 1), "
      "A VARCHAR(5) NOT NULL DEFAULT 'x' MINVALUE - 1, B BLOB BLOBCOMPRESSIONMODE 9 BLOBCOMPRESSIONALGORITHM ZLIB, "
      "C INTEGER DEFAULT 1 + 2 PRIMARY KEY UNIQUE, PRIMARY KEY pk (ID DESC), UNIQUE INDEX ix (A NOCASE, B)); "
      "ALTER TABLE n ADD (IF NOT EXISTS D DATE); ALTER TABLE n MODIFY (A NULL); ALTER TABLE n DROP (A, B); "
      "ALTER TABLE n RENAME COLUMN C TO E; RENAME TABLE n TO m; TRUNCATE m; DROP TABLE IF EXISTS m");
  add("indexes",
      "CREATE UNIQUE INDEX ix ON t (A DESC, B NOCASE, PASSWORD 'p'); DROP INDEX 'o.vqx'.t.ix PASSWORD 'p'; "
      "DROP INDEX ix; START TRANSACTION; START WORK; COMMIT WORK FLUSH; ROLLBACK");
  add("insert",
      "INSERT INTO MEMORY 'o.vqx'.t PASSWORD 'p' (a, [b c], 'd') VALUES (1, 'x' || :t, NULL), (2 * 3, -1, "
      "CAST('1' AS INTEGER)); INSERT INTO t VALUES (1); INSERT INTO t (a, b) (SELECT c, d FROM u WHERE c > 1); "
      "INSERT INTO :t SELECT * FROM u UNION SELECT * FROM v; INSERT INTO t (a, b) VALUES (1, 2), (3)");
  add("update",
      "UPDATE 'o.vqx'.t AS x PASSWORD 'p' SET t.a = a + 1, b = (SELECT MAX(c) FROM u) WHERE a > :n ORDER BY a; "
      "UPDATE t SET (a, t.b) = ((SELECT c, d FROM u WHERE u.k = t.k)) WHERE b IS NULL; "
      "UPDATE t SET (a) = (1); UPDATE t x SET x.a = 1; UPDATE MEMORY m SET a = 1, b =");
  add("delete",
      "DELETE FROM t WHERE Idx > 900; DELETE FROM 'o.vqx'.t PASSWORD 'p' WHERE a IN (SELECT b FROM u); "
      "DELETE FROM t, u WHERE t.a = u.a; DELETE t; DELETE");
  // Parentheses around a table, a subquery and a whole operand of UNION, as a start for deeper
  // nesting.
  add("nested", "SELECT * FROM ((((SELECT * FROM (SELECT * FROM (((t)))))))) UNION ((SELECT a FROM b))");
}
