// EditorFormatting: conversions over the editor's runs, the caret's line and
// column, change case and the formatting controls.
#include "app/editing/EditorFormatting.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

#include <map>
#include <vector>

#include "app/editing/FontPreview.h"
#include "app/editing/NoteColors.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteTextDocument.h"

namespace qbx {

// Gives a run's format the look of style StyleNo. StyleNo indexes the table unchecked, so callers
// pass a number already tested against its size.
QTextCharFormat Restyled(QTextCharFormat Format, TNoteEditor& Editor, int32_t StyleNo) {
  const TTextStyle& style = Editor.Styles().TextStyles[static_cast<size_t>(StyleNo)];
  // The look's optional properties go first, so that none outlives the change.
  Format.clearProperty(QTextFormat::ForegroundBrush);
  Format.clearProperty(QTextFormat::BackgroundBrush);
  Format.clearProperty(QTextFormat::TextVerticalAlignment);
  // Merging overwrites only the properties that the style's format sets, so whatever else the run
  // carried stays. That is also why the optional ones had to be cleared first.
  Format.merge(TextStyleFormat(style, StyleNo, Editor.palette()));
  return Format;
}

// Cuts the range from From up to but not including To into runs of one format, each within one
// paragraph. An empty range gives no pieces. Paragraph breaks belong to no piece, so positions may
// jump between two neighbours.
std::vector<TTextPiece> TextPiecesOf(const QTextDocument& Doc, int From, int To) {
  std::vector<TTextPiece> out;
  for (QTextBlock b = Doc.findBlock(From); b.isValid() && b.position() < To; b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      QTextFragment f = it.fragment();
      if (!f.isValid()) continue;
      // Clips the run to the range. With From 3 and To 8, a run at 0 of length 5 gives the piece 3
      // to 5, and a run at 8 gives an empty piece, which is dropped.
      int s = std::max(From, f.position()), e = std::min(To, f.position() + f.length());
      if (s < e) out.push_back(TTextPiece{s, e, f.charFormat()});
    }
  }
  return out;
}

// Maps the text style of each selected run through Convert, or, without a selection, that of the
// format used for the next typed text. Convert takes a style number and returns the one to use in
// its place.
void ApplyStyleConversion(TNoteEditor& Editor, const std::function<int32_t(int32_t)>& Convert) {
  TNoteStyles& styles = Editor.Styles();
  std::map<int32_t, int32_t> converted;  // each number converts once
  auto convert = [&](const QTextCharFormat& f) {
    int32_t old = TextStyleNoOf(f, styles);
    auto it = converted.find(old);
    if (it != converted.end()) return it->second;
    int32_t n = Convert(old);
    // The size is read after Convert has run, so the number of a style that it appended is
    // accepted. A number outside the table keeps the old style.
    if (n < 0 || static_cast<size_t>(n) >= styles.TextStyles.size()) n = old;
    converted.emplace(old, n);
    return n;
  };
  QTextCursor cursor = Editor.textCursor();
  if (!cursor.hasSelection()) {
    QTextCharFormat f = Editor.currentCharFormat();
    // convert finishes before Restyled looks up the style, so a table that grew meanwhile is read
    // as it now stands. The same order holds for the runs below.
    Editor.setCurrentCharFormat(Restyled(f, Editor, convert(f)));
    return;
  }
  // The runs are collected before any is changed, because setting formats splits and joins the
  // fragments being walked. Their positions stay valid, as no text is added or removed.
  std::vector<TTextPiece> pieces = TextPiecesOf(*Editor.document(), cursor.selectionStart(), cursor.selectionEnd());
  QTextCursor edit(Editor.document());
  // The edit block makes the whole conversion a single undo step.
  edit.beginEditBlock();
  for (const TTextPiece& p : pieces) {
    int32_t n = convert(p.Format);
    edit.setPosition(p.Start);
    edit.setPosition(p.End, QTextCursor::KeepAnchor);
    // setCharFormat replaces the run's entire format, which is why the new one is built from the
    // run's own and not from the style alone.
    edit.setCharFormat(Restyled(p.Format, Editor, n));
  }
  edit.endEditBlock();
}

