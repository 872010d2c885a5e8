// Tests of the stored icon bitmap, the PNG probe and the scaling of a
// picture into an icon.
#include "app/notebase/NodeIconImage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qbx {
namespace {

// Checks the icon code on pictures and files built in memory. Gradient gives half-transparent
// pictures whose colour varies with the position, so that rows or columns in the wrong place show
// up. The bitmap tests take the output of WriteIconBitmap and patch bytes at fixed header offsets
// before reading it back. The PNG tests put files together with Chunk and Png, which hold just
// enough for ProbePng and no decodable image.
TIconPixels Gradient(int32_t W, int32_t H) {
  TIconPixels p(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      p.At(x, y) = 0x80000000u | static_cast<uint32_t>(x * 7 & 0xFF) << 16 | static_cast<uint32_t>(y * 5 & 0xFF) << 8 |
                   static_cast<uint32_t>((x + y) & 0xFF);
  return p;
}

TEST(NodeIconImage, ABitmapIsWrittenBottomUpAndReadsBack) {
  TIconPixels p = Gradient(16, 16);
  // Four different bytes in each corner reveal a wrong channel order as well as a wrong row order.
  p.At(0, 0) = 0x11223344;   // top-left
  p.At(0, 15) = 0xAABBCCDD;  // bottom-left
  const std::vector<uint8_t> b = WriteIconBitmap(p);
  ASSERT_EQ(b.size(), 54u + 16 * 16 * 4);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  // The header values checked here are below 256, so the low byte, which is stored first, holds
  // the whole number.
  EXPECT_EQ(b[10], 54);
  EXPECT_EQ(b[14], 40);
  EXPECT_EQ(b[28], 32);
  // The first row stored is the bottom one: blue, green, red, alpha.
  EXPECT_EQ(b[54], 0xDD);
  EXPECT_EQ(b[57], 0xAA);
  // A row takes 16 x 4 = 64 bytes; after 15 of them comes the top row, whose first byte is the
  // blue 0x44.
  EXPECT_EQ(b[54 + 15 * 64], 0x44);
  EXPECT_EQ(ReadIconBitmap(b), p);
}

TEST(NodeIconImage, ATopDownBitmapReadsTheSame) {
  // Three pixels make a row of 12 bytes, so the rows start at 54 and 66. Unequal sides would also
  // expose a mix-up of width and height.
  const TIconPixels p = Gradient(3, 2);
  std::vector<uint8_t> b = WriteIconBitmap(p);
  const int32_t negative = -2;
  std::memcpy(&b[22], &negative, 4);
  // Swap the two rows so the file says the same picture top-down.
  std::vector<uint8_t> rows(b.begin() + 54, b.end());
  // The rows come from a separate copy, so overwriting the first one in the file does not lose it.
  std::copy(rows.begin() + 12, rows.end(), b.begin() + 54);
  std::copy(rows.begin(), rows.begin() + 12, b.begin() + 66);
  EXPECT_EQ(ReadIconBitmap(b), p);
}

TEST(NodeIconImage, DamagedBitmapsAreRefused) {
  const std::vector<uint8_t> good = WriteIconBitmap(Gradient(16, 16));
  struct TCase {
    const char* Name;
    // Where in the good file the bytes are put; the rest of the file stays valid, so the refusal
    // comes from this field.
    size_t At;
    std::vector<uint8_t> Bytes;
  };
  // The numbers are little-endian: the offset is 65535 and the header size 65536 in a file of 1078
  // bytes. The last height is the lowest 32-bit value, which cannot be negated and must be refused
  // before that.
  const TCase cases[] = {
      {"no signature", 0, {'X'}},
      {"pixel offset past the end", 10, {0xFF, 0xFF, 0, 0}},
      {"header larger than the file", 14, {0, 0, 1, 0}},
      {"24 bits per pixel", 28, {24, 0}},
      {"compressed", 30, {1, 0, 0, 0}},
      {"no width", 18, {0, 0, 0, 0}},
      {"huge width", 18, {0, 0, 0, 1}},
      {"huge negative height", 22, {0, 0, 0, 0x80}},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> b = good;
    std::copy(c.Bytes.begin(), c.Bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(c.At));
    EXPECT_THROW(ReadIconBitmap(b), ENodeIconError) << c.Name;
  }
  // The cuts at 0, 10 and 53 leave less than the 54 header bytes; the last one lacks a single byte
  // of the pixels.
  for (size_t cut : {size_t(0), size_t(10), size_t(53), good.size() - 1}) {
    std::vector<uint8_t> b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(ReadIconBitmap(b), ENodeIconError) << cut;
  }
}

TEST(NodeIconImage, PicturesArePlacedCentredAndScaledWithTheirAspect) {
  struct TCase {
    int32_t W, H;
    TIconPlacement Expected;
  };
  // In the last case the height scales to 0.016, is rounded down to 0 and raised to 1, and (16 -
  // 1) / 2 puts it at row 7.
  const TCase cases[] = {
      {32, 16, {0, 4, 16, 8}},   {10, 10, {3, 3, 10, 10}}, {16, 16, {0, 0, 16, 16}}, {1, 1, {7, 7, 1, 1}},
      {48, 48, {0, 0, 16, 16}},  {16, 100, {7, 0, 2, 16}}, {15, 3, {0, 6, 15, 3}},   {1000, 1, {0, 7, 16, 1}},
  };
  for (const TCase& c : cases) EXPECT_EQ(PlaceInIcon(c.W, c.H), c.Expected) << c.W << "x" << c.H;
}

TEST(NodeIconImage, AWidePictureBecomesABandWithTransparentRowsAboveAndBelow) {
  // With one colour throughout, normalised weights must return exactly that colour, so the
  // comparison needs no tolerance.
  const TIconPixels red(32, 16, 0xFFFF0000u);
  const TIconPixels icon = FitIcon(red);
  ASSERT_EQ(icon.Width, 16);
  ASSERT_EQ(icon.Height, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const bool inside = y >= 4 && y < 12;
      EXPECT_EQ(icon.At(x, y), inside ? 0xFFFF0000u : 0u) << x << "," << y;
    }
}

TEST(NodeIconImage, ASmallPictureIsCopiedUnscaledWithItsAlpha) {
  // A picture smaller than the icon skips the filter, hence the exact comparison; its offset is
  // (16 - 10) / 2 = 3.
  const TIconPixels p = Gradient(10, 10);
  const TIconPixels icon = FitIcon(p);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 3 && x < 13 && y >= 3 && y < 13;
      EXPECT_EQ(icon.At(x, y), inside ? p.At(x - 3, y - 3) : 0u) << x << "," << y;
    }
}

TEST(NodeIconImage, LanczosDownscalingKeepsAreasAndEdges) {
  // Left half black, right half white, opaque: the halves stay as they were
  // away from the edge, and the kernel's ringing is clamped.
  TIconPixels p(64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) p.At(x, y) = x < 32 ? 0xFF000000u : 0xFFFFFFFFu;
  const TIconPixels s = ResampleLanczos(p, 16, 16);
  for (int32_t y = 0; y < 16; ++y) {
    // At 64 to 16 the kernel reaches 12 source pixels each way. Column 0 has its centre at 1.5 and
    // sees columns up to 13, all black; column 15 likewise sees only white.
    EXPECT_EQ(s.At(0, y), 0xFF000000u);
    EXPECT_EQ(s.At(15, y), 0xFFFFFFFFu);
    // Column 6 has its centre at 25.5 and reaches column 37, beyond the edge at 32, so a little
    // ringing is allowed.
    EXPECT_LT(s.At(6, y) & 0xFF, 8u);
    EXPECT_GT(s.At(9, y) & 0xFF, 247u);
  }
  // The edge itself is a blend.
  const uint32_t edge = s.At(7, 8) & 0xFF;
  EXPECT_GT(edge, 0u);
  EXPECT_LT(edge, 255u);
}

std::vector<uint8_t> Chunk(const char* Type, std::vector<uint8_t> Body) {
  std::vector<uint8_t> c;
  const auto n = static_cast<uint32_t>(Body.size());
  // The length goes out highest byte first, the order in which the probe reads it.
  for (int i = 3; i >= 0; --i) c.push_back(static_cast<uint8_t>(n >> (8 * i)));
  c.insert(c.end(), Type, Type + 4);
  c.insert(c.end(), Body.begin(), Body.end());
  c.insert(c.end(), 4, 0);  // the checksum is not the probe's concern
  return c;
}

// A null Trns leaves the transparency chunk out.
std::vector<uint8_t> Png(uint8_t ColorType, const std::vector<uint8_t>* Trns) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto add = [&](const std::vector<uint8_t>& C) { b.insert(b.end(), C.begin(), C.end()); };
  // The colour type is the tenth of the 13 header bytes, the one the probe takes from body[9].
  add(Chunk("IHDR", {0, 0, 0, 4, 0, 0, 0, 4, 8, ColorType, 0, 0, 0}));
  if (Trns) add(Chunk("tRNS", *Trns));
  add(Chunk("IDAT", {1, 2, 3}));
  add(Chunk("IEND", {}));
  return b;
}

