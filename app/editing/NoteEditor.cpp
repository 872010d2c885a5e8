// NoteEditor: the editor widget over its text document and styles tables.
#include "app/editing/NoteEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <limits>

#include "app/editing/HtmlImport.h"
#include "app/editing/NoteColors.h"
#include "app/editing/NoteInsert.h"
#include "app/editing/PasteRules.h"
#include "app/editing/NoteStream.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/TabLeaders.h"

namespace qbx {

// Holds one note in a QTextEdit and turns it back into a note document. Resetting and stream
// loading both end in LoadDocument, which copies the styles tables and background into fields,
// fills the QTextDocument and then clears the undo history, the modified flag and the soft page
// breaks. SaveDocument reads the text back against the same tables and adds the background from
// the fields. Pasted and dropped data go through insertFromMimeData, where OnPaste may take over
// from the fixed order of PasteDefault. Painting lays tab leaders and page break marks over the
// text.
TNoteEditor::TNoteEditor(QWidget* Parent) : QTextEdit(Parent) {
  setAcceptRichText(false);  // pasting goes through the program's own rules
  // Later loads refill this same QTextDocument instead of replacing it, so the connection made
  // next to document() keeps working for them.
  ResetEditor(TEditorDefaults{});
  // Any change of the text or its formats moves the lines: the soft page
  // breaks of the last print layout no longer hold.
  connect(document(), &QTextDocument::contentsChange, this, [this](int, int, int) { ClearSoftPageBreaks(); });
}

void TNoteEditor::ResetEditor(const TEditorDefaults& Defaults) {
  LoadDocument(DefaultNoteDocument(Defaults));
}

void TNoteEditor::EnableEditor(bool On, bool ReadOnlyMode) {
  setVisible(On);
  // Input is allowed in one of the four cases, On true with ReadOnlyMode false. A hidden editor is
  // therefore also read-only, and insertFromMimeData and DroppedFiles refuse data for it.
  setReadOnly(!(On && !ReadOnlyMode));
}

void TNoteEditor::LoadDocument(const TNoteDocument& Doc) {
  FStyles = Doc.Styles;
  FBackColor = Doc.BackColor;
  FBackground = Doc.Background;
  FBackgroundStyle = Doc.BackgroundStyle;
  // Must come before the text is built: BuildTextDocument is handed palette(), which this call has
  // just changed.
  ShowBackground();
  BuildTextDocument(Doc, *document(), palette());
  // With three loaded pictures, numbered 0 to 2, the next AddPicture makes "qbxpic:3" and cannot
  // replace a loaded one.
  FNextPicture = Doc.Pictures.size();
  QTextCursor start(document());
  setTextCursor(start);
  // New text at the start takes the first run's look.
  setCurrentCharFormat(start.charFormat());
  // Without this, undo could step back through the building of the document.
  document()->clearUndoRedoStacks();
  document()->setModified(false);
  ClearSoftPageBreaks();
}

TNoteDocument TNoteEditor::SaveDocument(bool DropUnused) const {
  // Styles that the reader has to add go into the returned copy; FStyles stays as it is, so saving
  // can be repeated without side effects.
  TNoteDocument doc = ReadTextDocument(*document(), FStyles, FBackColor);
  doc.Background = FBackground;
  doc.BackgroundStyle = FBackgroundStyle;
  if (DropUnused) DropUnusedStyles(doc);
  return doc;
}

void TNoteEditor::LoadFromStream(const std::vector<uint8_t>& Bytes, const TEditorDefaults& Defaults) {
  // The stream is read completely before LoadDocument starts, so an exception leaves the fields
  // and the shown text untouched.
  LoadDocument(ReadNoteStream(Bytes, Defaults));
}

std::vector<uint8_t> TNoteEditor::SaveToStream(bool DropUnused) const {
  return WriteNoteStream(SaveDocument(DropUnused));
}

bool TNoteEditor::Modified() const { return document()->isModified(); }
void TNoteEditor::SetModified(bool On) { document()->setModified(On); }

void TNoteEditor::SetBackColor(int32_t Color) {
  // The colour lives in this field and in the palette, not in the QTextDocument, so the editor's
  // undo does not cover it.
  FBackColor = Color;
  ShowBackground();
}

void TNoteEditor::SetBackground(TNotePicture Picture, TBackgroundStyle Style) {
  FBackground = std::move(Picture);
  FBackgroundStyle = Style;
  ShowBackground();
}

void TNoteEditor::ShowBackground() {
  QPalette p = palette();
  QColor c = ResolveColor(FBackColor, p);
  // The fallback asks the application's palette, not p: p is this widget's own and its Base may
  // still hold the colour or tile of the previous note.
  if (!c.isValid()) c = QPalette().color(QPalette::Base);
  QBrush brush(c);
  if (FBackgroundStyle == TBackgroundStyle::Tiled && HasBackgroundPicture()) {
    QImage picture;
    const std::vector<uint8_t>& bytes = FBackground.Bytes;
    // loadFromData takes an int length, so larger data is turned away before the cast could change
    // its size. When this test or the decoding fails, brush stays the plain colour.
    if (bytes.size() <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
        picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) {
      // Transparent parts of the picture show the colour.
      QImage tile(picture.size(), QImage::Format_ARGB32_Premultiplied);
      // A new QImage has undefined pixels, so the fill has to come before the picture is drawn
      // over it.
      tile.fill(c);
      QPainter painter(&tile);
      painter.drawImage(0, 0, picture);
      // The painter must let go of the tile before the brush takes it.
      painter.end();
      brush = QBrush(tile);
    }
  }
  // The viewport fills itself with this brush from its own top left corner,
  // so the tiles stand still while the text scrolls over them.
  p.setBrush(QPalette::Base, brush);
  setPalette(p);
  // Emitted on each call, even when a load brings the same background as before, so a listener
  // cannot take it as proof of a difference.
  emit BackgroundChanged();
}

QString TNoteEditor::AddPicture(const TNotePicture& Picture) {
  // The counter only grows between loads, so a name is not given out again even if its image has
  // been deleted from the text.
  QString name = QStringLiteral("qbxpic:") + QString::number(FNextPicture++);
  document()->addResource(QTextDocument::ImageResource, QUrl(name),
                          QByteArray(reinterpret_cast<const char*>(Picture.Bytes.data()),
                                     static_cast<qsizetype>(Picture.Bytes.size())));
  return name;
}

// The caller owns the returned object. Without a selection it is returned with no formats in it.
QMimeData* TNoteEditor::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  const QTextCursor caret = textCursor();
  if (!caret.hasSelection()) return data;
  const QTextDocumentFragment selection = caret.selection();
  data->setText(selection.toPlainText());
  // The selection as a note document: its pictures come along from this
  // document's resources.
  TScratchDocument scratch;
  // The fragment brings text and formats, but an image format only names its picture. The loop
  // below fetches each named resource, so that the scratch document can be read by itself.
  QTextCursor(&scratch).insertFragment(selection);
  for (QTextBlock b = scratch.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (!f.isImageFormat()) continue;
      const QUrl name(f.toImageFormat().name());
      scratch.addResource(QTextDocument::ImageResource, name, document()->resource(QTextDocument::ImageResource, name));
    }
  // The formats carry numbers into FStyles, so the copy is read against those tables first; only
  // then are the unused styles dropped and the rest renumbered.
  TNoteDocument doc = ReadTextDocument(scratch, FStyles, FBackColor);
  DropUnusedStyles(doc);
  const std::vector<uint8_t> bytes = WriteNoteStream(doc);
  data->setData(CF_RVF, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  return data;
}

// Looks only at which formats are offered, not at whether their bytes can be read, so true does
// not promise that a paste will insert something.
bool TNoteEditor::canInsertFromMimeData(const QMimeData* Source) const {
  return Source && (Source->hasFormat(CF_RVF) || Source->hasFormat(CF_RTF) || Source->hasFormat(CF_METAFILEPICT) ||
                    Source->hasFormat(CF_ENHMETAFILE) || Source->hasImage() || Source->hasText() || Source->hasHtml());
}

void TNoteEditor::insertFromMimeData(const QMimeData* Source) {
  if (!Source || isReadOnly()) return;
  bool doDefault = true;
  // Qt sends drops through this method too. FDropping keeps them away from OnPaste, so that
  // handler sees pastes alone; with no handler set, doDefault stays true.
  if (OnPaste && !FDropping) OnPaste(*Source, doDefault);
  if (doDefault) PasteDefault(*Source);
}

bool TNoteEditor::PasteOwnFormat(const QMimeData& Data) {
  if (!Data.hasFormat(CF_RVF)) return false;
  const QByteArray bytes = Data.data(CF_RVF);
  try {
    // Reading finishes before inserting begins, so bytes the reader refuses insert nothing, and
    // the false lets PasteDefault go on to RTF.
    InsertNoteDocument(*this, ReadNoteStream(std::vector<uint8_t>(bytes.begin(), bytes.end()), TEditorDefaults{}));
  } catch (const ENoteStreamError&) {
    return false;
  }
  return true;
}

bool TNoteEditor::PasteRtf(const QMimeData& Data) {
  if (!Data.hasFormat(CF_RTF)) return false;
  const QByteArray bytes = Data.data(CF_RTF);
  // The view points into bytes, which is a named local so that it outlives the call.
  return InsertRtf(*this, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), TEditorDefaults{});
}