// Does for paragraphs what ApplyStyleConversion does for runs. Without a selection its start and
// end are both the caret, so the caret's paragraph is converted.
void ApplyParaStyleConversion(TNoteEditor& Editor, const std::function<int32_t(int32_t)>& Convert) {
  TNoteStyles& styles = Editor.Styles();
  QTextCursor cursor = Editor.textCursor();
  QTextDocument& doc = *Editor.document();
  // The paragraph that holds the selection's end is included, also when the end stands right at
  // its start.
  QTextBlock last = doc.findBlock(cursor.selectionEnd());
  std::map<int32_t, int32_t> converted;
  QTextCursor edit(&doc);
  edit.beginEditBlock();
  for (QTextBlock b = doc.findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
    QTextBlockFormat f = b.blockFormat();
    int32_t old = ParaStyleNoOf(f, styles);
    auto it = converted.find(old);
    int32_t n = it != converted.end() ? it->second : Convert(old);
    if (n < 0 || static_cast<size_t>(n) >= styles.ParaStyles.size()) n = old;
    // emplace does nothing for a number already in the map, so this line serves both the first
    // paragraph of a style and later ones.
    converted.emplace(old, n);
    // A style without a background or tab stops leaves none of the old.
    f.clearProperty(QTextFormat::BackgroundBrush);
    f.clearProperty(QTextFormat::TabPositions);
    f.clearProperty(kTabLeadersProperty);
    f.merge(ParaStyleFormat(styles.ParaStyles[static_cast<size_t>(n)], n, Editor.palette()));
    edit.setPosition(b.position());
    edit.setBlockFormat(f);
    // Tested after the paragraph has been changed, so that the last one is converted too.
    if (b == last) break;
  }
  edit.endEditBlock();
}

// The first paragraph decides for the whole range: its list style, or -1 when it is in no list,
// goes to Convert. A result of -1 takes the paragraphs out of their lists, and another valid
// number puts them into one new list. An unchanged or invalid number leaves the document as it is,
// with no undo step.
void ApplyListConversion(TNoteEditor& Editor, const std::function<int32_t(int32_t)>& Convert) {
  TNoteStyles& styles = Editor.Styles();
  QTextCursor cursor = Editor.textCursor();
  QTextDocument& doc = *Editor.document();
  QTextBlock first = doc.findBlock(cursor.selectionStart()), last = doc.findBlock(cursor.selectionEnd());
  if (!first.isValid()) return;
  int32_t old = -1;
  if (QTextList* list = first.textList()) {
    old = ListStyleNoOf(list->format(), styles);  // a list no conversion made gets its number here
  }
  int32_t n = Convert(old);
  if (n == old || n < -1 || n >= static_cast<int32_t>(styles.ListStyles.size())) return;
  QTextCursor edit(&doc);
  edit.beginEditBlock();
  if (n == -1) {
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
      // QTextList::remove adds the list's indent to the paragraph's own, which the reset below
      // undoes. The block format must be read after this call, since a copy taken before would
      // still name the list and put the paragraph back into it.
      if (QTextList* list = b.textList()) list->remove(b);
      // Leaving a list keeps no indent of it: the paragraph's own style holds.
      QTextBlockFormat f = b.blockFormat();
      f.setIndent(0);
      edit.setPosition(b.position());
      edit.setBlockFormat(f);
      if (b == last) break;
    }
  } else {
    edit.setPosition(first.position());
    // Reaching the start of the last paragraph is enough, because createList takes in each
    // paragraph that the selection touches.
    edit.setPosition(last.position(), QTextCursor::KeepAnchor);
    edit.createList(ListStyleFormat(styles.ListStyles[static_cast<size_t>(n)], n));
  }
  edit.endEditBlock();
}

// Reads the format for the next typed character, so a style chosen without a selection counts
// before anything is typed in it.
int32_t CurrentTextStyleNo(TNoteEditor& Editor) { return TextStyleNoOf(Editor.currentCharFormat(), Editor.Styles()); }

TCaretLine CaretLineInfo(const QTextEdit& Editor) {
  const QTextDocument& doc = *Editor.document();
  (void)doc.documentLayout()->documentSize();  // lays out every block
  QTextCursor caret = Editor.textCursor();
  TCaretLine info;
  int32_t count = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QTextLayout* layout = b.layout();
    // A paragraph without laid-out lines still counts as one, so the lines after it keep their
    // numbers.
    int lines = layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    if (b == caret.block()) {
      int inBlock = caret.positionInBlock();
      int line = 0, start = 0;
      if (layout && layout->lineCount() > 0) {
        QTextLine l = layout->lineForTextPosition(inBlock);
        if (l.isValid()) {
          line = l.lineNumber();
          start = l.textStart();
        }
      }
      // At this point count holds the lines of the paragraphs before the caret's. The column runs
      // from the start of the wrapped line, not of the paragraph.
      info.Line = count + line + 1;
      info.Column = inBlock - start + 1;
    }
    count += lines;
  }
  info.LineCount = std::max(count, 1);
  return info;
}

