// SpellDictionary: the custom dictionary's lists, their checked reader and
// their writer.
#include "platform/SpellDictionary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/WideText.h"

namespace plat {
namespace {

constexpr char kMagic[4] = {'Q', 'B', 'X', 'U'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 8;
// A custom dictionary larger than this is not read (a list of words, never
// near this size; the limit keeps a damaged or foreign file from being loaded whole).
constexpr size_t kMaxFileSize = 64u << 20;

[[noreturn]] void Damaged(const std::string& What, size_t Offset) {
  throw ESpellDictionaryError("Custom dictionary damaged: " + What + " at offset " + std::to_string(Offset));
}

// Reads the layout's fields, checking each against the end of the buffer.
class TReader {
public:
  TReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  uint16_t U16() {
    Need(2, "field");
    uint16_t v = static_cast<uint16_t>(FData[FPos] | (FData[FPos + 1] << 8));
    FPos += 2;
    return v;
  }
  uint32_t U32() {
    Need(4, "count");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(FData[FPos + i]) << (8 * i);
    FPos += 4;
    return v;
  }
  // A count of entries of at least MinEntryBytes each.
  uint32_t Count(size_t MinEntryBytes) {
    const size_t at = FPos;
    uint32_t n = U32();
    if (n > Remaining() / MinEntryBytes) Damaged("a count beyond the file's end", at);
    return n;
  }
  std::string Word() {
    const size_t at = FPos;
    uint16_t len = U16();
    if (len == 0 || len > TCustomDictionary::MaxWordBytes) Damaged("a word length of " + std::to_string(len), at);
    Need(len, "word");
    std::string w(reinterpret_cast<const char*>(FData + FPos), len);
    FPos += len;
    if (!TCustomDictionary::UsableWord(w)) Damaged("a word that is not text", at);
    return w;
  }
  size_t Position() const { return FPos; }
  size_t Remaining() const { return FSize - FPos; }

private:
  void Need(size_t N, const char* What) {
    if (N > Remaining()) Damaged(std::string("a ") + What + " cut short", FPos);
  }

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

void PutU16(std::vector<uint8_t>& Out, uint16_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}
void PutU32(std::vector<uint8_t>& Out, uint32_t V) {
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<uint8_t>(V >> (8 * i)));
}
void PutWord(std::vector<uint8_t>& Out, const std::string& W) {
  PutU16(Out, static_cast<uint16_t>(W.size()));
  Out.insert(Out.end(), W.begin(), W.end());
}

bool ContainsFolded(const std::vector<std::string>& List, std::string_view Word) {
  const std::u16string folded = FoldedWord(Word);
  return std::any_of(List.begin(), List.end(), [&](const std::string& w) { return FoldedWord(w) == folded; });
}

bool AddTo(std::vector<std::string>& List, std::string_view Word) {
  if (!TCustomDictionary::UsableWord(Word) || std::find(List.begin(), List.end(), Word) != List.end()) return false;
  List.emplace_back(Word);
  return true;
}

bool RemoveFrom(std::vector<std::string>& List, std::string_view Word) {
  auto it = std::find(List.begin(), List.end(), Word);
  if (it == List.end()) return false;
  List.erase(it);
  return true;
}

[[noreturn]] void RaiseOs(const std::string& What, const std::string& FileName) {
  const int code = errno;
  throw EOSError(code, What + " \"" + FileName + "\": " + std::strerror(code));
}

}  // namespace

std::u16string FoldedWord(std::string_view Word) {
  std::u16string w = Utf8ToWide(Word);
  for (char16_t& c : w) c = WideCharFold(c);
  return w;
}

bool TCustomDictionary::UsableWord(std::string_view Word) {
  if (Word.empty() || Word.size() > MaxWordBytes) return false;
  for (unsigned char c : Word)
    if (c < 0x20 || c == 0x7F) return false;
  // Only well-formed UTF-8 survives the round trip unchanged.
  return WideToUtf8(Utf8ToWide(Word)) == Word;
}

bool TCustomDictionary::AddIgnore(std::string_view Word) { return AddTo(FIgnore, Word); }
bool TCustomDictionary::RemoveIgnore(std::string_view Word) { return RemoveFrom(FIgnore, Word); }
bool TCustomDictionary::AddExclude(std::string_view Word) { return AddTo(FExclude, Word); }
bool TCustomDictionary::RemoveExclude(std::string_view Word) { return RemoveFrom(FExclude, Word); }

bool TCustomDictionary::AddAutoCorrect(std::string_view Word, std::string_view Replacement) {
  if (!UsableWord(Word) || !UsableWord(Replacement)) return false;
  TAutoCorrectPair p{std::string(Word), std::string(Replacement)};
  if (std::find(FPairs.begin(), FPairs.end(), p) != FPairs.end()) return false;
  FPairs.push_back(std::move(p));
  return true;
}

bool TCustomDictionary::RemoveAutoCorrect(std::string_view Word, std::string_view Replacement) {
  auto it = std::find(FPairs.begin(), FPairs.end(), TAutoCorrectPair{std::string(Word), std::string(Replacement)});
  if (it == FPairs.end()) return false;
  FPairs.erase(it);
  return true;
}

bool TCustomDictionary::IsIgnored(std::string_view Word) const { return ContainsFolded(FIgnore, Word); }
bool TCustomDictionary::IsExcluded(std::string_view Word) const { return ContainsFolded(FExclude, Word); }

const std::string* TCustomDictionary::AutoCorrection(std::string_view Word) const {
  for (const TAutoCorrectPair& p : FPairs)
    if (p.Word == Word) return &p.Replacement;
  return nullptr;
}

void TCustomDictionary::Parse(const uint8_t* Data, size_t Size) {
  if (Size < kHeaderSize || std::memcmp(Data, kMagic, 4) != 0) Damaged("no custom dictionary header", 0);
  TReader r(Data, Size);
  r.U32();
  const uint16_t version = r.U16();
  if (version != kVersion) Damaged("version " + std::to_string(version), 4);
  if (r.U16() != 0) Damaged("a reserved field that is not zero", 6);
  std::vector<std::string> ignore, exclude;
  std::vector<TAutoCorrectPair> pairs;
  // Each word takes at least its length and one byte.
  for (uint32_t n = r.Count(3); n > 0; --n) ignore.push_back(r.Word());
  for (uint32_t n = r.Count(6); n > 0; --n) {
    std::string w = r.Word();
    pairs.push_back({std::move(w), r.Word()});
  }
  for (uint32_t n = r.Count(3); n > 0; --n) exclude.push_back(r.Word());
  if (r.Remaining() != 0) Damaged("bytes after the last list", r.Position());
  // A word listed twice is kept once, as adding it would.
  TCustomDictionary parsed;
  for (const std::string& w : ignore) parsed.AddIgnore(w);
  for (const TAutoCorrectPair& p : pairs) parsed.AddAutoCorrect(p.Word, p.Replacement);
  for (const std::string& w : exclude) parsed.AddExclude(w);
  FIgnore = std::move(parsed.FIgnore);
  FPairs = std::move(parsed.FPairs);
  FExclude = std::move(parsed.FExclude);
}

std::vector<uint8_t> TCustomDictionary::Serialize() const {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  PutU16(out, kVersion);
  PutU16(out, 0);
  PutU32(out, static_cast<uint32_t>(FIgnore.size()));
  for (const std::string& w : FIgnore) PutWord(out, w);
  PutU32(out, static_cast<uint32_t>(FPairs.size()));
  for (const TAutoCorrectPair& p : FPairs) {
    PutWord(out, p.Word);
    PutWord(out, p.Replacement);
  }
  PutU32(out, static_cast<uint32_t>(FExclude.size()));
  for (const std::string& w : FExclude) PutWord(out, w);
  return out;
}

void TCustomDictionary::Load() {
  const int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      FIgnore.clear();
      FPairs.clear();
      FExclude.clear();
      return;
    }
    RaiseOs("Cannot open custom dictionary", FFileName);
  }
  std::vector<uint8_t> bytes;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    RaiseOs("Cannot read custom dictionary", FFileName);
  }
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
    ::close(fd);
    FLoadedDamaged = true;
    throw ESpellDictionaryError("Custom dictionary \"" + FFileName + "\" is not a dictionary file");
  }
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      RaiseOs("Cannot read custom dictionary", FFileName);
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > kMaxFileSize) {
      ::close(fd);
      FLoadedDamaged = true;
      throw ESpellDictionaryError("Custom dictionary \"" + FFileName + "\" is not a dictionary file");
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  try {
    Parse(bytes.data(), bytes.size());
  } catch (const ESpellDictionaryError&) {
    FLoadedDamaged = true;
    throw;
  }
  FLoadedDamaged = false;
}

void TCustomDictionary::Save() {
  if (FLoadedDamaged) {
    // The damaged file stays beside the new one, for its owner to look at.
    if (::rename(FFileName.c_str(), (FFileName + ".damaged").c_str()) != 0 && errno != ENOENT)
      RaiseOs("Cannot move the damaged custom dictionary", FFileName);
    FLoadedDamaged = false;
  }
  const std::vector<uint8_t> bytes = Serialize();
  const std::string temp = FFileName + ".saving";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) RaiseOs("Cannot write custom dictionary", temp);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = code;
      RaiseOs("Cannot write custom dictionary", temp);
    }
    done += static_cast<size_t>(n);
  }
  int code = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) {
    ::unlink(temp.c_str());
    errno = code;
    RaiseOs("Cannot write custom dictionary", temp);
  }
  if (::rename(temp.c_str(), FFileName.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    errno = code;
    RaiseOs("Cannot write custom dictionary", FFileName);
  }
}

}  // namespace plat
