// CalculatorBar: the "Calculator" toolbar of the main window: the submenu of
// the functions and constants the formula may use, the formula box, the
// Calculate command, the read-only result box and the Clear command.
#pragma once

#include <QObject>
#include <functional>

class QLineEdit;
class QMenu;
class QToolBar;

namespace qbx {

class TCalculatorBar : public QObject {
  Q_OBJECT

public:
  // Fills Bar (owned by the window) with the calculator's items.
  explicit TCalculatorBar(QToolBar& Bar);

  // The info bar of the window: message 7 tells that a formula failed.
  std::function<void(int)> ShowInfoMsg;
  std::function<void(int)> HideInfoMsg;

  // Calculate: the formula's value into the result box; an empty formula
  // changes nothing, a failing one empties the result box and shows message 7.
  void TBXItem190Click();
  // Clear Calculator: empties both boxes.
  void TBXItem211Click();
  // Enter in the formula box: calculates.
  void CalcEditItem1AcceptText();
  // A function or constant item: its name goes into the formula at the
  // caret, a function's with its opening bracket.
  void CalcInsertFunction(int Tag);

  QLineEdit* Formula() const { return FFormula; }
  QLineEdit* Result() const { return FResult; }
  QMenu* Functions() const { return FFunctions; }

private:
  QToolBar& FBar;  // the window's toolbar, which owns every item
  QMenu* FFunctions = nullptr;
  QLineEdit* FFormula = nullptr;
  QLineEdit* FResult = nullptr;
};

}  // namespace qbx
