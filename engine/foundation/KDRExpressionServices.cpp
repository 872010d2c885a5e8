// The registration point of the expression layer's routines.
#include "engine/foundation/KDRExpressionServices.h"

#include "platform/SysUtils.h"

namespace kdr {

namespace {
// The static is built on first use, so registering works even from another file's static
// initialiser.
TKDRExpressionServices& Registered() {
  static TKDRExpressionServices services;
  return services;
}
}  // namespace

TKDRBaseExpression::~TKDRBaseExpression() = default;

// The whole set is replaced: a routine left empty is gone afterwards, and registering {} removes
// the layer. There is no lock, so this must not overlap with calls to the routines.
void KDRRegisterExpressionServices(TKDRExpressionServices Services) { Registered() = std::move(Services); }

// CreateExpression alone decides; the other two routines may still be empty.
bool KDRHasExpressionServices() { return static_cast<bool>(Registered().CreateExpression); }

std::unique_ptr<TKDRBaseExpression> KDRCreateExpression() {
  if (!Registered().CreateExpression) throw plat::Exception("No expression layer is registered");
  return Registered().CreateExpression();
}

bool IsComputedDefaultValue(const TKDRVariant& Value) {
  if (!Registered().IsComputedDefaultValue) return false;
  return Registered().IsComputedDefaultValue(Value);
}

bool KDRIsSQLReservedWord(std::string_view Word) {
  if (!Registered().IsSQLReservedWord) throw plat::Exception("No expression layer is registered");
  return Registered().IsSQLReservedWord(Word);
}

}  // namespace kdr
