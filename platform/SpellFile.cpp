// SpellFile: the checked reader, the writer's helpers and the whole-file
// reads and replacing writes of the spell checker's files.
#include "platform/SpellFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/WideText.h"

namespace plat {
namespace {

// FKind is given in small letters, and this makes it fit to open a message: "learnt suggestions"
// becomes "Learnt suggestions". Only a first letter from a to z is changed.
std::string Capitalized(std::string S) {
  if (!S.empty() && S[0] >= 'a' && S[0] <= 'z') S[0] = static_cast<char>(S[0] - 'a' + 'A');
  return S;
}

}  // namespace

bool UsableSpellWord(std::string_view Word) {
  if (Word.empty() || Word.size() > MaxSpellWordBytes) return false;
  // The bytes are taken as unsigned char because a signed char would put UTF-8 bytes from 0x80 up
  // below 0x20, and they would be refused as control characters.
  for (unsigned char c : Word)
    if (c < 0x20 || c == 0x7F) return false;
  // Only well-formed UTF-8 survives the round trip unchanged.
  return WideToUtf8(Utf8ToWide(Word)) == Word;
}

void TSpellFileReader::Damaged(const std::string& What, size_t Offset) const {
  throw ESpellDictionaryError(FKind + " damaged: " + What + " at offset " + std::to_string(Offset));
}

// Has to be called before bytes at FPos are read. Comparing N with what remains, rather than FPos
// + N with the size, cannot overflow, and since FPos moves only after a check, Remaining() does
// not wrap below zero.
void TSpellFileReader::Need(size_t N, const char* What) const {
  if (N > Remaining()) Damaged(std::string("a ") + What + " cut short", FPos);
}

void TSpellFileReader::Header(const char (&Magic)[4], uint16_t Version, const std::string& What) {
  if (FSize < 8 || std::memcmp(FData, Magic, 4) != 0) Damaged("no " + What + " header", 0);
  FPos = 4;
  const uint16_t version = U16();
  if (version != Version) Damaged("version " + std::to_string(version), 4);
  if (U16() != 0) Damaged("a reserved field that is not zero", 6);
}

uint16_t TSpellFileReader::U16() {
  Need(2, "field");
  const uint16_t v = static_cast<uint16_t>(FData[FPos] | (FData[FPos + 1] << 8));
  FPos += 2;
  return v;
}

uint32_t TSpellFileReader::U32() {
  Need(4, "count");
  uint32_t v = 0;
  // Each byte is widened before its shift: as a promoted int, a top byte of 0x80 or more shifted
  // by 24 would not fit.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(FData[FPos + i]) << (8 * i);
  FPos += 4;
  return v;
}

uint32_t TSpellFileReader::Count(size_t MinEntryBytes) {
  const size_t at = FPos;
  const uint32_t n = U32();
  // Dividing avoids the overflow that n * MinEntryBytes could have, and a false count is stopped
  // before a caller loops over it. With 14 bytes left and entries of at least 10, a count of 1
  // passes and 2 is refused. MinEntryBytes must not be zero.
  if (n > Remaining() / MinEntryBytes) Damaged("a count beyond the file's end", at);
  return n;
}

std::string TSpellFileReader::Word() {
  const size_t at = FPos;
  const uint16_t len = U16();
  if (len == 0 || len > MaxSpellWordBytes) Damaged("a word length of " + std::to_string(len), at);
  Need(len, "word");
  std::string w(reinterpret_cast<const char*>(FData + FPos), len);
  FPos += len;
  if (!UsableSpellWord(w)) Damaged("a word that is not text", at);
  return w;
}

std::vector<uint8_t> SpellFileHeader(const char (&Magic)[4], uint16_t Version) {
  std::vector<uint8_t> out(Magic, Magic + 4);
  PutSpellU16(out, Version);
  PutSpellU16(out, 0);
  return out;
}

void PutSpellU16(std::vector<uint8_t>& Out, uint16_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}

void PutSpellU32(std::vector<uint8_t>& Out, uint32_t V) {
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<uint8_t>(V >> (8 * i)));
}

// W must have passed UsableSpellWord: the length is narrowed to 16 bits here, and Word() refuses a
// length of 0 or above MaxSpellWordBytes.
void PutSpellWord(std::vector<uint8_t>& Out, const std::string& W) {
  PutSpellU16(Out, static_cast<uint16_t>(W.size()));
  Out.insert(Out.end(), W.begin(), W.end());
}

// Callers must leave errno as the failed call set it. It is copied first because building the
// message may change it.
void TSpellFile::RaiseOs(const std::string& What, const std::string& Name) const {
  const int code = errno;
  throw EOSError(code, What + " " + FKind + " \"" + Name + "\": " + std::strerror(code));
}

bool TSpellFile::Read(std::vector<uint8_t>& Bytes, size_t MaxSize) {
  Bytes.clear();
  const int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    RaiseOs("Cannot open", FFileName);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    RaiseOs("Cannot read", FFileName);
  }
  auto refuse = [&] {
    ::close(fd);
    Bytes.clear();
    throw ESpellDictionaryError(Capitalized(FKind) + " \"" + FFileName + "\" is not a " + FKind + " file");
  };
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > MaxSize) refuse();
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      RaiseOs("Cannot read", FFileName);
    }
    if (n == 0) break;
    // The file may have grown since fstat, so the limit is held against the bytes really read as
    // well.
    if (Bytes.size() + static_cast<size_t>(n) > MaxSize) refuse();
    Bytes.insert(Bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return true;
}

void TSpellFile::Load(size_t MaxSize, const std::function<void(const std::vector<uint8_t>&)>& Parse,
                      const std::function<void()>& Missing) {
  std::vector<uint8_t> bytes;
  try {
    if (Read(bytes, MaxSize))
      Parse(bytes);
    else
      Missing();
  } catch (const ESpellDictionaryError&) {
    // Only ESpellDictionaryError marks the file. An EOSError passes through with FDamaged as it
    // was, since a failed read says nothing about the layout.
    FDamaged = true;
    throw;
  }
  FDamaged = false;
}

void TSpellFile::Write(const std::vector<uint8_t>& Bytes) {
  if (FDamaged) {
    // The damaged file stays beside the new one, for its owner to look at.
    if (::rename(FFileName.c_str(), (FFileName + ".damaged").c_str()) != 0 && errno != ENOENT)
      RaiseOs("Cannot move the damaged", FFileName);
    // Cleared at once, so that a later Write does not move the good file aside.
    FDamaged = false;
  }
  const std::string temp = FFileName + ".saving";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) RaiseOs("Cannot write", temp);
  size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = ::write(fd, Bytes.data() + done, Bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = code;
      RaiseOs("Cannot write", temp);
    }
    done += static_cast<size_t>(n);
  }
  // The bytes must reach the disk before the rename does, or a crash could leave the name on an
  // incomplete file. The first error is the one reported, and the descriptor is closed either way.
  int code = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) {
    ::unlink(temp.c_str());
    errno = code;
    RaiseOs("Cannot write", temp);
  }
  if (::rename(temp.c_str(), FFileName.c_str()) != 0) {
    const int rc = errno;
    ::unlink(temp.c_str());
    errno = rc;
    RaiseOs("Cannot write", FFileName);
  }
}

}  // namespace plat
