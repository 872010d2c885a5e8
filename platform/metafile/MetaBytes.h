// MetaBytes: little-endian reads inside one record of a metafile. Every read
// is checked against the record's end; a read past it gives 0, and the
// players check each count against the record's size before using it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat {

class TMetaBytes {
 public:
  TMetaBytes(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  size_t Size() const { return FSize; }
  const uint8_t* Data() const { return FData; }
  // Whether Count bytes from At lie inside.
  bool Has(size_t At, size_t Count) const { return At <= FSize && Count <= FSize - At; }
  uint8_t U8(size_t At) const { return Has(At, 1) ? FData[At] : 0; }
  uint16_t U16(size_t At) const {
    return Has(At, 2) ? static_cast<uint16_t>(FData[At] | FData[At + 1] << 8) : 0;
  }
  int16_t I16(size_t At) const { return static_cast<int16_t>(U16(At)); }
  uint32_t U32(size_t At) const {
    if (!Has(At, 4)) return 0;
    return static_cast<uint32_t>(FData[At]) | static_cast<uint32_t>(FData[At + 1]) << 8 |
           static_cast<uint32_t>(FData[At + 2]) << 16 | static_cast<uint32_t>(FData[At + 3]) << 24;
  }
  int32_t I32(size_t At) const { return static_cast<int32_t>(U32(At)); }
  float F32(size_t At) const {
    const uint32_t bits = U32(At);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

 private:
  const uint8_t* FData;
  size_t FSize;
};

}  // namespace plat
