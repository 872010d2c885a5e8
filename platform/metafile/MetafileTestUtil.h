// MetafileTestUtil: small WMF and EMF streams built record by record for the
// tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace plat::test {

// Writes numbers low byte first whatever the host's order. Each call keeps only the low bits of
// its value, so a negative number cast to uint32_t comes out in two's complement: -30 through U16
// is E2 FF.
class TLeWriter {
 public:
  std::vector<uint8_t> Bytes;
  void U8(uint32_t V) { Bytes.push_back(static_cast<uint8_t>(V)); }
  void U16(uint32_t V) {
    U8(V);
    U8(V >> 8);
  }
  void U32(uint32_t V) {
    U16(V);
    U16(V >> 16);
  }
  // Overwrites bytes already written and does not grow the vector: At + 1 must lie inside it. The
  // tests use it to damage one header field.
  void Put16(size_t At, uint32_t V) {
    Bytes[At] = static_cast<uint8_t>(V);
    Bytes[At + 1] = static_cast<uint8_t>(V >> 8);
  }
  void Put32(size_t At, uint32_t V) {
    Put16(At, V);
    Put16(At + 2, V >> 16);
  }
};

// A WMF: Placeable gives the 22-byte header for the box at Inch units an inch.
class TWmfBuilder {
 public:
  explicit TWmfBuilder(uint16_t Objects = 8) : FObjects(Objects) {}
  TWmfBuilder& Placeable(int16_t L, int16_t T, int16_t R, int16_t B, uint16_t Inch) {
    // Only kept here; Build writes the header when this vector is not empty, so the call may stand
    // anywhere in the chain.
    FPlaceable = {static_cast<uint16_t>(L), static_cast<uint16_t>(T), static_cast<uint16_t>(R),
                  static_cast<uint16_t>(B), Inch};
    return *this;
  }
  // A record of 16-bit words.
  TWmfBuilder& Rec(uint16_t Function, std::initializer_list<int> Words) {
    return Raw(Function, std::vector<uint16_t>(Words.begin(), Words.end()));
  }
  TWmfBuilder& Raw(uint16_t Function, const std::vector<uint16_t>& Words) {
    TLeWriter w;
    // The size counts words and includes itself (two) and the function (one): a record with one
    // parameter has size 4.
    w.U32(static_cast<uint32_t>(3 + Words.size()));
    w.U16(Function);
    for (uint16_t v : Words) w.U16(v);
    FRecords.insert(FRecords.end(), w.Bytes.begin(), w.Bytes.end());
    return *this;
  }
  // Bytes as words (padded with a zero byte to even length).
  static void Append(std::vector<uint16_t>& Words, const std::vector<uint8_t>& Bytes) {
    // The first byte of a pair is the low half of its word, so U16 writes the bytes back in their
    // order. A lone space becomes 0x0020.
    for (size_t i = 0; i < Bytes.size(); i += 2)
      Words.push_back(static_cast<uint16_t>(Bytes[i] | (i + 1 < Bytes.size() ? Bytes[i + 1] << 8 : 0)));
  }
  static void AppendColor(std::vector<uint16_t>& Words, uint32_t Color) {
    Words.push_back(static_cast<uint16_t>(Color));
    Words.push_back(static_cast<uint16_t>(Color >> 16));
  }
  // WMF parameters stand in the reverse of the call's order: y before x, height before width.
  TWmfBuilder& Window(int X, int Y, int W, int H) { return Rec(0x020B, {Y, X}).Rec(0x020C, {H, W}); }
  TWmfBuilder& Brush(uint32_t Color, int Style = 0, int Hatch = 0) {
    return Rec(0x02FC, {Style, static_cast<int>(Color & 0xFFFF), static_cast<int>(Color >> 16), Hatch});
  }
  TWmfBuilder& Pen(uint32_t Color, int Width, int Style = 0) {
    // The width is stored as a point, whose y is the 0 after it.
    return Rec(0x02FA, {Style, Width, 0, static_cast<int>(Color & 0xFFFF), static_cast<int>(Color >> 16)});
  }
  TWmfBuilder& Select(int Object) { return Rec(0x012D, {Object}); }
  TWmfBuilder& Rectangle(int L, int T, int R, int B) { return Rec(0x041B, {B, R, T, L}); }
  std::vector<uint8_t> Build(bool WithEof = true) const {
    TLeWriter w;
    if (!FPlaceable.empty()) {
      // The key low word first, then the handle. With the five words of the box and units and two
      // reserved ones that makes ten words, and the checksum brings the header to 22 bytes.
      std::vector<uint16_t> words = {0xCDD7, 0x9AC6, 0};
      words.insert(words.end(), FPlaceable.begin(), FPlaceable.end());
      words.push_back(0);
      words.push_back(0);
      uint16_t sum = 0;
      for (uint16_t v : words) sum ^= v;
      words.push_back(sum);
      for (uint16_t v : words) w.U16(v);
    }
    std::vector<uint8_t> records = FRecords;
    // The end record: a size of 3 words and function 0.
    if (WithEof) records.insert(records.end(), {3, 0, 0, 0, 0, 0});
    w.U16(1);
    w.U16(9);
    w.U16(0x0300);
    // The 18 bytes of this header count, the placeable header does not: with only the end record
    // it is (18 + 6) / 2 = 12 words.
    w.U32(static_cast<uint32_t>((18 + records.size()) / 2));
    w.U16(FObjects);
    w.U32(16);
    w.U16(0);
    w.Bytes.insert(w.Bytes.end(), records.begin(), records.end());
    return w.Bytes;
  }

