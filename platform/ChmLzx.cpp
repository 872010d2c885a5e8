// ChmLzx: LZX compression and decompression of the compressed section.
//
// Bits are written into 16-bit little-endian words, the top bit of each word
// first; a value of n bits is written top bit first. Every frame (32 KB of
// output, less for the last) begins on a word boundary: its last word is
// filled up with zero bits.
//
// At a reset point (every kLzxResetFrames frames, the first frame too) the
// decoder clears its code lengths to 0 and its repeated offsets R0, R1, R2 to
// 1, and reads one bit: 1 would announce call translation (the E8 filter;
// never written here, not read). Then come blocks:
//   block type (3 bits): 1 verbatim, 2 aligned offset, 3 stored;
//   block size (24 bits): the bytes of output it gives.
// Each frame written here is exactly one block.
//
// Stored block: zero bits up to the next word boundary (1 to 16), R0, R1, R2
// (4 bytes each), the bytes, and a zero byte after an odd size.
//
// Verbatim block: the lengths of the main code's first 256 symbols, of its
// other symbols (8 for each position slot), and of the length code's 249
// symbols, each group written with a pretree of its own: 20 lengths of 4
// bits, then pretree symbols: 0..16 give a length as (previous length -
// symbol) mod 17, the previous length being the one the symbol had in the
// block before (0 after a reset); 17 gives 4 + (4 bits) zero lengths, 18
// gives 20 + (5 bits) zero lengths, 19 gives 4 + (1 bit) lengths all of the
// value the pretree symbol after it gives. A code gives its symbols codes in
// the order of their lengths, equal lengths by symbol (canonical codes); a
// code must be complete (the length code may also be empty). Then the
// block's symbols in the main code:
//   0..255  a literal byte;
//   256 + slot * 8 + header: a match of length header + 2, where header 7
//           is followed by a length code symbol adding to it (up to 257);
//           slot 0, 1 and 2 repeat R0, R1 or R2 (swapping it with R0);
//           any other slot gives the offset base[slot] - 2 + (extra[slot]
//           bits) and pushes it into R0 (R1 into R2, R0 into R1).
// A match copies from that many bytes back, never before the last reset
// point, never past the block's end. The number of position slots follows
// from the window: 30, 32, 34, 36, 38, 42 and 50 for 32 KB to 2 MB.
//
// The compressor finds matches by hashing three bytes with chains of
// earlier places within the reset interval, takes the longest of a bounded
// number of candidates, writes no repeated offsets, and builds each
// block's codes from its symbols' counts, limited to 16 bits (15 for the
// pretrees).
#include "platform/ChmLzx.h"

#include <algorithm>
#include <array>
#include <queue>

