// LineObject: sizing and drawing the horizontal line object.
#include "app/editing/LineObject.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

#include "app/editing/NoteColors.h"

namespace qbx {

// Turns a line item into a character format and back, and supplies the layout handler that sizes
// and paints the object character carrying it. The colour is stored twice: as its number, which
// LineItemOf reads back, and as a resolved QColor, so that painting needs no palette. A document's
// layout can use the handler only once RegisterLineObject has run for it. Sizing and painting then
// read the same format with the same clamp, spacing and device scale, which keeps the painted line
// in step with the height reserved for it.
QTextCharFormat LineFormat(const TNoteItem& Item, const QTextCharFormat& Base, const QPalette& Palette) {
  QTextCharFormat f = Base;
  f.setObjectType(kLineObjectType);
  f.setProperty(kLineWidthProperty, std::clamp(Item.Width, 1, kMaxLineWidth));
  f.setProperty(kLineStyleProperty, static_cast<int>(Item.LineStyle));
  f.setProperty(kLineColorProperty, Item.LineColor);
  QColor color = ResolveColor(Item.LineColor, Palette);
  // Resolved against the palette given here, so a later palette change does not recolour the line
  // by itself.
  f.setProperty(kLineDrawColorProperty, color.isValid() ? color : Palette.color(QPalette::WindowText));
  return f;
}

bool IsLineFormat(const QTextFormat& Format) {
  return Format.isCharFormat() && Format.objectType() == kLineObjectType;
}

TNoteItem LineItemOf(const QTextFormat& Format) {
  TNoteItem item;
  item.Kind = TNoteItemKind::Line;
  item.Width = Format.hasProperty(kLineWidthProperty) ? std::clamp(Format.intProperty(kLineWidthProperty), 1, kMaxLineWidth)
                                                      : 1;
  // The number is checked before the cast, so one outside 0..kLastLineStyle gives a plain line.
  int style = Format.intProperty(kLineStyleProperty);
  item.LineStyle = style >= 0 && style <= kLastLineStyle ? static_cast<TLineStyle>(style) : TLineStyle::Line;
  // intProperty gives 0 for an absent property, which would pass for a stored colour number, so
  // absence is tested first.
  item.LineColor = Format.hasProperty(kLineColorProperty) ? Format.intProperty(kLineColorProperty) : clWindowText;
  return item;
}

void RegisterLineObject(QTextDocument& Doc) {
  QAbstractTextDocumentLayout* layout = Doc.documentLayout();
  // A second call finds the handler and creates no other; the first one is a child of Doc and is
  // deleted with it.
  if (layout->handlerForObject(kLineObjectType)) return;
  layout->registerHandler(kLineObjectType, new TLineObject(&Doc));
}

namespace {

// The width a line at Pos has: the text's width in its frame less the
// paragraph's indents. In a table cell that is the cell's share of the
// table as its widths ask (never by the layout, which is under way).
qreal AvailableWidth(QTextDocument* Doc, int Pos) {
  QTextBlock block = Doc->findBlock(Pos);
  QTextBlockFormat bf = block.blockFormat();
  // A negative first-line indent counts as 0, as it must not widen the line.
  const qreal indents = bf.leftMargin() + bf.rightMargin() + std::max<qreal>(bf.textIndent(), 0);
  qreal width = Doc->textWidth();
  if (width < 0) width = Doc->pageSize().width();
  QTextFrameFormat ff = Doc->rootFrame()->frameFormat();
  // With a text width of 400, frame margins of 4 and no border, padding or indents this leaves
  // 392, and the result is 391.
  width -= ff.leftMargin() + ff.rightMargin() + 2 * (ff.border() + ff.padding());
  if (auto* table = qobject_cast<QTextTable*>(Doc->frameAt(Pos))) {
    const QTextTableFormat tf = table->format();
    const QTextLength tableWidth = tf.width();
    if (tableWidth.type() != QTextLength::VariableLength) width = tableWidth.value(width);
    const QTextTableCell cell = table->cellAt(Pos);
    const QList<QTextLength> columns = tf.columnWidthConstraints();
    const int col = cell.column();
    // A column's own constraint goes first, a percentage being taken of the table's width.
    // Otherwise the columns share evenly: in a table 400 wide with 4 columns, a cell spanning 2
    // gets 200.
    if (col >= 0 && col < columns.size() && columns[col].type() != QTextLength::VariableLength)
      width = columns[col].value(width);
    else if (table->columns() > 0)
      width = width / table->columns() * std::max(cell.columnSpan(), 1);
    width -= 2 * tf.cellPadding() + tf.cellSpacing() + 2 * tf.border();
  }
  // One pixel to spare, so that the line never wraps by rounding.
  return std::max<qreal>(width - indents - 1, 1);
}

// Pixels of the screen in units of the device Doc is laid out for (a
// printer's are smaller), as pictures are scaled.
qreal DeviceScale(QTextDocument* Doc) {
  // 96 dpi gives 1, a 600 dpi printer 6.25; without a paint device sizes stay in screen pixels.
  const QPaintDevice* device = Doc->documentLayout()->paintDevice();
  return device ? device->logicalDpiY() / 96.0 : 1.0;
}

}  // namespace

QSizeF TLineObject::intrinsicSize(QTextDocument* Doc, int PosInDocument, const QTextFormat& Format) {
  const int width = std::clamp(Format.intProperty(kLineWidthProperty), 1, kMaxLineWidth);
  // A thickness of 3 takes 3 + 2 * 5 = 13 units of height at 96 dpi and 26 at 192 dpi.
  return QSizeF(AvailableWidth(Doc, PosInDocument), (width + 2 * kLineSpacing) * DeviceScale(Doc));
}

void TLineObject::drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Doc, int, const QTextFormat& Format) {
  const qreal scale = DeviceScale(Doc);
  const qreal width = std::clamp(Format.intProperty(kLineWidthProperty), 1, kMaxLineWidth) * scale;
  QColor color = Format.colorProperty(kLineDrawColorProperty);
  if (!color.isValid()) color = Qt::black;
  const QRectF line(Rect.left(), Rect.top() + kLineSpacing * scale, Rect.width(), width);
  // Saved and restored so that the pen and brush set here do not carry over to what is painted
  // next.
  Painter->save();
  switch (static_cast<TLineStyle>(Format.intProperty(kLineStyleProperty))) {
    case TLineStyle::Rectangle:
      Painter->setPen(QPen(color, scale));
      Painter->setBrush(Qt::NoBrush);
      // The pen is centred on the outline, so at scale 1 the half-unit inset keeps the stroke
      // inside the line's rectangle.
      Painter->drawRect(line.adjusted(0.5, 0.5, -0.5, -0.5));
      break;
    case TLineStyle::ThreeD: {
      // A groove: the upper half dark, the lower half light.
      const qreal half = std::max<qreal>(width / 2.0, scale);
      // Each half is at least one scaled pixel, so a line of thickness 1 is painted two pixels
      // high and reaches one pixel into the space below.
      Painter->fillRect(QRectF(line.left(), line.top(), line.width(), half), color.darker(150));
      Painter->fillRect(QRectF(line.left(), line.top() + half, line.width(), half), color.lighter(180));
      break;
    }
    case TLineStyle::Dotted:
    case TLineStyle::Dashed: {
      QPen pen(color, width, static_cast<TLineStyle>(Format.intProperty(kLineStyleProperty)) == TLineStyle::Dotted
                                 ? Qt::DotLine
                                 : Qt::DashLine);
      // Flat caps end each dash at its nominal length; Qt's default square cap would lengthen it
      // by half the pen's width at both ends and narrow the gaps.
      pen.setCapStyle(Qt::FlatCap);
      Painter->setPen(pen);
      const qreal y = line.top() + width / 2.0;
      Painter->drawLine(QPointF(line.left(), y), QPointF(line.right(), y));
      break;
    }
    // Takes the plain line and also any stored number that no case above names.
    default: Painter->fillRect(line, color); break;
  }
  Painter->restore();
}

}  // namespace qbx
