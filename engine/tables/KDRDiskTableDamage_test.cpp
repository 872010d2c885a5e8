// Damaged database files read back: a small base of 50 notes (two indexes,
// a bzip2 and a zlib BLOB per note) is made once, plain and enciphered; a
// copy is damaged at one byte or one named field, opened and read through
// every index, by key and by record number. What reads back either equals
// the original or the read raised an engine error (or the file is marked as
// needing repair): damage is never handed out as good data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRDiskFilePageManager.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/tables/KDRDiskTableTestUtil.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"
#include "platform/AnsiText.h"
#include "platform/Files.h"

namespace kdr {
namespace {

using disktest::RaisedCode;
using disktest::TDiskCursor;
using disktest::TDiskSession;
using Bytes = std::vector<uint8_t>;

constexpr int32_t IdxField = 0, NameField = 1, DataField = 2, PicField = 3;
constexpr int32_t NoteCount = 50;
constexpr uint16_t PageSize = 4096;

std::u16string NameOf(int32_t k) {
  // Ordered otherwise than the keys, so that the two indexes differ.
  return u"note " + plat::AnsiToWide(plat::Utf8ToAnsi(std::to_string(k * 37 % 101)));
}

Bytes BlobOf(int32_t k, uint32_t salt) {
  if (k % 9 == 0) return {};
  return testutil::TextLike(200 + static_cast<size_t>(k * 131 + salt) % 2800, static_cast<uint32_t>(k) * 31 + salt);
}

// A cursor that also finds a wide-string key.
class TNotesCursor : public TDiskCursor {
public:
  using TDiskCursor::TDiskCursor;
  bool FindWide(int32_t FieldNo, const std::u16string& Value) {
    const TKDRFieldDef* def = FFieldDefs->GetDef(FieldNo);
    std::vector<char16_t> slot(static_cast<size_t>(def->GetMemoryDataSize() / 2), u'\0');
    std::memcpy(slot.data(), Value.data(), std::min(Value.size(), slot.size() - 1) * 2);
    InternalInitKeyBuffer(FKeyBuffer);
    SetFieldData(FieldNo, slot.data(), FKeyBuffer);
    return FindFirstKey(TKDRSearchCondition::scEqual);
  }
};

void CreateNotes(TDiskSession& Session) {
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Idx", aftInteger);
  localtest::AddFieldDef(fields, "Name", aftWideString, 20);
  localtest::AddBlobFieldDef(fields, "Data", acaBZIP, 1, 1024);
  localtest::AddBlobFieldDef(fields, "Pic", acaZLIB, 6, 1024);
  TKDRIndexDefs indexes;
  localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  localtest::AddIndexDef(indexes, "ByName", "Name", 40);
  TDiskCursor c(&Session, "data");
  c.CreateTable(&fields, &indexes, nullptr);
  c.Open();
  for (int32_t k = 1; k <= NoteCount; ++k) {
    c.NewRecord();
    c.SetInt(IdxField, k);
    c.SetWide(NameField, NameOf(k));
    const Bytes data = BlobOf(k, 1), pic = BlobOf(k, 2);
    if (!data.empty()) c.WriteBlob(DataField, data);
    if (!pic.empty()) c.WriteBlob(PicField, pic);
    ASSERT_TRUE(c.Post(true)) << k;
  }
}

std::string Hash(const Bytes& b) { return std::to_string(b.size()) + ":" + std::to_string(std::hash<std::string>()(std::string(b.begin(), b.end()))); }

std::string Record(TNotesCursor& c, bool WithBlobs) {
  std::string s = std::to_string(c.GetInt(IdxField)) + "|" + plat::AnsiToUtf8(plat::WideToAnsi(c.GetWide(NameField)));
  if (WithBlobs) s += "|" + Hash(c.ReadBlob(DataField)) + "|" + Hash(c.ReadBlob(PicField));
  return s + "\n";
}

// Everything the file gives back, as text; engine errors pass through.
std::string ReadEverything(TDiskSession& Session) {
  std::ostringstream out;
  TNotesCursor c(&Session, "data");
  c.Open();
  const int64_t count = c.GetRecordCount();
  out << "count " << count << "\n";
  for (int64_t k = 1; k <= count && k <= 2 * NoteCount; ++k) {
    c.GoToRecNo(k);
    out << Record(c, true);
  }
  for (const char* index : {"Primary", "ByName"}) {
    c.UseIndex(index);
    out << index << "\n";
    for (int32_t n = 0; n < 2 * NoteCount && c.Fetch(grmNext) == grrOK; ++n) out << Record(c, false);
  }
  c.UseIndex("Primary");
  for (int32_t k = 1; k <= NoteCount; ++k) out << (c.FindInt(IdxField, k) ? Record(c, false) : "missing\n");
  c.UseIndex("ByName");
  for (int32_t k = 1; k <= NoteCount; ++k)
    out << (c.FindWide(NameField, NameOf(k)) ? Record(c, false) : "missing\n");
  return out.str();
}

// The outcome of reading a damaged copy.
enum class TVerdict { Same, EngineError, NeedsRepair, Differs };

struct TBase {
  Bytes File;
  std::string Expected;
  int64_t FirstPage = 0;
  int32_t PageCount = 0;
  TKDRPassword Password;
};

class DamageFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    localtest::StartEngine();
    FDir = std::make_unique<pagetest::TempDir>();
    FBases[0] = MakeBase({});
    FBases[1] = MakeBase({"quill secret", TKDRCryptoAlgorithm::craRijndael_128});
  }
  static void TearDownTestSuite() { FDir.reset(); }
  void SetUp() override { localtest::StartEngine(); }

