// HtmlTableLook: the borders of a note's table as a page draws them, so that
// a browser shows the table as the editor does. A table without a border
// colour keeps the raised frame of HTML's border attribute; a table with one
// collapses its borders and each cell draws its own chosen sides in that
// colour, at the cell border width. The table's own border stays undrawn
// then, as in the editor, where the cells' sides replace it.
#pragma once

#include <QPalette>

#include <cstdint>
#include <string>

#include "app/editing/NoteDocument.h"

namespace qbx {

// The attributes and style of the <table> tag's borders, each led by a blank.
std::string HtmlTableBorderAttributes(const TNoteTable& Table, const QPalette& Palette);

// The declarations of a cell's sides for its style attribute; empty for a
// table with the raised frame.
std::string HtmlCellBorderCss(const TNoteTable& Table, const TNoteCell& Cell, const QPalette& Palette);

// How many rows, from the top, form the table's heading group: its heading
// rows, grown over every row that a cell starting in the group spans into,
// as a row group holds its cells whole.
int32_t HtmlHeadingGroupRows(const TNoteTable& Table);

}  // namespace qbx
