// Range coder of the PPM coder: a carry-less 32-bit range coder (low and range
// registers, bytes shifted out from the top while the top byte is settled or
// the range has fallen below 2^15). The encoder ends with the four bytes of
// its low register, most significant first; the decoder starts by reading four
// bytes into its code register, and every byte it reads past the end of its
// input counts as -1, which sets every bit of the code register.
//
// Both sides check their bounds: the encoder fails rather than write past its
// output capacity, and a damaged stream that would leave an empty range or a
// zero divisor fails rather than loop or trap. Failures throw TKDRPPMAbort,
// which the coder's entry turns into a failed call.
#pragma once

#include <cstdint>

namespace kdr {

// Raised inside the coder when the output is full or the coding cannot go on.
struct TKDRPPMAbort {};

class TKDRPPMRangeEncoder {
public:
  TKDRPPMRangeEncoder(uint8_t* Out, int32_t Capacity) : FOut(Out), FCapacity(Capacity) {}

  void Encode(uint32_t LowCount, uint32_t HighCount, uint32_t Scale) {
    if (Scale == 0 || FRange < Scale) throw TKDRPPMAbort{};
    FRange /= Scale;
    FLow += LowCount * FRange;
    FRange *= HighCount - LowCount;
  }

  void EncodeShift(uint32_t LowCount, uint32_t HighCount, int Shift) {
    FRange >>= Shift;
    FLow += LowCount * FRange;
    FRange *= HighCount - LowCount;
  }

  void Normalize() {
    if (FRange == 0) throw TKDRPPMAbort{};
    for (;;) {
      if ((FLow ^ (FLow + FRange)) >= kTop) {
        if (FRange >= kBot) break;
        FRange = (0u - FLow) & (kBot - 1);
      }
      Put(static_cast<uint8_t>(FLow >> 24));
      FRange <<= 8;
      FLow <<= 8;
    }
  }

  void Flush() {
    for (int i = 0; i < 4; ++i) {
      Put(static_cast<uint8_t>(FLow >> 24));
      FLow <<= 8;
    }
  }

  int32_t GetWritten() const { return FPos; }

private:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBot = 1u << 15;

  void Put(uint8_t Value) {
    if (FPos >= FCapacity) throw TKDRPPMAbort{};
    FOut[FPos++] = Value;
  }

  uint32_t FLow = 0;
  uint32_t FRange = 0xFFFFFFFFu;
  uint8_t* FOut;  // not owned
  int32_t FCapacity;
  int32_t FPos = 0;
};

class TKDRPPMRangeDecoder {
public:
  TKDRPPMRangeDecoder(const uint8_t* In, int32_t Size) : FIn(In), FSize(Size) {
    for (int i = 0; i < 4; ++i) FCode = (FCode << 8) | Get();
  }

  // The count of the next symbol within Scale; the caller then removes the
  // symbol's subrange.
  uint32_t GetCurrentCount(uint32_t Scale) {
    if (Scale == 0 || FRange < Scale) throw TKDRPPMAbort{};
    FRange /= Scale;
    return (FCode - FLow) / FRange;
  }

  uint32_t GetCurrentShiftCount(int Shift) {
    FRange >>= Shift;
    if (FRange == 0) throw TKDRPPMAbort{};
    return (FCode - FLow) / FRange;
  }

  void RemoveSubrange(uint32_t LowCount, uint32_t HighCount) {
    FLow += FRange * LowCount;
    FRange *= HighCount - LowCount;
  }

  void Normalize() {
    if (FRange == 0) throw TKDRPPMAbort{};
    for (;;) {
      if ((FLow ^ (FLow + FRange)) >= kTop) {
        if (FRange >= kBot) break;
        FRange = (0u - FLow) & (kBot - 1);
      }
      FCode = (FCode << 8) | Get();
      FRange <<= 8;
      FLow <<= 8;
    }
  }

private:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBot = 1u << 15;

  uint32_t Get() { return FPos < FSize ? FIn[FPos++] : 0xFFFFFFFFu; }

  uint32_t FLow = 0;
  uint32_t FRange = 0xFFFFFFFFu;
  uint32_t FCode = 0;
  const uint8_t* FIn;  // not owned
  int32_t FSize;
  int32_t FPos = 0;
};

}  // namespace kdr
