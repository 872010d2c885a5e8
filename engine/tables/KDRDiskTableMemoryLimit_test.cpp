// The engine under a limit of its memory manager: a database is made, a
// table of notes (a bzip2 and a zlib BLOB each) created, filled and read
// while the manager grants only a given number of bytes more than it already
// holds. Every step either works or fails with 30004; closing never fails;
// and with the limit gone the file opens, unmarked, with exactly the notes
// whose posting worked, or is not there when making it failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/storage/KDRDiskPageManagerTestUtil.h"
#include "engine/tables/KDRDiskTableTestUtil.h"
#include "platform/Files.h"

namespace kdr {
namespace {

using disktest::TDiskCursor;
using disktest::TDiskSession;
using Bytes = std::vector<uint8_t>;

constexpr int32_t IdxField = 0, DataField = 1, PicField = 2;
constexpr int32_t NoteCount = 6;

Bytes BlobOf(int32_t k, uint32_t salt) {
  return testutil::TextLike(500 + static_cast<size_t>(k) * 1700, static_cast<uint32_t>(k) * 31 + salt);
}

// The manager grants Budget bytes more than it holds now, until the scope ends.
class TMemoryBudget {
public:
  explicit TMemoryBudget(int64_t Budget) {
    KDRMemoryManager->SetMaxMemorySize(KDRMemoryManager->GetTotalMemAllocated() + Budget);
  }
  ~TMemoryBudget() { KDRMemoryManager->SetMaxMemorySize(0); }
  TMemoryBudget(const TMemoryBudget&) = delete;
  TMemoryBudget& operator=(const TMemoryBudget&) = delete;
};

void CreateNotes(TDiskSession& Session) {
  TKDRFieldDefs fields;
  localtest::AddFieldDef(fields, "Idx", aftInteger);
  localtest::AddBlobFieldDef(fields, "Data", acaBZIP, 2, 4096);
  localtest::AddBlobFieldDef(fields, "Pic", acaZLIB, 6, 4096);
  TKDRIndexDefs indexes;
  localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  TDiskCursor creator(&Session, "data");
  creator.CreateTable(&fields, &indexes, nullptr);
}

struct TOutcome {
  bool Created = false;       // CreateDatabase returned
  bool TableCreated = false;  // CreateTable returned
  std::set<int32_t> Committed;
  std::vector<std::string> Faults;  // anything but 30004, a failed close, a refused post
};

class MemoryLimit : public ::testing::Test {
protected:
  void SetUp() override { localtest::StartEngine(); }
  void TearDown() override { KDRMemoryManager->SetMaxMemorySize(0); }

  // The work under the budget.
  static TOutcome Work(const std::string& File, int64_t Budget, const TKDRPassword& Password = {}) {
    TOutcome out;
    TMemoryBudget budget(Budget);
    std::unique_ptr<TDiskSession> session;
    std::unique_ptr<TDiskCursor> cursor;
    auto fault = [&](const std::string& What) { out.Faults.push_back(What); };
    try {
      TDiskSession(File, false, Password).CreateDatabase();
      out.Created = true;
      session = std::make_unique<TDiskSession>(File, false, Password);
      session->SetConnected(true);
      CreateNotes(*session);
      out.TableCreated = true;
      cursor = std::make_unique<TDiskCursor>(session.get(), "data");
      cursor->Open();
      for (int32_t k = 1; k <= NoteCount; ++k) {
        cursor->NewRecord();
        cursor->SetInt(IdxField, k);
        cursor->WriteBlob(DataField, BlobOf(k, 1));
        cursor->WriteBlob(PicField, BlobOf(k, 2));
        if (!cursor->Post(true)) {
          fault("post of note " + std::to_string(k) + " refused without an error");
          break;
        }
        out.Committed.insert(k);
      }
      for (int64_t r = 1; r <= cursor->GetRecordCount(); ++r) {
        cursor->GoToRecNo(r);
        const int32_t k = cursor->GetInt(IdxField);
        if (cursor->ReadBlob(DataField) != BlobOf(k, 1) || cursor->ReadBlob(PicField) != BlobOf(k, 2))
          fault("note " + std::to_string(k) + " read back otherwise");
      }
    } catch (const EKDRException& e) {
      if (e.NativeError != 30004) fault(e.what());
    } catch (const std::exception& e) {
      fault(std::string("not an engine error: ") + e.what());
    }
    // Closing takes nothing: not a byte more is granted for it.
    KDRMemoryManager->SetMaxMemorySize(KDRMemoryManager->GetTotalMemAllocated());
    try {
      if (cursor && cursor->FIsOpen) cursor->CloseTable();
      cursor.reset();
    } catch (const std::exception& e) {
      fault(std::string("closing the cursor: ") + e.what());
    }
    try {
      session.reset();
    } catch (const std::exception& e) {
      fault(std::string("closing the session: ") + e.what());
    }
    return out;
  }

