// What every fuzz target shares: the two entry points each target file
// defines, the reader that takes a target's parameters from the front of an
// input and the writer that builds seeds in the same layout, the rule for
// engine failures, and a private folder for targets that need files.
//
// A target file targets/<name>.cpp holds
//   QBX_FUZZ_TARGET() { ... Data, Size ... return 0; }   one run over one input
//   QBX_FUZZ_SEEDS(<name>) { Seeds.Add("...", bytes); }   its seed corpus
// The fuzz build compiles the file twice: as fuzz_<name> (the first body is
// libFuzzer's LLVMFuzzerTestOneInput) and into qbx_fuzz_seeds (the second
// body registers itself under <name>, which must match the file name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/KDRExcept.h"

namespace qbxfuzz {

using Bytes = std::vector<uint8_t>;

// Takes little-endian values from the front of an input; past its end every
// value reads as zero, so any input is a valid parameter block.
class TFuzzReader {
public:
  TFuzzReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  uint64_t Take(int Bytes) {
    uint64_t v = 0;
    for (int i = 0; i < Bytes; ++i) {
      if (FPos < FSize) v |= static_cast<uint64_t>(FData[FPos]) << (8 * i);
      ++FPos;
    }
    return v;
  }
  uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int64_t I64() { return static_cast<int64_t>(Take(8)); }

  // The bytes after the values taken so far.
  const uint8_t* RestData() const { return FPos < FSize ? FData + FPos : FData + FSize; }
  size_t RestSize() const { return FPos < FSize ? FSize - FPos : 0; }
  Bytes Rest() const { return Bytes(RestData(), RestData() + RestSize()); }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

// Builds an input in the layout TFuzzReader takes apart.
class TFuzzWriter {
public:
  TFuzzWriter& Put(uint64_t Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i) FBytes.push_back(static_cast<uint8_t>(Value >> (8 * i)));
    return *this;
  }
  TFuzzWriter& U8(uint8_t v) { return Put(v, 1); }
  TFuzzWriter& U16(uint16_t v) { return Put(v, 2); }
  TFuzzWriter& U32(uint32_t v) { return Put(v, 4); }
  TFuzzWriter& I32(int32_t v) { return Put(static_cast<uint32_t>(v), 4); }
  TFuzzWriter& I64(int64_t v) { return Put(static_cast<uint64_t>(v), 8); }
  TFuzzWriter& Append(const Bytes& b) {
    FBytes.insert(FBytes.end(), b.begin(), b.end());
    return *this;
  }
  const Bytes& Result() const { return FBytes; }

private:
  Bytes FBytes;
};

// Stops the run as a finding: the message goes to standard error and the
// abort makes libFuzzer keep the input as a crash.
[[noreturn]] inline void Fail(const char* What) {
  std::fprintf(stderr, "fuzz check failed: %s\n", What);
  std::abort();
}
inline void Check(bool Condition, const char* What) {
  if (!Condition) Fail(What);
}

// Runs Action. An engine failure (kdr::EKDRException, the error a reader
// raises for damaged input) is a sound answer and gives false; any other
// exception escapes the target, and libFuzzer reports it as a crash.
template <class F>
bool EngineAccepts(F&& Action) {
  try {
    Action();
    return true;
  } catch (const kdr::EKDRException&) {
    return false;
  }
}

// Runs Action; a run-time library error (plat::Exception, which the engine
// error derives from: a conversion of an unsuitable value, say) is an
// accepted answer too and gives false.
template <class F>
bool LibraryAccepts(F&& Action) {
  try {
    Action();
    return true;
  } catch (const plat::Exception&) {
    return false;
  }
}

// A folder of this process's own, made once and emptied at exit, for targets
// that must write their input to a file.
const std::string& PrivateFolder();

// The password of the enciphered seed databases.
inline constexpr const char* kPassword = "fuzz password";

// A whole file written from bytes (a failed write is a finding: the target
// cannot run) and read back into bytes.
inline void WriteFileBytes(const std::string& Name, const uint8_t* Data, size_t Size) {
  std::ofstream out(Name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  if (!out) Fail("cannot write the database file");
}
inline void WriteFileBytes(const std::string& Name, const Bytes& Content) {
  WriteFileBytes(Name, Content.data(), Content.size());
}
inline Bytes ReadFileBytes(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where a target's seeds go.
class TSeedSink {
public:
  virtual ~TSeedSink() = default;
  // One seed file, "seed-" + Name.
  virtual void Add(std::string_view Name, const Bytes& Content) = 0;
};

using TSeedMaker = void (*)(TSeedSink&);

// Entry of a target in the seed program.
struct TSeedRegistration {
  TSeedRegistration(const char* Name, TSeedMaker Maker);
};

}  // namespace qbxfuzz

#if defined(QBX_FUZZ_SEED_PROGRAM)
#define QBX_FUZZ_TARGET() [[maybe_unused]] static int QbxFuzzOneInput(const uint8_t* Data, size_t Size)
#define QBX_FUZZ_SEEDS(Name)                                                                     \
  static void QbxFuzzSeeds_##Name(qbxfuzz::TSeedSink& Seeds);                                    \
  static const qbxfuzz::TSeedRegistration QbxFuzzSeedEntry_##Name(#Name, &QbxFuzzSeeds_##Name); \
  static void QbxFuzzSeeds_##Name(qbxfuzz::TSeedSink& Seeds)
#else
#define QBX_FUZZ_TARGET() extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
#define QBX_FUZZ_SEEDS(Name) [[maybe_unused]] static void QbxFuzzSeeds_##Name(qbxfuzz::TSeedSink& Seeds)
#endif
