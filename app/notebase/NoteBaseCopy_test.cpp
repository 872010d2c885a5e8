// Tests of the copy of a note base into a new file: the whole of an
// enciphered base, whose file name and password hold quotes, with its file
// settings, every table (one with a blank in its name) and the BLOB bytes;
// a branch renumbered with its attachments; a copy that fails keeps an
// existing file of the target's name and leaves nothing of its own; the
// base's own file is refused as the target; and the statements' quoting.
#include "app/notebase/NoteBaseCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteBaseTestUtil.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"
#include "engine/dataset/KDRTableTestUtil.h"
#include "platform/WideText.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using namespace kdr;

// One record as text, field by field: NULL, a BLOB's bytes, wide text as UTF-8.
std::vector<std::string> RecordText(TKDRTable& Table) {
  std::vector<std::string> values;
  for (int32_t i = 0; i < Table.GetFieldCount(); ++i) {
    plat::TField& f = *Table.GetFields().GetField(i);
    if (f.IsNull())
      values.push_back("NULL");
    else if (f.IsBlob())
      values.push_back("blob:" + datasettest::ReadBlob(Table, f.GetFieldName()));
    else if (f.GetDataType() == plat::ftWideString)
      values.push_back(plat::WideToUtf8(f.GetAsWideString()));
    else
      values.push_back(f.GetAsString());
  }
  return values;
}

// Every record of a table in its stored order (no index current).
std::vector<std::vector<std::string>> Records(const std::string& DatabaseName, const std::string& Table) {
  auto t = datasettest::NewTable(DatabaseName, Table);
  t->Open();
  std::vector<std::vector<std::string>> records;
  for (t->First(); !t->GetEOF(); t->Next()) records.push_back(RecordText(*t));
  return records;
}

class NoteBaseCopy : public maintest::TEngineFixture {
protected:
  void SetUp() override {
    maintest::TEngineFixture::SetUp();
    {
      auto maker = Database("maker", SourceFile, Password);
      maker->SetCryptoAlgorithm(TKDRCryptoAlgorithm::craTwofish_256);
      maker->SetPageSize(8192);
      maker->SetPageCountInExtent(16);
      maker->SetMaxConnections(7);
      maker->CreateDatabase();
    }
    Source = std::make_unique<test::TComponents>("Quillbox", SourceFile);
    Source->Database.SetPassword(Password);
    Source->Database.Open();
    CreateDataTable(Source->Data);
    for (auto create : {CreateConfigTable, CreateAttachTable, CreateIconsTable}) create(Source->Base(), false);
    Fill();
  }
  void TearDown() override {
    Source.reset();
    maintest::TEngineFixture::TearDown();
  }

