// ObjectProperties: "Object Properties..." (Insert menu, editor popup,
// Alt+Enter) by the kind of the item at the caret. Each kind of object that
// has a properties dialog (pictures, tables, lines ...) registers the
// command that shows it; the command runs for the current item's kind.
#pragma once

#include <functional>
#include <map>

#include "app/editing/EditorCommands.h"

namespace qbx {

class TObjectProperties {
public:
  using TShow = std::function<void()>;
  // Show runs for items of Kind, in place of any command before it.
  void Register(TItemKind Kind, TShow Show);
  bool Has(TItemKind Kind) const { return FShows.count(Kind) != 0; }
  // Runs the command of Kind; false when none is registered.
  bool Show(TItemKind Kind) const;

private:
  std::map<TItemKind, TShow> FShows;
};

}  // namespace qbx
