// Tests of the attachment records: a file stored and written back with its
// bytes, time stamp and read-only right, the owner's "Att" flag through adds
// and deletes, stored names that try to leave the folder, an existing file
// or link at the target, the size column's text and the largest "Idx".
#include "app/notebase/AttachmentStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "app/notebase/NoteBaseTestUtil.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

using test::ReadFileBytes;

// Drives the attachment store against a newly created base and real files under the fixture's Dir.
// SetUp adds the notes that the tests address by the tags 10, 20 and 30, and makes two folders:
// sources are written into Files, stored with Add and extracted into Out. Results are checked in
// the returned rows, in the bytes, rights and times on disk, and through AttOf for the note's
// flag. The last two tests use no base and check the size and attribute texts alone.
void WriteAll(const fs::path& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary);
  out << Bytes;
}

// Looks at the owner's write bit instead of trying to write, so the answer is the same for a user
// whom rights do not stop. A missing file also gives false.
bool Writable(const fs::path& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

// Components and Records exist only between SetUp and TearDown. The paths are built from Dir as
// the fixture is constructed, before SetUp uses them.
struct AttachmentRecords : kdr::maintest::TEngineFixture {
  void SetUp() override {
    TEngineFixture::SetUp();
    Components = std::make_unique<test::TComponents>("Quillbox", FileName);
    CreateBaseFile(c().Base(), FileName);
    Records = std::make_unique<TAttachmentStore>(c().Base());
    for (int32_t n = 1; n <= 3; ++n) test::AddNote(c().Data, n, 1, 10 * n, u"note");
    fs::create_directories(Files);
    fs::create_directories(Out);
  }
  // Moves the cursor of the notes' table and leaves it there. The result of Locate is not looked
  // at, so Tag must belong to one of the notes from SetUp.
  bool AttOf(int32_t Tag) {
    c().Data.Locate("Tag", plat::Variant::FromInteger(Tag), 0);
    return c().Data.FieldByName("Att")->GetAsBoolean();
  }
  std::string FileName = Dir / "notes.vqx";
  fs::path Files = Dir / "files";
  fs::path Out = Dir / "out";
  void TearDown() override {
    // The store goes first because it works on tables that Components owns.
    Records.reset();
    Components.reset();
    TEngineFixture::TearDown();
  }
  test::TComponents& c() { return *Components; }
  std::unique_ptr<test::TComponents> Components;
  std::unique_ptr<TAttachmentStore> Records;
};

TEST_F(AttachmentRecords, ReadOnlyFileComesBackWithItsBytesStampAndRight) {
  std::string bytes;
  // 300,000 bytes take five chunks, four of 65,536 and one of 37,856, so the joins between chunks
  // are tested too. The pattern repeats every 251 bytes, which lets the data compress and
  // PackedSize come out below Size.
  for (int i = 0; i < 300'000; ++i) bytes += static_cast<char>((i * 31) % 251);
  const fs::path file = Files / "report.bin";
  WriteAll(file, bytes);
  const QDateTime stamp(QDate(2019, 5, 17), QTime(14, 3, 27));
  {
    QFile f(QString::fromStdString(file.string()));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
  }
  // The rights are taken away after the stamp is set, since the file had to be opened for writing
  // to set it.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);

  const TAttachmentRow row = Records->Add(file.string(), 20);
  EXPECT_EQ(row.Idx, 1);
  EXPECT_EQ(row.Owner, 20);
  EXPECT_EQ(row.FName, "report.bin");
  EXPECT_EQ(row.Size, 300'000);
  EXPECT_GT(row.PackedSize, 0);
  EXPECT_LT(row.PackedSize, row.Size);
  EXPECT_EQ(row.Attrib, "-R--");
  EXPECT_EQ(row.Note.toStdString(), fs::absolute(file).string());
  EXPECT_EQ(row.NodeName, "Note");
  EXPECT_TRUE(AttOf(20));
  EXPECT_FALSE(AttOf(10));

  const std::string path = Records->Extract(row.Idx, Out.string());
  EXPECT_EQ(path, (Out / "report.bin").string());
  EXPECT_EQ(ReadFileBytes(path), bytes);
  EXPECT_FALSE(Writable(path));
  // The time survives the trip through a fraction of a day: 14:03:27 is 50,607,000 of 86,400,000
  // milliseconds. The extracted file was stamped before it became read-only.
  EXPECT_EQ(QFileInfo(QString::fromStdString(path)).lastModified(), stamp);
  // Extracted again, the read-only copy is replaced.
  EXPECT_EQ(Records->Extract(row.Idx, Out.string()), path);
  EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST_F(AttachmentRecords, NumbersFollowTheLargestAndAttFollowsTheLastAttachment) {
  WriteAll(Files / "a.txt", "alpha");
  WriteAll(Files / "b.txt", "beta");
  // An empty table gives 0, which is why the first attachment gets number 1.
  EXPECT_EQ(MaxFieldValue(c().Attach, "Idx"), 0);
  const int32_t a = Records->Add((Files / "a.txt").string(), 10).Idx;
  const int32_t b = Records->Add((Files / "b.txt").string(), 10).Idx;
  const int32_t other = Records->Add((Files / "a.txt").string(), 30).Idx;
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(other, 3);
  EXPECT_EQ(Records->Read(10, false).size(), 2u);
  // With All the key plays no part, so 0 here is not an owner.
  const std::vector<TAttachmentRow> all = Records->Read(0, true);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].Owner, 30);

  Records->Delete(a);
  EXPECT_TRUE(AttOf(10)) << "one of two deleted";
  Records->Delete(b);
  EXPECT_FALSE(AttOf(10)) << "the last one deleted";
  EXPECT_TRUE(AttOf(30));
  // Numbers 1 and 2 are gone but 3 remains, so the next attachment would get 4 and the gaps stay
  // unused.
  EXPECT_EQ(MaxFieldValue(c().Attach, "Idx"), 3);
  // The number is no longer in the table, so Locate raises before anything is deleted.
  EXPECT_THROW(Records->Delete(a), std::runtime_error);
}

TEST_F(AttachmentRecords, RenameAndDescriptionAreStored) {
  WriteAll(Files / "a.txt", "alpha");
  const int32_t idx = Records->Add((Files / "a.txt").string(), 10).Idx;
  Records->Rename(idx, QString::fromUtf8("приложение.txt"));
  Records->SetNote(idx, "the first draft");
  const std::vector<TAttachmentRow> rows = Records->Read(10, false);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].FName, QString::fromUtf8("приложение.txt"));
  EXPECT_EQ(rows[0].Note, "the first draft");
  // The stored name decides the file's name on disk, so after the rename the bytes come out under
  // the new, non-ASCII name and not under a.txt.
  EXPECT_EQ(ReadFileBytes(Records->Extract(idx, Out.string())), "alpha");
  EXPECT_TRUE(fs::exists(Out / "приложение.txt"));
}

