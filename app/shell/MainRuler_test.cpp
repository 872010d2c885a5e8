// Tests of the ruler in the main window (offscreen): its place above the
// editor, the "Ruler" items and their mirror with the editor shown and
// hidden, "Show all", the setting ShowRuler across a restart, its colour
// from the skin, the Units setting at start and from the Preferences on
// the ruler, the paragraph dialog and page setup, and Paragraph... from
// the menu and from the ruler's right button.
#include "app/shell/Main.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPageLayout>
#include <QPrinter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <fstream>

#include "app/editing/EditorCommands.h"
#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteRuler.h"
#include "app/shell/ParaForm.h"
#include "app/shell/Prefs.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

class MainRulerTest : public test::TMainWindowFixture {
protected:
  // The window; Ini holds lines of [Main] written before it starts.
  std::unique_ptr<TVornQuillbox> Make(const std::string& Ini = "") {
    if (!Ini.empty()) std::ofstream(FPlaces.ProgramFolder + "/Quillbox.ini") << "[Main]\n" << Ini;
    auto w = NewWindow(test::NoBaseFlags(), test::TWindowMessages::Dropped);
    w->show();
    return w;
  }
  // A note shown in the editor, as loading one does.
  static void ShowNote(TVornQuillbox& W) {
    W.EditorCommands()->EnableEditor(true);
    W.Editor()->LoadDocument(DefaultNoteDocument(test::Defaults()));
  }
  static bool Checked(TVornQuillbox& W, const char* Name) { return W.Action(Name)->isChecked(); }
  static bool RulerShown(TVornQuillbox& W) { return !W.Ruler()->isHidden(); }
};

TEST_F(MainRulerTest, TheRulerItemsShowTheRulerOnlyOverANote) {
  auto w = Make();
  ASSERT_NE(w->Ruler(), nullptr);
  EXPECT_EQ(w->Ruler()->objectName(), "RVRuler1");
  EXPECT_FALSE(Checked(*w, "TBXItem165"));
  EXPECT_FALSE(RulerShown(*w));
  // Checked while no note is shown: both items check, the ruler stays hidden.
  w->Action("TBXItem165")->trigger();
  EXPECT_TRUE(Checked(*w, "TBXItem165"));
  EXPECT_TRUE(Checked(*w, "SpTBXItem125"));
  EXPECT_FALSE(RulerShown(*w));
  // A note brings it, above the editor.
  ShowNote(*w);
  EXPECT_TRUE(RulerShown(*w));
  EXPECT_LE(w->Ruler()->geometry().bottom(), w->Editor()->geometry().top());
  // The status bar's mirror hides it and unchecks both.
  w->Action("SpTBXItem125")->trigger();
  EXPECT_FALSE(RulerShown(*w));
  EXPECT_FALSE(Checked(*w, "TBXItem165"));
  EXPECT_FALSE(Checked(*w, "SpTBXItem125"));
  w->Action("TBXItem165")->trigger();
  EXPECT_TRUE(RulerShown(*w));
  // No note: hidden, the items keep their check; unchecking then keeps it hidden.
  w->EditorCommands()->EnableEditor(false);
  EXPECT_FALSE(RulerShown(*w));
  EXPECT_TRUE(Checked(*w, "TBXItem165"));
  w->Action("TBXItem165")->trigger();
  EXPECT_FALSE(RulerShown(*w));
  w->EditorCommands()->EnableEditor(true);
  EXPECT_FALSE(RulerShown(*w));
}

TEST_F(MainRulerTest, ShowAllChecksTheRulerAndShowsItOverANote) {
  auto w = Make();
  w->Action("TBXItem158")->trigger();
  EXPECT_TRUE(Checked(*w, "TBXItem165"));
  EXPECT_TRUE(Checked(*w, "SpTBXItem125"));
  EXPECT_FALSE(RulerShown(*w));
  w->Action("TBXItem165")->trigger();
  ShowNote(*w);
  EXPECT_FALSE(RulerShown(*w));
  w->Action("TBXItem158")->trigger();
  EXPECT_TRUE(RulerShown(*w));
}

TEST_F(MainRulerTest, TheRulerItemsCheckSurvivesARestart) {
  {
    auto w = Make();
    w->Action("TBXItem165")->trigger();
    w->SavePreferences();
  }
  auto w = Make();
  EXPECT_TRUE(Checked(*w, "TBXItem165"));
  EXPECT_TRUE(Checked(*w, "SpTBXItem125"));
  ShowNote(*w);
  EXPECT_TRUE(RulerShown(*w));
  w->Action("TBXItem165")->trigger();
  w->SavePreferences();
  EXPECT_FALSE(w->Settings.ShowRuler);
}

