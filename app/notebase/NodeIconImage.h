// NodeIconImage: the pixels of a custom node icon, without Qt, so that the
// fuzz build can drive the readers.
//
// A stored icon (field "Img" of table "icons") is a 32-bit bitmap file,
// little-endian, rows bottom-up:
//   0   2  "BM"
//   2   4  file size
//   6   4  reserved, 0
//  10   4  offset of the pixels (54)
//  14   4  info header size (40; a larger header is skipped)
//  18   4  width            22   4  height (negative: rows top-down)
//  26   2  planes (1)       28   2  bits per pixel (32)
//  30   4  compression (0; 3, bit fields, is read as 0)
//  34  20  image size, resolution, colours used and important (written 0
//          but the image size)
//  54      width x height pixels of 4 bytes: blue, green, red, alpha
//
// FitIcon makes the 16 x 16 icon of a picture: a larger picture is scaled
// into it with its aspect ratio kept (Lanczos resampling), and the picture
// is centred on a transparent background.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qbx {

inline constexpr int kNodeIconSize = 16;
// The largest picture an icon is made from: beyond this the picture is
// refused before it is decoded.
inline constexpr int64_t kNodeIconMaxSourcePixels = 4096LL * 4096LL;
inline constexpr int32_t kNodeIconMaxSourceSide = 16384;
// The largest stored bitmap that is read back.
inline constexpr int32_t kNodeIconMaxStoredSide = 256;

class ENodeIconError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Pixels as 0xAARRGGBB, not premultiplied, rows top-down.
struct TIconPixels {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Argb;

  TIconPixels() = default;
  TIconPixels(int32_t W, int32_t H, uint32_t Fill = 0);
  uint32_t& At(int32_t X, int32_t Y) { return Argb[static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(X)]; }
  uint32_t At(int32_t X, int32_t Y) const {
    return Argb[static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(X)];
  }
  bool operator==(const TIconPixels&) const = default;
};

// The bitmap file of Pixels, rows bottom-up.
std::vector<uint8_t> WriteIconBitmap(const TIconPixels& Pixels);
// The pixels of a stored bitmap; raises ENodeIconError for anything that is
// not a whole 32-bit uncompressed bitmap of at most kNodeIconMaxStoredSide
// pixels a side.
TIconPixels ReadIconBitmap(const uint8_t* Data, size_t Size);
inline TIconPixels ReadIconBitmap(const std::vector<uint8_t>& Bytes) { return ReadIconBitmap(Bytes.data(), Bytes.size()); }

// Where a picture of W x H pixels goes in the icon: its size after scaling
// (only a picture larger than the icon shrinks) and its centred place.
struct TIconPlacement {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TIconPlacement&) const = default;
};
TIconPlacement PlaceInIcon(int32_t W, int32_t H);

// Resamples Src to W x H pixels with a Lanczos kernel (radius 3), each
// channel, alpha included, on its own; a picture of that size is copied.
TIconPixels ResampleLanczos(const TIconPixels& Src, int32_t W, int32_t H);

// The 16 x 16 icon of Src: cleared to transparent black, the resampled
// picture put in its place (its pixels, alpha included, replace the
// background's).
TIconPixels FitIcon(const TIconPixels& Src);

// What a PNG file says of its transparency, from its header and its "tRNS"
// chunk (read up to the first image data).
enum class TPngTransparency {
  ptNone,     // neither an alpha channel nor a transparency chunk
  ptBit,      // one transparent colour: a grey or RGB key, or a palette whose entries are each 0 or 255
  ptPartial,  // an alpha channel, or a palette with partial transparency
};
struct TPngInfo {
  uint8_t ColorType = 0;
  TPngTransparency Transparency = TPngTransparency::ptNone;
};
// Raises ENodeIconError when the bytes are no PNG or its chunks do not fit.
TPngInfo ProbePng(const uint8_t* Data, size_t Size);

}  // namespace qbx