  static TBase MakeBase(const TKDRPassword& Password) {
    TBase base;
    base.Password = Password;
    const std::string file = *FDir / "base.qbx";
    std::remove(file.c_str());
    {
      TDiskSession session(file, false, Password, PageSize);
      session.CreateDatabase();
      session.SetConnected(true);
      CreateNotes(session);
    }
    base.File = pagetest::ReadFileBytes(file);
    {
      TDiskSession session(file, false, Password, PageSize);
      session.SetConnected(true);
      base.FirstPage = session.Database()->GetDiskPageManager()->PageNoToPosition(0);
      base.Expected = ReadEverything(session);
    }
    base.PageCount = static_cast<int32_t>((static_cast<int64_t>(base.File.size()) - base.FirstPage) / PageSize);
    return base;
  }

  static const TBase& Base(bool Encrypted) { return FBases[Encrypted ? 1 : 0]; }

  // Writes Damaged to a file of its own and reads it as ReadEverything does.
  static TVerdict ReadBack(const TBase& Base, const Bytes& Damaged, std::string* Error = nullptr) {
    const std::string file = *FDir / "damaged.qbx";
    testutil::WriteFileBytes(file, Damaged);
    try {
      TDiskSession session(file, false, Base.Password, PageSize);
      session.SetConnected(true);
      if (session.GetRepairNeeded()) return TVerdict::NeedsRepair;
      return ReadEverything(session) == Base.Expected ? TVerdict::Same : TVerdict::Differs;
    } catch (const EKDRException& e) {
      if (Error) *Error = e.what();
      return TVerdict::EngineError;
    }
  }

  // Opens a copy and runs Check on its table.
  static void WithTable(const TBase& Base, const Bytes& Damaged, const std::function<void(TNotesCursor&)>& Check) {
    const std::string file = *FDir / "damaged.qbx";
    testutil::WriteFileBytes(file, Damaged);
    TDiskSession session(file, false, Base.Password, PageSize);
    session.SetConnected(true);
    TNotesCursor c(&session, "data");
    c.Open();
    Check(c);
  }

  static int64_t PageAt(const TBase& Base, int32_t PageNo) { return Base.FirstPage + int64_t(PageNo) * PageSize; }
  static uint16_t PageTypeOf(const TBase& Base, int32_t PageNo) {
    return le::Load16(Base.File.data() + PageAt(Base, PageNo) + 8);
  }
  static std::vector<int32_t> PagesOfType(const TBase& Base, uint16_t Type) {
    std::vector<int32_t> pages;
    for (int32_t p = 0; p < Base.PageCount; ++p)
      if (PageTypeOf(Base, p) == Type) pages.push_back(p);
    return pages;
  }

  static std::unique_ptr<pagetest::TempDir> FDir;
  static TBase FBases[2];
};

