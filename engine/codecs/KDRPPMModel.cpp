// The PPM model and its encoder and decoder loops (see KDRPPMModel.h for the
// record layout).
#include "engine/codecs/KDRPPMModel.h"

#include <cstring>

#include "engine/codecs/KDRPPMRangeCoder.h"

namespace kdr {

namespace {

constexpr uint32_t kStateSize = 10;
constexpr int kMaxContextDepth = 64;

// Binary and SEE estimates: 7 bits of interval, 7 bits of period.
constexpr int kIntBits = 7;
constexpr int kPeriodBits = 7;
constexpr int kTotBits = kIntBits + kPeriodBits;
constexpr uint32_t kInterval = 1u << kIntBits;
constexpr uint32_t kBinScale = 1u << kTotBits;
constexpr uint32_t kMaxFreq = 124;

// Initial escape estimates of the binary contexts, by the low three bits of
// the binary context index.
constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
// Initial escape count of a context that grows past one symbol, by the binary
// estimate it had.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

inline uint32_t BinMean(uint32_t Summ) { return (Summ + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

inline uint16_t Load16(const uint8_t* P) {
  uint16_t v;
  std::memcpy(&v, P, 2);
  return v;
}

inline uint32_t Load32(const uint8_t* P) {
  uint32_t v;
  std::memcpy(&v, P, 4);
  return v;
}

inline void Store16(uint8_t* P, uint32_t V) {
  const uint16_t v = static_cast<uint16_t>(V);
  std::memcpy(P, &v, 2);
}

// A reference takes 8 bytes; offsets fit the low four, the high four stay 0.
inline void StoreRef(uint8_t* P, uint32_t V) {
  std::memcpy(P, &V, 4);
  std::memset(P + 4, 0, 4);
}

}  // namespace

// ---------------------------------------------------------------------------
// SEE contexts

void TKDRPPMModel::TSEE2Context::Init(uint32_t InitValue) {
  Shift = kPeriodBits - 4;
  Summ = static_cast<uint16_t>(InitValue << Shift);
  Count = 4;
}

uint32_t TKDRPPMModel::TSEE2Context::GetMean() {
  const uint32_t r = Summ >> Shift;
  Summ = static_cast<uint16_t>(Summ - r);
  return r + (r == 0);
}

void TKDRPPMModel::TSEE2Context::Update() {
  if (Shift < kPeriodBits && --Count == 0) {
    Summ = static_cast<uint16_t>(Summ + Summ);
    Count = static_cast<uint8_t>(3u << Shift++);
  }
}

// ---------------------------------------------------------------------------
// Record access

uint16_t TKDRPPMModel::NumStats(uint32_t Ctx) const { return Load16(FHeap + Ctx); }
void TKDRPPMModel::SetNumStats(uint32_t Ctx, uint32_t Value) { Store16(FHeap + Ctx, Value); }
uint16_t TKDRPPMModel::SummFreq(uint32_t Ctx) const { return Load16(FHeap + Ctx + 2); }
void TKDRPPMModel::SetSummFreq(uint32_t Ctx, uint32_t Value) { Store16(FHeap + Ctx + 2, Value); }
uint32_t TKDRPPMModel::Stats(uint32_t Ctx) const { return Load32(FHeap + Ctx + 4); }
void TKDRPPMModel::SetStats(uint32_t Ctx, uint32_t Value) { StoreRef(FHeap + Ctx + 4, Value); }
uint32_t TKDRPPMModel::Suffix(uint32_t Ctx) const { return Load32(FHeap + Ctx + 12); }
void TKDRPPMModel::SetSuffix(uint32_t Ctx, uint32_t Value) { StoreRef(FHeap + Ctx + 12, Value); }
uint32_t TKDRPPMModel::Successor(uint32_t State) const { return Load32(FHeap + State + 2); }
void TKDRPPMModel::SetSuccessor(uint32_t State, uint32_t Value) { StoreRef(FHeap + State + 2, Value); }

void TKDRPPMModel::CopyState(uint32_t To, uint32_t From) { std::memmove(FHeap + To, FHeap + From, kStateSize); }

void TKDRPPMModel::SwapStates(uint32_t A, uint32_t B) {
  uint8_t tmp[kStateSize];
  std::memcpy(tmp, FHeap + A, kStateSize);
  std::memcpy(FHeap + A, FHeap + B, kStateSize);
  std::memcpy(FHeap + B, tmp, kStateSize);
}

uint32_t TKDRPPMModel::FindState(uint32_t States, uint32_t Count, uint8_t Sym) const {
  for (uint32_t k = 0; k < Count; ++k, States += kStateSize)
    if (FHeap[States] == Sym) return States;
  throw TKDRPPMAbort{};
}

// ---------------------------------------------------------------------------
// Model start and restart

bool TKDRPPMModel::StartModel(int Order, int MemoryMiB) {
  if (Order < MinOrder || Order > MaxOrder || MemoryMiB < MinMemoryMiB || MemoryMiB > MaxMemoryMiB) return false;
  if (!FAllocator.Start(static_cast<uint32_t>(MemoryMiB) << 20)) return false;
  FHeap = FAllocator.GetHeap();
  FRestartCount = 0;
  FInitEsc = 0;
  FHiBitsFlag = 0;
  FNumMasked = 0;
  FEscCount = 1;
  FMaxOrder = Order;
  RestartModel();

  // Binary context index by the suffix's number of symbols: 1, 2, 3-11, more.
  FNS2BSIndx[0] = 2 * 0;
  FNS2BSIndx[1] = 2 * 1;
  std::memset(FNS2BSIndx + 2, 2 * 2, 9);
  std::memset(FNS2BSIndx + 11, 2 * 3, 256 - 11);
  // SEE row by the number of unmasked symbols: 1, 2, 3 each, then runs of
  // growing length.
  int i = 0;
  for (; i < 3; ++i) FNS2Indx[i] = static_cast<uint8_t>(i);
  for (int m = i, k = 1, step = 1; i < 256; ++i) {
    FNS2Indx[i] = static_cast<uint8_t>(m);
    if (--k == 0) {
      k = ++step;
      ++m;
    }
  }
  std::memset(FHB2Flag, 0, 0x40);
  std::memset(FHB2Flag + 0x40, 0x08, 0x100 - 0x40);
  FDummySEE2Cont.Shift = kPeriodBits;
  FDummySEE2Cont.Summ = 0;
  FDummySEE2Cont.Count = 64;
  return true;
}

// The model from scratch: the root context with all 256 symbols at frequency
// 1, fresh binary and SEE estimates, an empty text area.
void TKDRPPMModel::RestartModel() {
  std::memset(FCharMask, 0, sizeof(FCharMask));
  FAllocator.Init();
  FInitRL = -(FMaxOrder < 12 ? FMaxOrder : 12) - 1;
  // A fresh heap of at least 1 MiB always holds the root.
  const uint32_t root = FAllocator.AllocContext();
  FMinContext = FMaxContext = root;
  SetSuffix(root, 0);
  FOrderFall = FMaxOrder;
  SetNumStats(root, 256);
  SetSummFreq(root, 256 + 1);
  const uint32_t stats = FAllocator.AllocUnits(256 / 2);
  SetStats(root, stats);
  FFoundState = stats;
  FRunLength = FInitRL;
  FPrevSuccess = 0;
  for (uint32_t s = 0; s < 256; ++s) {
    const uint32_t st = stats + s * kStateSize;
    SetSymbol(st, static_cast<uint8_t>(s));
    SetFreq(st, 1);
    SetSuccessor(st, 0);
  }
  for (int i = 0; i < 128; ++i)
    for (int k = 0; k < 8; ++k)
      for (int m = 0; m < 64; m += 8) FBinSumm[i][k + m] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
  for (int i = 0; i < 25; ++i)
    for (int k = 0; k < 16; ++k) FSEE2Cont[i][k].Init(5 * i + 10);
}

void TKDRPPMModel::ClearMask() {
  FEscCount = 1;
  std::memset(FCharMask, 0, sizeof(FCharMask));
}

// ---------------------------------------------------------------------------
// Model update

// Builds the contexts that the text position of the found state's successor
// stands for, from the first suffix whose state already leads elsewhere up to
// the current context, and links them as successors. Skip leaves out the
// found state itself; P1, when not 0, is the found symbol's state in the
// suffix. Returns the deepest context, or 0 when the memory is exhausted.
uint32_t TKDRPPMModel::CreateSuccessors(bool Skip, uint32_t P1) {
  uint32_t pc = FMinContext;
  const uint32_t upBranch = Successor(FFoundState);
  const uint8_t fsSymbol = Symbol(FFoundState);
  uint32_t ps[kMaxContextDepth];
  int n = 0;
  bool walk = true;
  if (!Skip) {
    ps[n++] = FFoundState;
    if (!Suffix(pc)) walk = false;
  }
  if (walk) {
    uint32_t p = P1;
    for (;;) {
      pc = Suffix(pc);
      if (!pc) throw TKDRPPMAbort{};
      if (!p) p = NumStats(pc) != 1 ? FindState(Stats(pc), NumStats(pc), fsSymbol) : OneState(pc);
      if (Successor(p) != upBranch) {
        pc = Successor(p);
        break;
      }
      if (n == kMaxContextDepth) throw TKDRPPMAbort{};
      ps[n++] = p;
      p = 0;
      if (!Suffix(pc)) break;
    }
  }
  if (n == 0) return pc;
  if (upBranch == 0 || upBranch >= FAllocator.GetUnitsStart()) throw TKDRPPMAbort{};

  // The new contexts hold one symbol: the one that followed in the text, with
  // a frequency inherited from its state in pc.
  const uint8_t newSymbol = FHeap[upBranch];
  const uint32_t newSuccessor = upBranch + 1;
  uint32_t newFreq;
  if (NumStats(pc) != 1) {
    const uint32_t p = FindState(Stats(pc), NumStats(pc), newSymbol);
    const uint32_t cf = Freq(p) - 1u;
    uint32_t s0 = SummFreq(pc) - NumStats(pc) - cf;
    if (2 * cf <= s0) {
      newFreq = 1 + (5 * cf > s0);
    } else {
      if (s0 == 0) s0 = 1;
      newFreq = 1 + (2 * cf + 3 * s0 - 1) / (2 * s0);
    }
  } else {
    newFreq = Freq(OneState(pc));
  }
  do {
    const uint32_t c1 = FAllocator.AllocContext();
    if (!c1) return 0;
    SetNumStats(c1, 1);
    const uint32_t one = OneState(c1);
    SetSymbol(one, newSymbol);
    SetFreq(one, newFreq);
    SetSuccessor(one, newSuccessor);
    SetSuffix(c1, pc);
    SetSuccessor(ps[--n], c1);
    pc = c1;
  } while (n);
  return pc;
}

// After a symbol was coded in FMinContext: strengthens it in the suffix,
// makes the successor context real, adds the symbol to every context between
// FMaxContext and FMinContext that escaped, and moves to the successor.
// Restarts the model when the memory is exhausted.
void TKDRPPMModel::UpdateModel() {
  const uint8_t fsSymbol = Symbol(FFoundState);
  const uint32_t fsFreq = Freq(FFoundState);
  uint32_t fsSuccessor = Successor(FFoundState);
  uint32_t p = 0;
  uint32_t pc = Suffix(FMinContext);

  if (fsFreq < kMaxFreq / 4 && pc) {
    if (NumStats(pc) != 1) {
      p = Stats(pc);
      if (Symbol(p) != fsSymbol) {
        p = FindState(p, NumStats(pc), fsSymbol);
        if (Freq(p) >= Freq(p - kStateSize)) {
          SwapStates(p, p - kStateSize);
          p -= kStateSize;
        }
      }
      if (Freq(p) < kMaxFreq - 9) {
        SetFreq(p, Freq(p) + 2u);
        SetSummFreq(pc, SummFreq(pc) + 2u);
      }
    } else {
      p = OneState(pc);
      SetFreq(p, Freq(p) + (Freq(p) < 32));
    }
  }

  bool restart = false;
  if (FOrderFall == 0) {
    const uint32_t c = CreateSuccessors(true, p);
    FMinContext = FMaxContext = c;
    if (!c) {
      restart = true;
    } else {
      SetSuccessor(FFoundState, c);
      return;
    }
  }

  if (!restart) {
    uint32_t text = FAllocator.GetText();
    FHeap[text++] = fsSymbol;
    FAllocator.SetText(text);
    uint32_t successor = text;
    if (text >= FAllocator.GetUnitsStart()) restart = true;

    if (!restart) {
      if (fsSuccessor) {
        if (fsSuccessor <= text) {
          fsSuccessor = CreateSuccessors(false, p);
          if (!fsSuccessor) restart = true;
        }
        if (!restart && --FOrderFall == 0) {
          successor = fsSuccessor;
          if (FMaxContext != FMinContext) FAllocator.SetText(FAllocator.GetText() - 1);
        }
      } else {
        SetSuccessor(FFoundState, successor);
        fsSuccessor = FMinContext;
      }
    }

    if (!restart) {
      const uint32_t ns = NumStats(FMinContext);
      const uint32_t s0 = SummFreq(FMinContext) - ns - (fsFreq - 1);
      for (pc = FMaxContext; pc != FMinContext; pc = Suffix(pc)) {
        if (!pc) throw TKDRPPMAbort{};
        uint32_t ns1 = NumStats(pc);
        if (ns1 != 1) {
          if (ns1 >= 256) throw TKDRPPMAbort{};
          if ((ns1 & 1) == 0) {
            const uint32_t stats = FAllocator.ExpandUnits(Stats(pc), ns1 >> 1);
            if (!stats) {
              restart = true;
              break;
            }
            SetStats(pc, stats);
          }
          const uint32_t sf = SummFreq(pc);
          SetSummFreq(pc, sf + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (sf <= 8 * ns1)));
        } else {
          const uint32_t stats = FAllocator.AllocUnits(1);
          if (!stats) {
            restart = true;
            break;
          }
          CopyState(stats, OneState(pc));
          SetStats(pc, stats);
          uint32_t f = Freq(stats);
          f = f < kMaxFreq / 4 - 1 ? f + f : kMaxFreq - 4;
          SetFreq(stats, f);
          SetSummFreq(pc, f + FInitEsc + (ns > 3));
        }
        uint32_t cf = 2 * fsFreq * (SummFreq(pc) + 6u);
        const uint32_t sf = s0 + SummFreq(pc);
        if (cf < 6 * sf) {
          cf = 1 + (cf > sf) + (cf >= 4 * sf);
          SetSummFreq(pc, SummFreq(pc) + 3u);
        } else {
          cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
          SetSummFreq(pc, SummFreq(pc) + cf);
        }
        const uint32_t st = Stats(pc) + ns1 * kStateSize;
        SetSuccessor(st, successor);
        SetSymbol(st, fsSymbol);
        SetFreq(st, cf);
        SetNumStats(pc, ++ns1);
      }
    }
    if (!restart) {
      FMaxContext = FMinContext = fsSuccessor;
      return;
    }
  }

  RestartModel();
  FEscCount = 0;
  ++FRestartCount;
}

// After the symbol was found: go straight to its successor when the model is
// at full order and the successor is a real context, else update the model.
void TKDRPPMModel::AfterSymbol() {
  const uint32_t successor = Successor(FFoundState);
  if (FOrderFall == 0 && successor > FAllocator.GetText()) {
    FMinContext = FMaxContext = successor;
  } else {
    UpdateModel();
    if (FEscCount == 0) ClearMask();
  }
}

// Halves the frequencies of FMinContext (keeping them sorted, the found state
// first), drops symbols that fall to 0 and shrinks the state table to fit.
void TKDRPPMModel::Rescale() {
  const uint32_t mc = FMinContext;
  const uint32_t stats = Stats(mc);
  const uint32_t oldNS = NumStats(mc);
  for (uint32_t p = FFoundState; p != stats; p -= kStateSize) SwapStates(p, p - kStateSize);
  SetFreq(stats, Freq(stats) + 4u);
  uint32_t summ = SummFreq(mc) + 4u;
  int escFreq = static_cast<int>(summ) - Freq(stats);
  const uint32_t adder = FOrderFall != 0;
  uint32_t f = (Freq(stats) + adder) >> 1;
  SetFreq(stats, f);
  summ = f;
  uint32_t p = stats;
  for (uint32_t i = oldNS - 1; i > 0; --i) {
    p += kStateSize;
    escFreq -= Freq(p);
    f = (Freq(p) + adder) >> 1;
    SetFreq(p, f);
    summ += f;
    if (f > Freq(p - kStateSize)) {
      uint8_t tmp[kStateSize];
      std::memcpy(tmp, FHeap + p, kStateSize);
      uint32_t p1 = p;
      do {
        CopyState(p1, p1 - kStateSize);
        p1 -= kStateSize;
      } while (p1 != stats && tmp[1] > Freq(p1 - kStateSize));
      std::memcpy(FHeap + p1, tmp, kStateSize);
    }
  }
  if (Freq(p) == 0) {
    uint32_t zeros = 0;
    do {
      ++zeros;
      p -= kStateSize;
    } while (Freq(p) == 0);
    escFreq += static_cast<int>(zeros);
    const uint32_t ns = oldNS - zeros;
    SetNumStats(mc, ns);
    if (ns == 1) {
      uint8_t tmp[kStateSize];
      std::memcpy(tmp, FHeap + stats, kStateSize);
      do {
        tmp[1] = static_cast<uint8_t>(tmp[1] - (tmp[1] >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      FAllocator.FreeUnits(stats, (oldNS + 1) >> 1);
      std::memcpy(FHeap + OneState(mc), tmp, kStateSize);
      FFoundState = OneState(mc);
      return;
    }
  }
  escFreq -= escFreq >> 1;
  SetSummFreq(mc, summ + static_cast<uint32_t>(escFreq));
  const uint32_t n0 = (oldNS + 1) >> 1, n1 = (NumStats(mc) + 1u) >> 1;
  if (n0 != n1) SetStats(mc, FAllocator.ShrinkUnits(stats, n0, n1));
  FFoundState = Stats(mc);
}

// A symbol found in the first pass over a context: raise it, keep the table
// roughly sorted.
void TKDRPPMModel::Update1(uint32_t P) {
  FFoundState = P;
  SetFreq(P, Freq(P) + 4u);
  SetSummFreq(FMinContext, SummFreq(FMinContext) + 4u);
  if (Freq(P) > Freq(P - kStateSize)) {
    SwapStates(P, P - kStateSize);
    FFoundState = P -= kStateSize;
    if (Freq(P) > kMaxFreq) Rescale();
  }
}

// A symbol found after an escape, among the unmasked symbols.
void TKDRPPMModel::Update2(uint32_t P) {
  FFoundState = P;
  SetFreq(P, Freq(P) + 4u);
  SetSummFreq(FMinContext, SummFreq(FMinContext) + 4u);
  if (Freq(P) > kMaxFreq) Rescale();
  ++FEscCount;
  FRunLength = FInitRL;
}

// The binary estimate of a one-symbol context, chosen by the state's
// frequency, the last success, the suffix's size, the high bits of the last
// and of this symbol, and the run of successes.
uint16_t& TKDRPPMModel::BinSummFor(uint32_t State) {
  FHiBitsFlag = FHB2Flag[Symbol(FFoundState)];
  const uint32_t suffix = Suffix(FMinContext);
  if (!suffix) throw TKDRPPMAbort{};
  return FBinSumm[(Freq(State) - 1u) & 127]
                 [FPrevSuccess + FNS2BSIndx[(NumStats(suffix) - 1u) & 255] + FHiBitsFlag +
                  2 * FHB2Flag[Symbol(State)] + ((FRunLength >> 26) & 0x20)];
}

// The SEE context and escape count of FMinContext with Diff unmasked symbols.
TKDRPPMModel::TSEE2Context* TKDRPPMModel::MakeEscFreq2(uint32_t Diff) {
  const uint32_t mc = FMinContext;
  const uint32_t ns = NumStats(mc);
  if (ns == 256) {
    FScale = 1;
    return &FDummySEE2Cont;
  }
  const uint32_t suffix = Suffix(mc);
  if (!suffix) throw TKDRPPMAbort{};
  TSEE2Context* see = &FSEE2Cont[FNS2Indx[(Diff - 1) & 255]]
                                [(static_cast<int>(Diff) < static_cast<int>(NumStats(suffix)) - static_cast<int>(ns)) +
                                 2 * (SummFreq(mc) < 11 * ns) + 4 * (FNumMasked > Diff) + FHiBitsFlag];
  FScale = see->GetMean();
  return see;
}

// ---------------------------------------------------------------------------
// Coding one symbol

// The escape from a context of several symbols, HiCnt being the total of their
// frequencies: every symbol of the context is masked.
void TKDRPPMModel::EscapeSymbol1(uint32_t HiCnt) {
  const uint32_t mc = FMinContext;
  const uint32_t ns = NumStats(mc);
  FHiBitsFlag = FHB2Flag[Symbol(FFoundState)];
  FLowCount = HiCnt;
  FHighCount = FScale;
  FNumMasked = ns;
  FFoundState = 0;
  const uint32_t stats = Stats(mc);
  for (uint32_t k = 0; k < ns; ++k) FCharMask[Symbol(stats + k * kStateSize)] = FEscCount;
}

// The outcome in a one-symbol context whose state is State and whose binary
// estimate is Summ: with Found the symbol was State's, else an escape.
void TKDRPPMModel::BinSymbolCoded(uint32_t State, uint16_t& Summ, bool Found) {
  if (Found) {
    FFoundState = State;
    SetFreq(State, Freq(State) + (Freq(State) < 128));
    FLowCount = 0;
    FHighCount = Summ;
    Summ = static_cast<uint16_t>(Summ + kInterval - BinMean(Summ));
    FPrevSuccess = 1;
    ++FRunLength;
  } else {
    FLowCount = Summ;
    Summ = static_cast<uint16_t>(Summ - BinMean(Summ));
    FHighCount = kBinScale;
    FInitEsc = kExpEscape[(Summ >> 10) & 15];
    FNumMasked = 1;
    FCharMask[Symbol(State)] = FEscCount;
    FPrevSuccess = 0;
    FFoundState = 0;
  }
}

void TKDRPPMModel::EncodeSymbol1(int Sym) {
  const uint32_t mc = FMinContext;
  uint32_t p = Stats(mc);
  FScale = SummFreq(mc);
  if (Symbol(p) == Sym) {
    FHighCount = Freq(p);
    FPrevSuccess = 2 * FHighCount > FScale;
    FRunLength += FPrevSuccess;
    FFoundState = p;
    SetFreq(p, Freq(p) + 4u);
    SetSummFreq(mc, SummFreq(mc) + 4u);
    if (Freq(p) > kMaxFreq) Rescale();
    FLowCount = 0;
    return;
  }
  FPrevSuccess = 0;
  const uint32_t ns = NumStats(mc);
  uint32_t hiCnt = Freq(p);
  for (uint32_t i = ns - 1; i > 0; --i) {
    p += kStateSize;
    if (Symbol(p) == Sym) {
      FLowCount = hiCnt;
      FHighCount = hiCnt + Freq(p);
      Update1(p);
      return;
    }
    hiCnt += Freq(p);
  }
  EscapeSymbol1(hiCnt);
}

void TKDRPPMModel::DecodeSymbol1(TKDRPPMRangeDecoder& Coder) {
  const uint32_t mc = FMinContext;
  uint32_t p = Stats(mc);
  FScale = SummFreq(mc);
  const uint32_t count = Coder.GetCurrentCount(FScale);
  uint32_t hiCnt = Freq(p);
  if (count < hiCnt) {
    FHighCount = hiCnt;
    FPrevSuccess = 2 * hiCnt > FScale;
    FRunLength += FPrevSuccess;
    FFoundState = p;
    hiCnt += 4;
    SetFreq(p, hiCnt);
    SetSummFreq(mc, SummFreq(mc) + 4u);
    if (hiCnt > kMaxFreq) Rescale();
    FLowCount = 0;
    return;
  }
  FPrevSuccess = 0;
  const uint32_t ns = NumStats(mc);
  for (uint32_t i = ns - 1; i > 0; --i) {
    p += kStateSize;
    hiCnt += Freq(p);
    if (hiCnt > count) {
      FLowCount = hiCnt - Freq(p);
      FHighCount = hiCnt;
      Update1(p);
      return;
    }
  }
  EscapeSymbol1(hiCnt);
}

void TKDRPPMModel::EncodeBinSymbol(int Sym) {
  const uint32_t rs = OneState(FMinContext);
  uint16_t& bs = BinSummFor(rs);
  BinSymbolCoded(rs, bs, Symbol(rs) == Sym);
}

void TKDRPPMModel::DecodeBinSymbol(TKDRPPMRangeDecoder& Coder) {
  const uint32_t rs = OneState(FMinContext);
  uint16_t& bs = BinSummFor(rs);
  BinSymbolCoded(rs, bs, Coder.GetCurrentShiftCount(kTotBits) < bs);
}

// The scans below work on local copies of the heap pointer, the mask and the
// escape count: the byte stores into the mask could otherwise alias them and
// force reloads on every state.

void TKDRPPMModel::EncodeSymbol2(int Sym) {
  const uint32_t mc = FMinContext;
  const uint32_t ns = NumStats(mc);
  if (ns <= FNumMasked) throw TKDRPPMAbort{};
  uint32_t i = ns - FNumMasked;
  TSEE2Context* see = MakeEscFreq2(i);
  uint8_t* const heap = FHeap;
  uint8_t* const mask = FCharMask;
  const uint8_t escCount = FEscCount;
  const uint8_t* p = heap + Stats(mc);
  const uint8_t* const end = p + ns * kStateSize;
  // The next unmasked state from q on; a table without one is damaged.
  auto nextUnmasked = [&](const uint8_t* q) {
    for (;; q += kStateSize) {
      if (q >= end) throw TKDRPPMAbort{};
      if (mask[q[0]] != escCount) return q;
    }
  };
  uint32_t hiCnt = 0;
  do {
    p = nextUnmasked(p);
    hiCnt += p[1];
    if (p[0] == Sym) {
      FLowCount = hiCnt - p[1];
      FHighCount = hiCnt;
      for (const uint8_t* p1 = p + kStateSize; --i > 0; p1 += kStateSize) {
        p1 = nextUnmasked(p1);
        hiCnt += p1[1];
      }
      FScale += hiCnt;
      see->Update();
      Update2(static_cast<uint32_t>(p - heap));
      return;
    }
    mask[p[0]] = escCount;
    p += kStateSize;
  } while (--i > 0);
  FLowCount = hiCnt;
  FScale += hiCnt;
  FHighCount = FScale;
  see->Summ = static_cast<uint16_t>(see->Summ + FScale);
  FNumMasked = ns;
}

void TKDRPPMModel::DecodeSymbol2(TKDRPPMRangeDecoder& Coder) {
  const uint32_t mc = FMinContext;
  const uint32_t ns = NumStats(mc);
  if (ns <= FNumMasked || ns - FNumMasked > 256) throw TKDRPPMAbort{};
  const uint32_t diff = ns - FNumMasked;
  TSEE2Context* see = MakeEscFreq2(diff);
  uint8_t* const heap = FHeap;
  uint8_t* const mask = FCharMask;
  const uint8_t escCount = FEscCount;
  const uint8_t* p = heap + Stats(mc);
  const uint8_t* const end = p + ns * kStateSize;
  const uint8_t* ps[256];
  uint32_t hiCnt = 0;
  for (uint32_t k = 0; k < diff; ++k, p += kStateSize) {
    for (;; p += kStateSize) {
      if (p >= end) throw TKDRPPMAbort{};
      if (mask[p[0]] != escCount) break;
    }
    hiCnt += p[1];
    ps[k] = p;
  }
  FScale += hiCnt;
  const uint32_t count = Coder.GetCurrentCount(FScale);
  if (count < hiCnt) {
    uint32_t k = 0;
    hiCnt = ps[0][1];
    while (hiCnt <= count) hiCnt += ps[++k][1];
    FLowCount = hiCnt - ps[k][1];
    FHighCount = hiCnt;
    see->Update();
    Update2(static_cast<uint32_t>(ps[k] - heap));
  } else {
    FLowCount = hiCnt;
    FHighCount = FScale;
    for (uint32_t k = 0; k < diff; ++k) mask[ps[k][0]] = escCount;
    see->Summ = static_cast<uint16_t>(see->Summ + FScale);
    FNumMasked = ns;
  }
}

// ---------------------------------------------------------------------------
// Whole-buffer loops

namespace {

// Releases the model memory when a coding call ends, however it ends.
class TModelMemory {
public:
  explicit TModelMemory(TKDRPPMSubAllocator& Allocator) : FAllocator(Allocator) {}
  ~TModelMemory() { FAllocator.Stop(); }

private:
  TKDRPPMSubAllocator& FAllocator;
};

}  // namespace

int32_t TKDRPPMModel::EncodeBuffer(const uint8_t* In, int32_t InSize, uint8_t* Out, int32_t OutCapacity,
                                   int Order, int MemoryMiB) {
  if (!StartModel(Order, MemoryMiB)) return 0;
  TModelMemory memory(FAllocator);
  try {
    TKDRPPMRangeEncoder coder(Out, OutCapacity);
    for (int32_t pos = 0;;) {
      // After the last byte comes the end symbol -1, found in no context.
      const int c = pos < InSize ? In[pos++] : -1;
      if (NumStats(FMinContext) != 1) {
        EncodeSymbol1(c);
        coder.Encode(FLowCount, FHighCount, FScale);
      } else {
        EncodeBinSymbol(c);
        coder.EncodeShift(FLowCount, FHighCount, kTotBits);
      }
      while (!FFoundState) {
        coder.Normalize();
        do {
          ++FOrderFall;
          FMinContext = Suffix(FMinContext);
          if (!FMinContext) {
            // Escaped past the root: the end of the stream. A real byte that
            // ended here would be lost, so that fails the call.
            if (c != -1) throw TKDRPPMAbort{};
            coder.Flush();
            return coder.GetWritten();
          }
        } while (NumStats(FMinContext) == FNumMasked);
        EncodeSymbol2(c);
        coder.Encode(FLowCount, FHighCount, FScale);
      }
      AfterSymbol();
      coder.Normalize();
    }
  } catch (const TKDRPPMAbort&) {
    return -1;
  }
}

int32_t TKDRPPMModel::DecodeBuffer(const uint8_t* In, int32_t InSize, uint8_t* Out, int32_t OutCapacity,
                                   int Order, int MemoryMiB) {
  if (!StartModel(Order, MemoryMiB)) return 0;
  TModelMemory memory(FAllocator);
  try {
    TKDRPPMRangeDecoder coder(In, InSize);
    for (int32_t pos = 0;;) {
      if (NumStats(FMinContext) != 1) {
        DecodeSymbol1(coder);
      } else {
        DecodeBinSymbol(coder);
      }
      coder.RemoveSubrange(FLowCount, FHighCount);
      while (!FFoundState) {
        coder.Normalize();
        do {
          ++FOrderFall;
          FMinContext = Suffix(FMinContext);
          if (!FMinContext) return pos;  // the end symbol
        } while (NumStats(FMinContext) == FNumMasked);
        DecodeSymbol2(coder);
        coder.RemoveSubrange(FLowCount, FHighCount);
      }
      if (pos >= OutCapacity) return -1;
      Out[pos++] = Symbol(FFoundState);
      AfterSymbol();
      coder.Normalize();
    }
  } catch (const TKDRPPMAbort&) {
    return -1;
  }
}

}  // namespace kdr
