// NoteRuler: the ruler's geometry read from the editor's layout, its
// drawing, and the drags that set indents and margins.
#include "app/editing/NoteRuler.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteTextDocument.h"
#include "app/editing/ParagraphEdits.h"

namespace qbx {
namespace {

// The ruler's rows, top to bottom: the first-line marker over the band of
// the scale, the left and right markers rising into it from below, and the
// box under the left marker.
constexpr int kHeight = 26;
constexpr int kBandTop = 4, kBandBottom = 18;
constexpr int kMarkerHalf = 4;
constexpr int kGrab = 5;        // a marker answers this far to each side
constexpr int kEdgeGrab = 3;    // and a margin's edge this far
constexpr int kMinText = 16;    // the narrowest text a drag leaves
constexpr int kTabFoot = 4;     // a stop's foot reaches this far to its sides
constexpr int kOffRuler = 8;    // a stop dragged this far above or below the ruler goes

int32_t Px(double V) { return static_cast<int32_t>(std::lround(V)); }

}  // namespace

TNoteRuler::TNoteRuler(TNoteEditor& Editor, QWidget* Parent) : QWidget(Parent), FEditor(Editor) {
  setObjectName("RVRuler1");
  setFixedHeight(kHeight);
  setMouseTracking(true);
  FColor = palette().color(QPalette::Button);
  connect(&FEditor, &QTextEdit::cursorPositionChanged, this, &TNoteRuler::Refresh);
  connect(FEditor.document(), &QTextDocument::contentsChanged, this, &TNoteRuler::Refresh);
  connect(FEditor.horizontalScrollBar(), &QScrollBar::valueChanged, this, &TNoteRuler::Refresh);
  // A new document (a note loaded) brings its own layout.
  connect(&FEditor, &QTextEdit::textChanged, this, &TNoteRuler::Refresh);
  FViewport = FEditor.viewport();
  FViewport->installEventFilter(this);
  Refresh();
}

QSize TNoteRuler::sizeHint() const { return {200, kHeight}; }

void TNoteRuler::SetUnits(TMeasureUnit Unit) {
  FUnits = Unit;
  update();
}

void TNoteRuler::SetRulerColor(const QColor& Color) {
  FColor = Color;
  update();
}

double TNoteRuler::EditorOffset() const {
  const QWidget* viewport = FEditor.viewport();
  double x = viewport->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
  return x - FEditor.horizontalScrollBar()->value();
}

void TNoteRuler::Refresh() {
  TRulerGeometry g;
  const QTextDocument& doc = *FEditor.document();
  const double off = EditorOffset();
  const double width = std::max<double>(doc.documentLayout()->documentSize().width(), FEditor.viewport()->width());
  const QTextFrameFormat root = doc.rootFrame()->frameFormat();
  g.PaperLeft = off;
  g.PaperRight = off + width;
  g.MarginLeft = off + root.leftMargin();
  g.MarginRight = std::max(g.MarginLeft, off + width - root.rightMargin());
  g.TextLeft = g.MarginLeft;
  g.TextRight = g.MarginRight;
  const QTextCursor cursor = FEditor.textCursor();
  const QTextBlock block = cursor.block();
  const QTextBlockFormat f = block.blockFormat();
  g.LeftIndent = Px(f.leftMargin());
  g.FirstIndent = Px(f.textIndent());
  g.RightIndent = Px(f.rightMargin());
  g.Tabs = ParaTabsOf(f);
  // In a table cell the scale starts at the cell's text; its first line
  // tells the width the cell gives.
  if (cursor.currentTable()) {
    const QRectF r = doc.documentLayout()->blockBoundingRect(block);
    g.TextLeft = off + r.x();
    g.TextRight = g.TextLeft;
    if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
      const QTextLine line = layout->lineAt(0);
      g.TextRight = g.TextLeft + line.x() + line.width() + f.rightMargin();
    }
  }
  const qreal tab = doc.defaultTextOption().tabStopDistance();
  g.TabDistance = tab > 0 ? tab : 80;
  FGeometry = g;
  update();
}

TRulerMark TNoteRuler::MarkAt(const QPoint& At) const {
  const TRulerGeometry& g = FGeometry;
  const int x = At.x(), y = At.y();
  auto near = [x](double Mark, int Grab) { return std::abs(x - Mark) <= Grab; };
  if (y < kBandTop + 6 && near(g.FirstX(), kGrab)) return TRulerMark::FirstIndent;
  if (y >= kBandBottom && near(g.LeftX(), kGrab)) return TRulerMark::LeftBox;
  if (y >= kBandTop + 6 && near(g.LeftX(), kGrab)) return TRulerMark::LeftIndent;
  if (y >= kBandTop + 6 && near(g.RightX(), kGrab)) return TRulerMark::RightIndent;
  if (TabAt(At) >= 0) return TRulerMark::Tab;
  if (y >= kBandTop && y < kBandBottom) {
    if (near(g.MarginLeft, kEdgeGrab)) return TRulerMark::LeftMargin;
    if (near(g.MarginRight, kEdgeGrab)) return TRulerMark::RightMargin;
  }
  return TRulerMark::None;
}

