// Tests of the import of a note base into the open one: three notes into a
// base of ten (positions, levels, stable numbers, documents, the tree's
// parents), their attachments and icons moved past the open base's, a
// protected, damaged or missing file and the base's own file refused with
// nothing changed, an older layout without "Tag", "Time", "BColor", "Att"
// and "Pwd", and an open base without "attach" or "icons".
#include "app/notebase/NoteBaseImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/notebase/NoteBaseTestUtil.h"
#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"
#include "platform/WideText.h"

namespace qbx {
namespace {

using namespace kdr;

// The tests run ImportNoteBase on real database files in the fixture's folder and read the result
// back through the open base's own tables. SetUp fills the open base, a test then writes the file
// to import with its own components, and Import hands that file over with a fixed top note. The
// maker components go out of scope before the import opens the file. MaxTag lives in the fixture
// and is passed by reference, so a test sees both what the import was given and how far it raised
// it.
constexpr double kNow = 46000.5;

// Idx and Owner (or Idx alone) of each record of a support table, and its BLOB.
std::vector<std::string> Support(TKDRTable& Table, const char* Blob) {
  std::vector<std::string> rows;
  // "icons" has no "Owner", so a null field here drops the "/Owner" part: an attachment reads
  // "4/3:own attachment 4", an icon "1:own icon".
  plat::TField* owner = Table.FindField("Owner");
  // The walk leaves the table at its end, so a test that needs a certain record sets it again
  // afterwards.
  for (Table.First(); !Table.GetEOF(); Table.Next())
    rows.push_back(std::to_string(Table.FieldByName("Idx")->GetAsInteger()) +
                   (owner ? "/" + std::to_string(owner->GetAsInteger()) : "") + ":" +
                   datasettest::ReadBlob(Table, Blob));
  return rows;
}

// Owner is a note's "Tag", not its position. Idx is taken as given, which lets SetUp leave a gap
// in the numbering.
void AddAttachment(TKDRTable& Attach, int32_t Idx, int32_t Owner, const std::string& Body) {
  Attach.Append();
  Attach.FieldByName("Idx")->SetAsInteger(Idx);
  Attach.FieldByName("Owner")->SetAsInteger(Owner);
  Attach.FieldByName("FName")->SetAsWideString(u"a.txt");
  datasettest::WriteBlob(Attach, "Data", Body);
  Attach.Post();
}

void AddIcon(TKDRTable& Icons, int32_t Idx, const std::string& Body) {
  Icons.Append();
  Icons.FieldByName("Idx")->SetAsInteger(Idx);
  datasettest::WriteBlob(Icons, "Img", Body);
  Icons.Post();
}

// Open is the base imported into and stays connected for the whole test. ImportFile is only a path
// until a test creates a file there.
class NoteBaseImport : public maintest::TEngineFixture {
protected:
  void SetUp() override {
    maintest::TEngineFixture::SetUp();
    Open = std::make_unique<test::TComponents>("Quillbox", OpenFile);
    CreateBase(Open->Base());
    // Position and "Tag" are both k, so the largest stable number is 10, the value MaxTag starts
    // from.
    for (int32_t k = 1; k <= 10; ++k) test::AddNote(Open->Data, k, 1, k, u"own");
    AddAttachment(Open->Attach, 1, 2, "own attachment 1");
    // Idx jumps from 1 to 4 so that the record count (2) and the largest Idx (4) differ: an
    // imported attachment numbered by count would get 3 instead of 5.
    AddAttachment(Open->Attach, 4, 3, "own attachment 4");
    AddIcon(Open->Icons, 1, "own icon");
  }
  void TearDown() override {
    // The components on the open base are released first, while the engine fixture beneath them is
    // still set up.
    Open.reset();
    maintest::TEngineFixture::TearDown();
  }

