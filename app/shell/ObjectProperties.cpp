// ObjectProperties: the properties commands by kind of item.
#include "app/shell/ObjectProperties.h"

#include <utility>

namespace qbx {

void TObjectProperties::Register(TItemKind Kind, TShow Show) { FShows[Kind] = std::move(Show); }

bool TObjectProperties::Show(TItemKind Kind) const {
  const auto it = FShows.find(Kind);
  if (it == FShows.end() || !it->second) return false;
  it->second();
  return true;
}

}  // namespace qbx
