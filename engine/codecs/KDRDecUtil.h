// Base of the cipher library: the protection chain that ciphers and hashes
// share (TProtection), the library's exceptions, and the string formats that
// turn raw bytes into text and back (Base64 among them) with their registry.
//
// Byte strings of this library are std::string objects used as byte
// containers: they may hold any byte value, zero included.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "platform/SysUtils.h"

namespace kdr {

// What a protection object is asked to do with the data passed through it.
enum class TPAction : uint8_t { paEncode, paDecode, paScramble, paCalc, paWipe };

// A set of TPAction.
class TPActions {
public:
  constexpr TPActions() = default;
  constexpr TPActions(std::initializer_list<TPAction> actions) {
    for (TPAction a : actions) FBits |= Bit(a);
  }
  static constexpr TPActions All() {
    return {TPAction::paEncode, TPAction::paDecode, TPAction::paScramble, TPAction::paCalc,
            TPAction::paWipe};
  }
  constexpr bool Contains(TPAction a) const { return (FBits & Bit(a)) != 0; }
  constexpr void Include(TPAction a) { FBits |= Bit(a); }
  constexpr void Exclude(TPAction a) { FBits &= static_cast<uint8_t>(~Bit(a)); }
  constexpr bool operator==(const TPActions&) const = default;

private:
  static constexpr uint8_t Bit(TPAction a) { return static_cast<uint8_t>(1u << static_cast<unsigned>(a)); }
  uint8_t FBits = 0;
};

// A circular protection chain.
class EProtection : public plat::Exception {
public:
  using plat::Exception::Exception;
};

// An unknown string format, or input that a format rejects.
class EStringFormat : public plat::Exception {
public:
  using plat::Exception::Exception;
};

// An object that processes data in a chain of such objects. The chain link
// holds a shared reference on the next object; a chain can never lead back
// to an object of its own, so shared ownership never forms a cycle.
class TProtection {
public:
  explicit TProtection(std::shared_ptr<TProtection> AProtection = nullptr);
  virtual ~TProtection();
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  // The next object of the chain, or none.
  std::shared_ptr<TProtection> GetProtection() const { return FProtection; }
  // Raises EProtection (and keeps the old link) when Value's chain leads back here.
  void SetProtection(std::shared_ptr<TProtection> Value);

  TPActions GetActions() const { return FActions; }
  void SetActions(TPActions Value) { FActions = Value; }

  // These three pass the call on to the chained object, if any.
  virtual void CodeBegin(TPAction Action);
  virtual void CodeEnd(TPAction Action);
  virtual void CodeChunk(void* Buffer, int32_t Size, TPAction Action);

  // Runs Action over DataSize bytes of Source from its position in chunks of
  // 4096 bytes, writing the coded bytes to Dest (Source itself when Dest is
  // none; each chunk then goes back where it was read). A negative DataSize
  // means all of Source from position 0. paCalc writes nothing.
  virtual void CodeStream(std::iostream* Source, std::iostream* Dest, int32_t DataSize,
                          TPAction Action);
  // Runs Action over the file Source into the file Dest, or in place when both
  // name the same file or Dest is blank (other than for paCalc).
  virtual void CodeFile(const std::string& Source, const std::string& Dest, TPAction Action);
  // Runs Action over a byte string: paDecode reads text in Format and returns
  // raw bytes, every other action reads raw bytes and returns text in Format.
  virtual std::string CodeString(const std::string& Source, TPAction Action, int32_t Format);
  // Runs Action over a buffer in place; returns BufferSize.
  virtual int32_t CodeBuffer(void* Buffer, int32_t BufferSize, TPAction Action);

protected:
  std::shared_ptr<TProtection> FProtection;
  TPActions FActions;
};

// ---------------------------------------------------------------------------
// String formats. A format is a class whose operations are all class
// operations; in C++ each format class has one constant instance, reached by
// its static Class(), and a TStringFormatClass points at it.

class TStringFormat;
using TStringFormatClass = const TStringFormat*;

// Identity conversion, id 1.
class TStringFormat {
public:
  virtual ~TStringFormat() = default;
  static TStringFormatClass Class();

  // Text in this format to raw bytes. A negative Len means the zero-terminated
  // length of Value; none or 0 bytes give an empty result.
  virtual std::string ToStr(const char* Value, int32_t Len) const;
  // Raw bytes to text in this format; Len as in ToStr.
  virtual std::string StrTo(const char* Value, int32_t Len) const;
  virtual std::string Name() const;
  virtual int32_t Format() const;
  // Whether Value is acceptable: as text to decode (ToStr true) or as raw bytes.
  virtual bool IsValid(const char* Value, int32_t Len, bool ToStr) const;

