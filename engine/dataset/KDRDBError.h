// The error of our data-access framework: EDatabaseError, raised for misuse of
// a dataset, field, definition list or parameter list. The engine's record
// errors derive from it, so a dataset's error events (OnPostError and the
// others) see both.
#pragma once

#include <string>

#include "platform/SysUtils.h"

namespace plat {

class TComponent;

class EDatabaseError : public Exception {
public:
  using Exception::Exception;
};

// Raised by an error handler that answers "abort": ends the operation quietly.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

// Raises EDatabaseError with Message, prefixed by "Name: " when Component has a name.
[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component = nullptr);
// The same with Format directives.
[[noreturn]] void DatabaseErrorFmt(const std::string& Message, const FormatArgs& Args,
                                   const TComponent* Component = nullptr);

}  // namespace plat
