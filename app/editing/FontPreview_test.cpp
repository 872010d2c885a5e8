// Tests of the font name box's preview: the selection's text cut to 50
// characters without splitting a character, breaks as blanks, nothing
// without a selection, and the entries of the box showing it.
#include "app/editing/FontPreview.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTextCursor>

#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

void SelectAll(QTextEdit& Editor, const QString& Text) {
  Editor.setPlainText(Text);
  QTextCursor c(Editor.document());
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  Editor.setTextCursor(c);
}

TEST(FontPreview, ThePreviewIsTheSelectionsFirstFiftyCharacters) {
  test::App();
  const QString sixty = QString(60, u'a');
  const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // one character, two UTF-16 units
  struct TCase {
    const char* Name;
    QString Text;
    QString Preview;
  };
  const TCase kCases[] = {
      {"short", "Quick fox", "Quick fox"},
      {"sixty characters", sixty, QString(50, u'a')},
      {"fifty exactly", QString(50, u'b'), QString(50, u'b')},
      {"pairs count once", QString(49, u'c') + clef + clef, QString(49, u'c') + clef},
      {"breaks as blanks", "one\ntwo", "one two"},
  };
  QTextEdit editor;
  for (const TCase& c : kCases) {
    SelectAll(editor, c.Text);
    EXPECT_EQ(FontPreviewText(editor), c.Preview) << c.Name;
  }
  // No selection: the default preview stays.
  editor.setPlainText("text");
  EXPECT_TRUE(FontPreviewText(editor).isEmpty());
}

TEST(FontPreview, TheFontBoxEntriesShowTheSelection) {
  test::App();
  QWidget window;
  TNoteEditor editor(&window);
  TFormatControls controls(editor, &window);
  controls.SetFontPreview(true);
  auto* delegate = dynamic_cast<TFontPreviewDelegate*>(controls.FontNameCombo()->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  const QModelIndex first = controls.FontNameCombo()->model()->index(0, 0);
  const QString family = first.data().toString();
  ASSERT_FALSE(family.isEmpty());
  editor.setPlainText("nothing selected");
  EXPECT_EQ(delegate->EntryText(first), family);
  SelectAll(editor, "My own words");
  EXPECT_EQ(delegate->EntryText(first), family + "   My own words");
  // Off: the plain list.
  controls.SetFontPreview(false);
  EXPECT_EQ(dynamic_cast<TFontPreviewDelegate*>(controls.FontNameCombo()->itemDelegate()), nullptr);
}

// Under Xvfb: the font box's open list with a selection, grabbed from the
// screen into FontPreview.png of the working folder; the entries are wider
// by the previewed text.
TEST(X11FontPreview, ScreenshotOfTheOpenFontList) {
  test::App();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  QWidget window;
  window.setGeometry(40, 40, 700, 500);
  auto* editor = new TNoteEditor(&window);
  editor->setGeometry(0, 40, 700, 460);
  TFormatControls controls(*editor, &window);
  controls.SetFontPreview(true);
  controls.FontNameCombo()->setGeometry(0, 0, 250, 36);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QAbstractItemView* view = controls.FontNameCombo()->view();
  const QModelIndex first = controls.FontNameCombo()->model()->index(0, 0);
  editor->setPlainText("nothing selected");
  const int plain = view->sizeHintForIndex(first).width();
  SelectAll(*editor, "The quick brown fox");
  const int previewed = view->sizeHintForIndex(first).width();
  EXPECT_GT(previewed, plain + 50);
  controls.FontNameCombo()->showPopup();
  QTest::qWait(300);
  EXPECT_TRUE(view->isVisible());
  QImage shot = window.screen()->grabWindow(0).toImage();
  ASSERT_FALSE(shot.isNull());
  shot.save("FontPreview.png");
  controls.FontNameCombo()->hidePopup();
}

}  // namespace
}  // namespace qbx
