// Tests of TKDRTable::BatchMove: another base's attachments copied into a
// memory table, renumbered and appended to the open base (twice, the second
// time adding nothing); the six rules on one small pair of tables, from a
// table and from a dataset that is not one; the temporary matching index;
// an unknown index name; failed inserts, which the move counts and reports
// after bringing over the rest; a stop, and the progress of both passes on
// one scale.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRLocalEngineErrors.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/dataset/KDRTableTestUtil.h"

namespace kdr {
namespace {

using localtest::RaisedCode;
using plat::TIndexOption;

using datasettest::Body;
using datasettest::ReadBlob;
using datasettest::WriteBlob;

// The body attachment k of the other base gets; every 10th is 300 KB, more
// than one compressed block and one copy block.
std::string AttachBody(int32_t K) { return K % 10 == 0 ? Body(300 * 1024, K) : Body(static_cast<size_t>(K) * 97, K); }

struct BatchMove : datasettest::TTableFixture {
  // Table "attach" as the application makes it, in database DatabaseName.
  void MakeAttach(const std::string& DatabaseName) { datasettest::MakeAttachTable(*NewTable("attach", DatabaseName)); }
  void AppendAttachments(const std::string& DatabaseName, int32_t Count, int32_t FirstIdx) {
    auto t = NewTable("attach", DatabaseName);
    t->Open();
    for (int32_t k = 1; k <= Count; ++k) {
      t->Append();
      t->FieldByName("Idx")->SetAsInteger(FirstIdx + k - 1);
      t->FieldByName("Owner")->SetAsInteger(1 + k % 3);
      t->FieldByName("FName")->SetAsString("file" + std::to_string(k) + ".bin");
      t->FieldByName("Size")->SetAsInteger(static_cast<int32_t>(AttachBody(k).size()));
      t->FieldByName("Attrib")->SetAsString("A");
      WriteBlob(*t, "Data", AttachBody(k));
      t->Post();
    }
  }

