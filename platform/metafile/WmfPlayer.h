// WmfPlayer: the records of a Windows metafile played onto a canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/metafile/MetaCanvas.h"

namespace plat {

struct TWmfLayout {
  size_t HeaderAt = 0;        // where the 18-byte header starts (22 after a placeable header)
  bool Placeable = false;
  int16_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // placeable box
  uint16_t Inch = 0;
  uint16_t Objects = 0;
  // The first window origin and extent the records set (Has: one was set).
  bool HasWindowExt = false;
  TMetaPoint WindowOrg, WindowExt;
};

// The layout of a WMF: nothing when the header is not one.
std::optional<TWmfLayout> WmfLayoutOf(const uint8_t* Data, size_t Size);

// Plays the records of a WMF with the layout onto Width x Height pixels.
void PlayWmf(const uint8_t* Data, size_t Size, const TWmfLayout& Layout, TMetaCanvas& Canvas, int32_t Width,
             int32_t Height);

}  // namespace plat