 private:
  uint16_t FObjects;
  std::vector<uint16_t> FPlaceable;
  std::vector<uint8_t> FRecords;
};

// An EMF whose frame is (0, 0)-(FrameW, FrameH) hundredths of a millimetre on
// a reference device of 96 pixels an inch (so 2540 is 96 pixels).
class TEmfBuilder {
 public:
  TEmfBuilder(int32_t FrameW, int32_t FrameH, uint16_t Handles = 8) : FW(FrameW), FH(FrameH), FHandles(Handles) {}
  // A record of 32-bit fields.
  TEmfBuilder& Rec(uint32_t Type, std::initializer_list<int64_t> Fields) {
    TLeWriter w;
    // The fields are 64-bit so that one list can hold both -1 and 0x80000008 without narrowing;
    // the low 32 bits are written.
    for (int64_t v : Fields) w.U32(static_cast<uint32_t>(v));
    return Raw(Type, w.Bytes);
  }
  TEmfBuilder& Raw(uint32_t Type, std::vector<uint8_t> Body) {
    while (Body.size() % 4) Body.push_back(0);
    TLeWriter w;
    w.U32(Type);
    // The body is padded first because EMF sizes must be multiples of 4: a 74-byte body becomes 76
    // and the record 84.
    w.U32(static_cast<uint32_t>(8 + Body.size()));
    FRecords.insert(FRecords.end(), w.Bytes.begin(), w.Bytes.end());
    FRecords.insert(FRecords.end(), Body.begin(), Body.end());
    ++FCount;
    return *this;
  }
  TEmfBuilder& Brush(uint32_t Index, uint32_t Color, uint32_t Style = 0, uint32_t Hatch = 0) {
    return Rec(39, {Index, Style, Color, Hatch});
  }
  TEmfBuilder& Pen(uint32_t Index, uint32_t Color, int32_t Width, uint32_t Style = 0) {
    return Rec(38, {Index, Style, Width, 0, Color});
  }
  TEmfBuilder& Select(uint32_t Index) { return Rec(37, {Index}); }
  TEmfBuilder& Rectangle(int L, int T, int R, int B) { return Rec(43, {L, T, R, B}); }
  std::vector<uint8_t> Build(bool WithEof = true) {
    std::vector<uint8_t> records = FRecords;
    uint32_t count = FCount;
    if (WithEof) {
      TLeWriter e;
      // EMR_EOF of 20 bytes: no palette entries, their offset 16, and the record's size once more
      // as its last field.
      for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) e.U32(v);
      records.insert(records.end(), e.Bytes.begin(), e.Bytes.end());
      ++count;
    }
    // 254 mm are ten inches, so 960 pixels across them make 96 an inch.
    const int32_t devW = 960, devH = 960, mmW = 254, mmH = 254;
    TLeWriter w;
    w.U32(1);
    w.U32(88);
    for (int32_t v : {0, 0, FW * 96 / 2540, FH * 96 / 2540}) w.U32(static_cast<uint32_t>(v));
    for (int32_t v : {0, 0, FW, FH}) w.U32(static_cast<uint32_t>(v));
    w.U32(0x464D4520);
    w.U32(0x10000);
    w.U32(static_cast<uint32_t>(88 + records.size()));
    // The header counts as a record itself.
    w.U32(count + 1);
    w.U16(FHandles);
    w.U16(0);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    for (int32_t v : {devW, devH, mmW, mmH}) w.U32(static_cast<uint32_t>(v));
    w.Bytes.insert(w.Bytes.end(), records.begin(), records.end());
    return w.Bytes;
  }

 private:
  int32_t FW, FH;
  uint16_t FHandles;
  uint32_t FCount = 0;
  std::vector<uint8_t> FRecords;
};

// A packed 24-bit DIB of Width x Height, bottom-up, every pixel from Pixel(x, y)
// as 0x00RRGGBB with y counted from the top.
template <typename F>
std::vector<uint8_t> Dib24(int Width, int Height, F Pixel) {
  TLeWriter w;
  // Rows are padded to multiples of 4 bytes: two pixels take 6 bytes and get 8.
  const int stride = (Width * 3 + 3) & ~3;
  for (uint32_t v : {40u, static_cast<uint32_t>(Width), static_cast<uint32_t>(Height)}) w.U32(v);
  w.U16(1);
  w.U16(24);
  for (uint32_t v : {0u, static_cast<uint32_t>(stride * Height), 0u, 0u, 0u, 0u}) w.U32(v);
  // A positive height means the bottom row is stored first, so y runs down from the last row.
  for (int y = Height - 1; y >= 0; --y) {
    for (int x = 0; x < Width; ++x) {
      const uint32_t p = Pixel(x, y);
      // The channels go out blue, green, red, which is the low byte of 0x00RRGGBB first.
      w.U8(p);
      w.U8(p >> 8);
      w.U8(p >> 16);
    }
    for (int i = Width * 3; i < stride; ++i) w.U8(0);
  }
  return w.Bytes;
}

}  // namespace plat::test