int TNoteRuler::TabAt(const QPoint& At) const {
  if (At.y() < kBandTop || At.y() > kBandBottom + 2) return -1;
  // The nearest stop within reach.
  int found = -1;
  double best = kGrab + 1;
  for (size_t i = 0; i < FGeometry.Tabs.size(); ++i) {
    const double d = std::abs(At.x() - FGeometry.TabX(i));
    if (d < best) {
      best = d;
      found = static_cast<int>(i);
    }
  }
  return found;
}

QString TNoteRuler::TabHint(int32_t Position) const {
  return QString::number(PixelsToUnits(Position, FUnits), 'f', UnitDecimals(FUnits)) + " " + UnitSuffix(FUnits);
}

bool TNoteRuler::OffRuler(double Y) const { return Y < -kOffRuler || Y > height() + kOffRuler; }

double TNoteRuler::DragX(double X, bool Snap) const {
  const TRulerGeometry& g = FGeometry;
  const bool margin = FDragMark == TRulerMark::LeftMargin || FDragMark == TRulerMark::RightMargin;
  if (Snap) {
    const TRulerScale s = RulerScaleOf(FUnits);
    const double tick = s.LabelStep / s.Ticks * PixelsPerUnit(FUnits);
    // A right indent or margin counts from the right end.
    double zero = margin ? g.PaperLeft : g.TextLeft;
    if (FDragMark == TRulerMark::RightIndent) zero = g.TextRight;
    else if (FDragMark == TRulerMark::Tab) zero = g.TextLeft;
    else if (FDragMark == TRulerMark::RightMargin) zero = g.PaperRight;
    X = zero + std::round((X - zero) / tick) * tick;
  }
  // The text keeps some width between its left and right ends.
  switch (FDragMark) {
    case TRulerMark::FirstIndent:
    case TRulerMark::LeftIndent:
    case TRulerMark::LeftBox: X = std::clamp(X, g.TextLeft, std::max(g.TextLeft, g.RightX() - kMinText)); break;
    case TRulerMark::RightIndent:
      X = std::clamp(X, std::min(g.TextRight, std::max(g.FirstX(), g.LeftX()) + kMinText), g.TextRight);
      break;
    case TRulerMark::LeftMargin: X = std::clamp(X, g.PaperLeft, std::max(g.PaperLeft, g.MarginRight - kMinText)); break;
    case TRulerMark::RightMargin: X = std::clamp(X, std::min(g.PaperRight, g.MarginLeft + kMinText), g.PaperRight); break;
    case TRulerMark::Tab: X = std::clamp(X, g.TextLeft + 1, std::max(g.TextLeft + 1, g.TextRight)); break;
    case TRulerMark::None: break;
  }
  return X;
}

void TNoteRuler::FinishDrag(double X) {
  const TRulerGeometry& g = FGeometry;
  const TRulerMark mark = FDragMark;
  FDragMark = TRulerMark::None;
  switch (mark) {
    case TRulerMark::FirstIndent:
    case TRulerMark::LeftIndent:
    case TRulerMark::LeftBox: SetParagraphIndent(FEditor, mark, Px(X - g.TextLeft)); break;
    case TRulerMark::RightIndent: SetParagraphIndent(FEditor, mark, Px(g.TextRight - X)); break;
    case TRulerMark::LeftMargin: SetDocumentMargin(FEditor, mark, Px(X - g.PaperLeft)); break;
    case TRulerMark::RightMargin: SetDocumentMargin(FEditor, mark, Px(g.PaperRight - X)); break;
    case TRulerMark::Tab:
      if (!FDragOff) ChangeParagraphTab(FEditor, FDragFrom, TParaTab{Px(X - g.TextLeft), FDragAlign, FDragLeader});
      else if (FDragFrom) ChangeParagraphTab(FEditor, FDragFrom, std::nullopt);
      break;
    case TRulerMark::None: break;
  }
  FDragFrom.reset();
  FDragOff = false;
  Refresh();
}