namespace plat {
namespace {

constexpr int kNumChars = 256;
constexpr int kMinMatch = 2;
constexpr int kMaxMatch = 257;
constexpr int kPrimaryLengths = 7;
constexpr int kLengthSymbols = 249;
constexpr int kPretreeSymbols = 20;
constexpr int kMaxCodeBits = 16;
constexpr int kMaxPretreeBits = 15;
constexpr int kMaxSlots = 50;
// What the compressor writes: 64 KB window, 32 position slots.
constexpr int kSlots = 32;
constexpr int kMainSymbols = kNumChars + 8 * kSlots;
constexpr uint32_t kMaxOffset = kLzxWindowSize - 3;
constexpr int kHashBits = 15;
constexpr int kChainDepth = 48;
// The most output a section may claim: more than this is refused.
constexpr uint64_t kMaxSection = uint64_t{1} << 30;

struct TSlotTable {
  std::array<uint32_t, kMaxSlots + 1> Base{};
  std::array<uint8_t, kMaxSlots> Extra{};
  constexpr TSlotTable() {
    for (int i = 0; i < kMaxSlots; ++i) {
      Extra[i] = static_cast<uint8_t>(i < 4 ? 0 : std::min(i / 2 - 1, 17));
      Base[i + 1] = Base[i] + (uint32_t{1} << Extra[i]);
    }
  }
};
constexpr TSlotTable kSlotTable;

// ---- writing ----

class TBitWriter {
public:
  explicit TBitWriter(std::vector<uint8_t>& Out) : FOut(Out) {}
  void Bits(uint32_t Value, int Count) {
    for (int i = Count - 1; i >= 0; --i) {
      FWord = static_cast<uint16_t>((FWord << 1) | ((Value >> i) & 1));
      if (++FUsed == 16) Flush();
    }
  }
  // Pads with 1 to 16 zero bits up to the next word boundary.
  void AlignStored() { Bits(0, 16 - FUsed); }
  // Pads the last word, if begun, with zero bits.
  void AlignWord() {
    if (FUsed != 0) Bits(0, 16 - FUsed);
  }

private:
  void Flush() {
    FOut.push_back(static_cast<uint8_t>(FWord));
    FOut.push_back(static_cast<uint8_t>(FWord >> 8));
    FWord = 0;
    FUsed = 0;
  }
  std::vector<uint8_t>& FOut;
  uint16_t FWord = 0;
  int FUsed = 0;
};

// Code lengths for symbols counted Freq times, none over MaxBits; a symbol
// never counted gets 0. Counts are flattened until the longest code fits.
std::vector<uint8_t> CodeLengths(std::vector<uint32_t> Freq, int MaxBits) {
  const size_t n = Freq.size();
  std::vector<uint8_t> lens(n, 0);
  for (;;) {
    struct TNode {
      uint64_t Weight;
      int Left, Right;
    };
    std::vector<TNode> nodes;
    using TEntry = std::pair<uint64_t, int>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> queue;
    for (size_t s = 0; s < n; ++s)
      if (Freq[s] != 0) {
        nodes.push_back({Freq[s], -1, static_cast<int>(s)});
        queue.push({Freq[s], static_cast<int>(nodes.size() - 1)});
      }
    if (nodes.size() < 2) {
      for (const TNode& leaf : nodes) lens[static_cast<size_t>(leaf.Right)] = 1;
      return lens;
    }
    while (queue.size() > 1) {
      const TEntry a = queue.top();
      queue.pop();
      const TEntry b = queue.top();
      queue.pop();
      nodes.push_back({a.first + b.first, a.second, b.second});
      queue.push({a.first + b.first, static_cast<int>(nodes.size() - 1)});
    }
    // Depths from the root down; leaves have Left = -1 and their symbol in Right.
    std::vector<int> depth(nodes.size(), 0);
    int deepest = 0;
    for (size_t i = nodes.size(); i-- > 0;) {
      const TNode& node = nodes[i];
      if (node.Left < 0) {
        lens[static_cast<size_t>(node.Right)] = static_cast<uint8_t>(depth[i]);
        deepest = std::max(deepest, depth[i]);
      } else {
        depth[static_cast<size_t>(node.Left)] = depth[static_cast<size_t>(node.Right)] = depth[i] + 1;
      }
    }
    if (deepest <= MaxBits) return lens;
    for (uint32_t& f : Freq)
      if (f != 0) f = f / 2 + 1;
  }
}

// Every count of Freq's first symbols that is 0 made 1 until at least two
// symbols are counted, so that the code is complete.
void AtLeastTwo(std::vector<uint32_t>& Freq) {
  size_t used = static_cast<size_t>(std::count_if(Freq.begin(), Freq.end(), [](uint32_t f) { return f != 0; }));
  for (size_t s = 0; used < 2 && s < Freq.size(); ++s)
    if (Freq[s] == 0) {
      Freq[s] = 1;
      ++used;
    }
}

std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& Lens) {
  std::array<uint32_t, kMaxCodeBits + 2> count{}, next{};
  for (uint8_t l : Lens) ++count[l];
  count[0] = 0;
  for (int l = 1; l <= kMaxCodeBits; ++l) next[l + 1] = (next[l] + count[l]) << 1;
  std::vector<uint16_t> codes(Lens.size(), 0);
  for (size_t s = 0; s < Lens.size(); ++s)
    if (Lens[s] != 0) codes[s] = static_cast<uint16_t>(next[Lens[s]]++);
  return codes;
}

// Writes Lens[First, Last) against Previous with a pretree of their own.
void WriteLengths(TBitWriter& Out, const std::vector<uint8_t>& Lens, const std::vector<uint8_t>& Previous,
                  size_t First, size_t Last) {
  struct TItem {
    uint8_t Symbol, ExtraBits;
    uint8_t Extra;
  };
  std::vector<TItem> items;
  for (size_t i = First; i < Last;) {
    if (Lens[i] == 0) {
      size_t run = 1;
      while (i + run < Last && Lens[i + run] == 0 && run < 51) ++run;
      if (run >= 20) {
        items.push_back({18, 5, static_cast<uint8_t>(run - 20)});
        i += run;
        continue;
      }
      if (run >= 4) {
        items.push_back({17, 4, static_cast<uint8_t>(run - 4)});
        i += run;
        continue;
      }
    }
    items.push_back({static_cast<uint8_t>((Previous[i] + 17 - Lens[i]) % 17), 0, 0});
    ++i;
  }
  std::vector<uint32_t> freq(kPretreeSymbols, 0);
  for (const TItem& item : items) ++freq[item.Symbol];
  AtLeastTwo(freq);
  const std::vector<uint8_t> lens = CodeLengths(freq, kMaxPretreeBits);
  const std::vector<uint16_t> codes = CanonicalCodes(lens);
  for (uint8_t l : lens) Out.Bits(l, 4);
  for (const TItem& item : items) {
    Out.Bits(codes[item.Symbol], lens[item.Symbol]);
    if (item.ExtraBits != 0) Out.Bits(item.Extra, item.ExtraBits);
  }
}

// One symbol of a block: a literal, or a match with its length code symbol
// (-1 for none) and its offset's extra bits.
struct TToken {
  uint16_t Main;
  int16_t Length;
  uint8_t ExtraCount;
  uint32_t Extra;
};

// The tokens of Frame, the bytes [Start, End) of the reset interval Data
// (matches reach back to the interval's start at most). Head and Chain hold
// the interval's hash chains, filled as the frames go by.
class TMatcher {
public:
  TMatcher(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size), FHead(size_t{1} << kHashBits, -1), FChain(Size, -1) {}

