// SpellFile: what the spell checker's own files share. Each is small and
// read whole: a checked reader of their little-endian fields and words, the
// writer's helpers, and the file itself, saved through a temporary file and
// a rename so that a failed save keeps the file written before, with a file
// found damaged moved aside before it is first written over.
//
// Each file opens with an 8-byte header: a 4-byte magic, a 2-byte version
// and two zero bytes.
// A word is a 2-byte length (1 to MaxSpellWordBytes) and that many bytes of
// UTF-8 text without control characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysUtils.h"

namespace plat {

// A file of the checker that is not of its layout.
class ESpellDictionaryError : public Exception {
public:
  using Exception::Exception;
};

inline constexpr size_t MaxSpellWordBytes = 255;

// Whether Word may stand in a file: 1 to MaxSpellWordBytes bytes of
// well-formed UTF-8 without control characters.
bool UsableSpellWord(std::string_view Word);

// Reads the fields of Data, checking each against its end; raises
// ESpellDictionaryError naming Kind ("Custom dictionary") and the offset.
class TSpellFileReader {
public:
  TSpellFileReader(const uint8_t* Data, size_t Size, std::string Kind)
      : FData(Data), FSize(Size), FKind(std::move(Kind)) {}

  // The header: Magic, Version and the zero field; What names the file's
  // kind in small letters for the message of a missing header.
  void Header(const char (&Magic)[4], uint16_t Version, const std::string& What);
  uint16_t U16();
  uint32_t U32();
  // A count of entries of at least MinEntryBytes each, all within the data.
  uint32_t Count(size_t MinEntryBytes);
  std::string Word();
  size_t Position() const { return FPos; }
  size_t Remaining() const { return FSize - FPos; }
  [[noreturn]] void Damaged(const std::string& What, size_t Offset) const;

private:
  void Need(size_t N, const char* What) const;

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  std::string FKind;
};

// The header of a file with Magic at Version.
std::vector<uint8_t> SpellFileHeader(const char (&Magic)[4], uint16_t Version);
void PutSpellU16(std::vector<uint8_t>& Out, uint16_t V);
void PutSpellU32(std::vector<uint8_t>& Out, uint32_t V);
void PutSpellWord(std::vector<uint8_t>& Out, const std::string& W);

// A file read whole and written whole. Kind names it in messages, in small
// letters ("custom dictionary").
class TSpellFile {
public:
  TSpellFile(std::string FileName, std::string Kind) : FFileName(std::move(FileName)), FKind(std::move(Kind)) {}

  const std::string& FileName() const { return FFileName; }

  // The file's bytes into Bytes; false (Bytes empty) when there is no file.
  // Raises EOSError when it cannot be read, and ESpellDictionaryError for
  // something that is not a regular file or is larger than MaxSize.
  bool Read(std::vector<uint8_t>& Bytes, size_t MaxSize);
  // Writes Bytes through FileName + ".saving" and a rename. A file marked
  // damaged is first moved aside to FileName + ".damaged", so that its
  // bytes are never lost. Raises EOSError.
  void Write(const std::vector<uint8_t>& Bytes);

  // Reads the file and hands its bytes to Parse, or calls Missing when there
  // is no file. A file that Read or Parse refuses (ESpellDictionaryError,
  // raised again) is marked damaged; one read whole is not.
  void Load(size_t MaxSize, const std::function<void(const std::vector<uint8_t>&)>& Parse,
            const std::function<void()>& Missing);

private:
  [[noreturn]] void RaiseOs(const std::string& What, const std::string& Name) const;

  std::string FFileName;
  std::string FKind;
  bool FDamaged = false;  // Load refused the file
};

}  // namespace plat
