// MetaDib: DIBs as BMP files.
#include "platform/metafile/MetaDib.h"

#include <algorithm>
#include <cstdlib>

#include "platform/metafile/MetaBytes.h"

namespace plat {

namespace {

// Bytes of header and colour table at the start of a DIB; 0 when the header
// is not one or the table does not fit in Size.
size_t InfoBytes(const TMetaBytes& B) {
  const uint32_t headerSize = B.U32(0);
  // Core headers have no colours-used field, so a bitmap of up to 8 bits a pixel has the full
  // table of 3-byte colours: 4 bits give 12 + 16 * 3 = 60 bytes.
  if (headerSize == 12) {
    if (!B.Has(0, 12)) return 0;
    const uint16_t bits = B.U16(10);
    const uint64_t table = bits <= 8 ? (uint64_t{1} << bits) * 3 : 0;
    return 12 + table <= B.Size() ? static_cast<size_t>(12 + table) : 0;
  }
  if (headerSize < 40 || !B.Has(0, headerSize)) return 0;
  const uint16_t bits = B.U16(14);
  const uint32_t compression = B.U32(16);
  // Zero colours used means the full table for up to 8 bits a pixel and no table above that. A
  // deeper bitmap that names a count still has that many entries skipped, or the pixel offset
  // would point into the table.
  uint64_t colors = B.U32(32);
  if (colors == 0 && bits <= 8) colors = uint64_t{1} << bits;
  if (colors > 65536) return 0;
  uint64_t size = uint64_t{headerSize} + colors * 4;
  // Only a 40-byte header is followed by masks, three for compression 3 and four for 6; longer
  // headers hold them inside. A 16-bit bitmap with compression 3 and no colours takes 40 + 12 = 52
  // bytes.
  if (headerSize == 40 && (compression == 3 || compression == 6)) size += compression == 3 ? 12 : 16;
  return size <= B.Size() ? static_cast<size_t>(size) : 0;
}

}  // namespace

std::optional<TDibSize> DibSizeOf(const uint8_t* Info, size_t InfoSize) {
  const TMetaBytes b(Info, InfoSize);
  int64_t w = 0, h = 0;
  if (b.U32(0) == 12 && b.Has(0, 12)) {
    w = b.U16(4);
    h = b.U16(6);
  } else if (b.U32(0) >= 40 && b.Has(0, 40)) {
    w = b.I32(4);
    // A negative height marks a top-down bitmap. The value is widened first because the lowest
    // 32-bit number has no positive counterpart in 32 bits.
    h = std::llabs(static_cast<int64_t>(b.I32(8)));
  } else {
    return std::nullopt;
  }
  // The sides are checked before the product, which keeps it small. 16384 by 1024 is exactly the
  // pixel limit and passes; 16384 by 1025 does not.
  if (w <= 0 || h <= 0 || w > kMaxDibSide || h > kMaxDibSide || w * h > kMaxDibPixels) return std::nullopt;
  return TDibSize{static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

std::optional<std::vector<uint8_t>> BmpFileOfDib(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits,
                                                 size_t BitsSize) {
  if (!Info || !DibSizeOf(Info, InfoSize)) return std::nullopt;
  const size_t info = InfoBytes(TMetaBytes(Info, InfoSize));
  if (info == 0) return std::nullopt;
  // The file header is 14 bytes, so the pixels of a two-colour bitmap with a 40-byte header start
  // at 14 + 40 + 8 = 62.
  const uint64_t offset = 14 + uint64_t{info};
  const uint64_t size = offset + BitsSize;
  // The file header stores the size in 32 bits; a larger file could not be described.
  if (size > 0xFFFFFFFFu) return std::nullopt;
  std::vector<uint8_t> bmp{'B', 'M'};
  bmp.reserve(static_cast<size_t>(size));
  for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<uint8_t>(size >> (8 * i)));
  bmp.insert(bmp.end(), 4, 0);
  for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<uint8_t>(offset >> (8 * i)));
  // Just the header and its table are copied, not all of InfoSize, so that the pixels land at the
  // offset written above.
  bmp.insert(bmp.end(), Info, Info + info);
  if (BitsSize > 0) bmp.insert(bmp.end(), Bits, Bits + BitsSize);
  return bmp;
}

std::optional<std::vector<uint8_t>> BmpFileOfPackedDib(const uint8_t* Dib, size_t Size) {
  if (!Dib) return std::nullopt;
  const size_t info = InfoBytes(TMetaBytes(Dib, Size));
  if (info == 0) return std::nullopt;
  // InfoBytes gives at most Size, so the subtraction cannot wrap; the rest of the block is taken
  // as pixels.
  return BmpFileOfDib(Dib, info, Dib + info, Size - info);
}

std::optional<std::vector<uint8_t>> InfoOfPaletteDib(const uint8_t* Info, size_t InfoSize,
                                                     const std::vector<uint32_t>& Palette, size_t& Used) {
  if (!Info || Palette.empty()) return std::nullopt;
  const TMetaBytes b(Info, InfoSize);
  const uint32_t headerSize = b.U32(0);
  const bool core = headerSize == 12;
  if (!core && (headerSize < 40 || headerSize > 256)) return std::nullopt;
  if (!b.Has(0, headerSize)) return std::nullopt;
  const uint16_t bits = core ? b.U16(10) : b.U16(14);
  if (bits == 0 || bits > 8) return std::nullopt;
  uint64_t colors = core ? 0 : b.U32(32);
  // A count of zero or one too large for the bit depth becomes the full table. With 4 bits a
  // pixel, 0 and 300 both become 16.
  if (colors == 0 || colors > (uint64_t{1} << bits)) colors = uint64_t{1} << bits;
  if (!b.Has(headerSize, static_cast<size_t>(colors * 2))) return std::nullopt;
  Used = headerSize + static_cast<size_t>(colors * 2);
  std::vector<uint8_t> info(Info, Info + headerSize);
  // The count settled above goes back into the header, so that InfoBytes later finds the same
  // table length as the one built here.
  if (!core)
    for (int i = 0; i < 4; ++i) info[32 + static_cast<size_t>(i)] = static_cast<uint8_t>(colors >> (8 * i));
  for (size_t i = 0; i < colors; ++i) {
    // The palette is known not to be empty here, so its size less one is a valid last index.
    const uint32_t c = Palette[std::min<size_t>(b.U16(headerSize + 2 * i), Palette.size() - 1)];
    info.push_back(static_cast<uint8_t>(c >> 16));  // blue
    info.push_back(static_cast<uint8_t>(c >> 8));
    info.push_back(static_cast<uint8_t>(c));
    if (!core) info.push_back(0);
  }
  return info;
}

std::optional<std::vector<uint8_t>> BmpFileOfPaletteDib(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits,
                                                        size_t BitsSize, const std::vector<uint32_t>& Palette) {
  size_t used = 0;
  const auto info = InfoOfPaletteDib(Info, InfoSize, Palette, used);
  if (!info) return std::nullopt;
  return BmpFileOfDib(info->data(), info->size(), Bits, BitsSize);
}

std::optional<std::vector<uint8_t>> BmpFileOfPackedPaletteDib(const uint8_t* Dib, size_t Size,
                                                              const std::vector<uint32_t>& Palette) {
  size_t used = 0;
  const auto info = InfoOfPaletteDib(Dib, Size, Palette, used);
  if (!info) return std::nullopt;
  // The pixels follow the index table of the source, not the rebuilt one. With a 40-byte header
  // and 16 colours they start at 40 + 32 = 72, while the new header and table take 104 bytes.
  return BmpFileOfDib(info->data(), info->size(), Dib + used, Size - used);
}

std::optional<std::vector<uint8_t>> BmpFileOfBitmap16(const uint8_t* Data, size_t Size) {
  if (!Data) return std::nullopt;
  const TMetaBytes b(Data, Size);
  if (!b.Has(0, 28)) return std::nullopt;
  const int64_t w = b.I16(2), h = b.I16(4), rowBytes = b.I16(6);
  const uint8_t planes = b.U8(8), bits = b.U8(9);
  if (planes != 1 || (bits != 1 && bits != 24)) return std::nullopt;
  if (w <= 0 || h <= 0 || w > kMaxDibSide || h > kMaxDibSide || w * h > kMaxDibPixels) return std::nullopt;
  const int64_t used = (w * bits + 7) / 8;
  // A row may be longer than its pixels need but not shorter, or the copy below would run into the
  // next row and past the end at the last.
  if (rowBytes < used || !b.Has(28, static_cast<size_t>(rowBytes * h))) return std::nullopt;
  // For 10 one-bit pixels the row holds 2 used bytes and its padded length is 4; for 5 pixels of
  // 24 bits these are 15 and 16.
  const int64_t stride = (w * bits + 31) / 32 * 4;
  std::vector<uint8_t> info;
  auto u32 = [&](uint32_t V) {
    for (int i = 0; i < 4; ++i) info.push_back(static_cast<uint8_t>(V >> (8 * i)));
  };
  u32(40);
  u32(static_cast<uint32_t>(w));
  // A positive height declares the rows bottom-up, which the copy below must match.
  u32(static_cast<uint32_t>(h));
  info.insert(info.end(), {1, 0, bits, 0});
  u32(0);
  u32(static_cast<uint32_t>(stride * h));
  u32(0);
  u32(0);
  u32(bits == 1 ? 2 : 0);
  u32(0);
  if (bits == 1) info.insert(info.end(), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});
  // The rows bottom-up, each padded to four bytes.
  std::vector<uint8_t> pixels(static_cast<size_t>(stride * h), 0);
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* from = Data + 28 + static_cast<size_t>(y * rowBytes);
    // With three rows, the first goes to offset 2 * stride and the last to 0. Bytes past the used
    // ones stay zero as padding.
    std::copy(from, from + used, pixels.begin() + static_cast<ptrdiff_t>((h - 1 - y) * stride));
  }
  return BmpFileOfDib(info.data(), info.size(), pixels.data(), pixels.size());
}

}  // namespace plat