  std::vector<TToken> Frame(size_t Start, size_t End) {
    std::vector<TToken> tokens;
    for (size_t p = Start; p < End;) {
      size_t bestLen = 0, bestAt = 0;
      if (p + 3 <= FSize) {
        const size_t limit = std::min<size_t>(kMaxMatch, End - p);
        int depth = kChainDepth;
        for (int32_t q = FHead[Hash(p)]; q >= 0 && depth-- > 0; q = FChain[static_cast<size_t>(q)]) {
          const size_t at = static_cast<size_t>(q);
          if (p - at > kMaxOffset) break;
          size_t len = 0;
          while (len < limit && FData[at + len] == FData[p + len]) ++len;
          if (len > bestLen) {
            bestLen = len;
            bestAt = at;
            if (len == limit) break;
          }
        }
      }
      const size_t step = bestLen >= 3 ? bestLen : 1;
      for (size_t k = 0; k < step; ++k) Insert(p + k);
      if (bestLen >= 3) {
        tokens.push_back(Match(bestLen, p - bestAt));
      } else {
        tokens.push_back({FData[p], -1, 0, 0});
      }
      p += step;
    }
    return tokens;
  }

private:
  size_t Hash(size_t P) const {
    return ((uint32_t{FData[P]} << 10) ^ (uint32_t{FData[P + 1]} << 5) ^ FData[P + 2]) & ((1u << kHashBits) - 1);
  }
  void Insert(size_t P) {
    if (P + 3 > FSize) return;
    const size_t h = Hash(P);
    FChain[P] = FHead[h];
    FHead[h] = static_cast<int32_t>(P);
  }
  static TToken Match(size_t Length, size_t Offset) {
    const uint32_t formatted = static_cast<uint32_t>(Offset) + 2;
    int slot = 3;
    while (slot + 1 < kSlots && kSlotTable.Base[static_cast<size_t>(slot) + 1] <= formatted) ++slot;
    const uint32_t header = static_cast<uint32_t>(std::min<size_t>(Length - kMinMatch, kPrimaryLengths));
    TToken t;
    t.Main = static_cast<uint16_t>(kNumChars + slot * 8 + static_cast<int>(header));
    t.Length = header == kPrimaryLengths ? static_cast<int16_t>(Length - kMinMatch - kPrimaryLengths) : -1;
    t.ExtraCount = kSlotTable.Extra[static_cast<size_t>(slot)];
    t.Extra = formatted - kSlotTable.Base[static_cast<size_t>(slot)];
    return t;
  }

