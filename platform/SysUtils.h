// Run-time basics the engine and the application are written against: the base
// exception class that holds a message, and the Format routine with its
// directives (%s, %d, %u, %x, %f, %e, %g, %n, %m, %p, %%; flags "-", width,
// precision, "*" and "index:").
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Base of every exception the system raises. The message is UTF-8 text.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& GetMessage() const noexcept { return FMessage; }

protected:
  void SetMessage(std::string message) { FMessage = std::move(message); }

private:
  std::string FMessage;
};

// Raised by Format when a directive has no argument or one of the wrong kind.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// Raised for a position outside a list ("List index out of bounds (%d)").
class EListError : public Exception {
public:
  using Exception::Exception;
};

// Raised when an object is not of the class a typecast asks for ("Invalid class typecast").
class EInvalidCast : public Exception {
public:
  using Exception::Exception;
};

// Raised when an integer sum does not fit its type ("Integer overflow").
class EIntOverflow : public Exception {
public:
  using Exception::Exception;
};

// Raised when an operating-system call fails; ErrorCode is the system's code.
class EOSError : public Exception {
public:
  EOSError(int Code, std::string message) : Exception(std::move(message)), ErrorCode(Code) {}
  const int ErrorCode;
};

// One argument of Format: an integer, a floating-point number, a text or a pointer.
class FormatArg {
public:
  enum class Kind { Integer, Unsigned, Float, String, Pointer };

  FormatArg(int v) : FKind(Kind::Integer), FInt(v) {}
  FormatArg(long v) : FKind(Kind::Integer), FInt(v) {}
  FormatArg(long long v) : FKind(Kind::Integer), FInt(v) {}
  FormatArg(unsigned v) : FKind(Kind::Unsigned), FInt(static_cast<int64_t>(v)) {}
  FormatArg(unsigned long v) : FKind(Kind::Unsigned), FInt(static_cast<int64_t>(v)) {}
  FormatArg(unsigned long long v) : FKind(Kind::Unsigned), FInt(static_cast<int64_t>(v)) {}
  FormatArg(double v) : FKind(Kind::Float), FFloat(v) {}
  FormatArg(const char* v) : FKind(Kind::String), FText(v ? v : "") {}
  FormatArg(std::string v) : FKind(Kind::String), FText(std::move(v)) {}
  FormatArg(std::string_view v) : FKind(Kind::String), FText(v) {}
  FormatArg(const void* v) : FKind(Kind::Pointer), FInt(static_cast<int64_t>(reinterpret_cast<uintptr_t>(v))) {}

  Kind GetKind() const { return FKind; }
  int64_t GetInt() const { return FInt; }
  double GetFloat() const { return FFloat; }
  const std::string& GetText() const { return FText; }

private:
  Kind FKind;
  int64_t FInt = 0;
  double FFloat = 0;
  std::string FText;
};

using FormatArgs = std::vector<FormatArg>;

// Formats like the platform's Format routine; raises EConvertError on a
// directive without an argument, of the wrong kind, or malformed.
std::string Format(std::string_view format, const FormatArgs& args);

// The text with its ASCII letters upper-cased and every other byte kept, as
// the platform's UpperCase does.
std::string UpperCase(std::string_view text);

// The text between single quotes, each single quote inside doubled, as the
// platform's QuotedStr gives it.
std::string QuotedStr(std::string_view text);

}  // namespace plat
