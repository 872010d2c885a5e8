// The protection chain, its stream, file, string and buffer runs, and the
// string formats with their registry (see KDRDecUtil.h).
#include "engine/codecs/KDRDecUtil.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "engine/codecs/KDRDecConst2.h"
#include "platform/Files.h"

namespace kdr {

namespace {

// Size of the pieces in which CodeStream hands data to CodeChunk: a run of 10000 bytes arrives as
// 4096, 4096 and 1808.
constexpr int32_t kChunkSize = 4096;

// Len as the callers give it: negative means the zero-terminated length.
int32_t EffectiveLength(const char* Value, int32_t Len) {
  // Null counts as empty whatever Len says, so the callers' tests for n > 0 cover null as well.
  if (Value == nullptr) return 0;
  if (Len < 0) return static_cast<int32_t>(std::strlen(Value));
  return Len;
}

// Stream positions and sizes of an iostream, read and write sides apart.
int64_t StreamSize(std::iostream& s) {
  // tellg answers -1 on a stream in a failed state, so the flags go first. The read position is
  // put back afterwards, and an end that cannot be found counts as size 0.
  s.clear();
  std::streampos here = s.tellg();
  s.seekg(0, std::ios::end);
  std::streampos end = s.tellg();
  s.seekg(here);
  return end < 0 ? 0 : static_cast<int64_t>(end);
}

// The caller keeps the position, so reads and writes can alternate on one stream without
// disturbing each other. A short read sets the end and fail flags; they are cleared again so that
// the next seek or write still works.
int32_t ReadAt(std::iostream& s, int64_t& pos, char* buf, int32_t count) {
  s.clear();
  s.seekg(pos);
  s.read(buf, count);
  int32_t got = static_cast<int32_t>(s.gcount());
  s.clear();
  pos += got;
  return got;
}

// Seeks before each write because a file stream has one position for both directions. Coding in
// place relies on this: the chunk read from 0 to 4095 goes back to 0 to 4095, and the next read
// starts at 4096.
void WriteAt(std::iostream& s, int64_t& pos, const char* buf, int32_t count) {
  s.clear();
  s.seekp(pos);
  s.write(buf, count);
  pos += count;
}

// Strips spaces only, not tabs or line ends; a string of nothing but spaces becomes empty, which
// CodeFile treats as no destination.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

[[noreturn]] void RaiseFileOpen(const std::string& name, int err) {
  throw plat::Exception(plat::Format(sFileOpenError, {name, std::strerror(err)}));
}

}  // namespace

// ---------------------------------------------------------------------------
// TProtection

TProtection::TProtection(std::shared_ptr<TProtection> AProtection)
    : FActions(TPActions::All()) {
  SetProtection(std::move(AProtection));
}

TProtection::~TProtection() = default;

void TProtection::SetProtection(std::shared_ptr<TProtection> Value) {
  if (Value == FProtection) return;
  // Walks the chain that starts at Value. Meeting this object means the new link would close a
  // loop, in which CodeBegin and the other forwarding calls would recurse without end. With A
  // linked to B, B.SetProtection(A) visits A, then B, and throws with the old link still in place.
  for (const TProtection* link = Value.get(); link != nullptr; link = link->FProtection.get())
    if (link == this) throw EProtection(sProtectionCircular);
  FProtection = std::move(Value);
}

// Here CodeBegin, CodeEnd and CodeChunk do no coding of their own; they pass the call to the next
// link, and the chain ends at the object whose FProtection is null.
void TProtection::CodeBegin(TPAction Action) {
  if (FProtection) FProtection->CodeBegin(Action);
}

void TProtection::CodeEnd(TPAction Action) {
  if (FProtection) FProtection->CodeEnd(Action);
}

void TProtection::CodeChunk(void* Buffer, int32_t Size, TPAction Action) {
  if (FProtection) FProtection->CodeChunk(Buffer, Size, Action);
}

// Codes the buffer in place as one chunk, whatever its size. CodeBegin stands outside the try, so
// CodeEnd runs once after a begin that succeeded, and not at all after one that threw.
int32_t TProtection::CodeBuffer(void* Buffer, int32_t BufferSize, TPAction Action) {
  CodeBegin(Action);
  try {
    CodeChunk(Buffer, BufferSize, Action);
  } catch (...) {
    CodeEnd(Action);
    throw;
  }
  CodeEnd(Action);
  return BufferSize;
}

void TProtection::CodeStream(std::iostream* Source, std::iostream* Dest, int32_t DataSize,
                             TPAction Action) {
  // Without a source there is nothing to do, not even CodeBegin; without a destination the source
  // is overwritten in place.
  if (Source == nullptr) return;
  if (Dest == nullptr) Dest = Source;
  // A negative DataSize means the whole source from its start; otherwise coding starts at the
  // stream's current position.
  if (DataSize < 0) {
    DataSize = static_cast<int32_t>(StreamSize(*Source));
    Source->clear();
    Source->seekg(0);
  }
  CodeBegin(Action);
  try {
    std::vector<char> buffer(kChunkSize, 0);
    Source->clear();
    Dest->clear();
    // Both positions are taken once, before the loop moves the stream, and then advance
    // separately. A stream that cannot tell its position starts at 0.
    int64_t srcPos = static_cast<int64_t>(Source->tellg());
    int64_t dstPos = static_cast<int64_t>(Dest->tellp());
    if (srcPos < 0) srcPos = 0;
    if (dstPos < 0) dstPos = 0;
    int32_t remaining = DataSize;
    while (remaining > 0) {
      int32_t want = remaining < kChunkSize ? remaining : kChunkSize;
      int32_t got = ReadAt(*Source, srcPos, buffer.data(), want);
      // A source that ends before DataSize bytes ends the run quietly, with what was read so far
      // already coded.
      if (got < 1) break;
      CodeChunk(buffer.data(), got, Action);
      // paCalc only feeds the chunks through the chain, which is why CodeFile can pass a stream
      // opened for reading as both source and destination.
      if (Action != TPAction::paCalc) WriteAt(*Dest, dstPos, buffer.data(), got);
      remaining -= got;
    }
    Dest->flush();
  } catch (...) {
    CodeEnd(Action);
    throw;
  }
  CodeEnd(Action);
}

void TProtection::CodeFile(const std::string& Source, const std::string& Dest, TPAction Action) {
  // Two names for different files take the first branch, unless Dest is blank: then Source is
  // coded in place. paCalc with a blank Dest still takes the first branch, so that Source is
  // opened for reading only.
  const bool separate =
      !plat::SameFile(Source, Dest) && (!Trim(Dest).empty() || Action == TPAction::paCalc);
  if (separate) {
    const std::unique_ptr<std::iostream> src = plat::OpenFileStream(Source, plat::FileStreamMode::Read);
    if (!src) RaiseFileOpen(Source, errno);
    if (Action == TPAction::paCalc) {
      CodeStream(src.get(), src.get(), static_cast<int32_t>(StreamSize(*src)), Action);
      return;
    }
    std::unique_ptr<std::iostream> dst = plat::OpenFileStream(Dest, plat::FileStreamMode::Create);
    if (!dst) RaiseFileOpen(Dest, errno);
    CodeStream(src.get(), dst.get(), static_cast<int32_t>(StreamSize(*src)), Action);
    // The destination ends where the coded data ends.
    dst->clear();
    // The end must be read while the stream exists, and the stream closed before the size is set,
    // so that no buffered data is written after the cut. An unknown end leaves the size alone.
    const int64_t end = static_cast<int64_t>(dst->tellp());
    dst.reset();
    if (end >= 0) plat::SetFileSize(Dest, end);
  } else {
    const std::unique_ptr<std::iostream> src = plat::OpenFileStream(Source, plat::FileStreamMode::ReadWrite);
    if (!src) RaiseFileOpen(Source, errno);
    CodeStream(src.get(), src.get(), static_cast<int32_t>(StreamSize(*src)), Action);
  }
}

std::string TProtection::CodeString(const std::string& Source, TPAction Action, int32_t Format) {
  if (Source.empty()) return {};
  // Decoding takes formatted text and returns raw bytes; the other actions take raw bytes and
  // return formatted text. Under paCalc the stream stays unchanged, so the result is the input
  // itself in the given format.
  std::string bytes = Action == TPAction::paDecode ? FormatToBytes(Source, Format) : Source;
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  stream.seekg(0);
  // Writing the input left the write position at its end, and CodeStream starts writing where it
  // finds it. Without this the coded bytes would follow the input instead of replacing it.
  stream.seekp(0);
  CodeStream(&stream, &stream, static_cast<int32_t>(bytes.size()), Action);
  std::string processed = stream.str();
  if (Action == TPAction::paDecode) return processed;
  return BytesToFormat(processed, Format);
}

// ---------------------------------------------------------------------------
// String formats

TStringFormatClass TStringFormat::Class() {
  // One shared instance, built on first use. The registry keeps plain pointers to such objects and
  // does not own them.
  static const TStringFormat instance;
  return &instance;
}

// The direction is easy to misread: in all formats ToStr turns formatted text into bytes and StrTo
// turns bytes into formatted text. Here both are plain copies; zero bytes survive if Len is given,
// while a negative Len stops at the first one.
std::string TStringFormat::ToStr(const char* Value, int32_t Len) const {
  int32_t n = EffectiveLength(Value, Len);
  return n > 0 ? std::string(Value, n) : std::string();
}

std::string TStringFormat::StrTo(const char* Value, int32_t Len) const {
  int32_t n = EffectiveLength(Value, Len);
  return n > 0 ? std::string(Value, n) : std::string();
}

std::string TStringFormat::Name() const { return sFormatNameCopy; }
int32_t TStringFormat::Format() const { return 1; }
bool TStringFormat::IsValid(const char*, int32_t, bool) const { return true; }

const TStringFormat_HEX* TStringFormat_HEX::Class() {
  static const TStringFormat_HEX instance;
  return &instance;
}

// The hexadecimal formats have no alphabet in this library: non-empty input
// reaches CharTable, which raises.
std::string TStringFormat_HEX::ToStr(const char* Value, int32_t Len) const {
  if (EffectiveLength(Value, Len) > 0) CharTable();
  return {};
}

std::string TStringFormat_HEX::StrTo(const char* Value, int32_t Len) const {
  if (EffectiveLength(Value, Len) > 0) CharTable();
  return {};
}

std::string TStringFormat_HEX::Name() const { return sFormatNameHEX; }
int32_t TStringFormat_HEX::Format() const { return 16; }

bool TStringFormat_HEX::IsValid(const char* Value, int32_t Len, bool ToStr) const {
  // Bytes about to be formatted may have any value, so only text to be read back is checked
  // against the alphabet.
  if (!ToStr) return true;
  std::string_view table = CharTable();
  int32_t n = EffectiveLength(Value, Len);
  for (int32_t i = 0; i < n; ++i)
    if (table.find(Value[i]) == std::string_view::npos) return false;
  return true;
}

std::string_view TStringFormat_HEX::CharTable() const { throw plat::Exception(sNotImplementedHEX); }

const TStringFormat_HEXL* TStringFormat_HEXL::Class() {
  static const TStringFormat_HEXL instance;
  return &instance;
}
std::string TStringFormat_HEXL::Name() const { return sFormatNameHEXL; }
int32_t TStringFormat_HEXL::Format() const { return 1016; }
std::string_view TStringFormat_HEXL::CharTable() const { throw plat::Exception(sNotImplementedHEXL); }

const TStringFormat_UU* TStringFormat_UU::Class() {
  static const TStringFormat_UU instance;
  return &instance;
}

std::string TStringFormat_UU::ToStr(const char* Value, int32_t Len) const {
  if (EffectiveLength(Value, Len) > 0) CharTable();
  return {};
}

std::string TStringFormat_UU::StrTo(const char* Value, int32_t Len) const {
  if (EffectiveLength(Value, Len) > 0) CharTable();
  return {};
}

std::string TStringFormat_UU::Name() const { return sFormatNameUU; }
int32_t TStringFormat_UU::Format() const { return 21845; }
std::string_view TStringFormat_UU::CharTable() const { throw plat::Exception(sNotImplementedUU); }

const TStringFormat_XX* TStringFormat_XX::Class() {
  static const TStringFormat_XX instance;
  return &instance;
}
std::string TStringFormat_XX::Name() const { return sFormatNameXX; }
int32_t TStringFormat_XX::Format() const { return 22616; }
std::string_view TStringFormat_XX::CharTable() const { throw plat::Exception(sNotImplementedXX); }

// --- Base64 ---

namespace {
constexpr std::string_view kMIME64Table =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
// Lies just past the 6-bit values 0 to 63, so ToStr can tell padding from a digit.
constexpr int kPadIndex = 64;

// Index of c in the Base64 alphabet (0-63, 64 for "="), or -1.
int MIME64Index(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return kPadIndex;
  return -1;
}
}  // namespace

const TStringFormat_MIME64* TStringFormat_MIME64::Class() {
  static const TStringFormat_MIME64 instance;
  return &instance;
}

std::string TStringFormat_MIME64::StrTo(const char* Value, int32_t Len) const {
  const int32_t n = EffectiveLength(Value, Len);
  if (n <= 0) return {};
  const auto* in = reinterpret_cast<const unsigned char*>(Value);
  std::string out;
  out.reserve(static_cast<size_t>((n + 2) / 3) * 4);
  for (int32_t i = 0; i < n; i += 3) {
    // Bytes lacking in the last group, each shown as one "=". For "ab" it is 1: v is 0x616200, the
    // digits are 24, 22 and 8, and the result is "YWI=".
    const int32_t missing = (n - i) >= 3 ? 0 : 3 - (n - i);
    uint32_t v = static_cast<uint32_t>(in[i]) << 16;
    if (missing < 2) v |= static_cast<uint32_t>(in[i + 1]) << 8;
    if (missing < 1) v |= in[i + 2];
    out += kMIME64Table[(v >> 18) & 63];
    out += kMIME64Table[(v >> 12) & 63];
    out += missing >= 2 ? '=' : kMIME64Table[(v >> 6) & 63];
    out += missing >= 1 ? '=' : kMIME64Table[v & 63];
  }
  return out;
}

// Decoding runs over the text padded with "=" to a multiple of four
// characters. N counts the bytes still to produce; every "=" taken lowers it,
// and a group shorter than three bytes advances the output by N only.
// Characters outside the alphabet are skipped but counted in the length, so
// such text can end in extra zero bytes.
std::string TStringFormat_MIME64::ToStr(const char* Value, int32_t Len) const {
  const int32_t n = EffectiveLength(Value, Len);
  if (n <= 0) return {};
  std::string text(Value, n);
  while (text.size() % 4 != 0) text += '=';
  const int64_t total = static_cast<int64_t>(text.size()) * 3 / 4;
  // Each pass stores three bytes even if fewer count, hence the spare room; the surplus is cut off
  // at the end.
  std::string out(static_cast<size_t>(total) + 3, '\0');
  int64_t N = total;
  int64_t pos = 0;
  size_t src = 0;
  while (N > 0) {
    uint32_t v = 0;
    int taken = 0;
    while (taken < 4 && src < text.size()) {
      int idx = MIME64Index(static_cast<unsigned char>(text[src++]));
      if (idx < 0) continue;
      // The shift happens for "=" too, which keeps the digits before it in their places: "YWI="
      // gives 0x616200, and N falls from 3 to 2, leaving "ab".
      v <<= 6;
      if (idx == kPadIndex)
        --N;
      else
        v += static_cast<uint32_t>(idx);
      ++taken;
    }
    // pos never exceeds total, so the three bytes always fit.
    out[static_cast<size_t>(pos)] = static_cast<char>((v >> 16) & 0xFF);
    out[static_cast<size_t>(pos) + 1] = static_cast<char>((v >> 8) & 0xFF);
    out[static_cast<size_t>(pos) + 2] = static_cast<char>(v & 0xFF);
    // N can be negative here, which moves pos back. "YW", a line break and "I=" are padded to
    // eight characters, so N starts at 6. The first group leaves pos 3 and N 2; the three
    // remaining "=" bring N to -1 and pos to 2, giving "ab".
    pos += N < 3 ? N : 3;
    // Falls on each pass even when the text is used up, so the loop ends whatever characters were
    // skipped.
    N -= 3;
  }
  // Text of padding alone takes pos below zero: "====" ends at -1 and gives an empty result.
  out.resize(static_cast<size_t>(pos < 0 ? 0 : pos));
  return out;
}

std::string TStringFormat_MIME64::Name() const { return sFormatNameMIME64; }
int32_t TStringFormat_MIME64::Format() const { return 4196; }
std::string_view TStringFormat_MIME64::CharTable() const { return kMIME64Table; }

// --- Registry ---

namespace {
// Held inside a function so that the built-in formats are present at the first call, even one made
// during static initialization elsewhere.
std::vector<TStringFormatClass>& FormatList() {
  static std::vector<TStringFormatClass> list = {
      TStringFormat::Class(),        TStringFormat_HEX::Class(), TStringFormat_HEXL::Class(),
      TStringFormat_MIME64::Class(), TStringFormat_UU::Class(),  TStringFormat_XX::Class()};
  return list;
}
}  // namespace

// Keeps one entry per format number: a format with a known number takes over that entry, so one
// answering 4196 also becomes the default. The object must outlive its use through the registry.
void RegisterStringFormat(TStringFormatClass Format) {
  if (Format == nullptr) return;
  for (auto& entry : FormatList())
    if (entry->Format() == Format->Format()) {
      entry = Format;
      return;
    }
  FormatList().push_back(Format);
}

TStringFormatClass FindStringFormat(int32_t Format) {
  if (Format == fmtDefault) Format = 4196;
  for (TStringFormatClass entry : FormatList())
    if (entry->Format() == Format) return entry;
  return nullptr;
}

namespace {
TStringFormatClass FormatOrRaise(int32_t Format) {
  TStringFormatClass f = FindStringFormat(Format);
  if (f == nullptr) throw EStringFormat(plat::Format(sStringFormatExists, {Format}));
  return f;
}
}  // namespace

std::string BytesToFormat(const void* Value, int32_t Len, int32_t Format) {
  const char* text = static_cast<const char*>(Value);
  // These cases return before the lookup, so an unknown format number raises nothing for them.
  // fmtNone gives an empty result, not a copy of the input.
  if (text == nullptr || Format == fmtNone || Len == 0) return {};
  Len = EffectiveLength(text, Len);
  TStringFormatClass f = FormatOrRaise(Format);
  if (!f->IsValid(text, Len, false))
    throw EStringFormat(plat::Format(sInvalidFormatString, {f->Name()}));
  return f->StrTo(text, Len);
}

std::string FormatToBytes(const void* Value, int32_t Len, int32_t Format) {
  const char* text = static_cast<const char*>(Value);
  if (text == nullptr || Format == fmtNone || Len == 0) return {};
  // Settles a negative length once, so that the check and the conversion see the same count.
  Len = EffectiveLength(text, Len);
  TStringFormatClass f = FormatOrRaise(Format);
  if (!f->IsValid(text, Len, true))
    throw EStringFormat(plat::Format(sInvalidStringFormat, {f->Name()}));
  return f->ToStr(text, Len);
}

}  // namespace kdr
