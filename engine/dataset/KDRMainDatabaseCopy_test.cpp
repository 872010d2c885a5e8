// Tests of the database copy operations on a note base of four tables:
// compact with its progress ranges, a stop and the free-space refusal; a new
// password under every cipher and new settings; repair of a file with a
// damaged table; the default progress and SilentMode; the copy put in the
// file's place in one step (a swap that fails keeps the file, a repair that
// lost tables keeps the file as it was beside it); and compacts killed at
// random moments.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/dataset/KDRTableTestUtil.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/tables/KDRDiskDatabase.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"
#include "platform/AnsiText.h"
#include "platform/Files.h"

namespace kdr {
namespace {

using localtest::RaisedCode;
using maintest::DamageTableMetadata;
using maintest::RaisedMessage;
using datasettest::Body;
using datasettest::ReadBlob;
using datasettest::WriteBlob;
using plat::Variant;

// The body of note k: a few KB, or none for every third note.
std::string NoteBody(int32_t K) { return K % 3 == 0 ? std::string() : Body(2000 + size_t(K) * 7, K); }

// Builds a note base and leaves it closed, so each test starts a copy operation on a file nobody
// has open. Database is the component under test. The checks go through ExpectEveryRecord, which
// opens FileName with a second component, so they see what is on disk and not what Database
// remembers. After SetUp the file holds notes 1 to 60, three attachments, one config record with
// key 7 and one icons record.
struct DatabaseCopy : datasettest::TNoteBaseFixture {
  static constexpr int32_t Notes = 60;

