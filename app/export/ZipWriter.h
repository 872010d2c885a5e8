// ZipWriter: a ZIP archive built in memory, each entry compressed with
// deflate (zlib, raw) and checked by its CRC-32. Layout, all numbers little
// endian:
//   each entry: local header
//     0  4  signature 0x04034b50      14  4  CRC-32
//     4  2  version needed (20)       18  4  compressed size
//     6  2  flags (bit 11: UTF-8 name)  22  4  uncompressed size
//     8  2  method (8 deflate)        26  2  name length
//    10  2  time (DOS)                28  2  extra length (0)
//    12  2  date (DOS)                30     name, then the compressed data
//   central directory: per entry
//     0  4  signature 0x02014b50      28  2  name length
//     4  2  version made by (20)      30  2  extra length (0)
//     6  2  version needed (20)       32  2  comment length (0)
//     8  2  flags                     34  2  disk number (0)
//    10  2  method                    36  2  internal attributes (0)
//    12  2  time   14  2  date        38  4  external attributes (0)
//    16  4  CRC-32                    42  4  offset of the local header
//    20  4  compressed size           46     name
//    24  4  uncompressed size
//   end of central directory
//     0  4  signature 0x06054b50      10  2  entries in all
//     4  2  this disk (0)             12  4  size of the central directory
//     6  2  disk of the directory (0) 16  4  offset of the central directory
//     8  2  entries on this disk      20  2  comment length (0)
// Archives beyond 4 GB or 65,535 entries (ZIP64) are not written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qbx {

class TZipWriter {
public:
  // Adds an entry named Name (UTF-8, "/" between folders) holding Data.
  // Raises plat::Exception when the archive would need ZIP64.
  void Add(const std::string& Name, const std::string& Data);
  void Add(const std::string& Name, const std::vector<uint8_t>& Data);
  // The whole archive: the entries, the central directory and its end.
  std::string Finish() const;

private:
  struct TEntry {
    std::string Name;
    uint32_t Crc = 0, Compressed = 0, Size = 0, Offset = 0;
  };
  void Add(const std::string& Name, const uint8_t* Data, size_t Size);

  std::string FBytes;  // the local headers with their data
  std::vector<TEntry> FEntries;
  uint16_t FTime = 0, FDate = 0x21;  // 1980-01-01 00:00
};

}  // namespace qbx
