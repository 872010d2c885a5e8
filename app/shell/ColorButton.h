// ColorButton: a button showing a colour number as a swatch, whose menu
// sets no colour or runs the colour dialog for another. A button may show
// no value at all, for selected items whose colours differ.
#pragma once

#include <QToolButton>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;

namespace qbx {

class TColorButton : public QToolButton {
  Q_OBJECT
public:
  explicit TColorButton(QWidget* Parent = nullptr);

  // The colour shown: a colour number, clNone, or nothing (differing).
  void SetColor(std::optional<int32_t> Color);
  std::optional<int32_t> Color() const { return FColor; }
  // Whether the user chose a colour since the last SetColor.
  bool Chosen() const { return FChosen; }

  // The colour dialog started from a colour: the colour confirmed, or -1.
  std::function<int32_t(int32_t)> ChooseColor;
  // The menu's texts: no colour, the colour dialog.
  void SetTexts(const QString& None, const QString& More);

  QAction* NoneItem() const { return FNone; }
  QAction* MoreItem() const { return FMore; }

signals:
  void Changed();

private:
  void Choose(int32_t Color);
  void Paint();

  std::optional<int32_t> FColor;
  bool FChosen = false;
  QAction* FNone;  // owned by the menu
  QAction* FMore;  // owned by the menu
};

}  // namespace qbx
