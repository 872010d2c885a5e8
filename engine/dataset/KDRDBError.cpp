// Raising the framework's EDatabaseError.
#include "engine/dataset/KDRDBError.h"

#include "engine/dataset/KDRDBComponent.h"

namespace plat {

// Raises EDatabaseError from one place: DatabaseErrorFmt formats its text and passes it to
// DatabaseError, which puts the component's name in front unless the component is null or unnamed.
void DatabaseError(const std::string& Message, const TComponent* Component) {
  if (Component && !Component->GetName().empty()) throw EDatabaseError(Component->GetName() + ": " + Message);
  throw EDatabaseError(Message);
}

void DatabaseErrorFmt(const std::string& Message, const FormatArgs& Args, const TComponent* Component) {
  DatabaseError(Format(Message, Args), Component);
}

}  // namespace plat
