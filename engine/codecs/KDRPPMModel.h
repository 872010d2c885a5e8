// The model of the PPM coder: PPMd variant G, prediction by partial matching
// with information inheritance. A tree of contexts up to the model order,
// each with its symbol states; contexts with one symbol are coded with the
// adaptive binary estimates, escapes from contexts with masked symbols with
// the secondary escape estimation (SEE) contexts; new contexts are built
// lazily from the text area; when the model memory is exhausted the model
// restarts from scratch. Encoder and decoder run the same model, so they must
// agree on the order and the memory size.
//
// Records in the model memory (references are byte offsets, 8 bytes each):
//   context (one 20-byte unit):
//     offset 0, 2   number of symbols
//     offset 2, 2   sum of the frequencies plus the escape count
//     offset 4, 8   reference to the symbol states
//     offset 12, 8  reference to the suffix context (0 for the root)
//   a context with one symbol holds that symbol's state at offset 2 instead of
//   the sum and the reference (so its sum reads as symbol + 256 * frequency)
//   symbol state (10 bytes, two to a unit):
//     offset 0, 1   symbol
//     offset 1, 1   frequency
//     offset 2, 8   successor: a context, a text position, or 0
#pragma once

#include <cstdint>

#include "engine/codecs/KDRPPMSubAlloc.h"

namespace kdr {

class TKDRPPMRangeEncoder;
class TKDRPPMRangeDecoder;

class TKDRPPMModel {
public:
  // Model orders the coder accepts, and model memory sizes in MiB.
  static constexpr int MinOrder = 1;
  static constexpr int MaxOrder = 16;
  static constexpr int MinMemoryMiB = 1;
  static constexpr int MaxMemoryMiB = 256;

  TKDRPPMModel() = default;
  TKDRPPMModel(const TKDRPPMModel&) = delete;
  TKDRPPMModel& operator=(const TKDRPPMModel&) = delete;

  // Codes InSize bytes of In and then the end symbol into Out. Returns the
  // number of bytes written (the coded bytes and the four-byte flush), 0 when
  // the model memory cannot be had, -1 when the output would pass OutCapacity.
  int32_t EncodeBuffer(const uint8_t* In, int32_t InSize, uint8_t* Out, int32_t OutCapacity, int Order,
                       int MemoryMiB);

  // Decodes the coded bytes In (bytes past InSize read as -1) into Out until
  // the end symbol. Returns the number of bytes decoded, 0 when the model
  // memory cannot be had, -1 when the stream would decode to more than
  // OutCapacity bytes or cannot be decoded.
  int32_t DecodeBuffer(const uint8_t* In, int32_t InSize, uint8_t* Out, int32_t OutCapacity, int Order,
                       int MemoryMiB);

  // How many times the last call restarted the model because its memory was
  // exhausted.
  int32_t GetRestartCount() const { return FRestartCount; }

private:
  struct TSEE2Context {
    uint16_t Summ;
    uint8_t Shift;
    uint8_t Count;
    void Init(uint32_t InitValue);
    uint32_t GetMean();
    void Update();
  };

  // Context record fields.
  uint16_t NumStats(uint32_t Ctx) const;
  void SetNumStats(uint32_t Ctx, uint32_t Value);
  uint16_t SummFreq(uint32_t Ctx) const;
  void SetSummFreq(uint32_t Ctx, uint32_t Value);
  uint32_t Stats(uint32_t Ctx) const;
  void SetStats(uint32_t Ctx, uint32_t Value);
  uint32_t Suffix(uint32_t Ctx) const;
  void SetSuffix(uint32_t Ctx, uint32_t Value);
  static uint32_t OneState(uint32_t Ctx) { return Ctx + 2; }
  // Symbol state fields.
  uint8_t Symbol(uint32_t State) const { return FHeap[State]; }
  void SetSymbol(uint32_t State, uint8_t Value) { FHeap[State] = Value; }
  uint8_t Freq(uint32_t State) const { return FHeap[State + 1]; }
  void SetFreq(uint32_t State, uint32_t Value) { FHeap[State + 1] = static_cast<uint8_t>(Value); }
  uint32_t Successor(uint32_t State) const;
  void SetSuccessor(uint32_t State, uint32_t Value);
  void CopyState(uint32_t To, uint32_t From);
  void SwapStates(uint32_t A, uint32_t B);
  // The state of Sym among the first Count states at States; aborts when missing.
  uint32_t FindState(uint32_t States, uint32_t Count, uint8_t Sym) const;

  bool StartModel(int Order, int MemoryMiB);
  void RestartModel();
  void ClearMask();
  uint32_t CreateSuccessors(bool Skip, uint32_t P1);
  void UpdateModel();
  void AfterSymbol();
  void Rescale();
  void Update1(uint32_t P);
  void Update2(uint32_t P);
  uint16_t& BinSummFor(uint32_t State);
  TSEE2Context* MakeEscFreq2(uint32_t Diff);

  void EscapeSymbol1(uint32_t HiCnt);
  void BinSymbolCoded(uint32_t State, uint16_t& Summ, bool Found);
  void EncodeSymbol1(int Sym);
  void EncodeSymbol2(int Sym);
  void EncodeBinSymbol(int Sym);
  void DecodeSymbol1(TKDRPPMRangeDecoder& Coder);
  void DecodeSymbol2(TKDRPPMRangeDecoder& Coder);
  void DecodeBinSymbol(TKDRPPMRangeDecoder& Coder);

  TKDRPPMSubAllocator FAllocator;
  uint8_t* FHeap = nullptr;  // the allocator's heap

  uint32_t FMinContext = 0;
  uint32_t FMaxContext = 0;
  uint32_t FFoundState = 0;
  int FMaxOrder = 0;
  int FOrderFall = 0;
  int FRunLength = 0;
  int FInitRL = 0;
  uint32_t FNumMasked = 0;
  uint32_t FInitEsc = 0;
  uint8_t FEscCount = 0;
  uint8_t FPrevSuccess = 0;
  uint8_t FHiBitsFlag = 0;
  int32_t FRestartCount = 0;

  // The subrange of the symbol being coded.
  uint32_t FLowCount = 0;
  uint32_t FHighCount = 0;
  uint32_t FScale = 0;

  uint8_t FCharMask[256] = {};
  uint8_t FNS2Indx[256] = {};
  uint8_t FNS2BSIndx[256] = {};
  uint8_t FHB2Flag[256] = {};
  TSEE2Context FSEE2Cont[25][16] = {};
  TSEE2Context FDummySEE2Cont = {};
  uint16_t FBinSumm[128][64] = {};
};

}  // namespace kdr