  void SetUp() override {
    datasettest::TNoteBaseFixture::SetUp();
    Database->Open();
    datasettest::MakeNoteBaseTables("Notes");
    // Notes beyond Notes are deleted again, so that the file has room to
    // give back.
    auto data = datasettest::NewTable("Notes", "data");
    data->Open();
    for (int32_t k = 1; k <= Notes + 20; ++k) {
      data->Append();
      data->FieldByName("Idx")->SetAsInteger(k);
      data->FieldByName("Name")->SetAsString("Note " + std::to_string(k));
      data->FieldByName("Tag")->SetAsInteger(k);
      // The sizes differ from note to note: note 1 asks for 2007 bytes, note 2 for 2014, and note
      // 3 has none. A copy that mixes up blobs or mishandles an empty one shows up when
      // ExpectEveryRecord builds the same bodies again.
      WriteBlob(*data, "Data", NoteBody(k));
      data->Post();
    }
    // The delete loop relies on this order. With the index in force Last lands on note 80, and
    // each Delete must leave the cursor on the note before it, until note 60 ends the loop.
    data->SetIndexName("Primary");
    data->Last();
    while (data->FieldByName("Idx")->GetAsInteger() > Notes) data->Delete();
    auto attach = datasettest::NewTable("Notes", "attach");
    attach->Open();
    for (int32_t i = 1; i <= 3; ++i) {
      // The record is stored with its two integers first and then edited to take the blob. The
      // seeds 101 to 103 must match those in ExpectEveryRecord.
      attach->AppendRecord({Variant::FromInteger(i), Variant::FromInteger(i)});
      attach->Edit();
      WriteBlob(*attach, "Data", Body(50'000, 100 + i));
      attach->Post();
    }
    auto config = datasettest::NewTable("Notes", "config");
    config->Open();
    config->AppendRecord({Variant::FromInteger(7)});
    auto icons = datasettest::NewTable("Notes", "icons");
    icons->Open();
    icons->AppendRecord({Variant::FromInteger(1)});
    // The tables are released before the database closes, so no table component outlives the
    // connection it was opened on.
    icons.reset();
    data.reset();
    attach.reset();
    config.reset();
    Database->Close();
  }

  // Every note and attachment, read back through a database of its own.
  void ExpectEveryRecord(const std::string& Password = "") {
    // The qualified name is needed because the fixture's Database member hides the factory
    // function of the same name. Password must be the one the file has now, so tests that change
    // it pass the new one.
    auto d = maintest::TEngineFixture::Database("Check", FileName, Password);
    d->SetSilentMode(true);
    d->Open();
    auto data = datasettest::NewTable("Check", "data");
    data->SetIndexName("Primary");
    data->Open();
    // A failed ASSERT ends only this function and not the test that called it, so a caller that
    // must stop has to look at HasFailure itself.
    ASSERT_EQ(data->GetRecordCount(), Notes);
    // Record and counter advance together, so the k-th record in key order must be note k. A lost,
    // doubled or misplaced note fails at the first position where the two differ.
    for (int32_t k = 1; k <= Notes; ++k, data->Next()) {
      ASSERT_EQ(data->FieldByName("Idx")->GetAsInteger(), k);
      EXPECT_EQ(data->FieldByName("Name")->GetAsString(), "Note " + std::to_string(k));
      ASSERT_EQ(ReadBlob(*data, "Data"), NoteBody(k)) << "note " << k;
    }
    auto attach = datasettest::NewTable("Check", "attach");
    attach->SetIndexName("Primary");
    attach->Open();
    ASSERT_EQ(attach->GetRecordCount(), 3);
    for (int32_t i = 1; i <= 3; ++i, attach->Next()) EXPECT_EQ(ReadBlob(*attach, "Data"), Body(50'000, 100 + i));
    auto config = datasettest::NewTable("Check", "config");
    config->Open();
    EXPECT_EQ(config->FieldByName("RecNo")->GetAsInteger(), 7);
  }

  // The table each progress call came from ("" for the database) and its percentage.
  struct TCall {
    std::string Table;
    int32_t Percent;
  };
  // The calls pile up over all operations of a test. Clear the list before a second run is checked
  // with ExpectRanges.
  std::vector<TCall> Calls;
  // Takes the event by reference, so one recorder serves any progress event of this type. The
  // handler leaves the bool untouched and so never asks for a stop itself.
  void RecordProgress(TKDRProgressEvent& Event) {
    Event = [this](plat::TComponent* Sender, int32_t Percent, bool&) {
      auto* table = dynamic_cast<TKDRTable*>(Sender);
      Calls.push_back({table ? table->GetTableName() : std::string(), Percent});
    };
  }
  // Each table's progress within its share, then 100 from the database.
  void ExpectRanges(const std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>>& Ranges) {
    // This has to be an ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls.back().Table, "");
    EXPECT_EQ(Calls.back().Percent, 100);
    for (const auto& [table, range] : Ranges) {
      // Without this flag a table that reported nothing would pass, since the bounds are checked
      // only on calls that exist. Both bounds are inclusive, so 25 is valid for the first table
      // and for the second one.
      bool seen = false;
      for (const TCall& c : Calls) {
        if (c.Table != table) continue;
        seen = true;
        EXPECT_GE(c.Percent, range.first) << table;
        EXPECT_LE(c.Percent, range.second) << table;
      }
      EXPECT_TRUE(seen) << table;
    }
  }
  // The tests take the order of this list as the order in which the tables are copied, and assign
  // the progress shares by it.
  std::vector<std::string> Tables() {
    std::vector<std::string> names;
    Database->GetTablesList(names);
    return names;
  }
};

TEST_F(DatabaseCopy, CompactKeepsEveryRecordAndReportsEachTablesShare) {
  const std::vector<std::string> names = Tables();
  ASSERT_EQ(names.size(), 4u);
  const size_t before = testutil::ReadFileBytes(FileName).size();
  RecordProgress(Database->OnCompactProgress);
  EXPECT_TRUE(Database->CompactDatabase());
  // Four tables get 100 / 4 = 25 percent each, in list order.
  ExpectRanges({{names[0], {0, 25}}, {names[1], {25, 50}}, {names[2], {50, 75}}, {names[3], {75, 100}}});
  // The file may not grow. An equal size is accepted, so this does not prove that the room of the
  // 20 deleted notes was given back.
  EXPECT_LE(testutil::ReadFileBytes(FileName).size(), before);
  EXPECT_FALSE(plat::FileExists(FileName + ".tmp"));
  ExpectEveryRecord();

  // Three tables share the range in thirds.
  datasettest::NewTable("Notes", "icons")->DeleteTable();
  Database->Close();
  const std::vector<std::string> three = Tables();
  ASSERT_EQ(three.size(), 3u);
  // The calls of the first run would break the new ranges: the table that was last reported
  // between 75 and 100, and it may now have another share.
  Calls.clear();
  EXPECT_TRUE(Database->CompactDatabase());
  // A third is cut to whole percents, giving 33 and 66 as the inner limits, while the last share
  // still ends at 100.
  ExpectRanges({{three[0], {0, 33}}, {three[1], {33, 66}}, {three[2], {66, 100}}});
  ExpectEveryRecord();
}

TEST_F(DatabaseCopy, CompactIntoAnotherFileLeavesTheSourceAsItIs) {
  const auto bytes = testutil::ReadFileBytes(FileName);
  const std::string other = Dir / "compacted.vqx";
  EXPECT_TRUE(Database->CompactDatabase(other));
  EXPECT_EQ(testutil::ReadFileBytes(FileName), bytes);
  // The source makes way for the copy because ExpectEveryRecord reads FileName. With the source
  // deleted, the records it finds can come only from the compacted file.
  plat::DeleteFile(FileName);
  ASSERT_TRUE(plat::RenameFile(other, FileName));
  ExpectEveryRecord();
}

TEST_F(DatabaseCopy, AStopLeavesTheFileUnchanged) {
  const auto bytes = testutil::ReadFileBytes(FileName);
  // The user presses Abort on the wait form during the second table.
  int32_t steps = 0;
  TKDRUIHooks hooks;
  // The count runs on through both compacts below. The first is stopped at step 5, and the
  // remainder test lets the second be stopped too, at step 10 if no step follows the first stop.
  hooks.ProgressStep = [&](int32_t) { return ++steps % 5 != 0; };
  KDRSetUIHooks(hooks);
  // The compact runs twice because one helper returns the error code and the other the message.
  // The second run also shows that a stopped compact can be started again.
  EXPECT_EQ(RaisedCode([&] { Database->CompactDatabase(); }), 30456);
  EXPECT_EQ(RaisedMessage([&] { Database->CompactDatabase(); }),
            "Operation CompactDatabase failed: Terminated by User.\r\n - Native error: 30456");
  EXPECT_EQ(testutil::ReadFileBytes(FileName), bytes);
  EXPECT_FALSE(plat::FileExists(FileName + ".tmp"));
  EXPECT_FALSE(Database->GetConnected());
}

TEST_F(DatabaseCopy, TooLittleFreeSpaceIsRefusedBeforeCopyingAndTheAfterEventRuns) {
  const auto bytes = testutil::ReadFileBytes(FileName);
  std::string asked;
  KDRSetDiskFreeSpaceQueryForTests([&](const std::string& Path) {
    asked = Path;
    // One byte less than the size of the source is already too little.
    return int64_t(bytes.size()) - 1;
  });
  int32_t before = 0, after = 0;
  Database->BeforeCompact = [&](plat::TComponent*) { ++before; };
  Database->AfterCompact = [&](plat::TComponent*) { ++after; };
  EXPECT_EQ(RaisedCode([&] { Database->CompactDatabase(); }), 20303);
  // The query is global and its lambda refers to locals of this test, so it is taken out before
  // they go away.
  KDRSetDiskFreeSpaceQueryForTests(nullptr);
  // Space is asked for at the path of the temporary copy, which is where the bytes would be
  // written.
  EXPECT_EQ(asked, FileName + ".tmp");
  EXPECT_EQ(before, 1);
  // AfterCompact is paired with BeforeCompact even when the copy was refused, so a handler may
  // undo there what the other one set up.
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(plat::FileExists(FileName + ".tmp"));
  EXPECT_EQ(testutil::ReadFileBytes(FileName), bytes);
}

TEST_F(DatabaseCopy, TheDefaultProgressShowsTheWaitFormUnlessSilent) {
  struct TSeen {
    std::vector<std::string> Begun;
    int32_t Steps = 0, Ended = 0;
  } seen;
  TKDRUIHooks hooks;
  hooks.ProgressBegin = [&](const std::string& Caption) { seen.Begun.push_back(Caption); };
  // The comma counts the step and then returns true, which lets the operation go on. False would
  // stop it, as in AStopLeavesTheFileUnchanged.
  hooks.ProgressStep = [&](int32_t) { return ++seen.Steps, true; };
  hooks.ProgressEnd = [&] { ++seen.Ended; };
  KDRSetUIHooks(hooks);
  EXPECT_TRUE(Database->CompactDatabase());
  EXPECT_EQ(seen.Begun, (std::vector<std::string>{"Compacting Database..."}));
  EXPECT_GT(seen.Steps, 4);
  EXPECT_EQ(seen.Ended, 1);

  // The hooks hold a reference to seen, so assigning a fresh value resets the counters without
  // setting the hooks again.
  seen = TSeen();
  Database->SetSilentMode(true);
  EXPECT_TRUE(Database->CompactDatabase());
  // ChangePassword and RepairDatabase return their log, and an empty one means that nothing went
  // wrong. The repair keeps the password just set, which is why the last check opens the file with
  // it.
  EXPECT_TRUE(Database->ChangePassword("pw").empty());
  EXPECT_TRUE(Database->RepairDatabase().empty());
  EXPECT_TRUE(seen.Begun.empty());
  EXPECT_EQ(seen.Steps, 0);
  EXPECT_EQ(seen.Ended, 0);
  ExpectEveryRecord("pw");
}

TEST_F(DatabaseCopy, ANewPasswordUnderEveryCipherThenNone) {
  using A = TKDRCryptoAlgorithm;
  Database->SetSilentMode(true);
  const std::vector<A> ciphers = {A::craRijndael_128, A::craRijndael_256, A::craDES_Single, A::craDES_Triple,
                                  A::craBlowfish,     A::craTwofish_128,  A::craTwofish_256, A::craSquare};
  // Holds the password of the round before, which must stop working once the next one is set.
  std::string old;
  for (size_t i = 0; i < ciphers.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string password = "pass " + std::to_string(i);
    EXPECT_EQ(Database->ChangePassword(password, ciphers[i]), "");
    // The component takes over the new password and cipher by itself. Otherwise the Open further
    // down, which sets neither, would fail.
    EXPECT_EQ(Database->GetPassword(), password);
    EXPECT_EQ(Database->GetCryptoAlgorithm(), ciphers[i]);
    // Only the new password opens the file.
    auto wrong = maintest::TEngineFixture::Database("Wrong", FileName, old);
    // In silent mode a wrong password raises 30445 at once instead of opening a dialog.
    wrong->SetSilentMode(true);
    EXPECT_EQ(RaisedCode([&] { wrong->Open(); }), 30445);
    // After opening, the getter gives the cipher stored in the file, so this second look tests the
    // file where the one before tested the component.
    Database->Open();
    EXPECT_EQ(Database->GetCryptoAlgorithm(), ciphers[i]);
    Database->Close();
    old = password;
  }
  ExpectEveryRecord(old);
  EXPECT_EQ(Database->ChangePassword("", A::craNone), "");
  ExpectEveryRecord();
  EXPECT_EQ(testutil::ReadFileBytes(FileName).size() > 0, true);
}

TEST_F(DatabaseCopy, NewSettingsShowAfterTheNextOpen) {
  Database->SetSilentMode(true);
  std::string log;
  // The last three numbers are the page size, the pages in an extent and the allowed connections,
  // read back below in a different order.
  EXPECT_TRUE(Database->ChangeDatabaseSettings(log, false, "", TKDRCryptoAlgorithm::craNone, 8192, 16, 30));
  EXPECT_EQ(log, "");
  Database->Open();
  EXPECT_EQ(Database->GetMaxConnections(), 30);
  EXPECT_EQ(Database->GetPageSize(), 8192);
  EXPECT_EQ(Database->GetPageCountInExtent(), 16);
  Database->Close();
  ExpectEveryRecord();

  // No connection allowed: refused before anything is copied.
  const auto bytes = testutil::ReadFileBytes(FileName);
  bool before = false;
  Database->BeforeChangeDatabaseSettings = [&](plat::TComponent*) { before = true; };
  // Only the connection count differs from the call that succeeded, so the zero alone causes the
  // 20274.
  EXPECT_EQ(RaisedCode([&] {
              Database->ChangeDatabaseSettings(log, false, "", TKDRCryptoAlgorithm::craNone, 8192, 16, 0);
            }),
            20274);
  EXPECT_FALSE(before);
  EXPECT_FALSE(plat::FileExists(FileName + ".tmp"));
  EXPECT_EQ(testutil::ReadFileBytes(FileName), bytes);
}

TEST_F(DatabaseCopy, RepairCopiesWhatItCanAndKeepsTheFileAsItWasBesideIt) {
  DamageTableMetadata(FileName, "config");
  const auto damaged = testutil::ReadFileBytes(FileName);
  Database->SetSilentMode(true);
  const std::string log = Database->RepairDatabase();
  const std::string problem = "Problem occured while copying table 'config': '";
  ASSERT_EQ(log.rfind(problem, 0), 0u) << "[" << log << "]";
  // The log starts with the problem line, so a search from position 1 finds only a second one.
  // Together the two checks say that exactly one table was reported.
  EXPECT_EQ(log.find(problem, 1), std::string::npos) << log;
  const std::string kept = "\r\nThe database file as it was is kept as '" + FileName + ".bak'";
  EXPECT_EQ(log.substr(log.size() - kept.size()), kept) << log;
  EXPECT_EQ(testutil::ReadFileBytes(FileName + ".bak"), damaged);
  EXPECT_FALSE(plat::FileExists(FileName + ".tmp"));

  // The other tables are whole; the damaged one is gone.
  auto d = maintest::TEngineFixture::Database("Check", FileName);
  d->Open();
  auto data = datasettest::NewTable("Check", "data");
  data->Open();
  EXPECT_EQ(data->GetRecordCount(), Notes);
  EXPECT_TRUE(datasettest::NewTable("Check", "attach")->GetExists());
  EXPECT_TRUE(datasettest::NewTable("Check", "icons")->GetExists());
  EXPECT_FALSE(datasettest::NewTable("Check", "config")->GetExists());
  // The table is released before the database component it belongs to, and both before the next
  // repair needs the file.
  data.reset();
  d.reset();

  // A second repair finds nothing to lose and keeps no backup.
  plat::DeleteFile(FileName + ".bak");
  // The earlier backup was deleted first, so a .bak file found afterwards could come only from
  // this repair.
  EXPECT_EQ(Database->RepairDatabase(), "");
  EXPECT_FALSE(plat::FileExists(FileName + ".bak"));
}

TEST_F(DatabaseCopy, AStoppedOrImpossibleRepairKeepsTheFile) {
  // Refuses to go on at the first call. Unlike the stopped compact, which raises 30456, the repair
  // in place returns the stop as its log text.
  Database->OnRepairProgress = [](plat::TComponent*, int32_t, bool& Continue) { Continue = false; };
  const auto bytes = testutil::ReadFileBytes(FileName);
  EXPECT_EQ(Database->RepairDatabase(), "Terminated by User.\r\n");
  EXPECT_EQ(testutil::ReadFileBytes(FileName), bytes);
  EXPECT_FALSE(plat::FileExists(FileName + ".tmp"));
  EXPECT_FALSE(plat::FileExists(FileName + ".bak"));

  // The new file cannot be made: with IgnoreErrors a line and false.
  Database->OnRepairProgress = nullptr;
  std::string log;
  // This overload writes into a named file, gives the log through its argument and returns whether
  // it succeeded. The one above works in place and returns the log.
  EXPECT_FALSE(Database->RepairDatabase(Dir / "no-such-folder/x.vqx", log));
  EXPECT_EQ(log.rfind("Create database error: '", 0), 0u) << log;
  EXPECT_EQ(testutil::ReadFileBytes(FileName), bytes);
}

TEST_F(DatabaseCopy, AFileLeftUncleanIsRepairedByACopyWhenTheAnswerIsYes) {
  // Without a repair of the program's own, opening repairs through the copy.
  maintest::PatchHeader(FileName, 7.9, 1);
  int32_t asked = 0;
  Database->OnNeedRepair = [&](plat::TComponent*, bool& DoRepair) {
    ++asked;
    DoRepair = true;
  };
  Database->Open();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Database->GetConnected());
  Database->Close();
  EXPECT_FALSE(plat::FileExists(FileName + ".tmp"));
  // The copy is clean: it is opened without a question.
  Database->Open();
  // The handler is still assigned, so a file still marked unclean would have raised the count to
  // 2.
  EXPECT_EQ(asked, 1);
  Database->Close();
  ExpectEveryRecord();
}

TEST_F(DatabaseCopy, ASwapThatFailsLeavesTheFileAsItWas) {
  const auto bytes = testutil::ReadFileBytes(FileName);
  // Another program holds the file, or the finished copy, when the copy is
  // to take the file's place.
  for (const std::string& held : {FileName, FileName + ".tmp"}) {
    SCOPED_TRACE(held);
    // Declared outside the handler so that the file stays held after AfterCompact returns. The
    // swap comes after that event, and a holder local to the handler would be closed again by
    // then.
    plat::File holder;
    Database->AfterCompact = [&](plat::TComponent*) {
      ASSERT_TRUE(
          holder.Open(held, plat::FileAccess::Read, plat::FileShare::ReadWrite, plat::FileCreation::OpenExisting));
    };
    EXPECT_EQ(RaisedCode([&] { Database->CompactDatabase(); }), 20304);
    // Released before the checks, so that they read the file without the holder in the way.
    holder.Close();
    EXPECT_EQ(testutil::ReadFileBytes(FileName), bytes);
    ExpectEveryRecord();
  }
}

TEST_F(DatabaseCopy, ALeftoverCopyIsOverwrittenByTheNextCompact) {
  // Plays the part of a copy left by an interrupted run: 5000 bytes that are no database. The
  // compact must replace them and not open or extend them.
  testutil::WriteFileBytes(FileName + ".tmp", std::vector<uint8_t>(5000, 0xAB));
  EXPECT_TRUE(Database->CompactDatabase());
  EXPECT_FALSE(plat::FileExists(FileName + ".tmp"));
  ExpectEveryRecord();
}

TEST_F(DatabaseCopy, ACompactKilledAtAnyMomentLeavesTheBaseWhole) {
  // Kills fall anywhere in two compacts one after the other, the swap
  // between them included.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Database->CompactDatabase());
  // The time of one undisturbed compact sets the scale for the kills, so they fit fast and slow
  // machines alike.
  const auto once = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 random(20261219);
  for (int32_t round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = twoprocess::StartChild([&] {
      // The loop has no end of its own, so the child is still compacting however late the kill
      // comes.
      for (;;) Database->CompactDatabase();
    });
    // Needed before the kill: given 0 or -1, kill would signal a whole group of processes instead
    // of one child.
    ASSERT_GT(child, 0);
    // Waits between 0 and twice the measured time. If one compact took 40000 microseconds, the
    // kill falls between 0 and 80000.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (2 * once.count() + 1)));
    kill(child, SIGKILL);
    EXPECT_EQ(twoprocess::WaitForChild(child), 100);
    // The file is not rebuilt between rounds, so each round starts from what the last kill left, a
    // partial temporary copy included.
    ExpectEveryRecord();
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace kdr
