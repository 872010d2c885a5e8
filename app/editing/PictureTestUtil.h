// What the editing tests with pictures share: a small picture's PNG bytes.
#pragma once

#include <cstdint>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace qbx::test {

// A picture of Width x Height pixels in one colour, as PNG.
inline std::vector<uint8_t> PlainPng(int Width, int Height, Qt::GlobalColor Color) {
  QImage image(Width, Height, QImage::Format_RGB32);
  image.fill(Color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A red picture of 3 x 2 pixels as PNG.
inline std::vector<uint8_t> SmallPng() { return PlainPng(3, 2, Qt::red); }

}  // namespace qbx::test
