// Tests of the tree's reads through the table component on a note base:
// the tree of ten thousand notes loaded from "data", the base state from
// "config", and a note found by its stable number with the table back on
// its record; the note switch's records on a base made by CreateBaseFile,
// read back by another process, writes refused for another note's record
// and the cursor back on its record after every excursion.
#include "app/notebase/NoteBaseTables.h"

#include <gtest/gtest.h>

#include <QTextCursor>

#include "app/editing/NoteEditor.h"
#include "app/notebase/NoteBaseTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRTable.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"

namespace qbx {
namespace {

namespace dst = kdr::datasettest;

struct NoteBaseTables : dst::TNoteBaseFixture {
  std::unique_ptr<kdr::TKDRTable> Open(const std::string& Name, const std::string& Index = "") {
    auto t = std::make_unique<kdr::TKDRTable>();
    t->SetDatabaseName("Notes");
    t->SetTableName(Name);
    // An empty Index leaves the index name unset, as for "config", whose table is created here
    // without indexes.
    if (!Index.empty()) t->SetIndexName(Index);
    t->Open();
    return t;
  }
};

TEST_F(NoteBaseTables, TheTreeLoadsFromData) {
  constexpr int32_t n = 10'000;
  MakeNotes(n);
  auto data = Open("data", "Primary");
  TNoteTreeModel tree = LoadNoteTree(DataTableRows(*data), TNoteItemStyle{});

  // The same levels loaded from memory give the same tree.
  std::vector<TNoteRow> rows;
  // Only the number, level and tag are filled in, because the comparison below uses just the
  // structure of the expected tree.
  for (int32_t k = 1; k <= n; ++k) {
    TNoteRow r;
    r.Idx = k;
    r.Level = dst::NoteLevel(k);
    r.Tag = k;
    rows.push_back(r);
  }
  size_t next = 0;
  TNoteTreeModel expected = LoadNoteTree(
      [&](TNoteRow& Row) {
        if (next >= rows.size()) return false;
        Row = rows[next++];
        return true;
      },
      TNoteItemStyle{});
  // One item more than there are notes: index 0 is not a note, so 10,000 notes give 10,001 items
  // and the loop below starts at 1.
  ASSERT_EQ(tree.Items.size(), static_cast<size_t>(n) + 1);
  EXPECT_EQ(tree.LargestTag, n);
  for (size_t i = 1; i < tree.Items.size(); ++i) {
    // ASSERT stops at the first wrong item; a single misplaced parent could otherwise report
    // thousands of failures.
    ASSERT_EQ(tree.Items[i].Position, static_cast<int32_t>(i));
    ASSERT_EQ(tree.Items[i].Parent, expected.Items[i].Parent) << i;
    ASSERT_EQ(tree.Items[i].Level, expected.Items[i].Level) << i;
    ASSERT_EQ(tree.Items[i].Tag, static_cast<int32_t>(i));
  }
  const TNoteItemStyle& s = tree.Items[123].Style;
  EXPECT_EQ(s.Caption, "Note 123");
  EXPECT_EQ(s.FontStyle, static_cast<uint32_t>(dst::NoteStyle(123)));
  EXPECT_EQ(s.CellBackColor, clNone);
  EXPECT_FALSE(s.UseBackColor);
  EXPECT_FALSE(s.Expanded);
}

TEST_F(NoteBaseTables, TheBaseStateIsRead) {
  Database->Open();
  kdr::TKDRFieldDefs fields;
  // The order of these definitions fixes the field numbers 0, 1 and 2 used by the cursor below.
  kdr::localtest::AddFieldDef(fields, "RecNo", kdr::aftInteger);
  kdr::localtest::AddFieldDef(fields, "Splitter", kdr::aftInteger);
  kdr::localtest::AddFieldDef(fields, "ReadOnly", kdr::aftBoolean);
  kdr::TKDRIndexDefs none;
  dst::CreateTable(Database->GetHandle(), "config", fields, none);
  {
    // The inner scope destroys this table component before the cursor inserts the record.
    auto empty = Open("config");
    TBaseState s = ReadBaseState(*empty);
    EXPECT_EQ(s.RecNo, 0);
    EXPECT_FALSE(s.ReadOnly);
  }
  {
    kdr::localtest::TTableCursor cursor(Database->GetHandle(), "config");
    cursor.Open();
    cursor.NewRecord();
    cursor.SetInt(0, 42);
    cursor.SetInt(1, 250);
    // The boolean goes in as a raw 16-bit value, since SetFieldData is given a pointer to the
    // bytes.
    const int16_t yes = 1;
    cursor.SetFieldData(2, &yes, cursor.FCurrentRecordBuffer);
    ASSERT_TRUE(cursor.Post(true));
  }
  auto config = Open("config");
  TBaseState s = ReadBaseState(*config);
  EXPECT_EQ(s.RecNo, 42);
  EXPECT_EQ(s.Splitter, 250);
  EXPECT_TRUE(s.ReadOnly);
}

TEST_F(NoteBaseTables, ANoteIsFoundByItsStableNumber) {
  MakeNotes(500);
  auto data = Open("data", "Primary");
  // Starts away from the searched note, so a cursor left on 321 would be noticed.
  data->SetRecNo(17);
  EXPECT_EQ(FindTagPosition(*data, 321), 321);
  EXPECT_EQ(data->GetRecNo(), 17);
  // 0 is turned away before any search, 501 is one past the largest tag and -3 belongs to no note;
  // the last two go through a failed Locate.
  for (int32_t tag : {0, 501, -3}) {
    EXPECT_EQ(FindTagPosition(*data, tag), 0) << tag;
    EXPECT_EQ(data->GetRecNo(), 17) << tag;
  }
}

// A base made as New makes it, with three notes: Tag 100 + position, the
// second one below the first.
struct NoteRecordsOnABase : kdr::maintest::TEngineFixture {
  void SetUp() override {
    kdr::maintest::TEngineFixture::SetUp();
    Base = std::make_unique<test::TComponents>("Quillbox", FileName);
    CreateBaseFile(Base->Base(), FileName);
    const char16_t* texts[] = {u"first note", u"second note", u"third note"};
    for (int32_t k = 1; k <= 3; ++k) test::AddNote(Base->Data, k, k == 2 ? 2 : 1, 100 + k, texts[k - 1]);
    // Made last because it is built from the components of Base, which it does not own.
    Records = std::make_unique<TTableNoteRecords>(Base->Base());
  }
  void TearDown() override {
    // Released before Base, whose components it uses.
    Records.reset();
    Base.reset();
    kdr::maintest::TEngineFixture::TearDown();
  }

