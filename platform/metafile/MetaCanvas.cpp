// MetaCanvas: raster operations on colours.
#include "platform/metafile/MetaCanvas.h"

namespace plat {

TMetaRop RopOfMixMode(uint32_t Mode) {
  if (Mode < 1 || Mode > 16) return kRopPatCopy;
  // The mix modes count through the sixteen results over the pen P and the
  // destination D, bit (P << 1 | D) of Mode - 1.
  const uint32_t table = Mode - 1;
  TMetaRop rop = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t p = (i >> 2) & 1, d = i & 1;
    if ((table >> (p << 1 | d)) & 1) rop = static_cast<TMetaRop>(rop | (1u << i));
  }
  return rop;
}

uint32_t ApplyRop(TMetaRop Rop, uint32_t P, uint32_t S, uint32_t D) {
  switch (Rop) {  // the common ones at once
    case 0x00: return 0;
    case 0xFF: return ~0u;
    case 0xF0: return P;
    case 0xCC: return S;
    case 0xAA: return D;
    case 0x55: return ~D;
    case 0x66: return S ^ D;
    case 0x88: return S & D;
    case 0xEE: return S | D;
    case 0x5A: return P ^ D;
    default: break;
  }
  uint32_t out = 0;
  for (uint32_t i = 0; i < 8; ++i)
    if ((Rop >> i) & 1) out |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
  return out;
}

}  // namespace plat