std::unique_ptr<pagetest::TempDir> DamageFixture::FDir;
TBase DamageFixture::FBases[2];

// The base reads back as made, both ways.
TEST_F(DamageFixture, UndamagedBaseReadsBack) {
  for (bool encrypted : {false, true}) {
    EXPECT_EQ(ReadBack(Base(encrypted), Base(encrypted).File), TVerdict::Same) << encrypted;
    EXPECT_NE(Base(encrypted).Expected.find("count 50\n"), std::string::npos);
  }
}

// A record page whose header names another table, or the state of a freed
// page, is damage of the table that lists it: reading raises 20940 instead
// of leaving its records out, and the record-page check finds it. The page
// header is outside the checksum of an enciphered page.
TEST_F(DamageFixture, RecordPageOfAnotherTableIsDamage) {
  for (bool encrypted : {false, true}) {
    const TBase& base = Base(encrypted);
    const std::vector<int32_t> pages = PagesOfType(base, ptTableRecord);
    ASSERT_FALSE(pages.empty());
    struct Case {
      int32_t Offset;
      int32_t Value;
    } cases[] = {{22, 12345}, {22, -1}, {4, 0x7FFFFFFE}, {4, 0x7FFFFFFF}};
    for (const Case& k : cases) {
      for (int32_t page : {pages.front(), pages.back()}) {
        Bytes damaged = base.File;
        le::StoreI32(damaged.data() + PageAt(base, page) + k.Offset, k.Value);
        std::string error;
        EXPECT_EQ(ReadBack(base, damaged, &error), TVerdict::EngineError) << encrypted << " " << page;
        EXPECT_NE(error.find("20940"), std::string::npos) << error;
        WithTable(base, damaged, [&](TNotesCursor& c) {
          EXPECT_EQ(RaisedCode([&] { c.Table()->GetDiskRecordManager()->ValidateRecordPageIndex(c.Session()); }),
                    20940);
        });
      }
    }
  }
}

// A record page holding another number of records than the record-page
// index says (a presence bit cleared) fails the record-page check.
TEST_F(DamageFixture, RecordPageCountDisagreeingWithIndex) {
  const TBase& base = Base(false);
  const int32_t page = PagesOfType(base, ptTableRecord).front();
  Bytes damaged = base.File;
  damaged[static_cast<size_t>(PageAt(base, page) + KDRDiskPageHeaderSize)] &= 0xFE;
  WithTable(base, damaged, [&](TNotesCursor& c) {
    EXPECT_EQ(RaisedCode([&] { c.Table()->GetDiskRecordManager()->ValidateRecordPageIndex(c.Session()); }), 20941);
  });
}

const TKDRIndexDef* PrimaryDef(TNotesCursor& c) {
  return dynamic_cast<const TKDRIndexDef*>(c.Table()->GetIndexManager()->GetIndexDefs()->GetDef(0));
}

TKDRBTreeRecordIndex* PrimaryIndex(TNotesCursor& c) {
  return static_cast<TKDRBTreeRecordIndex*>(c.Table()->GetIndexManager()->OpenIndex(PrimaryDef(c)->GetObjectID()));
}

// A leaf of index Primary as stored: its page, the first entry's offset in
// the file and the entry size.
struct TLeaf {
  int64_t FirstEntry = 0;
  int32_t EntrySize = 0;
  int32_t KeySize = 0;
  int32_t Count = 0;
};

// The entries of an index's root page, which for 50 notes is its only leaf.
TLeaf RootLeaf(const Bytes& File, int64_t PageStart) {
  const uint8_t* data = File.data() + PageStart + KDRDiskPageHeaderSize;
  TLeaf leaf;
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[1], 1);
  leaf.KeySize = le::Load16(data + 12);
  leaf.Count = le::Load16(data + 14);
  leaf.EntrySize = leaf.KeySize + 6 + (data[11] ? 6 : 0);
  leaf.FirstEntry = PageStart + KDRDiskPageHeaderSize + 18 + le::Load16(data + 16);
  return leaf;
}

