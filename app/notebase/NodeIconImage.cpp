// NodeIconImage: the stored bitmap of an icon, the PNG probe, and the
// scaling of a picture into an icon.
#include "app/notebase/NodeIconImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qbx {

namespace {

// Turns icon pixels into a 32-bit bitmap file and back, shrinks pictures into the icon square, and
// walks the chunks of a PNG to tell its kind of transparency. WriteIconBitmap and ReadIconBitmap
// use the same field offsets, so a change of layout must be made in both. FitIcon asks PlaceInIcon
// for size and place, has ResampleLanczos scale the picture with weights from MakeTaps, and copies
// the result onto a clear icon. No state is kept between calls, and input that is refused raises
// ENodeIconError.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

void PutU16(std::vector<uint8_t>& B, size_t At, uint32_t V) {
  B[At] = static_cast<uint8_t>(V);
  B[At + 1] = static_cast<uint8_t>(V >> 8);
}
void PutU32(std::vector<uint8_t>& B, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + static_cast<size_t>(i)] = static_cast<uint8_t>(V >> (8 * i));
}
// Building the value from single bytes gives the same result on every machine and needs no
// alignment; the caller has already checked that the bytes exist.
uint32_t GetU16(const uint8_t* P) { return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8; }
uint32_t GetU32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
         static_cast<uint32_t>(P[3]) << 24;
}
// PNG stores its lengths with the highest byte first, unlike the bitmap.
uint32_t GetU32BE(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) << 24 | static_cast<uint32_t>(P[1]) << 16 | static_cast<uint32_t>(P[2]) << 8 |
         static_cast<uint32_t>(P[3]);
}

// The formula would divide zero by zero at the centre, so its limit, 1, is returned there. From a
// distance of 3 on the weight is 0, which keeps the number of taps finite.
double Lanczos3(double X) {
  X = std::fabs(X);
  if (X < 1e-9) return 1.0;
  if (X >= 3.0) return 0.0;
  const double px = std::numbers::pi * X;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The source taps and their weights of each of Out samples taken from In.
struct TTaps {
  // Weights[i][k] belongs to source sample First[i] + k. First can be negative near the edge, so
  // whoever reads the samples must clamp the index.
  std::vector<int32_t> First;
  std::vector<std::vector<double>> Weights;
};

// For 32 samples into 16, scale and stretch are 0.5 and support is 6. Output 0 then has its centre
// at 0.5 and takes the taps -5 to 6.
TTaps MakeTaps(int32_t In, int32_t Out) {
  TTaps t;
  const double scale = static_cast<double>(Out) / In;
  // Shrinking widens the kernel so that source samples between the output centres still count;
  // enlarging leaves it at radius 3.
  const double stretch = std::min(1.0, scale);
  const double support = 3.0 / stretch;
  for (int32_t i = 0; i < Out; ++i) {
    const double centre = (i + 0.5) / scale - 0.5;
    const auto first = static_cast<int32_t>(std::ceil(centre - support));
    const auto last = static_cast<int32_t>(std::floor(centre + support));
    std::vector<double> w;
    double sum = 0;
    for (int32_t j = first; j <= last; ++j) {
      const double v = Lanczos3((j - centre) * stretch);
      w.push_back(v);
      sum += v;
    }
    // The sampled weights do not add up to exactly 1; without this division a flat area would
    // change its brightness.
    if (sum != 0)
      for (double& v : w) v /= sum;
    t.First.push_back(first);
    t.Weights.push_back(std::move(w));
  }
  return t;
}

uint8_t Channel(uint32_t P, int C) { return static_cast<uint8_t>(P >> (8 * C)); }

uint32_t Pack(const double* C) {
  uint32_t p = 0;
  for (int c = 0; c < 4; ++c) {
    // The kernel has negative lobes, so a sum near a sharp edge can fall below 0 or exceed 255 and
    // would wrap when narrowed to a byte.
    const long v = std::lround(std::clamp(C[c], 0.0, 255.0));
    p |= static_cast<uint32_t>(v) << (8 * c);
  }
  return p;
}

}  // namespace

TIconPixels::TIconPixels(int32_t W, int32_t H, uint32_t Fill)
    : Width(W), Height(H), Argb(static_cast<size_t>(W) * static_cast<size_t>(H), Fill) {}

