// Tests of the calculator bar (offscreen): the hint's example, an empty
// formula, faults with message 7 and its withdrawal, Enter, Clear, the
// function submenu's order and what its items insert; and, in the main
// window, the bar's texts in the language and message 7 on the info bar.
#include "app/shell/CalculatorBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolBar>

#include "app/shell/InfoBar.h"
#include "app/shell/Main.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Exercises the calculator bar first on a bare toolbar and then inside a main window. The fixture
// writes both message callbacks into one list, a shown message as its number and a withdrawn one
// negated, so a test can check their order as well as their number. Its Calculate helper fills the
// formula box and calls the handler directly, while key presses and triggered actions elsewhere
// cover the signal connections. The window test reads the outcome from the info bar instead of the
// list.
class CalculatorBarTest : public ::testing::Test {
protected:
  CalculatorBarTest() {
    test::App();
    // A widget may be made only once the application object exists, so the bar is created here,
    // after test::App(), and not as a member initializer.
    Bar = std::make_unique<QToolBar>();
    Calc = new TCalculatorBar(*Bar);
    Calc->ShowInfoMsg = [this](int N) { Calls.push_back(N); };
    Calc->HideInfoMsg = [this](int N) { Calls.push_back(-N); };
  }
  void Calculate(const QString& Formula) {
    Calc->Formula()->setText(Formula);
    Calc->TBXItem190Click();
  }
  std::unique_ptr<QToolBar> Bar;
  TCalculatorBar* Calc = nullptr;  // owned by Bar
  std::vector<int> Calls;          // shown messages, withdrawn ones negative
};

TEST_F(CalculatorBarTest, TheHintsExampleGives666AndWithdrawsMessage7) {
  // Worked through: 96*17 is 1632, SQR(4)/2 is 16/2 = 8, and 1632-(8+PI) is about 1620.86; ROUND
  // makes it 1621, and less 955 that is 666.
  Calculate("ROUND((14+82)*17-(SQR(4)/2+PI))-955");
  EXPECT_EQ(Calc->Result()->text(), "666");
  // The withdrawal is called even though no message was shown before.
  EXPECT_EQ(Calls, (std::vector<int>{-7}));
  EXPECT_TRUE(Calc->Result()->isReadOnly());
  EXPECT_EQ(Calc->Formula()->width(), 180);
  EXPECT_EQ(Calc->Result()->width(), 70);
}

TEST_F(CalculatorBarTest, AnEmptyFormulaLeavesTheResult) {
  Calculate("2*3");
  // Drops the -7 of the first calculation, so that the list below belongs to the empty formula
  // alone.
  Calls.clear();
  Calculate("");
  EXPECT_EQ(Calc->Result()->text(), "6");
  EXPECT_EQ(Calls, (std::vector<int>{-7}));
}

TEST_F(CalculatorBarTest, AFaultEmptiesTheResultNamesItAndShowsMessage7) {
  struct TCase {
    const char* Formula;
    const char* Named;
  } cases[] = {{"1/0", "Division by zero"}, {"10^999", "Overflow"}, {"2+*3", "Syntax error"},
               {"system(1)", "Unknown name"}, {"SQRT(-4)", "Argument out of range"}};
  for (const TCase& c : cases) {
    // Puts a 2 in the result box first; otherwise an empty box after the fault would prove
    // nothing.
    Calculate("1+1");
    Calls.clear();
    Calculate(c.Formula);
    EXPECT_TRUE(Calc->Result()->text().isEmpty()) << c.Formula;
    EXPECT_EQ(Calc->Result()->placeholderText(), c.Named) << c.Formula;
    // The order matters: the old message is withdrawn before the new one is shown.
    EXPECT_EQ(Calls, (std::vector<int>{-7, 7})) << c.Formula;
  }
  // The last case left its fault in the placeholder; a good formula has to remove it.
  Calculate("4/2");
  EXPECT_EQ(Calc->Result()->text(), "2");
  EXPECT_TRUE(Calc->Result()->placeholderText().isEmpty());
}

