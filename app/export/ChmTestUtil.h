// What the compiled help tests share: a help file's streams read back
// through the container reader, by name without the leading "/".
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/ChmContainer.h"

namespace qbx::test {

inline std::map<std::string, std::string> ReadChmFile(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<plat::TChmEntry> streams;
  std::string error;
  EXPECT_TRUE(plat::ReadChmContainer(bytes.data(), bytes.size(), streams, error)) << error;
  std::map<std::string, std::string> out;
  for (const plat::TChmEntry& s : streams) out[s.Name.substr(1)] = std::string(s.Data.begin(), s.Data.end());
  return out;
}

// A stream's bytes.
inline std::vector<uint8_t> StreamBytes(const std::string& Data) { return {Data.begin(), Data.end()}; }

}  // namespace qbx::test