TEST(NodeIconImage, ThePngProbeTellsTheKindOfTransparency) {
  // The key has the length of an RGB key; the grey case can share it because the probe does not
  // look into a key. The other two are alphas of three palette entries.
  const std::vector<uint8_t> key = {0, 1, 0, 2, 0, 3}, bits = {255, 0, 255}, partial = {255, 128, 0};
  struct TCase {
    uint8_t ColorType;
    const std::vector<uint8_t>* Trns;
    TPngTransparency Expected;
  };
  const TCase cases[] = {
      {2, nullptr, TPngTransparency::ptNone},  {0, nullptr, TPngTransparency::ptNone},
      {3, nullptr, TPngTransparency::ptNone},  {2, &key, TPngTransparency::ptBit},
      {0, &key, TPngTransparency::ptBit},      {3, &bits, TPngTransparency::ptBit},
      {3, &partial, TPngTransparency::ptPartial}, {6, nullptr, TPngTransparency::ptPartial},
      {4, nullptr, TPngTransparency::ptPartial},
  };
  for (const TCase& c : cases) {
    const std::vector<uint8_t> b = Png(c.ColorType, c.Trns);
    const TPngInfo info = ProbePng(b.data(), b.size());
    EXPECT_EQ(info.ColorType, c.ColorType);
    // The colour type is a byte and would be printed as a character without the conversion to int.
    EXPECT_EQ(info.Transparency, c.Expected) << int(c.ColorType) << (c.Trns ? " tRNS" : "");
  }
}

TEST(NodeIconImage, DamagedPngHeadersAreRefused) {
  std::vector<uint8_t> good = Png(6, nullptr);
  std::vector<uint8_t> badSignature = good;
  badSignature[1] = 'Q';
  std::vector<uint8_t> longChunk = good;
  longChunk[8] = 0x7F;  // IHDR claims two gigabytes
  std::vector<uint8_t> noHeader = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The chunk itself is whole, so the refusal comes from the missing header and not from a length
  // check.
  const std::vector<uint8_t> idat = Chunk("IDAT", {1});
  noHeader.insert(noHeader.end(), idat.begin(), idat.end());
  for (const auto* b : {&badSignature, &longChunk, &noHeader})
    EXPECT_THROW(ProbePng(b->data(), b->size()), ENodeIconError);
  // 0 and 7 cut into the signature. 12 leaves 4 bytes, too few for a chunk's frame, and 30 leaves
  // 22 of the 25 bytes that the header chunk takes.
  for (size_t cut : {size_t(0), size_t(7), size_t(12), size_t(30)})
    EXPECT_THROW(ProbePng(good.data(), cut), ENodeIconError) << cut;
}

}  // namespace
}  // namespace qbx