TEST_F(AttachmentRecords, StoredNamesNeverWriteOutsideTheFolder) {
  // Names as a damaged or hostile base may hold them.
  WriteAll(Files / "x", "payload");
  const int32_t idx = Records->Add((Files / "x").string(), 10).Idx;
  const fs::path victim = Dir / "victim";
  // Each name must become one plain file name: "../victim" turns into ".._victim", "/tmp/victim"
  // into "_tmp_victim", ".." into "_.." and the empty name into "_". The backslash form also ends
  // as ".._victim" and replaces the first file.
  for (const char* name : {"../victim", "/tmp/victim", "..", ".", "", "..\\victim", "sub/../../victim"}) {
    SCOPED_TRACE(name);
    Records->Rename(idx, name);
    const fs::path path = Records->Extract(idx, Out.string());
    EXPECT_EQ(path.parent_path(), Out);
    EXPECT_NE(path.filename(), "..");
    EXPECT_NE(path.filename(), ".");
    EXPECT_EQ(ReadFileBytes(path), "payload");
    EXPECT_FALSE(fs::exists(victim));
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  }
  // Another program may own a file of this name in /tmp, so its mere presence is no failure; it
  // counts only with this test's bytes.
  EXPECT_FALSE(fs::exists("/tmp/victim") && ReadFileBytes("/tmp/victim") == "payload");
}

TEST_F(AttachmentRecords, AnExistingLinkAtTheTargetIsReplacedNotFollowed) {
  WriteAll(Files / "doc.txt", "new text");
  const int32_t idx = Records->Add((Files / "doc.txt").string(), 10).Idx;
  const fs::path elsewhere = Dir / "elsewhere.txt";
  WriteAll(elsewhere, "keep me");
  // The link stands exactly where Extract will write. Opening it the ordinary way would overwrite
  // elsewhere.txt, so the text "keep me" shows whether the link was followed.
  fs::create_symlink(elsewhere, Out / "doc.txt");
  Records->Extract(idx, Out.string());
  EXPECT_FALSE(fs::is_symlink(Out / "doc.txt"));
  EXPECT_EQ(ReadFileBytes(Out / "doc.txt"), "new text");
  EXPECT_EQ(ReadFileBytes(elsewhere), "keep me");
}

TEST_F(AttachmentRecords, MissingFilesAndFoldersFailWithoutARecord) {
  EXPECT_THROW(Records->Add((Files / "none").string(), 10), std::runtime_error);
  // The folder exists but is not a regular file, so it is refused in the same way as a missing
  // one.
  EXPECT_THROW(Records->Add(Files.string(), 10), std::runtime_error);
  EXPECT_EQ(c().Attach.GetRecordCount(), 0);
  EXPECT_FALSE(AttOf(10));
  WriteAll(Files / "a.txt", "alpha");
  const int32_t idx = Records->Add((Files / "a.txt").string(), 10).Idx;
  // Extract does not create its target folder, so creating the file fails and raises.
  EXPECT_THROW(Records->Extract(idx, Dir / "no folder"), std::runtime_error);
}

TEST(AttachmentSize, DigitsInGroupsOfThreePaddedToNine) {
  // The padding ends at nine digits: 0 gets eight blanks in front and two between groups, eleven
  // characters in all. From 1,000,000,000 on the text simply grows.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "          0"},           {7, "          7"},          {1'234'567, "  1 234 567"},
      {999'999'999, "999 999 999"}, {1'000'000'000, "1 000 000 000"}, {123'456'789'012, "123 456 789 012"},
  };
  for (auto [size, text] : cases) EXPECT_EQ(FormatAttachmentSize(size), text) << size;
}

TEST(AttachmentAttrib, ReadOnlyAndHiddenFromTheFile) {
  // The process number keeps test runs going on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("attrib-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  WriteAll(dir / "plain", "x");
  WriteAll(dir / ".hidden", "x");
  EXPECT_EQ(FileAttribText((dir / "plain").string()), "----");
  EXPECT_EQ(FileAttribText((dir / ".hidden").string()), "--H-");
  // The "A" has no effect on the file, so reading it back gives "-R--" and not "AR--".
  ApplyFileAttrib((dir / "plain").string(), "AR--");
  EXPECT_EQ(FileAttribText((dir / "plain").string()), "-R--");
  fs::permissions(dir / "plain", fs::perms::owner_write, fs::perm_options::add);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qbx
