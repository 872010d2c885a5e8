// NoteColors: system colour indexes mapped onto the palette's roles.
#include "app/editing/NoteColors.h"

#include "app/editing/NoteDocument.h"

namespace qbx {

namespace {

// Turns colour numbers into Qt colours for drawing, and drawn colours back into numbers.
// ResolveColor sends negative numbers through SystemColorRole, which picks a palette role by the
// low byte, and unpacks the others with red lowest. ColorNumber packs in the same order, but a
// system colour comes back as a plain number that no longer follows the palette.
QPalette::ColorRole SystemColorRole(uint32_t Index) {
  switch (Index) {
    case 5: return QPalette::Base;              // window background
    case 8: return QPalette::Text;              // window text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;           // button face
    case 17: return QPalette::PlaceholderText;  // grey text
    case 18: return QPalette::ButtonText;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    case 1: case 4: return QPalette::Window;    // desktop, menu
    default: return QPalette::WindowText;
  }
}

}  // namespace

QColor ResolveColor(int32_t Color, const QPalette& Palette) {
  // Tested first, since the code below would read clNone as a colour.
  if (Color == clNone) return QColor();
  auto bits = static_cast<uint32_t>(Color);
  // clWindowText, -16777208, is 0xFF000008: index 8, the palette's Text.
  if (Color < 0) return Palette.color(QPalette::Active, SystemColorRole(bits & 0xFF));
  return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                static_cast<int>((bits >> 16) & 0xFF));
}

int32_t ColorNumber(const QColor& Color) {
  QColor c = Color.toRgb();
  return static_cast<int32_t>(static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
                              static_cast<uint32_t>(c.blue()) << 16);
}

}  // namespace qbx
