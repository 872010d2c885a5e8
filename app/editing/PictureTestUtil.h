// What the editing tests with pictures share: a small picture's PNG bytes,
// and small SVG and TIFF pictures made in the test.
#pragma once

#include <cstdint>
#include <string>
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

// An SVG picture of 10 x 10 pixels: red left of x = 5.5, blue right of it.
// At its own size column 5 blends the two; drawn ten times as large the
// edge falls sharply at 55.
inline std::string RedBlueSvg() {
  return "<?xml version=\"1.0\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
         "<rect x=\"0\" y=\"0\" width=\"5.5\" height=\"10\" fill=\"#ff0000\"/>"
         "<rect x=\"5.5\" y=\"0\" width=\"4.5\" height=\"10\" fill=\"#0000ff\"/></svg>";
}
inline std::vector<uint8_t> RedBlueSvgBytes() {
  const std::string svg = RedBlueSvg();
  return std::vector<uint8_t>(svg.begin(), svg.end());
}

// Image as a TIFF file's bytes.
inline std::vector<uint8_t> TiffOf(const QImage& Image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Image.save(&buffer, "TIFF");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
// A green picture of 4 x 3 pixels as TIFF.
inline std::vector<uint8_t> SmallTiff() {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::green);
  return TiffOf(image);
}

}  // namespace qbx::test
