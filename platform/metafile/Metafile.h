// Metafile: pictures stored as drawing records, in the two kinds the program
// reads: Windows metafiles (WMF, 16-bit records, with or without the
// placeable header in front) and enhanced metafiles (EMF, 32-bit records).
//
// WMF: an optional placeable header (key 0x9AC6CDD7 u32, handle u16, the
// picture's box left, top, right, bottom as i16 in its own units, those
// units per inch u16, reserved u32, checksum u16: the XOR of the ten words
// before it), then the header (type u16 1 or 2, header size u16 = 9 words,
// version u16, file size u32 in words, object count u16, largest record
// u32 in words, 0 u16), then records of size u32 (in words, the size and
// function included), function u16 and parameters, up to META_EOF (0).
//
// EMF: records of type u32, size u32 (in bytes, a multiple of 4) and
// parameters. The first is EMR_HEADER (1): bounds (4 x i32, device pixels),
// frame (4 x i32, hundredths of a millimetre), signature " EMF"
// (0x464D4520) at 40, version, file bytes, record count u32, handle count
// u16, 0 u16, description length and offset u32, palette entries u32, the
// reference device in pixels (2 x i32) and in millimetres (2 x i32). The
// last is EMR_EOF (14).
//
// A picture is drawn at its frame: the placeable box or the EMF frame at 96
// pixels per inch, capped at kMaxMetafileSide pixels a side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/metafile/MetaCanvas.h"

namespace plat {

inline constexpr int32_t kMaxMetafileSide = 4096;

enum class TMetafileKind : uint8_t { None, Wmf, Emf };

// The kind the bytes start as: a placeable or plain WMF header, or an
// EMR_HEADER with the EMF signature. The first 88 bytes are enough; the
// records are not looked at.
TMetafileKind MetafileKindOf(const uint8_t* Data, size_t Size);

struct TMetafileSize {
  int32_t Width = 0, Height = 0;
};

// The size in pixels the picture is drawn at; nothing when the bytes are not
// a metafile this reader takes. A WMF without the placeable header takes
// the extent of its first window (SetWindowExt) as pixels. Each side is at
// least one pixel and the larger at most kMaxMetafileSide, the proportions
// kept.
std::optional<TMetafileSize> MetafileSizeOf(const uint8_t* Data, size_t Size);

// Plays the records onto Canvas as a picture of Width x Height pixels (the
// frame stretched onto it). False when the bytes are not a metafile; damaged
// records after the header end the playing, and what came before is drawn.
bool PlayMetafile(const uint8_t* Data, size_t Size, TMetaCanvas& Canvas, int32_t Width, int32_t Height);

// A WMF without the placeable header (as the clipboard and RTF keep them),
// given the picture's size in hundredths of a millimetre, with a placeable
// header made for it: the box is the window its records set, the units per
// inch those of that size. Nothing when Wmf is not such a WMF or the size is
// not positive.
std::optional<std::vector<uint8_t>> PlaceableWmfOf(const uint8_t* Wmf, size_t Size, int32_t WidthHimetric,
                                                   int32_t HeightHimetric);

}  // namespace plat