// Fills the first "%d" with the line and the second with the count. Plain replacement, unlike
// printf formatting, copes with a text that has fewer placeholders: with one only the line is
// shown, with none the text comes back unchanged.
QString LineStatusText(const QString& Format, int32_t Line, int32_t LineCount) {
  QString out = Format;
  int at = out.indexOf(QLatin1String("%d"));
  if (at >= 0) {
    QString n = QString::number(Line);
    out.replace(at, 2, n);
    // The search goes on behind the inserted number, so the second placeholder is found wherever
    // the first one's digits end.
    at = out.indexOf(QLatin1String("%d"), at + n.size());
    if (at >= 0) out.replace(at, 2, QString::number(LineCount));
  }
  return out;
}

QString ColumnStatusText(const QString& Column, int32_t Number) { return Column + ' ' + QString::number(Number); }

// Changes the case of the selection and returns whether any character changed. For "hello wORLD",
// Tag 1 gives "hello world", 2 "HELLO WORLD", 3 "Hello World" and 4 "Hello world".
bool ChangeCase(QTextEdit& Editor, int Tag) {
  QTextCursor sel = Editor.textCursor();
  if (!sel.hasSelection() || Tag < 1 || Tag > 4) return false;
  int from = sel.selectionStart(), to = sel.selectionEnd();
  bool anchorFirst = sel.anchor() <= sel.position();
  QTextDocument& doc = *Editor.document();
  // The text of the whole range, so that word starts see their neighbours.
  QTextCursor range(&doc);
  range.setPosition(from);
  range.setPosition(to, QTextCursor::KeepAnchor);
  // selectedText gives one character for each document position, with a paragraph separator for a
  // break, so index i here is position from + i. QChar's case functions map one character to one,
  // which keeps this true for the changed text.
  QString text = range.selectedText();
  QString changed = text;
  bool wordStart = true, first = true;
  for (qsizetype i = 0; i < changed.size(); ++i) {
    QChar c = changed[i];
    // Embedded objects and paragraph breaks are left alone and start a new word. They do not reset
    // first, so Tag 4 gives one capital to the whole selection, not one to each paragraph.
    if (c == QChar::ObjectReplacementCharacter || c == QChar::ParagraphSeparator) {
      wordStart = true;
      continue;
    }
    switch (Tag) {
      case 1: changed[i] = c.toLower(); break;
      case 2: changed[i] = c.toUpper(); break;
      case 3: changed[i] = wordStart ? c.toUpper() : c.toLower(); break;
      case 4: changed[i] = first && c.isLetter() ? c.toUpper() : c.toLower(); break;
    }
    if (c.isLetter()) first = false;
    wordStart = !c.isLetterOrNumber();
  }
  if (changed == text) return false;
  // Character by character, so that each run keeps its format.
  QTextCursor edit(&doc);
  edit.beginEditBlock();
  for (qsizetype i = 0; i < changed.size(); ++i) {
    if (changed[i] == text[i]) continue;
    edit.setPosition(from + static_cast<int>(i));
    edit.setPosition(from + static_cast<int>(i) + 1, QTextCursor::KeepAnchor);
    // charFormat describes the character before the cursor's position, which here is the selected
    // one. Each insertion replaces one character by one, so later positions do not shift.
    QTextCharFormat f = edit.charFormat();
    edit.insertText(QString(changed[i]), f);
  }
  edit.endEditBlock();
  // The edits can disturb the user's selection, so it is set again, with anchor and caret at the
  // ends they had before.
  QTextCursor keep(&doc);
  keep.setPosition(anchorFirst ? from : to);
  keep.setPosition(anchorFirst ? to : from, QTextCursor::KeepAnchor);
  Editor.setTextCursor(keep);
  return true;
}

// ---- controls ----