  // Eight notes (Tag 11 .. 18) whose levels give the branch of note 4 the
  // notes 4 to 6; attachments of notes 12, 14, 16 and 18 stored out of
  // their owners' order; three icons and the one "config" record.
  void Fill() {
    const int32_t levels[] = {1, 2, 1, 2, 3, 3, 2, 1};
    for (int32_t k = 1; k <= 8; ++k)
      test::AddNote(Source->Data, k, levels[k - 1], 10 + k, u"note \u0436 " + plat::Utf8ToWide(std::to_string(k)));
    const int32_t owners[] = {12, 14, 18, 16, 14};
    for (int32_t a = 1; a <= 5; ++a) {
      Source->Attach.Append();
      Source->Attach.FieldByName("Idx")->SetAsInteger(a);
      Source->Attach.FieldByName("Owner")->SetAsInteger(owners[a - 1]);
      Source->Attach.FieldByName("FName")->SetAsWideString(u"file " + plat::Utf8ToWide(std::to_string(a)));
      datasettest::WriteBlob(Source->Attach, "Data", datasettest::Body(size_t(150'000 * a), a));
      Source->Attach.Post();
    }
    for (int32_t i = 1; i <= 3; ++i) {
      Source->Icons.Append();
      Source->Icons.FieldByName("Idx")->SetAsInteger(i);
      datasettest::WriteBlob(Source->Icons, "Img", datasettest::Body(size_t(900 * i), 40 + i));
      Source->Icons.Post();
    }
    Source->Config.First();
    Source->Config.Edit();
    Source->Config.FieldByName("RecNo")->SetAsInteger(5);
    Source->Config.FieldByName("Splitter")->SetAsInteger(321);
    Source->Config.Post();
  }

  // The copy's database component, closed, with the source's password.
  std::unique_ptr<TKDRDatabase> OpenCopy() {
    auto copy = Database("Copy", CopyFile, Password);
    copy->Open();
    return copy;
  }

  // A password with a quote and a colon and a file name with a quote: the
  // statement's quoting and parameter carry both as they are.
  std::string Password = "it's:pw";
  std::string SourceFile = Dir / "o'source base.vqx";
  std::string CopyFile = Dir / "copy.vqx";
  std::unique_ptr<test::TComponents> Source;
};

TEST_F(NoteBaseCopy, TheWholeBaseCopiesWithItsFileSettingsTablesAndBLOBBytes) {
  // A table of the file beyond the note base's own, named with a blank.
  {
    auto extra = datasettest::NewTable("Quillbox", "my notes");
    extra->GetAdvFieldDefs().Add("Idx", aftInteger);
    extra->GetAdvFieldDefs().Add("Text", aftWideString, 40);
    extra->CreateTable();
    extra->Open();
    extra->Append();
    extra->FieldByName("Idx")->SetAsInteger(7);
    extra->FieldByName("Text")->SetAsWideString(u"seven");
    extra->Post();
  }
  Source->Data.SetRecNo(3);
  ASSERT_TRUE(CopyBaseToFile(Source->Database, CopyFile, nullptr));
  EXPECT_FALSE(fs::exists(CreationFileName(CopyFile)));
  // The source stays open where it was.
  EXPECT_TRUE(Source->Data.GetActive());
  EXPECT_EQ(Source->Data.GetRecNo(), 3);

  auto copy = OpenCopy();
  EXPECT_EQ(copy->GetCryptoAlgorithm(), TKDRCryptoAlgorithm::craTwofish_256);
  EXPECT_EQ(copy->GetPageSize(), 8192);
  EXPECT_EQ(copy->GetPageCountInExtent(), 16);
  EXPECT_EQ(copy->GetMaxConnections(), 7);
  for (const char* table : {"data", "config", "attach", "icons", "my notes"})
    EXPECT_TRUE(Records("Copy", table) == Records("Quillbox", table)) << table;
  EXPECT_EQ(Records("Copy", "attach").size(), 5u);
  // "data" has its index; the opening sequence adds the others'.
  auto data = datasettest::NewTable("Copy", "data");
  data->SetIndexName("Primary");
  data->Open();
  EXPECT_EQ(data->GetRecordCount(), 8);
  data->Close();
  copy->Close();

  test::TComponents opened("Opened", CopyFile);
  opened.Database.SetPassword(Password);
  const TBaseOpening opening = OpenBaseTables(opened.Base(), false);
  ASSERT_TRUE(opening.Opened) << opening.Error;
  EXPECT_FALSE(opening.Damaged);
  opened.Data.SetRecNo(8);
  const std::string body = datasettest::ReadBlob(opened.Data, "Data");
  EXPECT_EQ(test::TextOf(std::vector<uint8_t>(body.begin(), body.end())), u"note \u0436 8");
}

TEST_F(NoteBaseCopy, ABranchIsRenumberedWithItsAttachmentsAndKeepsTheOtherTablesWhole) {
  Source->Data.SetRecNo(2);
  const TCopyBranch branch = NoteBranch(Source->Data, 4, 6);
  EXPECT_EQ(branch.Tags, (std::vector<int32_t>{14, 15, 16}));
  EXPECT_EQ(Source->Data.GetRecNo(), 2) << "the source's current note stays";
  ASSERT_TRUE(CopyBaseToFile(Source->Database, CopyFile, &branch));

  auto copy = OpenCopy();
  auto data = datasettest::NewTable("Copy", "data");
  data->SetIndexName("Primary");
  data->Open();
  // Positions 1 to 3, the branch's root at level 1, the same Tags.
  EXPECT_EQ(test::NoteNumbers(*data), (std::vector<std::vector<int32_t>>{{1, 1, 14}, {2, 2, 15}, {3, 2, 16}}));
  data->SetRecNo(3);
  const std::string body = datasettest::ReadBlob(*data, "Data");
  EXPECT_EQ(test::TextOf(std::vector<uint8_t>(body.begin(), body.end())), u"note \u0436 6");
  data->Close();

  // The attachments of notes 14 and 16 (source Idx 2, 4 and 5), numbered
  // 1 to 3 in their stored order, with their own bytes.
  const auto source = Records("Quillbox", "attach");
  const auto copied = Records("Copy", "attach");
  ASSERT_EQ(copied.size(), 3u);
  const size_t from[] = {1, 3, 4};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(copied[k][0], std::to_string(k + 1));
    std::vector<std::string> expected = source[from[k]];
    expected[0] = std::to_string(k + 1);
    EXPECT_TRUE(copied[k] == expected) << "attachment " << k + 1;
  }
  EXPECT_TRUE(Records("Copy", "icons") == Records("Quillbox", "icons"));
  EXPECT_TRUE(Records("Copy", "config") == Records("Quillbox", "config"));
}

TEST_F(NoteBaseCopy, ABranchAtTheEndAndOneOfASingleNote) {
  struct Case {
    int32_t First, Last;
    std::vector<std::vector<int32_t>> Notes;
    size_t Attachments;
  };
  const Case cases[] = {
      {8, 8, {{1, 1, 18}}, 1},
      {7, 7, {{1, 1, 17}}, 0},
      // A subtree end below its root (a failed search) copies the root alone.
      {5, -1, {{1, 1, 15}}, 0},
      {1, 2, {{1, 1, 11}, {2, 2, 12}}, 1},
  };
  for (const Case& c : cases) {
    // The table at its end, as after a walk over all notes.
    Source->Data.Last();
    const TCopyBranch branch = NoteBranch(Source->Data, c.First, c.Last);
    ASSERT_TRUE(CopyBaseToFile(Source->Database, CopyFile, &branch)) << c.First;
    auto copy = OpenCopy();
    auto data = datasettest::NewTable("Copy", "data");
    data->SetIndexName("Primary");
    data->Open();
    EXPECT_EQ(test::NoteNumbers(*data), c.Notes) << c.First;
    data->Close();
    EXPECT_EQ(Records("Copy", "attach").size(), c.Attachments) << c.First;
  }
}

TEST_F(NoteBaseCopy, AFailedCopyKeepsTheFileItWasToReplaceAndLeavesNothingOfItsOwn) {
  ASSERT_TRUE(CopyBaseToFile(Source->Database, CopyFile, nullptr));
  const std::vector<uint8_t> before = testutil::ReadFileBytes(CopyFile);
  {
    // The new base's settings cannot be made: no room on the disk.
    test::TFreeSpace space([](const std::string&) -> int64_t { return 0; });
    EXPECT_FALSE(CopyBaseToFile(Source->Database, CopyFile, nullptr));
  }
  EXPECT_EQ(testutil::ReadFileBytes(CopyFile), before);
  EXPECT_FALSE(fs::exists(CreationFileName(CopyFile)));
  EXPECT_EQ(Dir.Names().size(), 2u) << "only the source and the earlier copy";
  // Nor is the source changed.
  EXPECT_EQ(Source->Data.GetRecordCount(), 8);
}

TEST_F(NoteBaseCopy, TheBaseItselfAndAClosedBaseAreNotCopied) {
  const std::vector<uint8_t> before = testutil::ReadFileBytes(SourceFile);
  EXPECT_FALSE(CopyBaseToFile(Source->Database, SourceFile, nullptr));
  EXPECT_FALSE(CopyBaseToFile(Source->Database, Dir.Path() + "/./o'source base.vqx", nullptr));
  EXPECT_EQ(testutil::ReadFileBytes(SourceFile), before);
  EXPECT_EQ(Source->Data.GetRecordCount(), 8);
  Source->Data.Close();
  for (TKDRTable* t : {&Source->Config, &Source->Attach, &Source->Icons}) t->Close();
  Source->Database.Close();
  EXPECT_FALSE(CopyBaseToFile(Source->Database, CopyFile, nullptr));
  EXPECT_FALSE(fs::exists(CopyFile));
}

// The reserved words come from the engine's SQL layer.
using NoteBaseCopyStatement = maintest::TEngineFixture;

TEST_F(NoteBaseCopyStatement, NamesAreQuotedSoThatNoneCanChangeTheStatement) {
  struct Case {
    std::string File, Table, Clause, Statement;
  };
  const Case cases[] = {
      {"/b/n.vqx", "data", "", "SELECT * INTO data FROM '/b/n.vqx'.data PASSWORD :pw"},
      {"/b/o'k.vqx", "attach", " WHERE Owner IN (3,4)",
       "SELECT * INTO attach FROM '/b/o''k.vqx'.attach PASSWORD :pw WHERE Owner IN (3,4)"},
      {"/b/n.vqx", "my notes", "", "SELECT * INTO 'my notes' FROM '/b/n.vqx'.'my notes' PASSWORD :pw"},
      {"/b/n.vqx", "x' WHERE 1=0 --", "",
       "SELECT * INTO 'x'' WHERE 1=0 --' FROM '/b/n.vqx'.'x'' WHERE 1=0 --' PASSWORD :pw"},
      {"/b/n.vqx", "1st", "", "SELECT * INTO '1st' FROM '/b/n.vqx'.'1st' PASSWORD :pw"},
      {"/b/n.vqx", "SELECT", "", "SELECT * INTO 'SELECT' FROM '/b/n.vqx'.'SELECT' PASSWORD :pw"},
  };
  for (const Case& c : cases) EXPECT_EQ(CopyTableStatement(c.File, c.Table, c.Clause), c.Statement);
  TCopyBranch branch{4, 6, {14, 15, 16}};
  EXPECT_EQ(DataBranchClause(branch), " WHERE Idx>=4 AND Idx<=6");
  EXPECT_EQ(AttachBranchClause(branch), " WHERE Owner IN (14,15,16)");
}

}  // namespace
}  // namespace qbx
