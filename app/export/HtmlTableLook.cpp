// HtmlTableLook: table and cell borders of HTML pages.
#include "app/export/HtmlTableLook.h"

#include <algorithm>

#include "app/export/ExportCommon.h"

namespace qbx {

namespace {

// The colour of a flat table's lines; invalid for the raised frame.
QColor FlatColor(const TNoteTable& Table, const QPalette& Palette) {
  if (Table.BorderColor == clNone) return QColor();
  return ExportColor(Table.BorderColor, Palette);
}

}  // namespace

std::string HtmlTableBorderAttributes(const TNoteTable& Table, const QPalette& Palette) {
  if (!FlatColor(Table, Palette).isValid()) return " border=\"" + std::to_string(std::max(Table.BorderWidth, 0)) + "\"";
  // Collapsed, the cells' sides meet in one line where neighbours touch, and
  // a side one cell leaves off is drawn when its neighbour draws it.
  return " style=\"border-collapse: collapse; border: none;\"";
}

std::string HtmlCellBorderCss(const TNoteTable& Table, const TNoteCell& Cell, const QPalette& Palette) {
  const QColor color = FlatColor(Table, Palette);
  if (!color.isValid()) return std::string();
  const std::string line = std::to_string(Table.CellBorderWidth) + "px solid " + HexColor(color) + ";";
  struct TSide {
    uint8_t Bit;
    const char* Name;
  };
  static const TSide kSides[] = {{cbLeft, "left"}, {cbTop, "top"}, {cbRight, "right"}, {cbBottom, "bottom"}};
  std::string css;
  for (const TSide& side : kSides) {
    if (!css.empty()) css += " ";
    css += std::string("border-") + side.Name + ": " +
           ((Cell.Borders & side.Bit) && Table.CellBorderWidth > 0 ? line : std::string("none;"));
  }
  return css;
}

int32_t HtmlHeadingGroupRows(const TNoteTable& Table) {
  int32_t rows = std::clamp(Table.HeadingRows, 0, std::max(Table.Rows, 0));
  if (rows == 0) return 0;
  // Each growth can take in a cell that reaches further still.
  for (bool grown = true; grown;) {
    grown = false;
    for (const TNoteCell& cell : Table.Cells) {
      const int32_t end = std::min(cell.Row + std::max(cell.RowSpan, 1), Table.Rows);
      if (cell.Row >= 0 && cell.Row < rows && end > rows) {
        rows = end;
        grown = true;
      }
    }
  }
  return rows;
}

}  // namespace qbx
