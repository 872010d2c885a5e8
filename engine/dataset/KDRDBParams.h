// Parameters of our data-access framework: the named values a statement's
// colon references take, and the scan that finds those references in a
// statement text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDBFields.h"
#include "platform/FieldTypes.h"
#include "platform/Streams.h"
#include "platform/Variant.h"

namespace plat {

enum class TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
  TParam() = default;
  TParam(const std::string& Name, TFieldType DataType, TParamType ParamType)
      : Name(Name), DataType(DataType), ParamType(ParamType) {}

  std::string Name;
  TFieldType DataType = ftUnknown;
  TParamType ParamType = TParamType::ptUnknown;
  // Set when a value was given to the parameter (not by a master data source).
  bool Bound = false;

  bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
  void Clear();
  const Variant& GetValue() const { return FValue; }
  // The value as it is; an unknown type takes the type the value's kind suggests.
  void SetValue(const Variant& Value);
  Variant GetAsVariant() const { return FValue; }
  void SetAsVariant(const Variant& Value) { SetValue(Value); }

  std::string GetAsString() const;
  void SetAsString(const std::string& Value);
  std::u16string GetAsWideString() const;
  void SetAsWideString(const std::u16string& Value);
  int32_t GetAsInteger() const;
  void SetAsInteger(int32_t Value);
  int64_t GetAsLargeInt() const;
  void SetAsLargeInt(int64_t Value);
  double GetAsFloat() const;
  void SetAsFloat(double Value);
  bool GetAsBoolean() const;
  void SetAsBoolean(bool Value);
  TDateTime GetAsDateTime() const;
  void SetAsDateTime(TDateTime Value);
  void SetAsDate(TDateTime Value);
  void SetAsTime(TDateTime Value);
  // BLOB content: the bytes, kept as ANSI text of that length.
  TBytes GetAsBlob() const;
  void SetAsBlob(const TBytes& Value);
  // Memo content as ANSI text; wide memo as wide text.
  AnsiString GetAsMemo() const;
  void SetAsMemo(AnsiStringView Value);
  void SetAsWideMemo(const std::u16string& Value);
  // Reads a whole stream into a BLOB value.
  void LoadFromStream(TStream& Stream, TFieldType BlobType);

  // Type and value of a field (BLOB fields by their content); Bound is set.
  void AssignField(const TField& Field);
  // Type and value of a field, leaving Bound as it is.
  void AssignFieldValue(const TField& Field, const Variant& Value);
  // Name, types, value and Bound of another parameter.
  void Assign(const TParam& Source);
  // Writes the value into a field.
  void AssignToField(TField& Field) const;

private:
  Variant FValue;
};

class TParams {
public:
  TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int32_t GetCount() const { return int32_t(FItems.size()); }
  TParam& GetItem(int32_t Index) const { return *FItems.at(size_t(Index)); }
  TParam& operator[](int32_t Index) const { return GetItem(Index); }
  TParam& CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType);
  TParam& AddParam();
  void Clear() { FItems.clear(); }
  // The first parameter of that name (without case), nil when none.
  TParam* FindParam(const std::string& Name) const;
  // The same, raising "Parameter '%s' not found".
  TParam& ParamByName(const std::string& Name) const;
  // A copy of every parameter of Source.
  void Assign(const TParams& Source);
  // Every parameter of this list takes the value of the parameter of the same
  // name in Source, when there is one.
  void AssignValues(const TParams& Source);
  bool IsEqual(const TParams& Other) const;
  // The ";"-separated names, in order.
  std::string GetParamNames() const;

  // Scans SQL for colon references and returns the text with each reference
  // replaced by "?"; with DoCreate one parameter per reference is added, in
  // order of appearance (a name used twice gives two parameters). A reference
  // is a colon outside text quoted by ', " or `; "::" is one literal colon; the
  // name runs to a blank, CR, LF, comma, semicolon, ")" or the end, or, when a
  // quote character follows the colon, to the matching quote.
  std::string ParseSQL(const std::string& SQL, bool DoCreate);

private:
  std::vector<std::unique_ptr<TParam>> FItems;
};

}  // namespace plat
