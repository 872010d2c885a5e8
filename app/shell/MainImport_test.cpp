// Tests of File > Import in the main window over a real note base: a note
// base becomes a new expanded branch at the end of the tree and the next
// note made gets a stable number above the imported ones; a protected base
// gives info message 17 and changes nothing; text files chosen together
// under the autodetect entry are each read in their own encoding; only a
// failure of the last file shows message 17; the command follows the base
// and read-only mode; HTML pages go into the note with the pictures of their
// own folder, and their web pictures arrive through the download queue; RTF
// files keep their look; XML files come in with the pictures beside them.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/editing/NoteDocument.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteInsert.h"
#include "app/export/ExportTestUtil.h"
#include "app/export/ExportXml.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/HttpTestUtil.h"
#include "app/shell/MainBaseTestUtil.h"
#include "app/shell/WebPictures.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

class MainImport : public test::TBaseWindowFixture {
protected:
  TVornQuillbox& Open() {
    TVornQuillbox& w = Make(test::NoBaseFlags());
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

TEST_F(MainImport, RtfFilesComeInWithTheirLookAndOtherFilesUnderTheEntryFail) {
  TVornQuillbox& w = Open();
  Select(1);
  w.Editor()->setPlainText("");
  Files = {File("letter.rtf", "{\\rtf1\\ansi {\\b Dear} reader\\par}")};
  Index = 6;
  w.TBXItem104Click();
  EXPECT_EQ(w.Editor()->toPlainText(), "Dear reader");
  EXPECT_TRUE(w.Editor()->Modified());
  EXPECT_NE(Message(), 17);
  const TNoteDocument doc = w.Editor()->SaveDocument(false);
  const TNoteItem& first = std::get<TNoteParagraph>(doc.Blocks.at(0).Value).Items.at(0);
  EXPECT_EQ(first.Text, u"Dear");
  EXPECT_EQ(doc.Styles.TextStyles.at(static_cast<size_t>(first.StyleNo)).FontStyle & fsBold, fsBold);
  Files = {File("plain.rtf", "no rtf")};
  w.TBXItem104Click();
  EXPECT_EQ(Message(), 17);
  EXPECT_EQ(w.Editor()->toPlainText(), "Dear reader");
}

TEST_F(MainImport, XmlFilesComeInWithTheirPicturesAndADamagedOneFails) {
  TVornQuillbox& w = Open();
  Select(1);
  w.Editor()->setPlainText("");
  const std::string file = FDir.Sub("files") + "/note.xml";
  SaveXmlFile(file, test::SampleNote(), QGuiApplication::palette());
  Files = {QString::fromStdString(file)};
  Index = 7;
  w.TBXItem104Click();
  EXPECT_NE(Message(), 17);
  EXPECT_TRUE(w.Editor()->Modified());
  const QString text = w.Editor()->toPlainText();
  EXPECT_TRUE(text.startsWith("Plain bold and italic red")) << text.toStdString();
  const TNoteDocument doc = w.Editor()->SaveDocument(false);
  ASSERT_EQ(doc.Pictures.size(), 1u);
  EXPECT_EQ(doc.Pictures[0].Bytes, test::SmallPng());
  const TNoteItem& bold = std::get<TNoteParagraph>(doc.Blocks.at(0).Value).Items.at(1);
  EXPECT_EQ(bold.Text, u"bold");
  EXPECT_EQ(doc.Styles.TextStyles.at(static_cast<size_t>(bold.StyleNo)).FontStyle & fsBold, fsBold);
  // A file that is no note document changes nothing and shows message 17.
  Files = {File("broken.xml", "<rvxml><document><p><t style=\"9\">x</t></p></document></rvxml>")};
  w.TBXItem104Click();
  EXPECT_EQ(Message(), 17);
  EXPECT_EQ(w.Editor()->toPlainText(), text);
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

QByteArray Png(Qt::GlobalColor Color, int Size) {
  QImage image(Size, Size, QImage::Format_RGB32);
  image.fill(Color);
  return PictureBytes(PngPicture(image));
}

TEST_F(MainImport, HtmlPagesComeInWithTheirOwnAndTheirWebPictures) {
  TVornQuillbox& w = Open();
  test::THttpTestServer server;
  server.Answer("/web.png", {200, "image/png", Png(Qt::blue, 4)});
  Select(1);
  w.Editor()->setPlainText("");
  w.Editor()->SetModified(false);
  File("local.png", Png(Qt::green, 3).toStdString());
  fs::create_directories(FDir.Sub("files") + "/img");
  File("img/root.png", Png(Qt::red, 2).toStdString());
  // The page's folder is the server root of names beginning with "/".
  Files = {File("one.htm", "<p><b>Bold</b> text <img src=\"local.png\"><img src=\"/img/root.png\"></p>"),
           File("two.html", "<p>Second <img src=\"" + server.Url("/web.png").toStdString() + "\"></p>")};
  Index = 1;
  w.TBXItem104Click();
  EXPECT_NE(Message(), 17);
  EXPECT_TRUE(w.Editor()->Modified());
  const QString text = w.Editor()->toPlainText();
  EXPECT_NE(text.indexOf("Bold text"), -1) << text.toStdString();
  EXPECT_GT(text.indexOf("Second"), text.indexOf("Bold text"));
  // The web picture is a placeholder until its download arrives; the
  // picture of the page's folder is there at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.WebPictures()->IsDownloading == 0; }, 10000));
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"GET /web.png"}));
  const TNoteDocument doc = w.Editor()->SaveDocument(false);
  std::vector<QByteArray> pictures;
  for (const TNotePicture& p : doc.Pictures)
    pictures.push_back(QByteArray(reinterpret_cast<const char*>(p.Bytes.data()), static_cast<qsizetype>(p.Bytes.size())));
  EXPECT_EQ(pictures, (std::vector<QByteArray>{Png(Qt::green, 3), Png(Qt::red, 2), Png(Qt::blue, 4)}));

  // A page that cannot be read as the last file: message 17.
  Files = {QString::fromStdString(FDir.Sub("files") + "/missing.htm")};
  w.TBXItem104Click();
  EXPECT_EQ(Message(), 17);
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
