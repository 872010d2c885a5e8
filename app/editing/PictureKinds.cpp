// PictureKinds: picture kinds and their forms for the writers' readers.
#include "app/editing/PictureKinds.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <limits>

#include "app/editing/NoteInsert.h"

namespace qbx {

namespace {

// Names picture kinds and turns a picture's stored bytes into an image or a PNG. Kinds are
// compared after ASCII upper-casing, so "svg" and "SVG" are the same. PictureForReaders first asks
// ReadersShowPicture and, on a yes, returns the picture with its bytes untouched; otherwise it
// decodes the picture at its own size and encodes that image as PNG.
std::string Upper(std::string_view Text) {
  std::string out(Text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

QByteArray BytesOf(const TNotePicture& Picture) {
  // A length beyond qsizetype would turn negative in the cast, and QByteArray takes a negative
  // length as a request to search for a terminating zero.
  if (Picture.Bytes.size() > static_cast<size_t>(std::numeric_limits<qsizetype>::max())) return {};
  return QByteArray(reinterpret_cast<const char*>(Picture.Bytes.data()), static_cast<qsizetype>(Picture.Bytes.size()));
}

}  // namespace

std::string PictureFormatName(const QByteArray& ReaderFormat) {
  std::string kind = Upper(ReaderFormat.toStdString());
  if (kind == "JPEG") kind = "JPG";
  if (kind == "TIFF") kind = "TIF";
  return kind;
}

bool IsScalablePicture(std::string_view Format) { return Upper(Format) == "SVG"; }

bool ReadersShowPicture(TPictureReaders Readers, std::string_view Format) {
  const std::string kind = Upper(Format);
  // Every browser shows these; the viewer of compiled help shows the
  // bitmap kinds only, not SVG.
  static constexpr std::string_view kBitmaps[] = {"PNG", "JPG", "JPEG", "GIF", "BMP", "ICO"};
  if (std::find(std::begin(kBitmaps), std::end(kBitmaps), kind) != std::end(kBitmaps)) return true;
  return Readers == TPictureReaders::WebBrowser && kind == "SVG";
}

QImage DecodePicture(const TNotePicture& Picture, QSize Size) {
  const QByteArray bytes = BytesOf(Picture);
  if (IsScalablePicture(Picture.Format) && !Size.isEmpty()) {
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) return {};
    // Each side is capped by itself: 5000 by 2500 becomes 4096 by 2500.
    const QSize drawn(std::min(Size.width(), kMaxDrawnSide), std::min(Size.height(), kMaxDrawnSide));
    QImage out(drawn, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    // A new QImage has undefined pixels, and an SVG need not paint all of them.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(drawn)));
    return out;
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  // No format is given, so the reader detects the kind from the bytes, not from Picture.Format.
  QImageReader reader(&buffer);
  return reader.read();
}

std::optional<TNotePicture> PictureForReaders(const TNotePicture& Picture, TPictureReaders Readers) {
  if (ReadersShowPicture(Readers, Picture.Format)) return Picture;
  const QImage image = DecodePicture(Picture);
  if (image.isNull()) return std::nullopt;
  TNotePicture out = PngPicture(image);
  if (out.Bytes.empty()) return std::nullopt;
  return out;
}

}  // namespace qbx
