// What the editing tests with pictures share: a small picture's PNG bytes.
#pragma once

#include <cstdint>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace qbx::test {

// A red picture of 3 x 2 pixels as PNG.
inline std::vector<uint8_t> SmallPng() {
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace qbx::test
