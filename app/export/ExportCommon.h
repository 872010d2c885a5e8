// ExportCommon: what the writers of a note document share: the colour a
// colour number is drawn with, the marker text of list paragraphs, the file
// extension of a picture and its form for embedding, the grid of a table,
// the measures of the word processors' formats, and escaping for markup.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QPalette>
#include <QSize>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/editing/NoteDocument.h"

namespace qbx {

// The drawn colour of Color; invalid for clNone.
QColor ExportColor(int32_t Color, const QPalette& Palette);
// "#rrggbb" of a valid colour.
std::string HexColor(const QColor& Color);

// The text of a list marker: a bullet for the bullet kinds, else the
// number in its kind (decimal, letters, Roman numerals) between the style's
// prefix and suffix.
std::u16string ListMarkerText(const TListStyle& Style, int32_t Number);

// Counts the paragraphs of each list as the document is written, in
// document order, and gives each its marker.
class TListCounter {
public:
  explicit TListCounter(const TNoteDocument& Doc) : FDoc(Doc) {}
  // The list style of a paragraph in a list; nullptr outside lists or for a
  // list or style number outside the tables.
  const TListStyle* StyleOf(const TNoteParagraph& Para) const;
  // The marker of the next paragraph of Para's list; empty outside lists.
  std::u16string NextMarker(const TNoteParagraph& Para);

private:
  const TNoteDocument& FDoc;  // the document being written; not owned
  std::map<int32_t, int32_t> FCounts;
};

// The file extension of a picture, lower case without the dot ("png",
// "jpg", ...); "png" for a format it does not name.
std::string PictureExtension(const TNotePicture& Picture);

// The text style of an item, or the document's first (or a default one)
// when its number is outside the table.
const TTextStyle& TextStyleOf(const TNoteDocument& Doc, int32_t StyleNo);
const TParaStyle& ParaStyleOf(const TNoteDocument& Doc, int32_t StyleNo);

// A picture as RTF and DOCX embed it: PNG or JPEG bytes, and its size in
// pixels (empty when the bytes do not decode). Pictures of other formats
// are converted to PNG; nullopt for one of them that does not decode.
struct TEmbeddedPicture {
  QByteArray Bytes;
  bool Jpeg = false;
  QSize Size;
};
std::optional<TEmbeddedPicture> EmbeddablePicture(const TNotePicture& Picture);

// Which cell covers each place of a table's grid.
class TTableGrid {
public:
  explicit TTableGrid(const TNoteTable& Table);
  // nullptr for a place that no cell covers.
  const TNoteCell* At(int32_t Row, int32_t Col) const;

private:
  int32_t FCols;
  std::vector<const TNoteCell*> FCells;  // into the table; not owned
};

// The editor's pixels are 1/96 inch; RTF and DOCX measure in twips.
inline int32_t Twips(int32_t Pixels) { return Pixels * 15; }
// The width of a table that names none (6.25 inches), and the hanging
// indent of a list paragraph's marker, in twips.
inline constexpr int32_t kTableTwips = 9000;
// The widths of a table's columns in twips, from its width code and its
// columns' codes: a percentage of FullTwips (of the table for a column),
// pixels, or for an automatic table FullTwips; automatic columns share what
// the others leave evenly, and no column is narrower than 1.
std::vector<int32_t> ColumnTwips(const TNoteTable& Table, int32_t FullTwips = kTableTwips);
// The width a table nested in a cell may take, in twips: the columns Col to
// Col + Span - 1 of ColumnTwips, less the cell's padding on both sides; at
// least 1.
int32_t CellContentTwips(const std::vector<int32_t>& ColumnTwips, int32_t Col, int32_t Span, int32_t Padding);

inline constexpr int32_t kMarkerTwips = 360;

// A note as the exports of several notes read it from its record: its
// place in the tree, its icon, its caption and caption font, its document.
struct TExportNote {
  int32_t Level = 1;
  bool Exp = false;
  int32_t Pic = 0;
  std::string Name;   // UTF-8
  std::string FName;  // the caption's font name
  TNoteDocument Doc;
};

// Text with the characters that have a meaning in markup written as
// references (&amp; &lt; &gt; &quot;).
std::string HtmlEscape(const std::string& Text);
// The same for XML, leaving out the characters XML 1.0 does not allow
// (control characters other than TAB, LF and CR).
std::string XmlEscape(const std::string& Utf8);

}  // namespace qbx
