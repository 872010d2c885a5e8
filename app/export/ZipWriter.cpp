// ZipWriter: ZIP archives in memory.
#include "app/export/ZipWriter.h"

#include <zlib.h>

#include <limits>

#include "platform/SysUtils.h"

namespace qbx {
namespace {

// Builds the ZIP structures byte by byte, low byte first, whatever the machine's own order. Each
// Add compresses its data completely, appends a local header, the name and the packed bytes to
// FBytes, and keeps the checksum, sizes and offset in FEntries. Finish works on a copy of FBytes
// and writes the directory from those kept entries, so it changes nothing and more entries can be
// added after it.
void Put16(std::string& Out, uint32_t V) {
  Out += static_cast<char>(V & 0xFF);
  Out += static_cast<char>((V >> 8) & 0xFF);
}
void Put32(std::string& Out, uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}

constexpr uint16_t kUtf8Names = 1 << 11;

// One deflate call with Z_FINISH is enough because deflateBound sizes the buffer for the worst
// case. The negative window bits leave out the zlib header and trailer, which a ZIP entry does not
// have.
std::string Deflate(const uint8_t* Data, size_t Size) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw plat::Exception("Cannot start compressing a ZIP entry");
  std::string out(deflateBound(&z, static_cast<uLong>(Size)), '\0');
  z.next_in = const_cast<Bytef*>(Data);
  z.avail_in = static_cast<uInt>(Size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  const size_t written = out.size() - z.avail_out;
  // Ended before the result is tested, so the zlib state is freed on the failing path too.
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw plat::Exception("Cannot compress a ZIP entry");
  out.resize(written);
  return out;
}

}  // namespace

void TZipWriter::Add(const std::string& Name, const std::string& Data) {
  Add(Name, reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
}

void TZipWriter::Add(const std::string& Name, const std::vector<uint8_t>& Data) { Add(Name, Data.data(), Data.size()); }

void TZipWriter::Add(const std::string& Name, const uint8_t* Data, size_t Size) {
  constexpr size_t kLimit = std::numeric_limits<uint32_t>::max() / 2;
  // Tested before anything is appended, so a refused entry leaves the archive as it was. The limit
  // of 2,147,483,647 lets Size and the entry's offset fit their 32-bit fields.
  if (Size > kLimit || FBytes.size() > kLimit || FEntries.size() >= 0xFFFF || Name.size() > 0xFFFF)
    throw plat::Exception("The archive is too large");
  const std::string packed = Deflate(Data, Size);
  TEntry e;
  e.Name = Name;
  e.Crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), Data, static_cast<uInt>(Size)));
  e.Compressed = static_cast<uint32_t>(packed.size());
  e.Size = static_cast<uint32_t>(Size);
  // Taken before the header is appended. A first entry with a 5-byte name and 7 packed bytes takes
  // 30 + 5 + 7 = 42 bytes, so the second gets offset 42.
  e.Offset = static_cast<uint32_t>(FBytes.size());
  Put32(FBytes, 0x04034b50);
  Put16(FBytes, 20);
  Put16(FBytes, kUtf8Names);
  Put16(FBytes, 8);
  Put16(FBytes, FTime);
  Put16(FBytes, FDate);
  Put32(FBytes, e.Crc);
  Put32(FBytes, e.Compressed);
  Put32(FBytes, e.Size);
  Put16(FBytes, static_cast<uint32_t>(Name.size()));
  Put16(FBytes, 0);
  FBytes += Name;
  FBytes += packed;
  FEntries.push_back(std::move(e));
}

std::string TZipWriter::Finish() const {
  std::string out = FBytes;
  const auto directory = static_cast<uint32_t>(out.size());
  for (const TEntry& e : FEntries) {
    Put32(out, 0x02014b50);
    Put16(out, 20);
    Put16(out, 20);
    Put16(out, kUtf8Names);
    Put16(out, 8);
    Put16(out, FTime);
    Put16(out, FDate);
    Put32(out, e.Crc);
    Put32(out, e.Compressed);
    Put32(out, e.Size);
    Put16(out, static_cast<uint32_t>(e.Name.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, e.Offset);
    out += e.Name;
  }
  // Measured before the end record is appended, which must not count. One entry with a 5-byte name
  // gives 46 + 5 = 51.
  const auto directorySize = static_cast<uint32_t>(out.size() - directory);
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(FEntries.size()));
  Put16(out, static_cast<uint32_t>(FEntries.size()));
  Put32(out, directorySize);
  Put32(out, directory);
  Put16(out, 0);
  return out;
}

}  // namespace qbx
