// HtmlImport: HTML into a scratch document, its pictures asked of the caller.
#include "app/editing/HtmlImport.h"

#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include <cmath>
#include <vector>

#include "app/editing/HtmlRules.h"
#include "app/editing/LineObject.h"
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
  // A rule is a horizontal line of the note, alone in its paragraph, with
  // the look its tag gives. When the rules the toolkit found are not the
  // page's <hr> tags one for one, each is the default line: thickness 1,
  // plain, in the window text colour.
  int found = 0;
  for (QTextBlock b = Target.begin(); b.isValid(); b = b.next())
    found += b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
  if (found == 0) return;
  std::vector<TNoteItem> looks = HtmlRules(Html.toStdU16String());
  TNoteItem line;
  line.Kind = TNoteItemKind::Line;
  line.Width = 1;
  line.LineColor = clWindowText;
  if (looks.size() != static_cast<size_t>(found)) looks.assign(static_cast<size_t>(found), line);
  size_t rule = 0;
  for (QTextBlock b = Target.begin(); b.isValid(); b = b.next()) {
    QTextBlockFormat bf = b.blockFormat();
    if (!bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) continue;
    line = looks[rule++];
    bf.clearProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
    QTextCursor c(b);
    c.setBlockFormat(bf);
    QTextCharFormat look = c.blockCharFormat();
    c.movePosition(QTextCursor::EndOfBlock);
    if (b.length() > 1) {
      c.insertBlock();
      c.setBlockFormat(bf);
    }
    c.insertText(QString(QChar::ObjectReplacementCharacter), LineFormat(line, look, QPalette()));
    b = c.block();
  }
}

}  // namespace qbx