// An index entry whose record reference is damaged (to a free slot, to a
// page that holds no records of the table, or to another note) fails the
// walk with 20942 or 20943 instead of ending it early or giving a note twice,
// and the index's integrity check finds it.
TEST_F(DamageFixture, IndexEntryReferringElsewhereIsDamage) {
  const TBase& base = Base(false);
  int32_t rootPage = -1;
  WithTable(base, base.File, [&](TNotesCursor& c) { rootPage = PrimaryDef(c)->GetRootPageNo(); });
  const TLeaf leaf = RootLeaf(base.File, PageAt(base, rootPage));
  ASSERT_EQ(leaf.Count, NoteCount);
  const int64_t entry = leaf.FirstEntry + int64_t(leaf.EntrySize) * 10 + leaf.KeySize;
  const int32_t recordPage = le::LoadI32(base.File.data() + entry);
  struct Case {
    int32_t PageNo;
    uint16_t PageItemNo;
    std::set<int32_t> Codes;
  } cases[] = {
      {recordPage, 200, {20942}},                                   // a slot no record uses
      {rootPage, 0, {20942}},                                       // the index page itself
      {recordPage, static_cast<uint16_t>(le::Load16(base.File.data() + entry + 4) ^ 1), {20943}},  // another note
  };
  for (const Case& k : cases) {
    Bytes damaged = base.File;
    le::StoreI32(damaged.data() + entry, k.PageNo);
    le::Store16(damaged.data() + entry + 4, k.PageItemNo);
    std::string error;
    EXPECT_EQ(ReadBack(base, damaged, &error), TVerdict::EngineError) << k.PageNo << " " << k.PageItemNo;
    WithTable(base, damaged, [&](TNotesCursor& c) {
      c.UseIndex("Primary");
      EXPECT_TRUE(k.Codes.count(RaisedCode([&] { c.AllInts(IdxField); }))) << k.PageNo << " " << k.PageItemNo;
      TKDRBTreeRecordIndex* index = PrimaryIndex(c);
      EXPECT_TRUE(k.Codes.count(RaisedCode([&] { index->CheckIntegrity(c.Session()); })));
    });
  }
}

// One entry copied over its neighbour, key and reference: each entry still
// matches its record, so a walk cannot tell, but the integrity check finds
// the record listed twice.
TEST_F(DamageFixture, CheckIntegrityFindsARecordListedTwice) {
  const TBase& base = Base(false);
  WithTable(base, base.File, [&](TNotesCursor& c) {
    TKDRBTreeRecordIndex* index = PrimaryIndex(c);
    index->CheckIntegrity(c.Session());
  });
  int32_t rootPage = -1;
  WithTable(base, base.File, [&](TNotesCursor& c) { rootPage = PrimaryDef(c)->GetRootPageNo(); });
  const TLeaf leaf = RootLeaf(base.File, PageAt(base, rootPage));
  // Entry 11 takes entry 10's key and reference: still in order, but note 11
  // is no longer listed and note 10 is listed twice.
  Bytes damaged = base.File;
  const int64_t e10 = leaf.FirstEntry + int64_t(leaf.EntrySize) * 10;
  std::memcpy(damaged.data() + e10 + leaf.EntrySize, damaged.data() + e10, static_cast<size_t>(leaf.KeySize + 6));
  WithTable(base, damaged, [&](TNotesCursor& c) {
    TKDRBTreeRecordIndex* index = PrimaryIndex(c);
    const int32_t code = RaisedCode([&] { index->CheckIntegrity(c.Session()); });
    EXPECT_TRUE(code == 20944 || code == 20028) << code;
  });
}

// A damaged key of an entry no longer matches its record: the walk raises
// 20943 and the integrity check finds it.
TEST_F(DamageFixture, IndexKeyDisagreeingWithRecord) {
  const TBase& base = Base(false);
  int32_t rootPage = -1;
  WithTable(base, base.File, [&](TNotesCursor& c) { rootPage = PrimaryDef(c)->GetRootPageNo(); });
  const TLeaf leaf = RootLeaf(base.File, PageAt(base, rootPage));
  Bytes damaged = base.File;
  // The last entry's key rises further: the order holds, the record does not match.
  damaged[static_cast<size_t>(leaf.FirstEntry + int64_t(leaf.EntrySize) * (leaf.Count - 1) + leaf.KeySize - 2)] ^=
      0x40;
  EXPECT_EQ(ReadBack(base, damaged), TVerdict::EngineError);
  WithTable(base, damaged, [&](TNotesCursor& c) {
    c.UseIndex("Primary");
    EXPECT_EQ(RaisedCode([&] { c.AllInts(IdxField); }), 20943);
    TKDRBTreeRecordIndex* index = PrimaryIndex(c);
    EXPECT_EQ(RaisedCode([&] { index->CheckIntegrity(c.Session()); }), 20943);
  });
}

