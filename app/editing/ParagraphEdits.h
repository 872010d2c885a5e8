// ParagraphEdits: the changes of the ruler and the paragraph dialog to the
// paragraphs of the editor's selection and to the note's margins. Each is
// one undo step of the editor, and none is made when nothing changes.
#pragma once

#include <cstdint>
#include <optional>

#include "app/editing/NoteDocument.h"

namespace qbx {

class TNoteEditor;

// What a part of the ruler sets.
enum class TRulerMark : uint8_t { None, FirstIndent, LeftIndent, LeftBox, RightIndent, LeftMargin, RightMargin, Tab };

// Sets the indent that Mark stands for to Pixels for every paragraph the
// selection touches, as one undo step: FirstIndent the first line's start
// and LeftIndent the other lines' start, both from the left edge of the
// text (the first line keeps its place when the left indent moves);
// LeftBox the left indent with the first line moving along; RightIndent
// the right indent from the right edge. A start left of the edge or a
// right indent below 0 is taken as 0. False when no paragraph changes.
bool SetParagraphIndent(TNoteEditor& Editor, TRulerMark Mark, int32_t Pixels);
// Sets the document's left or right margin (LeftMargin, RightMargin) to
// Pixels (at least 0), undoable; false when it does not change.
bool SetDocumentMargin(TNoteEditor& Editor, TRulerMark Mark, int32_t Pixels);

// A tab stop change of the ruler for every paragraph the selection
// touches, as one undo step: the stop at From (when given) is taken away
// and To (when given) put in its place, replacing a stop at To's position.
// So From alone removes a stop, To alone adds one, both move a stop or
// change its kind. To's position is kept inside 1..kMaxTabPosition. False
// when no paragraph changes.
bool ChangeParagraphTab(TNoteEditor& Editor, std::optional<int32_t> From, std::optional<TParaTab> To);

// The paragraph dialog's change: every value in which After differs from
// Before (alignment, the three indents, the spacing before and after, the
// line spacing) is given to every paragraph the selection touches; the
// values the user left alone stay each paragraph's own. False when After
// equals Before.
bool ApplyParagraphChange(TNoteEditor& Editor, const TParaStyle& Before, const TParaStyle& After);

// The paragraph style of the caret's paragraph.
TParaStyle CaretParaStyle(TNoteEditor& Editor);

}  // namespace qbx
