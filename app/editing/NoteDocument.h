// NoteDocument: a note's document as plain data, the form in which it is
// stored and read back. The editor (NoteEditor) turns it into its text
// document and back; the stream (NoteStream) writes and reads it as bytes.
//
// Formatting is numbered, as the editor keeps it: every run of text names a
// text style, every paragraph a paragraph style and every list a list style,
// by its index in the styles tables. Formatting commands find an equal style
// in a table or append one, so equal looks share one number.
//
// Colours are kept as the program's colour numbers (0x00BBGGRR; system
// colours negative; clNone for none) and resolved only for drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/shell/Settings.h"

namespace qbx {

// The text colour of the system's windows (the editor's default text colour).
inline constexpr int32_t clWindowText = -16777208;

// Font style bits of a text style.
inline constexpr uint32_t fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;
// Effects of a text style.
inline constexpr uint32_t rveOverline = 1;
// Vertical position of a text style's characters.
enum class TVShift : uint8_t { Normal = 0, Subscript = 1, Superscript = 2 };
// Alignment of a paragraph style.
enum class TParaAlign : uint8_t { Left = 0, Right = 1, Center = 2, Justify = 3 };
// Marker of a list style: bullets, then the numberings.
enum class TListKind : uint8_t {
  Disc = 0, Circle = 1, Square = 2, Decimal = 3, LowerAlpha = 4, UpperAlpha = 5, LowerRoman = 6, UpperRoman = 7
};
inline constexpr uint8_t kLastListKind = 7;

struct TTextStyle {
  std::string FontName = "Tahoma";  // UTF-8
  int32_t Size = 10;                // points
  uint32_t FontStyle = 0;           // fsBold ...
  int32_t Color = clWindowText;
  int32_t BackColor = clNone;
  int32_t HoverColor = clNone;      // colours of a link under the mouse
  int32_t HoverBackColor = clNone;
  uint32_t Effects = 0;             // rveOverline
  TVShift VShift = TVShift::Normal;
  bool Jump = false;                // a link style
  bool Standard = true;             // false for styles that conversions appended
  bool Unicode = true;

  bool operator==(const TTextStyle&) const = default;
  // Equal in every property that shows; the Standard flag is bookkeeping.
  bool SameLook(const TTextStyle& Other) const;
};

// How text lines up at a tab stop: starting at it, centred on it, ending
// at it, or with its decimal point at it.
enum class TTabAlign : uint8_t { Left = 0, Center = 1, Right = 2, Decimal = 3 };
inline constexpr uint8_t kLastTabAlign = 3;
// What fills the space a tab takes up to its stop: nothing, dots, hyphens,
// an underline, a thick line or equal signs.
enum class TTabLeader : uint8_t { None = 0, Dots = 1, Hyphens = 2, Underline = 3, ThickLine = 4, Equals = 5 };
inline constexpr uint8_t kLastTabLeader = 5;
// The most tab stops a paragraph keeps, and the farthest one, in pixels.
inline constexpr size_t kMaxParaTabs = 64;
inline constexpr int32_t kMaxTabPosition = 32767;

// A tab stop of a paragraph, from the left edge of its text.
struct TParaTab {
  int32_t Position = 0;  // pixels, 1 to kMaxTabPosition
  TTabAlign Align = TTabAlign::Left;
  TTabLeader Leader = TTabLeader::None;

  bool operator==(const TParaTab&) const = default;
};

// Tabs in rising order of position with one stop to a place (the first
// given of those at one place), at most kMaxParaTabs of them (the nearest).
std::vector<TParaTab> NormalTabs(std::vector<TParaTab> Tabs);

struct TParaStyle {
  TParaAlign Alignment = TParaAlign::Left;
  int32_t LeftIndent = 0;  // pixels
  int32_t RightIndent = 0;
  int32_t FirstIndent = 0;
  int32_t SpaceBefore = 0;
  int32_t SpaceAfter = 0;
  int32_t LineSpacing = 100;  // percent of the line height
  int32_t BackColor = clNone;
  bool Standard = true;
  // The paragraph's own tab stops, in order of position, no two at one
  // place; a tab character goes to the next of them, past the last one to
  // the editor's default stops.
  std::vector<TParaTab> Tabs;

