// Tests of the upgrades of older note base layouts, on fixtures made with
// the engine in those layouts: the oldest (a single-byte "Name", none of
// the later fields, a "config" of RecNo alone, "attach" without "Note"), one
// with "Pwd" but no "Time" and a "config" without "Version", an upgrade of
// "Name" that stopped halfway, and read-only openings that change nothing.
#include "app/notebase/NoteBaseUpgrade.h"
#include "app/notebase/NoteBaseMaintenance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/notebase/NoteBaseTestUtil.h"
#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "platform/DateTime.h"

namespace qbx {
namespace {

using namespace kdr;
namespace fs = std::filesystem;

// Which older layout a fixture has.
enum class TLayout { Oldest, PwdWithoutTime, NameHalfUpgraded };

// The settings an older base file was made with.
struct TFileSettings {
  // The page size and extent defaults are the values a repair gives the file, so a test that wants
  // to see the repair change them has to pass others.
  int32_t PageSize = 4096;
  int32_t PagesPerExtent = 8;
  int32_t MaxConnections = 1;
};

// Makes base files in the older layouts with the engine itself, then lets OpenBaseTables upgrade
// them as any writable opening would. The tests reuse one FileName, so a test that builds more
// than one base must remove the old file first.
struct NoteBaseUpgrade : maintest::TEngineFixture {
  // Notes with captions and bodies, in Layout, in a file of Settings.
  void MakeOldBase(TLayout Layout, TFileSettings Settings = {}, int32_t Notes = 2) {
    {
      // The settings go in before CreateDatabase, which makes the file with them, and the block
      // drops maker before the components below open the same file.
      auto maker = Database("maker", FileName);
      maker->SetPageSize(Settings.PageSize);
      maker->SetPageCountInExtent(Settings.PagesPerExtent);
      maker->SetMaxConnections(Settings.MaxConnections);
      maker->CreateDatabase();
    }
    test::TComponents c("Old maker", FileName);
    c.Database.Open();
    // Gives the table the unique "Primary" index on "Idx", which the upgrade of "data" selects by
    // that name to walk the records. "config" has no "Idx" and is therefore created without this
    // helper.
    auto define = [](TKDRTable& t, auto add) {
      t.GetAdvFieldDefs().Clear();
      add(t.GetAdvFieldDefs());
      t.CreateTable();
      t.AddIndex("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
    };
    define(c.Data, [&](TKDRAdvFieldDefs& f) {
      f.Add("Idx", aftInteger);
      f.Add("Level", aftInteger);
      f.Add("Pic", aftInteger);
      // Each form of the caption field leads to another path: a single-byte "Name" is renamed and
      // converted, a "Name1" without "Name" counts as an upgrade to resume, and a wide "Name" of
      // 200 characters skips the conversion.
      if (Layout == TLayout::Oldest) f.Add("Name", aftString, 100);
      if (Layout == TLayout::NameHalfUpgraded) f.Add("Name1", aftString, 100);
      if (Layout == TLayout::PwdWithoutTime) f.Add("Name", aftWideString, 200);
      f.Add("Exp", aftBoolean);
      if (Layout != TLayout::Oldest) f.Add("Type", aftByte);
      f.Add("Data", aftBlob, 0, false, caBZIP, 7);
      f.Add("CP", aftInteger);
      f.Add("SP", aftInteger);
      // "Time" is left out here on purpose of the layout: with "Tag" to "Pwd" present, it is the
      // one field that UpgradeDataFields still finds missing.
      if (Layout != TLayout::Oldest) {
        for (const char* n : {"Tag", "BColor"}) f.Add(n, aftInteger);
        for (const char* n : {"Att", "Pwd"}) f.Add(n, aftBoolean);
      }
    });
    c.Data.Open();
    // The accented letter shows whether a caption survives the way from a single-byte field to a
    // wide one. Notes past the third share the last caption: i = 40 gives min(40, 3) - 1 = 2.
    const char16_t* captions[] = {u"First caf\u00e9", u"Second", u"Another"};
    for (int32_t i = 1; i <= Notes; ++i) {
      c.Data.Append();
      c.Data.FieldByName("Idx")->SetAsInteger(i);
      c.Data.FieldByName("Level")->SetAsInteger(1);
      const char* nameField = Layout == TLayout::NameHalfUpgraded ? "Name1" : "Name";
      c.Data.FieldByName(nameField)->SetAsWideString(captions[std::min(i, 3) - 1]);
      if (Layout != TLayout::Oldest) {
        // Differs from "Idx", so that a kept Tag (101 for the first note) can be told from one the
        // upgrade filled in from "Idx" (1). "Type" is 2 for the same reason, as the upgrade would
        // write 1.
        c.Data.FieldByName("Tag")->SetAsInteger(100 + i);
        c.Data.FieldByName("Type")->SetAsInteger(2);
      }
      auto s = c.Data.CreateBlobStream(c.Data.FieldByName("Data"), plat::TBlobStreamMode::bmWrite);
      // The vector behind data() is a temporary that lives until the end of this statement, long
      // enough for Write. The second call gives the same size, since Body depends on its argument
      // alone.
      s->Write(Body(i).data(), static_cast<int32_t>(Body(i).size()));
      s.reset();
      c.Data.Post();
    }
    c.Data.Close();
    // No layout gets "Version", so UpgradeConfigTable runs on each of them when the base opens
    // writable. Whether "Splitter" exists decides if it adds five fields or just "Version" and
    // "CryptData".
    c.Config.GetAdvFieldDefs().Clear();
    c.Config.GetAdvFieldDefs().Add("RecNo", aftInteger);
    if (Layout == TLayout::PwdWithoutTime) {
      c.Config.GetAdvFieldDefs().Add("Splitter", aftInteger);
      c.Config.GetAdvFieldDefs().Add("Modified", aftDateTime);
      c.Config.GetAdvFieldDefs().Add("ReadOnly", aftBoolean);
    }
    c.Config.CreateTable();
    c.Config.Open();
    c.Config.Append();
    // The upgrade edits an existing record without touching "RecNo", so 2 must survive; a 0 would
    // mean that it had appended a new record instead.
    c.Config.FieldByName("RecNo")->SetAsInteger(2);
    if (Layout == TLayout::PwdWithoutTime) {
      // A value to be overwritten: the upgrade sets "Splitter" to 0 even where the field already
      // existed.
      c.Config.FieldByName("Splitter")->SetAsInteger(333);
      c.Config.FieldByName("ReadOnly")->SetAsBoolean(false);
    }
    c.Config.Post();
    c.Config.Close();
    define(c.Attach, [](TKDRAdvFieldDefs& f) {
      f.Add("Idx", aftInteger);
      f.Add("Owner", aftInteger);
      f.Add("FName", aftWideString, 250);
      f.Add("Data", aftBlob, 0, false, caBZIP, 9);
    });
    define(c.Icons, [](TKDRAdvFieldDefs& f) {
      f.Add("Idx", aftInteger);
      f.Add("Img", aftBlob, 0, false, caBZIP, 9);
    });
  }
  // A body of a format this program cannot show: it must stay as it is.
  static std::vector<uint8_t> Body(int32_t I) {
    // The length differs from note to note (3100 bytes for 1, 7000 for 40) and so does the first
    // byte, so a body that ended up in another note's record is noticed.
    std::vector<uint8_t> b(3000 + I * 100);
    for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>((k * 31 + I) % 251);
    return b;
  }
  static std::vector<uint8_t> ReadBody(TKDRTable& Data) {
    auto s = Data.CreateBlobStream(Data.FieldByName("Data"), plat::TBlobStreamMode::bmRead);
    // An upper limit, cut down to the count Read returns. Bodies reach it at note 170 (3000 +
    // 17000 bytes); longer ones would come back truncated and fail the comparison.
    std::vector<uint8_t> out(20000);
    out.resize(static_cast<size_t>(s->Read(out.data(), static_cast<int32_t>(out.size()))));
    return out;
  }
  static bool Has(TKDRTable& T, const char* Name) { return T.FindField(Name) != nullptr; }
  // Opens the base writable, which upgrades it, and again to read it; null
  // when either opening failed.
  std::unique_ptr<test::TComponents> UpgradeAndRead() {
    {
      // The block closes the upgraded base before the reader opens it, so the reader sees what
      // reached the file and not what the first connection holds in memory.
      test::TComponents c("Quillbox", FileName);
      if (!OpenBaseTables(c.Base(), false).Opened) return nullptr;
    }
    auto reader = std::make_unique<test::TComponents>("Reader", FileName);
    if (!OpenBaseTables(reader->Base(), true).Opened) return nullptr;
    return reader;
  }

  std::string FileName = Dir / "old.vqx";
};

TEST_F(NoteBaseUpgrade, TheOldestLayoutOpensInTheCurrentOneWithItsCaptionsAndBodies) {
  MakeOldBase(TLayout::Oldest);
  // Taken before the first writable opening. The later steps for "config" and "attach" ask for a
  // copy too, but an existing one is skipped, so the copy must still equal these bytes at the end.
  const std::vector<uint8_t> original = testutil::ReadFileBytes(FileName);
  // The upgrade reads the clock once and gives all notes that "Time", which must lie between this
  // reading and the one after the opening.
  const plat::TDateTime before = plat::Now();
  {
    test::TComponents c("Quillbox", FileName);
    const TBaseOpening o = OpenBaseTables(c.Base(), false);
    ASSERT_TRUE(o.Opened) << o.Error;
    EXPECT_TRUE(o.Upgraded);
    EXPECT_FALSE(o.Damaged);
  }
  const plat::TDateTime after = plat::Now();
  EXPECT_EQ(testutil::ReadFileBytes(UpgradeCopyFileName(FileName)), original) << "copied before the upgrade";

  test::TComponents c("Reader", FileName);
  ASSERT_TRUE(OpenBaseTables(c.Base(), true).Opened);
  const TKDRAdvFieldDef* name = c.Data.GetAdvFieldDefs().Find("Name");
  ASSERT_NE(name, nullptr);
  // The type and size are what UpgradeDataTableLayout tests; a string type or a size under 200
  // would start the upgrade again at the next writable opening.
  EXPECT_EQ(name->GetDataType(), aftWideString);
  EXPECT_EQ(name->GetSize(), 200);
  EXPECT_FALSE(Has(c.Data, "Name1"));
  for (const char* f : {"Type", "Tag", "BColor", "Att", "Pwd", "Time"}) EXPECT_TRUE(Has(c.Data, f)) << f;
  const std::u16string captions[] = {u"First caf\u00e9", u"Second"};
  c.Data.First();
  for (int32_t i = 1; i <= 2; ++i, c.Data.Next()) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c.Data.FieldByName("Name")->GetAsWideString(), captions[i - 1]);
    EXPECT_EQ(c.Data.FieldByName("Type")->GetAsInteger(), 1);
    EXPECT_EQ(c.Data.FieldByName("Tag")->GetAsInteger(), i) << "Tag is Idx";
    EXPECT_EQ(c.Data.FieldByName("BColor")->GetAsInteger(), 0x1FFFFFFF);
    EXPECT_FALSE(c.Data.FieldByName("Att")->GetAsBoolean());
    EXPECT_FALSE(c.Data.FieldByName("Pwd")->GetAsBoolean());
    const plat::TDateTime time = c.Data.FieldByName("Time")->GetAsDateTime();
    EXPECT_GE(time, before - 1e-6);
    EXPECT_LE(time, after + 1e-6);
    EXPECT_EQ(ReadBody(c.Data), Body(i)) << "bodies kept byte for byte";
  }
  for (const char* f : {"Modified", "ReadOnly", "Splitter", "Version", "CryptData"}) EXPECT_TRUE(Has(c.Config, f)) << f;
  c.Config.First();
  EXPECT_EQ(c.Config.FieldByName("RecNo")->GetAsInteger(), 2) << "the current note stays";
  EXPECT_EQ(c.Config.FieldByName("Splitter")->GetAsInteger(), 0);
  EXPECT_FALSE(c.Config.FieldByName("ReadOnly")->GetAsBoolean());
  EXPECT_DOUBLE_EQ(c.Config.FieldByName("Version")->GetAsFloat(), NoteBaseVersion);
  EXPECT_TRUE(Has(c.Attach, "Note"));
}

TEST_F(NoteBaseUpgrade, ABaseWithPwdButNoTimeGetsOnlyTimeAndTheNewConfigFields) {
  MakeOldBase(TLayout::PwdWithoutTime);
  auto reader = UpgradeAndRead();
  ASSERT_TRUE(reader);
  test::TComponents& c = *reader;
  c.Data.First();
  for (int32_t i = 1; i <= 2; ++i, c.Data.Next()) {
    EXPECT_EQ(c.Data.FieldByName("Tag")->GetAsInteger(), 100 + i) << "Tag as it was";
    EXPECT_EQ(c.Data.FieldByName("Type")->GetAsInteger(), 2);
    EXPECT_FALSE(c.Data.FieldByName("Time")->IsNull());
    EXPECT_EQ(ReadBody(c.Data), Body(i));
  }
  c.Config.First();
  EXPECT_DOUBLE_EQ(c.Config.FieldByName("Version")->GetAsFloat(), NoteBaseVersion);
  EXPECT_EQ(c.Config.FieldByName("Splitter")->GetAsInteger(), 0) << "the values of a new base";
  EXPECT_TRUE(Has(c.Config, "CryptData"));
}

// With "Name1" present the rename is skipped, "Name" is added and filled from it, and "Name1" goes
// last, once the captions are copied.
TEST_F(NoteBaseUpgrade, AnUpgradeOfNameThatStoppedHalfwayIsTakenUpAgain) {
  MakeOldBase(TLayout::NameHalfUpgraded);
  auto reader = UpgradeAndRead();
  ASSERT_TRUE(reader);
  test::TComponents& c = *reader;
  EXPECT_FALSE(Has(c.Data, "Name1"));
  c.Data.First();
  EXPECT_EQ(c.Data.FieldByName("Name")->GetAsWideString(), u"First caf\u00e9");
  c.Data.Next();
  EXPECT_EQ(c.Data.FieldByName("Name")->GetAsWideString(), u"Second");
}

// Writable fails on a read-only base, so each upgrade returns before it would make the copy:
// neither a changed file nor a copy may appear.
TEST_F(NoteBaseUpgrade, AReadOnlyOpeningLeavesAnOldLayoutAsItIs) {
  for (TLayout layout : {TLayout::Oldest, TLayout::PwdWithoutTime}) {
    SCOPED_TRACE(static_cast<int>(layout));
    fs::remove(FileName);
    MakeOldBase(layout);
    const std::vector<uint8_t> original = testutil::ReadFileBytes(FileName);
    {
      test::TComponents c("Quillbox", FileName);
      const TBaseOpening o = OpenBaseTables(c.Base(), true);
      ASSERT_TRUE(o.Opened);
      EXPECT_FALSE(o.Upgraded);
      EXPECT_FALSE(Has(c.Data, "Time"));
    }
    EXPECT_EQ(testutil::ReadFileBytes(FileName), original);
    EXPECT_FALSE(fs::exists(UpgradeCopyFileName(FileName)));
  }
}

TEST_F(NoteBaseUpgrade, TheLaterFieldsComeIntoARepairedBaseThatIsCompactedAfterwards) {
  // The base lacking "Tag" (and "Name" of the current kind), and the one
  // with "Pwd" but no "Time": both go through the repair, which rebuilds
  // the file with pages of 4096 bytes in extents of 8 and keeps its
  // connection limit, and end with a compaction.
  for (TLayout layout : {TLayout::Oldest, TLayout::PwdWithoutTime}) {
    SCOPED_TRACE(static_cast<int>(layout));
    fs::remove(FileName);
    // The upgrade keeps a copy it finds, so without this the second round would be left with the
    // copy of the first layout.
    fs::remove(UpgradeCopyFileName(FileName));
    constexpr int32_t notes = 40;
    // All three settings differ from what a rebuilt file could get by default, so the 4096, 8 and
    // 3 read back below show which were replaced and which was kept.
    MakeOldBase(layout, {8192, 16, 3}, notes);
    std::vector<int> messages;
    std::vector<std::string> errors;
    int repairs = 0;
    TBaseMaintenanceHooks hooks;
    hooks.ShowInfoMsg = [&](int N) { messages.push_back(N); };
    hooks.ShowError = [&](const std::string& Log) { errors.push_back(Log); };
    hooks.RepairRan = [&] { ++repairs; };
    std::vector<std::string> progress;
    hooks.ShowProgress = [&](int32_t TextId) { progress.push_back("show " + std::to_string(TextId)); };
    hooks.CloseProgress = [&] { progress.push_back("close"); };
    // The file's size as the compaction starts, and its copy's when that is complete.
    std::vector<uintmax_t> sizes;
    {
      test::TComponents c("Quillbox", FileName);
      c.Database.BeforeCompact = [&](plat::TComponent*) { sizes.push_back(fs::file_size(FileName)); };
      c.Database.AfterCompact = [&](plat::TComponent*) { sizes.push_back(fs::file_size(FileName + ".tmp")); };
      const TBaseOpening o = OpenBaseTables(c.Base(), false, hooks);
      ASSERT_TRUE(o.Opened) << o.Error;
      EXPECT_TRUE(o.Upgraded);
      EXPECT_FALSE(o.Damaged);
      // The repair closes the other tables, so this checks that they are open again after the
      // upgrade. "data" stands on its first record because the upgrade ends with First.
      for (TKDRTable* t : {&c.Data, &c.Config, &c.Attach, &c.Icons}) EXPECT_TRUE(t->GetActive()) << t->GetTableName();
      EXPECT_EQ(c.Data.GetRecNo(), 1);
    }
    EXPECT_EQ(repairs, 1);
    // The oldest "Name" first ("...updating database format...", "...refreshing
    // data..."), then the repair's text, the upgrade's and the compaction's;
    // the window closes last.
    std::vector<std::string> shown = {"show 1039", "close", "show 1036", "show 1038", "close", "close"};
    // These two come from UpgradeNameField, which does not close the window itself. The oldest
    // layout thus shows 1036 twice, once for the captions and once for the later fields.
    if (layout == TLayout::Oldest) shown.insert(shown.begin(), {"show 1036", "show 1037"});
    EXPECT_EQ(progress, shown);
    EXPECT_TRUE(messages.empty()) << "the file had nothing to fix";
    EXPECT_TRUE(errors.empty());

    test::TComponents reader("Reader", FileName);
    reader.Database.Open();
    EXPECT_EQ(reader.Database.GetPageSize(), 4096);
    EXPECT_EQ(reader.Database.GetPageCountInExtent(), 8);
    EXPECT_EQ(reader.Database.GetMaxConnections(), 3);
    // Opened directly, without OpenBaseTables, so the index has to be chosen here: the loop relies
    // on the order of "Idx" to match record i with Body(i).
    reader.Data.SetIndexName("Primary");
    reader.Data.Open();
    ASSERT_EQ(reader.Data.GetRecordCount(), notes);
    for (int32_t i = 1; i <= notes; ++i, reader.Data.Next()) {
      ASSERT_EQ(ReadBody(reader.Data), Body(i)) << i;
      EXPECT_FALSE(reader.Data.FieldByName("Time")->IsNull());
    }
    // The restructure left the pages of "data" as it was free in the file;
    // the compaction gave them back.
    ASSERT_EQ(sizes.size(), 2u) << "one compaction";
    // The margin is 40 * 1000 = 40000 bytes, nearly ten pages of 4096, so a saving of a page or
    // two does not pass. The bodies come to 202000 bytes before compression.
    EXPECT_LT(sizes[1] + notes * 1000, sizes[0]);
  }
}

// Refusing to continue makes the restructure fail; the upgrade then closes "data" and passes the
// exception on to the caller of OpenBaseTables.
TEST_F(NoteBaseUpgrade, AFailedRestructureClosesDataAndLeavesTheOldLayout) {
  MakeOldBase(TLayout::PwdWithoutTime);
  {
    test::TComponents c("Quillbox", FileName);
    c.Data.OnRestructureProgress = [](plat::TComponent*, int32_t, bool& Continue) { Continue = false; };
    EXPECT_THROW(OpenBaseTables(c.Base(), false), std::exception);
    EXPECT_FALSE(c.Data.GetActive());
  }
  test::TComponents c("Reader", FileName);
  // Read-only, as a writable opening would run the upgrade again, now without the handler that
  // stops it, and add the "Time" that must be absent here.
  ASSERT_TRUE(OpenBaseTables(c.Base(), true).Opened);
  EXPECT_FALSE(Has(c.Data, "Time"));
  c.Data.First();
  for (int32_t i = 1; i <= 2; ++i, c.Data.Next()) {
    EXPECT_EQ(c.Data.FieldByName("Tag")->GetAsInteger(), 100 + i);
    EXPECT_EQ(ReadBody(c.Data), Body(i));
  }
}

}  // namespace
}  // namespace qbx
