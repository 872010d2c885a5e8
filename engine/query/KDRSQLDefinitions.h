// The definition commands: CREATE TABLE, DROP TABLE, TRUNCATE, ALTER TABLE,
// RENAME TABLE, CREATE INDEX and DROP INDEX. The table commands share
// TKDRDDLTableManipulation, which parses the parenthesized list of column and
// index definitions and turns it into the definitions of a table component;
// every change is carried out by that component. No definition command sets
// RowsAffected or has a result cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/KDRCompression.h"
#include "engine/foundation/KDRTypes.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/query/KDRSQLCommand.h"

namespace kdr {

class TKDRAdvFieldDef;

// One column of a definition list. Each attribute has a flag (new plus the
// attribute) that is true only when the statement gave it, so that ALTER
// TABLE ... MODIFY changes only what it names.
struct TSQLFieldDef {
  std::string FieldName;
  bool CreateIfNotExists = false;  // IF NOT EXISTS before the name
  bool newFieldType = false;
  TKDRAdvancedFieldType FieldType = aftUnknown;
  bool newLength = false;
  int32_t Length = 0;
  bool newRequired = false;
  bool Required = false;
  bool newAutoincIncrement = false;
  int64_t AutoincIncrement = 0;
  bool newAutoincLastValue = false;
  int64_t AutoincLastValue = 0;
  bool newAutoincMinValue = false;
  int64_t AutoincMinValue = 0;
  bool newAutoincMaxValue = false;
  int64_t AutoincMaxValue = 0;
  bool newAutoincCycled = false;
  bool AutoincCycled = false;
  bool newBlobBlockSize = false;
  int32_t BlobBlockSize = 0;
  bool newBlobCompressionAlgorithm = false;
  TKDRCompressionAlgorithm BlobCompressionAlgorithm = acaNone;
  bool newBlobCompressionMode = false;
  uint8_t BlobCompressionMode = 0;
  bool newDefaultValue = false;
  TKDRVariant DefaultValue;  // text the engine parses again as a default expression
  bool newMinValue = false;
  TKDRVariant MinValue;
  bool newMaxValue = false;
  TKDRVariant MaxValue;
};

// The columns of a definition list, in order.
class TSQLFieldDefs {
public:
  TSQLFieldDef* AddCreated() {
    List.push_back(std::make_unique<TSQLFieldDef>());
    return List.back().get();
  }
  int32_t GetCount() const { return static_cast<int32_t>(List.size()); }
  TSQLFieldDef* GetDef(int32_t Index) const { return List.at(static_cast<size_t>(Index)).get(); }

  std::vector<std::unique_ptr<TSQLFieldDef>> List;
};

// One column of an index definition.
struct TKDRIndexField {
  std::string FieldName;
  bool desc = false;
  bool nocase = false;
};

// An index of a definition list: a table-level PRIMARY KEY, [UNIQUE] INDEX,
// or a column's PRIMARY KEY or UNIQUE.
struct TKDRDDLIndexEntry {
  std::string IndexName;  // empty when none was written
  bool Unique = false;
  bool Primary = false;
  std::vector<TKDRIndexField> IndexFields;
};

class TKDRDDLTableManipulation : public TKDRSQLCommand {
public:
  // [MEMORY] [database "."] table [[AS] alias] [PASSWORD password].
  void ParseTableReference();
  // "(" item {"," item} ")" from the current "("; it ends with ")" current.
  void ParseColumnDefinitions();
  // Fails with 30246 when a token is left in the command.
  void Parse() override;

  // A new table component for TableName (and, when DatabaseName is given, a
  // database component for that file); with FillFieldDefs its advanced field
  // definitions are those of the statement's columns. The caller frees the
  // table and then the database component.
  void PrepareTableComponent(TKDRBaseDataSet* Query, std::unique_ptr<TKDRTable>& Table,
                             std::unique_ptr<TKDRDatabase>& Database, bool FillFieldDefs);
  // Dest's name, and each attribute Src gave; the others keep their values.
  static void CopySQLFieldDef(TKDRAdvFieldDef& Dest, const TSQLFieldDef& Src);
  // Adds each index entry, named as written or after its kind and fields
  // ("C_PK$ID", "C_Unique$A", "i$A$B"), to the table's advanced and
  // restructure index definitions.
  void BuildIndexDefs(TKDRTable& Table) const;

  std::string Password;
  std::string DatabaseName;  // the file named before the dot; empty for the query's own database
  std::string TableName;
  std::string TableAlias;
  TSQLFieldDefs SQLFieldDefs;
  std::vector<TKDRDDLIndexEntry> Indexes;

protected:
  using TKDRSQLCommand::TKDRSQLCommand;

