// The platform's variant: a value that carries its own kind code (the VarType
// numbers of the run-time library), used where the engine meets the dataset
// layer (field values, Locate keys). Null is distinct from empty. A variant
// array (kind varArray | varVariant) holds a one-dimensional list of variants
// with a low bound, as Locate on several fields, Lookup of several result
// fields and the values of several fields at once need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AnsiText.h"

namespace plat {

using TVarType = uint16_t;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varString = 0x0100;  // ANSI string
constexpr TVarType varAny = 0x0101;
constexpr TVarType varUString = 0x0102;  // Unicode string
// Kinds 0x0100 to 0x011F are string kinds; the others above varString carry ANSI text here.
constexpr TVarType varLastStringKind = 0x011F;
// Flag of an array kind; the low bits give the element kind (varVariant here).
constexpr TVarType varArray = 0x2000;
constexpr TVarType varTypeMask = 0x0FFF;

class Variant {
public:
  // Empty.
  Variant() = default;

  static Variant Null() { return Variant(varNull); }
  static Variant FromSmallint(int16_t v) { return Int(varSmallint, v); }
  static Variant FromInteger(int32_t v) { return Int(varInteger, v); }
  static Variant FromShortInt(int8_t v) { return Int(varShortInt, v); }
  static Variant FromByte(uint8_t v) { return Int(varByte, v); }
  static Variant FromWord(uint16_t v) { return Int(varWord, v); }
  static Variant FromLongWord(uint32_t v) { return Int(varLongWord, v); }
  static Variant FromInt64(int64_t v) { return Int(varInt64, v); }
  static Variant FromBoolean(bool v) { return Int(varBoolean, v ? 1 : 0); }
  static Variant FromSingle(float v) { return Real(varSingle, v); }
  static Variant FromDouble(double v) { return Real(varDouble, v); }
  // A date-time: days since 1899-12-30, the fraction being the time of day.
  static Variant FromDate(double v) { return Real(varDate, v); }
  // A currency amount held as a 64-bit integer scaled by 10,000.
  static Variant FromCurrency(int64_t Scaled) { return Int(varCurrency, Scaled); }
  static Variant FromOleStr(std::u16string_view v) { return Wide(varOleStr, v); }
  static Variant FromUString(std::u16string_view v) { return Wide(varUString, v); }
  // ANSI text of the string kind Kind (varString or another kind of 0x0100 to 0x011F).
  static Variant FromAnsi(AnsiStringView v, TVarType Kind = varString) {
    Variant r(Kind);
    r.FAnsi = AnsiString(v);
    return r;
  }
  // A value of any kind code with no payload (for kinds the engine does not take).
  static Variant OfKind(TVarType Kind) { return Variant(Kind); }
  // A variant array of the given elements, indexed from LowBound.
  static Variant FromArray(std::vector<Variant> Elements, int32_t LowBound = 0) {
    Variant r(varArray | varVariant);
    r.FArray = std::move(Elements);
    r.FInt = LowBound;
    return r;
  }

  TVarType GetVarType() const { return FVarType; }
  bool IsEmpty() const { return FVarType == varEmpty; }
  bool IsNull() const { return FVarType == varNull; }
  bool IsArray() const { return (FVarType & varArray) != 0; }

  // Array access: the bounds and the elements (an array only).
  int32_t GetArrayLowBound() const { return static_cast<int32_t>(FInt); }
  int32_t GetArrayHighBound() const { return static_cast<int32_t>(FInt) + static_cast<int32_t>(FArray.size()) - 1; }
  const std::vector<Variant>& GetArray() const { return FArray; }
  std::vector<Variant>& GetArray() { return FArray; }
  // The element at Index counted from the low bound; an index outside the
  // bounds raises "Variant or safe array index out of bounds".
  const Variant& GetArrayElement(int32_t Index) const;

  // The payloads, by kind: integers, Boolean (0 or 1) and currency (scaled);
  // floats and dates; wide text; ANSI text.
  int64_t GetInt() const { return FInt; }
  double GetReal() const { return FReal; }
  const std::u16string& GetWide() const { return FWide; }
  const AnsiString& GetAnsi() const { return FAnsi; }

private:
  explicit Variant(TVarType Kind) : FVarType(Kind) {}
  static Variant Int(TVarType Kind, int64_t v) {
    Variant r(Kind);
    r.FInt = v;
    return r;
  }
  static Variant Real(TVarType Kind, double v) {
    Variant r(Kind);
    r.FReal = v;
    return r;
  }
  static Variant Wide(TVarType Kind, std::u16string_view v) {
    Variant r(Kind);
    r.FWide = std::u16string(v);
    return r;
  }

  TVarType FVarType = varEmpty;
  int64_t FInt = 0;
  double FReal = 0;
  std::u16string FWide;
  AnsiString FAnsi;
  std::vector<Variant> FArray;
};

// VarArrayOf: an array of the given values, low bound 0.
inline Variant VarArrayOf(std::vector<Variant> Values) { return Variant::FromArray(std::move(Values)); }
// VarIsArray, and the bounds of its one dimension.
inline bool VarIsArray(const Variant& V) { return V.IsArray(); }
inline int32_t VarArrayLowBound(const Variant& V) { return V.GetArrayLowBound(); }
inline int32_t VarArrayHighBound(const Variant& V) { return V.GetArrayHighBound(); }

}  // namespace plat
