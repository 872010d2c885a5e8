// ExportCommon: what the writers of a note document share: the colour a
// colour number is drawn with, the marker text of list paragraphs, and the
// file extension of a picture.
#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>
#include <map>
#include <string>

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

}  // namespace qbx
