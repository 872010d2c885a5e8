// Element access of the platform's variant arrays.
#include "platform/Variant.h"

#include "platform/SysUtils.h"

namespace plat {

const Variant& Variant::GetArrayElement(int32_t Index) const {
  const int64_t Offset = int64_t(Index) - FInt;
  if (!IsArray() || Offset < 0 || Offset >= int64_t(FArray.size()))
    throw Exception("Variant or safe array index out of bounds");
  return FArray[size_t(Offset)];
}

}  // namespace plat