bool TNoteEditor::PasteMetafile(const QMimeData& Data) {
  for (const char* format : {CF_METAFILEPICT, CF_ENHMETAFILE}) {
    if (!Data.hasFormat(format)) continue;
    const std::optional<TNotePicture> picture = PictureFromBytes(Data.data(format));
    // An unreadable first format moves on to the second instead of ending the search. Data that
    // decodes as some other picture kind is passed over as well.
    if (!picture || (picture->Format != "WMF" && picture->Format != "EMF")) continue;
    InsertPicture(*this, *picture, QTextCharFormat::AlignBaseline, QString());
    return true;
  }
  return false;
}

// The first step that succeeds ends the paste, so the order runs from richest to plainest. A copy
// made by this editor offers both its own format and plain text; testing text first would lose its
// styles and pictures.
void TNoteEditor::PasteDefault(const QMimeData& Data) {
  if (PasteOwnFormat(Data)) return;
  if (PasteRtf(Data)) return;
  if (PasteMetafile(Data)) return;
  if (Data.hasImage()) {
    const QImage image = qvariant_cast<QImage>(Data.imageData());
    // An image that is announced but arrives null falls through to the text.
    if (!image.isNull()) {
      const TNotePicture picture = ImagePicture(image, "BMP");
      InsertPicture(*this, picture, QTextCharFormat::AlignBaseline, QString());
      return;
    }
  }
  if (Data.hasText()) InsertText(*this, Data.text());
}

