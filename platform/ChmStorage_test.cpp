// Tests of the storage object: a created file is held shared with nobody and
// written when its root storage goes; stream names are unique without case;
// the flags and names it refuses; an existing file opened to read or to add.
#include "platform/ChmStorage.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/foundation/KDRTestUtil.h"

namespace plat {
namespace {

using kdr::testutil::TempDir;

constexpr uint32_t kCreate = StgmCreate | StgmReadWrite | StgmShareExclusive;
constexpr uint32_t kStream = StgmWrite | StgmShareExclusive;

// Reads the bytes on disk through the container reader, not the storage object, so the root must
// be gone first: it writes the file on release and shares it with nobody. The check is an EXPECT
// because a fatal assertion cannot be used in a function that returns a value.
std::vector<TChmEntry> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<TChmEntry> streams;
  std::string error;
  EXPECT_TRUE(ReadChmContainer(bytes.data(), bytes.size(), streams, error)) << error;
  return streams;
}

// A failed ASSERT leaves only this helper, not the calling test. The stream is released on return,
// before its root as TChmStream requires.
void AddStream(TChmRootStorage& root, const std::string& name, const std::string& text) {
  std::unique_ptr<TChmStream> s;
  ASSERT_EQ(root.CreateStream(name, kStream, s), StgOk);
  size_t written = 0;
  ASSERT_EQ(s->Write(text.data(), text.size(), &written), StgOk);
  EXPECT_EQ(written, text.size());
}

TEST(ChmStorage, CreatedFileIsWrittenWhenTheRootGoes) {
  TempDir dir;
  const std::string name = dir / "a.chm";
  TChmStorage storage;
  {
    std::unique_ptr<TChmRootStorage> root;
    ASSERT_EQ(storage.StgCreateDocfile(name, kCreate, root), StgOk);
    AddStream(*root, "01.htm", "<p>one</p>");
    // The length is given because a string made from the bare literal would end at its first zero
    // byte and hold one byte instead of four.
    AddStream(*root, "#SYSTEM", std::string("\x02\0\0\0", 4));
    // Declared after root and so destroyed before it, which keeps the required order of release.
    std::unique_ptr<TChmStream> empty;
    ASSERT_EQ(root->CreateStream("empty", kStream, empty), StgOk);
    // Shared with nobody while it lives.
    File other;
    // This open offers to share both reading and writing, so the refusal comes from the
    // FileShare::None of the root that holds the file.
    EXPECT_FALSE(other.Open(name, FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
    std::unique_ptr<TChmRootStorage> second;
    EXPECT_EQ(storage.StgOpenStorage(name, StgmRead | StgmShareExclusive, second), StgESharingViolation);
  }
  const std::vector<TChmEntry> back = ReadFile(name);
  ASSERT_EQ(back.size(), 3u);
  // The streams come back ordered by name, not as created: "#SYSTEM" was added after "01.htm" but
  // is first here.
  EXPECT_EQ(back[0].Name, "/#SYSTEM");
  EXPECT_EQ(back[1].Name, "/01.htm");
  EXPECT_EQ(std::string(back[1].Data.begin(), back[1].Data.end()), "<p>one</p>");
  EXPECT_EQ(back[2].Name, "/empty");
  EXPECT_TRUE(back[2].Data.empty());
}

TEST(ChmStorage, CreateReplacesAnExistingFile) {
  TempDir dir;
  const std::string name = dir / "a.chm";
  // The temporary stream closes the file at the end of this statement, so nothing holds it when
  // StgCreateDocfile opens it.
  std::ofstream(name) << "an older file of another kind";
  TChmStorage storage;
  {
    std::unique_ptr<TChmRootStorage> root;
    ASSERT_EQ(storage.StgCreateDocfile(name, kCreate, root), StgOk);
    AddStream(*root, "x", "y");
  }
  const std::vector<TChmEntry> back = ReadFile(name);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Name, "/x");
}

TEST(ChmStorage, RefusedFlagsAndNames) {
  TempDir dir;
  TChmStorage storage;
  std::unique_ptr<TChmRootStorage> root;
  // The first mode lacks StgmCreate, the second lacks write access. The third is valid, so its
  // failure comes from opening a file in a directory that does not exist.
  EXPECT_EQ(storage.StgCreateDocfile(dir / "a.chm", StgmReadWrite | StgmShareExclusive, root), StgEInvalidFlag);
  EXPECT_EQ(storage.StgCreateDocfile(dir / "a.chm", StgmCreate | StgmShareExclusive, root), StgEInvalidFlag);
  EXPECT_EQ(storage.StgCreateDocfile(dir / "missing/a.chm", kCreate, root), StgEFileNotFound);
  EXPECT_EQ(root, nullptr);
  ASSERT_EQ(storage.StgCreateDocfile(dir / "a.chm", kCreate, root), StgOk);
  std::unique_ptr<TChmStream> s;
  EXPECT_EQ(root->CreateStream("a", StgmShareExclusive, s), StgEInvalidFlag);
  EXPECT_EQ(root->CreateStream("a", StgmWrite, s), StgEInvalidFlag);
  // One name for each rule: empty, a leading ":", a leading "/", a zero byte inside (the length 3
  // keeps the "b"), and a name that is one byte too long once "/" is put before it.
  for (const std::string& bad : {std::string(), std::string("::DataSpace/NameList"), std::string("/abs"),
                                std::string("a\0b", 3), std::string(kChmMaxNameLength, 'n')})
    EXPECT_EQ(root->CreateStream(bad, kStream, s), StgEInvalidName) << bad;
  ASSERT_EQ(root->CreateStream("Index.hhc", kStream, s), StgOk);
  // Releasing the stream does not free its name, because the entry stays in the root's list.
  s.reset();
  std::unique_ptr<TChmStream> again;
  EXPECT_EQ(root->CreateStream("index.HHC", kStream, again), StgEFileAlreadyExists);
  EXPECT_EQ(again, nullptr);
}

TEST(ChmStorage, OpenToReadOrToAdd) {
  TempDir dir;
  const std::string name = dir / "a.chm";
  TChmStorage storage;
  {
    std::unique_ptr<TChmRootStorage> root;
    ASSERT_EQ(storage.StgCreateDocfile(name, kCreate, root), StgOk);
    AddStream(*root, "one", "1");
  }
  {
    std::unique_ptr<TChmRootStorage> root;
    ASSERT_EQ(storage.StgOpenStorage(name, StgmRead | StgmShareExclusive, root), StgOk);
    ASSERT_EQ(root->Streams().size(), 1u);
    std::unique_ptr<TChmStream> s;
    // The flags are valid here, so the refusal comes from the root having been opened for reading.
    EXPECT_EQ(root->CreateStream("two", kStream, s), StgEAccessDenied);
  }
  {
    std::unique_ptr<TChmRootStorage> root;
    ASSERT_EQ(storage.StgOpenStorage(name, StgmReadWrite | StgmShareExclusive, root), StgOk);
    AddStream(*root, "two", "22");
    std::unique_ptr<TChmStream> s;
    // "one" was read in from the file, so the comparison without case covers earlier streams as
    // well as those added in this session.
    EXPECT_EQ(root->CreateStream("ONE", kStream, s), StgEFileAlreadyExists);
  }
  const std::vector<TChmEntry> back = ReadFile(name);
  // Two streams: the old one was written back with the new one, and the refused "ONE" left no
  // entry.
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Name, "/one");
  EXPECT_EQ(back[1].Name, "/two");
  EXPECT_EQ(std::string(back[1].Data.begin(), back[1].Data.end()), "22");

  std::unique_ptr<TChmRootStorage> root;
  EXPECT_EQ(storage.StgOpenStorage(dir / "none.chm", StgmRead | StgmShareExclusive, root), StgEFileNotFound);
  std::ofstream(dir / "text.chm") << "not a help file";
  // The file opens and reads without error; it is the container reader's refusal of its bytes that
  // becomes StgEInvalidHeader.
  EXPECT_EQ(storage.StgOpenStorage(dir / "text.chm", StgmRead | StgmShareExclusive, root), StgEInvalidHeader);
  EXPECT_EQ(StgSystemMessage(StgEInvalidHeader), "The file is not a valid compiled help file");
}

}  // namespace
}  // namespace plat
