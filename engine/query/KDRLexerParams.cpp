// The SQL parameter list (see KDRLexerParams.h).
#include "engine/query/KDRLexerParams.h"

#include "platform/SysUtils.h"

namespace kdr {

namespace {

// Looks up, replaces and appends the entries of a list that owns its parameters through unique
// pointers. Index access is checked against the current count before the vector is touched, while
// name lookup folds only a to z and walks the list in order, ending with nil when no name fits.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

bool SameNameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace

TKDRSQLParam* TKDRSQLParams::GetValue(int32_t Index) const {
  if (Index < 0 || Index >= GetCount())
    throw plat::EListError(plat::Format("List index out of bounds (%d)", {Index}));
  return FParamList[static_cast<size_t>(Index)].get();
}

void TKDRSQLParams::SetValue(int32_t Index, std::unique_ptr<TKDRSQLParam> Value) {
  if (Index < 0 || Index >= GetCount())
    throw plat::EListError(plat::Format("List index out of bounds (%d)", {Index}));
  FParamList[static_cast<size_t>(Index)] = std::move(Value);
}

TKDRSQLParam* TKDRSQLParams::AddCreated() {
  FParamList.push_back(std::make_unique<TKDRSQLParam>());
  // The vector holds pointers, not the parameters, so the address returned stays valid when later
  // appends make the vector grow.
  return FParamList.back().get();
}

TKDRSQLParam* TKDRSQLParams::GetParamByName(std::string_view Name) const {
  for (const auto& param : FParamList)
    if (SameNameIgnoringAsciiCase(param->Name, Name)) return param.get();
  return nullptr;
}

}  // namespace kdr
