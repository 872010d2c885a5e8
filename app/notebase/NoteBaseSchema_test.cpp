// Tests of the note base's tables: a new base read back field by field in
// another process, with its settings, indexes and "config" record; New
// replacing an existing file only once the new base is complete; and the
// support tables made anew only when they are really missing.
#include "app/notebase/NoteBaseSchema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/notebase/NoteBaseTestUtil.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"
#include "platform/DateTime.h"

namespace qbx {
namespace {

using namespace kdr;

// A field of the stored layout; the others are neither required nor
// bounded, and have no default.
struct TExpectedField {
  const char* Name;
  TKDRAdvancedFieldType Type;
  // 0 for the types that carry no declared length; string and wide string fields state theirs,
  // such as 200 for "Name" in "data" and 4 for "Attrib" in "attach".
  int32_t Size;
  TCompressionAlgorithm Algorithm;
  // Compared by ExpectLayout for BLOB fields only, so the 0 of the other rows is a filler;
  // Algorithm, in contrast, is compared for each row.
  uint8_t Mode;
};

// The order of the rows matters here and in the three lists below: ExpectLayout pairs row i with
// field definition i, so a field moved in the table fails even when its name and type are right.
const std::vector<TExpectedField> DataLayout = {
    {"Idx", aftInteger, 0, caNone, 0},     {"Level", aftInteger, 0, caNone, 0},   {"Pic", aftInteger, 0, caNone, 0},
    {"Name", aftWideString, 200, caNone, 0}, {"Exp", aftBoolean, 0, caNone, 0},   {"Type", aftByte, 0, caNone, 0},
    {"Time", aftDateTime, 0, caNone, 0},   {"Data", aftBlob, 0, caBZIP, 7},       {"CP", aftInteger, 0, caNone, 0},
    {"SP", aftInteger, 0, caNone, 0},      {"FName", aftString, 50, caNone, 0},   {"FSize", aftInteger, 0, caNone, 0},
    {"FStyle", aftByte, 0, caNone, 0},     {"FColor", aftInteger, 0, caNone, 0},  {"BColor", aftInteger, 0, caNone, 0},
    {"Tag", aftInteger, 0, caNone, 0},     {"Att", aftBoolean, 0, caNone, 0},     {"Pwd", aftBoolean, 0, caNone, 0},
};
const std::vector<TExpectedField> ConfigLayout = {
    {"RecNo", aftInteger, 0, caNone, 0},   {"Splitter", aftInteger, 0, caNone, 0}, {"Modified", aftDateTime, 0, caNone, 0},
    {"ReadOnly", aftBoolean, 0, caNone, 0}, {"Version", aftDouble, 0, caNone, 0}, {"CryptData", aftString, 255, caNone, 0},
};
// "Data" is compressed with mode 9 here and mode 7 in "data", and "Size" is a Largeint, unlike the
// Integer "FSize" of "data".
const std::vector<TExpectedField> AttachLayout = {
    {"Idx", aftInteger, 0, caNone, 0},       {"Owner", aftInteger, 0, caNone, 0},     {"FName", aftWideString, 250, caNone, 0},
    {"Size", aftLargeint, 0, caNone, 0},     {"Attrib", aftString, 4, caNone, 0},     {"Date", aftDateTime, 0, caNone, 0},
    {"DateAdd", aftDateTime, 0, caNone, 0},  {"Note", aftWideString, 250, caNone, 0}, {"Data", aftBlob, 0, caBZIP, 9},
};
const std::vector<TExpectedField> IconsLayout = {
    {"Idx", aftInteger, 0, caNone, 0},
    {"Img", aftBlob, 0, caBZIP, 9},
};

using test::TComponents;

// Compares the definitions the open table reports with the expected rows, position by position.
// The count is asserted first, which leaves the function on a mismatch and keeps GetDef(i) within
// the definitions that exist.
void ExpectLayout(TKDRTable& Table, const std::vector<TExpectedField>& Expected) {
  const TKDRAdvFieldDefs& defs = Table.GetAdvFieldDefs();
  ASSERT_EQ(defs.GetCount(), static_cast<int32_t>(Expected.size())) << Table.GetTableName();
  for (size_t i = 0; i < Expected.size(); ++i) {
    const TKDRAdvFieldDef* f = defs.GetDef(static_cast<int32_t>(i));
    const TExpectedField& e = Expected[i];
    SCOPED_TRACE(Table.GetTableName() + "." + e.Name);
    EXPECT_EQ(f->GetName(), e.Name);
    EXPECT_EQ(f->GetDataType(), e.Type);
    EXPECT_EQ(f->GetSize(), e.Size);
    EXPECT_FALSE(f->GetRequired());
    // Both a missing variant and a variant holding null count as "none", so the test does not
    // depend on which of the two the engine hands back.
    for (const TKDRVariant* v : {f->GetDefaultValue(), f->GetMinValue(), f->GetMaxValue()})
      EXPECT_TRUE(v == nullptr || v->GetIsNull());
    EXPECT_EQ(f->GetBLOBCompressionAlgorithm(), e.Algorithm);
    // Mode and block size have a meaning for BLOB fields only. The block size is 100 * 1024 =
    // 102400 bytes for each of them, which is why it is not a column of the expected rows.
    if (e.Type == aftBlob) {
      EXPECT_EQ(f->GetBLOBCompressionMode(), e.Mode);
      EXPECT_EQ(f->GetBLOBBlockSize(), 102400);
    }
  }
}

// Besides the single index definition this checks the index the component is currently using, so
// the caller has to have made "Primary" current; the reader below does so with SetIndexName before
// opening.
void ExpectPrimaryOnly(TKDRTable& Table) {
  Table.GetIndexDefs().Update();
  const TKDRAdvIndexDefs& indexes = Table.GetAdvIndexDefs();
  SCOPED_TRACE(Table.GetTableName());
  ASSERT_EQ(indexes.GetCount(), 1);
  const TKDRAdvIndexDef* primary = indexes.GetDef(0);
  EXPECT_EQ(primary->GetName(), "Primary");
  EXPECT_EQ(primary->GetFields(), "Idx");
  // The options are a bit mask: each expectation tests one bit, and other bits may be set without
  // failing it.
  EXPECT_TRUE(primary->GetOptions() & uint8_t(plat::TIndexOption::ixPrimary));
  EXPECT_TRUE(primary->GetOptions() & uint8_t(plat::TIndexOption::ixUnique));
  EXPECT_EQ(Table.GetIndexName(), "Primary");
}

struct NoteBaseSchema : maintest::TEngineFixture {
  std::string FileName = Dir / "notes.vqx";
};

TEST_F(NoteBaseSchema, ANewBaseHasTheFourTablesFieldByFieldInAnotherProcess) {
  // Taken before and after the creation, so that the "Modified" time written in between can be
  // checked against both ends.
  const plat::TDateTime before = plat::Now();
  {
    TComponents c("Quillbox", FileName);
    CreateBaseFile(c.Base(), FileName);
    for (TKDRTable* t : {&c.Data, &c.Config, &c.Attach, &c.Icons}) EXPECT_TRUE(t->GetActive()) << t->GetTableName();
    EXPECT_EQ(c.Data.GetRecordCount(), 0);
  }
  const plat::TDateTime after = plat::Now();
  // The temporary file was renamed over FileName, so nothing may remain under its name.
  EXPECT_FALSE(std::filesystem::exists(CreationFileName(FileName)));

  // The writer's components have gone out of scope by now, and the child builds its own, so the
  // layout it checks is what it reads back from the file and not what the creating components
  // still hold.
  const pid_t pid = twoprocess::StartChild([&] {
    TComponents c("Reader", FileName);
    c.Database.Open();
    EXPECT_EQ(c.Database.GetPageSize(), 4096);
    EXPECT_EQ(c.Database.GetPageCountInExtent(), 8);
    EXPECT_EQ(c.Database.GetMaxConnections(), 1);
    std::vector<std::string> tables;
    c.Database.GetTablesList(tables);
    EXPECT_EQ(tables.size(), 4u);
    // Index names are set while the tables are closed. "config" is left out because it has no
    // index, as the count of 0 further down confirms.
    for (TKDRTable* t : {&c.Data, &c.Attach, &c.Icons}) t->SetIndexName("Primary");
    for (TKDRTable* t : {&c.Data, &c.Config, &c.Attach, &c.Icons}) t->Open();
    ExpectLayout(c.Data, DataLayout);
    ExpectLayout(c.Config, ConfigLayout);
    ExpectLayout(c.Attach, AttachLayout);
    ExpectLayout(c.Icons, IconsLayout);
    ExpectPrimaryOnly(c.Data);
    ExpectPrimaryOnly(c.Attach);
    ExpectPrimaryOnly(c.Icons);
    c.Config.GetIndexDefs().Update();
    EXPECT_EQ(c.Config.GetAdvIndexDefs().GetCount(), 0);

    for (TKDRTable* t : {&c.Data, &c.Attach, &c.Icons}) EXPECT_EQ(t->GetRecordCount(), 0) << t->GetTableName();
    // Asserted, not just expected: the field checks that follow need a record to read.
    ASSERT_EQ(c.Config.GetRecordCount(), 1);
    c.Config.First();
    EXPECT_EQ(c.Config.FieldByName("RecNo")->GetAsInteger(), 0);
    // Checked apart from the value, so that a stored 0 is demanded and a null field does not pass.
    // "ReadOnly" gets the same pair of checks.
    EXPECT_FALSE(c.Config.FieldByName("RecNo")->IsNull());
    EXPECT_EQ(c.Config.FieldByName("Splitter")->GetAsInteger(), 0);
    const plat::TDateTime modified = c.Config.FieldByName("Modified")->GetAsDateTime();
    // A TDateTime counts days, and a day has 24 * 60 * 60 * 1000 = 86'400'000 milliseconds, so the
    // bounds are widened by one millisecond each way for rounding in the stored time.
    EXPECT_GE(modified, before - 1.0 / 86'400'000);
    EXPECT_LE(modified, after + 1.0 / 86'400'000);
    EXPECT_FALSE(c.Config.FieldByName("ReadOnly")->GetAsBoolean());
    EXPECT_FALSE(c.Config.FieldByName("ReadOnly")->IsNull());
    // The literal is used instead of NoteBaseVersion, so that a change of the constant shows up
    // here as a change of the stored layout.
    EXPECT_EQ(c.Config.FieldByName("Version")->GetAsFloat(), 2.5);
    EXPECT_EQ(c.Config.FieldByName("CryptData")->GetAsString(), "");
  });
  twoprocess::FinishPartner(pid);
}

TEST_F(NoteBaseSchema, NewReplacesAFileOnlyWithACompleteBase) {
  const std::vector<uint8_t> old = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
  testutil::WriteFileBytes(FileName, old);
  {
    // The creation fails once the new file exists: the old one stays.
    TComponents c("Quillbox", FileName);
    // The icons component now names a database other than the one being built, which makes its
    // part of the creation throw.
    c.Icons.SetDatabaseName("Elsewhere");
    EXPECT_ANY_THROW(CreateBaseFile(c.Base(), FileName));
    EXPECT_FALSE(c.Database.GetConnected());
    // The component names the wanted file again and not the temporary one it was building, even
    // after the failure.
    EXPECT_EQ(c.Database.GetDatabaseFileName(), FileName);
  }
  EXPECT_EQ(testutil::ReadFileBytes(FileName), old);
  EXPECT_FALSE(std::filesystem::exists(CreationFileName(FileName)));

  {
    // A file left from an interrupted creation is built over.
    testutil::WriteFileBytes(CreationFileName(FileName), old);
    TComponents c("Quillbox", FileName);
    CreateBaseFile(c.Base(), FileName);
    // Writing through the component right after the creation shows that the table is open on the
    // renamed file; the record is then looked for with fresh components.
    c.Data.Append();
    c.Data.FieldByName("Idx")->SetAsInteger(1);
    c.Data.FieldByName("Name")->SetAsWideString(u"First");
    c.Data.Post();
  }
  EXPECT_FALSE(std::filesystem::exists(CreationFileName(FileName)));
  TComponents c("Quillbox", FileName);
  c.Data.Open();
  ASSERT_EQ(c.Data.GetRecordCount(), 1);
  EXPECT_EQ(c.Data.FieldByName("Name")->GetAsWideString(), u"First");
}

TEST_F(NoteBaseSchema, ASupportTableIsMadeAnewOnlyWhenItIsMissing) {
  {
    TComponents c("Quillbox", FileName);
    CreateBaseFile(c.Base(), FileName);
    c.Attach.Append();
    c.Attach.FieldByName("Idx")->SetAsInteger(1);
    c.Attach.FieldByName("FName")->SetAsWideString(u"report.pdf");
    c.Attach.Post();
    // Each table is closed before it is deleted. "attach" keeps its record, which the last part of
    // the test looks for.
    c.Icons.Close();
    c.Icons.DeleteTable();
    c.Config.Close();
    c.Config.DeleteTable();
  }
  TComponents c("Quillbox", FileName);
  // Opening "data" connects the database; the support tables are made only while it is connected.
  c.Data.Open();

  // Missing: made anew, "config" with the record of a new base; in
  // read-only mode they stay missing.
  EXPECT_EQ(OpenSupportTable(c.Base(), c.Icons, true), TSupportTableOpening::stFailed);
  EXPECT_FALSE(c.Database.TableExists("icons"));
  EXPECT_EQ(OpenSupportTable(c.Base(), c.Icons, false), TSupportTableOpening::stCreated);
  EXPECT_EQ(c.Icons.GetIndexName(), "Primary");
  EXPECT_EQ(OpenSupportTable(c.Base(), c.Config, false), TSupportTableOpening::stCreated);
  ASSERT_EQ(c.Config.GetRecordCount(), 1);
  EXPECT_EQ(c.Config.FieldByName("Version")->GetAsFloat(), NoteBaseVersion);

  // Present but failing to open: left with its records.
  c.Attach.SetIndexName("Missing");
  // An index name that does not exist makes the opening fail although the table is there, which
  // stands in for a locked or damaged table.
  EXPECT_EQ(OpenSupportTable(c.Base(), c.Attach, false), TSupportTableOpening::stFailed);
  EXPECT_FALSE(c.Attach.GetActive());
  c.Attach.SetIndexName("Primary");
  EXPECT_EQ(OpenSupportTable(c.Base(), c.Attach, false), TSupportTableOpening::stOpened);
  ASSERT_EQ(c.Attach.GetRecordCount(), 1);
  EXPECT_EQ(c.Attach.FieldByName("FName")->GetAsWideString(), u"report.pdf");
}

// The blocks build on each other: the first leaves a base without notes and "attach" without its
// index, the second adds a note, and so the third finds Empty false.
TEST_F(NoteBaseSchema, OpeningFindsWhatTheWindowShows) {
  {
    TComponents c("Quillbox", FileName);
    CreateBaseFile(c.Base(), FileName);
    c.Attach.Close();
    c.Attach.DeleteIndex("Primary");
  }
  {
    // An empty base; "attach" gets its index back.
    TComponents c("Quillbox", FileName);
    const TBaseOpening o = OpenBaseTables(c.Base(), false);
    EXPECT_TRUE(o.Opened);
    EXPECT_TRUE(o.Error.empty());
    EXPECT_FALSE(o.OtherInstance);
    EXPECT_FALSE(o.Damaged);
    EXPECT_TRUE(o.Empty);
    for (TKDRTable* t : {&c.Data, &c.Attach, &c.Icons}) EXPECT_EQ(t->GetIndexName(), "Primary") << t->GetTableName();
    c.Data.Append();
    c.Data.FieldByName("Idx")->SetAsInteger(1);
    c.Data.Post();
  }
  {
    // A support table that exists but will not open is reported, not remade.
    TComponents c("Quillbox", FileName);
    c.Icons.SetIndexName("Missing");
    const TBaseOpening o = OpenBaseTables(c.Base(), false);
    EXPECT_TRUE(o.Opened);
    EXPECT_TRUE(o.Damaged);
    EXPECT_FALSE(o.Empty);
    EXPECT_TRUE(c.Database.TableExists("icons"));
  }

  // Files that cannot be opened are reported and left as they were: one
  // damaged, one encrypted while no password is given.
  const std::string damaged = Dir / "damaged.vqx", secret = Dir / "secret.vqx";
  std::vector<uint8_t> bytes = testutil::ReadFileBytes(FileName);
  // XOR with 0x5A changes each byte it touches, 0x00 to 0x5A and 0xFF to 0xA5 for instance, so the
  // start of the file is certain to differ. The second condition keeps a file shorter than 64
  // bytes within its bounds.
  for (size_t i = 0; i < 64 && i < bytes.size(); ++i) bytes[i] ^= 0x5A;
  testutil::WriteFileBytes(damaged, bytes);
  CreateFile(secret, "right");
  for (const std::string& file : {damaged, secret}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> before = testutil::ReadFileBytes(file);
    {
      TComponents c("Quillbox", file);
      const TBaseOpening o = OpenBaseTables(c.Base(), false);
      EXPECT_FALSE(o.Opened);
      EXPECT_FALSE(o.Error.empty());
      EXPECT_FALSE(c.Database.GetConnected());
    }
    // Compared after the components are gone, so that a write made while closing would be noticed
    // too.
    EXPECT_EQ(testutil::ReadFileBytes(file), before);
  }
}

}  // namespace
}  // namespace qbx