  bool operator==(const TParaStyle&) const = default;
  bool SameLook(const TParaStyle& Other) const;
};

struct TListStyle {
  TListKind Kind = TListKind::Disc;
  int32_t Indent = 1;     // nesting level, 1 for a top list
  int32_t StartFrom = 1;  // first number of a numbering
  std::string Prefix, Suffix;
  bool Standard = true;

  bool operator==(const TListStyle&) const = default;
  bool SameLook(const TListStyle& Other) const;
};

// The styles tables of one document.
struct TNoteStyles {
  std::vector<TTextStyle> TextStyles;
  std::vector<TParaStyle> ParaStyles;
  std::vector<TListStyle> ListStyles;

  // The number of a style that looks like Style, searched from From to the
  // end and then from the start; -1 when there is none.
  int32_t FindTextStyle(const TTextStyle& Style, int32_t From = 0) const;
  int32_t FindParaStyle(const TParaStyle& Style, int32_t From = 0) const;
  int32_t FindListStyle(const TListStyle& Style, int32_t From = 0) const;
  // The found number, or the number of Style appended (flagged non-standard).
  int32_t FindOrAddTextStyle(const TTextStyle& Style, int32_t From = 0);
  int32_t FindOrAddParaStyle(const TParaStyle& Style, int32_t From = 0);
  int32_t FindOrAddListStyle(const TListStyle& Style, int32_t From = 0);

  bool operator==(const TNoteStyles&) const = default;
};

enum class TNoteItemKind : uint8_t { Text = 0, Picture = 1, Line = 2 };

// How a horizontal line is drawn.
enum class TLineStyle : uint8_t { Line = 0, Rectangle = 1, ThreeD = 2, Dotted = 3, Dashed = 4 };
inline constexpr uint8_t kLastLineStyle = 4;
// The thickest horizontal line, in pixels.
inline constexpr int32_t kMaxLineWidth = 100;

// One item of a paragraph: a run of text in one style, a picture, or a
// horizontal line across the text's width (which the editor keeps alone in
// its paragraph).
struct TNoteItem {
  TNoteItemKind Kind = TNoteItemKind::Text;
  int32_t StyleNo = 0;               // text style (a picture's too)
  std::u16string Text;               // Text: its characters, no paragraph break
  std::string Link;                  // link target; empty when the item links nowhere
  std::vector<std::string> Anchors;  // names of the anchors (bookmarks) on the item
  uint32_t PictureNo = 0;            // Picture: index into TNoteDocument::Pictures
  int32_t Width = 0, Height = 0;     // Picture: shown size in pixels; 0 for its own
                                     // Line: Width is its thickness, 1 to kMaxLineWidth
  int32_t LineColor = clWindowText;  // Line: its colour number
  TLineStyle LineStyle = TLineStyle::Line;

  bool operator==(const TNoteItem&) const = default;
};

struct TNoteParagraph {
  int32_t ParaStyleNo = 0;
  int32_t ListNo = -1;  // index into TNoteDocument::Lists; -1 outside lists
  std::vector<TNoteItem> Items;
  bool PageBreakBefore = false;  // a printed page begins with this paragraph

  bool operator==(const TNoteParagraph&) const = default;
};

struct TNoteBlock;

// Vertical alignment of a cell's content; Default follows the editor (top).
enum class TCellVAlign : uint8_t { Default = 0, Top = 1, Middle = 2, Bottom = 3 };
inline constexpr uint8_t kLastCellVAlign = 3;
// Sides of a cell that show its border.
inline constexpr uint8_t cbLeft = 1, cbTop = 2, cbRight = 4, cbBottom = 8, cbAll = 15;

// A table cell that is not covered by another's span.
struct TNoteCell {
  int32_t Row = 0, Col = 0;
  int32_t RowSpan = 1, ColSpan = 1;
  int32_t BackColor = clNone;
  std::vector<TNoteBlock> Blocks;
  TCellVAlign VAlign = TCellVAlign::Default;
  uint8_t Borders = cbAll;  // cbLeft ...: the sides drawn with the table's cell border

