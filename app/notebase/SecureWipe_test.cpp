// Tests of the secure wipe on real files in a private folder: what is
// written before the delete (seen through a hard link outside the wiped
// name, which shares the file's data), the neutral names, read-only files,
// folder trees, files held open by another handle, and links that must not
// be followed.
#include "app/notebase/SecureWipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/Files.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own, plants files with known bytes there and lets the
// wiper loose on them. MakeFile also links each file under keep, so that Observer and Read can
// still reach its data when the wiped name is gone, and Unchanged counts the original bytes left
// in it. The wiper reports through two hooks: OnRenamed fills Renames in the order of the renames,
// and a test may set OnProcessMessages to look at the data while the wipe is still running.
class SecureWipeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the template must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qbx-wipe-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    fs::create_directories(Dir + "/keep");
    Wipe.OnRenamed = [this](const std::string& From, const std::string& To) { Renames.emplace_back(From, To); };
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overloads keep the cleanup from throwing, also when the folder could not be
    // made. The owner's rights are added to the top folder first, since its entries cannot be
    // removed without write permission on it.
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Dir, ec);
  }

  // A file of Size bytes of Byte, with a hard link under keep/Name that
  // still shows the file's data once the wiped name is gone.
  std::string MakeFile(const std::string& Path, size_t Size, char Byte = '\xFF') {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before anyone reads them. The parent folder must exist already, and so must no link of the
    // same observer name: create_hard_link throws on an existing one.
    std::ofstream(Path, std::ios::binary) << std::string(Size, Byte);
    fs::create_hard_link(Path, Observer(Path));
    return Path;
  }
  std::string Observer(const std::string& Path) {
    // The path below Dir becomes one flat name, so that files of different folders can share keep:
    // tree/a/two gives tree_a_two. The file itself may be gone, as the tests ask for its observer
    // after the wipe too.
    std::string name = fs::relative(Path, Dir).string();
    for (char& c : name)
      if (c == '/') c = '_';
    return Dir + "/keep/" + name;
  }
  // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
  // proves that the name still exists.
  static std::string Read(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Bytes of Data that still hold the original 0xFF: none once overwritten,
  // since the wipe writes values from 0 to 254 only.
  static size_t Unchanged(const std::string& Data) { return std::count(Data.begin(), Data.end(), '\xFF'); }

  std::string Dir;
  TSecureWipe Wipe;
  std::vector<std::pair<std::string, std::string>> Renames;
};

TEST_F(SecureWipeTest, FileIsOverwrittenBlockByBlockThenCutRenamedAndDeleted) {
  struct Case {
    size_t size;
    int passes;
    std::vector<size_t> overwrittenAtEachCall;  // bytes no longer 0xFF at each message call
    size_t distinct;                            // different contents seen: every write is fresh
  };
  // The hook is expected once after each full block of 32000 bytes and once at the end of each
  // pass. For 70001 bytes that is 32000, then 64000, then the tail of 6001 makes 70001. A size
  // that is a multiple of the block repeats the last count, as 64000 does, because the end of the
  // pass adds no bytes.
  const Case cases[] = {
      {64000, 1, {32000, 64000, 64000}, 2},                       // two blocks, no tail
      {70001, 1, {32000, 64000, 70001}, 3},                       // two blocks and a tail
      {100, 2, {100, 100}, 2},                                    // a tail alone, two passes
      {0, 1, {0}, 1},                                             // nothing to write, one flush
      {32000, 3, {32000, 32000, 32000, 32000, 32000, 32000}, 3},  // a block and its pass, three times
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, passes " + std::to_string(c.passes));
    // The fixture lives through all the cases of the loop, so the renames of the case before must
    // go or the count of one below fails.
    Renames.clear();
    const std::string file = MakeFile(Dir + "/note.vqx", c.size);
    const std::string keep = Observer(file);
    std::vector<size_t> seen;
    std::set<std::string> contents;
    // The hook refers to locals of this round, so it is set anew for each case before WipeFile
    // runs.
    Wipe.OnProcessMessages = [&] {
      const std::string now = Read(keep);
      EXPECT_EQ(now.size(), c.size) << "overwriting keeps the size";
      seen.push_back(now.size() - Unchanged(now));
      // A set keeps equal contents once. For 32000 bytes in three passes six calls leave three
      // contents, which shows that a later pass does not repeat the bytes of an earlier one.
      contents.insert(now);
    };
    EXPECT_TRUE(Wipe.WipeFile(file, static_cast<uint8_t>(c.passes)));
    EXPECT_EQ(seen, c.overwrittenAtEachCall);
    EXPECT_EQ(contents.size(), c.distinct);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(Dir + "/vsfile.tmp"));
    EXPECT_EQ(fs::file_size(keep), 0u) << "cut to zero length before the delete";
    ASSERT_EQ(Renames.size(), 1u);
    EXPECT_EQ(Renames[0].first, file);
    EXPECT_EQ(Renames[0].second, Dir + "/vsfile.tmp");
    // The next case uses the same file name and hence the same observer, whose link could not be
    // created while this one exists.
    fs::remove(keep);
  }
}

