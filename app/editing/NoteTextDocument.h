// NoteTextDocument: a note's document (NoteDocument) built into the editor's
// QTextDocument, and read back out of it.
//
// The text document carries the style numbers on its formats: a character
// format has the number of its text style (kStyleNoProperty), a block format
// that of its paragraph style, a list format that of its list style. Text the
// user types takes the format at the caret and with it its number. Reading
// back takes each number as it stands; a format without a valid number (one
// that no style conversion made) is matched to an equal style or appended to
// the tables, so that every run ends up numbered.
//
// Pictures are resources of the text document named "qbxpic:" and an index;
// they keep the picture's own bytes, so that a picture is stored as it came.
#pragma once

#include <QPalette>
#include <QTextFormat>
#include <QTextOption>

#include "app/editing/NoteDocument.h"

class QTextDocument;

namespace qbx {

inline constexpr int kStyleNoProperty = QTextFormat::UserProperty + 1;
inline constexpr int kParaStyleNoProperty = QTextFormat::UserProperty + 2;
inline constexpr int kListStyleNoProperty = QTextFormat::UserProperty + 3;
inline constexpr int kPictureFormatProperty = QTextFormat::UserProperty + 4;
// The first number of a numbered list (kept with the list; this Qt draws
// every numbering from 1).
inline constexpr int kListStartProperty = QTextFormat::UserProperty + 5;
// The colour number of a table's or a cell's background.
inline constexpr int kBackColorProperty = QTextFormat::UserProperty + 6;
// A table's border colour number (TNoteTable::BorderColor) and the width of
// its cells' borders.
inline constexpr int kBorderColorProperty = QTextFormat::UserProperty + 7;
inline constexpr int kCellBorderProperty = QTextFormat::UserProperty + 8;
// The sides of a cell that show its border (cbLeft ...).
inline constexpr int kCellBordersProperty = QTextFormat::UserProperty + 9;

// The table-wide look of T (everything but its cells) as a table format,
// and read back from one; Rows, Cols and Cells of the result are left as
// they are.
QTextTableFormat TableLookFormat(const TNoteTable& T, const QPalette& Palette);
void ReadTableLook(const QTextTableFormat& F, TNoteTable& T);
// A width code as a Qt length, and back (percentages above 100 read as 100).
QTextLength WidthCodeLength(int32_t Code);
int32_t WidthCodeOf(const QTextLength& Length);
// The look of Cell in a table whose look is Table: background, vertical
// alignment and border sides, set on F.
void SetCellLook(QTextTableCellFormat& F, const TNoteTable& Table, const TNoteCell& Cell, const QPalette& Palette);
// The border sides of a cell as a table of look Table draws them; Sides is
// a mask of cbLeft ...
void SetCellBorders(QTextTableCellFormat& F, const TNoteTable& Table, uint8_t Sides, const QPalette& Palette);
// The cell's look read back (background, alignment, sides) into Cell.
void ReadCellLook(const QTextTableCellFormat& F, TNoteCell& Cell);
// Where an inserted picture came from (a file or a web address); kept in
// the editor only, for replacing downloaded web pictures, never stored.
inline constexpr int kImageFileNameProperty = QTextFormat::UserProperty + 10;
// The leaders of a block's tab stops, one digit (TTabLeader) to a stop in
// the order of its tab positions; absent when no stop has a leader.
inline constexpr int kTabLeadersProperty = QTextFormat::UserProperty + 11;

// The paragraph alignment of a block's alignment flags.
TParaAlign ParaAlignOf(Qt::Alignment A);

// The tab stops of Style as the text layout takes them, and those of a
// block format back. The layout measures a line's tabs from where that
// line starts, so a stop is given from the first line's start (the left
// and first-line indents): single lines, the usual tabbed rows, line up
// at the stops measured from the text's edge. A decimal stop lines up the
// first ".". Reading back drops stops out of range and keeps the first of
// stops at one place; the leaders go with the format's kTabLeadersProperty.
QList<QTextOption::Tab> QtTabs(const TParaStyle& Style);
std::vector<TParaTab> ParaTabsOf(const QTextBlockFormat& Format);
// The leader of the stop at Index of a block format, None past its stops.
TTabLeader TabLeaderOf(const QTextBlockFormat& Format, qsizetype Index);

// The formats of a style, drawn with Palette's colours.
QTextCharFormat TextStyleFormat(const TTextStyle& Style, int32_t StyleNo, const QPalette& Palette);
// The format of a table cell, Cell, that also gives an empty first paragraph
// of the cell Text's font, so that what is typed there shows in it; a text
// highlight or raise is no cell background or alignment.
QTextCharFormat CellFormatTypingIn(const QTextCharFormat& Text, const QTextCharFormat& Cell);
QTextBlockFormat ParaStyleFormat(const TParaStyle& Style, int32_t StyleNo, const QPalette& Palette);
QTextListFormat ListStyleFormat(const TListStyle& Style, int32_t StyleNo);

// The style number a format carries, or, for a format that carries none,
// the number of an equal style (appended to Styles when there is none).
int32_t TextStyleNoOf(const QTextCharFormat& Format, TNoteStyles& Styles);
int32_t ParaStyleNoOf(const QTextBlockFormat& Format, TNoteStyles& Styles);
int32_t ListStyleNoOf(const QTextListFormat& Format, TNoteStyles& Styles);

// Replaces the content of Target with Doc (not undoable; modified flag cleared).
void BuildTextDocument(const TNoteDocument& Doc, QTextDocument& Target, const QPalette& Palette);

// The document that Source shows, numbered by Styles (extended by any look
// that has no number yet). Background stays BackColor.
TNoteDocument ReadTextDocument(const QTextDocument& Source, TNoteStyles Styles, int32_t BackColor);

}  // namespace qbx