  // The file without a limit: exactly the committed notes.
  static void CheckFile(const std::string& File, const TOutcome& Out, int64_t Budget,
                        const TKDRPassword& Password = {}) {
    SCOPED_TRACE("budget " + std::to_string(Budget) + (Password.Password.empty() ? "" : ", enciphered"));
    for (const std::string& f : Out.Faults) ADD_FAILURE() << f;
    if (!Out.Created) {
      EXPECT_FALSE(plat::FileExists(File));
      return;
    }
    TDiskSession session(File, false, Password);
    session.SetConnected(true);
    EXPECT_FALSE(session.GetRepairNeeded());
    std::vector<std::string> tables;
    session.GetTablesList(tables);
    if (tables.empty()) {
      EXPECT_FALSE(Out.TableCreated);
      return;
    }
    TDiskCursor c(&session, "data");
    c.Open();
    std::set<int32_t> stored;
    for (int64_t r = 1; r <= c.GetRecordCount(); ++r) {
      c.GoToRecNo(r);
      const int32_t k = c.GetInt(IdxField);
      stored.insert(k);
      EXPECT_EQ(c.ReadBlob(DataField), BlobOf(k, 1)) << k;
      EXPECT_EQ(c.ReadBlob(PicField), BlobOf(k, 2)) << k;
    }
    EXPECT_EQ(stored, Out.Committed);
  }
};

// Plain and enciphered files, whose pages are written through an image of
// the manager's.
class MemoryLimitBudgets : public MemoryLimit, public ::testing::WithParamInterface<bool> {};

TEST_P(MemoryLimitBudgets, EveryBudgetWorksOrFailsWith30004AndKeepsTheCommittedNotes) {
  const TKDRPassword password =
      GetParam() ? TKDRPassword{"quill secret", TKDRCryptoAlgorithm::craRijndael_128} : TKDRPassword{};
  pagetest::TempDir dir;
  std::vector<int64_t> budgets;
  for (int64_t b = 100; b <= (int64_t{16} << 20); b = b * 5 / 2) budgets.push_back(b);
  std::mt19937 rng(30004);
  for (int i = 0; i < 24; ++i) budgets.push_back(100 + int64_t(rng() % (int64_t{4} << 20)));
  int32_t completed = 0, failed = 0;
  for (size_t i = 0; i < budgets.size(); ++i) {
    const std::string file = dir / ("limit" + std::to_string(i) + ".qbx");
    const TOutcome out = Work(file, budgets[i], password);
    CheckFile(file, out, budgets[i], password);
    (out.Committed.size() == NoteCount ? completed : failed) += 1;
  }
  // The budgets reach from nothing working to everything working.
  EXPECT_GT(completed, 0);
  EXPECT_GT(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEnciphered, MemoryLimitBudgets, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Enciphered" : "Plain");
                         });

// Making a database that fails on the way leaves no file behind, so that a
// file that is there always opens.
TEST_F(MemoryLimit, FailedCreateDatabaseRemovesItsFile) {
  pagetest::TempDir dir;
  const std::string file = dir / "made.qbx";
  int32_t failures = 0;
  for (int64_t budget = 100;; budget += 997) {
    bool made = false;
    try {
      TMemoryBudget limit(budget);
      TDiskSession(file).CreateDatabase();
      made = true;
    } catch (const EKDRException& e) {
      ASSERT_EQ(e.NativeError, 30004) << e.what();
      ++failures;
      ASSERT_FALSE(plat::FileExists(file)) << budget;
    }
    if (made) break;
  }
  EXPECT_GT(failures, 1);
  TDiskSession session(file);
  session.SetConnected(true);
  EXPECT_FALSE(session.GetRepairNeeded());
}

// The commit of an enciphered file writes its pages through an image of the
// manager's, taken before the header's writing mark: a commit refused for
// want of it leaves the file clean and its notes as they were.
TEST_F(MemoryLimit, EncipheredCommitWithoutMemoryLeavesTheFileClean) {
  pagetest::TempDir dir;
  const std::string file = dir / "enciphered.qbx";
  const TKDRPassword password{"quill secret", TKDRCryptoAlgorithm::craRijndael_128};
  TDiskSession(file, false, password).CreateDatabase();
  {
    TDiskSession session(file, false, password);
    session.SetConnected(true);
    CreateNotes(session);
  }
  {
    TDiskSession session(file, false, password);
    session.SetConnected(true);
    TDiskCursor c(&session, "data");
    c.Open();
    session.StartTransaction();
    c.NewRecord();
    c.SetInt(IdxField, 1);
    ASSERT_TRUE(c.Post(true));
    {
      TMemoryBudget none(0);
      EXPECT_EQ(disktest::RaisedCode([&] { session.Commit(false); }), 30004);
    }
    session.Rollback();
  }
  TDiskSession session(file, false, password);
  session.SetConnected(true);
  EXPECT_FALSE(session.GetRepairNeeded());
  TDiskCursor c(&session, "data");
  c.Open();
  EXPECT_EQ(c.GetRecordCount(), 0);
}

// A cursor closed while its insert is pending, with a BLOB written and no
// memory to spare, closes: the pending BLOB data goes with it.
TEST_F(MemoryLimit, CursorClosesWithAPendingBLOBAndNoMemoryToSpare) {
  pagetest::TempDir dir;
  const std::string file = dir / "pending.qbx";
  TDiskSession(file).CreateDatabase();
  TDiskSession session(file);
  session.SetConnected(true);
  CreateNotes(session);
  TDiskCursor c(&session, "data");
  c.Open();
  c.NewRecord();
  c.SetInt(IdxField, 1);
  c.WriteBlob(DataField, BlobOf(1, 1));
  c.WriteBlob(PicField, BlobOf(1, 2));
  {
    TMemoryBudget none(0);
    KDRMemoryManager->SetMaxMemorySize(KDRMemoryManager->GetTotalMemAllocated());
    EXPECT_EQ(disktest::RaisedCode([&] { c.CloseTable(); }), 0);
  }
  c.Open();
  EXPECT_EQ(c.GetRecordCount(), 0);
}

}  // namespace
}  // namespace kdr
