// DroppedFiles: files dropped onto the editor.
#include "app/shell/DroppedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTextCursor>

#include <exception>
#include <vector>

#include "app/editing/FileImport.h"
#include "app/editing/HtmlImport.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteFormatting.h"
#include "app/editing/NoteInsert.h"
#include "app/editing/NoteStream.h"
#include "app/editing/NoteTextDocument.h"
#include "app/shell/FastIniFile.h"
#include "app/shell/WebPictures.h"
#include "platform/AnsiText.h"

namespace qbx {

namespace {

const char* const kTextExts[] = {"TXT", "ME",  "C",   "CPP", "DPR", "PAS",  "INF", "LOG", "1ST",
                                 "DIZ", "NFO", "BAT", "CMD", "TEXT", "PHP", "PL",  "INI"};
const char* const kPictureExts[] = {"BMP", "PNG", "GIF", "JPG", "JPEG", "JPE", "ICO", "WMF", "EMF", "TIF", "TIFF", "SVG"};

template <size_t N>
bool In(const char* const (&Table)[N], const QString& Ext) {
  for (const char* e : Table)
    if (Ext == QLatin1String(e)) return true;
  return false;
}

bool ReadAll(const QString& FileName, QByteArray& Bytes) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  Bytes = file.readAll();
  return file.error() == QFileDevice::NoError;
}

// Text with a byte-order mark or in valid UTF-8 is Unicode; anything else
// is ANSI text in the default code page.
QString DecodeTextFile(const QByteArray& Bytes) {
  if (auto bom = QStringConverter::encodingForData(Bytes)) {
    QStringDecoder decoder(*bom);
    return decoder(Bytes);
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(Bytes);
  if (!utf8.hasError()) return text;
  const std::u16string wide = plat::AnsiToWide(plat::AnsiFromBytes(Bytes.constData(), static_cast<size_t>(Bytes.size())));
  return QString::fromStdU16String(wide);
}

}  // namespace

TDropKind DropKindOf(const QString& FileName) {
  const QString ext = QFileInfo(FileName).suffix().toUpper();
  if (ext.isEmpty() || In(kTextExts, ext)) return TDropKind::Text;
  if (ext == "RVF") return TDropKind::Rvf;
  if (ext == "RTF") return TDropKind::Rtf;
  if (ext == "DOC" || ext == "DOCX") return TDropKind::Doc;
  if (ext == "URL") return TDropKind::Url;
  if (ext == "XML") return TDropKind::Xml;
  if (ext == "HTM" || ext == "HTML" || ext == "SHTML" || ext == "XHTML") return TDropKind::Html;
  if (In(kPictureExts, ext)) return TDropKind::Picture;
  return TDropKind::Other;
}

TDroppedFiles::TDroppedFiles(TNoteEditor& Editor, TWebPictures& WebPictures, const TFormatSettings& Formatting,
                             THooks Hooks)
    : FEditor(Editor), FWeb(WebPictures), FFormatting(Formatting), FHooks(std::move(Hooks)) {}

bool TDroppedFiles::RichViewEdit1DropFiles(const QStringList& Files) {
  bool result = true;
  for (qsizetype i = 0; i < Files.size(); ++i) {
    const QString& file = Files[i];
    try {
      switch (DropKindOf(file)) {
        case TDropKind::Text: result = InsertTextFile(file); break;
        case TDropKind::Rvf: result = InsertRvfFile(file); break;
        case TDropKind::Url:
          if (i > 0) InsertText(FEditor, QStringLiteral("\n"));
          result = InsertUrlFile(file);
          break;
        case TDropKind::Html: result = InsertHtmlFile(file); break;
        case TDropKind::Picture: result = InsertPictureFile(file); break;
        case TDropKind::Rtf: result = InsertRtfFile(FEditor, file.toStdString()); break;
        case TDropKind::Xml: result = InsertXmlFile(FEditor, file.toStdString()); break;
        // No Office converter is installed.
        case TDropKind::Doc: result = false; break;
        case TDropKind::Other:
          result = !FHooks.AttachDroppedFiles || !FHooks.AttachDroppedFiles() ||
                   (FHooks.AddAttachmentFile && FHooks.AddAttachmentFile(file.toStdString()));
          break;
      }
    } catch (const std::exception&) {
      result = false;
    }
  }
  if (!result && FHooks.ShowInfoMsg) FHooks.ShowInfoMsg(17);
  return result;
}

bool TDroppedFiles::InsertTextFile(const QString& FileName) {
  QByteArray bytes;
  if (!ReadAll(FileName, bytes)) return false;
  QString text = DecodeTextFile(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace('\r', '\n');
  InsertText(FEditor, text);
  return true;
}

bool TDroppedFiles::InsertRvfFile(const QString& FileName) {
  QByteArray bytes;
  if (!ReadAll(FileName, bytes)) return false;
  try {
    InsertNoteDocument(FEditor, ReadNoteStream(std::vector<uint8_t>(bytes.begin(), bytes.end()), TEditorDefaults{}));
  } catch (const ENoteStreamError&) {
    return false;
  }
  return true;
}

bool TDroppedFiles::InsertUrlFile(const QString& FileName) {
  std::string target;
  {
    TFastIniFile ini(FileName.toStdString());
    target = ini.ValueExists("DEFAULT", "BASEURL") ? ini.ReadString("DEFAULT", "BASEURL", "")
                                                   : ini.ReadString("InternetShortcut", "URL", "");
  }
  QTextCursor caret = FEditor.textCursor();
  TNoteStyles& styles = FEditor.Styles();
  const int32_t styleNo = TextStyleNoOf(caret.charFormat(), styles);
  const int32_t linkNo = GetHypertextStyleNo(styles, styleNo, FFormatting);
  QTextCharFormat link = TextStyleFormat(styles.TextStyles[static_cast<size_t>(linkNo)], linkNo, FEditor.palette());
  link.setAnchor(true);
  link.setAnchorHref(QString::fromStdString(target));
  caret.beginEditBlock();
  caret.insertText(QFileInfo(FileName).completeBaseName(), link);
  caret.endEditBlock();
  FEditor.setTextCursor(caret);
  FEditor.SetModified(true);
  return true;
}

bool TDroppedFiles::InsertHtmlFile(const QString& FileName, bool FolderIsServerRoot) {
  QByteArray bytes;
  if (!ReadAll(FileName, bytes)) return false;
  QStringDecoder decoder(QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8));
  const QString html = decoder(bytes);
  const QString folder = QFileInfo(FileName).absolutePath();
  TScratchDocument scratch;
  ImportHtml(html, scratch, [&](const QString& Location, int32_t Width, int32_t Height) {
    if (FolderIsServerRoot && Location.startsWith('/') && !Location.startsWith("//")) {
      const QString underRoot = QDir(folder).filePath(Location.mid(1));
      if (QFileInfo(underRoot).isFile()) return FWeb.RichViewEdit1ImportPicture(underRoot, Width, Height, folder);
    }
    return FWeb.RichViewEdit1ImportPicture(Location, Width, Height, folder);
  });
  InsertTextDocument(FEditor, scratch, nullptr);
  return true;
}

bool TDroppedFiles::InsertPictureFile(const QString& FileName) {
  QByteArray bytes;
  std::optional<TNotePicture> picture;
  if (ReadAll(FileName, bytes)) picture = PictureFromBytes(bytes);
  if (picture) {
    InsertPicture(FEditor, *picture, QTextCharFormat::AlignBaseline, QFileInfo(FileName).absoluteFilePath());
  } else if (FHooks.ShowInfoMsg) {
    FHooks.ShowInfoMsg(17);
  }
  if (FHooks.UpdateEditorUI) FHooks.UpdateEditorUI();
  return picture.has_value();
}

}  // namespace qbx
