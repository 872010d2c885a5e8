// A ZIP reader for the export tests: the entries of an archive through its
// central directory, each inflated with zlib and checked against its CRC-32
// and sizes. Ok is false for anything out of place.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>

namespace qbx::test {

// Finds the end record in the last 22 bytes, walks the central directory it points to, and follows
// each directory record to its local header and packed data. ReadZip returns at the first mismatch
// with Ok still false, and Entries may then already hold the entries read before it. Ok becomes
// true only when the walk stops exactly where the end record begins.
struct TZipContents {
  bool Ok = false;
  std::map<std::string, std::string> Entries;
};

// Nothing is checked here, so At + 1 must lie inside B. The casts through uint8_t stop bytes of
// 0x80 and above from being sign-extended.
inline uint32_t Get16(const std::string& B, size_t At) {
  return static_cast<uint8_t>(B[At]) | static_cast<uint32_t>(static_cast<uint8_t>(B[At + 1])) << 8;
}
inline uint32_t Get32(const std::string& B, size_t At) { return Get16(B, At) | Get16(B, At + 2) << 16; }

// Size is the length the directory promises. Success needs the stream's end, a full output buffer
// and no input left over, so data longer or shorter than promised fails.
inline bool Inflate(const std::string& Packed, uint32_t Size, std::string& Out) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  Out.assign(Size, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Packed.data()));
  z.avail_in = static_cast<uInt>(Packed.size());
  z.next_out = reinterpret_cast<Bytef*>(Out.data());
  z.avail_out = Size;
  const int r = inflate(&z, Z_FINISH);
  const bool ok = r == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
  inflateEnd(&z);
  return ok;
}

inline TZipContents ReadZip(const std::string& B) {
  TZipContents zip;
  if (B.size() < 22) return zip;
  // The end record is taken to have no comment, so an archive with one is refused.
  const size_t end = B.size() - 22;
  if (Get32(B, end) != 0x06054b50) return zip;
  const uint32_t count = Get16(B, end + 10), dirSize = Get32(B, end + 12), dir = Get32(B, end + 16);
  if (static_cast<size_t>(dir) + dirSize != end) return zip;
  size_t at = dir;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 46 > end || Get32(B, at) != 0x02014b50) return zip;
    const uint32_t method = Get16(B, at + 10), crc = Get32(B, at + 16), packed = Get32(B, at + 20),
                   size = Get32(B, at + 24), nameLen = Get16(B, at + 28), local = Get32(B, at + 42);
    if (at + 46 + nameLen > end || method != 8) return zip;
    const std::string name = B.substr(at + 46, nameLen);
    at += 46 + nameLen + Get16(B, at + 30) + Get16(B, at + 32);
    if (local + 30 > dir || Get32(B, local) != 0x04034b50 || Get16(B, local + 26) != nameLen ||
        B.compare(local + 30, nameLen, name) != 0)
      return zip;
    // The extra length comes from the local header, since it may differ from the one in the
    // directory.
    const size_t data = local + 30 + nameLen + Get16(B, local + 28);
    if (data + packed > dir) return zip;
    std::string content;
    if (!Inflate(B.substr(data, packed), size, content)) return zip;
    if (crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())) != crc)
      return zip;
    zip.Entries[name] = content;
  }
  zip.Ok = at == end;
  return zip;
}

}  // namespace qbx::test
