// CalculatorBar: the calculator toolbar over the formula evaluator.
#include "app/shell/CalculatorBar.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "app/editing/CalcFormula.h"

namespace qbx {

namespace {

// The info bar's message of a formula that could not be evaluated.
constexpr int kCalcErrorMsg = 7;

// Items 1 to 18 name the functions in the evaluator's (alphabetical) order;
// 19 and 20 the constants. The window's language sets the descriptions.
constexpr int kConstantPi = 19, kConstantE = 20;

}  // namespace

// Items join the bar in the order they are shown: function submenu, formula box, Calculate, result
// box, Clear. The bar is also this object's QObject parent, so Qt deletes it together with the bar
// and FBar cannot dangle.
TCalculatorBar::TCalculatorBar(QToolBar& Bar) : QObject(&Bar), FBar(Bar) {
  FFunctions = new QMenu("Available Functions", &FBar);
  FFunctions->setObjectName("TBXSubmenuItem9");
  const auto& names = CalcFunctionNames();
  for (size_t i = 0; i < names.size(); ++i) {
    // Tags start at 1. The first name gets tag 1 and the object name TBXItem191, the 18th
    // TBXItem208; the constants follow as 209 and 210, so none meets 190 or 211 of the two
    // commands.
    const int tag = static_cast<int>(i) + 1;
    // A Qt menu shows what follows the tab in its shortcut column; the part before it is left
    // empty for the description.
    QAction* item = FFunctions->addAction("\t" + QString::fromStdString(names[i]));
    item->setObjectName(QString("TBXItem%1").arg(190 + tag));
    item->setData(tag);
  }
  FFunctions->addSeparator();
  for (auto [tag, name] : {std::pair{kConstantPi, "PI"}, std::pair{kConstantE, "E"}}) {
    QAction* item = FFunctions->addAction(QString("\t") + name);
    item->setObjectName(QString("TBXItem%1").arg(190 + tag));
    item->setData(tag);
  }
  connect(FFunctions, &QMenu::triggered, this, [this](QAction* Item) { CalcInsertFunction(Item->data().toInt()); });
  FBar.addAction(FFunctions->menuAction());
  // Without this the button would keep Qt's delayed mode, which opens the menu only when the
  // button is held down.
  if (auto* button = qobject_cast<QToolButton*>(FBar.widgetForAction(FFunctions->menuAction())))
    button->setPopupMode(QToolButton::InstantPopup);

  FFormula = new QLineEdit(&FBar);
  FFormula->setObjectName("CalcEditItem1");
  FFormula->setFixedWidth(180);
  FBar.addWidget(FFormula);
  connect(FFormula, &QLineEdit::returnPressed, this, &TCalculatorBar::CalcEditItem1AcceptText);

  QAction* calculate = FBar.addAction("Calculate");
  calculate->setObjectName("TBXItem190");
  connect(calculate, &QAction::triggered, this, &TCalculatorBar::TBXItem190Click);

  FResult = new QLineEdit(&FBar);
  FResult->setObjectName("CalcEditItem2");
  FResult->setReadOnly(true);
  FResult->setFixedWidth(70);
  FBar.addWidget(FResult);

  QAction* clear = FBar.addAction("Clear Calculator");
  clear->setObjectName("TBXItem211");
  connect(clear, &QAction::triggered, this, &TCalculatorBar::TBXItem211Click);
}

void TCalculatorBar::TBXItem190Click() {
  // Comes before the test for an empty formula, so a message left by an earlier fault is withdrawn
  // even when nothing is calculated.
  if (HideInfoMsg) HideInfoMsg(kCalcErrorMsg);
  const QString formula = FFormula->text();
  if (formula.isEmpty()) return;
  TCalcResult r = EvaluateFormula(formula.toStdString());
  if (!r.Ok()) {
    // The placeholder shows only while the box holds no text, so the old value has to go first.
    FResult->clear();
    // The result box, empty, names the fault in its place.
    FResult->setPlaceholderText(QString::fromStdString(CalcErrorText(r.Error)));
    if (ShowInfoMsg) ShowInfoMsg(kCalcErrorMsg);
    return;
  }
  FResult->setPlaceholderText(QString());
  FResult->setText(QString::fromStdString(FormatCalcResult(r.Value)));
  // With the caret at the start, a value wider than the box shows its leading digits.
  FResult->setCursorPosition(0);
}

void TCalculatorBar::TBXItem211Click() {
  FFormula->clear();
  FResult->clear();
  FResult->setPlaceholderText(QString());
}

void TCalculatorBar::CalcEditItem1AcceptText() { TBXItem190Click(); }

void TCalculatorBar::CalcInsertFunction(int Tag) {
  const auto& names = CalcFunctionNames();
  QString text;
  // The range test keeps the index valid: tag 16 takes names[15], SQRT, and gives "SQRT(". An
  // unknown tag changes nothing.
  if (Tag >= 1 && Tag <= static_cast<int>(names.size())) text = QString::fromStdString(names[Tag - 1]) + "(";
  else if (Tag == kConstantPi) text = "PI";
  else if (Tag == kConstantE) text = "E";
  else return;
  // Replaces the selection, if there is one, and leaves the caret behind the inserted text; the
  // focus then lets the user type the argument at once.
  FFormula->insert(text);
  FFormula->setFocus();
}

}  // namespace qbx
