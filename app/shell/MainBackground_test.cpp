// Tests of the editor's background picture in the main window over a real
// note base: "Background" of the editor-background colour menu asks for a
// picture in the backgrounds folder, the picture shows tiled, is stored
// with the note and comes back with it, the menu shows it checked; a file
// that holds no picture leaves the background and shows info message 17; a
// colour for the editor removes the picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>

#include <fstream>

#include "app/editing/ColorMenu.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/MainBaseTestUtil.h"

namespace qbx {
namespace {

class MainBackground : public test::TBaseWindowFixture {
protected:
  TVornQuillbox& Open() {
    TVornQuillbox& w = Make(test::NoBaseFlags());
    EXPECT_TRUE(w.OpenBase(MakeBase("notes.vqx")));
    w.OnChooseBackgroundFile = [this](const QString& Title, const QString& Folder, const QString&) {
      Dialogs.push_back(Title.toStdString() + " in " + Folder.toStdString());
      return Picked;
    };
    return w;
  }
  QString Picture(int Width, int Height) {
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    const QString file = QString::fromStdString(FDir.Sub("pictures") + "/back.png");
    EXPECT_TRUE(image.save(file));
    return file;
  }
  void ChooseBackground() { Window->ColorMenu()->BackgroundItem()->trigger(); }
  // The editor-background submenu as it opens: "Background" and "Auto" checked.
  std::pair<bool, bool> Mode4Checks() {
    emit Window->Action("TBXSubmenuItem21")->menu()->aboutToShow();
    return {Window->ColorMenu()->BackgroundItem()->isChecked(), Window->ColorMenu()->AutoItem()->isChecked()};
  }
  QSize ShownPictureSize() const {
    const TNotePicture& p = Window->Editor()->BackgroundPicture();
    QImage image;
    image.loadFromData(p.Bytes.data(), static_cast<int>(p.Bytes.size()));
    return image.size();
  }
  QString Picked;
};

TEST_F(MainBackground, AChosenPictureIsShownTiledAndStoredWithTheNote) {
  TVornQuillbox& w = Open();
  Select(1);
  EXPECT_EQ(Mode4Checks(), std::make_pair(false, true));
  Picked = Picture(6, 4);
  ChooseBackground();
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0], "Insert background picture in " + FPlaces.DocumentsFolder + "/Vorn Quillbox/Backgrounds/");
  EXPECT_TRUE(w.Editor()->HasBackgroundPicture());
  EXPECT_EQ(w.Editor()->BackgroundStyle(), TBackgroundStyle::Tiled);
  EXPECT_TRUE(w.Editor()->Modified());
  EXPECT_NE(Message(), 17);
  EXPECT_EQ(Mode4Checks(), std::make_pair(true, false));

  // Another note has its own background; coming back brings the picture.
  Select(2);
  EXPECT_FALSE(w.Editor()->HasBackgroundPicture());
  EXPECT_EQ(Mode4Checks(), std::make_pair(false, true));
  Select(1);
  EXPECT_TRUE(w.Editor()->HasBackgroundPicture());
  EXPECT_EQ(w.Editor()->BackgroundStyle(), TBackgroundStyle::Tiled);
  EXPECT_EQ(ShownPictureSize(), QSize(6, 4));
  EXPECT_FALSE(w.Editor()->Modified());

  // And after the base was closed and opened again.
  w.CloseDatabaseClick();
  ASSERT_TRUE(w.OpenBase(Dir / "notes.vqx"));
  Select(1);
  EXPECT_EQ(ShownPictureSize(), QSize(6, 4));
}

TEST_F(MainBackground, AFileWithoutAPictureLeavesTheBackgroundAndShowsMessage17) {
  TVornQuillbox& w = Open();
  Select(1);
  Picked = Picture(5, 5);
  ChooseBackground();
  const TNotePicture before = w.Editor()->BackgroundPicture();
  w.Editor()->SetModified(false);

  Picked = QString::fromStdString(FDir.Sub("pictures") + "/text.png");
  std::ofstream(Picked.toStdString()) << "no picture here";
  ChooseBackground();
  EXPECT_EQ(w.Editor()->BackgroundPicture(), before);
  EXPECT_TRUE(w.Editor()->Modified());
  EXPECT_EQ(Message(), 17);

  // Cancelling the dialog changes nothing.
  w.Editor()->SetModified(false);
  Picked.clear();
  ChooseBackground();
  EXPECT_EQ(w.Editor()->BackgroundPicture(), before);
  EXPECT_FALSE(w.Editor()->Modified());

  // In read-only mode nothing is asked.
  Dialogs.clear();
  w.SpTBXItem20Click();
  Picked = Picture(2, 2);
  ChooseBackground();
  EXPECT_TRUE(Dialogs.empty());
  EXPECT_EQ(w.Editor()->BackgroundPicture(), before);
}

TEST_F(MainBackground, AColourForTheEditorRemovesThePicture) {
  TVornQuillbox& w = Open();
  Select(1);
  Picked = Picture(3, 3);
  ChooseBackground();
  ASSERT_TRUE(w.Editor()->HasBackgroundPicture());
  emit w.Action("TBXSubmenuItem21")->menu()->aboutToShow();
  emit w.ColorMenu()->StandardPalette()->Picked(0x0000FF);
  EXPECT_FALSE(w.Editor()->HasBackgroundPicture());
  EXPECT_EQ(w.Editor()->BackgroundStyle(), TBackgroundStyle::None);
  EXPECT_EQ(w.Editor()->BackColor(), 0x0000FF);
  EXPECT_EQ(Mode4Checks(), std::make_pair(false, false));
  EXPECT_EQ(w.ColorMenu()->StandardPalette()->Selected(), 0x0000FF);
  // Stored so: the note comes back red without a picture, and the menu
  // starts from the colour of the note shown.
  Select(2);
  EXPECT_EQ(w.ColorMenu()->EditorBackColor, w.Editor()->BackColor());
  Select(1);
  EXPECT_FALSE(w.Editor()->HasBackgroundPicture());
  EXPECT_EQ(w.Editor()->BackColor(), 0x0000FF);
  EXPECT_EQ(w.ColorMenu()->EditorBackColor, 0x0000FF);
}

}  // namespace
}  // namespace qbx