TFormatControls::TFormatControls(TNoteEditor& Editor, QWidget* Parent)
    : QObject(&Editor), FEditor(Editor), FStylesCombo(new QComboBox(Parent)),
      FFontNameCombo(new QFontComboBox(Parent)), FFontSizeCombo(new QComboBox(Parent)) {
  FStylesCombo->setObjectName("StylesCombo");
  FFontNameCombo->setObjectName("FontNameCombo");
  FFontSizeCombo->setObjectName("FontSizeCombo");
  FFontSizeCombo->setEditable(true);
  // A typed size is applied to the text but does not become a new entry of the list.
  FFontSizeCombo->setInsertPolicy(QComboBox::NoInsert);
  for (int32_t s : kFontSizes) FFontSizeCombo->addItem(QString::number(s));
  FFontSizeCombo->setEditText("8");
  FSizeEdit = FFontSizeCombo->lineEdit();
  FSizeEdit->installEventFilter(this);
  // The styles are filled in before the signals are connected, so building the box applies nothing
  // to the note.
  FillStyles();
  connect(FStylesCombo, &QComboBox::currentIndexChanged, this, [this] { StylesComboChange(); });
  connect(FFontNameCombo, &QFontComboBox::currentFontChanged, this, [this] { FontNameComboChange(); });
  connect(FFontSizeCombo, &QComboBox::activated, this, [this](int Index) {
    FFontSizeCombo->setEditText(FFontSizeCombo->itemText(Index));
    FontSizeComboExit();
  });
  // Fires on Enter and when the box loses the focus, so leaving it applies the size as well.
  connect(FFontSizeCombo->lineEdit(), &QLineEdit::editingFinished, this, [this] { FontSizeComboExit(); });
  connect(&FEditor, &QTextEdit::currentCharFormatChanged, this, [this] { CurTextStyleChanged(); });
}

void TFormatControls::SetFontPreview(bool On) {
  QAbstractItemDelegate* old = FFontNameCombo->itemDelegate();
  if (On)
    FFontNameCombo->setItemDelegate(new TFontPreviewDelegate([this] { return FontPreviewText(FEditor); }, FFontNameCombo));
  else
    FFontNameCombo->setItemDelegate(new QStyledItemDelegate(FFontNameCombo));
  // The old delegate is deleted only if the box is its parent; one owned elsewhere is left to its
  // owner. deleteLater waits until control is back in the event loop, in case the delegate is
  // still in use.
  if (old && old->parent() == FFontNameCombo) old->deleteLater();
}

// Rebuilds the box: entry 0 is the plain look, and user style i is entry i + 1. Clearing and
// refilling change the current index, so the flag keeps StylesComboChange from converting the
// selection. The flag's former value is put back, so a call during another update does not end
// that one's protection.
void TFormatControls::FillStyles() {
  bool was = UpdatingControls;
  UpdatingControls = true;
  int index = std::max(0, FStylesCombo->currentIndex());
  FStylesCombo->clear();
  const QPalette& pal = FStylesCombo->palette();
  auto addEntry = [&](const QString& name, const std::string& font, int32_t size, int32_t color, int32_t back,
                      int32_t bits) {
    FStylesCombo->addItem(name);
    int row = FStylesCombo->count() - 1;
    QFont f(QString::fromStdString(font == kAnyFont ? Settings.EditorFontName : font));
    f.setPointSize(std::clamp(size, 1, 72));  // the list's rows stay readable
    f.setBold(bits & fsBold);
    f.setItalic(bits & fsItalic);
    f.setUnderline(bits & fsUnderline);
    f.setStrikeOut(bits & fsStrikeOut);
    FStylesCombo->setItemData(row, f, Qt::FontRole);
    QColor text = ResolveColor(color, pal);
    if (text.isValid()) FStylesCombo->setItemData(row, text, Qt::ForegroundRole);
    QColor fill = ResolveColor(back, pal);
    if (fill.isValid()) FStylesCombo->setItemData(row, fill, Qt::BackgroundRole);
  };
  addEntry(NoStyleText, Settings.EditorFontName, Settings.EditorFontSize, Settings.DefTextColor, clNone, 0);
  for (const TUserStyle& u : Settings.UserStyles)
    addEntry(QString::fromStdString(u.Name), u.Font, u.Size, u.Color, u.BgColor, u.Style);
  // Keeps the selected row where it still exists. With index 5 and only 3 entries left, row 2 is
  // chosen.
  FStylesCombo->setCurrentIndex(std::min(index, FStylesCombo->count() - 1));
  UpdatingControls = was;
}

