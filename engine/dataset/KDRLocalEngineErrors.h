// EKDREngineError: the exception of a record-level failure that a cursor
// reports by code (FErrorCode -1 to -13 and, for a failed constraint, its
// message) and the dataset raises after each edit, cancel, post and delete.
#pragma once

#include <cstdint>
#include <string>

#include "engine/dataset/KDRDBError.h"

namespace kdr {

// A database error of the data-access framework, so that a dataset's error
// events see it.
class EKDREngineError : public plat::EDatabaseError {
public:
  // FErrorMessage is the code's fixed text (-1 to -13; empty for any other
  // code), for -8 ErrMessage; the message is "Keldrane Engine Error # ",
  // the code, one space and FErrorMessage.
  EKDREngineError(int32_t ErrorCode, const std::string& ErrMessage);

  int32_t FErrorCode;
  std::string FErrorMessage;
};

// The fixed text of a cursor's error code; empty for -8 and unknown codes.
const char* KDREngineErrorText(int32_t ErrorCode);

// Nothing for code 0; else raises EKDREngineError from the two values.
void RaiseCursorError(int32_t ErrorCode, const std::string& ErrorMessage);

}  // namespace kdr