  // Dir belongs to the base class, which is constructed first, so it can be used in this
  // initializer.
  std::string FileName = Dir / "notes.vqx";
  std::unique_ptr<test::TComponents> Base;
  std::unique_ptr<TTableNoteRecords> Records;
};

TEST_F(NoteRecordsOnABase, EditedNotesAreReadBackByAnotherProcess) {
  // Qt widgets need an application object, so this comes before the editor is made.
  test::App();
  TNoteEditor editor;
  editor.resize(300, 200);
  bool readOnly = false;
  std::vector<int> messages;
  TNoteSwitchHooks hooks;
  hooks.ReadOnlyMode = [&] { return readOnly; };
  hooks.EnterReadOnlyMode = [&] { readOnly = true; };
  hooks.ShowInfoMsg = [&](int N) { messages.push_back(N); };
  TNoteSwitch sw(editor, hooks);
  sw.SetRecords(Records.get());

  const auto type = [&](const char* Text) {
    // textCursor() returns a copy: inserting through it changes the document, but the editor's own
    // caret follows only after setTextCursor.
    QTextCursor c = editor.textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(Text);
    editor.setTextCursor(c);
  };
  ASSERT_TRUE(sw.SelectionChange(1));
  EXPECT_EQ(editor.toPlainText(), "first note");
  type(", edited");
  // Taken after typing and before the switch to note 2, which stores the caret and loads other
  // text.
  const int32_t caret = editor.CaretPosition();
  // Leaving the unedited second note stores its caret only.
  ASSERT_TRUE(sw.SelectionChange(2));
  EXPECT_EQ(editor.toPlainText(), "second note");
  ASSERT_TRUE(sw.SelectionChange(3));
  type(" too");
  // No further selection follows note 3, so its edit has to be stored by an explicit release.
  ASSERT_TRUE(sw.ReleaseCurrentNote());
  ASSERT_TRUE(sw.SaveBaseState(180));
  Base->Database.FlushBuffers();
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(readOnly);
  // Both are destroyed before the child starts, so it reads what reached the file through
  // components of its own.
  Records.reset();
  Base.reset();

  const pid_t pid = kdr::twoprocess::StartChild([&] {
    test::TComponents c("Reader", FileName);
    c.Database.Open();
    c.Data.SetIndexName("Primary");
    c.Data.SetReadOnly(true);
    c.Data.Open();
    c.Config.Open();
    TTableNoteRecords records(c.Base());
    const TNoteRecords::TNote first = records.ReadNote(1);
    EXPECT_EQ(first.Tag, 101);
    EXPECT_EQ(test::TextOf(first.Data), u"first note, edited");
    EXPECT_EQ(first.CP, caret);
    EXPECT_EQ(test::TextOf(records.ReadNote(2).Data), u"second note");
    // Compares bytes, which is stricter than the text check above: a body saved again could hold
    // the same text in a different encoding.
    EXPECT_EQ(records.ReadNote(2).Data, test::Stream(u"second note")) << "an unedited body is not rewritten";
    EXPECT_EQ(test::TextOf(records.ReadNote(3).Data), u"third note too");
    const TBaseState state = ReadBaseState(c.Config);
    // Note 3 was the last one selected, and 180 is the splitter value passed to SaveBaseState.
    EXPECT_EQ(state.RecNo, 3);
    EXPECT_EQ(state.Splitter, 180);
  });
  kdr::twoprocess::FinishPartner(pid);
}

TEST_F(NoteRecordsOnABase, AWriteForAnotherNotesRecordIsRefusedAndTheCursorReturns) {
  kdr::TKDRTable& data = Base->Data;
  const std::vector<uint8_t> before = Records->ReadNote(2).Data;
  // ReadNote left the table on note 2, so the cursor is set again; 3 differs from every position
  // the cases try.
  data.SetRecNo(3);
  struct Case {
    const char* Name;
    std::function<void()> Write;
  };
  const Case cases[] = {
      {"caret, wrong tag", [&] { Records->WriteCaret(2, 101, 5, 5); }},
      {"data, wrong tag", [&] { Records->WriteData(2, 103, test::Stream(u"lost")); }},
      {"expanded, wrong tag", [&] { Records->WriteExpanded(2, 0, true); }},
      {"past the last note", [&] { Records->WriteData(4, 104, test::Stream(u"lost")); }},
      {"before the first note", [&] { Records->WriteCaret(0, 101, 1, 1); }},
  };
  // Position 2 carries tag 102, so 101, 103 and 0 fail the tag check, while positions 4 and 0 fail
  // the range check.
  for (const Case& c : cases) {
    EXPECT_ANY_THROW(c.Write()) << c.Name;
    EXPECT_EQ(data.GetRecNo(), 3) << c.Name;
    // Browse state shows that no edit was left open behind the exception.
    EXPECT_EQ(data.GetState(), plat::TDataSetState::dsBrowse) << c.Name;
  }
  const TNoteRecords::TNote second = Records->ReadNote(2);
  EXPECT_EQ(second.Data, before);
  // The refused caret write carried 5, so 0 shows that nothing of it was stored.
  EXPECT_EQ(second.CP, 0);

  // A write for the right note goes to its record and returns too.
  data.SetRecNo(3);
  Records->WriteCaret(2, 102, 7, 40);
  Records->WriteExpanded(1, 101, true);
  EXPECT_EQ(data.GetRecNo(), 3);
  // Tag 102 sits at position 2; the search moves there and back, which the next line confirms.
  EXPECT_EQ(Records->FindTag(102), 2);
  EXPECT_EQ(data.GetRecNo(), 3);
  data.SetRecNo(2);
  EXPECT_EQ(data.FieldByName("CP")->GetAsInteger(), 7);
  EXPECT_EQ(data.FieldByName("SP")->GetAsInteger(), 40);
  data.SetRecNo(1);
  EXPECT_TRUE(data.FieldByName("Exp")->GetAsBoolean());
}

TEST_F(NoteRecordsOnABase, AVanishedFileIsSeen) {
  EXPECT_TRUE(Records->BaseFileExists());
  // The components are closed before the file is removed.
  Records.reset();
  Base.reset();
  std::filesystem::remove(FileName);
  // The database is never opened here, since BaseFileExists needs only its file name.
  test::TComponents c("Gone", FileName);
  EXPECT_FALSE(TTableNoteRecords(c.Base()).BaseFileExists());
}

}  // namespace
}  // namespace qbx
