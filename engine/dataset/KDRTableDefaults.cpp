// TKDRTable: the defaults of a new record that its record buffer cannot
// hold. BLOB and CLOB fields keep only a reference in the record, so the
// field manager gives them no default; the table writes their DEFAULT text
// (or the value of a computed DEFAULT) through a BLOB stream into every new
// record (after the OnNewRecord event, KDRTableKeys.cpp), before the program
// or the user sees it.
#include "engine/dataset/KDRTable.h"

#include <algorithm>
#include <exception>

#include "engine/foundation/KDRBaseDefs.h"
#include "engine/foundation/KDRExpressionServices.h"
#include "engine/foundation/KDRVariant.h"

namespace kdr {

void TKDRTable::WriteBlobDefaultValues() {
  if (FHandle == nullptr || FHandle->GetVisibleFieldDefs() == nullptr) return;
  const TKDRFieldDefs& defs = *FHandle->GetVisibleFieldDefs();
  const int32_t count = std::min(defs.GetCount(), GetFields().GetCount());
  for (int32_t i = 0; i < count; ++i) {
    const TKDRFieldDef& def = *defs.GetDef(i);
    const TKDRBaseFieldType type = def.GetBaseFieldType();
    if (type != bftBlob && type != bftClob) continue;
    const TKDRVariant* value = def.GetDefaultValue();
    if (value == nullptr || value->GetIsNull()) continue;
    plat::AnsiString text = value->GetAsAnsiString();
    if (TKDRBaseExpression* expression = def.GetDefaultValueExpr()) {
      try {
        if (const TKDRVariant* computed = expression->GetValue(true)) text = computed->GetAsAnsiString();
      } catch (const std::exception&) {
        // A default that cannot be computed now is written as its text.
      }
    }
    std::unique_ptr<plat::TStream> stream = CreateBlobStream(GetFields()[i], plat::TBlobStreamMode::bmWrite);
    if (stream == nullptr) continue;
    size_t done = 0;
    while (done < text.size()) {
      const int32_t n = stream->Write(text.data() + done, static_cast<int32_t>(text.size() - done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
}

}  // namespace kdr
