// SaveImage: the picture at the caret written to a file.
#include "app/editing/SaveImage.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

#include "app/editing/NoteTextDocument.h"

namespace qbx {

namespace {

// Finds the picture at the caret, takes its bytes and kind from the document and writes them to a
// file the user picks. SaveImage drives this: PictureAtCaret locates and reads the picture,
// PictureExtension turns its kind into an extension, and that extension selects the dialog's
// filter. The table of kinds decides what can be saved, since an extension without an entry gives
// an empty filter and ends the save before a name is asked.
struct TPictureKind {
  // Lower case and without a dot, because SaveImageFilter compares it exactly.
  const char* Ext;
  const char* Filter;
};

// The kinds a picture is saved as, with the save dialog's filter of each.
const TPictureKind kPictureKinds[] = {
    {"jpg", "JPEG Images (*.jpg;*.jpeg;*.jpe)|*.jpg;*.jpeg;*.jpe|"},
    {"png", "Portable Network Graphics (*.png)|*.png|"},
    {"gif", "GIF Images (*.gif)|*.gif|"},
    {"bmp", "Bitmaps (*.bmp)|*.bmp|"},
    {"ico", "Icons (*.ico)|*.ico|"},
    {"wmf", "Metafiles (*.wmf)|*.wmf|"},
    {"emf", "Enchanced Metafiles (*.emf)|*.emf|"},
    {"tif", "TIFF Images (*.tif;*.tiff)|*.tif;*.tiff|"},
    {"svg", "Scalable Vector Graphic (*.svg)|*.svg|"},
};

// The picture an image format of Editor's document shows.
std::optional<TNotePicture> PictureOf(const QTextEdit& Editor, const QTextCharFormat& Format) {
  if (!Format.isImageFormat()) return std::nullopt;
  const QTextImageFormat image = Format.toImageFormat();
  const QVariant resource = Editor.document()->resource(QTextDocument::ImageResource, QUrl(image.name()));
  TNotePicture picture;
  picture.Format = image.stringProperty(kPictureFormatProperty).toStdString();
  QByteArray bytes;
  // Stored bytes are taken as they are, without decoding, so even undecodable data is saved
  // unchanged.
  if (resource.userType() == QMetaType::QByteArray) {
    bytes = resource.toByteArray();
  } else if (resource.canConvert<QImage>()) {
    // Drawn once, a picture may be held decoded: written again in its kind.
    const QImage decoded = resource.value<QImage>();
    if (decoded.isNull()) return std::nullopt;
    QByteArray kind = QByteArray::fromStdString(picture.Format).toLower();
    // A kind Qt has no writer for is encoded as PNG, and Format changes with it so that the file's
    // extension matches its bytes.
    if (!QImageWriter::supportedImageFormats().contains(kind)) {
      kind = "png";
      picture.Format = "PNG";
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!decoded.save(&buffer, kind.constData())) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (bytes.isEmpty()) return std::nullopt;
  picture.Bytes.assign(bytes.begin(), bytes.end());
  return picture;
}

}  // namespace

std::optional<int> PicturePositionAtCaret(const QTextEdit& Editor) {
  const QTextCursor caret = Editor.textCursor();
  QTextCursor one(Editor.document());
  auto pictureAfter = [&](int Position) -> std::optional<int> {
    one.setPosition(Position);
    // A cursor's charFormat is that of the character before it, so the cursor steps over the
    // character to test it. The block end check keeps it from stepping into the next paragraph.
    if (one.atBlockEnd() || !one.movePosition(QTextCursor::NextCharacter)) return std::nullopt;
    if (!one.charFormat().isImageFormat()) return std::nullopt;
    return Position;
  };
  if (caret.hasSelection()) {
    // Start and end are ordered whichever way the selection was made, so 2 to 3 and 3 to 2 find
    // the same picture.
    if (caret.selectionEnd() - caret.selectionStart() != 1) return std::nullopt;
    return pictureAfter(caret.selectionStart());
  }
  if (auto after = pictureAfter(caret.position())) return after;
  // In "ab", picture, "cd", a caret at 3 sees "c" after it and then finds the picture at 2. At a
  // block start, going back would reach the previous paragraph, or -1 at the document's start.
  if (!caret.atBlockStart()) return pictureAfter(caret.position() - 1);
  return std::nullopt;
}

std::optional<TNotePicture> PictureAtCaret(const QTextEdit& Editor) {
  const std::optional<int> at = PicturePositionAtCaret(Editor);
  if (!at) return std::nullopt;
  QTextCursor one(Editor.document());
  // One past the picture, so that charFormat describes the picture itself.
  one.setPosition(*at + 1);
  return PictureOf(Editor, one.charFormat());
}

QString PictureExtension(const std::string& Format) {
  QString ext = QString::fromStdString(Format).toLower();
  if (ext == "jpeg" || ext == "jpe") ext = "jpg";
  if (ext == "tiff") ext = "tif";
  return SaveImageFilter(ext).isEmpty() ? QString() : ext;
}

QString SaveImageFilter(const QString& Ext) {
  for (const TPictureKind& k : kPictureKinds)
    if (Ext == k.Ext) return k.Filter;
  return QString();
}

QString DialogFilter(const QString& Filter) {
  const QStringList parts = Filter.split(u'|');
  QStringList out;
  // Parts are read in pairs; the empty part left by the closing "|" has no partner and is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    const QString patterns = QString(parts[i + 1]).replace(u';', u' ');
    const qsizetype open = description.lastIndexOf(u'(');
    // Drops the description's own pattern list, as the patterns are appended again below,
    // separated by spaces.
    if (open > 0 && description.endsWith(u')')) description = description.left(open).trimmed();
    if (!description.isEmpty()) out << description + " (" + patterns + ")";
  }
  return out.join(";;");
}

bool SaveImage(const QTextEdit& Editor, const QString& Title, const QString& Name, const TSaveImageHooks& Hooks) {
  const std::optional<TNotePicture> picture = PictureAtCaret(Editor);
  if (!picture) return false;
  const QString ext = PictureExtension(picture->Format);
  if (ext.isEmpty() || !Hooks.AskFileName) return false;
  const QString file = Hooks.AskFileName(Title, DialogFilter(SaveImageFilter(ext)), Name, ext);
  if (file.isEmpty()) return false;
  QSaveFile out(file);
  // QSaveFile replaces the target only on commit, which runs only after a full write, so a failed
  // write leaves an existing file as it was.
  const bool written = out.open(QIODevice::WriteOnly) &&
                       out.write(reinterpret_cast<const char*>(picture->Bytes.data()),
                                 static_cast<qint64>(picture->Bytes.size())) ==
                           static_cast<qint64>(picture->Bytes.size()) &&
                       out.commit();
  if (!written && Hooks.ShowInfoMsg) Hooks.ShowInfoMsg(15);
  return written;
}

QString AskSaveImageFileName(QWidget* Parent, const QString& Title, const QString& Filter, const QString& Name,
                             const QString& Ext) {
  QFileDialog dialog(Parent, Title, QString(), Filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(Ext);
  dialog.selectFile(Name + "." + Ext);
  // The empty name tells SaveImage that the user cancelled, which ends it without a message.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

}  // namespace qbx
