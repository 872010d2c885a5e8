// EmfPlayer: the records of an enhanced metafile played onto a canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/metafile/MetaCanvas.h"

namespace plat {

struct TEmfLayout {
  size_t HeaderSize = 0;
  int32_t Bounds[4] = {0, 0, 0, 0};  // device pixels, inclusive
  int32_t Frame[4] = {0, 0, 0, 0};   // hundredths of a millimetre
  uint16_t Handles = 0;
  double PixelsPerMmX = 96 / 25.4, PixelsPerMmY = 96 / 25.4;  // of the reference device
  // The picture's box on the reference device: the frame when it has an
  // area, else the bounds.
  double BoxLeft = 0, BoxTop = 0, BoxWidth = 1, BoxHeight = 1;
};

// The layout of an EMF: nothing when the first record is not its header.
std::optional<TEmfLayout> EmfLayoutOf(const uint8_t* Data, size_t Size);

void PlayEmf(const uint8_t* Data, size_t Size, const TEmfLayout& Layout, TMetaCanvas& Canvas, int32_t Width,
             int32_t Height);

}  // namespace plat
