// NoteRuler: the ruler above the note editor (RVRuler1). It shows the
// scale in the chosen measurement unit from the left edge of the text, the
// document's left and right margins as shaded ends, and of the paragraph
// at the caret its indents (the first-line marker on top, the left-indent
// marker and the box that moves both below it, and the right-indent
// marker), its own tab stops and, past the last of them, the default ones.
//
// Dragging a marker sets that indent of every paragraph the selection
// touches, in one undo step, when the mouse is let go; dragging the edge of
// a shaded end sets the document's margin, also undoable. A click on the
// scale sets a left tab stop there, dragging a stop moves it, dragging it
// off the ruler removes it, and a double click on a stop turns it to the
// next kind (left, centre, right, decimal, left again); each is one undo
// step for every selected paragraph. Markers and stops snap to the scale's
// smallest step unless Alt is held; a stop under the mouse, and one being
// dragged, tells its place in the ruler's unit. A read-only note is not
// changed. The
// right mouse button asks for the paragraph command (OnParagraphCommand).
#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/editing/MeasureUnits.h"
#include "app/editing/NoteDocument.h"
#include "app/editing/ParagraphEdits.h"

class QPainter;

namespace qbx {

class TNoteEditor;

// Where the ruler's parts stand, in the ruler's own x: the paper (the
// editor's text area) and its margin edges, the left and right edge of the
// text of the caret's paragraph (a table cell's when the caret is in one),
// and the paragraph's indents in pixels.
struct TRulerGeometry {
  double PaperLeft = 0, PaperRight = 0;
  double MarginLeft = 0, MarginRight = 0;
  double TextLeft = 0, TextRight = 0;
  int32_t LeftIndent = 0, FirstIndent = 0, RightIndent = 0;
  double TabDistance = 80;
  std::vector<TParaTab> Tabs;  // the paragraph's own stops, from TextLeft

  double FirstX() const { return TextLeft + LeftIndent + FirstIndent; }
  double LeftX() const { return TextLeft + LeftIndent; }
  double RightX() const { return TextRight - RightIndent; }
  double TabX(size_t I) const { return TextLeft + Tabs[I].Position; }
};

class TNoteRuler : public QWidget {
  Q_OBJECT
public:
  // Editor: the note editor the ruler measures (not owned; outlives the
  // ruler, which sits beside it in the same parent).
  explicit TNoteRuler(TNoteEditor& Editor, QWidget* Parent = nullptr);

  TMeasureUnit Units() const { return FUnits; }
  void SetUnits(TMeasureUnit Unit);
  // The ruler's background (a skin's header colour).
  QColor RulerColor() const { return FColor; }
  void SetRulerColor(const QColor& Color);

  // Reads the caret's paragraph and the margins again and repaints.
  void Refresh();
  const TRulerGeometry& Geometry() const { return FGeometry; }
  // The part of the ruler at x (markers before the margin edges, tab stops
  // after the indent markers).
  TRulerMark MarkAt(const QPoint& At) const;
  // The index in Geometry().Tabs of the stop at At; -1 when none is there.
  int TabAt(const QPoint& At) const;
  // A stop's place from the text's edge in the ruler's unit, as its hint
  // shows it ("2.54 cm").
  QString TabHint(int32_t Position) const;

  // The right mouse button went down on the ruler (RVRuler1MouseDown).
  std::function<void()> OnParagraphCommand;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // The ruler's x of a drag, snapped to the scale unless Snap is false,
  // kept inside the paper.
  double DragX(double X, bool Snap) const;
  // Applies the drag of FDragMark ending at x.
  void FinishDrag(double X);
  // Whether a stop dragged to height y leaves the ruler.
  bool OffRuler(double Y) const;
  void DrawTab(QPainter& P, double X, TTabAlign Align) const;
  double EditorOffset() const;

  TNoteEditor& FEditor;  // not owned
  QObject* FViewport;  // the editor's viewport, whose resizing is watched; only compared
  TMeasureUnit FUnits = TMeasureUnit::Pixels;
  QColor FColor;
  TRulerGeometry FGeometry;
  TRulerMark FDragMark = TRulerMark::None;
  double FDragX = 0;  // where the dragged part is drawn meanwhile
  // A dragged tab stop: where it was (none for a new one), its kind and
  // leader, and whether it is off the ruler, to go when let go.
  std::optional<int32_t> FDragFrom;
  TTabAlign FDragAlign = TTabAlign::Left;
  TTabLeader FDragLeader = TTabLeader::None;
  bool FDragOff = false;
  QPoint FPressAt;  // where the left button went down
};

}  // namespace qbx
