// PictureProps: the size and alignment of a picture in the note.
#include "app/editing/PictureProps.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "app/editing/NoteTextDocument.h"

namespace qbx {

namespace {

// The picture's image format at Position, with Cursor selecting it.
std::optional<QTextImageFormat> PictureAt(const QTextEdit& Editor, int Position, QTextCursor& Cursor) {
  QTextDocument* doc = Editor.document();
  // The document's closing paragraph mark counts as a character, so the last position is refused
  // and Position + 1 stays a valid cursor position. With three characters of text the count is 4:
  // 0 to 2 pass, 3 does not.
  if (Position < 0 || Position + 1 >= doc->characterCount()) return std::nullopt;
  Cursor = QTextCursor(doc);
  Cursor.setPosition(Position);
  // A cursor reports the format of the character before it, so it must end up behind the picture.
  // The selection also limits a later setCharFormat to this one character.
  Cursor.setPosition(Position + 1, QTextCursor::KeepAnchor);
  const QTextCharFormat f = Cursor.charFormat();
  if (!f.isImageFormat()) return std::nullopt;
  return f.toImageFormat();
}

QSize OwnSize(const QTextEdit& Editor, const QTextImageFormat& Image) {
  const QVariant resource = Editor.document()->resource(QTextDocument::ImageResource, QUrl(Image.name()));
  // The resource may be the picture file's bytes or a decoded image. For bytes the reader is asked
  // only for the size, which is invalid when it can't tell.
  if (resource.userType() == QMetaType::QByteArray) {
    QByteArray bytes = resource.toByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    return size.isValid() ? size : QSize();
  }
  if (resource.canConvert<QImage>()) return resource.value<QImage>().size();
  return QSize();
}

int32_t Scaled(int32_t Value, int32_t To, int32_t From) {
  if (From <= 0 || To <= 0) return Value;
  // Computed in double, so the product can't overflow 32 bits. Scaled(1, 10, 40) gives 0.25,
  // rounds to 0 and is raised to 1.
  return std::max<int32_t>(1, static_cast<int32_t>(std::lround(static_cast<double>(Value) * To / From)));
}

}  // namespace

std::optional<TPictureProps> ReadPictureProps(const QTextEdit& Editor, int Position) {
  QTextCursor c;
  const std::optional<QTextImageFormat> image = PictureAt(Editor, Position, c);
  if (!image) return std::nullopt;
  TPictureProps p;
  const QSize own = OwnSize(Editor, *image);
  p.OwnWidth = own.isValid() ? own.width() : 0;
  p.OwnHeight = own.isValid() ? own.height() : 0;
  const bool hasWidth = image->hasProperty(QTextFormat::ImageWidth);
  const bool hasHeight = image->hasProperty(QTextFormat::ImageHeight);
  p.Width = hasWidth ? static_cast<int32_t>(std::lround(image->width())) : p.OwnWidth;
  p.Height = hasHeight ? static_cast<int32_t>(std::lround(image->height())) : p.OwnHeight;
  // One side given: the other follows the picture's proportions, as shown.
  if (hasWidth && !hasHeight) p.Height = Scaled(p.Width, p.OwnHeight, p.OwnWidth);
  // With only a height of 10 and an own size of 40 x 20 the width becomes 20; with the own size
  // unknown, Scaled returns the height itself.
  if (hasHeight && !hasWidth) p.Width = Scaled(p.Height, p.OwnWidth, p.OwnHeight);
  p.Align = ParaAlignOf(c.blockFormat().alignment());
  return p;
}

bool SetPictureSize(QTextEdit& Editor, int Position, int32_t Width, int32_t Height) {
  QTextCursor c;
  std::optional<QTextImageFormat> image = PictureAt(Editor, Position, c);
  if (!image) return false;
  Width = std::max<int32_t>(Width, 1);
  Height = std::max<int32_t>(Height, 1);
  const QSize own = OwnSize(Editor, *image);
  // Compared after the clamping above; an unknown own size always stores the given one.
  if (own.isValid() && own.width() == Width && own.height() == Height) {
    image->clearProperty(QTextFormat::ImageWidth);
    image->clearProperty(QTextFormat::ImageHeight);
  } else {
    image->setWidth(Width);
    image->setHeight(Height);
  }
  // This replaces the whole format, where a merge would keep the cleared size properties. The
  // picture's name survives because image started as a copy of the old format.
  c.setCharFormat(*image);
  return true;
}

int32_t ProportionalHeight(const TPictureProps& Props, int32_t Width) {
  if (Props.OwnWidth > 0 && Props.OwnHeight > 0) return Scaled(Width, Props.OwnHeight, Props.OwnWidth);
  return Scaled(Width, Props.Height, Props.Width);
}

int32_t ProportionalWidth(const TPictureProps& Props, int32_t Height) {
  if (Props.OwnWidth > 0 && Props.OwnHeight > 0) return Scaled(Height, Props.OwnWidth, Props.OwnHeight);
  return Scaled(Height, Props.Width, Props.Height);
}

}  // namespace qbx
