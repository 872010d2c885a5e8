// NoteInsert: outside content into the editor at its caret.
#include "app/editing/NoteInsert.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QUrl>

#include <set>
#include <vector>

#include "app/editing/LineObject.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/PictureKinds.h"
#include "app/editing/RtfReader.h"

namespace qbx {

namespace {

// The number Property holds when it is below Count; -1 otherwise.
int32_t NumberIn(const QTextFormat& Format, int Property, size_t Count) {
  // intProperty gives 0 for a property that is not there, which would pass for style 0, so its
  // presence is tested first.
  if (!Format.hasProperty(Property)) return -1;
  const int n = Format.intProperty(Property);
  return n >= 0 && static_cast<size_t>(n) < Count ? n : -1;
}

// Position and Length count characters of the document. They stay right while only formats change;
// inserting or removing text before the run makes them stale.
struct TRun {
  int Position = 0, Length = 0;
  QTextCharFormat Format;
};

// Every run of text and every image of Doc, in table cells too.
std::vector<TRun> RunsOf(const QTextDocument& Doc) {
  // The runs are collected up front, so callers can change formats without disturbing an iteration
  // over the document's fragments.
  std::vector<TRun> runs;
  for (QTextBlock b = Doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.isValid()) runs.push_back({f.position(), f.length(), f.charFormat()});
    }
  return runs;
}

void SetRunFormat(QTextDocument& Doc, const TRun& Run, const QTextCharFormat& Format) {
  QTextCursor c(&Doc);
  c.setPosition(Run.Position);
  c.setPosition(Run.Position + Run.Length, QTextCursor::KeepAnchor);
  // setCharFormat replaces the whole format, it does not merge, so the caller must put everything
  // worth keeping into Format.
  c.setCharFormat(Format);
}

}  // namespace

// The bytes are copied, so the array stays valid after Picture is gone.
QByteArray PictureBytes(const TNotePicture& Picture) {
  return QByteArray(reinterpret_cast<const char*>(Picture.Bytes.data()), static_cast<qsizetype>(Picture.Bytes.size()));
}

TNotePicture ImagePicture(const QImage& Image, const char* Kind) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Image.save(&buffer, Kind);
  TNotePicture p;
  p.Format = Kind;
  p.Bytes.assign(bytes.begin(), bytes.end());
  return p;
}

TNotePicture PngPicture(const QImage& Image) { return ImagePicture(Image, "PNG"); }