  bool operator==(const TNoteCell& Other) const;
};

// A width code: 0 automatic, a negative value a percentage of the
// available width (-100 is all of it), a positive value pixels.
inline constexpr int32_t kFullWidthCode = -100;

struct TNoteTable {
  int32_t Rows = 1, Cols = 1;
  int32_t BorderWidth = 1, CellPadding = 2, CellSpacing = 0;
  int32_t BestWidth = 0;  // width code; 0: as wide as its content
  int32_t BackColor = clNone;
  // The width code of each column; empty when every column is automatic.
  std::vector<int32_t> ColumnWidths;
  std::vector<TNoteCell> Cells;  // in row order, then column order
  // clNone: the editor's raised frame around each cell; else flat lines of
  // this colour, BorderWidth around the table and CellBorderWidth on the
  // sides of each cell that its Borders name.
  int32_t BorderColor = clNone;
  int32_t CellBorderWidth = 1;
  int32_t HeadingRows = 0;  // rows repeated at the top of each printed page

  bool operator==(const TNoteTable&) const = default;
};

struct TNoteBlock {
  std::variant<TNoteParagraph, TNoteTable> Value;

  bool operator==(const TNoteBlock&) const = default;
  bool IsTable() const { return Value.index() == 1; }
};

struct TNotePicture {
  std::string Format;          // "PNG", "JPG" ... as the picture came
  std::vector<uint8_t> Bytes;  // the picture's file bytes

  bool operator==(const TNotePicture&) const = default;
};

// How the editor shows its background picture: not at all, or repeated
// over the visible area from its top left corner, standing still while the
// text scrolls.
enum class TBackgroundStyle : uint8_t { None = 0, Tiled = 1 };
inline constexpr uint8_t kLastBackgroundStyle = 1;

struct TNoteDocument {
  TNoteStyles Styles;
  std::vector<int32_t> Lists;  // each list of the document: its list style
  std::vector<TNotePicture> Pictures;
  int32_t BackColor = clNone;  // the editor's colour; clNone for the window's
  int32_t LeftMargin = 3, RightMargin = 3, TopMargin = 3, BottomMargin = 3;
  // The editor's background picture (empty Bytes and Format: none) and how
  // it is shown; the colour shows where the picture does not.
  TNotePicture Background;
  TBackgroundStyle BackgroundStyle = TBackgroundStyle::None;
  std::vector<TNoteBlock> Blocks;

  bool operator==(const TNoteDocument&) const = default;
};

// The look of an empty note: one text style, one paragraph style, no lists,
// margins of 3 and one empty paragraph.
struct TEditorDefaults {
  std::string FontName = "Tahoma";
  int32_t FontSize = 10;
  int32_t TextColor = clBtnText;
  int32_t BackColor = clNone;
};
TNoteDocument DefaultNoteDocument(const TEditorDefaults& Defaults);

// Removes the text, paragraph and list styles that nothing uses and
// renumbers the rest in their order; style 0 of text and of paragraphs
// stays, being the look of new text.
void DropUnusedStyles(TNoteDocument& Doc);

// Appends C, a character of text read from outside, to the text of a run:
// a paragraph mark becomes a line break, and control characters other than
// TAB and the marks the editor keeps for itself (object, block) are dropped.
void AppendRunText(std::u16string& Run, char16_t C);

// Tables may hold tables; deeper nesting than this is neither written nor read.
inline constexpr int kMaxTableDepth = 32;
// The largest table: rows times columns.
inline constexpr int64_t kMaxTableCells = 1 << 20;

}  // namespace qbx
