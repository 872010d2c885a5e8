// MetaDib: device-independent bitmaps of metafiles and RTF pictures made into
// BMP files, which the picture readers take.
//
// A DIB is a header (BITMAPCOREHEADER of 12 bytes or BITMAPINFOHEADER of 40
// or more: size u32, width, height, planes u16, bit count u16, compression
// u32, ...; colours used u32 at 32), its colour table (3 bytes a colour after
// a core header, 4 after the others; three 4-byte masks follow a 40-byte
// header with compression 3) and the pixels. A BMP file puts before it
// "BM", the file size u32, 0 u32 and the offset of the pixels u32.
//
// A device-dependent bitmap of WMF pattern brushes (Bitmap16) is: type i16,
// width i16, height i16, bytes a row i16, planes u8, bits a pixel u8, 18
// reserved bytes, then the rows from the top, each as long as it says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace plat {

// The largest width and height, and pixel count, a bitmap may claim.
inline constexpr int64_t kMaxDibSide = 16384;
inline constexpr int64_t kMaxDibPixels = int64_t{16} << 20;

struct TDibSize {
  int32_t Width = 0, Height = 0;  // Height as positive; top-down bitmaps too
};

// The size the header of Info claims, when it is a header of a known kind
// within the limits above.
std::optional<TDibSize> DibSizeOf(const uint8_t* Info, size_t InfoSize);

// The BMP file of a header with colours (Info) and separate pixels (Bits);
// nothing when the header is not one, claims more colours than Info holds or
// a size beyond the limits.
std::optional<std::vector<uint8_t>> BmpFileOfDib(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits,
                                                 size_t BitsSize);

// The BMP file of a packed DIB: header, colours and pixels in one block.
std::optional<std::vector<uint8_t>> BmpFileOfPackedDib(const uint8_t* Dib, size_t Size);

// The colours of a DIB whose table holds 16-bit indexes into a logical
// palette (DIB_PAL_COLORS) in place of colours: the header of Info with a
// table of the palette's colours (0x00BBGGRR each; an index past its end
// takes the last), and in Used how many bytes of Info the header and its
// index table took. Nothing when the header is none of a DIB with at most
// 256 colours or the indexes do not fit in InfoSize.
std::optional<std::vector<uint8_t>> InfoOfPaletteDib(const uint8_t* Info, size_t InfoSize,
                                                     const std::vector<uint32_t>& Palette, size_t& Used);

// The BMP file of a Bitmap16 of one plane and one bit a pixel (0 black, 1
// white) or 24 (blue, green, red); nothing for other kinds, a size beyond
// the limits or rows that Size does not hold.
std::optional<std::vector<uint8_t>> BmpFileOfBitmap16(const uint8_t* Data, size_t Size);

// BmpFileOfDib and BmpFileOfPackedDib for DIB_PAL_COLORS.
std::optional<std::vector<uint8_t>> BmpFileOfPaletteDib(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits,
                                                        size_t BitsSize, const std::vector<uint32_t>& Palette);
std::optional<std::vector<uint8_t>> BmpFileOfPackedPaletteDib(const uint8_t* Dib, size_t Size,
                                                              const std::vector<uint32_t>& Palette);

}  // namespace plat
