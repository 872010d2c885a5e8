// NoteColors: the program's colour numbers drawn in Qt colours. A number is
// 0x00BBGGRR, or a system colour (0xFF000000 plus the system's colour index,
// negative as a signed number) that follows the palette, or clNone.
#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace qbx {

// The colour to draw Color with; an invalid QColor for clNone.
QColor ResolveColor(int32_t Color, const QPalette& Palette);
// The number of a drawn colour (alpha dropped).
int32_t ColorNumber(const QColor& Color);

}  // namespace qbx
