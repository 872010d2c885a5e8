// NoteEditor: the rich-text editor of the main window (RichViewEdit1). It
// shows the document of one note in a QTextEdit and keeps that document's
// styles tables, the numbered text, paragraph and list styles its formats
// refer to (NoteTextDocument). It loads and saves a note's document as the
// note document stream (NoteStream), reports whether the user changed it, and
// sets and reads the caret as a linear position in the whole document (table
// cells included) and the scroll position in pixels.
#pragma once

#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/editing/NoteDocument.h"

namespace qbx {

class TNoteEditor : public QTextEdit {
  Q_OBJECT
public:
  explicit TNoteEditor(QWidget* Parent = nullptr);

  // The styles tables of the document shown; formatting commands find or
  // append their styles here.
  TNoteStyles& Styles() { return FStyles; }
  const TNoteStyles& Styles() const { return FStyles; }

  // An empty document with the default look: the styles tables cleared to
  // one text style (font, size and colour of Defaults) and one paragraph
  // style, no list styles, the editor's colour from Defaults, margins of 3;
  // the caret takes text style 0.
  void ResetEditor(const TEditorDefaults& Defaults);

  // Shows the editor for a loaded note (On) or hides it; it takes input only
  // when shown and the base is writable. Whether it is shown is the record
  // that a note is loaded.
  void EnableEditor(bool On, bool ReadOnlyMode);
  bool NoteShown() const { return !isHidden(); }

  // Replaces the document shown; the modified flag is cleared.
  void LoadDocument(const TNoteDocument& Doc);
  // The document shown, in its styles tables; with DropUnused the styles
  // that nothing uses are left out and the rest renumbered (the tables kept
  // by the editor do not change).
  TNoteDocument SaveDocument(bool DropUnused) const;

  // A stored document: an empty Bytes is the default document of Defaults.
  // Raises ENoteStreamError for bytes that are not a whole stream of a known
  // version; the editor then keeps what it showed.
  void LoadFromStream(const std::vector<uint8_t>& Bytes, const TEditorDefaults& Defaults);
  std::vector<uint8_t> SaveToStream(bool DropUnused) const;

  bool Modified() const;
  void SetModified(bool On);

  // The editor's colour (a colour number; clNone for the window's).
  int32_t BackColor() const { return FBackColor; }
  void SetBackColor(int32_t Color);

  // The editor's background picture (empty for none) and its style: a
  // tiled picture covers the visible area and stays put while the text
  // scrolls; a picture of style None, or one that does not decode, is kept
  // but not shown, the colour showing instead.
  const TNotePicture& BackgroundPicture() const { return FBackground; }
  TBackgroundStyle BackgroundStyle() const { return FBackgroundStyle; }
  bool HasBackgroundPicture() const { return !FBackground.Bytes.empty(); }
  void SetBackground(TNotePicture Picture, TBackgroundStyle Style);

  // Adds Picture to the document's resources under a name no image of the
  // document uses yet, and returns that name for an image format.
  QString AddPicture(const TNotePicture& Picture);

  // The paste event: decides how the clipboard's Data is pasted; leaving
  // DoDefault set lets the editor paste by its own rules (PasteDefault).
  std::function<void(const QMimeData& Data, bool& DoDefault)> OnPaste;
  // Local files dropped onto the editor, the caret moved to the drop point
  // first; true when the drop was carried out.
  std::function<bool(const QStringList& Files)> OnDropFiles;
  // The editor's own rules: its own format (a note document stream), RTF,
  // a metafile picture, a bitmap, then text.
  void PasteDefault(const QMimeData& Data);
  // The paste of a metafile picture, kept as the metafile it is; false when
  // Data holds none that reads.
  bool PasteMetafile(const QMimeData& Data);
  // The paste of its own format; false when Data holds none that reads.
  bool PasteOwnFormat(const QMimeData& Data);
  // The paste of RTF; false when Data holds none.
  bool PasteRtf(const QMimeData& Data);

  int32_t CaretPosition() const;
  void SetCaretPosition(int32_t Position);
  int32_t ScrollPosition() const;
  void SetScrollPosition(int32_t Pixels);

  // Marks where each printed page begins (PageStarts: positions in the
  // document, as the print layout gives them, the first page's first) with
  // a thin dashed line above the line of the editor's own layout that holds
  // the position. The marks hold until the document changes or another is
  // loaded: they are of the layout they came from. A page that begins at a
  // page break shows that break's mark alone.
  void AssignSoftPageBreaks(std::vector<int32_t> PageStarts);
  void ClearSoftPageBreaks();
  const std::vector<int32_t>& SoftPageBreaks() const { return FSoftBreaks; }
  // Where the mark of a soft page break at Position is drawn: the top of
  // its line in the viewport's coordinates; -1 when the position is not in
  // the document.
  int SoftPageBreakY(int32_t Position) const;

  // Types Key as the editor does in insert mode, whatever its overwrite
  // mode: the program's own overwrite rules have chosen what it replaces.
  void TypeKey(QKeyEvent& Key);

signals:
  // The colour or the picture of the background changed: set by a command
  // or by a loaded document.
  void BackgroundChanged();

protected:
  // A paragraph that begins a printed page shows a dashed line above it,
  // and each soft page break one in shorter dashes.
  void paintEvent(QPaintEvent* Event) override;
  // A new paragraph made by Enter never takes the page break of the one it
  // was split from.
  void keyPressEvent(QKeyEvent* Event) override;
  // A copy carries the editor's own format and plain text.
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* Source) const override;
  void insertFromMimeData(const QMimeData* Source) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  // The local files of a drop that OnDropFiles takes; empty otherwise.
  QStringList DroppedFiles(const QMimeData* Data) const;

  // Shows the colour and, when tiled, the picture.
  void ShowBackground();

  bool FDropping = false;  // text dragged within or into the editor is dropped
  TNoteStyles FStyles;
  int32_t FBackColor = clNone;
  TNotePicture FBackground;
  TBackgroundStyle FBackgroundStyle = TBackgroundStyle::None;
  // The soft page breaks: where printed pages 2 and on begin.
  std::vector<int32_t> FSoftBreaks;
  // The number of the next picture resource; the loaded ones are 0 .. n-1.
  size_t FNextPicture = 0;
};

}  // namespace qbx
