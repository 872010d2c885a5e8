// NodeIconList: the built-in icons and the list of icons of the tree.
#include "app/notebase/NodeIconList.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/notebase/NoteTreeWidget.h"

namespace qbx {

namespace {

// Draws the built-in icons from their numbers, keeps them in one list ahead of the user's icons,
// and hands the list's images to the item views. BuiltInIcon picks shape and colour and lets
// DrawShape paint; the constructor of TNodeIconList stores the results in order. ToImage and
// FromImage carry pixels between Qt images and TIconPixels. TNodeIconDelegate reads an image
// number from the item and looks it up in the list while the item's style option is prepared.
constexpr int kShapes = 19;
constexpr QRgb kColours[19] = {0xFF4A6FA5, 0xFFC0392B, 0xFF27AE60, 0xFFE67E22, 0xFF8E44AD, 0xFF16A085, 0xFFF1C40F,
                               0xFF7F8C8D, 0xFF2C3E50, 0xFFD35400, 0xFF2980B9, 0xFFE84393, 0xFF6AB04C, 0xFF795548,
                               0xFF00BCD4, 0xFF9C27B0, 0xFFFF5722, 0xFF607D8B, 0xFF000000};

// Coordinates are meant for the 16 x 16 icon. Pen and brush are set for a filled shape with a
// darker outline, and some cases change them midway, so the order of calls within a case matters.
void DrawShape(QPainter& P, int Shape, const QColor& C) {
  P.setPen(QPen(C.darker(150), 1));
  P.setBrush(C);
  switch (Shape) {
    case 0: {  // a sheet with a folded corner
      P.setBrush(Qt::white);
      QPolygon sheet({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)});
      P.drawPolygon(sheet);
      P.setPen(C);
      for (int y = 6; y <= 12; y += 2) P.drawLine(5, y, 11, y);
      break;
    }
    case 1: P.drawEllipse(2, 2, 11, 11); break;
    case 2: P.drawRect(2, 2, 11, 11); break;
    case 3: P.drawPolygon(QPolygon({QPoint(8, 1), QPoint(14, 14), QPoint(1, 14)})); break;
    case 4: P.drawPolygon(QPolygon({QPoint(8, 1), QPoint(14, 8), QPoint(8, 14), QPoint(1, 8)})); break;
    case 5: {  // a star
      QPolygonF star;
      // Ten points 36 degrees apart alternate between radius 7 and 3. The start at -90 degrees
      // puts the first tip on top, at (7.5, 1).
      for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 3.0 : 7.0, a = i * 3.14159265 / 5 - 3.14159265 / 2;
        star << QPointF(7.5 + r * std::cos(a), 8 + r * std::sin(a));
      }
      P.drawPolygon(star);
      break;
    }
    case 6: P.drawRoundedRect(1, 4, 14, 9, 2, 2); P.drawRect(1, 2, 6, 3); break;  // a folder
    case 7: P.drawRect(6, 1, 4, 14); P.drawRect(1, 6, 14, 4); break;               // a cross
    case 8: {  // a heart
      QPainterPath h;
      h.moveTo(8, 14);
      h.cubicTo(0, 8, 2, 1, 8, 5);
      h.cubicTo(14, 1, 16, 8, 8, 14);
      P.drawPath(h);
      break;
    }
    case 9: P.drawPolygon(QPolygon({QPoint(2, 2), QPoint(14, 8), QPoint(2, 14)})); break;  // an arrow head
    // The white disc is painted over the coloured one and leaves a ring.
    case 10: P.drawEllipse(1, 1, 14, 14); P.setBrush(Qt::white); P.drawEllipse(5, 5, 6, 6); break;
    case 11: P.drawRect(2, 2, 5, 5); P.drawRect(9, 2, 5, 5); P.drawRect(2, 9, 5, 5); P.drawRect(9, 9, 5, 5); break;
    case 12: P.drawPolygon(QPolygon({QPoint(5, 1), QPoint(11, 1), QPoint(15, 8), QPoint(11, 14), QPoint(5, 14),
                                     QPoint(1, 8)}));
      break;
    case 13: P.drawRect(3, 1, 10, 14); P.setBrush(Qt::white); P.drawRect(5, 3, 6, 3); break;  // a book
    case 14: P.drawEllipse(1, 5, 6, 6); P.drawEllipse(9, 5, 6, 6); P.drawLine(7, 8, 9, 8); break;
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half circle.
    case 15: P.drawRect(2, 6, 12, 8); P.setBrush(Qt::NoBrush); P.drawArc(4, 1, 8, 10, 0, 180 * 16); break;  // a lock
    case 16: P.drawPolygon(QPolygon({QPoint(9, 1), QPoint(3, 9), QPoint(8, 9), QPoint(6, 15), QPoint(13, 6),
                                     QPoint(8, 6)}));
      break;  // a flash
    case 17: P.drawEllipse(5, 5, 6, 6); for (int i = 0; i < 8; ++i) {
        // Eight rays 45 degrees apart run from radius 4.5 to 7, clear of the disc.
        const double a = i * 3.14159265 / 4;
        P.drawLine(QPointF(8 + 4.5 * std::cos(a), 8 + 4.5 * std::sin(a)), QPointF(8 + 7 * std::cos(a), 8 + 7 * std::sin(a)));
      }
      break;  // a sun
    // BuiltInIcon passes 0 to 18, so this is shape 18.
    default: P.drawRect(1, 1, 2, 14); P.drawPolygon(QPolygon({QPoint(3, 1), QPoint(14, 4), QPoint(3, 8)})); break;  // a flag
  }
}

}  // namespace

