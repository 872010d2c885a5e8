// Tests of the skins: the files listed, a skin put on the application, and
// a name or file that gives no skin leaving the default look.
#include "app/shell/Skins.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <fstream>

#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

TEST(Skins, FilesOfTheFolderAreSkinsAndOthersLeaveTheDefault) {
  test::App();
  test::TTestDir dir;
  const std::string folder = dir.Sub("Skins");
  std::ofstream(folder + "/Blue.skn") << "QWidget { background: #3050a0; }";
  std::ofstream(folder + "/Broken.skn", std::ios::binary) << std::string("QWidget {\0}", 11);
  std::ofstream(folder + "/Default.skn") << "QWidget { color: red; }";
  std::ofstream(folder + "/notes.txt") << "no skin";
  TSkins skins;
  skins.LoadSkins(folder);
  EXPECT_EQ(skins.Names(), (std::vector<std::string>{"Default", "Blue", "Broken"}));
  EXPECT_EQ(skins.SetSkin("Blue"), "Blue");
  EXPECT_EQ(qApp->styleSheet(), "QWidget { background: #3050a0; }");
  EXPECT_EQ(skins.SetSkin("Broken"), "Default");
  EXPECT_EQ(qApp->styleSheet(), "");
  skins.SetSkin("Blue");
  EXPECT_EQ(skins.SetSkin("Human"), "Default");
  EXPECT_EQ(qApp->styleSheet(), "");
  // A missing folder adds nothing.
  TSkins none;
  none.LoadSkins(dir.Path() + "/missing");
  EXPECT_EQ(none.Names(), std::vector<std::string>{"Default"});
}

}  // namespace
}  // namespace qbx
