// The run-time library's arithmetic errors: integer division by zero, and the
// floating-point errors that its default floating-point settings raise
// (invalid operation, division by zero, overflow).
#pragma once

#include "platform/SysUtils.h"

namespace plat {

class EIntError : public Exception {
public:
  using Exception::Exception;
};

// "Division by zero": an integer divided by zero.
class EDivByZero : public EIntError {
public:
  EDivByZero() : EIntError("Division by zero") {}
};

class EMathError : public Exception {
public:
  using Exception::Exception;
};

// "Invalid floating point operation": 0 / 0, infinity - infinity and the like.
class EInvalidOp : public EMathError {
public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};

// "Floating point division by zero": a finite non-zero number divided by zero.
class EZeroDivide : public EMathError {
public:
  EZeroDivide() : EMathError("Floating point division by zero") {}
};

// "Floating point overflow": a finite result too large for its type.
class EOverflow : public EMathError {
public:
  EOverflow() : EMathError("Floating point overflow") {}
};

}  // namespace plat