TEST_F(SecureWipeTest, NoPassesOnlyRenamesAndDeletes) {
  const std::string file = MakeFile(Dir + "/a.txt", 5000, 'q');
  int calls = 0;
  Wipe.OnProcessMessages = [&] { ++calls; };
  // With zero passes the data is neither overwritten nor cut: the hard link still shows all 5000
  // bytes, while the name is gone after the usual rename.
  EXPECT_TRUE(Wipe.WipeFile(file, 0));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Read(Observer(file)), std::string(5000, 'q'));
  ASSERT_EQ(Renames.size(), 1u);
  EXPECT_EQ(Renames[0].second, Dir + "/vsfile.tmp");
}

TEST_F(SecureWipeTest, NeutralNamesSkipTakenOnes) {
  // The numbering of files goes from no number straight to 2, so with these two taken the next
  // free name ends in 3. Their texts are compared at the end to show that the wipe did not replace
  // them.
  std::ofstream(Dir + "/vsfile.tmp") << "first";
  std::ofstream(Dir + "/vsfile2.tmp") << "second";
  const std::string file = MakeFile(Dir + "/b", 10);
  EXPECT_EQ(TSecureWipe::NeutralFileName(file), Dir + "/vsfile3.tmp");
  EXPECT_TRUE(Wipe.WipeFile(file, 1));
  ASSERT_EQ(Renames.size(), 1u);
  EXPECT_EQ(Renames[0].second, Dir + "/vsfile3.tmp");
  EXPECT_FALSE(fs::exists(Dir + "/vsfile3.tmp"));
  EXPECT_EQ(Read(Dir + "/vsfile.tmp"), "first");
  EXPECT_EQ(Read(Dir + "/vsfile2.tmp"), "second");

  // Folders: tmpDIR, then tmpDIR1, tmpDIR2.
  fs::create_directories(Dir + "/tree/sub");
  // The neutral name lies beside the folder, in its parent, and not inside it. Folder numbers
  // start at 1, unlike those of files.
  EXPECT_EQ(TSecureWipe::NeutralFolderName(Dir + "/tree/sub"), Dir + "/tree/tmpDIR");
  fs::create_directories(Dir + "/tree/tmpDIR");
  // A slash at the end must not change the result: the parent is still tree and not sub itself.
  EXPECT_EQ(TSecureWipe::NeutralFolderName(Dir + "/tree/sub/"), Dir + "/tree/tmpDIR1");
  // A file of that name counts as taken too.
  std::ofstream(Dir + "/tree/tmpDIR1") << "x";
  EXPECT_EQ(TSecureWipe::NeutralFolderName(Dir + "/tree/sub"), Dir + "/tree/tmpDIR2");
}

TEST_F(SecureWipeTest, MissingFileOrFolderGivesFalse) {
  EXPECT_FALSE(Wipe.WipeFile(Dir + "/none", 1));
  EXPECT_FALSE(Wipe.WipeFolder(Dir + "/none", true, 1));
  EXPECT_TRUE(Renames.empty());
  // A folder named as a file is left alone.
  fs::create_directories(Dir + "/folder");
  EXPECT_FALSE(Wipe.WipeFile(Dir + "/folder", 1));
  EXPECT_TRUE(fs::is_directory(Dir + "/folder"));
  EXPECT_TRUE(Renames.empty());
}

