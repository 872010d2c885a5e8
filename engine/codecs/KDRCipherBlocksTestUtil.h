// Test helpers for the block cipher tests: hexadecimal text to bytes and back.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kdr::cipherblocks::test {

inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  int high = -1;
  for (char ch : text) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else continue;  // spaces group the digits
    if (high < 0) {
      high = v;
    } else {
      out.push_back(uint8_t(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline std::string ToHex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < size; ++i) {
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}

inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

// One known-answer case: key, plaintext and ciphertext as hexadecimal text.
struct Kat {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Test names show the key and the plaintext.
inline void PrintTo(const Kat& k, std::ostream* os) { *os << k.key << " " << k.plain; }

// Hex digits of a hex text without grouping spaces, in upper case.
inline std::string Norm(const std::string& text) { return ToHex(Hex(text)); }

}  // namespace kdr::cipherblocks::test