  // Tables "dst" (Idx, Name, Keep) with keys 1 to 3 and "src" (Idx, Name,
  // Extra) with keys 2 to 4, both with a primary index on Idx, dst also with
  // the unique index "ByName" on Name.
  void MakePair() {
    auto dst = NewTable("dst");
    dst->GetAdvFieldDefs().Add("Idx", aftInteger);
    dst->GetAdvFieldDefs().Add("Name", aftString, 20);
    dst->GetAdvFieldDefs().Add("Keep", aftInteger);
    dst->CreateTable();
    dst->AddIndex("Primary", "Idx", TIndexOption::ixPrimary | TIndexOption::ixUnique);
    dst->AddIndex("ByName", "Name", static_cast<plat::TIndexOptions>(TIndexOption::ixUnique));
    Fill(*dst, {{1, "d1"}, {2, "d2"}, {3, "d3"}}, "Keep");
    auto src = NewTable("src");
    src->GetAdvFieldDefs().Add("Idx", aftInteger);
    src->GetAdvFieldDefs().Add("Name", aftString, 20);
    src->GetAdvFieldDefs().Add("Extra", aftInteger);
    src->CreateTable();
    src->AddIndex("Primary", "Idx", TIndexOption::ixPrimary | TIndexOption::ixUnique);
    Fill(*src, {{2, "s2"}, {3, "s3"}, {4, "s4"}}, "Extra");
  }
  // Appends the rows, the third field taking 100 times the key.
  void Fill(TKDRTable& Table, const std::map<int32_t, std::string>& Rows, const std::string& Third) {
    Table.Open();
    for (const auto& [idx, name] : Rows) {
      Table.Append();
      Table.FieldByName("Idx")->SetAsInteger(idx);
      Table.FieldByName("Name")->SetAsString(name);
      Table.FieldByName(Third)->SetAsInteger(idx * 100);
      Table.Post();
    }
    Table.Close();
  }
  // Idx -> Name of every record, in the default order.
  std::map<int32_t, std::string> Rows(const std::string& Name) {
    auto t = NewTable(Name);
    t->Open();
    std::map<int32_t, std::string> rows;
    for (t->First(); !t->GetEOF(); t->Next())
      rows[t->FieldByName("Idx")->GetAsInteger()] = t->FieldByName("Name")->GetAsString();
    return rows;
  }
};

TEST_F(BatchMove, AnotherBasesAttachmentsAreCopiedRenumberedAndAppendedOnceThroughPrimary) {
  constexpr int32_t Imported = 25, Own = 4, TagShift = 1000;
  MakeAttach("Notes");
  AppendAttachments("Notes", Own, 1);
  CreateFile(Dir / "other.vqx");
  auto other = this->maintest::TEngineFixture::Database("Other", Dir / "other.vqx");
  other->Open();
  MakeAttach("Other");
  AppendAttachments("Other", Imported, 1);

  auto source = NewTable("attach", "Other");
  source->Open();
  auto copy = std::make_unique<TKDRTable>();
  copy->SetInMemory(true);
  copy->SetTableName("attachcopy");
  copy->BatchMove(*source, bmtCopy);
  // The source stays open and where it was.
  EXPECT_TRUE(source->GetActive());
  copy->Open();
  ASSERT_EQ(copy->GetRecordCount(), Imported);
  // The copy keeps the unique "Primary": the keys are raised from the last down.
  copy->SetIndexName("Primary");
  for (copy->Last(); !copy->GetBOF(); copy->Prior()) {
    copy->Edit();
    copy->FieldByName("Owner")->SetAsInteger(copy->FieldByName("Owner")->GetAsInteger() + TagShift);
    copy->FieldByName("Idx")->SetAsInteger(copy->FieldByName("Idx")->GetAsInteger() + Own);
    copy->Post();
  }

  auto target = NewTable("attach");
  target->BatchMove(*copy, bmtAppend, "Primary");
  target->BatchMove(*copy, bmtAppend, "Primary");

  target->SetIndexName("Primary");
  target->Open();
  ASSERT_EQ(target->GetRecordCount(), Own + Imported);
  int32_t idx = 0;
  for (target->First(); !target->GetEOF(); target->Next()) {
    ++idx;
    ASSERT_EQ(target->FieldByName("Idx")->GetAsInteger(), idx);
    const int32_t k = idx <= Own ? idx : idx - Own;
    const int32_t shift = idx <= Own ? 0 : TagShift;
    EXPECT_EQ(target->FieldByName("Owner")->GetAsInteger(), 1 + k % 3 + shift) << idx;
    EXPECT_EQ(target->FieldByName("FName")->GetAsString(), "file" + std::to_string(k) + ".bin") << idx;
    EXPECT_EQ(ReadBlob(*target, "Data"), AttachBody(k)) << idx;
  }
}

struct TRuleCase {
  TKDRBatchMoveType Type;
  std::map<int32_t, std::string> Expected;
};

const std::vector<TRuleCase>& RuleCases() {
  static const std::vector<TRuleCase> cases = {
      {bmtAppend, {{1, "d1"}, {2, "d2"}, {3, "d3"}, {4, "s4"}}},
      {bmtAppendUpdate, {{1, "d1"}, {2, "s2"}, {3, "s3"}, {4, "s4"}}},
      {bmtCopy, {{2, "s2"}, {3, "s3"}, {4, "s4"}}},
      {bmtDelete, {{1, "d1"}}},
      {bmtUpdate, {{1, "d1"}, {2, "s2"}, {3, "s3"}}},
      {bmtSynchronize, {{2, "s2"}, {3, "s3"}, {4, "s4"}}},
  };
  return cases;
}

TEST_F(BatchMove, EachRuleLeavesTheTableItsTableSays) {
  for (const TRuleCase& c : RuleCases()) {
    for (const bool fromTable : {true, false}) {
      SCOPED_TRACE(testing::Message() << "rule " << int(c.Type) << (fromTable ? " from a table" : " from a dataset"));
      MakePair();
      auto dst = NewTable("dst");
      // bmtCopy makes the table in the source's structure, which has no
      // "ByName"; a source that is not a table has no index definitions.
      const std::string index = c.Type != bmtCopy ? "ByName" : fromTable ? "Primary" : "";
      dst->SetIndexName(index);
      std::unique_ptr<TKDRDataSet> src;
      if (fromTable) src = NewTable("src");
      else src = NewDataSet("src");
      const TKDRBatchMoveResult result = dst->BatchMove(*src, c.Type);
      EXPECT_FALSE(result.Stopped);
      EXPECT_EQ(result.SourceRecordsDone, 3);
      // The index chosen before the move is in force again.
      EXPECT_EQ(dst->GetIndexName(), index);
      EXPECT_EQ(Rows("dst"), c.Expected);

      dst->Close();
      dst->SetIndexName(index);
      dst->Open();
      if (c.Type == bmtCopy) {
        // The table was made anew in the source's structure.
        EXPECT_EQ(dst->FindField("Keep"), nullptr);
        ASSERT_NE(dst->FindField("Extra"), nullptr);
        for (dst->First(); !dst->GetEOF(); dst->Next())
          EXPECT_EQ(dst->FieldByName("Extra")->GetAsInteger(), dst->FieldByName("Idx")->GetAsInteger() * 100);
      } else {
        // A field the source lacks keeps what the match had; an inserted
        // record has none.
        ASSERT_NE(dst->FindField("Keep"), nullptr);
        EXPECT_EQ(dst->FindField("Extra"), nullptr);
        for (dst->First(); !dst->GetEOF(); dst->Next()) {
          const int32_t k = dst->FieldByName("Idx")->GetAsInteger();
          if (k <= 3) EXPECT_EQ(dst->FieldByName("Keep")->GetAsInteger(), k * 100) << k;
          else EXPECT_TRUE(dst->FieldByName("Keep")->IsNull()) << k;
        }
      }
      dst->Close();
      src->Close();
      dst->DeleteTable();
      NewTable("src")->DeleteTable();
    }
  }
}

TEST_F(BatchMove, WithoutAKeyIndexATemporaryOneOverTheCommonFieldsMatchesAndIsGoneAfter) {
  auto dst = NewTable("plain");
  dst->GetAdvFieldDefs().Add("Idx", aftInteger);
  dst->GetAdvFieldDefs().Add("Name", aftString, 20);
  dst->GetAdvFieldDefs().Add("Keep", aftInteger);
  dst->CreateTable();
  Fill(*dst, {{1, "a"}, {2, "b"}}, "Keep");
  MakePair();
  auto src = NewTable("src");
  const std::vector<std::string> fields{"Idx", "Name"}, asc{"ASC", "ASC"}, cased{"CASE", "CASE"};
  int32_t withIndex = 0;
  dst->OnBatchMoveProgress = [&](plat::TComponent*, int32_t, bool&) {
    withIndex += dst->IndexExists(fields, asc, cased) ? 1 : 0;
  };
  // Idx 2 with "s2" differs from the record 2 "b" in Name, so it is added.
  dst->BatchMove(*src, bmtAppend);
  dst->BatchMove(*src, bmtAppend);
  EXPECT_EQ(withIndex, 6);
  dst->Open();
  EXPECT_EQ(dst->GetRecordCount(), 5);
  EXPECT_FALSE(dst->IndexExists(fields, asc, cased));
}

TEST_F(BatchMove, AnUnknownIndexNameFailsBeforeAnyRecordMoves) {
  MakePair();
  auto dst = NewTable("dst");
  auto src = NewTable("src");
  bool began = false;
  dst->BeforeBatchMove = [&](plat::TComponent*) { began = true; };
  EXPECT_THROW(dst->BatchMove(*src, bmtAppendUpdate, "NoSuchIndex"), std::exception);
  EXPECT_FALSE(began);
  EXPECT_EQ(Rows("dst"), (std::map<int32_t, std::string>{{1, "d1"}, {2, "d2"}, {3, "d3"}}));
}

TEST_F(BatchMove, FailedInsertsAreSkippedThenReportedWithTheirCount) {
  MakePair();
  // Keys 5 and 6 are new but their names collide with "ByName" of dst.
  auto src = NewTable("src");
  src->Open();
  for (const auto& [idx, name] : std::map<int32_t, std::string>{{5, "d1"}, {6, "d2"}, {7, "s7"}}) {
    src->Append();
    src->FieldByName("Idx")->SetAsInteger(idx);
    src->FieldByName("Name")->SetAsString(name);
    src->Post();
  }
  auto dst = NewTable("dst");
  bool ended = false;
  dst->AfterBatchMove = [&](plat::TComponent*) { ended = true; };
  const std::string message = maintest::RaisedMessage([&] { dst->BatchMove(*src, bmtAppend); });
  EXPECT_EQ(RaisedCode([&] { dst->BatchMove(*src, bmtAppend); }), 20066);
  EXPECT_NE(message.find("2 record(s) could not be inserted into table 'dst'"), std::string::npos) << message;
  EXPECT_TRUE(ended);
  // Every other record came over, once.
  EXPECT_EQ(Rows("dst"), (std::map<int32_t, std::string>{
                             {1, "d1"}, {2, "d2"}, {3, "d3"}, {4, "s4"}, {7, "s7"}}));
  // The table is usable and in browse mode afterwards.
  EXPECT_EQ(dst->GetState(), plat::TDataSetState::dsBrowse);
}

TEST_F(BatchMove, BothPassesShareOneProgressScaleAndAStopSkipsTheRest) {
  MakePair();
  auto dst = NewTable("dst");
  auto src = NewTable("src");
  std::vector<int32_t> percents;
  std::vector<plat::TComponent*> senders;
  dst->BeforeBatchMove = [&](plat::TComponent* Sender) { senders.push_back(Sender); };
  dst->OnBatchMoveProgress = [&](plat::TComponent* Sender, int32_t Percent, bool&) {
    percents.push_back(Percent);
    senders.push_back(Sender);
  };
  dst->AfterBatchMove = [&](plat::TComponent* Sender) { senders.push_back(Sender); };
  const TKDRBatchMoveResult done = dst->BatchMove(*src, bmtSynchronize);
  EXPECT_FALSE(done.Stopped);
  // 3 of 3 + 3 in the first pass; 4 of 3 + 4 on in the second.
  EXPECT_EQ(percents, (std::vector<int32_t>{17, 33, 50, 57, 71, 86, 100}));
  for (plat::TComponent* s : senders) EXPECT_EQ(s, src.get());

  dst->DeleteTable();
  src->Close();
  src->DeleteTable();
  MakePair();
  int32_t calls = 0;
  dst->OnBatchMoveProgress = [&](plat::TComponent*, int32_t, bool& Continue) { Continue = ++calls < 2; };
  const TKDRBatchMoveResult stopped = dst->BatchMove(*src, bmtSynchronize);
  EXPECT_TRUE(stopped.Stopped);
  EXPECT_EQ(stopped.SourceRecordsDone, 1);
  // Record 2 was updated; nothing was added, and record 1, which the source
  // lacks, stays because the second pass did not run.
  EXPECT_EQ(Rows("dst"), (std::map<int32_t, std::string>{{1, "d1"}, {2, "s2"}, {3, "d3"}}));
}

}  // namespace
}  // namespace kdr
