// The parameter list of an SQL statement: TKDRSQLParam is an engine value
// with a name, TKDRSQLParams the list of them that the query component fills
// and the lexer binds placeholders from (":name" by name, "?" by position).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/KDRVariant.h"

namespace kdr {

class TKDRSQLParam : public TKDRVariant {
public:
  // The parameter's name as the statement writes it after ":" (UTF-8).
  std::string Name;
};

class TKDRSQLParams {
public:
  TKDRSQLParams() = default;
  ~TKDRSQLParams() = default;
  TKDRSQLParams(const TKDRSQLParams&) = delete;
  TKDRSQLParams& operator=(const TKDRSQLParams&) = delete;

  // The item at Index; an index outside 0 .. Count - 1 fails with
  // plat::EListError "List index out of bounds (%d)".
  TKDRSQLParam* GetValue(int32_t Index) const;
  // Puts Value in place of the item at Index, freeing the one it replaces;
  // the same index check as GetValue.
  void SetValue(int32_t Index, std::unique_ptr<TKDRSQLParam> Value);
  int32_t GetCount() const { return static_cast<int32_t>(FParamList.size()); }

  // Appends a parameter without a name whose value is null of type
  // bftUnknown, for the caller to name and fill.
  TKDRSQLParam* AddCreated();
  // Frees every parameter.
  void Clear() { FParamList.clear(); }
  // The first parameter whose name equals Name when ASCII letters are
  // compared without case (other characters as they are); nil when none.
  TKDRSQLParam* GetParamByName(std::string_view Name) const;

private:
  std::vector<std::unique_ptr<TKDRSQLParam>> FParamList;
};

}  // namespace kdr