// Shows the style at the caret in the boxes and buttons. Setting the boxes emits the same signals
// as a user's choice, so UpdatingControls is held meanwhile; without it, moving the caret would
// restyle text. The guard drops the flag on each way out after this point.
void TFormatControls::CurTextStyleChanged() {
  if (FEditor.isHidden()) return;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } guard{UpdatingControls};
  UpdatingControls = true;
  int32_t no = CurrentTextStyleNo(FEditor);
  const TTextStyle& style = FEditor.Styles().TextStyles[static_cast<size_t>(no)];
  QString family = QString::fromStdString(style.FontName);
  int found = FFontNameCombo->findText(family);
  if (found >= 0) FFontNameCombo->setCurrentIndex(found);
  else FFontNameCombo->setCurrentIndex(-1);
  FFontSizeCombo->setEditText(QString::number(style.Size));
  Inputs.OverlineChecked = (style.Effects & rveOverline) != 0;
  const TFontItems& f = FontItems;
  auto check = [](QAction* A, bool On) {
    if (A) A->setChecked(On);
  };
  check(f.Overline, Inputs.OverlineChecked);
  check(f.Subscript, style.VShift == TVShift::Subscript);
  check(f.Superscript, style.VShift == TVShift::Superscript);
  check(f.Bold, style.FontStyle & fsBold);
  check(f.Italic, style.FontStyle & fsItalic);
  check(f.Underline, style.FontStyle & fsUnderline);
  check(f.StrikeOut, style.FontStyle & fsStrikeOut);
  // The buttons' states where there are buttons, else the style's own bits.
  FButtons = StyleButtons(style);
  if (f.Bold && f.Italic && f.Underline && f.StrikeOut)
    FButtons = (f.Bold->isChecked() ? fsBold : 0) | (f.Italic->isChecked() ? fsItalic : 0) |
               (f.Underline->isChecked() ? fsUnderline : 0) | (f.StrikeOut->isChecked() ? fsStrikeOut : 0);
  // Runs last, because the match depends on the button states set above. FMatched is a row of the
  // styles box.
  FMatched = MatchUserStyle(style, FButtons, Settings);
  FStylesCombo->setCurrentIndex(FMatched);
}

// The conversion reads its values from Inputs, so each handler below stores its value there before
// calling this.
void TFormatControls::ApplyConversion(int32_t UserData) {
  ApplyStyleConversion(FEditor, [&](int32_t StyleNo) {
    return ConvertTextStyle(FEditor.Styles(), StyleNo, UserData, Inputs, Settings);
  });
}

void TFormatControls::ApplyParaConversion(int32_t UserData) {
  ApplyParaStyleConversion(FEditor,
                           [&](int32_t StyleNo) { return ConvertParaStyle(FEditor.Styles(), StyleNo, UserData, Inputs); });
}

void TFormatControls::ApplyListConversion(int32_t UserData) {
  // The qualified name is needed: inside the class the member of the same name hides the free
  // function.
  qbx::ApplyListConversion(FEditor, [&](int32_t StyleNo) { return ConvertListStyle(FEditor.Styles(), StyleNo, UserData); });
}

void TFormatControls::StylesComboChange() {
  if (UpdatingControls) return;
  Inputs.StyleIndex = FStylesCombo->currentIndex();
  ApplyConversion(cvUserStyle);
}

// The index is set with the signal handler muted, and the handler is then called directly. The
// style is thus applied exactly once, even if Tag is already the current row and the box would
// emit nothing.
void TFormatControls::StylesClick(int Tag) {
  if (UpdatingControls || Tag < 0 || Tag >= FStylesCombo->count()) return;
  UpdatingControls = true;
  FStylesCombo->setCurrentIndex(Tag);
  UpdatingControls = false;
  StylesComboChange();
}

void TFormatControls::FontNameComboChange() {
  if (UpdatingControls) return;
  Inputs.FontName = FFontNameCombo->currentText().toStdString();
  ApplyConversion(cvFontName);
}

void TFormatControls::FontSizeComboExit() {
  Inputs.ChosenFontSize = FontSizeFromText(FFontSizeCombo->currentText().toStdString());
  // A text that yields 0 is taken as size 10.
  if (Inputs.ChosenFontSize == 0) Inputs.ChosenFontSize = 10;
  // The box shows the size applied, also when it was clamped.
  if (FFontSizeCombo->currentText() != QString::number(Inputs.ChosenFontSize))
    FFontSizeCombo->setEditText(QString::number(Inputs.ChosenFontSize));
  // During an update of the controls the size is still stored in Inputs, but the text is not
  // touched.
  if (!UpdatingControls) ApplyConversion(cvFontSize);
}

void TFormatControls::OverlineClick(bool Checked) {
  Inputs.OverlineChecked = Checked;
  ApplyConversion(cvOverline);
}

void TFormatControls::ToggleClick(int32_t UserData, bool Checked) {
  Inputs.Checked = Checked;
  ApplyConversion(UserData);
}

// Returning true swallows the key press before the size box sees it. Typing "5" passes and "a" is
// dropped, while Backspace passes because its text is not printable.
bool TFormatControls::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FSizeEdit && Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    QString text = key->text();
    // Only digits are typed; Backspace, Tab, Enter and the keys without
    // text (arrows, Delete) pass.
    if (!text.isEmpty() && text[0].isPrint() && !(text[0] >= '0' && text[0] <= '9')) return true;
  }
  return QObject::eventFilter(Watched, Event);
}

}  // namespace qbx
