// PictureKinds: the kinds of picture a note keeps, named as each picture
// stores its kind ("PNG", "JPG", "GIF", "BMP", "ICO", "TIF", "SVG" ...), and
// what the program does with each kind: the name for what an image reader
// recognised, which kinds are drawn from their outlines at any size, and
// which kinds the readers of each written format show as they are (the
// others are written as PNG).
//
// A picture keeps the bytes of the file it came from. The image readers of
// the toolkit decode them: SVG and TIFF through the toolkit's image format
// plugins, every kind at the picture's own size.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>
#include <string>
#include <string_view>

#include "app/editing/NoteDocument.h"

namespace qbx {

// The stored name of the kind an image reader calls ReaderFormat ("jpeg",
// "tiff", "svg" ...): upper case, "JPG" for JPEG and "TIF" for TIFF.
std::string PictureFormatName(const QByteArray& ReaderFormat);

// True for kinds drawn from outlines (SVG), which stay sharp at any size.
bool IsScalablePicture(std::string_view Format);

// Who reads the pictures a writer writes.
enum class TPictureReaders {
  WebBrowser,  // HTML pages, MHT documents and web sites
  HelpViewer,  // the pages of a compiled help file
};
// True when Readers show a picture of Format as it is.
bool ReadersShowPicture(TPictureReaders Readers, std::string_view Format);

// The largest side of a picture drawn at a size asked for, in pixels.
inline constexpr int kMaxDrawnSide = 4096;

// The picture decoded: a scalable one drawn at Size when Size is not empty
// (each side capped at kMaxDrawnSide), every other one at its own size. A
// null image when the bytes do not decode.
QImage DecodePicture(const TNotePicture& Picture, QSize Size = {});

// Picture as Readers take it: itself when they show its kind, else drawn
// at its own size as PNG; nothing when it does not decode.
std::optional<TNotePicture> PictureForReaders(const TNotePicture& Picture, TPictureReaders Readers);

}  // namespace qbx
