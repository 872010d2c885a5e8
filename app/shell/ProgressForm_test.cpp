// Tests of the progress window: a borderless window on top, its caption
// before the percentage, the bar kept within 0 to 100, and a start at 0.
#include "app/shell/ProgressForm.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

TEST(ProgressForm, ABorderlessBarOnTopWithItsCaptionAndPercentage) {
  test::App();
  QWidget main;
  main.resize(800, 600);
  TProgress p(&main);
  EXPECT_TRUE(p.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(p.windowFlags() & Qt::WindowStaysOnTopHint);
  p.SetPosition(40);
  p.Start("...compacting database...");
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(p.Position(), 0) << "each start is at 0";
  EXPECT_EQ(p.ProgressBar1()->text().toStdString(), "...compacting database...  0%");
  const std::pair<int, int> positions[] = {{57, 57}, {-3, 0}, {100, 100}, {140, 100}};
  for (auto [set, shown] : positions) {
    p.SetPosition(set);
    EXPECT_EQ(p.Position(), shown) << set;
  }
  EXPECT_EQ(p.ProgressBar1()->text().toStdString(), "...compacting database...  100%");
  p.close();
  EXPECT_FALSE(p.isVisible());
}

}  // namespace
}  // namespace qbx