std::vector<uint8_t> WriteIconBitmap(const TIconPixels& Pixels) {
  const size_t pixelBytes = Pixels.Argb.size() * 4;
  const size_t offset = kFileHeaderSize + kInfoHeaderSize;
  // The zero fill also supplies the fields not written below, such as compression 0.
  std::vector<uint8_t> b(offset + pixelBytes, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutU32(b, 2, static_cast<uint32_t>(b.size()));
  PutU32(b, 10, static_cast<uint32_t>(offset));
  PutU32(b, 14, kInfoHeaderSize);
  PutU32(b, 18, static_cast<uint32_t>(Pixels.Width));
  PutU32(b, 22, static_cast<uint32_t>(Pixels.Height));
  PutU16(b, 26, 1);
  PutU16(b, 28, 32);
  PutU32(b, 34, static_cast<uint32_t>(pixelBytes));
  size_t at = offset;
  for (int32_t y = Pixels.Height - 1; y >= 0; --y)
    for (int32_t x = 0; x < Pixels.Width; ++x, at += 4) PutU32(b, at, Pixels.At(x, y));
  return b;
}

TIconPixels ReadIconBitmap(const uint8_t* Data, size_t Size) {
  if (Size < kFileHeaderSize + kInfoHeaderSize || Data[0] != 'B' || Data[1] != 'M')
    throw ENodeIconError("not a bitmap");
  const uint32_t offset = GetU32(Data + 10);
  const uint32_t infoSize = GetU32(Data + 14);
  // Size is at least 54 here, so the subtraction cannot wrap.
  if (infoSize < kInfoHeaderSize || infoSize > Size - kFileHeaderSize) throw ENodeIconError("bitmap header damaged");
  const auto width = static_cast<int32_t>(GetU32(Data + 18));
  const auto rawHeight = static_cast<int32_t>(GetU32(Data + 22));
  const uint32_t planes = GetU16(Data + 26), bits = GetU16(Data + 28), compression = GetU32(Data + 30);
  if (planes != 1 || bits != 32 || (compression != 0 && compression != 3))
    throw ENodeIconError("not a 32-bit uncompressed bitmap");
  // The range is checked before the height is negated: the lowest 32-bit value has no positive
  // counterpart. It also limits the pixels to 256 x 256 x 4 bytes before anything is allocated.
  if (width < 1 || width > kNodeIconMaxStoredSide || rawHeight == 0 || rawHeight < -kNodeIconMaxStoredSide ||
      rawHeight > kNodeIconMaxStoredSide)
    throw ENodeIconError("bitmap size out of range");
  const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  // The offset is compared with Size first, since Size - offset would wrap for a larger offset.
  // Bytes after the pixels are ignored.
  if (offset < kFileHeaderSize + infoSize || offset > Size || Size - offset < pixelBytes)
    throw ENodeIconError("bitmap pixels missing");
  TIconPixels p(width, height);
  const uint8_t* at = Data + offset;
  for (int32_t row = 0; row < height; ++row) {
    // In a bottom-up file of height 2, stored row 0 becomes y = 1.
    const int32_t y = rawHeight < 0 ? row : height - 1 - row;
    for (int32_t x = 0; x < width; ++x, at += 4) p.At(x, y) = GetU32(at);
  }
  return p;
}

TIconPlacement PlaceInIcon(int32_t W, int32_t H) {
  if (W > kNodeIconSize || H > kNodeIconSize) {
    // The tighter side decides: 16 x 100 gives 0.16, hence 2 x 16.
    const double s = std::min(static_cast<double>(kNodeIconSize) / W, static_cast<double>(kNodeIconSize) / H);
    W = static_cast<int32_t>(std::floor(W * s));
    H = static_cast<int32_t>(std::floor(H * s));
  }
  // A very thin picture keeps one pixel of its short side.
  W = std::max(W, 1);
  H = std::max(H, 1);
  // An odd remainder leaves the extra pixel at the right or bottom: width 1 gives Left 7, with 8
  // columns after it.
  return {(kNodeIconSize - W) / 2, (kNodeIconSize - H) / 2, W, H};
}

TIconPixels ResampleLanczos(const TIconPixels& Src, int32_t W, int32_t H) {
  if (Src.Width == W && Src.Height == H) return Src;
  if (Src.Width < 1 || Src.Height < 1 || W < 1 || H < 1) throw ENodeIconError("empty picture");
  // Rows first, into W x Src.Height samples of four channels.
  const TTaps across = MakeTaps(Src.Width, W);
  // The intermediate samples stay unrounded and unclamped, so rounding and clamping happen once,
  // in Pack.
  std::vector<double> mid(static_cast<size_t>(W) * static_cast<size_t>(Src.Height) * 4, 0.0);
  for (int32_t y = 0; y < Src.Height; ++y)
    for (int32_t x = 0; x < W; ++x) {
      double* out = &mid[(static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)) * 4];
      const auto& w = across.Weights[static_cast<size_t>(x)];
      for (size_t k = 0; k < w.size(); ++k) {
        // Taps beyond the border repeat the edge pixel, as if the picture went on in that colour.
        const int32_t sx = std::clamp(across.First[static_cast<size_t>(x)] + static_cast<int32_t>(k), 0, Src.Width - 1);
        const uint32_t p = Src.At(sx, y);
        for (int c = 0; c < 4; ++c) out[c] += w[k] * Channel(p, c);
      }
    }
  const TTaps down = MakeTaps(Src.Height, H);
  TIconPixels dst(W, H);
  for (int32_t y = 0; y < H; ++y) {
    const auto& w = down.Weights[static_cast<size_t>(y)];
    for (int32_t x = 0; x < W; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < w.size(); ++k) {
        const int32_t sy = std::clamp(down.First[static_cast<size_t>(y)] + static_cast<int32_t>(k), 0, Src.Height - 1);
        const double* in = &mid[(static_cast<size_t>(sy) * static_cast<size_t>(W) + static_cast<size_t>(x)) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * in[c];
      }
      dst.At(x, y) = Pack(acc);
    }
  }
  return dst;
}