  const uint8_t* FData;  // the reset interval; not owned
  size_t FSize;
  std::vector<int32_t> FHead, FChain;
};

// The code lengths of the last verbatim block since the reset point.
struct TCodeState {
  std::vector<uint8_t> Main = std::vector<uint8_t>(kMainSymbols, 0);
  std::vector<uint8_t> Length = std::vector<uint8_t>(kLengthSymbols, 0);
};

void WriteVerbatim(TBitWriter& Out, const std::vector<TToken>& Tokens, uint32_t Size, TCodeState& State) {
  std::vector<uint32_t> mainFreq(kMainSymbols, 0), lengthFreq(kLengthSymbols, 0);
  for (const TToken& t : Tokens) {
    ++mainFreq[t.Main];
    if (t.Length >= 0) ++lengthFreq[static_cast<size_t>(t.Length)];
  }
  AtLeastTwo(mainFreq);
  AtLeastTwo(lengthFreq);
  const std::vector<uint8_t> mainLens = CodeLengths(mainFreq, kMaxCodeBits);
  const std::vector<uint8_t> lengthLens = CodeLengths(lengthFreq, kMaxCodeBits);
  Out.Bits(1, 3);
  Out.Bits(Size, 24);
  WriteLengths(Out, mainLens, State.Main, 0, kNumChars);
  WriteLengths(Out, mainLens, State.Main, kNumChars, kMainSymbols);
  WriteLengths(Out, lengthLens, State.Length, 0, kLengthSymbols);
  const std::vector<uint16_t> mainCodes = CanonicalCodes(mainLens), lengthCodes = CanonicalCodes(lengthLens);
  for (const TToken& t : Tokens) {
    Out.Bits(mainCodes[t.Main], mainLens[t.Main]);
    if (t.Length >= 0) Out.Bits(lengthCodes[static_cast<size_t>(t.Length)], lengthLens[static_cast<size_t>(t.Length)]);
    if (t.ExtraCount != 0) Out.Bits(t.Extra, t.ExtraCount);
  }
  State.Main = mainLens;
  State.Length = lengthLens;
}

void WriteStored(std::vector<uint8_t>& Out, TBitWriter& Bits, const uint8_t* Data, uint32_t Size) {
  Bits.Bits(3, 3);
  Bits.Bits(Size, 24);
  Bits.AlignStored();
  for (int r = 0; r < 3; ++r) {
    const uint8_t one[4] = {1, 0, 0, 0};
    Out.insert(Out.end(), one, one + 4);
  }
  Out.insert(Out.end(), Data, Data + Size);
  if (Size & 1) Out.push_back(0);
}

// ---- reading ----

class TBitReader {
public:
  TBitReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  bool Bits(int n, uint32_t& v) {
    v = 0;
    for (int i = 0; i < n; ++i) {
      if (FLeft == 0) {
        if (FSize - FPos < 2) return false;
        FWord = static_cast<uint16_t>(FData[FPos] | FData[FPos + 1] << 8);
        FPos += 2;
        FLeft = 16;
      }
      --FLeft;
      v = (v << 1) | ((FWord >> FLeft) & 1);
    }
    return true;
  }
  // Skips 1 to 16 bits to the next word boundary.
  bool AlignStored() {
    uint32_t ignored;
    if (FLeft == 0) return Bits(16, ignored);
    FLeft = 0;
    return true;
  }
  // At a word boundary: the next bytes as they are.
  bool Bytes(size_t n, std::vector<uint8_t>& Out) {
    if (FLeft != 0 || n > FSize - FPos) return false;
    Out.insert(Out.end(), FData + FPos, FData + FPos + n);
    FPos += n;
    return true;
  }
  bool Get32(uint32_t& v) {
    if (FLeft != 0 || FSize - FPos < 4) return false;
    v = static_cast<uint32_t>(FData[FPos]) | static_cast<uint32_t>(FData[FPos + 1]) << 8 |
        static_cast<uint32_t>(FData[FPos + 2]) << 16 | static_cast<uint32_t>(FData[FPos + 3]) << 24;
    FPos += 4;
    return true;
  }
  bool Skip(size_t n) {
    if (FLeft != 0 || n > FSize - FPos) return false;
    FPos += n;
    return true;
  }
  // Drops what is left of the current word.
  void AlignWord() { FLeft = 0; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  uint16_t FWord = 0;
  int FLeft = 0;
};

// A canonical code read from its lengths, decoded a bit at a time.
class THuffman {
public:
  // False when the lengths do not make a complete code (unless all are 0
  // and MayBeEmpty).
  bool Build(const uint8_t* Lens, size_t Count, bool MayBeEmpty) {
    FCount.fill(0);
    FSymbols.clear();
    for (size_t s = 0; s < Count; ++s) ++FCount[Lens[s]];
    FCount[0] = 0;
    FEmpty = std::all_of(FCount.begin(), FCount.end(), [](uint16_t c) { return c == 0; });
    if (FEmpty) return MayBeEmpty;
    int64_t left = 1;
    for (int l = 1; l <= kMaxCodeBits; ++l) {
      left = left * 2 - FCount[static_cast<size_t>(l)];
      if (left < 0) return false;
    }
    if (left != 0) return false;
    for (int l = 1; l <= kMaxCodeBits; ++l)
      for (size_t s = 0; s < Count; ++s)
        if (Lens[s] == l) FSymbols.push_back(static_cast<uint16_t>(s));
    return true;
  }
  bool Decode(TBitReader& In, uint32_t& Symbol) const {
    if (FEmpty) return false;
    uint32_t code = 0, first = 0, index = 0;
    for (int l = 1; l <= kMaxCodeBits; ++l) {
      uint32_t bit;
      if (!In.Bits(1, bit)) return false;
      code |= bit;
      const uint32_t count = FCount[static_cast<size_t>(l)];
      if (code - first < count) {
        Symbol = FSymbols[index + code - first];
        return true;
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return false;
  }

private:
  std::array<uint16_t, kMaxCodeBits + 1> FCount{};
  std::vector<uint16_t> FSymbols;
  bool FEmpty = true;
};

bool ReadLengths(TBitReader& In, uint8_t* Lens, size_t First, size_t Last) {
  uint8_t pre[kPretreeSymbols];
  for (uint8_t& l : pre) {
    uint32_t v;
    if (!In.Bits(4, v)) return false;
    l = static_cast<uint8_t>(v);
  }
  THuffman pretree;
  if (!pretree.Build(pre, kPretreeSymbols, false)) return false;
  for (size_t x = First; x < Last;) {
    uint32_t z, n;
    if (!pretree.Decode(In, z)) return false;
    if (z == 17 || z == 18) {
      if (!In.Bits(z == 17 ? 4 : 5, n)) return false;
      n += z == 17 ? 4 : 20;
      if (n > Last - x) return false;
      std::fill(Lens + x, Lens + x + n, uint8_t{0});
      x += n;
    } else if (z == 19) {
      uint32_t same;
      if (!In.Bits(1, n) || !pretree.Decode(In, same) || same > 16) return false;
      n += 4;
      if (n > Last - x) return false;
      const uint8_t value = static_cast<uint8_t>((Lens[x] + 17 - same) % 17);
      std::fill(Lens + x, Lens + x + n, value);
      x += n;
    } else {
      Lens[x] = static_cast<uint8_t>((Lens[x] + 17 - z) % 17);
      ++x;
    }
  }
  return true;
}

bool Fail(std::string& Error, const char* Why) {
  Error = Why;
  return false;
}

}  // namespace

std::vector<uint8_t> LzxCompress(const uint8_t* Data, size_t Size, std::vector<uint64_t>& FrameOffsets) {
  std::vector<uint8_t> out;
  FrameOffsets.clear();
  const size_t interval = size_t{kLzxFrameSize} * kLzxResetFrames;
  for (size_t start = 0; start < Size; start += interval) {
    const size_t size = std::min(interval, Size - start);
    TMatcher matcher(Data + start, size);
    TCodeState codes;
    for (size_t frame = 0; frame * kLzxFrameSize < size; ++frame) {
      FrameOffsets.push_back(out.size());
      const size_t from = frame * kLzxFrameSize, to = std::min(size, from + kLzxFrameSize);
      const auto frameSize = static_cast<uint32_t>(to - from);
      const std::vector<TToken> tokens = matcher.Frame(from, to);
      // Each frame begins on a word boundary, so it can be written apart and
      // the smaller of the two forms kept.
      std::vector<uint8_t> verbatim, stored;
      TCodeState next = codes;
      {
        TBitWriter bits(verbatim);
        if (frame == 0) bits.Bits(0, 1);  // no call translation
        WriteVerbatim(bits, tokens, frameSize, next);
        bits.AlignWord();
      }
      {
        TBitWriter bits(stored);
        if (frame == 0) bits.Bits(0, 1);
        WriteStored(stored, bits, Data + start + from, frameSize);
      }
      if (verbatim.size() <= stored.size()) {
        out.insert(out.end(), verbatim.begin(), verbatim.end());
        codes = std::move(next);
      } else {
        out.insert(out.end(), stored.begin(), stored.end());
      }
    }
  }
  return out;
}

bool LzxDecompress(const uint8_t* Data, size_t Size, uint64_t Length, uint32_t WindowSize, uint32_t ResetFrames,
                   std::vector<uint8_t>& Out, std::string& Error) {
  int slots = 0;
  static constexpr std::pair<uint32_t, int> kWindows[] = {{1u << 15, 30}, {1u << 16, 32}, {1u << 17, 34}, {1u << 18, 36},
                                                          {1u << 19, 38}, {1u << 20, 42}, {1u << 21, 50}};
  for (const auto& [window, n] : kWindows)
    if (window == WindowSize) slots = n;
  if (slots == 0) return Fail(Error, "the compressed section's window size is not one LZX has");
  if (ResetFrames == 0) return Fail(Error, "the compressed section's reset interval is 0");
  // A symbol of at least one bit gives at most kMaxMatch bytes.
  if (Length > kMaxSection || Length > uint64_t{Size} * 8 * kMaxMatch)
    return Fail(Error, "the compressed section is too short for its stated length");
  const size_t mainSymbols = static_cast<size_t>(kNumChars + 8 * slots);
  TBitReader in(Data, Size);
  std::vector<uint8_t> mainLens(mainSymbols, 0), lengthLens(kLengthSymbols, 0);
  THuffman mainCode, lengthCode;
  uint32_t r[3] = {1, 1, 1};
  uint64_t blockLeft = 0;
  uint32_t blockType = 0;
  bool oddBlock = false;
  const size_t base = Out.size();
  size_t intervalStart = base;
  for (uint64_t frame = 0; Out.size() - base < Length; ++frame) {
    if (frame % ResetFrames == 0) {
      if (blockLeft != 0) return Fail(Error, "a block runs over a reset point");
      uint32_t translation;
      if (!in.Bits(1, translation)) return Fail(Error, "the compressed section ends early");
      if (translation != 0) return Fail(Error, "call translation is not supported");
      std::fill(mainLens.begin(), mainLens.end(), uint8_t{0});
      std::fill(lengthLens.begin(), lengthLens.end(), uint8_t{0});
      r[0] = r[1] = r[2] = 1;
      intervalStart = Out.size();
    }
    // A frame is decoded to the end of its block even past Length: the
    // stream may go on with filling bytes, and a match may reach into them.
    uint64_t frameLeft = kLzxFrameSize;
    while (frameLeft > 0) {
      if (blockLeft == 0) {
        if (Out.size() - base >= Length) break;
        uint32_t size;
        if (!in.Bits(3, blockType) || !in.Bits(24, size)) return Fail(Error, "the compressed section ends early");
        if (size == 0) return Fail(Error, "a block is empty");
        if (blockType == 3) {
          if (!in.AlignStored() || !in.Get32(r[0]) || !in.Get32(r[1]) || !in.Get32(r[2]))
            return Fail(Error, "a stored block is damaged");
          oddBlock = (size & 1) != 0;
        } else if (blockType == 1) {
          if (!ReadLengths(in, mainLens.data(), 0, kNumChars) ||
              !ReadLengths(in, mainLens.data(), kNumChars, mainSymbols) ||
              !mainCode.Build(mainLens.data(), mainSymbols, false) ||
              !ReadLengths(in, lengthLens.data(), 0, kLengthSymbols) ||
              !lengthCode.Build(lengthLens.data(), kLengthSymbols, true))
            return Fail(Error, "a block's codes are damaged");
        } else if (blockType == 2) {
          return Fail(Error, "aligned offset blocks are not supported");
        } else {
          return Fail(Error, "a block has an unknown type");
        }
        blockLeft = size;
      }
      const uint64_t run = std::min(blockLeft, frameLeft);
      if (blockType == 3) {
        if (!in.Bytes(static_cast<size_t>(run), Out)) return Fail(Error, "the compressed section ends early");
      } else {
        for (uint64_t left = run; left > 0;) {
          uint32_t symbol;
          if (!mainCode.Decode(in, symbol)) return Fail(Error, "a block's data is damaged");
          if (symbol < kNumChars) {
            Out.push_back(static_cast<uint8_t>(symbol));
            --left;
            continue;
          }
          symbol -= kNumChars;
          const uint32_t slot = symbol >> 3;
          uint32_t length = (symbol & 7) + kMinMatch;
          if ((symbol & 7) == kPrimaryLengths) {
            uint32_t more;
            if (!lengthCode.Decode(in, more)) return Fail(Error, "a block's data is damaged");
            length += more;
          }
          uint32_t offset;
          if (slot < 3) {
            offset = r[slot];
            r[slot] = r[0];
            r[0] = offset;
          } else {
            uint32_t extra = 0;
            if (!in.Bits(kSlotTable.Extra[slot], extra)) return Fail(Error, "the compressed section ends early");
            offset = kSlotTable.Base[slot] - 2 + extra;
            r[2] = r[1];
            r[1] = r[0];
            r[0] = offset;
          }
          if (length > left) return Fail(Error, "a match runs past its block");
          if (offset == 0 || offset > Out.size() - intervalStart || offset > WindowSize - 3)
            return Fail(Error, "a match reaches outside the window");
          for (uint32_t k = 0; k < length; ++k) Out.push_back(Out[Out.size() - offset]);
          left -= length;
        }
      }
      blockLeft -= run;
      frameLeft -= run;
      if (blockLeft == 0 && blockType == 3 && oddBlock && !in.Skip(1))
        return Fail(Error, "the compressed section ends early");
    }
    in.AlignWord();
  }
  Out.resize(base + Length);
  return true;
}

}  // namespace plat
