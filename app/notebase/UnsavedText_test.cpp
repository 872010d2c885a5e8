// Tests of keeping an unsaved note's text as a file: the text arrives whole
// in UTF-8, a file that cannot be written is reported and asked again, and
// a cancelled dialog writes nothing.
#include "app/notebase/UnsavedText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

std::string ReadAll(const std::filesystem::path& P) {
  std::ifstream in(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(UnsavedTextTest, TheTextIsOfferedUntilWrittenOrCancelled) {
  test::TTestDir dir;
  const QString text = QString::fromUtf8("first line\nzweite Zeile \xC3\xA4\xE2\x82\xAC\n");
  const std::filesystem::path good = std::filesystem::path(dir.Path()) / "kept.txt";
  const std::filesystem::path folder = std::filesystem::path(dir.Path()) / "a folder";
  std::filesystem::create_directories(folder);

  std::vector<QString> names = {QString::fromStdString(folder.string()), QString::fromStdString(good.string())};
  size_t asked = 0;
  int errors = 0;
  TUnsavedTextHooks hooks;
  hooks.AskFileName = [&] { return asked < names.size() ? names[asked++] : QString(); };
  hooks.ReportWriteError = [&] { ++errors; };
  EXPECT_TRUE(OfferUnsavedText(text, hooks));
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(ReadAll(good), text.toUtf8().toStdString());

  // Cancelled: false, and an existing file stays as it was.
  names = {QString()};
  asked = 0;
  EXPECT_FALSE(OfferUnsavedText(QString("other"), hooks));
  EXPECT_EQ(ReadAll(good), text.toUtf8().toStdString());
  EXPECT_FALSE(OfferUnsavedText(text, TUnsavedTextHooks{}));
}

}  // namespace
}  // namespace qbx