QStringList TNoteEditor::DroppedFiles(const QMimeData* Data) const {
  QStringList files;
  if (!Data || !Data->hasUrls() || !OnDropFiles || isReadOnly()) return files;
  for (const QUrl& url : Data->urls()) {
    // All or nothing: two local files and one web address give an empty list, and the drop is then
    // left to QTextEdit. The enter, move and drop handlers share this method, so they judge the
    // same data alike.
    if (!url.isLocalFile()) return {};
    files << url.toLocalFile();
  }
  return files;
}

void TNoteEditor::dragEnterEvent(QDragEnterEvent* Event) {
  if (!DroppedFiles(Event->mimeData()).isEmpty()) {
    Event->acceptProposedAction();
    return;
  }
  QTextEdit::dragEnterEvent(Event);
}

void TNoteEditor::dragMoveEvent(QDragMoveEvent* Event) {
  if (!DroppedFiles(Event->mimeData()).isEmpty()) {
    Event->acceptProposedAction();
    return;
  }
  QTextEdit::dragMoveEvent(Event);
}

void TNoteEditor::dropEvent(QDropEvent* Event) {
  const QStringList files = DroppedFiles(Event->mimeData());
  if (!files.isEmpty()) {
    setTextCursor(cursorForPosition(Event->position().toPoint()));
    if (OnDropFiles(files)) Event->acceptProposedAction();
    else Event->ignore();
    return;
  }
  // The base class calls insertFromMimeData during this call, so the flag has to be set around it.
  FDropping = true;
  QTextEdit::dropEvent(Event);
  FDropping = false;
}

// Overwrite mode is off only during the base call: typing x before "abc" gives "xabc" even if the
// user's mode would give "xbc".
void TNoteEditor::TypeKey(QKeyEvent& Key) {
  const bool overwrite = overwriteMode();
  setOverwriteMode(false);
  QTextEdit::keyPressEvent(&Key);
  setOverwriteMode(overwrite);
}

