// BackgroundPicture: choosing, converting and setting the editor's
// background picture (see BackgroundPicture.h).
#include "app/editing/BackgroundPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <filesystem>

#include "app/editing/NoteEditor.h"

namespace qbx {

// Turns a picture file into the PNG bytes a note stores and changes the background of an editor.
// Loading decodes the file, brings the image to 32-bit ARGB and encodes it in memory, and a
// failure along the way gives nullopt instead of a partial picture. Nothing is kept here between
// calls: the loaded picture is a plain value that the caller passes on, and the background itself
// belongs to the editor.
QString BackgroundsFolder(bool Portable, const std::string& ProgramFolder, const std::string& DocumentsFolder) {
  const std::filesystem::path folder = Portable ? std::filesystem::path(ProgramFolder) / "Backgrounds"
                                                : std::filesystem::path(DocumentsFolder) / "Vorn Quillbox" / "Backgrounds";
  // Joining an empty component makes the path end in a separator: "/opt/qbx" becomes
  // "/opt/qbx/Backgrounds/".
  return QString::fromStdString((folder / "").string());
}

QString BackgroundPictureFilter() {
  const QString all = "*.gif *.png *.jpg *.jpeg *.bmp *.tif *.tiff *.ico *.emf *.wmf *.svg";
  return "All pictures (" + all + ");;GIF Image (*.gif);;Portable Network Graphics (*.png);;" +
         "JPEG Image File (*.jpg *.jpeg);;Bitmaps (*.bmp);;TIFF Images (*.tif *.tiff);;Icons (*.ico);;" +
         "Enhanced Metafiles (*.emf);;Metafiles (*.wmf);;Scalable Vector Graphics (*.svg)";
}

std::optional<TNotePicture> LoadBackgroundPicture(const QString& File) {
  QImageReader reader(File);
  // The bytes decide the format, so a PNG without an extension still loads.
  reader.setDecideFormatFromContent(true);
  // An icon file holds several sizes: the first one is taken.
  QImage image = reader.read();
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
  QImage bitmap = image.convertToFormat(QImage::Format_ARGB32);
  if (bitmap.isNull()) {
    // No direct copy: the picture is drawn onto a bitmap of its size.
    bitmap = QImage(image.size(), QImage::Format_ARGB32);
    if (bitmap.isNull()) return std::nullopt;
    // A new QImage has undefined pixels; without the fill they would show through the transparent
    // parts of the picture.
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, image);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!bitmap.save(&buffer, "PNG")) return std::nullopt;
  TNotePicture picture;
  picture.Format = "PNG";
  picture.Bytes.assign(png.begin(), png.end());
  return picture;
}

void SetBackgroundPicture(TNoteEditor& Editor, TNotePicture Picture) {
  TBackgroundStyle style = Editor.BackgroundStyle();
  if (style == TBackgroundStyle::None) style = TBackgroundStyle::Tiled;
  Editor.SetBackground(std::move(Picture), style);
}

void SetBackgroundColor(TNoteEditor& Editor, int32_t Color) {
  Editor.SetBackground(TNotePicture{}, TBackgroundStyle::None);
  Editor.SetBackColor(Color);
}

}  // namespace qbx
