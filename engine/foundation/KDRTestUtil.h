// Helpers shared by the test suites: the native code of a failure, a fresh
// private folder below the temporary folder, whole-file reads and writes, and
// reproducible test data.
// Header only, so the platform tests use it without the engine library.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "engine/foundation/KDRExcept.h"
#include "platform/Files.h"

namespace kdr::testutil {

// The native code of the EKDRException that f raises; -1 when it raises none.
// With Message, the exception's text is stored there.
template <class F>
int32_t NativeErrorOf(F&& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const EKDRException& e) {
    if (message) *message = e.what();
    return e.NativeError;
  }
  return -1;
}

// A fresh folder below the temporary folder, named Prefix-XXXXXX, removed with
// everything in it when the object goes.
class TempDir {
public:
  explicit TempDir(const std::string& prefix = "qbxtest") {
    std::string pattern = plat::GetTempPath() + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()))
      FPath = pattern;
    else
      ADD_FAILURE() << "cannot make a folder from " << pattern;
  }
  ~TempDir() {
    if (FPath.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a closing '/'; empty when it could not be made.
  const std::string& Path() const { return FPath; }
  // The path of Name in the folder.
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }
  // The names in the folder; a folder that cannot be listed fails the test.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(FPath, error), end; !error && it != end; it.increment(error))
      names.push_back(it->path().filename().string());
    if (error) ADD_FAILURE() << "cannot list " << FPath << ": " << error.message();
    return names;
  }

private:
  std::string FPath;
};

// The whole content of a file; empty when it cannot be opened.
inline std::vector<uint8_t> ReadFileBytes(const std::string& name) {
  plat::File file;
  if (!file.Open(name, plat::FileAccess::Read, plat::FileShare::ReadWrite, plat::FileCreation::OpenExisting))
    return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
  file.Read(bytes.data(), bytes.size());
  return bytes;
}

// Creates (or empties) the file and writes Bytes into it.
inline void WriteFileBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  plat::File file;
  ASSERT_TRUE(file.Open(name, plat::FileAccess::ReadWrite, plat::FileShare::None, plat::FileCreation::CreateAlways));
  ASSERT_EQ(file.Write(bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
}

// N bytes of the pseudo-random sequence chosen by Seed.
inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// N bytes of text-like data with repeats, chosen by Seed, so that every coder
// really compresses it.
inline std::vector<uint8_t> TextLike(size_t n, uint32_t seed) {
  static const char* words[] = {"note ", "tree ", "keeper ", "storage ", "engine ", "block ", "page ", "\n"};
  std::mt19937 rng(seed);
  std::vector<uint8_t> b;
  b.reserve(n);
  while (b.size() < n) {
    const char* w = words[rng() % 8];
    for (const char* c = w; *c && b.size() < n; ++c) b.push_back(static_cast<uint8_t>(*c));
  }
  return b;
}

}  // namespace kdr::testutil
