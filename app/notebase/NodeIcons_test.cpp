// Tests of the custom node icons on a real note base: adding them from
// picture files, loading them back, removing them, and pictures or stored
// icons that cannot be read.
#include "app/notebase/NodeIcons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/notebase/NoteBaseTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"

namespace qbx {
namespace {

using test::TComponents;

struct NodeIcons : kdr::maintest::TEngineFixture {
  std::string FileName = Dir / "notes.vqx";
  std::vector<int> Messages;
  int Flushes = 0, Changes = 0;

  void SetUp() override {
    kdr::maintest::TEngineFixture::SetUp();
    test::App();
  }

  TNodeIconsHooks Hooks() {
    // The fourth hook, DatabaseFailed, is left empty, which TNodeIcons allows because it tests
    // each hook before calling it. The lambdas hold this, so they must not outlive the fixture.
    return {[this](int N) { Messages.push_back(N); }, [this] { ++Flushes; }, [this] { ++Changes; }, {}};
  }

  // Without a Format, QImage picks the file format from the suffix of Name.
  QString Picture(const std::string& Name, const QImage& Image, const char* Format = nullptr) {
    const QString path = QString::fromStdString((Dir / Name));
    EXPECT_TRUE(Image.save(path, Format));
    return path;
  }
  QString Bytes(const std::string& Name, const std::string& Content) {
    const std::string path = (Dir / Name);
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the path is returned. Binary mode and std::string keep zero bytes as they are.
    std::ofstream(path, std::ios::binary) << Content;
    return QString::fromStdString(path);
  }
  static QImage Filled(int W, int H, QRgb Colour) {
    QImage i(W, H, QImage::Format_ARGB32);
    i.fill(Colour);
    return i;
  }
  // Reads the numbers in the table's current order and leaves the cursor at the end.
  static std::vector<int32_t> Idxs(kdr::TKDRTable& T) {
    std::vector<int32_t> out;
    for (T.First(); !T.GetEOF(); T.Next()) out.push_back(T.FieldByName("Idx")->GetAsInteger());
    return out;
  }
};

TEST_F(NodeIcons, IconsAddedFromFilesAreStoredAndLoadBackWithTheBase) {
  // The three pictures cover the ways of fitting: one wider than high, one smaller than the icon,
  // and one higher than wide with half-transparent pixels.
  const QString red = Picture("red.png", Filled(32, 16, 0xFFFF0000));
  const QString green = Picture("green.bmp", Filled(10, 10, 0xFF00FF00));
  const QString blue = Picture("blue.png", Filled(8, 40, 0x800000FF));
  std::vector<QImage> added;
  {
    TComponents c("Quillbox", FileName);
    CreateBaseFile(c.Base(), FileName);
    TNodeIconList list;
    TNodeIcons icons(c.Icons, list, Hooks());
    for (const QString& f : {red, green, blue}) icons.LoadIconFromFile(f);
    EXPECT_TRUE(Messages.empty());
    ASSERT_EQ(list.Count(), BuiltInIconCount + 3);
    EXPECT_EQ(Idxs(c.Icons), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Flushes, 3);
    // The images are copied out because the list and the tables go away with this block.
    for (int32_t i = 0; i < 3; ++i) added.push_back(list.Image(BuiltInIconCount + i));
    // The 32 x 16 picture is a band of 8 rows with 4 transparent rows above.
    EXPECT_EQ(added[0].pixel(5, 3), 0u);
    // Halved to 16 x 8, the picture is centred: (16 - 8) / 2 = 4, so rows 4 to 11 are red.
    EXPECT_EQ(added[0].pixel(5, 4), 0xFFFF0000u);
    EXPECT_EQ(added[0].pixel(5, 11), 0xFFFF0000u);
    EXPECT_EQ(added[0].pixel(5, 12), 0u);
    // The 10 x 10 picture is not scaled: its corner is at (3, 3).
    EXPECT_EQ(added[1].pixel(2, 3), 0u);
    // The margin is (16 - 10) / 2 = 3, so the picture fills columns and rows 3 to 12, and column
    // 13 is clear again.
    EXPECT_EQ(added[1].pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(added[1].pixel(12, 12), 0xFF00FF00u);
    EXPECT_EQ(added[1].pixel(13, 12), 0u);
    // A PNG's alpha is kept.
    EXPECT_EQ(qAlpha(added[2].pixel(8, 8)), 0x80);
  }
  // A second set of components opens the same file after the first is gone, so the icons below can
  // come only from what was stored.
  TComponents c("Quillbox", FileName);
  for (kdr::TKDRTable* t : {&c.Data, &c.Config, &c.Attach, &c.Icons}) {
    if (t != &c.Config) t->SetIndexName("Primary");
    t->Open();
  }
  TNodeIconList list;
  TNodeIcons icons(c.Icons, list, Hooks());
  // Adding the icons has already raised the counter; from 0 it shows the load alone, which reports
  // one change for all three icons.
  Changes = 0;
  icons.LoadUserIcons();
  EXPECT_TRUE(Messages.empty());
  ASSERT_EQ(list.Count(), BuiltInIconCount + 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list.Image(BuiltInIconCount + i), added[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(Changes, 1);
}

TEST_F(NodeIcons, ATiffFileBecomesAnIcon) {
  // TIFF support comes from a Qt image format plugin; where it is not installed, the check in
  // Picture fails first. At 16 x 16 nothing is scaled, so both opposite corners must be green.
  const QString tiff = Picture("green.tif", Filled(16, 16, 0xFF00FF00), "TIFF");
  TComponents c("Quillbox", FileName);
  CreateBaseFile(c.Base(), FileName);
  TNodeIconList list;
  TNodeIcons icons(c.Icons, list, Hooks());
  icons.LoadIconFromFile(tiff);
  EXPECT_TRUE(Messages.empty());
  ASSERT_EQ(list.Count(), BuiltInIconCount + 1);
  EXPECT_EQ(list.Image(BuiltInIconCount).pixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(list.Image(BuiltInIconCount).pixel(15, 15), 0xFF00FF00u);
}

TEST_F(NodeIcons, RemoveTakesTheLastIconAndRemoveAllLeavesTheBuiltInOnes) {
  TComponents c("Quillbox", FileName);
  CreateBaseFile(c.Base(), FileName);
  TNodeIconList list;
  TNodeIcons icons(c.Icons, list, Hooks());
  const QRgb colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int i = 0; i < 3; ++i) icons.LoadIconFromFile(Picture("p" + std::to_string(i) + ".png", Filled(16, 16, colours[i])));
  // Takes record 3 and the blue icon, leaving green as the last one in the list.
  icons.DeleteUserIcon(false);
  EXPECT_EQ(Idxs(c.Icons), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(list.Count(), BuiltInIconCount + 2);
  EXPECT_EQ(list.Image(BuiltInIconCount + 1).pixel(0, 0), colours[1]);
  // A new icon after a removal takes the next number again.
  icons.LoadIconFromFile(Picture("again.png", Filled(16, 16, 0xFF123456)));
  // The largest number left was 2, so LargestIdx returns 2 and the new record gets 3.
  EXPECT_EQ(Idxs(c.Icons), (std::vector<int32_t>{1, 2, 3}));
  icons.DeleteUserIcon(true);
  // The table is closed while it is emptied, so this checks that it was opened again.
  EXPECT_TRUE(c.Icons.GetActive());
  EXPECT_EQ(c.Icons.GetRecordCount(), 0);
  EXPECT_EQ(list.Count(), BuiltInIconCount);
  // Removing from an empty table changes nothing.
  icons.DeleteUserIcon(false);
  EXPECT_EQ(list.Count(), BuiltInIconCount);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(NodeIcons, APngWithOneTransparentColourKeepsThatColourTransparent) {
  QImage indexed(16, 16, QImage::Format_Indexed8);
  // Entry 0 is a fully transparent magenta and entry 1 an opaque black. The picture is filled with
  // entry 0, and row 8 alone is drawn with entry 1.
  indexed.setColorTable({qRgba(255, 0, 255, 0), qRgb(0, 0, 0)});
  indexed.fill(0);
  for (int x = 0; x < 16; ++x) indexed.setPixel(x, 8, 1);
  const QString path = Picture("key.png", indexed, "PNG");
  TIconPixels pixels;
  bool alpha = false;
  ASSERT_TRUE(LoadPNGFileintoBitmap32(pixels, path, alpha));
  EXPECT_TRUE(alpha);
  // Just the alpha is compared, because a transparent pixel keeps whatever colour bits the decoder
  // gave it.
  EXPECT_EQ(pixels.At(3, 3) >> 24, 0u);
  EXPECT_EQ(pixels.At(3, 8), 0xFF000000u);

  // Without transparency every pixel is opaque and the flag is cleared.
  QImage rgb(4, 4, QImage::Format_RGB32);
  rgb.fill(qRgb(1, 2, 3));
  // Set to true beforehand, so that false afterwards proves the call cleared it.
  alpha = true;
  ASSERT_TRUE(LoadPNGFileintoBitmap32(pixels, Picture("rgb.png", rgb, "PNG"), alpha));
  EXPECT_FALSE(alpha);
  EXPECT_EQ(pixels.At(0, 0), 0xFF010203u);
}

TEST_F(NodeIcons, APictureThatCannotBeReadShowsMessage24AndStoresNothing) {
  // A bitmap header claiming 20000 x 20000 pixels is refused before it is decoded.
  std::string huge(54, '\0');
  // The 54 bytes are the 14-byte file header and the 40-byte info header of a BMP, with no pixel
  // data after them. Decoded at 24 bits, the claimed size would take 20000 x 20000 x 3 =
  // 1,200,000,000 bytes.
  huge[0] = 'B';
  huge[1] = 'M';
  auto put = [&](size_t At, uint32_t V) {
    // BMP fields are little-endian, so the lowest byte goes first: 20000 is 0x4E20 and is stored
    // as 20 4E 00 00.
    for (int i = 0; i < 4; ++i) huge[At + static_cast<size_t>(i)] = static_cast<char>(V >> (8 * i));
  };
  put(2, 54);
  put(10, 54);
  put(14, 40);
  put(18, 20000);
  put(22, 20000);
  huge[26] = 1;
  huge[28] = 24;
  // The files take different ways to fail: the PNG path, the general reader, a refused size, an
  // empty file, and a name that was never written and so cannot be opened.
  const QString files[] = {Bytes("garbage.png", "not a picture at all"), Bytes("garbage.jpg", "\xFF\xD8 broken"),
                           Bytes("huge.bmp", huge), Bytes("empty.gif", ""),
                           QString::fromStdString((Dir / "missing.png"))};
  TComponents c("Quillbox", FileName);
  CreateBaseFile(c.Base(), FileName);
  TNodeIconList list;
  TNodeIcons icons(c.Icons, list, Hooks());
  for (const QString& f : files) {
    // Cleared for each file, so every one of them must show the message exactly once.
    Messages.clear();
    icons.LoadIconFromFile(f);
    EXPECT_EQ(Messages, std::vector<int>{24}) << f.toStdString();
  }
  EXPECT_EQ(c.Icons.GetRecordCount(), 0);
  EXPECT_EQ(list.Count(), BuiltInIconCount);
  // LoadIconFromFile returns before Changed() when the picture cannot be read, so the palette is
  // not rebuilt for nothing.
  EXPECT_EQ(Changes, 0);
}

TEST_F(NodeIcons, AStoredIconThatCannotBeReadShowsAsTheDefaultIconInItsPlace) {
  TComponents c("Quillbox", FileName);
  CreateBaseFile(c.Base(), FileName);
  TNodeIconList list;
  TNodeIcons icons(c.Icons, list, Hooks());
  icons.LoadIconFromFile(Picture("a.png", Filled(16, 16, 0xFFFF0000)));
  icons.LoadIconFromFile(Picture("b.png", Filled(16, 16, 0xFF00FF00)));
  // The first record's bitmap is damaged.
  c.Icons.First();
  // The record must be in edit mode before its blob is written, and the stream's own block ends it
  // before Post.
  c.Icons.Edit();
  {
    auto s = c.Icons.CreateBlobStream(c.Icons.FieldByName("Img"), plat::TBlobStreamMode::bmWrite);
    const char junk[] = "BM junk";
    // sizeof counts the closing zero as well, so 8 bytes are stored.
    s->Write(junk, sizeof junk);
  }
  c.Icons.Post();
  // A new list is needed, because the first one still holds both good icons in memory.
  TNodeIconList again;
  TNodeIcons reload(c.Icons, again, Hooks());
  reload.LoadUserIcons();
  EXPECT_EQ(Messages, std::vector<int>{24});
  ASSERT_EQ(again.Count(), BuiltInIconCount + 2);
  EXPECT_EQ(again.Image(BuiltInIconCount), again.Image(0));
  // The green icon keeps its second place, so the damaged record before it was replaced and not
  // skipped.
  EXPECT_EQ(again.Image(BuiltInIconCount + 1).pixel(0, 0), 0xFF00FF00u);
  // An index the list does not hold shows the default icon too.
  EXPECT_EQ(again.Image(BuiltInIconCount + 2), again.Image(0));
  EXPECT_EQ(again.Image(-1), again.Image(0));
}

TEST_F(NodeIcons, AReadOnlyOrClosedTableIsNotChanged) {
  TComponents c("Quillbox", FileName);
  CreateBaseFile(c.Base(), FileName);
  TNodeIconList list;
  TNodeIcons icons(c.Icons, list, Hooks());
  const QString red = Picture("red.png", Filled(16, 16, 0xFFFF0000));
  icons.LoadIconFromFile(red);
  // Tests one half of Writable() on an open table; closing it further down tests the other half.
  c.Icons.SetReadOnly(true);
  icons.LoadIconFromFile(red);
  icons.DeleteUserIcon(false);
  icons.DeleteUserIcon(true);
  c.Icons.SetReadOnly(false);
  c.Icons.Close();
  icons.LoadIconFromFile(red);
  icons.DeleteUserIcon(true);
  c.Icons.Open();
  EXPECT_EQ(Idxs(c.Icons), std::vector<int32_t>{1});
  // The list must be untouched as well: neither the refused additions nor the refused removals may
  // put it out of step with the table.
  EXPECT_EQ(list.Count(), BuiltInIconCount + 1);
  // Writable() is asked before the picture is read, so a refusal is silent and does not show
  // message 24.
  EXPECT_TRUE(Messages.empty());
}

TEST(NodeIconList, HoldsTheBuiltInIconsDistinctAndDrawn) {
  test::App();
  TNodeIconList list;
  ASSERT_EQ(list.Count(), BuiltInIconCount);
  EXPECT_EQ(list.UserIconCount(), 0);
  for (int32_t i = 0; i < BuiltInIconCount; ++i) {
    const QImage& image = list.Image(i);
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_NE(image, QImage(16, 16, QImage::Format_ARGB32)) << i;
    if (i > 0) {
      EXPECT_NE(image, list.Image(i - 1)) << i;
    }
  }
  // With no custom icon to take, RemoveLast must not cut into the built-in ones.
  list.RemoveLast();
  EXPECT_EQ(list.Count(), BuiltInIconCount);
}

}  // namespace
}  // namespace qbx
