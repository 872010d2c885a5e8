// The reserved-word table and its lookup (see KDRLexerReservedWords.h).
#include "engine/query/KDRLexerReservedWords.h"

#include <type_traits>
#include <unordered_map>

namespace kdr {

// Maps a word to its index in a fixed table, and that index serves as the word's id, so the order
// of the entries matters: inserting one in the middle shifts the id of each later word. A query is
// upper-cased into a small stack buffer and then looked up in a hash map, which is built from the
// table by the first lookup that gets that far. The UTF-16 and UTF-8 entry points share one
// template and answer -1 for a text that is not in the table.
const std::array<std::string_view, kReservedWordCount> ReservedWords = {
    "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS", "ASC",
    "ASSERTION", "AT", "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH",
    "BY", "CASCADE", "CASCADED", "CASE", "CAST", "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH",
    "CHARACTER_LENGTH", "CHECK", "CLOSE", "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMIT",
    "CONNECT", "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING",
    "COUNT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
    "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT",
    "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS",
    "DISCONNECT", "DISTINCT", "DOMAIN", "DOUBLE", "DROP", "ELSE", "END", "END-EXEC", "ESCAPE",
    "EXCEPT", "EXCEPTION", "EXEC", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH",
    "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND", "FROM", "FULL", "GET", "GLOBAL", "GO", "GOTO",
    "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IMMEDIATE", "IN", "INDICATOR", "INITIALLY",
    "INNER", "INPUT", "INSENSITIVE", "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO",
    "IS", "ISOLATION", "JOIN", "KEY", "LANGUAGE", "LAST", "LEADING", "LEFT", "LEVEL", "LIKE",
    "LOCAL", "LOWER", "MATCH", "MAX", "MEMORY", "MIN", "MINUS", "MINUTE", "MODULE", "MONTH",
    "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEXT", "NO", "NOT", "NULL", "NULLIF", "NUMERIC",
    "OCTET_LENGTH", "OF", "ON", "ONLY", "OPEN", "OPTION", "OR", "ORDER", "OUTER", "OUTPUT",
    "OVERLAPS", "PAD", "PARTIAL", "POSITION", "PRECISION", "PREPARE", "PRESERVE", "PRIMARY",
    "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ", "REAL", "REFERENCES", "RELATIVE",
    "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROWS", "SCHEMA", "SCROLL", "SECOND", "SECTION",
    "SELECT", "SESSION", "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SPACE", "SQL",
    "SQLCODE", "SQLERROR", "SQLSTATE", "SUBSTRING", "SUM", "SYSTEM_USER", "TABLE", "TEMPORARY",
    "THEN", "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TOP", "TRAILING",
    "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN",
    "UPDATE", "UPPER", "USAGE", "USER", "USING", "VALUE", "VALUES", "VARCHAR", "VARYING", "VIEW",
    "WHEN", "WHENEVER", "WHERE", "WITH", "WORK", "WRITE", "YEAR", "ZONE", "PASSWORD",
    "BLOBBLOCKSIZE", "BLOBCOMPRESSIONMODE", "BLOBCOMPRESSIONALGORITHM", "LASTAUTOINC", "MODIFY",
    "NEW", "INDEX", "NOCASE", "LTRIM", "RTRIM", "POS", "LENGTH", "SYSDATE", "NOW", "TODATE",
    "TOSTRING", "AUTOINDEXES", "NOAUTOINDEXES", "INCREMENT", "LASTVALUE", "MAXVALUE", "MINVALUE",
    "CYCLED", "NOMAXVALUE", "NOMINVALUE", "NOCYCLED", "INITIALVALUE", "STARTVALUE", "RENAME",
    "START", "FLUSH", "AUTOINC", "MIMETOBIN", "ROWNUM", "IF", "TRUNCATE", "ABS", "ACOS", "ASIN",
    "ATAN", "CEIL", "COS", "EXP", "FLOOR", "LOG", "POWER", "RAND", "ROUND", "SIGN", "SIN", "SQR",
    "SQRT", "HALFEVEN", "HALFPOS", "HALFNEG", "HALFDOWN", "HALFUP", "RNDNEG", "RNDPOS", "RNDDOWN",
    "RNDUP",
};

namespace {

// The longest word, BLOBCOMPRESSIONALGORITHM.
constexpr size_t kLongestWord = 24;

// Word -> id, made on first use. The words are distinct, so the first index
// with a given text is its only one.
const std::unordered_map<std::string_view, int32_t>& WordIds() {
  // A function-local static is initialised once, even when several threads make the first call
  // together. After that the map is only read, so lookups need no lock.
  static const std::unordered_map<std::string_view, int32_t> ids = [] {
    std::unordered_map<std::string_view, int32_t> m;
    m.reserve(ReservedWords.size());
    // The keys are views of string literals, which live as long as the program, so the map copies
    // no text. "ABSOLUTE" is stored with 0 and "RNDUP" with 291.
    for (int32_t i = 0; i < kReservedWordCount; ++i) m.emplace(ReservedWords[static_cast<size_t>(i)], i);
    return m;
  }();
  return ids;
}

// Looks up the units of Word upper-cased in ASCII. A unit outside ASCII never
// matches, since every word is ASCII text.
template <class CharT>
int32_t LookUp(std::basic_string_view<CharT> Word) {
  // This bound also protects the buffer below, which has exactly kLongestWord places. A longer
  // word added to the table needs a larger constant, or it would be turned away here and never
  // found.
  if (Word.empty() || Word.size() > kLongestWord) return -1;
  char upper[kLongestWord];
  for (size_t i = 0; i < Word.size(); ++i) {
    const auto c = static_cast<uint32_t>(static_cast<std::make_unsigned_t<CharT>>(Word[i]));
    // The test must come before the narrowing to char below. Otherwise a unit such as U+0153 would
    // be cut to its low byte 0x53, the letter S, and could complete a word it does not spell.
    if (c == 0 || c > 0x7F) return -1;
    upper[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
  }
  const auto& ids = WordIds();
  // The buffer has no terminating zero, so the view takes its length from Word.
  const auto it = ids.find(std::string_view(upper, Word.size()));
  return it == ids.end() ? -1 : it->second;
}

}  // namespace

int32_t GetReservedWordIndex(std::u16string_view Word) { return LookUp(Word); }
int32_t GetReservedWordIndex(std::string_view Word) { return LookUp(Word); }

}  // namespace kdr
