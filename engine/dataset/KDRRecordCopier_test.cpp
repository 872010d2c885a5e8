// Tests of the record copier over datasets of rows in memory: the progress
// steps and percentages, a stop from the progress handler, refused records
// and fields with and without IgnoreErrors, fields that only one side has,
// the Source's position afterwards, and the recovery from a Next that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/dataset/KDRDBError.h"
#include "engine/dataset/KDRDBTestDataSet.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {
namespace {

using plat::TFieldType;
using plat::Variant;
using plat::testing::TVectorDataSet;

// A source whose moves can fail: a Next onto a listed row (0-based) raises
// once, and RecNo refuses the listed record numbers every time.
class TDamagedDataSet : public TVectorDataSet {
public:
  // An entry is erased when it fires, so a second attempt on the same row succeeds. Rows count
  // from 0 here, while FailRecNo holds record numbers from 1: row 2 and record 3 are the same
  // record.
  std::set<int64_t> FailNextOnto;
  std::set<int32_t> FailRecNo;

  plat::TGetResult GetRecord(plat::TRecordBuffer Buffer, plat::TGetMode GetMode, bool DoCheck) override {
    // CursorIndex() + 1 is the row that this Next would land on. The mode is tested first, so a
    // read in another mode does not use up an entry; erase then tests and removes in one step.
    // With {4} in a source of five rows, the move from Id 4 to Id 5 raises.
    if (GetMode == plat::TGetMode::gmNext && FailNextOnto.erase(CursorIndex() + 1) != 0)
      plat::DatabaseError("Cannot read the next record", this);
    return TVectorDataSet::GetRecord(Buffer, GetMode, DoCheck);
  }
  void SetRecNo(int32_t Value) override {
    // The refusal comes before the base class moves, so the cursor stays where it was.
    if (FailRecNo.count(Value) != 0) plat::DatabaseError("Cannot read record", this);
    TVectorDataSet::SetRecNo(Value);
  }
};

void FillSource(TVectorDataSet& Source, int32_t Count) {
  Source.Columns().Add("Id", plat::ftInteger);
  Source.Columns().Add("Name", plat::ftString, 20);
  Source.Columns().Add("SourceOnly", plat::ftInteger);
  // Name and SourceOnly are both derived from Id, so a test can tell from one record whether its
  // values stayed together. A Count of 0 still gives an open dataset with its columns.
  for (int32_t i = 1; i <= Count; ++i)
    Source.AddRow({Variant::FromInteger(i), Variant::FromAnsi(plat::Utf8ToAnsi("n" + std::to_string(i))),
                   Variant::FromInteger(-i)});
  Source.Open();
}

void MakeDestination(TVectorDataSet& Destination) {
  // The columns stand in another order than in FillSource and "ID" differs in case, so a copy by
  // position or by exact name would fail the tests. DestOnly has no counterpart in the source.
  Destination.Columns().Add("Name", plat::ftString, 20);
  Destination.Columns().Add("ID", plat::ftInteger);
  Destination.Columns().Add("DestOnly", plat::ftInteger);
  Destination.Open();
}

// The Id values of a dataset, sorted (an inserted record goes before the current one).
std::vector<int32_t> Ids(TVectorDataSet& DataSet) {
  std::vector<int32_t> ids;
  // The walk leaves the dataset at its end, so a test that needs a position must move it again.
  // "Id" also finds the destination's "ID".
  for (DataSet.First(); !DataSet.GetEOF(); DataSet.Next()) ids.push_back(DataSet.FieldByName("Id")->GetAsInteger());
  // Duplicates survive the sort, so a record copied twice shows up as a difference; the order of
  // the copies is not tested.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A destination that takes every post and keeps nothing, for copies too
// large to store in rows.
class TSinkDataSet : public TVectorDataSet {
public:
  size_t Posted = 0;

protected:
  // The base method is not called, so no row is stored and the count in Posted is the sole trace
  // of a record.
  void InternalPost() override { ++Posted; }
};

// Both ends are included; a From above To gives an empty list.
std::vector<int32_t> Range(int32_t From, int32_t To) {
  std::vector<int32_t> v;
  for (int32_t i = From; i <= To; ++i) v.push_back(i);
  return v;
}

// The copy: the records copied when each progress call came, and its percentage.
struct TProgressCall {
  size_t Copied;
  int32_t Percent;
};

struct RecordCopier : ::testing::Test {
  bool Copy(bool IgnoreErrors, int32_t Min = 0, int32_t Max = 100) {
    // Set anew for each copy, so that a stop in an earlier one does not carry over.
    Continue = true;
    return Copier.CopyRecords(Source, Destination, Log, Continue, IgnoreErrors, false,
                              [this](plat::TComponent* Sender, int32_t Percent, bool& Go) {
                                EXPECT_EQ(Sender, &Source);
                                // The row count is taken inside the handler and so includes the
                                // record just posted: the first call sees 1, not 0.
                                Calls.push_back({Destination.Rows().size(), Percent});
                                // The call is already in the list, so StopAtCall counts from 1; 0
                                // lets the copy run to its end.
                                if (StopAtCall != 0 && int32_t(Calls.size()) == StopAtCall) Go = false;
                              },
                              Min, Max);
  }

  TKDRTable Copier;
  TDamagedDataSet Source;
  TVectorDataSet Destination;
  std::string Log;
  bool Continue = true;
  std::vector<TProgressCall> Calls;
  int32_t StopAtCall = 0;
};

TEST_F(RecordCopier, CopiesFieldsByNameAndLeavesTheOthers) {
  FillSource(Source, 5);
  MakeDestination(Destination);
  // Placed in the middle so that the final check can tell a restored position from the first or
  // last record. The copy must still begin at record 1, as the Ids 1 to 5 show.
  Source.SetRecNo(3);
  EXPECT_TRUE(Copy(false));
  EXPECT_EQ(Log, "");
  EXPECT_EQ(Ids(Destination), Range(1, 5));
  for (Destination.First(); !Destination.GetEOF(); Destination.Next()) {
    const int32_t id = Destination.FieldByName("ID")->GetAsInteger();
    // The expected name is built from the record's own ID, which proves that both values came from
    // the same source record.
    EXPECT_EQ(Destination.FieldByName("Name")->GetAsString(), "n" + std::to_string(id));
    EXPECT_TRUE(Destination.FieldByName("DestOnly")->IsNull());
  }
  // The source is back on its record.
  EXPECT_EQ(Source.GetRecNo(), 3);
  EXPECT_EQ(Source.FieldByName("Id")->GetAsInteger(), 3);
}

TEST_F(RecordCopier, ReportsProgressInStepsOfItsRange) {
  struct TCase {
    int32_t Count, Min, Max;
    std::vector<std::pair<size_t, int32_t>> First;  // the first calls: records copied, percent
    size_t CallCount;
    std::pair<size_t, int32_t> Last;
  };
  // Calls come after records 1 + k * step. For 1000 records the step is 11 and the last k is 90,
  // which gives 91 calls, the last at record 991 with 99.1, rounded to 99. For 100000 the step is
  // 30 and the last k is 3333: 3334 calls, the last at 99991. In the range 0 to 99, record 1 of 10
  // gives 9.9, hence 10.
  const TCase cases[] = {
      // 1000 div 100 + 1 = 11 records a step: after records 1, 12, 23 ...
      {1000, 0, 100, {{1, 0}, {12, 1}, {23, 2}, {34, 3}}, 91, {991, 99}},
      // The step is at most 30 records.
      {100000, 0, 100, {{1, 0}, {31, 0}, {61, 0}}, 3334, {99991, 100}},
      // An empty range: after every record, at its one value.
      {4, 7, 7, {{1, 7}, {2, 7}, {3, 7}, {4, 7}}, 4, {4, 7}},
      // Percentages round to nearest, ties to even: 12.5 -> 12, 37.5 -> 38.
      {8, 0, 100, {{1, 12}, {2, 25}, {3, 38}, {4, 50}, {5, 62}}, 8, {8, 100}},
      // The restructure's range.
      {10, 0, 99, {{1, 10}, {2, 20}, {3, 30}}, 10, {10, 99}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Count);
    TDamagedDataSet source;
    TSinkDataSet destination;
    FillSource(source, c.Count);
    MakeDestination(destination);
    std::vector<std::pair<size_t, int32_t>> calls;
    bool go = true;
    EXPECT_TRUE(Copier.CopyRecords(source, destination, Log, go, false, false,
                                   [&](plat::TComponent*, int32_t Percent, bool&) {
                                     calls.emplace_back(destination.Posted, Percent);
                                   },
                                   c.Min, c.Max));
    // An assertion that ends the test, because the lines below index calls and take its last
    // element, which needs at least as many calls as expected.
    ASSERT_EQ(calls.size(), c.CallCount);
    for (size_t k = 0; k < c.First.size(); ++k) EXPECT_EQ(calls[k], c.First[k]) << k;
    EXPECT_EQ(calls.back(), c.Last);
    // The last call may come before the last record, at 991 of 1000, so the total is checked apart
    // from the progress.
    EXPECT_EQ(destination.Posted, size_t(c.Count));
  }
}

TEST_F(RecordCopier, StopFromTheProgressHandlerEndsTheCopy) {
  FillSource(Source, 50);
  MakeDestination(Destination);
  StopAtCall = 1;
  EXPECT_FALSE(Copy(false));
  EXPECT_FALSE(Continue);
  // The record copied before the stop stays in the destination; nothing is rolled back.
  EXPECT_EQ(Destination.Rows().size(), 1u);
  EXPECT_EQ(Log, "Terminated by User.\r\n");
  EXPECT_EQ(Source.GetRecNo(), 1);
}

TEST_F(RecordCopier, RefusedRecordIsLoggedAndSkippedWithIgnoreErrors) {
  FillSource(Source, 1000);
  MakeDestination(Destination);
  Copier.SetTableName("data");
  Destination.FailPosts = 1;
  EXPECT_FALSE(Copy(true));
  EXPECT_EQ(Log, "Error copying table \"data\". Record #1 was not imported due to error: Post refused\r\n\r\n");
  EXPECT_EQ(Ids(Destination), Range(2, 1000));
  // The refused insert must not stay open, or the records after it could not be inserted.
  EXPECT_EQ(Destination.GetState(), plat::TDataSetState::dsBrowse);
}

TEST_F(RecordCopier, RefusedRecordPassesOnWithoutIgnoreErrors) {
  FillSource(Source, 10);
  MakeDestination(Destination);
  Source.SetRecNo(7);
  // These rows are posted before FailPosts is set, so the refusal meets the copy and not the
  // preparation. They are the 3 rows expected at the end.
  for (int32_t i = 0; i < 3; ++i) Destination.AppendRecord({});
  Destination.FailPosts = 1;
  EXPECT_THROW(Copy(false), plat::EDatabaseError);
  // Logged first, under the name "unknown" of a copier that is no table.
  TKDRDataSet bare;
  std::string log;
  bool go = true;
  // Set again because the first copy has already met its refusal.
  Destination.FailPosts = 1;
  EXPECT_THROW(bare.CopyRecords(Source, Destination, log, go, false, false, nullptr, 0, 100), plat::EDatabaseError);
  EXPECT_EQ(log, "Error copying table \"unknown\". Record #1 was not imported due to error: Post refused\r\n\r\n");
  EXPECT_EQ(Destination.GetState(), plat::TDataSetState::dsBrowse);
  EXPECT_EQ(Destination.Rows().size(), 3u);
  // The source returns to its record even when the copy ends with an exception, here after two of
  // them.
  EXPECT_EQ(Source.GetRecNo(), 7);
}

TEST_F(RecordCopier, FieldThatCannotTakeTheValueIsClearedAndLogged) {
  // Code is a string here and an integer in the destination: "12" and "7" convert, "xyz" does not.
  Source.Columns().Add("Id", plat::ftInteger);
  Source.Columns().Add("Code", plat::ftString, 10);
  Source.AddRow({Variant::FromInteger(1), Variant::FromAnsi(plat::Utf8ToAnsi("12"))});
  Source.AddRow({Variant::FromInteger(2), Variant::FromAnsi(plat::Utf8ToAnsi("xyz"))});
  Source.AddRow({Variant::FromInteger(3), Variant::FromAnsi(plat::Utf8ToAnsi("7"))});
  Source.Open();
  Destination.Columns().Add("Id", plat::ftInteger);
  Destination.Columns().Add("Code", plat::ftInteger);
  Destination.Open();
  Copier.SetTableName("t");

  EXPECT_FALSE(Copy(true));
  // rfind from position 0 matches at the start or not at all. The conversion's own message follows
  // this prefix and is not compared.
  EXPECT_EQ(Log.rfind("Error copying table \"t\". Record #2, field 'Code' was copied with Null value due to error: ", 0),
            0u)
      << Log;
  EXPECT_EQ(Log.substr(Log.size() - 2), "\r\n");
  // The first line break is also the last one, so exactly one line was logged for the three
  // records.
  EXPECT_EQ(Log.find("\r\n"), Log.size() - 2);
  EXPECT_EQ(Ids(Destination), Range(1, 3));
  std::vector<std::string> codes(3);
  for (Destination.First(); !Destination.GetEOF(); Destination.Next())
    codes[size_t(Destination.FieldByName("Id")->GetAsInteger() - 1)] =
        Destination.FieldByName("Code")->IsNull() ? "null" : Destination.FieldByName("Code")->GetAsString();
  EXPECT_EQ(codes, (std::vector<std::string>{"12", "null", "7"}));

  // Without IgnoreErrors the failure passes on and the record stays inserted for the caller.
  TVectorDataSet destination;
  destination.Columns().Add("Id", plat::ftInteger);
  destination.Columns().Add("Code", plat::ftInteger);
  destination.Open();
  std::string log;
  bool go = true;
  EXPECT_ANY_THROW(Copier.CopyRecords(Source, destination, log, go, false, false, nullptr, 0, 100));
  EXPECT_EQ(destination.GetState(), plat::TDataSetState::dsInsert);
  // Record 1 was posted; record 2 is still being inserted and is not among the rows.
  EXPECT_EQ(destination.Rows().size(), 1u);
  destination.Cancel();
}

TEST_F(RecordCopier, FailedNextRecoversThroughRecordNumbers) {
  struct TCase {
    const char* Name;
    std::set<int64_t> FailNextOnto;
    std::set<int32_t> FailRecNo;
    std::vector<int32_t> Copied;
    std::string Log;
    bool Result;
  };
  // In the third case the Next from record 2 fails, record 3 is also refused by number, and record
  // 4 is reached by number; from there Next works again, as its entry is spent. A skipped record
  // makes the result false but raises nothing, although IgnoreErrors is off.
  const TCase cases[] = {
      // The last record is reached through its record number too.
      {"onto the last", {4}, {}, Range(1, 5), "", true},
      {"onto a middle one", {2}, {}, Range(1, 5), "", true},
      {"a middle record unreadable", {2}, {3}, {1, 2, 4, 5}, "Record #3 corrupted and skipped.\r\n", false},
      {"two unreadable", {1}, {2, 3}, {1, 4, 5},
       "Record #2 corrupted and skipped.\r\nRecord #3 corrupted and skipped.\r\n", false},
      {"the last unreadable", {4}, {5}, Range(1, 4), "Record #5 corrupted and skipped.\r\n", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDamagedDataSet source;
    TVectorDataSet destination;
    FillSource(source, 5);
    MakeDestination(destination);
    // Set once the source is open, so that the failures meet the moves of the copy.
    source.FailNextOnto = c.FailNextOnto;
    source.FailRecNo = c.FailRecNo;
    std::string log;
    bool go = true;
    EXPECT_EQ(Copier.CopyRecords(source, destination, log, go, false, false, nullptr, 0, 100), c.Result);
    EXPECT_EQ(Ids(destination), c.Copied);
    EXPECT_EQ(log, c.Log);
  }
}

TEST_F(RecordCopier, EmptySourceCopiesNothing) {
  FillSource(Source, 0);
  MakeDestination(Destination);
  EXPECT_TRUE(Copy(false));
  // Without records there is no progress call at all, not even one for 0 or 100 percent.
  EXPECT_TRUE(Calls.empty());
  EXPECT_TRUE(Destination.Rows().empty());
}

TEST_F(RecordCopier, DefinitionWithoutFieldObjectIsReported) {
  Source.Columns().Add("Id", plat::ftInteger);
  Source.Columns().Add("Name", plat::ftString, 20);
  Source.Columns().Add("Hidden", plat::ftInteger);
  Source.AddRow({Variant::FromInteger(1), Variant::FromAnsi(plat::Utf8ToAnsi("a")), Variant::FromInteger(5)});
  Source.AddRow({Variant::FromInteger(2), Variant::FromAnsi(plat::Utf8ToAnsi("b")), Variant::FromInteger(6)});
  // Field objects only for the first two definitions.
  Source.AddField(Source.Columns()[0].CreateField());
  Source.AddField(Source.Columns()[1].CreateField());
  Source.Open();
  ASSERT_EQ(Source.GetFieldCount(), 2);
  MakeDestination(Destination);
  const std::string text =
      "Table name: \"unknown\", field name: \"Hidden\"";

  EXPECT_FALSE(Copy(true));
  EXPECT_EQ(Ids(Destination), Range(1, 2));
  EXPECT_EQ(Log.rfind("Field type not supported in this version", 0), 0u) << Log;
  EXPECT_EQ(Log.substr(Log.size() - text.size()), text);
  // The log is the same message twice without a separator. The search from 1 skips the first
  // occurrence and must find the second at half the length; three equal messages would put it at a
  // third.
  EXPECT_EQ(Log.find("Field type not supported", 1), Log.size() / 2);

  TVectorDataSet destination;
  MakeDestination(destination);
  std::string log;
  bool go = true;
  EXPECT_EQ(localtest::RaisedCode([&] { Copier.CopyRecords(Source, destination, log, go, false, false, nullptr, 0, 100); }),
            10499);
  // The message reaches the log before the exception leaves, so the caller has it in both modes.
  EXPECT_EQ(log.substr(log.size() - text.size()), text);
  destination.Cancel();
}

}  // namespace
}  // namespace kdr
