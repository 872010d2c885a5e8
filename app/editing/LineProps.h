// LineProps: what the properties dialog of a horizontal line in the note
// shows and changes: its thickness (1 to kMaxLineWidth), its style and its
// colour number, all kept in the line object's character format.
#pragma once

#include <cstdint>
#include <optional>

#include "app/editing/NoteDocument.h"

class QTextEdit;

namespace qbx {

struct TLineProps {
  int32_t Width = 1;
  TLineStyle Style = TLineStyle::Line;
  int32_t Color = clWindowText;
  bool operator==(const TLineProps&) const = default;
};

// The document position of the line at Editor's caret (the position before
// it): the line right after the caret, else the one right before it, or the
// line a one-character selection holds; nullopt when there is none.
std::optional<int> LinePositionAtCaret(const QTextEdit& Editor);

// The line at document position Position; nullopt when no line stands there.
std::optional<TLineProps> ReadLineProps(const QTextEdit& Editor, int Position);

// Gives the line at Position Props (the thickness clamped to 1 to
// kMaxLineWidth) as one undo step, keeping the text style it carries. Does
// nothing when the line has them already; false when no line stands there.
bool SetLineProps(QTextEdit& Editor, int Position, const TLineProps& Props);

}  // namespace qbx