  // Advances; false (and FAtEnd) at the end of the command.
  bool Next();
  bool IsCurrent(TTokenType Type) const { return !FAtEnd && Token.TokenType == Type; }

  bool FAtEnd = false;  // the command has no token left
  // A column may leave out its type (ALTER TABLE ... MODIFY): a word that is
  // no type name starts its options.
  bool FTypeOptional = false;

private:
  void ParseIndexFields(TKDRDDLIndexEntry& Entry);
  void ParseColumn();
  void ParseAutoincOptions(TSQLFieldDef& Def);
  void ParseColumnOptions(TSQLFieldDef& Def);
  void ParseDefault(TSQLFieldDef& Def, bool& ExpressionGiven);
  // The integer of the next token: 30292 when it is no integer token, 30291
  // when it does not fit 64 bits.
  int64_t NextInteger(int32_t EndCode);
  // After an option: a name, a reserved word, ")" or "," (else 30229).
  void CheckOptionEnd() const;
};

// CREATE TABLE [IF NOT EXISTS] table "(" items ")". Errors: 30249 blank,
// 30486/30487 IF NOT EXISTS, 30247 an existing table, 30248 a failure of the
// creation.
class TKDRDDLCreateTable : public TKDRDDLTableManipulation {
public:
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

  bool FCreateIfNotExists = false;

protected:
  friend class TKDRSQLCommand;
  using TKDRDDLTableManipulation::TKDRDDLTableManipulation;
};

// DROP TABLE [IF EXISTS] table; a missing table is no failure.
class TKDRDDLDropTable : public TKDRDDLTableManipulation {
public:
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

protected:
  friend class TKDRSQLCommand;
  using TKDRDDLTableManipulation::TKDRDDLTableManipulation;
};

// TRUNCATE [TABLE] table: deletes every record.
class TKDRDDLTruncateTable : public TKDRDDLTableManipulation {
public:
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

protected:
  friend class TKDRSQLCommand;
  using TKDRDDLTableManipulation::TKDRDDLTableManipulation;
};

enum TAlterType : uint8_t { atAdd, atDrop, atModify, atRenameColumn, atRenameTable };

// ALTER TABLE table ADD (items) | MODIFY (items) | DROP skipped-token names |
// RENAME [COLUMN] old TO new | RENAME TO new-table. ADD, DROP and MODIFY
// restructure the table keeping its records; the renames do not.
class TKDRDDLAlterTable : public TKDRDDLTableManipulation {
public:
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

  TAlterType AlterType = atAdd;
  std::vector<std::string> DropColumnNamesList;
  std::vector<std::string> RenameColumnOldNamesList;
  std::vector<std::string> RenameColumnNewNamesList;
  std::string NewTableName;

protected:
  friend class TKDRSQLCommand;
  using TKDRDDLTableManipulation::TKDRDDLTableManipulation;
};

// RENAME [TABLE] table TO new-table; runs as ALTER TABLE ... RENAME TO.
class TKDRDDLRenameTable : public TKDRDDLAlterTable {
public:
  void Parse() override;

protected:
  friend class TKDRSQLCommand;
  using TKDRDDLAlterTable::TKDRDDLAlterTable;
};

// CREATE [UNIQUE] INDEX name ON table "(" field {ASC|DESC|CASE|NOCASE}
// {"," ...} ")", with PASSWORD password allowed among the entries.
class TKDRDDLCreateIndex : public TKDRSQLCommand {
public:
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

  bool Unique = false;
  std::string IndexName, DatabaseFileName, TableName, TableAlias, Password;
  bool InMemory = false;
  std::vector<TKDRIndexField> KDRIndexFields;

protected:
  friend class TKDRSQLCommand;
  using TKDRSQLCommand::TKDRSQLCommand;
};

// DROP INDEX [MEMORY] [database "."] table "." index [[AS] alias] [PASSWORD
// password]; an index name without its table fails with 30498.
class TKDRDDLDropIndex : public TKDRSQLCommand {
public:
  void Parse() override;
  void ExecSQL(TKDRBaseDataSet* query, bool IsRoot, bool RequestLive, bool& ReadOnly, TKDRAO* ParentQueryAO,
               TKDRCursor* ParentCursor) override;

  std::string IndexName, DatabaseFileName, TableName, TableAlias, Password;
  bool InMemory = false;

protected:
  friend class TKDRSQLCommand;
  using TKDRSQLCommand::TKDRSQLCommand;
};

}  // namespace kdr
