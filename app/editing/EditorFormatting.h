// EditorFormatting: the style conversions applied to the editor's text, the
// caret's line and column, change case, and the formatting controls (style
// list, font name and font size boxes) that follow the text at the caret.
//
// A conversion walks the selected runs (or takes the caret's format when
// nothing is selected), converts each run's style number once per number
// and gives the run the converted style's format with its number, in one
// undo step. Links, anchors and pictures keep their own properties.
#pragma once

#include <QObject>
#include <QString>
#include <QTextCharFormat>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/editing/NoteFormatting.h"

class QAction;
class QComboBox;
class QFontComboBox;
class QTextDocument;
class QTextEdit;

namespace qbx {

class TNoteEditor;

// Format with the look of text style StyleNo of Editor's styles, keeping
// what a run carries besides its look: link, anchors, picture.
QTextCharFormat Restyled(QTextCharFormat Format, TNoteEditor& Editor, int32_t StyleNo);

// A run of one format cut to a range.
struct TTextPiece {
  int Start, End;
  QTextCharFormat Format;
};
// The runs of [From, To), each cut to the range.
std::vector<TTextPiece> TextPiecesOf(const QTextDocument& Doc, int From, int To);

// Converts the text style of the selection (or of the caret) by Convert,
// which maps an old style number to a new one of Editor's styles tables.
void ApplyStyleConversion(TNoteEditor& Editor, const std::function<int32_t(int32_t)>& Convert);
// The same for the paragraph styles of the paragraphs the selection touches.
void ApplyParaStyleConversion(TNoteEditor& Editor, const std::function<int32_t(int32_t)>& Convert);

// Bullets and Numbering for the paragraphs the selection touches: the list
// style of the first one's list (-1 outside lists) is converted by Convert;
// -1 takes them out of their lists, another number puts them into one new
// list of that style, in one undo step.
void ApplyListConversion(TNoteEditor& Editor, const std::function<int32_t(int32_t)>& Convert);

// The text style number at the caret (of the character before it).
int32_t CurrentTextStyleNo(TNoteEditor& Editor);

// The caret's drawn line (from 1) among the document's drawn lines, table
// cells included, and its column (from 1) in that line.
struct TCaretLine {
  int32_t Line = 1, LineCount = 1, Column = 1;
};
TCaretLine CaretLineInfo(const QTextEdit& Editor);
// The status texts: the language's "Line %d of %d" with its two numbers put
// in (the text is never used as a format string), and "Column" with the
// column number.
QString LineStatusText(const QString& Format, int32_t Line, int32_t LineCount);
QString ColumnStatusText(const QString& Column, int32_t Number);

// The Case items: Tag 1 lower case, 2 upper case, 3 every word's first
// letter upper, 4 only the first letter upper. Works on a selection only,
// as one undo step, keeping the selection and the runs' formats; false when
// nothing changed.
bool ChangeCase(QTextEdit& Editor, int Tag);

// The style list, the font name box and the font size box. Changes the user
// makes apply a conversion; while the program moves the controls
// (UpdatingControls) they apply nothing.
class TFormatControls : public QObject {
  Q_OBJECT
public:
  // Editor: the note editor, which owns this object, so that the editor's
  // signals never reach it once the editor goes. The controls are made with
  // Parent; an owner that destroys them before the editor deletes this
  // object first.
  TFormatControls(TNoteEditor& Editor, QWidget* Parent);

  QComboBox* StylesCombo() const { return FStylesCombo; }
  QFontComboBox* FontNameCombo() const { return FFontNameCombo; }
  QComboBox* FontSizeCombo() const { return FFontSizeCombo; }

  TFormatSettings Settings;
  TConversionInputs Inputs;  // ChosenFontSize, SelectedColor, OverlineChecked ...
  bool UpdatingControls = false;
  // The language's "(no style)".
  QString NoStyleText = QStringLiteral("(no style)");

  // Fills the style list with "(no style)" and the user styles' names,
  // keeping the selected index (0 when none was selected).
  void FillStyles();
  // The font name box's list previews the fonts (setting FontPreview): each
  // entry in its font, with the editor's selected text; off, plain names.
  void SetFontPreview(bool On);
  // The controls show the text style at the caret; applies nothing.
  void CurTextStyleChanged();
  // Applies a text style conversion with code UserData to the editor.
  void ApplyConversion(int32_t UserData);
  void ApplyParaConversion(int32_t UserData);
  void ApplyListConversion(int32_t UserData);

  void StylesComboChange();
  // An item of the editor popup's Style submenu (Tag 0 to 10): the style
  // list selects it and its style is applied, also when it was selected.
  void StylesClick(int Tag);
  void FontNameComboChange();
  void FontSizeComboExit();
  // Overline's checked state after its click.
  void OverlineClick(bool Checked);
  // A checkable font command (codes 20 to 25) with its item's state after
  // the click.
  void ToggleClick(int32_t UserData, bool Checked);

  // The checkable font items that follow the caret (not owned; any may be
  // null). The Bold .. Strike out items give the bits the style list's
  // match compares.
  struct TFontItems {
    QAction *Bold = nullptr, *Italic = nullptr, *Underline = nullptr, *StrikeOut = nullptr;
    QAction *Overline = nullptr, *Subscript = nullptr, *Superscript = nullptr;
  } FontItems;

  // The index of the style list entry that matches the caret's style (1 to
  // 10), 0 for none; the Bold .. Strike out buttons' state as bits.
  int32_t MatchedStyle() const { return FMatched; }
  uint32_t ButtonBits() const { return FButtons; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  TNoteEditor& FEditor;  // not owned
  QComboBox* FStylesCombo;
  QFontComboBox* FFontNameCombo;
  QComboBox* FFontSizeCombo;
  QObject* FSizeEdit;  // the size box's line edit; only compared, never read
  int32_t FMatched = 0;
  uint32_t FButtons = 0;
};

}  // namespace qbx
