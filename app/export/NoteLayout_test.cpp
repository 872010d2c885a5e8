// Tests of the page layout that printing and the PDF export draw: a
// paragraph's own tab stops keep their place beside its indents, and their
// leaders are drawn, on a device of any resolution.
#include "app/export/NoteLayout.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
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

// The pages draw a stop's leader over the tab's space at any resolution:
// the band before the stop is inked with a leader, blank without one.
TEST(NoteLayoutTest, PagesDrawTabLeadersAtAnyResolution) {
  test::App();
  for (int dpi : {96, 288}) {
    for (TTabLeader leader : {TTabLeader::None, TTabLeader::Dots, TTabLeader::ThickLine}) {
      TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
      doc.Styles.ParaStyles[0].Tabs = {{200, TTabAlign::Left, leader}};
      std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {test::Run(0, u"a\tb")};
      const double k = dpi / 96.0;
      QImage page(static_cast<int>(400 * k), static_cast<int>(100 * k), QImage::Format_RGB32);
      page.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
      page.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
      page.fill(Qt::white);
      TNoteLayout layout;
      BuildTextDocument(doc, layout.Document(), QGuiApplication::palette());
      layout.Init(&page, page.width());
      ASSERT_EQ(layout.Format(page.height()), 1);
      {
        QPainter canvas(&page);
        layout.DrawPage(1, canvas);
      }
      const QTextBlock b = layout.Document().firstBlock();
      const QTextLine line = b.layout()->lineAt(0);
      // The stops keep their place in the device's pixels (see above), from
      // the block's place on the page.
      const QPointF at = layout.Document().documentLayout()->blockBoundingRect(b).topLeft();
      int ink = 0;
      for (int y = static_cast<int>(at.y() + line.y()); y < static_cast<int>(at.y() + line.y() + line.height()); ++y)
        for (int x = static_cast<int>(at.x() + line.cursorToX(1)) + 2; x < static_cast<int>(at.x()) + 198; ++x)
          if (qGray(page.pixel(x, y)) < 160) ++ink;
      if (leader == TTabLeader::None)
        EXPECT_EQ(ink, 0) << dpi;
      else
        EXPECT_GT(ink, 10) << dpi << " " << int(leader);
    }
  }
}

}  // namespace
}  // namespace qbx