  // A note base of three notes at levels 1, 2, 1 with Tags 3, 5 and 9, an
  // attachment of the note of Tag 5 and two icons; with Password set it is
  // enciphered.
  void MakeImported(const std::string& Password = "") {
    test::TComponents c("Maker", ImportFile);
    if (Password.empty()) {
      CreateBase(c.Base());
    } else {
      {
        // The cipher is chosen when the file is created, so a separate database component makes
        // it. The inner scope ends that component before c opens the same file.
        auto maker = Database("Cipher maker", ImportFile, Password);
        maker->SetCryptoAlgorithm(TKDRCryptoAlgorithm::craTwofish_256);
        maker->CreateDatabase();
      }
      // The password has to be set before Open. This path then creates the four tables itself,
      // since CreateBase is used only for the plain file.
      c.Database.SetPassword(Password);
      c.Database.Open();
      CreateDataTable(c.Data);
      for (auto create : {CreateConfigTable, CreateAttachTable, CreateIconsTable}) create(c.Base(), false);
    }
    // The Tags have gaps and differ from the positions 1 to 3, so a result computed from the
    // position instead of the "Tag" shows up.
    const int32_t levels[] = {1, 2, 1}, tags[] = {3, 5, 9};
    for (int32_t k = 1; k <= 3; ++k)
      test::AddNote(c.Data, k, levels[k - 1], tags[k - 1], u"imported " + plat::Utf8ToWide(std::to_string(k)));
    // Record 2 is the note of Tag 5. It gets values unlike a new note's, so their arrival in the
    // open base proves they were copied.
    c.Data.SetRecNo(2);
    EditAndPost(c.Data, [](TKDRTable& T) {
      T.FieldByName("BColor")->SetAsInteger(0x00FF00);
      T.FieldByName("FStyle")->SetAsInteger(3);
      T.FieldByName("Att")->SetAsBoolean(true);
      T.FieldByName("Exp")->SetAsBoolean(true);
    });
    AddAttachment(c.Attach, 1, 5, "imported attachment");
    AddIcon(c.Icons, 1, "imported icon 1");
    AddIcon(c.Icons, 2, "imported icon 2");
  }

  // Passes the fixture's own MaxTag, so a raise made by the import stays visible to the test after
  // the call.
  bool Import(TImportedNotes& Notes) {
    TImportTopNote top;
    top.Caption = "import.vqx";
    // The second and third values come back as "FSize" 9 and "FColor" 0x123456 on the new top
    // note.
    top.Font = TTreeFont{"Verdana", 9, 0x123456, 1};
    top.Time = kNow;
    return ImportNoteBase(Open->Base(), ImportFile, top, MaxTag, Notes);
  }

