// Tests of the page layout that printing and the PDF export draw: a
// paragraph's own tab stops keep their place beside its indents on a
// device of any resolution.
#include "app/export/NoteLayout.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextLayout>

#include "app/editing/NoteTextDocument.h"
#include "app/export/ExportTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

TEST(NoteLayoutTest, TabStopsKeepToTheIndentsAtAnyResolution) {
  test::App();
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  TParaStyle& s = doc.Styles.ParaStyles[0];
  s.LeftIndent = 30;
  s.Tabs = {{100, TTabAlign::Left}, {250, TTabAlign::Right}};
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {test::Run(0, u"a\tb\tend")};
  for (int dpi : {96, 288}) {
    QImage device(10, 10, QImage::Format_RGB32);
    device.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
    device.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
    TNoteLayout layout;
    BuildTextDocument(doc, layout.Document(), QGuiApplication::palette());
    // Laid out again on the same device, the stops stay.
    for (int twice = 0; twice < 2; ++twice) {
      layout.Init(&device, 2000);
      ASSERT_EQ(layout.Format(2000), 1);
      const QTextBlock b = layout.Document().firstBlock();
      const QTextLine line = b.layout()->lineAt(0);
      EXPECT_NEAR(line.x(), 30, 1) << dpi;
      EXPECT_NEAR(line.cursorToX(2), 100, 2) << dpi;
      EXPECT_NEAR(line.cursorToX(b.text().size()), 250, 2) << dpi;
    }
  }
}

}  // namespace
}  // namespace qbx
