// The definition commands' parse and their execution through a table
// component.
#include "engine/query/KDRSQLDefinitions.h"

#include <cerrno>
#include <cstdlib>

#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/query/KDRExpressionObject.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

// Takes only the position, while the formats below also take the token's text. So it is thrown
// directly with LineNum and ColumnNum, and the others go through RaiseFound.
const char* const kUnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";
const char* const kFieldNameExpected = "Field name expected, but '%s' found at line %d, column %d";
const char* const kSymbolExpected = "')' or ',' symbol expected, but '%s' found at line %d, column %d";
const char* const kIntegerExpected = "Integer expected, but '%s' found at line %d, column %d";
const char* const kIndexExpected = "'INDEX' keyword expected, but '%s' found at line %d, column %d";
const char* const kIndexNameExpected = "index name expected, but '%s' found at line %d, column %d";
const char* const kPasswordExpected =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";

// Reserved words count as names here, so a column or index may be called by one. A parser must
// therefore test for the keywords it knows before it takes a token as a name.
constexpr TTokenTypes kWordTokens{tktString, tktQuotedString, tktBracketedString, tktReservedWord};

// Folds ASCII letters only. The other bytes of the UTF-8 text stay as they are, so the result does
// not depend on the locale and a multi-byte character is never damaged.
std::string Upper(const std::u16string& Text) {
  std::string s = plat::WideToUtf8(Text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool IsSizedType(TKDRAdvancedFieldType Type) {
  switch (Type) {
    case aftChar: case aftString: case aftWideChar: case aftWideString: case aftBytes: case aftVarBytes:
      return true;
    default:
      return false;
  }
}

// Relies on the order of the enumeration: the autoincrement types must stand together, with
// aftAutoInc first and aftAutoIncCardinal last. A new one has to be declared between those two to
// be recognised.
bool IsAutoincType(TKDRAdvancedFieldType Type) { return Type >= aftAutoInc && Type <= aftAutoIncCardinal; }

// The autoincrement width a type name gives inside AUTOINC( ... ).
TKDRAdvancedFieldType AutoincOfWidth(TKDRAdvancedFieldType Type) {
  switch (Type) {
    case aftShortint: return aftAutoIncShortint;
    case aftSmallint: return aftAutoIncSmallint;
    case aftInteger: return aftAutoInc;
    case aftLargeint: return aftAutoIncLargeint;
    case aftByte: return aftAutoIncByte;
    case aftWord: return aftAutoIncWord;
    case aftCardinal: return aftAutoIncCardinal;
    // A name that already gives an autoincrement type is kept as it is. Any type without an
    // autoincrement form gives aftUnknown, which ParseAutoincOptions reports as 30295.
    default: return IsAutoincType(Type) ? Type : aftUnknown;
  }
}

// Lists the names of the fields that Take accepts, in index order. For (A DESC, B NOCASE),
// AnyField gives "A,B", DescField "A" and NocaseField "B"; when no field is accepted the list is
// empty.
std::string Join(const std::vector<TKDRIndexField>& Fields, const char* Separator, bool (*Take)(const TKDRIndexField&)) {
  std::string list;
  for (const TKDRIndexField& f : Fields) {
    if (!Take(f)) continue;
    if (!list.empty()) list += Separator;
    list += f.FieldName;
  }
  return list;
}

// ASC, DESC, CASE or NOCASE after an index field changes it; false for any
// other token.
bool ApplyOrderWord(const TToken& Word, TKDRIndexField& Field) {
  // Callers apply this to one word after another, so of two contradicting words the later one
  // wins: A ASC DESC is descending.
  if (IsReservedWord(Word, rwASC)) Field.desc = false;
  else if (IsReservedWord(Word, rwDESC)) Field.desc = true;
  else if (IsReservedWord(Word, rwCASE)) Field.nocase = false;
  else if (IsReservedWord(Word, rwNOCASE)) Field.nocase = true;
  else return false;
  return true;
}

bool AnyField(const TKDRIndexField&) { return true; }
bool DescField(const TKDRIndexField& f) { return f.desc; }
bool NocaseField(const TKDRIndexField& f) { return f.nocase; }

// The table component and its database component of one execution, freed in
// that order in every case.
struct TTableUse {
  std::unique_ptr<TKDRTable> Table;
  std::unique_ptr<TKDRDatabase> Database;
  // Members are destroyed in reverse order of declaration, which by itself would free Database
  // before the Table that uses it. Closing both here keeps the right order on an early return and
  // on an exception too.
  ~TTableUse() { TKDRSQLCommand::CloseExternalTable(Table, Database); }
};

}  // namespace

// --- the definition list ------------------------------------------------------------

bool TKDRDDLTableManipulation::Next() {
  // FAtEnd is true while there is no current token. Whatever moves the lexer without Next leaves
  // it stale, so ParseTableReference and ParseDefault read it anew through GetCurrentToken after
  // another parser has run.
  FAtEnd = !GetNextToken();
  return !FAtEnd;
}

void TKDRDDLTableManipulation::ParseTableReference() {
  bool inMemory = false;
  ParseTableName(DatabaseName, TableName, TableAlias, Password, inMemory);
  IntoMemory = inMemory;
  FAtEnd = !GetCurrentToken();
}

// The check for leftover tokens, which CREATE TABLE, DROP TABLE and TRUNCATE call as their last
// step. In CREATE TABLE n (A INTEGER) x the x is still current at that point and fails with 30246
// before anything is executed.
void TKDRDDLTableManipulation::Parse() {
  if (GetCurrentToken()) RaiseFound(30246, "Unexpected token '%s' found at line %d, column %d");
}

// After an option there may be the end of the text, a further word, a comma or a closing
// parenthesis. A number or other symbol is refused, so NOT NULL 5 fails with 30229.
void TKDRDDLTableManipulation::CheckOptionEnd() const {
  if (FAtEnd) return;
  if (!IsType(kWordTokens) && Token.TokenType != tktRightParenthesis && Token.TokenType != tktComma)
    RaiseFound(30229, kSymbolExpected);
}

// Reads the token after a keyword as a whole 64-bit number and leaves it current, so the caller
// still has to step past it. EndCode is the error for a text that ends here; a token of another
// type gives 30292.
int64_t TKDRDDLTableManipulation::NextInteger(int32_t EndCode) {
  if (!Next()) throw EKDRException(EndCode, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
  if (Token.TokenType != tktInt) RaiseFound(30292, kIntegerExpected);
  const std::string text = plat::WideToUtf8(Token.Text);
  // strtoll sets errno on overflow but does not reset it on success, so an old value would look
  // like a failure. With it cleared, 9223372036854775808, one above the maximum, is refused with
  // 30291 instead of being cut to the maximum.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') RaiseFound(30291, kIntegerExpected);
  return value;
}

// Expects the opening parenthesis as the current token and goes through the list one entry at a
// time, each a column or an index. It returns with the closing parenthesis still current, so
// CREATE TABLE has to step over it before its check for leftover tokens.
void TKDRDDLTableManipulation::ParseColumnDefinitions() {
  FAtEnd = !GetCurrentToken();
  if (FAtEnd || Token.TokenType != tktLeftParenthesis) RaiseExpected(30226, "(");
  Next();
  for (;;) {
    if (FAtEnd || !IsType(kWordTokens)) RaiseFound(30227, kFieldNameExpected);
    if (IsWord(rwPRIMARY)) {
      TKDRDDLIndexEntry& entry = Indexes.emplace_back();
      entry.Primary = true;
      Next();
      if (IsWord(rwKEY)) Next();
      // KEY and the name are both optional. In PRIMARY KEY (ID) the parenthesis follows at once,
      // so IndexName stays empty and BuildIndexDefs makes up a name.
      if (!IsCurrent(tktLeftParenthesis)) {
        entry.IndexName = plat::WideToUtf8(Token.Text);
        Next();
      }
      ParseIndexFields(entry);
    } else if (IsWord(rwUNIQUE) || IsWord(rwINDEX)) {
      TKDRDDLIndexEntry& entry = Indexes.emplace_back();
      if (IsWord(rwUNIQUE)) {
        entry.Unique = true;
        if (!Next() || Token.TokenType != tktReservedWord) RaiseFound(30267, kIndexExpected);
        if (!IsWord(rwINDEX)) RaiseFound(30268, kIndexExpected);
      }
      Next();
      if (!IsCurrent(tktLeftParenthesis)) {
        if (FAtEnd || !IsType(kWordTokens)) RaiseFound(30269, kIndexNameExpected);
        entry.IndexName = plat::WideToUtf8(Token.Text);
        Next();
      }
      ParseIndexFields(entry);
    } else {
      ParseColumn();
    }
    if (FAtEnd || Token.TokenType == tktRightParenthesis) return;
    if (Token.TokenType != tktComma) RaiseFound(30229, kSymbolExpected);
    Next();
  }
}

// Starts with the opening parenthesis as the current token, since the loop steps before it reads a
// name. Unlike ParseColumnDefinitions it steps past its own closing parenthesis, so the caller
// sees the comma or parenthesis of the outer list.
void TKDRDDLTableManipulation::ParseIndexFields(TKDRDDLIndexEntry& Entry) {
  for (;;) {
    if (!Next() || !IsType(kWordTokens)) RaiseFound(30274, kFieldNameExpected);
    TKDRIndexField& field = Entry.IndexFields.emplace_back();
    field.FieldName = plat::WideToUtf8(Token.Text);
    for (;;) {
      if (!Next()) throw EKDRException(30333, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
      // The first token that is no order word ends the field and must be the separator. In (A
      // DESC, B) the loop sets desc for A, stops at the comma, and the outer loop goes on with B.
      if (!ApplyOrderWord(Token, field)) break;
    }
    if (Token.TokenType == tktRightParenthesis) {
      Next();
      return;
    }
    if (Token.TokenType != tktComma) RaiseFound(30229, kSymbolExpected);
  }
}

void TKDRDDLTableManipulation::ParseColumn() {
  TSQLFieldDef& def = *SQLFieldDefs.AddCreated();
  if (IsWord(rwIF)) {
    if (!Next() || !IsWord(rwNOT)) RaiseExpected(30488, "NOT");
    if (!Next() || !IsWord(rwEXISTS)) RaiseExpected(30489, "EXISTS");
    if (!Next() || !IsType(kWordTokens)) RaiseFound(30227, kFieldNameExpected);
    // Read by ALTER TABLE's ADD, which then passes over a column that is already there instead of
    // failing with 30351.
    def.CreateIfNotExists = true;
  }
  def.FieldName = plat::WideToUtf8(Token.Text);

  if (!Next() || !IsType({tktString, tktBracketedString, tktReservedWord})) {
    // MODIFY changes only what it names: a column without a type keeps its own.
    if (FTypeOptional) return ParseColumnOptions(def);
    RaiseFound(30228, "Field type expected, but '%s' found at line %d, column %d");
  }
  def.FieldType = SQLNameToAdvancedFieldType(Upper(Token.Text));
  if (def.FieldType == aftUnknown) {
    // In MODIFY (Name NOT NULL) the word NOT names no type, so it is read as the first option.
    // newFieldType stays false and the field keeps its type.
    if (FTypeOptional) return ParseColumnOptions(def);
    RaiseFound(30232, "Unknown field type '%s' at line %d, column %d");
  }
  // The new... flags record what the text really named. CopySQLFieldDef copies only flagged
  // properties, so a property set without its flag would be lost.
  def.newFieldType = true;

  if (IsSizedType(def.FieldType)) {
    if (!Next() || Token.TokenType != tktLeftParenthesis)
      RaiseFound(30233, "'(' symbol expected, but '%s' found at line %d, column %d");
    if (!Next() || Token.TokenType != tktInt)
      RaiseFound(30235, "Decimal constant expected, but '%s' found at line %d, column %d");
    const std::string size = plat::WideToUtf8(Token.Text);
    errno = 0;
    const long long length = std::strtoll(size.c_str(), nullptr, 10);
    // The range is tested before the value is narrowed to 32 bits: a length of 2147483648 is
    // refused instead of turning negative.
    if (errno != 0 || length > INT32_MAX)
      RaiseFound(30235, "Decimal constant expected, but '%s' found at line %d, column %d");
    def.Length = static_cast<int32_t>(length);
    def.newLength = true;
    if (!Next() || Token.TokenType != tktRightParenthesis) RaiseFound(30236, kSymbolExpected);
    Next();
  } else if (IsAutoincType(def.FieldType)) {
    Next();
    if (IsCurrent(tktLeftParenthesis)) {
      ParseAutoincOptions(def);
    }
  } else {
    Next();
  }
  ParseColumnOptions(def);
}

void TKDRDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& Def) {
  // Taken before the loop, because a width word inside the parentheses changes FieldType. Only a
  // type that was aftAutoInc at the start may be given a width; with any other, a width word fails
  // with 30294.
  const bool plainAutoinc = Def.FieldType == aftAutoInc;
  for (;;) {
    if (!Next()) throw EKDRException(30290, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
    if (Token.TokenType == tktRightParenthesis) break;
    // Commas are simply passed over, so INCREMENT 5, MAXVALUE 100 and INCREMENT 5 MAXVALUE 100
    // give the same definition.
    if (Token.TokenType == tktComma) continue;
    if (IsWord(rwINCREMENT)) {
      Def.AutoincIncrement = NextInteger(30290);
      Def.newAutoincIncrement = true;
    } else if (IsWord(rwMAXVALUE)) {
      Def.AutoincMaxValue = NextInteger(30290);
      Def.newAutoincMaxValue = true;
    } else if (IsWord(rwMINVALUE)) {
      Def.AutoincMinValue = NextInteger(30290);
      Def.newAutoincMinValue = true;
    } else if (IsWord(rwCYCLED) || IsWord(rwNOCYCLED)) {
      // The flag is set for NOCYCLED as well, so that MODIFY can turn cycling off on a field that
      // has it.
      Def.AutoincCycled = IsWord(rwCYCLED);
      Def.newAutoincCycled = true;
    } else if (IsWord(rwNOMAXVALUE)) {
      // For an autoincrement, having no limit is stored as a number: the largest 64-bit value here
      // and 0 for NOMINVALUE. The column options of the same names store null instead.
      Def.AutoincMaxValue = INT64_MAX;
      Def.newAutoincMaxValue = true;
    } else if (IsWord(rwNOMINVALUE)) {
      Def.AutoincMinValue = 0;
      Def.newAutoincMinValue = true;
    } else if (IsWord(rwINITIALVALUE) || IsWord(rwSTARTVALUE)) {
      // Both words fill the same member, so the later one wins. CopySQLFieldDef passes it on as
      // the initial value of the autoincrement.
      Def.AutoincLastValue = NextInteger(30290);
      Def.newAutoincLastValue = true;
    } else {
      const TKDRAdvancedFieldType type =
          IsType({tktString, tktBracketedString, tktReservedWord}) ? SQLNameToAdvancedFieldType(Upper(Token.Text))
                                                                  : aftUnknown;
      if (!plainAutoinc || type == aftUnknown) RaiseFound(30294, "Unexpected token '%s' found at line %d, column %d");
      const TKDRAdvancedFieldType width = AutoincOfWidth(type);
      if (width == aftUnknown)
        RaiseFound(30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d");
      Def.FieldType = width;
    }
  }
  Next();
}

// Reads options until the comma or closing parenthesis that ends the column and leaves that token
// for ParseColumnDefinitions. Options may come in any order, and a token that starts no known
// option is stepped over.
void TKDRDDLTableManipulation::ParseColumnOptions(TSQLFieldDef& Def) {
  bool expressionDefault = false;
  while (!FAtEnd && Token.TokenType != tktRightParenthesis && Token.TokenType != tktComma) {
    if (IsWord(rwNOT)) {
      if (!Next() || Token.TokenType != tktReservedWord)
        throw EKDRException(30237, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
      if (!IsWord(rwNULL)) RaiseFound(2011, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d");
      Def.Required = true;
      Def.newRequired = true;
      Next();
      CheckOptionEnd();
    } else if (IsWord(rwNULL)) {
      // Required is false, yet newRequired is set: MODIFY (Name NULL) must take the requirement
      // off an existing field, which an unflagged false would not do.
      Def.Required = false;
      Def.newRequired = true;
      Next();
      CheckOptionEnd();
    } else if (IsWord(rwBLOBBLOCKSIZE)) {
      Def.BlobBlockSize = static_cast<int32_t>(static_cast<uint32_t>(NextInteger(30290)));
      Def.newBlobBlockSize = true;
      Next();
      CheckOptionEnd();
    } else if (IsWord(rwBLOBCOMPRESSIONMODE)) {
      // The codecs take the modes 0 to 9; a wider value is refused rather
      // than cut to a byte that names another mode or none.
      const int64_t mode = NextInteger(30290);
      if (mode > 9) RaiseFound(30291, kIntegerExpected);
      Def.BlobCompressionMode = static_cast<uint8_t>(mode);
      Def.newBlobCompressionMode = true;
      Next();
      CheckOptionEnd();
    } else if (IsWord(rwBLOBCOMPRESSIONALGORITHM)) {
      if (!Next()) throw EKDRException(30290, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
      Def.BlobCompressionAlgorithm = CompressionAlgorithmFromName(plat::WideToUtf8(Token.Text));
      Def.newBlobCompressionAlgorithm = true;
      Next();
      CheckOptionEnd();
    } else if (IsWord(rwDEFAULT)) {
      ParseDefault(Def, expressionDefault);
    } else if (IsWord(rwMINVALUE) || IsWord(rwMAXVALUE)) {
      // The bound and its flag are both chosen while the keyword is still the current token. After
      // Next the same IsWord test would look at the value and pick the wrong one.
      TKDRVariant& bound = IsWord(rwMINVALUE) ? Def.MinValue : Def.MaxValue;
      (IsWord(rwMINVALUE) ? Def.newMinValue : Def.newMaxValue) = true;
      if (!Next()) throw EKDRException(30300, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
      std::u16string text = Token.Text;
      // A negative bound comes as a minus sign and its number, which is how
      // a table's own script writes it.
      if (Token.TokenType == tktString && text == u"-") {
        if (!Next()) throw EKDRException(30300, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
        text += Token.Text;
      }
      bound.SetAsAnsiString(plat::Utf8ToAnsi(plat::WideToUtf8(text)));
      // The bound is first set as text and then replaced by its 64-bit integer form. MINVALUE -5
      // comes as the tokens "-" and "5", is joined to "-5" and ends as the integer -5.
      bound.SetAsInt64(bound.GetAsInt64());
      Next();
    } else if (IsWord(rwNOMINVALUE) || IsWord(rwNOMAXVALUE)) {
      TKDRVariant& bound = IsWord(rwNOMINVALUE) ? Def.MinValue : Def.MaxValue;
      (IsWord(rwNOMINVALUE) ? Def.newMinValue : Def.newMaxValue) = true;
      // A null bound with its flag set differs from a bound that was not mentioned:
      // CopySQLFieldDef assigns the null over the limit the field had, while without the flag the
      // old limit would stay.
      bound.SetNull();
      Next();
    } else if (IsWord(rwPRIMARY) || IsWord(rwUNIQUE)) {
      // A constraint on the column becomes an index entry of that one field, just as if it stood
      // in the list: ID INTEGER PRIMARY KEY gives the same entry as a separate PRIMARY KEY (ID).
      TKDRDDLIndexEntry& entry = Indexes.emplace_back();
      entry.Primary = IsWord(rwPRIMARY);
      entry.Unique = !entry.Primary;
      entry.IndexFields.push_back({Def.FieldName, false, false});
      Next();
      if (entry.Primary && IsWord(rwKEY)) Next();
    } else {
      Next();
      CheckOptionEnd();
    }
  }
}

// Tries three forms in turn: a date or time keyword, a quoted string, and otherwise an expression.
// ExpressionGiven belongs to the caller and lives as long as one column, so a second expression
// for that column fails with 30299.
void TKDRDDLTableManipulation::ParseDefault(TSQLFieldDef& Def, bool& ExpressionGiven) {
  if (!Next()) throw EKDRException(30297, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
  static const char* const kKeywords[] = {"NOW", "CURRENT_TIMESTAMP", "CURRENT_TIME", "CURRENT_DATE", "SYSDATE"};
  const std::string text = Upper(Token.Text);
  for (const char* keyword : kKeywords) {
    // The keyword matches in any letter case, bare or within single quotes. Its name is stored as
    // text and not evaluated here, so the definition does not freeze the moment at which the
    // statement was parsed. This test must precede the one for quoted strings, which would store
    // the word as a plain literal.
    if (text == keyword || text == std::string("'") + keyword + "'") {
      Def.DefaultValue.SetAsAnsiString(plat::Utf8ToAnsi(keyword));
      Def.newDefaultValue = true;
      Next();
      CheckOptionEnd();
      return;
    }
  }
  if (Token.TokenType == tktQuotedString) {
    // The text is kept inside double quotes, so DEFAULT 'x' is stored as "x" with the quotes. The
    // result of an expression is stored without them.
    Def.DefaultValue.SetAsWideString(u"\"" + Token.Text + u"\"");
    Def.newDefaultValue = true;
    Next();
    CheckOptionEnd();
    return;
  }
  TKDRExpression expr;
  expr.FInMemory = QueryInMemory();
  expr.ParseForValueExpression(LQuery, LLex);
  if (expr.IsEmpty()) RaiseFound(30297, "Error parsing parameter '%s' at line %d, column %d");
  if (ExpressionGiven) throw EKDRException(30299, "default value for column '%s' declared twice", {Def.FieldName});
  ExpressionGiven = true;
  // The expression parser has moved the lexer by itself, so both FAtEnd and the current token must
  // be read again before the option loop continues or an error names a token.
  FAtEnd = !GetCurrentToken();
  TKDRVariant* value = nullptr;
  try {
    // The expression is evaluated once, during the parse, and only its result is kept: DEFAULT 1 +
    // 2 stores the text 3. An expression that cannot be evaluated at this point fails with 30297.
    value = expr.GetValue(false);
  } catch (const plat::Exception&) {
    RaiseFound(30297, "Error parsing parameter '%s' at line %d, column %d");
  }
  // A null value (DEFAULT NULL) stays null: its text form would be an empty
  // string default.
  if (value == nullptr || value->GetIsNull())
    Def.DefaultValue.SetNull();
  else
    Def.DefaultValue.SetAsWideString(value->GetAsWideString());
  Def.newDefaultValue = true;
}

// --- turning the statement into a table component's definitions ------------------------

void TKDRDDLTableManipulation::PrepareTableComponent(TKDRBaseDataSet* Query, std::unique_ptr<TKDRTable>& Table,
                                                     std::unique_ptr<TKDRDatabase>& Database, bool FillFieldDefs) {
  OpenExternalTable(Query, DatabaseName, TableName, Password, IntoMemory, Table, Database);
  // ALTER TABLE passes false, because it works on the restructure lists that opening the table
  // fills. The other commands start from a list that holds just the columns of the statement,
  // which is empty for DROP TABLE and TRUNCATE.
  if (!FillFieldDefs) return;
  TKDRAdvFieldDefs& defs = Table->GetAdvFieldDefs();
  defs.Clear();
  for (const auto& def : SQLFieldDefs.List) CopySQLFieldDef(*defs.AddFieldDef(), *def);
}

// Serves new and existing definitions alike. For MODIFY (Name VARCHAR(40)) only the type and the
// size are flagged, so the default, the limits and the NOT NULL setting of the existing field
// survive. A property added to TSQLFieldDef needs its own flag and a line here.
void TKDRDDLTableManipulation::CopySQLFieldDef(TKDRAdvFieldDef& Dest, const TSQLFieldDef& Src) {
  Dest.SetName(Src.FieldName);
  if (Src.newFieldType) Dest.SetDataType(Src.FieldType);
  if (Src.newLength) Dest.SetSize(Src.Length);
  if (Src.newRequired) Dest.SetRequired(Src.Required);
  if (Src.newAutoincIncrement) Dest.SetAutoincIncrement(Src.AutoincIncrement);
  if (Src.newAutoincLastValue) Dest.SetAutoincInitialValue(Src.AutoincLastValue);
  if (Src.newAutoincMinValue) Dest.SetAutoincMinValue(Src.AutoincMinValue);
  if (Src.newAutoincMaxValue) Dest.SetAutoincMaxValue(Src.AutoincMaxValue);
  if (Src.newAutoincCycled) Dest.SetAutoincCycled(Src.AutoincCycled);
  if (Src.newBlobBlockSize) Dest.SetBLOBBlockSize(Src.BlobBlockSize);
  if (Src.newBlobCompressionAlgorithm) Dest.SetBLOBCompressionAlgorithm(static_cast<TCompressionAlgorithm>(Src.BlobCompressionAlgorithm));
  if (Src.newBlobCompressionMode) Dest.SetBLOBCompressionMode(Src.BlobCompressionMode);
  if (Src.newDefaultValue) Dest.GetDefaultValue()->Assign(Src.DefaultValue, true);
  if (Src.newMinValue) Dest.GetMinValue()->Assign(Src.MinValue, true);
  if (Src.newMaxValue) Dest.GetMaxValue()->Assign(Src.MaxValue, true);
}

void TKDRDDLTableManipulation::BuildIndexDefs(TKDRTable& Table) const {
  Table.GetIndexDefs().Clear();
  for (const TKDRDDLIndexEntry& entry : Indexes) {
    std::string name = entry.IndexName;
    if (name.empty()) {
      // The made-up name joins a prefix and the field names with "$": PRIMARY KEY (ID) becomes
      // C_PK$ID, UNIQUE INDEX (A, B) becomes C_Unique$A$B and INDEX (A) becomes i$A. Order words
      // take no part in it.
      name = entry.Primary ? "C_PK" : entry.Unique ? "C_Unique" : "i";
      for (const TKDRIndexField& f : entry.IndexFields) name += "$" + f.FieldName;
    }
    plat::TIndexOptions options = 0;
    if (entry.Primary) options |= uint8_t(plat::TIndexOption::ixPrimary);
    if (entry.Unique) options |= uint8_t(plat::TIndexOption::ixUnique);
    const std::string fields = Join(entry.IndexFields, ",", AnyField);
    const std::string desc = Join(entry.IndexFields, ",", DescField);
    const std::string nocase = Join(entry.IndexFields, ",", NocaseField);
    // Each index goes into both lists, since CREATE TABLE and ALTER TABLE share this method: one
    // goes on to CreateTable, the other to RestructureTable.
    Table.GetAdvIndexDefs().Add(name, fields, options, false, desc, nocase);
    Table.GetRestructureIndexDefs().Add(name, fields, options, false, desc, nocase);
  }
}

// --- CREATE TABLE -------------------------------------------------------------------

void TKDRDDLCreateTable::Parse() {
  // Parsing starts with a word of the command itself still current, so it steps first. RENAME and
  // CREATE INDEX test the current token instead, because they start on the first token of their
  // own.
  if (!Next()) throw EKDRException(30249, "Blank SQL command");
  if (IsWord(rwIF)) {
    if (!Next() || !IsWord(rwNOT)) RaiseExpected(30486, "NOT");
    if (!Next() || !IsWord(rwEXISTS)) RaiseExpected(30487, "EXISTS");
    Next();
    FCreateIfNotExists = true;
  }
  ParseTableReference();
  ParseColumnDefinitions();
  Next();
  TKDRDDLTableManipulation::Parse();
}

void TKDRDDLCreateTable::ExecSQL(TKDRBaseDataSet* query, bool, bool, bool&, TKDRAO*, TKDRCursor*) {
  TTableUse use;
  PrepareTableComponent(query, use.Table, use.Database, true);
  // Checked outside the try block, so that an existing table is reported as 30247 and not wrapped
  // into the general 30248. With IF NOT EXISTS the command ends here and the existing table keeps
  // its definition, even if the columns differ.
  if (use.Table->GetExists()) {
    if (FCreateIfNotExists) return;
    throw EKDRException(30247, "Cannot create table. Table '%s' already exists", {TableName});
  }
  try {
    BuildIndexDefs(*use.Table);
    use.Table->CreateTable();
  } catch (const plat::Exception& e) {
    throw EKDRException(30248, "Error creating table: '%s'", {e.GetMessage()});
  }
}

// --- DROP TABLE and TRUNCATE ----------------------------------------------------------

void TKDRDDLDropTable::Parse() {
  if (!Next()) throw EKDRException(30251, "Blank SQL command");
  if (IsWord(rwIF)) {
    if (!Next() || !IsWord(rwEXISTS)) RaiseExpected(30485, "EXISTS");
    Next();
  }
  ParseTableReference();
  TKDRDDLTableManipulation::Parse();
}

void TKDRDDLDropTable::ExecSQL(TKDRBaseDataSet* query, bool, bool, bool&, TKDRAO*, TKDRCursor*) {
  TTableUse use;
  PrepareTableComponent(query, use.Table, use.Database, true);
  // A table that does not exist is left alone without an error, whether or not the text says IF
  // EXISTS.
  if (use.Table->GetExists()) use.Table->DeleteTable();
}

void TKDRDDLTruncateTable::Parse() {
  if (!Next()) throw EKDRException(30490, "Blank SQL command");
  if (IsWord(rwTABLE)) Next();
  ParseTableReference();
  TKDRDDLTableManipulation::Parse();
}

void TKDRDDLTruncateTable::ExecSQL(TKDRBaseDataSet* query, bool, bool, bool&, TKDRAO*, TKDRCursor*) {
  TTableUse use;
  PrepareTableComponent(query, use.Table, use.Database, true);
  use.Table->EmptyTable();
}

// --- ALTER TABLE and RENAME -----------------------------------------------------------

void TKDRDDLAlterTable::Parse() {
  if (!Next()) throw EKDRException(30261, "Blank SQL command");
  ParseTableReference();
  static const char* const kActionExpected =
      "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d";
  if (FAtEnd || Token.TokenType != tktReservedWord) RaiseFound(30253, kActionExpected);
  if (IsWord(rwADD) || IsWord(rwMODIFY)) {
    AlterType = IsWord(rwADD) ? atAdd : atModify;
    // Must be set before ParseColumnDefinitions, because ParseColumn reads it to decide whether a
    // missing type is an error or means that the field keeps its own.
    FTypeOptional = AlterType == atModify;
    Next();
    ParseColumnDefinitions();
  } else if (IsWord(rwDROP)) {
    AlterType = atDrop;
    Next();  // the skipped token: COLUMN, or the opening parenthesis of a list
    Next();
    if (FAtEnd) RaiseFound(10408, "Field name expected, but expression '%s...' found at line %d, column %d");
    ParseFieldNameList(DropColumnNamesList);
  } else if (IsWord(rwRENAME)) {
    Next();
    // RENAME TO names a new table, while RENAME [COLUMN] a TO b names a column. The word right
    // after RENAME decides, and COLUMN may be left out.
    if (IsWord(rwTO)) {
      AlterType = atRenameTable;
      Next();
      NewTableName = plat::WideToUtf8(Token.Text);
    } else {
      AlterType = atRenameColumn;
      if (IsWord(rwCOLUMN)) Next();
      RenameColumnOldNamesList.push_back(plat::WideToUtf8(Token.Text));
      if (!Next() || !IsWord(rwTO)) RaiseExpected(30352, "TO");
      Next();
      RenameColumnNewNamesList.push_back(plat::WideToUtf8(Token.Text));
      Next();
    }
  } else {
    RaiseFound(30252, kActionExpected);
  }
}

// ADD, DROP and MODIFY edit the restructure lists in memory and share the RestructureTable call at
// the end. An error raised while the lists are edited, such as an unknown field in MODIFY,
// therefore comes before the table is restructured.
void TKDRDDLAlterTable::ExecSQL(TKDRBaseDataSet* query, bool, bool, bool&, TKDRAO*, TKDRCursor*) {
  TTableUse use;
  PrepareTableComponent(query, use.Table, use.Database, false);
  TKDRTable& table = *use.Table;
  // Opening loads the present definitions into the restructure lists.
  table.Open();
  table.Close();
  TKDRAdvFieldDefs& fields = table.GetRestructureFieldDefs();
  switch (AlterType) {
    case atAdd:
      for (const auto& def : SQLFieldDefs.List) {
        if (fields.Find(def->FieldName) == nullptr)
          CopySQLFieldDef(*fields.AddFieldDef(), *def);
        else if (!def->CreateIfNotExists)
          throw EKDRException(30351, "Field by name '%s' already exists", {def->FieldName});
      }
      BuildIndexDefs(table);
      break;
    case atDrop:
      for (const std::string& name : DropColumnNamesList) fields.DeleteFieldDef(name);
      break;
    case atModify:
      for (const auto& def : SQLFieldDefs.List) {
        TKDRAdvFieldDef* field = fields.Find(def->FieldName);
        if (field == nullptr) throw EKDRException(30259, "Field '%s' not found", {def->FieldName});
        CopySQLFieldDef(*field, *def);
      }
      BuildIndexDefs(table);
      break;
    case atRenameColumn:
      table.RenameField(RenameColumnOldNamesList.at(0), RenameColumnNewNamesList.at(0));
      // The two renames act on the table directly and leave the restructure lists unchanged, so
      // they return before RestructureTable.
      return;
    case atRenameTable:
      table.RenameTable(NewTableName);
      return;
  }
  std::string log;
  // A failed restructure is told by the return value with its reason in log. Without this test the
  // command would end as if it had succeeded.
  if (!table.RestructureTable(log)) throw EKDRException(30347, "Restructure table error: '%s'", {log});
}

void TKDRDDLRenameTable::Parse() {
  if (!GetCurrentToken()) throw EKDRException(30354, "Blank SQL command");
  // Choosing the action here lets the ExecSQL of ALTER TABLE do the work: RENAME TABLE a TO b runs
  // the same branch as ALTER TABLE a RENAME TO b.
  AlterType = atRenameTable;
  ParseTableReference();
  if (FAtEnd || !IsWord(rwTO)) RaiseExpected(30355, "TO");
  Next();
  NewTableName = plat::WideToUtf8(Token.Text);
}

// --- CREATE INDEX and DROP INDEX ------------------------------------------------------

void TKDRDDLCreateIndex::Parse() {
  if (!GetCurrentToken()) throw EKDRException(30266, "Blank SQL command");
  if (IsWord(rwUNIQUE)) {
    Unique = true;
    if (!GetNextToken() || Token.TokenType != tktReservedWord) RaiseFound(30267, kIndexExpected);
  }
  if (!IsWord(rwINDEX)) RaiseFound(30268, kIndexExpected);
  if (!GetNextToken() || !IsType(kWordTokens)) RaiseFound(30269, kIndexNameExpected);
  IndexName = plat::WideToUtf8(Token.Text);
  static const char* const kOnExpected = "'ON' keyword expected, but '%s' found at line %d, column %d";
  if (!GetNextToken() || Token.TokenType != tktReservedWord) RaiseFound(30270, kOnExpected);
  if (!IsWord(rwON)) RaiseFound(30271, kOnExpected);
  GetNextToken();
  ParseTableName(DatabaseFileName, TableName, TableAlias, Password, InMemory);
  if (!GetCurrentToken() || Token.TokenType != tktLeftParenthesis)
    RaiseFound(30273, "'(' symbol expected, but '%s' found at line %d, column %d");
  while (Token.TokenType != tktRightParenthesis) {
    if (!GetNextToken() || !IsType(kWordTokens)) RaiseFound(30274, kFieldNameExpected);
    // The password may stand inside the field list, as in (A, PASSWORD 'pw'). It adds no index
    // field, and the loop goes on from the comma or parenthesis that follows it.
    if (IsWord(rwPASSWORD)) {
      if (!GetNextToken() || !IsType({tktQuotedString, tktParameter})) RaiseFound(30275, kPasswordExpected);
      Password = TokenName();
      if (!GetNextToken() || (Token.TokenType != tktRightParenthesis && Token.TokenType != tktComma))
        RaiseFound(30276, kSymbolExpected);
      continue;
    }
    TKDRIndexField& field = KDRIndexFields.emplace_back();
    field.FieldName = plat::WideToUtf8(Token.Text);
    for (;;) {
      if (!GetNextToken()) throw EKDRException(30277, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
      if (Token.TokenType == tktRightParenthesis || Token.TokenType == tktComma) break;
      ApplyOrderWord(Token, field);  // other words are ignored
    }
  }
}

void TKDRDDLCreateIndex::ExecSQL(TKDRBaseDataSet* query, bool, bool, bool&, TKDRAO*, TKDRCursor*) {
  TTableUse use;
  OpenExternalTable(query, DatabaseFileName, TableName, Password, InMemory, use.Table, use.Database);
  use.Table->Open();
  const plat::TIndexOptions options = Unique ? uint8_t(plat::TIndexOption::ixUnique) : uint8_t(0);
  // The lists for AddIndex are separated by semicolons, while BuildIndexDefs uses commas for the
  // index definitions.
  use.Table->AddIndex(IndexName, Join(KDRIndexFields, ";", AnyField), options, Join(KDRIndexFields, ";", DescField),
                      Join(KDRIndexFields, ";", NocaseField));
  use.Table->Close();
}

void TKDRDDLDropIndex::Parse() {
  if (!GetNextToken()) throw EKDRException(30278, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
  ParseTableName(DatabaseFileName, TableName, TableAlias, Password, InMemory);
  const bool more = GetCurrentToken();
  if (more && Token.TokenType == tktDot) {
    if (!GetNextToken()) throw EKDRException(30281, kUnexpectedEnd, {Token.LineNum, Token.ColumnNum});
    const TToken nameToken = Token;
    IndexName = TokenName();
    GetNextToken();
    if (!CheckPseudonym(TableAlias)) TableAlias.clear();
    if (TableName.empty()) {
      // The lexer has already moved past the index name. Putting the saved token back makes the
      // error show that name and its position.
      Token = nameToken;
      RaiseFound(30498, "Table name expected, but '%s' found at line %d, column %d");
    }
  } else {
    // The order matters: for t.i TableName holds i and DatabaseFileName holds t, so i must be
    // moved out before t takes its place. A moved-from string has no specified value, hence the
    // explicit clear, which leaves the query's own database.
    IndexName = std::move(TableName);
    TableName = std::move(DatabaseFileName);
    DatabaseFileName.clear();
    if (TableName.empty()) {
      Token.Text = plat::Utf8ToWide(IndexName);
      RaiseFound(30498, "Table name expected, but '%s' found at line %d, column %d");
    }
  }
  if (GetCurrentToken() && IsWord(rwPASSWORD)) {
    if (!GetNextToken() || !IsType({tktQuotedString, tktParameter})) RaiseFound(30282, kPasswordExpected);
    Password = TokenName();
    GetNextToken();
  }
}

void TKDRDDLDropIndex::ExecSQL(TKDRBaseDataSet* query, bool, bool, bool&, TKDRAO*, TKDRCursor*) {
  TTableUse use;
  OpenExternalTable(query, DatabaseFileName, TableName, Password, InMemory, use.Table, use.Database);
  use.Table->Open();
  use.Table->DeleteIndex(IndexName);
  use.Table->Close();
}

}  // namespace kdr
