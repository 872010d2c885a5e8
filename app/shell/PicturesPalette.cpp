// PicturesPalette: the grid of built-in pictures (see PicturesPalette.h).
#include "app/shell/PicturesPalette.h"

#include <QIcon>
#include <QPixmap>
#include <QToolButton>

#include "app/editing/GraphicToPng.h"
#include "app/editing/NoteInsert.h"
#include "app/notebase/NodeIconList.h"

namespace qbx {

// Turns a cell of the picture grid into a PNG picture for the note, and builds the palette that
// shows the same icons by the same index. Column 2 of row 1 is icon 1 * 19 + 2 = 21; a cell
// outside the grid returns before an icon is looked up.
std::optional<TNotePicture> PicturesPalettePicture(int Col, int Row) {
  if (Col < 0 || Row < 0 || Col >= kPicturesPaletteColumns || Row >= kPicturesPaletteRows) return std::nullopt;
  TGraphicSource icon;
  icon.Kind = TGraphicSource::TKind::Icon;
  icon.Image = BuiltInIcon(Row * kPicturesPaletteColumns + Col);
  QImage png;
  GraphicToPng32(icon, png);
  return PngPicture(png);
}

// The 19 * 19 = 361 cells get their look from the function, which takes the cell's index as the
// icon number.
TPicturesPaletteAction::TPicturesPaletteAction(QObject* Parent)
    : TCellPaletteAction(Parent, "PicturesPalette", kPicturesPaletteColumns,
                     kPicturesPaletteColumns * kPicturesPaletteRows, [](int I, QToolButton& Cell) {
                       Cell.setIcon(QIcon(QPixmap::fromImage(BuiltInIcon(I))));
                       Cell.setFixedSize(22, 22);
                     }) {}

}  // namespace qbx
