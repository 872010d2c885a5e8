// GraphicToPng: a PNG, a bitmap or an icon made into a 32-bit picture whose
// alpha channel is clear where the source is transparent. Pasted bitmaps and
// the built-in pictures go into notes this way.
#pragma once

#include <QColor>
#include <QImage>

namespace qbx {

struct TGraphicSource {
  enum class TKind { Png, Bitmap, Icon };
  TKind Kind = TKind::Bitmap;
  // Png: the picture; Bitmap: its pixels; Icon: its colour bitmap.
  QImage Image;
  // Bitmap: drawn with a transparent colour: the fixed one when
  // FixedTransparentColor is set, else the colour of its bottom-left pixel.
  bool Transparent = false;
  bool FixedTransparentColor = false;
  QRgb TransparentColor = 0;
  // Icon: its mask, non-zero where the icon is transparent (any format; a
  // missing or smaller mask counts as opaque where it has no pixel).
  QImage Mask;
};

// Dest := Source as a picture without alpha (Format_RGB32) when every pixel
// is opaque, else with the transparency as alpha (Format_ARGB32). A PNG
// source is taken unchanged; an icon whose colour bitmap has alpha of its
// own (any alpha byte non-zero) gives that alpha.
void GraphicToPng32(const TGraphicSource& Source, QImage& Dest);

}  // namespace qbx