void TNoteRuler::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::RightButton) {
    if (OnParagraphCommand) OnParagraphCommand();
    return;
  }
  if (Event->button() != Qt::LeftButton || FEditor.isReadOnly()) return;
  const QPoint at = Event->position().toPoint();
  FPressAt = at;
  FDragMark = MarkAt(at);
  FDragFrom.reset();
  FDragAlign = TTabAlign::Left;
  FDragLeader = TTabLeader::None;
  FDragOff = false;
  if (FDragMark == TRulerMark::Tab) {
    const TParaTab& tab = FGeometry.Tabs[static_cast<size_t>(TabAt(at))];
    FDragFrom = tab.Position;
    FDragAlign = tab.Align;
    FDragLeader = tab.Leader;
  } else if (FDragMark == TRulerMark::None) {
    // A click on the scale over the text sets a new left stop.
    if (at.y() < kBandTop || at.y() >= kBandBottom || at.x() <= FGeometry.TextLeft || at.x() > FGeometry.TextRight)
      return;
    FDragMark = TRulerMark::Tab;
  }
  FDragX = FDragFrom ? FGeometry.TextLeft + *FDragFrom : DragX(Event->position().x(), !(Event->modifiers() & Qt::AltModifier));
  update();
}

void TNoteRuler::mouseDoubleClickEvent(QMouseEvent* Event) {
  const int i = Event->button() == Qt::LeftButton && !FEditor.isReadOnly() ? TabAt(Event->position().toPoint()) : -1;
  if (i < 0) {
    mousePressEvent(Event);
    return;
  }
  FDragMark = TRulerMark::None;
  TParaTab tab = FGeometry.Tabs[static_cast<size_t>(i)];
  const int32_t from = tab.Position;
  tab.Align = static_cast<TTabAlign>((static_cast<uint8_t>(tab.Align) + 1) % (kLastTabAlign + 1));
  ChangeParagraphTab(FEditor, from, tab);
  Refresh();
}

void TNoteRuler::mouseMoveEvent(QMouseEvent* Event) {
  if (FDragMark == TRulerMark::None) {
    const QPoint at = Event->position().toPoint();
    const TRulerMark m = MarkAt(at);
    setCursor(m == TRulerMark::LeftMargin || m == TRulerMark::RightMargin ? Qt::SizeHorCursor : Qt::ArrowCursor);
    const int tab = m == TRulerMark::Tab ? TabAt(at) : -1;
    setToolTip(tab >= 0 ? TabHint(FGeometry.Tabs[static_cast<size_t>(tab)].Position) : QString());
    return;
  }
  FDragX = DragX(Event->position().x(), !(Event->modifiers() & Qt::AltModifier));
  FDragOff = FDragMark == TRulerMark::Tab && OffRuler(Event->position().y());
  if (FDragMark == TRulerMark::Tab) {
    if (FDragOff) QToolTip::hideText();
    else QToolTip::showText(Event->globalPosition().toPoint(), TabHint(Px(FDragX - FGeometry.TextLeft)), this);
  }
  update();
}

void TNoteRuler::mouseReleaseEvent(QMouseEvent* Event) {
  if (FDragMark == TRulerMark::None || Event->button() != Qt::LeftButton) return;
  if (FDragMark == TRulerMark::Tab) {
    FDragOff = OffRuler(Event->position().y());
    // A stop clicked and let go where it was stays as it is.
    if (FDragFrom && Event->position().toPoint() == FPressAt) {
      FinishDrag(FGeometry.TextLeft + *FDragFrom);
      return;
    }
  }
  FinishDrag(DragX(Event->position().x(), !(Event->modifiers() & Qt::AltModifier)));
}

bool TNoteRuler::eventFilter(QObject* Watched, QEvent* Event) {
  // Compared by the pointer kept: the editor may be going while its
  // viewport still sends events.
  if (Watched == FViewport && Event->type() == QEvent::Resize) Refresh();
  return QWidget::eventFilter(Watched, Event);
}