void TNoteEditor::keyPressEvent(QKeyEvent* Event) {
  // Shift and Ctrl are excluded because Shift+Enter makes a line break inside the paragraph, not a
  // new paragraph.
  const bool enter = (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
                     !(Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
  const QTextBlock before = textCursor().block();
  QTextEdit::keyPressEvent(Event);
  if (!enter) return;
  QTextCursor c = textCursor();
  // A caret still in the same block means nothing was split, as in a read-only editor, so no
  // format may be touched.
  if (c.block() == before || !(c.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) return;
  // The split keeps the break on the paragraph above; this one follows it
  // on the same page.
  QTextBlockFormat f;
  f.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
  // Joins the format change to the split that Enter made, so one undo takes back both. The merge
  // sets just the break policy and keeps the paragraph's other properties.
  c.joinPreviousEditBlock();
  c.mergeBlockFormat(f);
  c.endEditBlock();
}

void TNoteEditor::paintEvent(QPaintEvent* Event) {
  QTextEdit::paintEvent(Event);
  QPainter painter(viewport());
  {
    // Tab leaders over the text, in the document's coordinates.
    const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.save();
    painter.translate(-scrolled);
    // With the scroll bar at 450, document height 500 is painted at 50. The exposed rectangle is
    // shifted the opposite way, so that both are in document coordinates.
    DrawTabLeaders(painter, *document(), QRectF(Event->rect()).translated(scrolled), palette().color(QPalette::Text));
    painter.restore();
  }
  QPen pen(palette().color(QPalette::Mid), 1, Qt::DashLine);
  painter.setPen(pen);
  const QAbstractTextDocumentLayout* layout = document()->documentLayout();
  const int dy = verticalScrollBar()->value();
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    if (!(b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) continue;
    const QRectF r = layout->blockBoundingRect(b);
    const int y = static_cast<int>(r.top()) - dy;
    if (y < -1 || y > viewport()->height()) continue;
    painter.drawLine(0, y, viewport()->width() - 1, y);
  }
  if (FSoftBreaks.empty()) return;
  QPen soft(palette().color(QPalette::Mid), 1, Qt::CustomDashLine);
  soft.setDashPattern({2, 3});  // shorter than a page break's dashes
  painter.setPen(soft);
  for (int32_t p : FSoftBreaks) {
    // A soft break inside a paragraph that has a page break still gets its mark: for a paragraph
    // starting at 100, position 100 is skipped and 180 is drawn.
    const QTextBlock b = document()->findBlock(p);
    // A page break's own mark stands there already.
    if (b.position() == p && (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) continue;
    const int y = SoftPageBreakY(p);
    // The -1 for an unknown position passes this test, but its line falls just above the viewport
    // and is not seen.
    if (y < -1 || y > viewport()->height()) continue;
    painter.drawLine(0, y, viewport()->width() - 1, y);
  }
}

void TNoteEditor::AssignSoftPageBreaks(std::vector<int32_t> PageStarts) {
  // The first page's start is the top of the text: no mark.
  const int32_t last = document()->characterCount() - 1;
  std::erase_if(PageStarts, [last](int32_t P) { return P <= 0 || P > last; });
  FSoftBreaks = std::move(PageStarts);
  viewport()->update();
}

void TNoteEditor::ClearSoftPageBreaks() {
  // This runs on each contents change, so the early return spares a repaint per keystroke when
  // there are no marks.
  if (FSoftBreaks.empty()) return;
  FSoftBreaks.clear();
  viewport()->update();
}

int TNoteEditor::SoftPageBreakY(int32_t Position) const {
  if (Position < 0 || Position >= document()->characterCount()) return -1;
  const QTextBlock b = document()->findBlock(Position);
  const QTextLayout* lines = b.layout();
  if (!b.isValid() || !lines) return -1;
  double y = document()->documentLayout()->blockBoundingRect(b).top();
  const QTextLine line = lines->lineForTextPosition(Position - b.position());
  if (line.isValid()) y += line.y();
  return static_cast<int>(y) - verticalScrollBar()->value();
}

int32_t TNoteEditor::CaretPosition() const { return textCursor().position(); }

void TNoteEditor::SetCaretPosition(int32_t Position) {
  QTextCursor c(document());
  int last = std::max(0, document()->characterCount() - 1);
  // In "abcd", 99 becomes 4 and -5 becomes 0. The fresh cursor has no anchor elsewhere, so any
  // selection is dropped.
  c.setPosition(std::clamp(Position, 0, last));
  setTextCursor(c);
}

int32_t TNoteEditor::ScrollPosition() const { return verticalScrollBar()->value(); }

void TNoteEditor::SetScrollPosition(int32_t Pixels) {
  // The scroll range follows the layout, which the document makes lazily.
  (void)document()->documentLayout()->documentSize();
  // A scroll bar cuts values to its range, so right after a load 450 could be cut to an outdated
  // maximum if the layout were not finished first.
  verticalScrollBar()->setValue(Pixels);
}

}  // namespace qbx
