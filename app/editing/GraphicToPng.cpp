// GraphicToPng: bitmaps and icons into pictures with alpha.
#include "app/editing/GraphicToPng.h"

#include <QPainter>

#include <cstdint>
#include <vector>

namespace qbx {

// Colour is collected in work and opacity in mask, kept apart until the end; masked records
// whether the two must be merged into an alpha channel.
void GraphicToPng32(const TGraphicSource& Source, QImage& Dest) {
  if (Source.Kind == TGraphicSource::TKind::Png) {
    Dest = Source.Image;
    return;
  }
  const int w = Source.Image.width(), h = Source.Image.height();
  // One byte a pixel, 255 opaque.
  std::vector<uint8_t> mask(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
  bool masked = false;
  QImage work(w, h, QImage::Format_RGB32);
  work.fill(Qt::black);
  // Both factors are widened before the multiplication, so a large picture's index cannot overflow
  // int.
  auto at = [w](int X, int Y) { return static_cast<size_t>(Y) * static_cast<size_t>(w) + static_cast<size_t>(X); };

  if (Source.Kind == TGraphicSource::TKind::Bitmap) {
    // An empty bitmap must not get in here: the key colour is read from the pixel at (0, h - 1).
    if (Source.Transparent && w > 0 && h > 0) {
      const QImage pixels = Source.Image.convertToFormat(QImage::Format_RGB32);
      const QRgb key = Source.FixedTransparentColor ? qRgb(qRed(Source.TransparentColor), qGreen(Source.TransparentColor),
                                                           qBlue(Source.TransparentColor))
                                                    : pixels.pixel(0, h - 1);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const QRgb p = pixels.pixel(x, y);
          // The top byte is left out of the comparison, so only red, green and blue decide a
          // match.
          if ((p & 0xFFFFFF) == (key & 0xFFFFFF)) {
            mask[at(x, y)] = 0;
            masked = true;
          }
          work.setPixel(x, y, p);
        }
    } else {
      QPainter painter(&work);
      painter.drawImage(0, 0, Source.Image);
    }
  } else {
    {
      QPainter painter(&work);
      painter.drawImage(0, 0, Source.Image);
    }
    const QImage iconMask = Source.Mask.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h && y < iconMask.height(); ++y)
      for (int x = 0; x < w && x < iconMask.width(); ++x)
        if ((iconMask.pixel(x, y) & 0xFFFFFF) != 0) {
          mask[at(x, y)] = 0;
          masked = true;
        }
    if (Source.Image.hasAlphaChannel()) {
      const QImage argb = Source.Image.convertToFormat(QImage::Format_ARGB32);
      bool anyAlpha = false;
      for (int y = 0; y < h && !anyAlpha; ++y)
        for (int x = 0; x < w && !anyAlpha; ++x) anyAlpha = qAlpha(argb.pixel(x, y)) != 0;
      if (anyAlpha) {
        // The drawing above blended the colours with black: red 200 at alpha 128 became about 100
        // in work. The unblended colour is put back here, since the alpha will carry the fading,
        // and each mask entry is overwritten.
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const QRgb p = argb.pixel(x, y);
            mask[at(x, y)] = static_cast<uint8_t>(qAlpha(p));
            work.setPixel(x, y, qRgb(qRed(p), qGreen(p), qBlue(p)));
          }
        masked = true;
      }
    }
  }

  if (!masked) {
    Dest = work;
    return;
  }
  // The format must change before the loop, because setPixel on an RGB32 image drops the alpha.
  // Cleared pixels keep their colour under alpha 0.
  Dest = work.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb p = Dest.pixel(x, y);
      Dest.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), mask[at(x, y)]));
    }
}

}  // namespace qbx
