// EKDRException message building (see KDRExcept.h).
#include "engine/foundation/KDRExcept.h"

namespace kdr {

// "%.5d" pads with zeros to five digits, so 2011 appears as 02011.
EKDRException::EKDRException(int32_t NativeErrorCode, const std::string& ErrorMsg)
    : plat::Exception(ErrorMsg + " - Native error: " + plat::Format("%.5d", {NativeErrorCode})),
      NativeError(NativeErrorCode) {}

namespace {
// A mismatch between directives and arguments must not replace the engine's own error with a
// conversion error. Only EConvertError is caught; other exceptions pass through.
std::string FormatOrFallback(const std::string& text, const plat::FormatArgs& args) {
  try {
    return plat::Format(text, args);
  } catch (const plat::EConvertError&) {
    return text + " Arguments are invalid!";
  }
}
}  // namespace

// "%5d" pads with blanks: 2156 gets one in front.
EKDRException::EKDRException(int32_t NativeErrorCode, const std::string& ErrorMsg,
                             const plat::FormatArgs& Args)
    : plat::Exception(FormatOrFallback(ErrorMsg, Args) + " - Native error: " +
                      plat::Format("%5d", {NativeErrorCode})),
      NativeError(NativeErrorCode) {}

}  // namespace kdr
