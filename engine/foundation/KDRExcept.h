// EKDRException: the one exception class of the storage engine. It carries the
// native error code of the raise site beside the message; the message is the
// site's text followed by " - Native error: " and the code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SysUtils.h"

namespace kdr {

class EKDRException : public plat::Exception {
public:
  // Fixed text: message = text + " - Native error: " + code as "%.5d".
  EKDRException(int32_t NativeErrorCode, const std::string& ErrorMsg);
  // Text with Format directives and their arguments. Formatting never fails:
  // on bad arguments the unformatted text is followed by " Arguments are invalid!".
  // The code is formatted as "%5d".
  EKDRException(int32_t NativeErrorCode, const std::string& ErrorMsg, const plat::FormatArgs& Args);

  // The native error code given at construction.
  const int32_t NativeError;
};

}  // namespace kdr