  std::string ToStr(std::string_view Value) const { return ToStr(Value.data(), Length(Value)); }
  std::string StrTo(std::string_view Value) const { return StrTo(Value.data(), Length(Value)); }

protected:
  TStringFormat() = default;
  static int32_t Length(std::string_view Value) { return static_cast<int32_t>(Value.size()); }
};

// Hexadecimal, id 16. The library has no hexadecimal alphabet: CharTable raises
// "Not Implemented 2", so every conversion of non-empty input and every
// validity test of text raises it.
class TStringFormat_HEX : public TStringFormat {
public:
  static const TStringFormat_HEX* Class();
  using TStringFormat::StrTo;
  using TStringFormat::ToStr;
  std::string ToStr(const char* Value, int32_t Len) const override;
  std::string StrTo(const char* Value, int32_t Len) const override;
  std::string Name() const override;
  int32_t Format() const override;
  // Raw bytes are always valid; text only when every character is in CharTable.
  bool IsValid(const char* Value, int32_t Len, bool ToStr) const override;
  virtual std::string_view CharTable() const;
};

// Lower-case hexadecimal, id 1016; CharTable raises "Not implemented 3".
class TStringFormat_HEXL : public TStringFormat_HEX {
public:
  static const TStringFormat_HEXL* Class();
  using TStringFormat::StrTo;
  using TStringFormat::ToStr;
  std::string Name() const override;
  int32_t Format() const override;
  std::string_view CharTable() const override;
};

// MIME Base64, id 4196, the default format (-1).
class TStringFormat_MIME64 : public TStringFormat_HEX {
public:
  static const TStringFormat_MIME64* Class();
  using TStringFormat::StrTo;
  using TStringFormat::ToStr;
  // Decodes Base64 text; characters outside the alphabet are skipped.
  std::string ToStr(const char* Value, int32_t Len) const override;
  // Encodes raw bytes as Base64 text without line breaks.
  std::string StrTo(const char* Value, int32_t Len) const override;
  std::string Name() const override;
  int32_t Format() const override;
  // "A"-"Z", "a"-"z", "0"-"9", "+", "/" and the pad character "=".
  std::string_view CharTable() const override;
};

// UU coding, id 21845; CharTable raises "Not implemented 5".
class TStringFormat_UU : public TStringFormat {
public:
  static const TStringFormat_UU* Class();
  using TStringFormat::StrTo;
  using TStringFormat::ToStr;
  std::string ToStr(const char* Value, int32_t Len) const override;
  std::string StrTo(const char* Value, int32_t Len) const override;
  std::string Name() const override;
  int32_t Format() const override;
  virtual std::string_view CharTable() const;
};

// XX coding, id 22616; CharTable raises "Not implemented 6".
class TStringFormat_XX : public TStringFormat_UU {
public:
  static const TStringFormat_XX* Class();
  using TStringFormat::StrTo;
  using TStringFormat::ToStr;
  std::string Name() const override;
  int32_t Format() const override;
  std::string_view CharTable() const override;
};

// Format ids with a meaning of their own.
inline constexpr int32_t fmtDefault = -1;  // stands for MIME64
inline constexpr int32_t fmtNone = 0;      // no conversion: an empty result

// Adds a format class to the process-wide list; one with the same id is replaced.
// The list starts with the six classes above.
void RegisterStringFormat(TStringFormatClass Format);
// The registered format with that id (-1 means 4196), or none.
TStringFormatClass FindStringFormat(int32_t Format);

// Raw bytes to text of a format; raises EStringFormat for an unknown id or
// input the format rejects. Empty when Value is none, Format is 0 or Len is 0;
// a negative Len means the zero-terminated length.
std::string BytesToFormat(const void* Value, int32_t Len, int32_t Format);
// Text of a format to raw bytes; as BytesToFormat.
std::string FormatToBytes(const void* Value, int32_t Len, int32_t Format);
inline std::string BytesToFormat(std::string_view Value, int32_t Format) {
  return BytesToFormat(Value.data(), static_cast<int32_t>(Value.size()), Format);
}
inline std::string FormatToBytes(std::string_view Value, int32_t Format) {
  return FormatToBytes(Value.data(), static_cast<int32_t>(Value.size()), Format);
}

}  // namespace kdr
