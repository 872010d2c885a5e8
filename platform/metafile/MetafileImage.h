// MetafileImage: metafiles as pictures of the program. A static image
// plugin of Qt's for the formats "wmf" and "emf", so that every picture
// reader of the program (QImageReader, QImage::loadFromData) reads them at
// their frame size, or at the scaled size a reader asks for.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace plat {

// Input larger than this is not read as a metafile.
inline constexpr qint64 kMaxMetafileBytes = qint64{64} << 20;

// The picture of Bytes drawn at Size (its own size when empty, each side
// capped at kMaxMetafileSide), on a transparent ground; a null image when
// Bytes are not a metafile.
QImage RenderMetafile(const QByteArray& Bytes, QSize Size = QSize());

}  // namespace plat
