// TabLeaders: tab spans of laid-out blocks and their leaders.
#include "app/editing/TabLeaders.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "app/editing/NoteTextDocument.h"

namespace qbx {

namespace {

// What the layout multiplies a block's tab positions by: the resolution of
// the device it lays out for over the screen's.
double TabScale(const QTextDocument* Doc) {
  const QPaintDevice* device = Doc && Doc->documentLayout() ? Doc->documentLayout()->paintDevice() : nullptr;
  if (!device || device->logicalDpiY() <= 0) return 1;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double screenDpi = screen ? std::round(screen->logicalDotsPerInchY()) : 96.0;
  return screenDpi > 0 ? device->logicalDpiY() / screenDpi : 1;
}

QTextCharFormat FormatAt(const QTextBlock& Block, int32_t Position) {
  for (QTextBlock::iterator it = Block.begin(); !it.atEnd(); ++it) {
    const QTextFragment f = it.fragment();
    const int32_t from = f.position() - Block.position();
    if (Position >= from && Position < from + f.length()) return f.charFormat();
  }
  return Block.charFormat();
}

// The first block to look at for Top: the block there, or the first of the
// top-level table it lies in, whose other cells of the row may reach higher.
QTextBlock FirstBlockFrom(const QTextDocument& Doc, double Top) {
  const int hit = Doc.documentLayout()->hitTest(QPointF(0, std::max(Top, 0.0)), Qt::FuzzyHit);
  if (hit < 0) return Doc.begin();
  QTextFrame* frame = Doc.frameAt(hit);
  if (!frame || frame == Doc.rootFrame()) return Doc.findBlock(hit);
  while (frame->parentFrame() && frame->parentFrame() != Doc.rootFrame()) frame = frame->parentFrame();
  return Doc.findBlock(frame->firstPosition());
}

void DrawLeader(QPainter& Canvas, const TTabSpan& Span, const QTextLine& Line, const QPointF& Origin,
                const QTextCharFormat& Format, const QColor& TextColor) {
  const QColor color = Format.hasProperty(QTextFormat::ForegroundBrush) ? Format.foreground().color() : TextColor;
  const QFont font = Format.font();
  const QFontMetricsF metrics(font, Canvas.device());
  const double baseline = Origin.y() + Line.y() + Line.ascent();
  const double left = Origin.x() + Span.Left, right = Origin.x() + Span.Right;
  if (Span.Leader == TTabLeader::Underline || Span.Leader == TTabLeader::ThickLine) {
    const double thin = std::max(1.0, metrics.lineWidth());
    const double height = Span.Leader == TTabLeader::ThickLine ? std::max(2.0, 2 * thin) : thin;
    Canvas.fillRect(QRectF(left, baseline + metrics.underlinePos() - height / 2, right - left, height), color);
    return;
  }
  const QChar mark = Span.Leader == TTabLeader::Dots ? u'.' : Span.Leader == TTabLeader::Hyphens ? u'-' : u'=';
  const double step = metrics.horizontalAdvance(mark);
  if (step <= 0) return;
  // The marks stand on a grid from the block's left edge, so that leaders
  // of lines one above the other line up.
  const double first = std::ceil(Span.Left / step) * step;
  const auto count = static_cast<int>(std::floor((Span.Right - first) / step + 1e-6));
  if (count <= 0) return;
  Canvas.save();
  Canvas.setFont(font);
  Canvas.setPen(color);
  Canvas.drawText(QPointF(Origin.x() + first, baseline), QString(count, mark));
  Canvas.restore();
}

}  // namespace

std::vector<TTabSpan> TabSpans(const QTextLayout& Layout, const QString& Text, const QList<QTextOption::Tab>& Stops,
                               const std::vector<TTabLeader>& Leaders, double Scale) {
  std::vector<TTabSpan> spans;
  for (int i = 0; i < Layout.lineCount(); ++i) {
    const QTextLine line = Layout.lineAt(i);
    // The layout measures a tab from where its line's text begins.
    const double lineStart = line.cursorToX(line.textStart());
    const int end = std::min<int>(line.textStart() + line.textLength(), static_cast<int>(Text.size()));
    for (int p = line.textStart(); p < end; ++p) {
      if (Text[p] != u'\t') continue;
      TTabSpan span;
      span.Position = p;
      span.Line = i;
      span.Left = line.cursorToX(p);
      span.Right = line.cursorToX(p + 1);
      // The first stop past where the tab begins, as the layout chose it.
      const double from = span.Left - lineStart + 1.0 / 128;
      for (qsizetype k = 0; k < Stops.size(); ++k)
        if (Stops[k].position * Scale > from) {
          if (static_cast<size_t>(k) < Leaders.size()) span.Leader = Leaders[static_cast<size_t>(k)];
          break;
        }
      spans.push_back(span);
    }
  }
  return spans;
}

std::vector<TTabSpan> TabSpans(const QTextBlock& Block) {
  const QTextLayout* layout = Block.layout();
  if (!layout) return {};
  const QTextBlockFormat format = Block.blockFormat();
  const QList<QTextOption::Tab> stops = format.tabPositions();
  std::vector<TTabLeader> leaders;
  for (qsizetype k = 0; k < stops.size(); ++k) leaders.push_back(TabLeaderOf(format, k));
  return TabSpans(*layout, Block.text(), stops, leaders, TabScale(Block.document()));
}

void DrawTabLeaders(QPainter& Canvas, const QTextDocument& Doc, const QRectF& Clip, const QColor& TextColor) {
  const QAbstractTextDocumentLayout* layout = Doc.documentLayout();
  for (QTextBlock b = FirstBlockFrom(Doc, Clip.top()); b.isValid(); b = b.next()) {
    const QRectF box = layout->blockBoundingRect(b);
    if (box.top() > Clip.bottom() && Doc.frameAt(b.position()) == Doc.rootFrame()) break;
    if (!box.intersects(Clip) || !b.blockFormat().hasProperty(kTabLeadersProperty)) continue;
    const QTextLayout* lines = b.layout();
    for (const TTabSpan& span : TabSpans(b)) {
      if (span.Leader == TTabLeader::None || span.Right <= span.Left) continue;
      DrawLeader(Canvas, span, lines->lineAt(span.Line), box.topLeft(), FormatAt(b, span.Position), TextColor);
    }
  }
}

}  // namespace qbx