QImage BuiltInIcon(int32_t I) {
  QImage image(kNodeIconSize, kNodeIconSize, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, and the shapes leave some of them untouched.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  DrawShape(p, I % kShapes, QColor::fromRgba(kColours[(I / kShapes) % 19]));
  return image;
}

TNodeIconList::TNodeIconList() {
  FImages.reserve(BuiltInIconCount);
  // The place in the list is the icon's number, so the built-in icons must go in first and in this
  // order.
  for (int32_t i = 0; i < BuiltInIconCount; ++i) FImages.append(BuiltInIcon(i));
}

const QImage& TNodeIconList::Image(int32_t I) const {
  // A number outside the list shows icon 0 instead of failing. The result refers into the list, so
  // it should not be held across a change of it.
  return I >= 0 && I < Count() ? FImages[I] : FImages[0];
}

void TNodeIconList::RemoveLast() {
  // With no user icon left the call does nothing, which keeps the built-in icons in place.
  if (UserIconCount() > 0) FImages.removeLast();
}

void TNodeIconList::RemoveUserIcons() {
  while (UserIconCount() > 0) FImages.removeLast();
}

QImage ToImage(const TIconPixels& Pixels) {
  QImage image(Pixels.Width, Pixels.Height, QImage::Format_ARGB32);
  for (int32_t y = 0; y < Pixels.Height; ++y) {
    // QRgb has the same 0xAARRGGBB layout as TIconPixels, and ARGB32 is not premultiplied either,
    // so the values are copied as they are.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int32_t x = 0; x < Pixels.Width; ++x) line[x] = Pixels.At(x, y);
  }
  return image;
}

TIconPixels FromImage(const QImage& Image) {
  // The source may have any pixel format; its rows can be read as QRgb only after this conversion.
  // A null image gives an empty picture.
  const QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
  TIconPixels p(argb.width(), argb.height());
  for (int32_t y = 0; y < p.Height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int32_t x = 0; x < p.Width; ++x) p.At(x, y) = line[x];
  }
  return p;
}

void TNodeIconDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const {
  // The base class fills the option from the model, so it has to run before the icon is replaced.
  QStyledItemDelegate::initStyleOption(Option, Index);
  const QVariant image = Index.data(kImageRole);
  // An item without an image number keeps what the base class set.
  if (!image.isValid()) return;
  Option->icon = QIcon(QPixmap::fromImage(FIcons.Image(image.toInt())));
  // The style draws an icon and leaves room for it only when this flag is set.
  Option->features |= QStyleOptionViewItem::HasDecoration;
  Option->decorationSize = QSize(kNodeIconSize, kNodeIconSize);
}

}  // namespace qbx
