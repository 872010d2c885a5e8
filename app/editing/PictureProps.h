// PictureProps: what the properties dialog of a picture in the note shows
// and changes: the size the picture is shown at, against the picture's own
// size, and the alignment of the paragraph it stands in. A picture shown at
// its own size keeps no size of its own in the note (stored as 0 x 0).
#pragma once

#include <cstdint>
#include <optional>

#include "app/editing/NoteDocument.h"

class QTextEdit;

namespace qbx {

struct TPictureProps {
  int32_t Width = 0, Height = 0;        // the size it is shown at, in pixels
  int32_t OwnWidth = 0, OwnHeight = 0;  // the picture's own size; 0 when unknown
  TParaAlign Align = TParaAlign::Left;  // of its paragraph
};

// The picture at document position Position of Editor (the position before
// it); nullopt when no picture stands there.
std::optional<TPictureProps> ReadPictureProps(const QTextEdit& Editor, int Position);

// Shows the picture at Position at Width x Height pixels (each at least 1),
// as one undo step; at its own size it keeps no size of its own. False when
// no picture stands there.
bool SetPictureSize(QTextEdit& Editor, int Position, int32_t Width, int32_t Height);

// The height that keeps Props' own proportions at Width, and the width at
// Height; the shown size's proportions when the own size is unknown.
int32_t ProportionalHeight(const TPictureProps& Props, int32_t Width);
int32_t ProportionalWidth(const TPictureProps& Props, int32_t Height);

}  // namespace qbx
