// The table core: the engine-wide design-mode flag and the byte-wise buffer
// comparison of the table layer.
#include "engine/tables/KDRBaseTable.h"

#include <cstring>

#include "engine/foundation/KDRExcept.h"

namespace kdr {

bool KDRDesignMode = false;

namespace {

constexpr const char* NilPointerText = "Nil pointer occured";

}  // namespace

bool BuffersEqual(const void* Buffer1, const void* Buffer2, int32_t Length) {
  if (Buffer1 == nullptr) throw EKDRException(10122, NilPointerText);
  if (Buffer2 == nullptr) throw EKDRException(10123, NilPointerText);
  if (Length <= 0) return true;
  return std::memcmp(Buffer1, Buffer2, static_cast<size_t>(Length)) == 0;
}

}  // namespace kdr