std::optional<TNotePicture> PictureFromBytes(const QByteArray& Bytes) {
  QBuffer buffer;
  // QBuffer ignores setData once it is open, so the data goes in first.
  buffer.setData(Bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The format is asked for before reading, while the buffer still stands at the start of the
  // data.
  const std::string kind = PictureFormatName(reader.format());
  // A recognised header is not enough: the image must decode as well. The decoded image is then
  // dropped and the original bytes are kept, so nothing is encoded a second time.
  if (reader.read().isNull() || kind.empty()) return std::nullopt;
  TNotePicture p;
  p.Format = kind;
  p.Bytes.assign(Bytes.begin(), Bytes.end());
  return p;
}

// Source is rewritten in place until its formats carry the editor's style numbers, and is then
// copied to the caret as one fragment, so callers must not need Source unchanged afterwards.
// SourceStyles is the table that Source's numbers refer to; with null those numbers are dropped
// and styles are found from the formats.
void InsertTextDocument(TNoteEditor& Editor, QTextDocument& Source, const TNoteStyles* SourceStyles) {
  TNoteStyles& styles = Editor.Styles();
  const QPalette palette = Editor.palette();
  auto textNo = [&](QTextCharFormat F) {
    const int32_t n = SourceStyles ? NumberIn(F, kStyleNoProperty, SourceStyles->TextStyles.size()) : -1;
    // A number means something only in its own table, so the style behind it is looked up in the
    // editor's: style 3 of the source may become style 7 here.
    if (n >= 0) return styles.FindOrAddTextStyle(SourceStyles->TextStyles[static_cast<size_t>(n)]);
    // F is the lambda's own copy, so dropping the number here leaves the run's format as it was.
    F.clearProperty(kStyleNoProperty);
    return TextStyleNoOf(F, styles);
  };

  // Paragraphs and lists take the editor's styles.
  std::set<QTextList*> lists;
  for (QTextBlock b = Source.begin(); b.isValid(); b = b.next()) {
    QTextBlockFormat bf = b.blockFormat();
    int32_t n = SourceStyles ? NumberIn(bf, kParaStyleNoProperty, SourceStyles->ParaStyles.size()) : -1;
    if (n >= 0) {
      n = styles.FindOrAddParaStyle(SourceStyles->ParaStyles[static_cast<size_t>(n)]);
    } else {
      bf.clearProperty(kParaStyleNoProperty);
      n = ParaStyleNoOf(bf, styles);
    }
    // bf began as the block's own format, so whatever the paragraph style does not set is kept
    // when the format is written back.
    bf.merge(ParaStyleFormat(styles.ParaStyles[static_cast<size_t>(n)], n, palette));
    QTextCursor c(b);
    c.setBlockFormat(bf);
    if (b.textList()) lists.insert(b.textList());
  }
  for (QTextList* list : lists) {
    QTextListFormat lf = list->format();
    int32_t n = SourceStyles ? NumberIn(lf, kListStyleNoProperty, SourceStyles->ListStyles.size()) : -1;
    if (n >= 0) {
      n = styles.FindOrAddListStyle(SourceStyles->ListStyles[static_cast<size_t>(n)]);
    } else {
      lf.clearProperty(kListStyleNoProperty);
      n = ListStyleNoOf(lf, styles);
    }
    list->setFormat(ListStyleFormat(styles.ListStyles[static_cast<size_t>(n)], n));
  }

  // Runs take their text style's own format, links and anchors kept;
  // images become pictures of the editor, or go when they hold none.
  std::vector<TRun> missing;
  for (const TRun& run : RunsOf(Source)) {
    const int32_t n = textNo(run.Format);
    if (run.Format.isImageFormat()) {
      QTextImageFormat image = run.Format.toImageFormat();
      const QVariant resource = Source.resource(QTextDocument::ImageResource, QUrl(image.name()));
      // Only raw, non-empty bytes count as a picture; a resource of another type is treated as
      // missing.
      if (resource.userType() != QMetaType::QByteArray || resource.toByteArray().isEmpty()) {
        missing.push_back(run);
        continue;
      }
      TNotePicture picture;
      const QByteArray bytes = resource.toByteArray();
      picture.Bytes.assign(bytes.begin(), bytes.end());
      image.setName(Editor.AddPicture(picture));
      // The image keeps its other properties, but its old style number belonged to the source and
      // is replaced.
      image.setProperty(kStyleNoProperty, n);
      SetRunFormat(Source, run, image);
      continue;
    }
    QTextCharFormat f = TextStyleFormat(styles.TextStyles[static_cast<size_t>(n)], n, palette);
    // A line keeps its thickness, style and colour in the text style's look.
    if (IsLineFormat(run.Format)) f = LineFormat(LineItemOf(run.Format), f, palette);
    // f was built from the style alone, so the link target and anchor names must be carried over
    // from the run.
    if (run.Format.isAnchor()) {
      f.setAnchor(true);
      f.setAnchorHref(run.Format.anchorHref());
      f.setAnchorNames(run.Format.anchorNames());
    }
    SetRunFormat(Source, run, f);
  }
  // Removal goes from the end to the front so the earlier positions stay right: with images at 3
  // and 10, removing 3 first would move the other to 9.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    QTextCursor c(&Source);
    c.setPosition(it->Position);
    c.setPosition(it->Position + it->Length, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }

  QTextCursor all(&Source);
  all.select(QTextCursor::Document);
  const QTextDocumentFragment fragment = all.selection();
  QTextCursor caret = Editor.textCursor();
  // The edit block makes the whole insertion one undo step.
  caret.beginEditBlock();
  caret.insertFragment(fragment);
  caret.endEditBlock();
  // textCursor returns a copy, so the editor's caret moves only when the cursor is set back.
  Editor.setTextCursor(caret);
  Editor.SetModified(true);
}

bool InsertRtf(TNoteEditor& Editor, std::string_view Rtf, const TEditorDefaults& Defaults) {
  const std::optional<TNoteDocument> doc = ReadRtf(Rtf, Defaults);
  // Reading finishes before the editor is touched, so text that cannot be read changes nothing.
  if (!doc) return false;
  InsertNoteDocument(Editor, *doc);
  return true;
}

void InsertNoteDocument(TNoteEditor& Editor, const TNoteDocument& Doc) {
  // A temporary document is enough, because the fragment taken from it holds its own copy of the
  // content.
  QTextDocument source;
  BuildTextDocument(Doc, source, Editor.palette());
  InsertTextDocument(Editor, source, &Doc.Styles);
}

void InsertPicture(TNoteEditor& Editor, const TNotePicture& Picture, QTextCharFormat::VerticalAlignment Align,
                   const QString& FileName) {
  QTextCursor caret = Editor.textCursor();
  QTextImageFormat image;
  // Starting from the caret's format gives the picture the properties of the text around it, its
  // style number included.
  image.merge(caret.charFormat());
  // The caret's format may be that of a table or a cell: an image it is.
  image.setObjectType(QTextFormat::ImageObject);
  image.setObjectIndex(-1);
  // A picture inserted inside a link does not become part of the link.
  image.clearProperty(QTextFormat::AnchorHref);
  image.clearProperty(QTextFormat::IsAnchor);
  image.setName(Editor.AddPicture(Picture));
  image.setProperty(kPictureFormatProperty, QString::fromStdString(Picture.Format));
  image.setVerticalAlignment(Align);
  // This name is what ReplaceWebPicture later compares with the address; a picture without one
  // does not carry the property.
  if (!FileName.isEmpty()) image.setProperty(kImageFileNameProperty, FileName);
  caret.beginEditBlock();
  caret.insertImage(image);
  caret.endEditBlock();
  Editor.setTextCursor(caret);
  Editor.SetModified(true);
}

void InsertText(TNoteEditor& Editor, const QString& Text) {
  QTextCursor caret = Editor.textCursor();
  caret.beginEditBlock();
  // The text takes the caret's character format and replaces a selection if there is one.
  caret.insertText(Text);
  caret.endEditBlock();
  Editor.setTextCursor(caret);
  Editor.SetModified(true);
}

// Exchanges the picture at every image whose stored file name is URL, ignoring case, and returns
// how many places changed. With no match the result is 0 and Picture is not added to the editor.
int ReplaceWebPicture(TNoteEditor& Editor, const QString& URL, const TNotePicture& Picture) {
  QTextDocument& doc = *Editor.document();
  int replaced = 0;
  QString name;
  for (const TRun& run : RunsOf(doc)) {
    if (!run.Format.isImageFormat()) continue;
    if (run.Format.stringProperty(kImageFileNameProperty).compare(URL, Qt::CaseInsensitive) != 0) continue;
    // One resource serves every place of the address.
    if (name.isEmpty()) name = Editor.AddPicture(Picture);
    // Working on a copy of the run's format keeps the image's size, alignment and file name; only
    // the resource and its kind change.
    QTextImageFormat image = run.Format.toImageFormat();
    image.setName(name);
    image.setProperty(kPictureFormatProperty, QString::fromStdString(Picture.Format));
    SetRunFormat(doc, run, image);
    // Equal images side by side can form one run, and each takes one character, so Length counts
    // them all.
    replaced += run.Length;
  }
  return replaced;
}

}  // namespace qbx
