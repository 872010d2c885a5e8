// Tests of File > Import in the main window over a real note base: a note
// base becomes a new expanded branch at the end of the tree and the next
// note made gets a stable number above the imported ones; a protected base
// gives info message 17 and changes nothing; text files chosen together
// under the autodetect entry are each read in their own encoding; only a
// failure of the last file shows message 17; the command follows the base
// and read-only mode.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/editing/NoteEditor.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/MainBaseTestUtil.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

class MainImport : public test::TBaseWindowFixture {
protected:
  TVornQuillbox& Open() {
    TVornQuillbox& w = Make(TStartFlags{false, false, true, false, ""});
    EXPECT_TRUE(w.OpenBase(MakeBase("notes.vqx")));
    w.OnChooseImportFiles = [this](const QString& Title, const QString& Filter, int32_t& FilterIndex) {
      Dialogs.push_back(Title.toStdString());
      Filters.push_back(Filter.toStdString());
      FilterIndex = Index;
      return Files;
    };
    return w;
  }
  QString File(const std::string& Name, const std::string& Bytes) {
    const fs::path p = fs::path(FDir.Sub("files")) / Name;
    std::ofstream(p, std::ios::binary) << Bytes;
    return QString::fromStdString(p.string());
  }
  // Caption, position and stable number of each item in the list of all items.
  std::vector<std::string> TreeItems() {
    std::vector<std::string> out;
    for (int32_t i = 0;; ++i) {
      QTreeWidgetItem* item = ItemAtListIndex(*Window->Tree(), i);
      if (!item) break;
      out.push_back(std::string(item->parent() ? "" : "top ") + item->text(0).toStdString() + " " +
                    std::to_string(PositionOf(*item)) + "/" + std::to_string(TagOf(*item)) +
                    (item->isExpanded() && item->childCount() ? " +" : ""));
    }
    return out;
  }

  QStringList Files;
  int32_t Index = 9;
  std::vector<std::string> Filters;
};

TEST_F(MainImport, ANoteBaseBecomesAnExpandedBranchAtTheEndOfTheTree) {
  TVornQuillbox& w = Open();
  EXPECT_TRUE(Enabled("TBXItemImport"));
  Files = {QString::fromStdString(MakeBase("other.vqx"))};
  w.Action("TBXItemImport")->trigger();
  ASSERT_EQ(Dialogs, (std::vector<std::string>{"File to import"}));
  EXPECT_EQ(Filters[0].rfind("HTML files (*.htm;*.html;*.shtml)|", 0), 0u);
  EXPECT_NE(Filters[0].find("|Vorn Quillbox Database (*.vqx)|*.vqx|"), std::string::npos);
  EXPECT_NE(Message(), 17);

  // The new note has position 4 and stable number 14; the imported Tags 11,
  // 12, 13 are raised by 14.
  const auto items = TreeItems();
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(items.begin() + 4, items.end()),
            (std::vector<std::string>{"other.vqx 4/14 +", "Note 5/25", "Note 6/26", "Note 7/27"}));
  QTreeWidgetItem* branch = ItemAtListIndex(*w.Tree(), 4);
  EXPECT_EQ(branch->parent(), w.Tree()->topLevelItem(0));
  EXPECT_EQ(branch->childCount(), 2);
  EXPECT_EQ(ItemAtListIndex(*w.Tree(), 6)->parent(), ItemAtListIndex(*w.Tree(), 5));

  // The imported note's document came along, and it opens in the editor.
  Select(6);
  EXPECT_EQ(w.Editor()->toPlainText().toStdString(), "second note");

  // A note made afterwards gets a stable number above all of them.
  Select(7);
  w.Action("TBXItem2")->trigger();
  QTreeWidgetItem* added = w.Tree()->currentItem();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(TagOf(*added), 28);
}

TEST_F(MainImport, AProtectedBaseIsNeverOpenedAndChangesNothing) {
  TVornQuillbox& w = Open();
  const auto before = TreeItems();
  Files = {QString::fromStdString(MakeBase("locked.vqx", 1, "secret"))};
  w.TBXItem104Click();
  EXPECT_EQ(Message(), 17);
  EXPECT_TRUE(Prompts.empty()) << "no password is asked for";
  EXPECT_EQ(TreeItems(), before);
  EXPECT_EQ(Session->Components().Data->GetRecordCount(), 3);

  // A cancelled dialog does nothing.
  w.HideInfoMsg(17);
  Files.clear();
  w.TBXItem104Click();
  EXPECT_NE(Message(), 17);
  EXPECT_EQ(TreeItems(), before);
}

TEST_F(MainImport, TextFilesChosenTogetherAreEachReadInTheirOwnEncoding) {
  TVornQuillbox& w = Open();
  Select(1);
  w.Editor()->setPlainText("");
  // "caf\u00e9" in UTF-16LE with its mark, and "na\u00efve" in code page 1252.
  Files = {File("unicode.txt", std::string("\xFF\xFE" "c\0a\0f\0\xE9\0\n\0", 12)), File("ansi.txt", "na\xEFve")};
  Index = 2;
  w.TBXItem104Click();
  EXPECT_EQ(w.Editor()->toPlainText(), QString::fromUtf8("caf\u00e9\nna\u00efve"));
  EXPECT_TRUE(w.Editor()->Modified());
  EXPECT_NE(Message(), 17);
}

TEST_F(MainImport, OnlyAFailureOfTheLastFileShowsMessage17) {
  TVornQuillbox& w = Open();
  Select(1);
  const QString good = File("good.txt", "good");
  const QString missing = QString::fromStdString(FDir.Sub("files") + "/missing.txt");
  Index = 3;
  Files = {missing, good};
  w.TBXItem104Click();
  EXPECT_NE(Message(), 17);
  Files = {good, missing};
  w.TBXItem104Click();
  EXPECT_EQ(Message(), 17);
  EXPECT_NE(w.Editor()->toPlainText().indexOf("goodgood"), -1);
}

TEST_F(MainImport, TheCommandFollowsTheBaseAndReadOnlyMode) {
  TVornQuillbox& w = Open();
  EXPECT_TRUE(Enabled("TBXItemImport"));
  w.SpTBXItem20Click();
  EXPECT_FALSE(Enabled("TBXItemImport"));
  w.SpTBXItem20Click();
  EXPECT_TRUE(Enabled("TBXItemImport"));
  w.CloseDatabaseClick();
  EXPECT_FALSE(Enabled("TBXItemImport"));
}

}  // namespace
}  // namespace qbx
