// ColorPickers: the colour dialog's pickers. Each shows a field of colours,
// follows a colour set from outside, and reports a colour the user picks
// with the mouse (Changed) and the colour under the mouse (Hovered).
//   SLH: a hue bar at the left and a saturation (across) by lightness (down)
//        square of that hue.
//   HSL: a hue (across) by saturation (down) square and a lightness bar at
//        the right.
//   Hexa: a honeycomb of cells, hue round the centre and saturation out
//        from it, at half lightness.
#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <string>

namespace qbx {

class TColorField : public QWidget {
  Q_OBJECT
public:
  enum class TKind { SLH, HSL, Hexa };
  TColorField(TKind Kind, QWidget* Parent = nullptr);

  // Moves the picker to Color (a colour number); emits nothing.
  void SetColor(int32_t Color);
  int32_t Color() const;
  // The colour's six hexadecimal digits, red first.
  std::string HexText() const;
  // The colour the field shows at Point.
  int32_t ColorAt(const QPoint& Point) const;

  QSize sizeHint() const override { return QSize(220, 200); }

signals:
  void Changed(int32_t Color);
  void Hovered(int32_t Color);

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

private:
  QRect Field() const;
  QRect Bar() const;
  void Pick(const QPoint& Point);

  TKind FKind;
  float FHue = 0, FSat = 0, FLight = 0;  // 0 to 1
};

}  // namespace qbx
