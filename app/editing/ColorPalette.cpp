// ColorPalette: Palette texts and the drawn colour grids.
#include "app/editing/ColorPalette.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

#include "app/editing/NoteColors.h"
#include "app/editing/NoteDocument.h"

namespace qbx {

namespace {

// Converts colours between comma-separated hexadecimal text and integers with red in the lowest
// byte, and draws a clickable grid of such colours. ParsePalette turns text into a vector and
// PaletteText turns it back. In the grid, painting and both mouse handlers go through ColorAt, so
// cells beyond the vector act as white ones whether drawn, hovered or clicked. The selection is
// held as a colour, not as a cell index, so replacing the colours leaves it in place.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Each part must be 0 to 255, as nothing masks it: Rgb(255, 102, 0) gives 0x0066FF.
constexpr int32_t Rgb(int R, int G, int B) { return R | G << 8 | B << 16; }

}  // namespace

std::string ColorToHex(int32_t Color) {
  // No colour and the windows' background stand for white.
  if (Color == clNone || Color == plat::clWindow) return "FFFFFF";
  auto bits = static_cast<uint32_t>(Color);
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
  return buffer;
}

std::vector<int32_t> ParsePalette(const std::string& Palette) {
  std::vector<int32_t> colors;
  size_t start = 0;
  // The limit counts accepted colours, so skipped entries do not use it up. A trailing comma
  // yields one empty entry, which the length test drops.
  while (start <= Palette.size() && colors.size() < kMaxPaletteColors) {
    size_t comma = Palette.find(',', start);
    if (comma == std::string::npos) comma = Palette.size();
    // A leading blank makes an entry fail: " FF0000" is read as " FF000", and the blank is no
    // digit.
    if (comma - start >= 6) {
      int d[6];
      bool ok = true;
      // The digit is read before ok is tested, so each d[i] is filled even after a bad one.
      for (int i = 0; i < 6; ++i) ok = (d[i] = HexDigit(Palette[start + static_cast<size_t>(i)])) >= 0 && ok;
      if (ok) colors.push_back(Rgb(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]));
    }
    start = comma + 1;
  }
  return colors;
}

std::string PaletteText(const std::vector<int32_t>& Colors) {
  std::string text;
  for (int32_t c : Colors) {
    if (!text.empty()) text += ',';
    text += ColorToHex(c);
  }
  return text;
}

const std::vector<int32_t>& StandardPaletteColors() {
  static const std::vector<int32_t> colors = {
      Rgb(0, 0, 0),       Rgb(153, 51, 0),    Rgb(51, 51, 0),     Rgb(0, 51, 0),
      Rgb(0, 51, 102),    Rgb(0, 0, 128),     Rgb(51, 51, 153),   Rgb(51, 51, 51),
      Rgb(128, 0, 0),     Rgb(255, 102, 0),   Rgb(128, 128, 0),   Rgb(0, 128, 0),
      Rgb(0, 128, 128),   Rgb(0, 0, 255),     Rgb(102, 102, 153), Rgb(128, 128, 128),
      Rgb(255, 0, 0),     Rgb(255, 153, 0),   Rgb(153, 204, 0),   Rgb(51, 153, 102),
      Rgb(51, 204, 204),  Rgb(51, 102, 255),  Rgb(128, 0, 128),   Rgb(153, 153, 153),
      Rgb(255, 0, 255),   Rgb(255, 204, 0),   Rgb(255, 255, 0),   Rgb(0, 255, 0),
      Rgb(0, 255, 255),   Rgb(0, 204, 255),   Rgb(153, 51, 102),  Rgb(192, 192, 192),
      Rgb(255, 153, 204), Rgb(255, 204, 153), Rgb(255, 255, 153), Rgb(204, 255, 204),
      Rgb(204, 255, 255), Rgb(153, 204, 255), Rgb(204, 153, 255), Rgb(255, 255, 255)};
  return colors;
}

// At least one column is forced because the mouse handlers divide by FColumns. CellSize is taken
// as given and must be above zero, since CellAt divides by it.
TColorGrid::TColorGrid(int Columns, int CellSize, QWidget* Parent)
    : QWidget(Parent), FColumns(Columns > 0 ? Columns : 1), FCellSize(CellSize), FSelected(clNone) {
  // Without tracking, Qt sends moves only while a button is held, and Hovered would stay silent.
  setMouseTracking(true);
}

void TColorGrid::SetColors(std::vector<int32_t> Colors, int Rows) {
  FColors = std::move(Colors);
  FRows = Rows > 0 ? Rows : 1;
  updateGeometry();
  update();
}

int32_t TColorGrid::ColorAt(int Col, int Row) const {
  // A column past the edge must be refused here, or the index would land in the next row.
  if (Col < 0 || Row < 0 || Col >= FColumns) return 0xFFFFFF;
  size_t i = static_cast<size_t>(Row) * static_cast<size_t>(FColumns) + static_cast<size_t>(Col);
  return i < FColors.size() ? FColors[i] : 0xFFFFFF;
}

int TColorGrid::CellAt(const QPoint& Point) const {
  // Tested before dividing, because integer division rounds towards zero and -3 / 20 would hit
  // cell 0.
  if (Point.x() < 0 || Point.y() < 0) return -1;
  int col = Point.x() / FCellSize, row = Point.y() / FCellSize;
  if (col >= FColumns || row >= FRows) return -1;
  return row * FColumns + col;
}

void TColorGrid::SetSelected(int32_t Color) {
  FSelected = Color;
  update();
}

QSize TColorGrid::sizeHint() const { return QSize(FColumns * FCellSize + 1, FRows * FCellSize + 1); }

void TColorGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int row = 0; row < FRows; ++row)
    for (int col = 0; col < FColumns; ++col) {
      QRect cell(col * FCellSize, row * FCellSize, FCellSize, FCellSize);
      int32_t c = ColorAt(col, row);
      p.fillRect(cell.adjusted(2, 2, -2, -2), ResolveColor(c, palette()));
      p.setPen(palette().color(QPalette::Mid));
      // A one-pixel pen draws one pixel past the rectangle's width and height, so this is one
      // smaller than the fill and ends on its edge.
      p.drawRect(cell.adjusted(2, 2, -3, -3));
      size_t i = static_cast<size_t>(row * FColumns + col);
      // Equal colours are all marked, while white filler cells never are.
      if (FSelected != clNone && i < FColors.size() && FColors[i] == FSelected) {
        p.setPen(palette().color(QPalette::Highlight));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
      }
    }
}

void TColorGrid::mouseReleaseEvent(QMouseEvent* Event) {
  int cell = CellAt(Event->position().toPoint());
  if (cell < 0) return;
  int32_t c = ColorAt(cell % FColumns, cell / FColumns);
  // Selected before the signal, so a receiver that reads Selected() gets the new colour.
  SetSelected(c);
  emit Picked(c);
}

void TColorGrid::mouseMoveEvent(QMouseEvent* Event) {
  int cell = CellAt(Event->position().toPoint());
  if (cell >= 0) emit Hovered(ColorAt(cell % FColumns, cell / FColumns));
}

}  // namespace qbx
