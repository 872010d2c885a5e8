// ParagraphEdits: indents, margins and the paragraph dialog's values set
// through the paragraph style conversion.
#include "app/editing/ParagraphEdits.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteTextDocument.h"

namespace qbx {
namespace {

// Rounds to the nearest whole pixel, halves away from zero, so that Qt's floating-point margins
// can be compared with the whole numbers of a style.
int32_t Px(double V) { return static_cast<int32_t>(std::lround(V)); }

// Gives every paragraph the selection touches the style Change makes of
// its own, as one undo step. Nothing is applied, and no undo step made,
// when Changes tells of no paragraph's block format that it would change.
bool ChangeSelectedParagraphs(TNoteEditor& Editor, const std::function<bool(const QTextBlockFormat&)>& Changes,
                              const std::function<TParaStyle(TParaStyle)>& Change) {
  TNoteStyles& styles = Editor.Styles();
  const QTextCursor cursor = Editor.textCursor();
  const QTextDocument& doc = *Editor.document();
  bool changes = false;
  // Without a selection, start and end are both the caret, so just its paragraph is checked. A
  // selection that ends at the very start of a paragraph includes that paragraph in the check.
  const QTextBlock last = doc.findBlock(cursor.selectionEnd());
  for (QTextBlock b = doc.findBlock(cursor.selectionStart()); b.isValid() && !changes; b = b.next()) {
    changes = Changes(b.blockFormat());
    if (b == last) break;
  }
  if (!changes) return false;
  // Old is an index into ParaStyles. Change works on a copy of that entry, so other paragraphs
  // that use the same style number keep their look.
  ApplyParaStyleConversion(Editor, [&](int32_t Old) {
    return styles.FindOrAddParaStyle(Change(styles.ParaStyles[static_cast<size_t>(Old)]), Old);
  });
  return true;
}

}  // namespace

bool SetParagraphIndent(TNoteEditor& Editor, TRulerMark Mark, int32_t Pixels) {
  if (Mark != TRulerMark::FirstIndent && Mark != TRulerMark::LeftIndent && Mark != TRulerMark::LeftBox &&
      Mark != TRulerMark::RightIndent)
    return false;
  // Only the mark's position is held at zero or above; the FirstIndent worked out from it may
  // still be negative, which is a hanging indent.
  Pixels = std::max(Pixels, 0);
  // The style a paragraph of Style takes.
  auto moved = [Mark, Pixels](TParaStyle Style) {
    switch (Mark) {
      // FirstIndent is stored relative to LeftIndent: the mark at 10 with a left indent of 30
      // gives -20.
      case TRulerMark::FirstIndent: Style.FirstIndent = Pixels - Style.LeftIndent; break;
      case TRulerMark::LeftIndent: {
        // The first line stays where it is while the other lines move. With LeftIndent 20 and
        // FirstIndent 10 it starts at 30; moving the mark to 50 stores 50 and -20, which is 30
        // again.
        const int32_t first = std::max(Style.LeftIndent + Style.FirstIndent, 0);
        Style.LeftIndent = Pixels;
        Style.FirstIndent = first - Pixels;
        break;
      }
      // FirstIndent is left alone here, so the first line travels along with the rest of the
      // paragraph.
      case TRulerMark::LeftBox: Style.LeftIndent = Pixels; break;
      default: Style.RightIndent = Pixels; break;
    }
    return Style;
  };
  return ChangeSelectedParagraphs(
      Editor,
      [&](const QTextBlockFormat& F) {
        // Only the three indents are filled in, because moved reads and changes nothing else.
        // Using the same function for the check and for the change keeps the two in agreement.
        TParaStyle now;
        now.LeftIndent = Px(F.leftMargin());
        now.FirstIndent = Px(F.textIndent());
        now.RightIndent = Px(F.rightMargin());
        const TParaStyle then = moved(now);
        return then.LeftIndent != now.LeftIndent || then.FirstIndent != now.FirstIndent ||
               then.RightIndent != now.RightIndent;
      },
      moved);
}

bool ChangeParagraphTab(TNoteEditor& Editor, std::optional<int32_t> From, std::optional<TParaTab> To) {
  if (To) To->Position = std::clamp(To->Position, 1, kMaxTabPosition);
  // From alone removes a stop, To alone adds one, and both together move one. A paragraph without
  // a stop at From still receives To.
  auto changed = [&](TParaStyle Style) {
    std::vector<TParaTab>& tabs = Style.Tabs;
    auto at = [&tabs](int32_t Position) {
      return std::find_if(tabs.begin(), tabs.end(), [Position](const TParaTab& T) { return T.Position == Position; });
    };
    if (From)
      if (auto it = at(*From); it != tabs.end()) tabs.erase(it);
    if (To) {
      // A stop already at the target gives way to the new one. Moving 100 to 200 where both exist
      // erases both and adds To, so one stop remains at 200 with To's own settings.
      if (auto it = at(To->Position); it != tabs.end()) tabs.erase(it);
      tabs.push_back(*To);
    }
    tabs = NormalTabs(std::move(tabs));
    return Style;
  };
  return ChangeSelectedParagraphs(
      Editor,
      [&](const QTextBlockFormat& F) {
        TParaStyle now;
        now.Tabs = ParaTabsOf(F);
        return changed(now).Tabs != now.Tabs;
      },
      changed);
}

bool SetDocumentMargin(TNoteEditor& Editor, TRulerMark Mark, int32_t Pixels) {
  if (Mark != TRulerMark::LeftMargin && Mark != TRulerMark::RightMargin) return false;
  Pixels = std::max(Pixels, 0);
  // These margins belong to the root frame and so apply to the whole document, whatever is
  // selected.
  QTextFrame* root = Editor.document()->rootFrame();
  QTextFrameFormat f = root->frameFormat();
  const bool left = Mark == TRulerMark::LeftMargin;
  // An unchanged margin returns here, before setFrameFormat could add an undo step that does
  // nothing.
  if (Px(left ? f.leftMargin() : f.rightMargin()) == Pixels) return false;
  if (left) f.setLeftMargin(Pixels);
  else f.setRightMargin(Pixels);
  // The frame's format change is one step of the document's undo stack.
  root->setFrameFormat(f);
  return true;
}

bool ApplyParagraphChange(TNoteEditor& Editor, const TParaStyle& Before, const TParaStyle& After) {
  if (Before.SameLook(After)) return false;
  // Before and After serve as a difference: only values that differ between them are copied, so
  // paragraphs of a mixed selection keep their own other values. If LeftIndent goes from 0 to 20
  // and SpaceAfter is 6 in both, a paragraph with SpaceAfter 12 gets the indent and keeps its 12.
  auto changed = [&](TParaStyle Style) {
    if (After.Alignment != Before.Alignment) Style.Alignment = After.Alignment;
    if (After.LeftIndent != Before.LeftIndent) Style.LeftIndent = After.LeftIndent;
    if (After.RightIndent != Before.RightIndent) Style.RightIndent = After.RightIndent;
    if (After.FirstIndent != Before.FirstIndent) Style.FirstIndent = After.FirstIndent;
    if (After.SpaceBefore != Before.SpaceBefore) Style.SpaceBefore = After.SpaceBefore;
    if (After.SpaceAfter != Before.SpaceAfter) Style.SpaceAfter = After.SpaceAfter;
    if (After.LineSpacing != Before.LineSpacing) Style.LineSpacing = After.LineSpacing;
    return Style;
  };
  TNoteStyles& styles = Editor.Styles();
  ApplyParaStyleConversion(Editor, [&](int32_t Old) {
    return styles.FindOrAddParaStyle(changed(styles.ParaStyles[static_cast<size_t>(Old)]), Old);
  });
  return true;
}

TParaStyle CaretParaStyle(TNoteEditor& Editor) {
  TNoteStyles& styles = Editor.Styles();
  // This lookup can extend the editor's style table: a caret format that carries no number and
  // equals no style is appended. The caller gets a copy, which later growth of the table doesn't
  // affect.
  const int32_t n = ParaStyleNoOf(Editor.textCursor().blockFormat(), styles);
  return styles.ParaStyles.at(static_cast<size_t>(n));
}

}  // namespace qbx