// At 40000 bytes the file is longer than one block, so finding it whole shows that the refusal
// comes before the first write. The same wiper must succeed once the other handle is closed.
TEST_F(SecureWipeTest, FileHeldOpenByAnotherHandleKeepsContentsAndName) {
  const std::string file = MakeFile(Dir + "/busy", 40000);
  plat::File other;
  ASSERT_TRUE(other.Open(file, plat::FileAccess::Read, plat::FileShare::None, plat::FileCreation::OpenExisting));
  EXPECT_FALSE(Wipe.WipeFile(file, 1));
  EXPECT_EQ(Read(file), std::string(40000, '\xFF'));
  EXPECT_TRUE(Renames.empty());
  other.Close();
  EXPECT_TRUE(Wipe.WipeFile(file, 1));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(SecureWipeTest, LinkNamedAsTheFileIsFollowedForOverwriting) {
  // The caller's own name of the file: what it leads to is overwritten and
  // cut, the link itself is removed.
  const std::string target = MakeFile(Dir + "/target", 1000);
  fs::create_symlink(target, Dir + "/link");
  EXPECT_TRUE(Wipe.WipeFile(Dir + "/link", 1));
  EXPECT_FALSE(fs::is_symlink(Dir + "/link"));
  // file_size throws for a missing file, so this also proves that the target keeps its name; only
  // the link was deleted.
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(SecureWipeTest, FolderTreeIsWipedAndRemovedUnderNeutralNames) {
  const std::string top = Dir + "/tree";
  fs::create_directories(top + "/a/b");
  fs::create_directories(top + "/empty");
  fs::create_directories(Dir + "/tmpDIR");  // the parent already holds a tmpDIR
  std::vector<std::string> files = {MakeFile(top + "/one", 33000), MakeFile(top + "/a/two", 10),
                                    MakeFile(top + "/a/b/three", 64000), MakeFile(top + "/ro", 500)};
  // The owner may no longer write to this file, yet it must be overwritten and deleted like the
  // others.
  fs::permissions(top + "/ro", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::map<std::string, bool> overwritten;
  Wipe.OnProcessMessages = [&] {
    for (const std::string& f : files) {
      const std::string now = Read(Observer(f));
      // Empty data has to be left out: a file already cut to zero holds no 0xFF either and would
      // pass as overwritten even if nothing had been written to it. Partly written files do not
      // count, as their rest is still 0xFF.
      if (!now.empty() && Unchanged(now) == 0) overwritten[f] = true;
    }
  };
  EXPECT_TRUE(Wipe.WipeFolder(top, true, 1));
  EXPECT_FALSE(fs::exists(top));
  EXPECT_TRUE(fs::is_directory(Dir + "/tmpDIR")) << "the folder that held the name stays";
  EXPECT_TRUE(fs::is_empty(Dir + "/tmpDIR"));
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(overwritten[f]);
    EXPECT_EQ(fs::file_size(Observer(f)), 0u);
  }
  // The old paths still carry the original folder names, which holds only if a folder is renamed
  // after its contents are done.
  std::map<std::string, std::string> renamed(Renames.begin(), Renames.end());
  EXPECT_EQ(renamed[top + "/a/b/three"], top + "/a/b/vsfile.tmp");
  EXPECT_EQ(renamed[top + "/a/b"], top + "/a/tmpDIR");
  EXPECT_EQ(renamed[top + "/ro"], top + "/vsfile.tmp");
  // The folder beside the tree owns tmpDIR, so the top gets the first number. Inside the tree the
  // plain name was free, as for b above.
  EXPECT_EQ(renamed[top], Dir + "/tmpDIR1");
  EXPECT_EQ(Renames.size(), 8u) << "four files and four folders";
}

TEST_F(SecureWipeTest, KeepingTheFolderOrNoPasses) {
  const std::string top = Dir + "/tree";
  fs::create_directories(top + "/sub");
  const std::string a = MakeFile(top + "/a", 100, 'a');
  const std::string b = MakeFile(top + "/sub/b", 100, 'b');
  // The slash at the end is accepted, false keeps the top folder, and zero passes leave the data
  // as it was. The subfolder is still removed with its contents.
  EXPECT_TRUE(Wipe.WipeFolder(top + "/", false, 0));
  EXPECT_TRUE(fs::is_directory(top));
  EXPECT_TRUE(fs::is_empty(top));
  // Nothing was overwritten.
  EXPECT_EQ(Read(Observer(a)), std::string(100, 'a'));
  EXPECT_EQ(Read(Observer(b)), std::string(100, 'b'));
}

TEST_F(SecureWipeTest, FileHeldOpenKeepsItsFolderAndEveryFolderAbove) {
  const std::string top = Dir + "/tree";
  fs::create_directories(top + "/held/deeper");
  fs::create_directories(top + "/free");
  const std::string busy = MakeFile(top + "/held/deeper/busy", 2000);
  const std::string other = MakeFile(top + "/held/other", 2000);
  const std::string free = MakeFile(top + "/free/x", 2000);
  plat::File handle;
  ASSERT_TRUE(handle.Open(busy, plat::FileAccess::Read, plat::FileShare::None, plat::FileCreation::OpenExisting));
  // One file in use makes the result false but does not stop the run: the file beside it and the
  // folder free are wiped all the same.
  EXPECT_FALSE(Wipe.WipeFolder(top, true, 1));
  EXPECT_EQ(Read(busy), std::string(2000, '\xFF'));
  // The folder stands under its old name, so it was not given a neutral one before its contents
  // were gone.
  EXPECT_TRUE(fs::is_directory(top + "/held/deeper"));
  EXPECT_FALSE(fs::exists(other));
  EXPECT_FALSE(fs::exists(top + "/free"));
  EXPECT_EQ(fs::file_size(Observer(other)), 0u);
  EXPECT_EQ(fs::file_size(Observer(free)), 0u);
  handle.Close();
  // A second run over the partly wiped tree finishes the work once the handle is closed.
  EXPECT_TRUE(Wipe.WipeFolder(top, true, 1));
  EXPECT_FALSE(fs::exists(top));
}

TEST_F(SecureWipeTest, LinksInsideTheFolderAreRemovedNeverFollowed) {
  const std::string outside = Dir + "/outside";
  fs::create_directories(outside + "/deep");
  const std::string file = MakeFile(outside + "/file", 3000, 'o');
  const std::string deep = MakeFile(outside + "/deep/f", 3000, 'd');
  const std::string top = Dir + "/tree";
  fs::create_directories(top + "/sub");
  fs::create_symlink(file, top + "/to-file");
  fs::create_symlink(outside, top + "/to-folder");
  fs::create_symlink(outside + "/deep", top + "/sub/to-deep");
  // This link leads nowhere, so a check that follows links would report it as missing and leave
  // the folder impossible to remove.
  fs::create_symlink(Dir + "/nowhere", top + "/dangling");
  // Opening a fifo can wait for another process at its other end, so the wipe has to remove it
  // without getting stuck there.
  ASSERT_EQ(::mkfifo((top + "/fifo").c_str(), 0600), 0);
  EXPECT_TRUE(Wipe.WipeFolder(top, true, 1));
  // symlink_status looks at the entry itself, so a leftover link at this path would be noticed
  // even if it led nowhere.
  EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
  EXPECT_EQ(Read(file), std::string(3000, 'o'));
  EXPECT_EQ(Read(deep), std::string(3000, 'd'));
  EXPECT_TRUE(fs::exists(outside + "/deep"));
}

TEST_F(SecureWipeTest, LinkNamedAsTheFolderLeadsToItsContentsButStays) {
  const std::string real = Dir + "/real";
  fs::create_directories(real);
  const std::string f = MakeFile(real + "/f", 10);
  fs::create_symlink(real, Dir + "/named");
  // Here the link is the caller's own name for the folder, so its contents are wiped through it.
  // Although removal is asked for and the result is true, both the link and the real folder stay.
  EXPECT_TRUE(Wipe.WipeFolder(Dir + "/named", true, 1));
  EXPECT_FALSE(fs::exists(f));
  EXPECT_TRUE(fs::is_symlink(Dir + "/named"));
  EXPECT_TRUE(fs::is_directory(real));
}

}  // namespace
}  // namespace qbx
