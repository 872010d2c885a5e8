// PicturesPalette: the Insert toolbar's drop-down of built-in pictures, the
// node icons in a grid of 19 columns and 19 rows (cell index = column +
// row * 19). A cell's picture goes into the note as a 32-bit PNG whose
// alpha channel keeps the icon's transparency.
#pragma once

#include <optional>

#include "app/editing/NoteDocument.h"
#include "app/editing/SymbolPalette.h"

namespace qbx {

inline constexpr int kPicturesPaletteColumns = 19;
inline constexpr int kPicturesPaletteRows = 19;

// The picture of the cell at Col, Row: built-in icon Row * 19 + Col as a
// PNG picture; nullopt for a cell outside the grid.
std::optional<TNotePicture> PicturesPalettePicture(int Col, int Row);

// The palette, a grid named PicturesPalette.
class TPicturesPaletteAction : public TCellPaletteAction {
public:
  explicit TPicturesPaletteAction(QObject* Parent);
};

}  // namespace qbx