// A primary index of 500 notes (keys 10 to 5000 in steps of 10) spans two
// leaves under a root node. Its one separator, raised in the file, sends the
// insert of a key just above the right leaf's first key into the left leaf:
// the insert is refused as index damage, the table is marked as needing
// repair, the index check finds the separator, and the file keeps exactly
// the committed notes.
TEST_F(DamageFixture, InsertSentDownTheWrongBranchIsRefused) {
  const std::string file = *FDir / "tree.qbx";
  std::remove(file.c_str());
  std::vector<int32_t> keys;
  for (int32_t k = 1; k <= 500; ++k) keys.push_back(10 * k);
  int32_t rootPage = -1;
  int64_t firstPage = 0;
  {
    TDiskSession session(file, false, {}, PageSize);
    session.CreateDatabase();
    session.SetConnected(true);
    TKDRFieldDefs fields;
    localtest::AddFieldDef(fields, "Idx", aftInteger);
    TKDRIndexDefs indexes;
    localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
    TNotesCursor c(&session, "data");
    c.CreateTable(&fields, &indexes, nullptr);
    c.Open();
    for (int32_t k : keys) {
      c.NewRecord();
      c.SetInt(IdxField, k);
      ASSERT_TRUE(c.Post(true)) << k;
    }
    rootPage = PrimaryDef(c)->GetRootPageNo();
    firstPage = session.Database()->GetDiskPageManager()->PageNoToPosition(0);
  }
  Bytes damaged = pagetest::ReadFileBytes(file);
  const uint8_t* root = damaged.data() + firstPage + int64_t(rootPage) * PageSize + KDRDiskPageHeaderSize;
  ASSERT_EQ(root[1], 0);                // a node
  ASSERT_EQ(le::Load16(root + 14), 2);  // of two entries
  // Entry 1: null flag, the key's 4 value bytes, the child page number.
  const int64_t separator = firstPage + int64_t(rootPage) * PageSize + KDRDiskPageHeaderSize + 18 +
                            le::Load16(root + 16) + (le::Load16(root + 12) + 4) + 1;
  const int32_t rightFirst = le::LoadI32(damaged.data() + separator);
  ASSERT_EQ(rightFirst % 10, 0);
  le::StoreI32(damaged.data() + separator, rightFirst + 50);
  testutil::WriteFileBytes(file, damaged);
  {
    TDiskSession session(file, false, {}, PageSize);
    session.SetConnected(true);
    TNotesCursor c(&session, "data");
    c.Open();
    c.NewRecord();
    c.SetInt(IdxField, rightFirst + 5);
    EXPECT_EQ(RaisedCode([&] { c.Post(true); }), 20028);
    EXPECT_TRUE(c.Table()->GetRepairNeeded());
    EXPECT_TRUE(session.GetRepairNeeded());
    EXPECT_EQ(RaisedCode([&] { PrimaryIndex(c)->CheckIntegrity(c.Session()); }), 20031);
  }
  {
    TDiskSession session(file, false, {}, PageSize);
    session.SetConnected(true);
    TNotesCursor c(&session, "data");
    c.Open();
    EXPECT_EQ(c.GetRecordCount(), 500);
    EXPECT_EQ(c.AllInts(IdxField), keys);
    c.UseIndex("Primary");
    EXPECT_FALSE(c.FindInt(IdxField, rightFirst + 5));
  }
}

