// ColorPalette: the custom palette kept in the setting Palette, and the
// palette grids of the colour menu.
//
// Palette is a comma-separated list of six-digit hexadecimal texts, two
// digits each for red, green and blue in that order ("FF0000" is red); the
// colours themselves are colour numbers 0x00BBGGRR.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace qbx {

// The most colours the custom palette holds.
inline constexpr size_t kMaxPaletteColors = 255;

// The six upper-case hexadecimal digits of Color, red first; "FFFFFF" for
// no colour and for the system colour of window backgrounds. Other system
// colours are not resolved: their index byte reads as red.
std::string ColorToHex(int32_t Color);
// The colours of a Palette text: each entry's first six characters read as
// red, green and blue pairs. Entries that are not six hexadecimal digits
// (only a hand-edited setting has them) are skipped; at most
// kMaxPaletteColors are read.
std::vector<int32_t> ParsePalette(const std::string& Palette);
// The Palette text of Colors; empty for none.
std::string PaletteText(const std::vector<int32_t>& Colors);

// A grid of colour cells. A click on a cell selects its colour and reports
// it through Picked; SetSelected only moves the mark.
class TColorGrid : public QWidget {
  Q_OBJECT
public:
  TColorGrid(int Columns, int CellSize, QWidget* Parent = nullptr);

  // The colours, row by row; cells beyond them show white.
  void SetColors(std::vector<int32_t> Colors, int Rows);
  const std::vector<int32_t>& Colors() const { return FColors; }
  int Columns() const { return FColumns; }
  int Rows() const { return FRows; }
  // The colour shown at (Col, Row); white beyond the colours.
  int32_t ColorAt(int Col, int Row) const;
  // The cell under Point, or -1.
  int CellAt(const QPoint& Point) const;
  // The colour marked as selected; clNone marks none.
  void SetSelected(int32_t Color);
  int32_t Selected() const { return FSelected; }

  QSize sizeHint() const override;

signals:
  void Picked(int32_t Color);
  void Hovered(int32_t Color);

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

private:
  int FColumns, FCellSize, FRows = 1;
  std::vector<int32_t> FColors;
  int32_t FSelected;
};

// The standard palette of the colour menu: 8 columns by 5 rows.
const std::vector<int32_t>& StandardPaletteColors();

}  // namespace qbx