  std::string OpenFile = Dir / "open.vqx";
  // Not constant, because the own-file case points it at OpenFile for a while.
  std::string ImportFile = Dir / "import.vqx";
  std::unique_ptr<test::TComponents> Open;
  int32_t MaxTag = 10;
};

TEST_F(NoteBaseImport, ThreeNotesFollowANewTopNoteOneLevelDeeperWithTheirTagsRaised) {
  MakeImported();
  // A record in the middle, so that a cursor left on the first, the last or a new note would be
  // noticed.
  Open->Data.SetRecNo(4);
  TImportedNotes notes;
  ASSERT_TRUE(Import(notes));
  EXPECT_EQ(Open->Data.GetRecNo(), 4) << "the open base's current note stays";

  // The new note is 11 with stable number 11; the imported Tags 3, 5, 9 are
  // raised by it, and the next note made gets a number above all of them.
  auto all = test::NoteNumbers(Open->Data);
  ASSERT_EQ(all.size(), 14u);
  // Each triple is position, level and "Tag". Levels 1, 2, 1 become 2, 3, 2, and Tags 3, 5, 9
  // become 3+11=14, 5+11=16 and 9+11=20.
  EXPECT_EQ(std::vector<std::vector<int32_t>>(all.begin() + 10, all.end()),
            (std::vector<std::vector<int32_t>>{{11, 1, 11}, {12, 2, 14}, {13, 3, 16}, {14, 2, 20}}));
  EXPECT_EQ(MaxTag, 20);

  ASSERT_EQ(notes.Rows.size(), 4u);
  // Row 1 hangs under the new note (0), row 2 is one level deeper and hangs under row 1, and row 3
  // returns to level 2 and so to the new note.
  EXPECT_EQ(notes.Parents, (std::vector<int32_t>{-1, 0, 1, 0}));
  EXPECT_EQ(notes.Rows[0].Name, "import.vqx");
  EXPECT_TRUE(notes.Rows[0].Exp);
  EXPECT_EQ(notes.Rows[0].FName, "Verdana");
  EXPECT_EQ(notes.Rows[0].FColor, 0x123456);
  // The tree font settings carry no background colour, so the new note has none.
  EXPECT_EQ(notes.Rows[0].BColor, clNone);
  EXPECT_EQ(notes.Rows[2].Idx, 13);
  EXPECT_EQ(notes.Rows[2].Tag, 16);
  EXPECT_EQ(notes.Rows[2].BColor, 0x00FF00);
  EXPECT_EQ(notes.Rows[2].FStyle, 3);
  EXPECT_TRUE(notes.Rows[2].Exp);

  // The new note's record, and an imported note's document and flags.
  Open->Data.SetRecNo(11);
  EXPECT_EQ(plat::WideToUtf8(Open->Data.FieldByName("Name")->GetAsWideString()), "import.vqx");
  EXPECT_TRUE(Open->Data.FieldByName("Exp")->GetAsBoolean());
  EXPECT_DOUBLE_EQ(Open->Data.FieldByName("Time")->GetAsDateTime(), kNow);
  EXPECT_EQ(Open->Data.FieldByName("FSize")->GetAsInteger(), 9);
  EXPECT_EQ(datasettest::ReadBlob(Open->Data, "Data"), "");
  Open->Data.SetRecNo(13);
  // ReadBlob gives the bytes as a string while TextOf takes a byte vector, hence the copy before
  // the document's text is compared.
  const std::string body = datasettest::ReadBlob(Open->Data, "Data");
  EXPECT_EQ(test::TextOf(std::vector<uint8_t>(body.begin(), body.end())), u"imported 2");
  EXPECT_TRUE(Open->Data.FieldByName("Att")->GetAsBoolean());

  // The attachment of the imported note of Tag 5 belongs to its new number
  // 16 and stands after the open base's largest Idx; the icons likewise.
  EXPECT_EQ(Support(Open->Attach, "Data"), (std::vector<std::string>{"1/2:own attachment 1", "4/3:own attachment 4",
                                                                      "5/16:imported attachment"}));
  // The largest icon Idx is 1, so the imported 1 and 2 become 2 and 3.
  EXPECT_EQ(Support(Open->Icons, "Img"),
            (std::vector<std::string>{"1:own icon", "2:imported icon 1", "3:imported icon 2"}));
}

TEST_F(NoteBaseImport, AFileThatCannotBeImportedChangesNothing) {
  enum class TKind { Protected, Missing, NotABase, NoDataTable, OwnFile };
  const std::pair<TKind, const char*> cases[] = {{TKind::Protected, "protected"},
                                                 {TKind::Missing, "missing"},
                                                 {TKind::NotABase, "not a base"},
                                                 {TKind::NoDataTable, "no data table"},
                                                 {TKind::OwnFile, "own file"}};
  for (const auto& [kind, name] : cases) {
    // Clears the file of the case before. It runs while ImportFile still names the import path, so
    // the own-file case never removes the open base.
    std::filesystem::remove(ImportFile);
    switch (kind) {
      case TKind::Protected:
        MakeImported("secret");
        break;
      case TKind::Missing:
        break;
      case TKind::NotABase:
        std::ofstream(ImportFile, std::ios::binary) << std::string(9000, 'x');
        break;
      case TKind::NoDataTable:
        // A valid database without tables: it can be opened, and the refusal comes from the absent
        // "data".
        Database("Empty", ImportFile)->CreateDatabase();
        break;
      case TKind::OwnFile:
        ImportFile = OpenFile;
        break;
    }
    Open->Data.SetRecNo(3);
    TImportedNotes notes;
    EXPECT_FALSE(Import(notes)) << name;
    EXPECT_TRUE(notes.Rows.empty()) << name;
    EXPECT_EQ(Open->Data.GetRecordCount(), 10) << name;
    EXPECT_EQ(Open->Data.GetRecNo(), 3) << name;
    EXPECT_EQ(Open->Attach.GetRecordCount(), 2) << name;
    EXPECT_EQ(MaxTag, 10) << name;
    // Undoes the redirection of the own-file case. A case added after it would otherwise delete
    // the open base's file at the top of the loop.
    ImportFile = Dir / "import.vqx";
  }
}

TEST_F(NoteBaseImport, AnOlderLayoutGetsNewNumbersTheImportTimeAndNoColourOrFlags) {
  {
    test::TComponents c("Old", ImportFile);
    {
      // The file has to exist before c can open it, so a short-lived component creates it first.
      auto maker = Database("OldMaker", ImportFile);
      maker->CreateDatabase();
    }
    c.Database.Open();
    // The definitions are emptied so that the table holds exactly the fields added below.
    c.Data.GetAdvFieldDefs().Clear();
    TKDRAdvFieldDefs& f = c.Data.GetAdvFieldDefs();
    f.Add("Idx", aftInteger);
    f.Add("Level", aftInteger);
    f.Add("Pic", aftInteger);
    f.Add("Name", aftString, 100);
    f.Add("Exp", aftBoolean);
    f.Add("Data", aftBlob, 0, false, caBZIP, 7);
    f.Add("CP", aftInteger);
    f.Add("SP", aftInteger);
    c.Data.CreateTable();
    // The import opens "data" on "Primary" and refuses a base where it cannot, so even the old
    // layout needs this index.
    c.Data.AddIndex("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
    c.Data.Open();
    for (int32_t k = 1; k <= 2; ++k) {
      c.Data.Append();
      c.Data.FieldByName("Idx")->SetAsInteger(k);
      // Level k makes the second note a child of the first, giving levels 2 and 3 after the
      // import.
      c.Data.FieldByName("Level")->SetAsInteger(k);
      c.Data.FieldByName("Pic")->SetAsInteger(4);
      c.Data.FieldByName("Name")->SetAsString("old");
      c.Data.FieldByName("CP")->SetAsInteger(7);
      c.Data.Post();
    }
  }
  TImportedNotes notes;
  ASSERT_TRUE(Import(notes));
  auto all = test::NoteNumbers(Open->Data);
  // With no Tags to raise, numbers are counted on from the new note's 11: 12, then 13.
  EXPECT_EQ(std::vector<std::vector<int32_t>>(all.begin() + 10, all.end()),
            (std::vector<std::vector<int32_t>>{{11, 1, 11}, {12, 2, 12}, {13, 3, 13}}));
  EXPECT_EQ(MaxTag, 13);
  Open->Data.SetRecNo(13);
  EXPECT_DOUBLE_EQ(Open->Data.FieldByName("Time")->GetAsDateTime(), kNow);
  EXPECT_EQ(Open->Data.FieldByName("BColor")->GetAsInteger(), clNone);
  EXPECT_FALSE(Open->Data.FieldByName("Att")->GetAsBoolean());
  EXPECT_FALSE(Open->Data.FieldByName("Pwd")->GetAsBoolean());
  // "Pic" and "CP" exist in the old layout, so their values are carried over while the absent
  // fields above fall back to defaults.
  EXPECT_EQ(Open->Data.FieldByName("Pic")->GetAsInteger(), 4);
  EXPECT_EQ(Open->Data.FieldByName("CP")->GetAsInteger(), 7);
  EXPECT_EQ(plat::WideToUtf8(Open->Data.FieldByName("Name")->GetAsWideString()), "old");
  EXPECT_EQ(Open->Attach.GetRecordCount(), 2) << "no attachments come with it";
}

TEST_F(NoteBaseImport, ANoteWithoutAStableNumberGetsAFreeOneInsteadOfTheNewNotes) {
  MakeImported();
  {
    test::TComponents c("Maker", ImportFile);
    ASSERT_TRUE(OpenBaseTables(c.Base(), false).Opened);
    // Record 3 had Tag 9, so once it is 0 the largest imported number is 5.
    c.Data.SetRecNo(3);
    EditAndPost(c.Data, [](TKDRTable& T) { T.FieldByName("Tag")->SetAsInteger(0); });
  }
  TImportedNotes notes;
  ASSERT_TRUE(Import(notes));
  auto all = test::NoteNumbers(Open->Data);
  // Tag 0 + 11 would be the new note's own number.
  EXPECT_EQ(std::vector<std::vector<int32_t>>(all.begin() + 10, all.end()),
            (std::vector<std::vector<int32_t>>{{11, 1, 11}, {12, 2, 14}, {13, 3, 16}, {14, 2, 17}}));
  EXPECT_EQ(MaxTag, 17);
}

TEST_F(NoteBaseImport, AnOpenBaseWithoutAttachOrIconsGetsThoseTables) {
  MakeImported();
  // Both tables are closed before they are deleted, as an open table cannot be dropped from under
  // its component.
  Open->Attach.Close();
  Open->Icons.Close();
  Open->Attach.DeleteTable();
  Open->Icons.DeleteTable();
  TImportedNotes notes;
  ASSERT_TRUE(Import(notes));
  ASSERT_TRUE(Open->Attach.GetActive());
  // With no attachments to stand after, Idx starts at 1, while the owner is still raised from 5 to
  // 16.
  EXPECT_EQ(Support(Open->Attach, "Data"), (std::vector<std::string>{"1/16:imported attachment"}));
  EXPECT_EQ(Support(Open->Icons, "Img"), (std::vector<std::string>{"1:imported icon 1", "2:imported icon 2"}));
}

}  // namespace
}  // namespace qbx
