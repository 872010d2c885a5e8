// Fuzz target: the expression grammar over arbitrary filter and DEFAULT
// texts. A filter either parses into a tree or fails with an engine error
// (the platform's conversion error for a number past 64 bits included); a
// parsed condition evaluates or fails the same way; a DEFAULT text never
// raises; no text, however deep or long, exhausts the stack.
//
// Input layout:
//   0   1  flags: 1 strings compare ignoring case, 2 partial keys
//   1   .. the text (UTF-8)
#include <string>

#include "FuzzTarget.h"
#include "engine/query/KDRExpressionObject.h"
#include "platform/WideText.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::Check;
using qbxfuzz::LibraryAccepts;

namespace {

enum : uint8_t { kCaseInsensitive = 1, kPartialKey = 2 };

}  // namespace

QBX_FUZZ_TARGET() {
  if (Size == 0) return 0;
  const uint8_t flags = Data[0];
  const std::u16string text = plat::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(Data + 1), Size - 1));

  TKDRExpression filter;
  if (LibraryAccepts([&] { filter.ParseForFilter(nullptr, text, flags & kCaseInsensitive, flags & kPartialKey); })) {
    Check(filter.GetRoot() != nullptr, "a parsed filter has a condition");
    LibraryAccepts([&] { (void)filter.GetValue(true); });
  }

  TKDRExpression value;
  bool parsed = false;
  try {
    parsed = value.ParseForDefaultValueExpression(text);
  } catch (...) {
    qbxfuzz::Fail("a DEFAULT text raised");
  }
  if (parsed) {
    Check(value.GetRoot() != nullptr, "an accepted DEFAULT text has a value");
    LibraryAccepts([&] { (void)value.GetValue(true); });
  }
  return 0;
}

QBX_FUZZ_SEEDS(expression_filter) {
  auto add = [&](const std::string& Name, uint8_t Flags, std::string_view Text) {
    Bytes b{Flags};
    b.insert(b.end(), Text.begin(), Text.end());
    Seeds.Add(Name, b);
  };
  add("locate", 0, "Owner = 12 AND Tag = 7 OR NOT (Idx >= 99990) AND Name IS NOT NULL");
  add("predicates", kCaseInsensitive,
      "Name LIKE 'ab%' OR Name NOT LIKE 'a_b' ESCAPE '!' OR X BETWEEN 1 AND 5 OR X IN (1, 2 3) OR Flag IS FALSE");
  add("partial", kPartialKey, "Name = 'Ab*' AND '' <> Name AND X = NULL");
  add("values", 0,
      "1 + 2 * 3 - -4 / 2 = 2147483647 OR 'a' + 'b' || Name = UPPER(TRIM(Name)) OR "
      "SUBSTRING(Name FROM 2 FOR 3) = 'x' OR POS('a', Name) = LENGTH(Name)");
  add("functions", 0,
      "ROUND(X, 2, HALFUP) = POWER(2, 3) OR ABS(-1) = SQRT(4) OR EXTRACT(YEAR FROM D) = 2020 OR "
      "CAST(X AS VARCHAR(20)) = 'x' OR CAST(NULL AS INTEGER) IS NULL OR COALESCE(A, B, 1) = 1");
  add("case", 0, "CASE X WHEN 1 THEN 'a' ELSE 'b' END = CASE WHEN X > 1 THEN 'a' END");
  add("dates", 0,
      "D > DATE '2020-01-31' AND T < TIME '12:30:00' AND S = TIMESTAMP '2020-01-31 12:30:00' AND "
      "SYSDATE - 1 < NOW AND TODATE('31.01.2020', 'DD.MM.YYYY') = CURRENT_DATE AND TOSTRING(D, 'YYYY') = '2020'");
  add("default-now", 0, "NOW");
  add("nested", 0, "((((((((((A = 1))))))))))");
  add("errors", 0, "COUNT = 1 OR CAST(x AS BLOB) = 1 OR DATE 'tomorrow' = D OR A IS 5");
}