TEST_F(CalculatorBarTest, EnterCalculatesAndClearEmptiesBothBoxes) {
  // In double arithmetic this sum is 0.30000000000000004, so the test also covers the rounding of
  // the shown value.
  Calc->Formula()->setText("0.1+0.2");
  // A real key press, so the connection of returnPressed is tested too.
  QTest::keyClick(Calc->Formula(), Qt::Key_Return);
  EXPECT_EQ(Calc->Result()->text(), "0.3");
  Bar->findChild<QAction*>("TBXItem211")->trigger();
  EXPECT_TRUE(Calc->Formula()->text().isEmpty());
  EXPECT_TRUE(Calc->Result()->text().isEmpty());
}

TEST_F(CalculatorBarTest, TheSubmenuListsTheFunctionsInOrderAndItsItemsInsertTheirNames) {
  QStringList names;
  QList<int> tags;
  for (QAction* a : Calc->Functions()->actions()) {
    if (a->isSeparator()) {
      names << "-";
      continue;
    }
    // The name is the part after the tab; the part before it is for the description.
    names << a->text().section('\t', 1);
    tags << a->data().toInt();
  }
  EXPECT_EQ(names, (QStringList{"ABS", "ARCCOS", "ARCSIN", "ARCTAN", "COS", "EXP", "FRAQ", "INT", "LN", "LOG", "NOT",
                                "ROUND", "SIGN", "SIN", "SQR", "SQRT", "TAN", "TRUNC", "-", "PI", "E"}));
  // The separator adds no tag, so PI, the 19th tag in the list, has to carry 19.
  for (int i = 0; i < tags.size(); ++i) EXPECT_EQ(tags[i], i + 1);
  Calc->Formula()->setText("2*");
  // The object's number less 190 is the tag: 206 gives 16. setText left the caret at the end, so
  // each insertion is appended: "2*", "SQRT(", "4)+", "PI".
  Bar->findChild<QAction*>("TBXItem206")->trigger();  // SQRT
  Calc->Formula()->insert("4)+");
  Bar->findChild<QAction*>("TBXItem209")->trigger();  // PI
  EXPECT_EQ(Calc->Formula()->text(), "2*SQRT(4)+PI");
  Calc->TBXItem190Click();
  EXPECT_EQ(Calc->Result()->text(), "7.14159265358979");
}

class MainCalculatorBar : public test::TMainWindowFixture {};

TEST_F(MainCalculatorBar, TheBarTakesTheLanguagesTextsAndAFaultShowsOnTheInfoBar) {
  const auto window = NewWindow(TStartFlags{}, test::TWindowMessages::MessageBox);
  TVornQuillbox& w = *window;
  EXPECT_EQ(w.findChild<QAction*>("TBXItem190")->text(), "Calculate");
  // In the window the language has filled in the description before the tab, while the name after
  // it stays the evaluator's.
  EXPECT_EQ(w.findChild<QAction*>("TBXItem191")->text(), "Modulus\tABS");
  EXPECT_EQ(w.findChild<QAction*>("TBXItem210")->text(), "e constant (2.718281828)\tE");
  EXPECT_EQ(w.findChild<QMenu*>("TBXSubmenuItem9")->title(), "Available Functions");
  TCalculatorBar& calc = *w.CalculatorBar();
  calc.Formula()->setText("1/(3-3)");
  calc.TBXItem190Click();
  EXPECT_EQ(w.Infobar()->InfoMsgNo, 7);
  EXPECT_TRUE(w.Infobar()->isVisibleTo(&w));
  EXPECT_EQ(w.InfoText(), " There was an error processing calculator expression.");
  // A formula without a fault has to hide the info bar again, and its 0 must appear as a value,
  // not as an empty box.
  calc.Formula()->setText("3-3");
  calc.TBXItem190Click();
  EXPECT_EQ(calc.Result()->text(), "0");
  EXPECT_FALSE(w.Infobar()->isVisibleTo(&w));
}

}  // namespace
}  // namespace qbx
