// FileImport: reading import files as text into the note editor.
#include "app/editing/FileImport.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/RtfReader.h"
#include "app/editing/XmlReader.h"
#include "platform/CodePages.h"

namespace qbx {
namespace {

// Turns an import file into an insertion at the editor's caret. The bytes are read whole and
// decoded before the editor is touched, so a failed read or decode returns false with the note
// unchanged. Plain text goes straight in through a cursor. Note, RTF and XML files become a
// TNoteDocument first, which is built into a scratch QTextDocument, has its style numbers and
// picture names translated to the editor's, and is then inserted as a fragment. That translation
// must come before the insertion, because afterwards the imported numbers could not be told from
// the editor's own.
std::string ReadWholeFile(const std::string& FileName, bool& Ok) {
  std::ifstream in(FileName, std::ios::binary);
  Ok = static_cast<bool>(in);
  if (!Ok) return {};
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Ok = !in.bad();
  return bytes;
}

// The number under Property of Format mapped by Map, when Format has one
// below Count.
template <typename F>
bool Renumber(QTextFormat& Format, int Property, size_t Count, F&& Map) {
  // A format without the property, or with a number outside 0 to Count - 1, is left untouched, so
  // Map can index a style table of Count entries without a check of its own.
  if (!Format.hasProperty(Property)) return false;
  const int n = Format.intProperty(Property);
  if (n < 0 || static_cast<size_t>(n) >= Count) return false;
  Format.setProperty(Property, Map(static_cast<size_t>(n)));
  return true;
}

// Doc's style numbers in Target (built from Doc) made numbers of Styles,
// and its pictures, under names no picture of Editor has, made resources
// of Editor's document, which Target's content is to join.
void RenumberStyles(QTextDocument& Target, const TNoteStyles& From, TNoteEditor& Editor) {
  TNoteStyles& styles = Editor.Styles();
  auto text = [&](size_t n) { return styles.FindOrAddTextStyle(From.TextStyles[n]); };
  auto para = [&](size_t n) { return styles.FindOrAddParaStyle(From.ParaStyles[n]); };
  auto list = [&](size_t n) { return styles.FindOrAddListStyle(From.ListStyles[n]); };
  // The serial grows with each import, so a picture "p" becomes "p-imported1" in one import and
  // "p-imported2" in the next, and the second does not replace the first one's resource.
  static int serial = 0;
  const QString suffix = "-imported" + QString::number(++serial);
  std::vector<QTextList*> lists;
  struct TRange {
    int Start, End;
    QTextCharFormat Format;
  };
  // Collected first: setting a format may join fragments.
  std::vector<TRange> ranges;
  for (QTextBlock block = Target.begin(); block.isValid(); block = block.next()) {
    QTextFormat blockFormat = block.blockFormat();
    if (Renumber(blockFormat, kParaStyleNoProperty, From.ParaStyles.size(), para))
      QTextCursor(block).setBlockFormat(blockFormat.toBlockFormat());
    // Several blocks can share one list. It is renumbered once, since a second pass would take the
    // new number for an old one: if 0 became 5, the 5 would then be looked up in From.
    if (QTextList* l = block.textList(); l && std::find(lists.begin(), lists.end(), l) == lists.end()) {
      lists.push_back(l);
      QTextFormat listFormat = l->format();
      if (Renumber(listFormat, kListStyleNoProperty, From.ListStyles.size(), list))
        l->setFormat(listFormat.toListFormat());
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      QTextFormat format = fragment.charFormat();
      bool changed = Renumber(format, kStyleNoProperty, From.TextStyles.size(), text);
      // The name is changed on top of the renumbered format, so a picture keeps its translated
      // style number as well. The resource is copied under the new name, as the inserted image
      // finds its data in the editor's document by that name.
      if (format.isImageFormat()) {
        QTextImageFormat image = format.toImageFormat();
        const QString name = image.name() + suffix;
        Editor.document()->addResource(QTextDocument::ImageResource, QUrl(name),
                                       Target.resource(QTextDocument::ImageResource, QUrl(image.name())));
        image.setName(name);
        format = image;
        changed = true;
      }
      if (changed) ranges.push_back({fragment.position(), fragment.position() + fragment.length(), format.toCharFormat()});
    }
  }
  // Setting formats moves no text, so the collected positions stay valid from one range to the
  // next. Each stored format is the complete one, because setCharFormat replaces everything the
  // range had.
  for (const TRange& r : ranges) {
    QTextCursor range(&Target);
    range.setPosition(r.Start);
    range.setPosition(r.End, QTextCursor::KeepAnchor);
    range.setCharFormat(r.Format);
  }
}

// Doc inserted at Editor's caret as one edit, its styles joining the editor's.
void InsertImportedDocument(TNoteEditor& Editor, const TNoteDocument& Doc) {
  QTextDocument imported;
  BuildTextDocument(Doc, imported, Editor.palette());
  RenumberStyles(imported, Doc.Styles, Editor);
  // textCursor() gives a copy, so the caret moves behind the new content only when the cursor is
  // set back. A selection is replaced by the insertion, and the edit block makes both one undo
  // step.
  QTextCursor cursor = Editor.textCursor();
  cursor.beginEditBlock();
  cursor.insertFragment(QTextDocumentFragment(&imported));
  cursor.endEditBlock();
  Editor.setTextCursor(cursor);
  Editor.SetModified(true);
}

}  // namespace

TImportKind ImportKindOf(int32_t FilterIndex) {
  // The order is that of the filter entries, counted from 1: index 1 gives Html and 9 gives
  // NoteBase. Zero and negative indexes fall through to None.
  static const TImportKind kinds[] = {TImportKind::Html, TImportKind::TextAuto, TImportKind::TextAnsi,
                                      TImportKind::TextUnicode, TImportKind::Rvf, TImportKind::Rtf,
                                      TImportKind::Xml, TImportKind::TextOem, TImportKind::NoteBase};
  if (FilterIndex >= 1 && FilterIndex <= 9) return kinds[FilterIndex - 1];
  return FilterIndex >= 10 ? TImportKind::Converter : TImportKind::None;
}

bool IsUnicodeText(std::string_view Bytes) {
  if (Bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(Bytes[0]), b1 = static_cast<unsigned char>(Bytes[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) return true;
  }
  // Empty input has to leave here: with no pairs, the test at the end would read 0 >= 0 and call
  // it UTF-16.
  if (Bytes.empty() || Bytes.size() % 2 != 0) return false;
  // Text in an 8-bit code page has no zero bytes; the Latin letters of
  // UTF-16LE have one after each.
  size_t zeros = 0;
  // At most the first 8192 bytes are sampled, however long the file is.
  const size_t pairs = std::min<size_t>(Bytes.size() / 2, 4096);
  for (size_t i = 0; i < pairs; ++i)
    if (Bytes[2 * i + 1] == '\0') ++zeros;
  // Half of the pairs are enough, which leaves room for some characters outside Latin: two zeros
  // in four pairs pass (4 >= 4), one does not (2 < 4).
  return zeros * 2 >= pairs;
}

std::u16string UnicodeText(std::string_view Bytes) {
  bool bigEndian = false;
  if (Bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(Bytes[0]), b1 = static_cast<unsigned char>(Bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) {
      Bytes.remove_prefix(2);
    } else if (b0 == 0xFE && b1 == 0xFF) {
      bigEndian = true;
      Bytes.remove_prefix(2);
    }
  }
  std::u16string text;
  text.reserve(Bytes.size() / 2);
  // The bound i + 1 drops a last odd byte. For the big-endian bytes 04 16, hi is 0x04 and lo is
  // 0x16, giving U+0416. The unsigned casts keep bytes from 0x80 up from being sign-extended into
  // the other half.
  for (size_t i = 0; i + 1 < Bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(Bytes[bigEndian ? i + 1 : i]);
    const auto hi = static_cast<unsigned char>(Bytes[bigEndian ? i : i + 1]);
    text.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  return text;
}

uint32_t OemCodePageOf(uint32_t AnsiCodePage) {
  switch (AnsiCodePage) {
    case 1251: return 866;
    case 1250: return 852;
    default: return 437;
  }
}

bool InsertTextFile(TNoteEditor& Editor, const std::string& FileName, TImportKind Kind, uint32_t AnsiCodePage) {
  bool ok = false;
  const std::string bytes = ReadWholeFile(FileName, ok);
  if (!ok) return false;
  // Detection settles on one of two concrete kinds, so the switch needs no case for TextAuto.
  if (Kind == TImportKind::TextAuto) Kind = IsUnicodeText(bytes) ? TImportKind::TextUnicode : TImportKind::TextAnsi;
  std::u16string text;
  switch (Kind) {
    case TImportKind::TextUnicode:
      text = UnicodeText(bytes);
      break;
    case TImportKind::TextAnsi:
      if (!plat::CodePageToWide(AnsiCodePage, bytes, text)) return false;
      break;
    case TImportKind::TextOem:
      if (!plat::CodePageToWide(OemCodePageOf(AnsiCodePage), bytes, text)) return false;
      break;
    default:
      return false;
  }
  // CR LF and a lone CR end a line as LF does.
  QString lines = QString::fromStdU16String(text);
  // CR LF must go first. If lone CRs were replaced before it, "a\r\nb" would become "a\n\nb" and
  // gain an empty paragraph.
  lines.replace("\r\n", "\n");
  lines.replace('\r', '\n');
  QTextCursor cursor = Editor.textCursor();
  cursor.beginEditBlock();
  cursor.insertText(lines);
  cursor.endEditBlock();
  Editor.setTextCursor(cursor);
  Editor.SetModified(true);
  return true;
}

bool InsertNoteFile(TNoteEditor& Editor, const std::string& FileName) {
  bool ok = false;
  const std::string bytes = ReadWholeFile(FileName, ok);
  if (!ok || bytes.empty()) return false;
  TNoteDocument doc;
  try {
    // The reader reports bad input by throwing. Only ENoteStreamError becomes a false result;
    // other exceptions pass to the caller, still before the editor has changed.
    doc = ReadNoteStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), TEditorDefaults{});
  } catch (const ENoteStreamError&) {
    return false;
  }
  InsertImportedDocument(Editor, doc);
  return true;
}

bool InsertRtfFile(TNoteEditor& Editor, const std::string& FileName) {
  bool ok = false;
  const std::string bytes = ReadWholeFile(FileName, ok);
  if (!ok) return false;
  const std::optional<TNoteDocument> doc = ReadRtf(bytes, TEditorDefaults{});
  if (!doc) return false;
  InsertImportedDocument(Editor, *doc);
  return true;
}

bool InsertXmlFile(TNoteEditor& Editor, const std::string& FileName) {
  bool ok = false;
  const std::string bytes = ReadWholeFile(FileName, ok);
  if (!ok) return false;
  // For a bare file name the folder is empty, and joining a picture name to it gives a path
  // relative to the current directory.
  const std::filesystem::path folder = std::filesystem::path(FileName).parent_path();
  // Pictures are looked up beside the file only, by plain file names.
  auto load = [&](const std::string& Name) -> std::optional<std::vector<uint8_t>> {
    // The name is checked before the join, because operator/ drops the folder when its right side
    // is an absolute path.
    if (!IsPlainPictureName(Name)) return std::nullopt;
    bool read = false;
    const std::string picture = ReadWholeFile((folder / Name).string(), read);
    if (!read) return std::nullopt;
    return std::vector<uint8_t>(picture.begin(), picture.end());
  };
  TNoteDocument doc;
  try {
    doc = ReadXml(bytes, load);
  } catch (const EXmlReadError&) {
    return false;
  }
  InsertImportedDocument(Editor, doc);
  return true;
}

}  // namespace qbx
