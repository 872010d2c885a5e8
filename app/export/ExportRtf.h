// ExportRtf: a note document as RTF. Fonts and colours go into the tables of
// the header; each paragraph is written with its alignment, indents, spacing
// and background, each run with its font, size, style bits, colours and
// vertical position; links are HYPERLINK fields and anchors bookmarks.
// Pictures are embedded as PNG (JPEG pictures as they are). A list
// paragraph starts with its marker and a TAB over a hanging indent. Tables
// are rows of cells with their spans, backgrounds and lines (a flat table's
// cells with their own sides in its border colour, its frame as the rows'
// outer sides); a table inside a cell is written in the nested form.
// Characters outside ASCII are
// \u escapes with "?" for readers that do not know them.
#pragma once

#include <QPalette>

#include <string>

#include "app/editing/NoteDocument.h"

namespace qbx {

std::string WriteRtf(const TNoteDocument& Doc, const QPalette& Palette);

}  // namespace qbx
