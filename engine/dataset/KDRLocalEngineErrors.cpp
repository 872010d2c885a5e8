// The texts of the cursor's error codes and the raising of EKDREngineError.
#include "engine/dataset/KDRLocalEngineErrors.h"

namespace kdr {

// Turns a cursor's error code into an exception that carries the code and its text. Most codes
// have a fixed text here; for -8 the text comes from the caller, since it depends on the
// constraint that failed. RaiseCursorError is the way in after an operation: it returns on 0 and
// throws on any other code, even one without a text.
const char* KDREngineErrorText(int32_t ErrorCode) {
  switch (ErrorCode) {
    case -1: return "Error adding record";
    case -2: return "Error updating record";
    case -3: return "Error deleting record";
    case -4: return "Error updating record - record was modified by other process";
    case -5: return "Error deleting record - record was modified by other process";
    case -6: return "Error updating record - record was deleted by other process";
    case -7: return "Error deleting record - record was deleted by other process";
    case -9: return "Cannot update record in temporary mode";
    case -10: return "Cannot delete record in temporary mode";
    case -11: return "Cannot cancel operation in temporary mode";
    case -12: return "Record is locked";
    case -13: return "Table is locked";
    default: return "";
  }
}

namespace {
// For codes other than -8 a message passed in is dropped, not appended.
std::string TextOf(int32_t ErrorCode, const std::string& ErrMessage) {
  return ErrorCode == -8 ? ErrMessage : std::string(KDREngineErrorText(ErrorCode));
}
}  // namespace

// An unknown code such as 5 still gives a message, ending in "# 5 " with nothing after the space.
EKDREngineError::EKDREngineError(int32_t ErrorCode, const std::string& ErrMessage)
    : plat::EDatabaseError("Keldrane Engine Error # " + std::to_string(ErrorCode) + " " + TextOf(ErrorCode, ErrMessage)),
      FErrorCode(ErrorCode),
      FErrorMessage(TextOf(ErrorCode, ErrMessage)) {}

void RaiseCursorError(int32_t ErrorCode, const std::string& ErrorMessage) {
  if (ErrorCode != 0) throw EKDREngineError(ErrorCode, ErrorMessage);
}

}  // namespace kdr
