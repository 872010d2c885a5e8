// Code page conversions through iconv, one converter opened per call.
#include "platform/CodePages.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/AnsiText.h"

namespace plat {
namespace {

// The C library's name of a Windows code page number, or empty.
std::string IconvName(uint32_t CodePage) {
  switch (CodePage) {
    case 65001: return "UTF-8";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 936: return "GBK";
    case 950: return "BIG5";
    default: break;
  }
  if (CodePage >= 28591 && CodePage <= 28606) return "ISO-8859-" + std::to_string(CodePage - 28590);
  return "CP" + std::to_string(CodePage);
}

// An open converter, closed with the object.
class TIconv {
public:
  TIconv(const std::string& To, const std::string& From) : FHandle(::iconv_open(To.c_str(), From.c_str())) {}
  ~TIconv() {
    if (Valid()) ::iconv_close(FHandle);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
  // Converts as much of In as it can; the error of the stop (0 when all was taken).
  int Convert(const char*& In, size_t& InLeft, std::string& Out) {
    char buf[1024];
    while (InLeft > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      char* src = const_cast<char*>(In);
      size_t rc = ::iconv(FHandle, &src, &InLeft, &dst, &room);
      int err = rc == static_cast<size_t>(-1) ? errno : 0;
      In = src;
      Out.append(buf, static_cast<size_t>(dst - buf));
      if (err == E2BIG) continue;
      if (err != 0) return err;
    }
    return 0;
  }

  // Back to the initial shift state after a refused character.
  void Reset() { ::iconv(FHandle, nullptr, nullptr, nullptr, nullptr); }

private:
  iconv_t FHandle;
};

bool Is1252(uint32_t CodePage) { return CodePage == AnsiCodePage; }

// Appends the bytes of one UTF-16 character, or DefaultChar when the page has none.
void AppendOne(TIconv& Cv, const char* Unit, size_t Size, char DefaultChar, std::string& Result) {
  const char* in = Unit;
  size_t left = Size;
  std::string out;
  if (Cv.Convert(in, left, out) != 0) {
    Cv.Reset();
    Result.push_back(DefaultChar);
    return;
  }
  Result += out;
}

}  // namespace

bool IsKnownCodePage(uint32_t CodePage) {
  if (Is1252(CodePage)) return true;
  TIconv probe("UTF-16LE", IconvName(CodePage));
  return probe.Valid();
}

bool CodePageToWide(uint32_t CodePage, std::string_view Bytes, std::u16string& Result) {
  Result.clear();
  if (Is1252(CodePage)) {
    Result = AnsiToWide(AnsiFromBytes(Bytes.data(), Bytes.size()));
    return true;
  }
  TIconv cv("UTF-16LE", IconvName(CodePage));
  if (!cv.Valid()) return false;
  std::string out;
  const char* in = Bytes.data();
  size_t left = Bytes.size();
  while (left > 0) {
    if (cv.Convert(in, left, out) == 0) break;
    // An undefined or cut-off sequence: one replacement character, then on
    // after its first byte.
    out.append("\xFD\xFF", 2);
    ++in;
    --left;
  }
  Result.reserve(out.size() / 2);
  for (size_t i = 0; i + 1 < out.size(); i += 2)
    Result.push_back(static_cast<char16_t>(static_cast<uint8_t>(out[i]) | (static_cast<uint8_t>(out[i + 1]) << 8)));
  return true;
}

bool WideToCodePage(uint32_t CodePage, std::u16string_view Text, char DefaultChar, std::string& Result) {
  Result.clear();
  const bool table = Is1252(CodePage);
  std::unique_ptr<TIconv> cv;
  if (!table) {
    cv = std::make_unique<TIconv>(IconvName(CodePage), "UTF-16LE");
    if (!cv->Valid()) return false;
  }
  // Character by character, so that one the page cannot hold becomes the
  // default character and the rest still converts.
  for (size_t i = 0; i < Text.size(); ++i) {
    char16_t u = Text[i];
    bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
    bool pair = high && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF;
    if ((high || low) && !pair) {
      Result.push_back(DefaultChar);
      continue;
    }
    if (table) {
      AnsiChar c{};
      Result.push_back(!pair && TryWideToAnsiChar(u, c) ? static_cast<char>(AnsiByte(c)) : DefaultChar);
      i += pair ? 1 : 0;
      continue;
    }
    char unit[4] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8), 0, 0};
    if (pair) {
      char16_t next = Text[++i];
      unit[2] = static_cast<char>(next & 0xFF);
      unit[3] = static_cast<char>(next >> 8);
    }
    AppendOne(*cv, unit, pair ? 4 : 2, DefaultChar, Result);
  }
  return true;
}

uint32_t CharsetToCodePage(int32_t Charset) {
  switch (Charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
  }
}

}  // namespace plat
