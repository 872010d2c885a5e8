// Conversions of the platform's variant to the plain types the field objects
// and parameters store, in the manner of the platform: numbers to text by the
// general float form, text to numbers by the locale, Boolean true as -1 when
// read as a number. A value that does not convert raises EVariantTypeCastError.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SysUtils.h"
#include "platform/Variant.h"

namespace plat {

class EVariantTypeCastError : public Exception {
public:
  using Exception::Exception;
};

bool IsVariantText(const Variant& V);
// A string kind that carries ANSI text (every string kind but varUString).
bool IsVariantAnsi(const Variant& V);
bool IsVariantReal(const Variant& V);  // single, double, date
std::string VariantToUtf8(const Variant& V);
std::u16string VariantToWide(const Variant& V);
int64_t VariantToInt64(const Variant& V);
double VariantToDouble(const Variant& V);
bool VariantToBool(const Variant& V);
// Equality of two scalar variants as Locate compares keys: text with or
// without case and, with Partial, a key that is a prefix of the value; other
// kinds by their numeric value. Null equals only null.
bool VariantsEqual(const Variant& Value, const Variant& Key, bool CaseInsensitive, bool Partial);
// The same kind and the same payload, arrays element by element.
bool VariantsIdentical(const Variant& A, const Variant& B);

}  // namespace plat
