// Tests of the templates folder and of inserting a template file.
#include "app/shell/Templates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteStream.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

using test::TAppFirst;

namespace fs = std::filesystem;

// Runs the template functions on real files in a test directory. The fixture starts with a note
// holding "[]" and the caret between the brackets, so an expected text such as "[Dear]" shows both
// what was inserted and that its surroundings stayed. Its Insert helper writes the given bytes
// with WriteFile and passes the path to InsertTemplateFile, which puts reading and the choice by
// extension under test as well.
void WriteFile(const fs::path& File, const std::string& Bytes) {
  fs::create_directories(File.parent_path());
  std::ofstream(File, std::ios::binary) << Bytes;
}

TEST(Templates, TheProgramsFolderServesWhenItExistsElseTheDocumentsOne) {
  test::TTestDir dir;
  const std::string prog = dir.Sub("prog"), docs = dir.Sub("docs");
  const std::string inDocs = (fs::path(docs) / "Vorn Quillbox" / "Templates" / "").string();
  // Asked before the program's folder has "Templates"; making that folder below turns the answer
  // round.
  EXPECT_EQ(TemplatesFolder(prog, docs), inDocs);
  fs::create_directories(fs::path(prog) / "Templates");
  EXPECT_EQ(TemplatesFolder(prog, docs), (fs::path(prog) / "Templates" / "").string());
  // Saving goes by the mode, not by what exists.
  EXPECT_EQ(SaveTemplateFolder(false, prog, docs), inDocs);
  EXPECT_EQ(SaveTemplateFolder(true, prog, docs), (fs::path(prog) / "Templates" / "").string());
}

TEST(Templates, EveryFileOfTheFolderIsListedByName) {
  test::TTestDir dir;
  const fs::path folder = dir.Sub("t");
  // The names are written out of order, so creation order cannot pass for sorting. "c.doc" shows
  // that kinds which insert nothing are listed too, and "sub" that folders are not.
  for (const char* name : {"b.txt", "a.rvf", "c.doc"}) WriteFile(folder / name, "x");
  fs::create_directories(folder / "sub");
  const QStringList files = TemplateFiles(folder.string());
  // An ASSERT, because the lines below index three entries.
  ASSERT_EQ(files.size(), 3);
  EXPECT_TRUE(files[0].endsWith("/a.rvf"));
  EXPECT_TRUE(files[1].endsWith("/b.txt"));
  EXPECT_TRUE(files[2].endsWith("/c.doc"));
  EXPECT_TRUE(TemplateFiles(dir.Sub("none")).isEmpty());
}

class TemplateInsertTest : public ::testing::Test {
protected:
  void SetUp() override {
    Editor.LoadDocument(DefaultNoteDocument(TEditorDefaults{}));
    Editor.setPlainText("[]");
    Editor.SetCaretPosition(1);
  }
  TTemplateResult Insert(const std::string& Name, const std::string& Bytes) {
    const fs::path file = fs::path(Dir.Sub("t")) / Name;
    WriteFile(file, Bytes);
    return InsertTemplateFile(Editor, file.string(), TEditorDefaults{});
  }
  TAppFirst FApp;  // before any widget
  test::TTestDir Dir;
  TNoteEditor Editor;
};

TEST_F(TemplateInsertTest, TextTemplatesAreReadInTheAnsiCodePage) {
  // The upper-case extension checks the lower-casing. The space after \xE9 also ends the hex
  // escape, which would otherwise take in following hex digits.
  EXPECT_EQ(Insert("Letter.TXT", "caf\xE9 \x80"), TTemplateResult::Inserted);
  EXPECT_EQ(Editor.toPlainText(), QString::fromUtf8("[café €]"));
}

TEST_F(TemplateInsertTest, NoteStreamTemplatesInsertTheirDocument) {
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  TNoteItem run;
  run.Text = u"Dear";
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items = {run};
  const std::vector<uint8_t> stream = WriteNoteStream(doc);
  EXPECT_EQ(Insert("Greeting.rvf", std::string(stream.begin(), stream.end())), TTemplateResult::Inserted);
  // No line break appears, so a single-paragraph template joins the line at the caret.
  EXPECT_EQ(Editor.toPlainText(), "[Dear]");
}

TEST_F(TemplateInsertTest, DamagedOrEmptyStreamsFailAndOtherKindsInsertNothing) {
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  std::vector<uint8_t> stream = WriteNoteStream(doc);
  // The XOR flips four bits, so the last byte differs whatever it was, while the length stays the
  // same.
  stream.back() ^= 0x55;
  EXPECT_EQ(Insert("bad.rvf", std::string(stream.begin(), stream.end())), TTemplateResult::Failed);
  EXPECT_EQ(Insert("empty.rvf", ""), TTemplateResult::Failed);
  EXPECT_EQ(Insert("plain.rvf", "just text"), TTemplateResult::Failed);
  EXPECT_EQ(Insert("notes.doc", "x"), TTemplateResult::Ignored);
  // This file was never written: the read error has to come back as a result, not as an exception.
  EXPECT_EQ(InsertTemplateFile(Editor, Dir.Sub("t") + "/gone.txt", TEditorDefaults{}), TTemplateResult::Failed);
  // All the calls above share one editor, so this one check shows that none of them changed the
  // note.
  EXPECT_EQ(Editor.toPlainText(), "[]");
}

TEST_F(TemplateInsertTest, RtfTemplatesInsertTheirDocumentAndNoRtfFails) {
  EXPECT_EQ(Insert("Memo.RTF", "{\\rtf1 To: {\\b all}}"), TTemplateResult::Inserted);
  EXPECT_EQ(Editor.toPlainText(), "[To: all]");
  const TNoteDocument doc = Editor.SaveDocument(false);
  // Stays false when no item holds exactly "all", so a run merged with its neighbour fails the
  // test as well as a lost style.
  bool bold = false;
  for (const TNoteItem& i : std::get<TNoteParagraph>(doc.Blocks.at(0).Value).Items)
    if (i.Text == u"all") bold = doc.Styles.TextStyles.at(static_cast<size_t>(i.StyleNo)).FontStyle & fsBold;
  EXPECT_TRUE(bold);
  Editor.setPlainText("[]");
  EXPECT_EQ(Insert("bad.rtf", "no rtf here"), TTemplateResult::Failed);
  EXPECT_EQ(Insert("empty.rtf", ""), TTemplateResult::Failed);
  EXPECT_EQ(Editor.toPlainText(), "[]");
}

}  // namespace
}  // namespace qbx
