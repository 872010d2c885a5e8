// The base stream class of the run-time library: a seekable sequence of bytes
// with a position and a size. Engine streams derive from it; routines that
// only read, write and position take any descendant.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

enum class TSeekOrigin : uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Origins of the 32-bit Seek.
constexpr uint16_t soFromBeginning = 0;
constexpr uint16_t soFromCurrent = 1;
constexpr uint16_t soFromEnd = 2;

using TBytes = std::vector<uint8_t>;

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Seeks to the end and back.
  virtual int64_t GetSize();
  // The 32-bit form passes the size on to the 64-bit form.
  virtual void SetSize(int32_t NewSize);
  virtual void SetSize(int64_t NewSize) = 0;
  // Read and Write move up to Count bytes at the position, advance it and
  // return the number of bytes moved.
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  // Byte-array forms: Count bytes at Offset of Buffer through the untyped
  // forms; a range outside the array moves nothing.
  virtual int32_t Read(TBytes& Buffer, int32_t Offset, int32_t Count);
  virtual int32_t Write(const TBytes& Buffer, int32_t Offset, int32_t Count);
  // The 32-bit form passes the offset on to the 64-bit form. Returns the new position.
  virtual int32_t Seek(int32_t Offset, uint16_t Origin);
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t GetPosition() { return Seek(int64_t(0), TSeekOrigin::soCurrent); }
  void SetPosition(int64_t Position) { Seek(Position, TSeekOrigin::soBeginning); }
};

}  // namespace plat
