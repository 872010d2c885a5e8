// HtmlImport: HTML into a scratch document, its pictures asked of the caller.
#include "app/editing/HtmlImport.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include <cmath>
#include <vector>

#include "app/editing/NoteInsert.h"
#include "app/editing/NoteTextDocument.h"

namespace qbx {

void ImportHtml(const QString& Html, TScratchDocument& Target, const TImportPicture& ImportPicture) {
  Target.setHtml(Html);
  struct TImage {
    int Position, Length;
    QTextImageFormat Format;
  };
  std::vector<TImage> images;
  for (QTextBlock b = Target.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.isValid() && f.charFormat().isImageFormat())
        images.push_back({f.position(), f.length(), f.charFormat().toImageFormat()});
    }
  int next = 0;
  for (TImage& image : images) {
    const QString location = image.Format.name();
    auto size = [&](QTextFormat::Property P) {
      return image.Format.hasProperty(P) ? static_cast<int32_t>(std::lround(image.Format.doubleProperty(P))) : 0;
    };
    const TNotePicture picture = ImportPicture(location, size(QTextFormat::ImageWidth), size(QTextFormat::ImageHeight));
    const QString name = QStringLiteral("qbximport:") + QString::number(next++);
    Target.addResource(QTextDocument::ImageResource, QUrl(name), PictureBytes(picture));
    image.Format.setName(name);
    image.Format.setProperty(kPictureFormatProperty, QString::fromStdString(picture.Format));
    image.Format.setProperty(kImageFileNameProperty, location);
    QTextCursor c(&Target);
    c.setPosition(image.Position);
    c.setPosition(image.Position + image.Length, QTextCursor::KeepAnchor);
    c.setCharFormat(image.Format);
  }
}

}  // namespace qbx