TIconPixels FitIcon(const TIconPixels& Src) {
  if (Src.Width < 1 || Src.Height < 1) throw ENodeIconError("empty picture");
  const TIconPlacement place = PlaceInIcon(Src.Width, Src.Height);
  const TIconPixels scaled = ResampleLanczos(Src, place.Width, place.Height);
  TIconPixels icon(kNodeIconSize, kNodeIconSize, 0);
  for (int32_t y = 0; y < place.Height; ++y)
    for (int32_t x = 0; x < place.Width; ++x) icon.At(place.Left + x, place.Top + y) = scaled.At(x, y);
  return icon;
}

TPngInfo ProbePng(const uint8_t* Data, size_t Size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (Size < 8 || std::memcmp(Data, kSignature, 8) != 0) throw ENodeIconError("not a PNG file");
  TPngInfo info;
  bool haveHeader = false;
  size_t at = 8;
  while (true) {
    // A chunk takes 12 bytes besides its body: length, type and checksum. The two length checks
    // keep at from passing Size, so this subtraction cannot wrap.
    if (Size - at < 12) throw ENodeIconError("PNG chunk cut short");
    const uint32_t length = GetU32BE(Data + at);
    const uint8_t* type = Data + at + 4;
    if (length > Size - at - 12) throw ENodeIconError("PNG chunk cut short");
    const uint8_t* body = Data + at + 8;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      // The exact length makes body[9] below a valid read.
      if (haveHeader || length != 13) throw ENodeIconError("PNG header damaged");
      haveHeader = true;
      info.ColorType = body[9];
      if (info.ColorType == 4 || info.ColorType == 6) info.Transparency = TPngTransparency::ptPartial;
    } else if (!haveHeader) {
      throw ENodeIconError("PNG header missing");
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (info.ColorType == 3) {
        // The chunk holds one alpha per palette entry: 255, 0, 255 gives ptBit, while 255, 128, 0
        // gives ptPartial.
        const bool keyOnly = std::all_of(body, body + length, [](uint8_t A) { return A == 0 || A == 255; });
        info.Transparency = keyOnly ? TPngTransparency::ptBit : TPngTransparency::ptPartial;
      } else if (info.ColorType == 0 || info.ColorType == 2) {
        info.Transparency = TPngTransparency::ptBit;
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) {
      // A transparency chunk has to come before the image data, so the answer is final here and
      // the rest is not looked at.
      return info;
    }
    at += 12 + static_cast<size_t>(length);
  }
}

}  // namespace qbx