TEST_F(MainRulerTest, TheRulerTakesTheSkinsHeaderColour) {
  {
    auto w = Make("Skin=Default\n");
    EXPECT_EQ(w->Ruler()->RulerColor(), w->palette().color(QPalette::Button));
  }
  const std::string skins = FDir.Sub("prog/Skins");
  std::ofstream(skins + "/Blue.skn") << "#TitleBar1 { background-color: #3050a0; }";
  std::ofstream(skins + "/Green.skn") << "#TitleBar1 { background-color: #20a040; }";
  auto w = Make("Skin=Blue\n");
  EXPECT_EQ(w->Ruler()->RulerColor(), QColor(0x30, 0x50, 0xa0));
  // A skin picked in the Preferences.
  w->Prefs()->show();
  auto* box = w->Prefs()->findChild<QComboBox*>("SpTBXComboBox2");
  ASSERT_NE(box, nullptr);
  const int green = box->findText("Green");
  ASSERT_GE(green, 0);
  box->setCurrentIndex(green);
  emit box->activated(green);
  EXPECT_EQ(w->Ruler()->RulerColor(), QColor(0x20, 0xa0, 0x40));
  w->Prefs()->close();
  qApp->setStyleSheet(QString());
}

TEST_F(MainRulerTest, UnitsReachTheRulerTheParagraphDialogAndPageSetup) {
  auto w = Make("Units=2\n");
  EXPECT_EQ(w->Ruler()->Units(), TMeasureUnit::Millimetres);
  struct TCase {
    int32_t Units;
    TMeasureUnit Ruler;
    QPageLayout::Unit Page;
  } cases[] = {{0, TMeasureUnit::Inches, QPageLayout::Inch},
               {1, TMeasureUnit::Centimetres, QPageLayout::Millimeter},
               {3, TMeasureUnit::Picas, QPageLayout::Inch},
               {4, TMeasureUnit::Pixels, QPageLayout::Millimeter},
               {5, TMeasureUnit::Points, QPageLayout::Inch},
               {9, TMeasureUnit::Pixels, QPageLayout::Millimeter}};
  QPrinter* printer = nullptr;
  w->OnPageSetup = [&](QPrinter& P) {
    printer = &P;
    return false;
  };
  w->PageSetupClick();
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->pageLayout().units(), QPageLayout::Millimeter);
  for (const TCase& c : cases) {
    w->ChangeUnits(c.Units);
    EXPECT_EQ(w->Ruler()->Units(), c.Ruler) << c.Units;
    EXPECT_EQ(printer->pageLayout().units(), c.Page) << c.Units;
  }
  // The Preferences' list applies its unit at once.
  w->Prefs()->show();
  auto* box = w->Prefs()->findChild<QComboBox*>("UnitsComboBox");
  ASSERT_NE(box, nullptr);
  box->setCurrentIndex(1);
  emit box->activated(1);
  EXPECT_EQ(w->Settings.Units, 1);
  EXPECT_EQ(w->Ruler()->Units(), TMeasureUnit::Centimetres);
  w->Prefs()->close();
}

TEST_F(MainRulerTest, ParagraphDialogShowsLengthsInTheUnitAndChangesTheParagraph) {
  auto w = Make("Units=1\n");
  int shown = 0;
  w->OnExecuteParaForm = [&](TParaForm& F) {
    ++shown;
    EXPECT_EQ(F.LengthBox(0)->suffix(), " cm");
    EXPECT_NEAR(F.LengthBox(0)->value(), 0.0, 1e-9);
    F.LengthBox(0)->setValue(1.0);
    F.LengthBox(2)->setValue(-0.5);
    return true;
  };
  // Without a note the command does nothing, from the menu or the ruler.
  w->RVRuler1MouseDown();
  EXPECT_EQ(shown, 0);
  ShowNote(*w);
  w->Action("TBXItem165")->trigger();
  ASSERT_TRUE(w->Action("TBXItem90")->isEnabled());
  QTest::mousePress(w->Ruler(), Qt::RightButton, Qt::NoModifier, QPoint(50, 10));
  EXPECT_EQ(shown, 1);
  const TNoteDocument doc = w->Editor()->SaveDocument(false);
  const auto& p = std::get<TNoteParagraph>(doc.Blocks.at(0).Value);
  const TParaStyle& s = doc.Styles.ParaStyles.at(static_cast<size_t>(p.ParaStyleNo));
  EXPECT_EQ(s.LeftIndent, 38);
  EXPECT_EQ(s.FirstIndent, -19);
  EXPECT_EQ(w->Ruler()->Geometry().LeftIndent, 38);
  // Cancel changes nothing.
  w->OnExecuteParaForm = [&](TParaForm& F) {
    F.LengthBox(0)->setValue(3.0);
    return false;
  };
  w->Action("TBXItem90")->trigger();
  EXPECT_EQ(w->Ruler()->Geometry().LeftIndent, 38);
}

}  // namespace
}  // namespace qbx