// In multi-user work the record count is read again after another process
// commits. Here the count that process left in the MostUpdated file is
// damaged after its insert: the next record number meets it against the
// record-page index and raises 20292, instead of leaving the records past
// the count out.
TEST_F(DamageFixture, RecordCountDamagedAfterAnotherProcessesCommitIsFound) {
  const std::string file = *FDir / "shared.qbx";
  std::remove(file.c_str());
  {
    TDiskSession session(file, true, {}, PageSize);
    session.CreateDatabase();
    session.SetConnected(true);
    TKDRFieldDefs fields;
    localtest::AddFieldDef(fields, "Idx", aftInteger);
    TNotesCursor c(&session, "data");
    c.CreateTable(&fields, nullptr, nullptr);
    c.Open();
    for (int32_t k = 1; k <= 10; ++k) {
      c.NewRecord();
      c.SetInt(IdxField, k);
      ASSERT_TRUE(c.Post(true)) << k;
    }
  }
  TDiskSession session(file, true, {}, PageSize);
  session.SetConnected(true);
  TNotesCursor c(&session, "data");
  c.Open();
  ASSERT_EQ(c.GetRecordCount(), 10);
  c.GoToRecNo(10);
  // The count follows the last autoincrement value of the table's one field.
  const int64_t count = session.Database()->GetDiskPageManager()->PageNoToPosition(
                            c.Table()->GetMostUpdatedFile()->GetStartPageNo()) +
                        KDRDiskPageHeaderSize + KDRInternalFileHeaderSize + 4 + 8 + 4;
  ASSERT_EQ(twoprocess::RunInChild([&] {
              TDiskSession other(file, true, {}, PageSize);
              other.SetConnected(true);
              TNotesCursor o(&other, "data");
              o.Open();
              o.NewRecord();
              o.SetInt(IdxField, 11);
              ASSERT_TRUE(o.Post(true));
            }),
            0);
  {
    // Written beside this process's open handle, as another process would.
    plat::File raw;
    ASSERT_TRUE(raw.Open(file, plat::FileAccess::ReadWrite, plat::FileShare::ReadWrite,
                         plat::FileCreation::OpenExisting));
    uint8_t bytes[4];
    ASSERT_EQ(raw.ReadAt(bytes, 4, count), 4);
    ASSERT_EQ(le::Load32(bytes), 11u);
    le::Store32(bytes, 5);
    ASSERT_EQ(raw.WriteAt(bytes, 4, count), 4);
  }
  EXPECT_EQ(RaisedCode([&] {
              const int64_t records = c.GetRecordCount();
              for (int64_t r = 1; r <= records; ++r) c.GoToRecNo(r);
            }),
            20292);
}

// The sweep: offsets in every page (the header fields a reader tests and
// bytes of the data) and in the file's headers, drawn with a fixed seed,
// each flipped in a copy that is then read through. No crash, and no copy
// that reads back other than the original without an engine error.
class DamageSweep : public DamageFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(DamageSweep, FlippedByteNeverReadsBackAsGoodData) {
  const TBase& base = Base(GetParam());
  std::mt19937 rng(20);
  std::vector<int64_t> offsets;
  for (int64_t at = 0; at < base.FirstPage; at += 1 + int64_t(rng() % 97)) offsets.push_back(at);
  for (int32_t p = 0; p < base.PageCount; ++p) {
    const int64_t page = PageAt(base, p);
    for (int32_t field : {4, 8, 22}) offsets.push_back(page + field + int32_t(rng() % 4));
    for (int i = 0; i < 3; ++i) offsets.push_back(page + KDRDiskPageHeaderSize + int64_t(rng() % 600));
    offsets.push_back(page + KDRDiskPageHeaderSize + int64_t(rng() % (PageSize - KDRDiskPageHeaderSize)));
  }
  int32_t same = 0, errors = 0;
  for (int64_t at : offsets) {
    Bytes damaged = base.File;
    damaged[static_cast<size_t>(at)] ^= static_cast<uint8_t>(1 + rng() % 255);
    const TVerdict verdict = ReadBack(base, damaged);
    EXPECT_NE(verdict, TVerdict::Differs) << "offset " << at << " (page " << (at - base.FirstPage) / PageSize
                                          << ", byte " << (at - base.FirstPage) % PageSize << ")";
    (verdict == TVerdict::Same ? same : errors) += 1;
  }
  // Most flips are seen; some land on bytes no reader uses.
  EXPECT_GT(errors, 0);
  EXPECT_GT(same, 0);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEnciphered, DamageSweep, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Enciphered") : std::string("Plain");
                         });

}  // namespace
}  // namespace kdr
