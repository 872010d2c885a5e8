// What the program relies on of the engine's database and table components,
// checked on the real components set up as the main window sets up its note
// base (database "Quillbox" in session "Default", multi-user, not exclusive,
// at most 5 connections, silent, no temporary files): a missing file, a
// refused password answered through OnPassword, a file left unclean opened
// without a question, the rules of record numbers, a BLOB written at Post
// and read back, and a Post that waits for another process's lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRLocalEngineCursor.h"
#include "engine/dataset/KDRTable.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"

#include <chrono>
#include <thread>

namespace kdr {
namespace {

class DatasetContract : public maintest::TEngineFixture {
protected:
  // The note base's database component on FileName.
  std::unique_ptr<TKDRDatabase> Database1(const std::string& FileName, const std::string& Password = "") {
    auto d = Database("Quillbox", FileName, Password);
    d->SetSessionName("Default");
    d->SetMultiUser(true);
    d->SetExclusive(false);
    d->SetMaxConnections(5);
    d->SetSilentMode(true);
    d->SetDisableTempFiles(true);
    return d;
  }
  std::unique_ptr<TKDRTable> Table(const std::string& Name) {
    auto t = std::make_unique<TKDRTable>();
    t->SetDatabaseName("Quillbox");
    t->SetSessionName("Default");
    t->SetTableName(Name);
    return t;
  }
};

TEST_F(DatasetContract, MissingFileIsTheDatasetError) {
  const std::string file = Dir / "gone.vqx";
  auto d = Database1(file);
  EXPECT_EQ(maintest::RaisedMessage([&] { d->Open(); }), "Database file '" + file + "' does not exist");
  EXPECT_FALSE(d->GetConnected());
}

TEST_F(DatasetContract, RefusedPasswordIsAskedThroughOnPassword) {
  const std::string file = Dir / "safe.vqx";
  CreateFile(file, "right");
  struct Case {
    const char* name;
    std::vector<std::string> answers;  // each sets Password and continues; "" gives up
    bool opens;
    int asked;
  };
  const Case cases[] = {
      {"given up", {""}, false, 1},
      {"right at once", {"right"}, true, 1},
      {"wrong, then right", {"wrong", "right"}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Database1(file, "bad");
    int asked = 0;
    d->OnPassword = [&](plat::TComponent*, std::string& Password, bool& Continue) {
      EXPECT_FALSE(Continue) << "preset to false";
      const std::string answer = asked < static_cast<int>(c.answers.size()) ? c.answers[asked] : "";
      ++asked;
      if (answer.empty()) return;
      Password = answer;
      Continue = true;
    };
    EXPECT_EQ(testutil::NativeErrorOf([&] { d->Open(); }), c.opens ? -1 : 30445);
    EXPECT_EQ(d->GetConnected(), c.opens);
    EXPECT_EQ(asked, c.asked);
    if (c.opens) {
      EXPECT_EQ(d->GetPassword(), "right");
    }
  }
  // Without the event a silent component asks nobody.
  auto quiet = Database1(file, "bad");
  EXPECT_EQ(testutil::NativeErrorOf([&] { quiet->Open(); }), 30445);
}

TEST_F(DatasetContract, UncleanFileOpensSilentlyWithoutRepair) {
  const std::string file = Dir / "unclean.vqx";
  CreateFile(file);
  maintest::PatchHeader(file, 7.9, 1);
  int asked = 0, repairs = 0;
  TKDRUIHooks hooks;
  hooks.AskRepair = [&](const std::string&) { return ++asked, true; };
  KDRSetUIHooks(hooks);
  KDRRegisterRepairDatabase([&](TKDRDatabase&) { return ++repairs, std::string(); });
  auto d = Database1(file);
  d->OnNeedRepair = [&](plat::TComponent*, bool& DoRepair) { ++asked, DoRepair = true; };
  d->Open();
  EXPECT_TRUE(d->GetConnected());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(repairs, 0);
  d->FlushBuffers();
}

TEST_F(DatasetContract, RecordNumbersFollowTheActiveIndex) {
  {
    auto empty = Database1(Dir / "empty.vqx");
    CreateFile(empty->GetDatabaseFileName());
    empty->Open();
    datasettest::CreateNotes(empty->GetHandle(), 0);
    auto none = Table("data");
    EXPECT_EQ(none->GetRecordCount(), 0) << "a closed table counts no records";
    none->Open();
    EXPECT_EQ(none->GetRecNo(), -1) << "an empty table has no current record";
  }

  // Notes 1 to 3, stored from the last to the first.
  auto d = Database1(Dir / "notes.vqx");
  CreateFile(d->GetDatabaseFileName());
  d->Open();
  datasettest::CreateNotes(d->GetHandle(), 3);
  auto data = Table("data");
  data->SetIndexName("Primary");
  data->Open();
  ASSERT_EQ(data->GetRecordCount(), 3);
  data->First();
  EXPECT_EQ(data->GetRecNo(), 1);
  struct Case {
    int32_t set, recNo;
  };
  const Case cases[] = {{3, 3}, {1, 1}, {2, 2}, {7, 3} /* at or above the count: the last */};
  for (const Case& c : cases) {
    data->SetRecNo(c.set);
    EXPECT_EQ(data->GetRecNo(), c.recNo) << c.set;
    EXPECT_EQ(data->GetRecNo(), c.recNo) << "reading does not move";
    EXPECT_EQ(data->FieldByName("Idx")->GetAsInteger(), c.recNo) << c.set;
  }
}

TEST_F(DatasetContract, BlobWrittenAtPostIsReadBackWhole) {
  auto d = Database1(Dir / "blob.vqx");
  CreateFile(d->GetDatabaseFileName());
  d->Open();
  datasettest::CreateNotes(d->GetHandle(), 1);
  // Larger than one compressed block of 102,400 bytes, partly repetitive.
  std::string body(250'000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 3 ? 'a' : (i * 7919) >> 3);
  {
    auto data = Table("data");
    data->Open();
    data->Edit();
    {
      auto s = data->CreateBlobStream(data->FieldByName("Data"), plat::TBlobStreamMode::bmWrite);
      ASSERT_EQ(s->Write(body.data(), static_cast<int32_t>(body.size())), static_cast<int32_t>(body.size()));
    }
    data->Post();
  }
  d->Close();
  d->Open();
  auto again = Table("data");
  again->SetReadOnly(true);
  again->Open();
  auto r = again->CreateBlobStream(again->FieldByName("Data"), plat::TBlobStreamMode::bmRead);
  std::string back(body.size() + 16, '\0');
  back.resize(static_cast<size_t>(r->Read(back.data(), static_cast<int32_t>(back.size()))));
  EXPECT_EQ(back, body);
  r.reset();
  EXPECT_EQ(testutil::NativeErrorOf([&] {
              again->CreateBlobStream(again->FieldByName("Data"), plat::TBlobStreamMode::bmWrite);
            }),
            10107);
}

// While another process writes "data" inside its transaction, a Post here
// waits for its lock: it succeeds once the other commits within the wait,
// and fails with the engine's error, storing nothing, when the wait runs
// out first. The waits are shortened from their 2,250 tries 40 ms apart.
TEST_F(DatasetContract, PostWaitsForTheLockOfAnotherProcess) {
  const std::string file = Dir / "shared.vqx";
  CreateFile(file);
  {
    auto d = Database1(file);
    d->Open();
    datasettest::CreateNotes(d->GetHandle(), 1);
  }
  const TKDRLocalCursorWaits saved = KDRLocalCursorWaits;
  struct Case {
    const char* name;
    int32_t tries, delay;  // the wait here
    bool posts;
  };
  const Case cases[] = {
      {"the other commits within the wait", 250, 20, true},
      {"the wait runs out first", 3, 10, false},
  };
  int32_t idx = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    twoprocess::TBarrier barrier;
    const pid_t other = twoprocess::StartChild([&] {
      barrier.TakeSide(true);
      auto d = Database1(file);
      d->Open();
      auto data = Table("data");
      data->Open();
      d->StartTransaction();
      data->Edit();
      data->FieldByName("Level")->SetAsInteger(7);
      data->Post();
      barrier.Meet(true);  // the lock is held
      if (c.posts) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      else barrier.Meet(true);  // the other's post gave up
      d->Commit();
      data->Close();
      d->Close();
    });
    barrier.TakeSide(false);
    auto d = Database1(file);
    d->Open();
    auto data = Table("data");
    data->Open();
    barrier.Meet(false);
    KDRLocalCursorWaits.PostTableTries = c.tries;
    KDRLocalCursorWaits.PostTableDelay = c.delay;
    const auto start = std::chrono::steady_clock::now();
    data->Append();
    data->FieldByName("Idx")->SetAsInteger(idx);
    data->FieldByName("Level")->SetAsInteger(1);
    std::string error;
    try {
      data->Post();
    } catch (const std::exception& e) {
      error = e.what();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    KDRLocalCursorWaits = saved;
    if (c.posts) {
      EXPECT_EQ(error, "");
      EXPECT_GE(waited, std::chrono::milliseconds(200)) << "the post waited for the other's commit";
    } else {
      EXPECT_EQ(error, "Keldrane Engine Error # -13 Table is locked");
      data->Cancel();
      barrier.Meet(false);
    }
    twoprocess::FinishPartner(other);
    data->Close();
    data->Open();
    EXPECT_EQ(data->GetRecordCount(), c.posts ? idx : idx - 1);
    EXPECT_TRUE(data->Locate("Idx", plat::Variant::FromInteger(1), 0));
    EXPECT_EQ(data->FieldByName("Level")->GetAsInteger(), 7) << "the other's change is kept";
    if (c.posts) ++idx;
  }
}

}  // namespace
}  // namespace kdr