void TNoteRuler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FColor.isValid() ? FColor : palette().color(QPalette::Button));
  TRulerGeometry g = FGeometry;
  // A drag shows its markers where they would go.
  if (FDragMark != TRulerMark::None) {
    switch (FDragMark) {
      case TRulerMark::FirstIndent: g.FirstIndent = Px(FDragX - g.TextLeft) - g.LeftIndent; break;
      case TRulerMark::LeftIndent: {
        const double first = g.FirstX();
        g.LeftIndent = Px(FDragX - g.TextLeft);
        g.FirstIndent = Px(first - g.TextLeft) - g.LeftIndent;
        break;
      }
      case TRulerMark::LeftBox: g.LeftIndent = Px(FDragX - g.TextLeft); break;
      case TRulerMark::RightIndent: g.RightIndent = Px(g.TextRight - FDragX); break;
      case TRulerMark::LeftMargin: g.MarginLeft = FDragX; break;
      case TRulerMark::RightMargin: g.MarginRight = FDragX; break;
      case TRulerMark::Tab: {
        auto& tabs = g.Tabs;
        if (FDragFrom)
          tabs.erase(std::remove_if(tabs.begin(), tabs.end(), [this](const TParaTab& T) { return T.Position == *FDragFrom; }),
                     tabs.end());
        break;
      }
      case TRulerMark::None: break;
    }
  }
  const QPalette& pal = palette();
  const QRectF band(g.PaperLeft, kBandTop, g.PaperRight - g.PaperLeft, kBandBottom - kBandTop);
  const QColor shade = pal.color(QPalette::Mid);
  p.fillRect(band, shade.lighter(130));
  p.fillRect(QRectF(g.MarginLeft, kBandTop, g.MarginRight - g.MarginLeft, kBandBottom - kBandTop), pal.color(QPalette::Base));
  p.setPen(pal.color(QPalette::Dark));
  p.drawRect(band);

  // The scale, numbered from the text's left edge both ways.
  const TRulerScale s = RulerScaleOf(FUnits);
  const double tick = s.LabelStep / s.Ticks * PixelsPerUnit(FUnits);
  QFont small = font();
  small.setPixelSize(9);
  p.setFont(small);
  p.setPen(pal.color(QPalette::Text));
  const long first = std::lround(std::ceil((g.PaperLeft - g.TextLeft) / tick));
  const long last = std::lround(std::floor((g.PaperRight - g.TextLeft) / tick));
  const double mid = (kBandTop + kBandBottom) / 2.0;
  for (long k = first; k <= last; ++k) {
    const double x = g.TextLeft + k * tick;
    if (k % s.Ticks == 0) {
      if (k == 0) continue;
      const QString label = QString::number(std::abs(k / s.Ticks) * s.LabelStep, 'g', 6);
      p.drawText(QRectF(x - 20, kBandTop, 40, kBandBottom - kBandTop), Qt::AlignCenter, label);
    } else {
      const double h = (s.Ticks % 2 == 0 && k % (s.Ticks / 2) == 0) ? 3 : 1.5;
      p.drawLine(QPointF(x, mid - h), QPointF(x, mid + h));
    }
  }
  // The default tab stops under the band, past the paragraph's own ones;
  // the layout counts them from where the first line starts.
  p.setPen(pal.color(QPalette::Dark));
  const double lastOwn = g.Tabs.empty() ? g.TextLeft : g.TabX(g.Tabs.size() - 1);
  for (double x = g.FirstX() + g.TabDistance; x < g.TextRight; x += g.TabDistance)
    if (x > lastOwn) p.drawLine(QPointF(x, kBandBottom), QPointF(x, kBandBottom + 2));
  // The paragraph's own stops on the band, and one being dragged.
  for (size_t i = 0; i < g.Tabs.size(); ++i) DrawTab(p, g.TabX(i), g.Tabs[i].Align);
  if (FDragMark == TRulerMark::Tab && !FDragOff) DrawTab(p, FDragX, FDragAlign);

  // The markers.
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(pal.color(QPalette::Shadow));
  p.setBrush(pal.color(QPalette::Button).lighter(110));
  auto down = [&p](double X) {
    QPainterPath path;
    path.moveTo(X - kMarkerHalf, kBandTop - 3);
    path.lineTo(X + kMarkerHalf, kBandTop - 3);
    path.lineTo(X, kBandTop + 4);
    path.closeSubpath();
    p.drawPath(path);
  };
  auto up = [&p](double X) {
    QPainterPath path;
    path.moveTo(X, kBandBottom - 6);
    path.lineTo(X + kMarkerHalf, kBandBottom);
    path.lineTo(X - kMarkerHalf, kBandBottom);
    path.closeSubpath();
    p.drawPath(path);
  };
  down(g.FirstX());
  up(g.LeftX());
  p.drawRect(QRectF(g.LeftX() - kMarkerHalf, kBandBottom, 2 * kMarkerHalf, 5));
  up(g.RightX());
}

void TNoteRuler::DrawTab(QPainter& P, double X, TTabAlign Align) const {
  // The stop's stem rises from its foot; the foot points the way the text
  // runs from it: right of a left stop, left of a right stop, both ways of
  // a centred one, and a decimal stop has its point beside the stem.
  P.save();
  P.setPen(QPen(palette().color(QPalette::Text), 1.5));
  const double foot = kBandBottom - 2, top = foot - 6;
  P.drawLine(QPointF(X, top), QPointF(X, foot));
  const double left = Align == TTabAlign::Left ? X : X - kTabFoot;
  const double right = Align == TTabAlign::Right ? X : X + kTabFoot;
  P.drawLine(QPointF(left, foot), QPointF(right, foot));
  if (Align == TTabAlign::Decimal) P.drawPoint(QPointF(X + 3, top + 2));
  P.restore();
}

}  // namespace qbx
