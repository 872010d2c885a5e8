// Tests of the note base behind the main window (offscreen): a base made by
// New opens with its tree and the note that was current, an edited note and
// the current position are stored through the window's calls and found by
// the next opening, and a file that is no base opens nothing; a note that
// cannot be stored is asked about after the switch and settled before Exit,
// a vanished base offers its unsaved text, and a styled note's style numbers
// come back from the base in another process.
#include "app/notebase/NoteBaseSession.h"

#include <gtest/gtest.h>

#include <set>

#include <QComboBox>
#include <QCoreApplication>
#include <QTextCursor>
#include <QTreeWidget>

#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteFormatting.h"
#include "app/editing/NoteStream.h"
#include "app/notebase/NoteBaseTestUtil.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/ShellTestUtil.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/tables/KDRTwoProcessTestUtil.h"

namespace qbx {
namespace {

struct NoteBaseSessionTest : kdr::maintest::TEngineFixture {
  void SetUp() override {
    kdr::maintest::TEngineFixture::SetUp();
    test::TComponents c("Maker", FileName);
    CreateBaseFile(c.Base(), FileName);
    test::AddNote(c.Data, 1, 1, 11, u"first note");
    test::AddNote(c.Data, 2, 2, 12, u"second note");
    test::AddNote(c.Data, 3, 1, 13, u"third note");
  }

  std::unique_ptr<TNoteBaseSession> Session() {
    TNoteBaseSessionHooks h;
    h.ShowInfoMsg = [this](int N) { Messages.push_back(N); };
    h.TreeWidth = [] { return 222; };
    h.SetTreeWidth = [this](int32_t W) { TreeWidth = W; };
    h.AskUnsaved = [this] {
      AskedWhileOn.push_back(Tree.currentItem() ? PositionOf(*Tree.currentItem()) : -1);
      return Choice;
    };
    h.SaveUnsavedText = [this](const QString& Text) {
      Offered.push_back(Text.toStdString());
      return FileWritten;
    };
    return std::make_unique<TNoteBaseSession>(Tree, Editor, h);
  }
  void Select(int32_t Position) { Tree.setCurrentItem(ItemAtListIndex(Tree, Position)); }
  void Type(const char* Text) {
    QTextCursor c = Editor.textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(Text);
    Editor.setTextCursor(c);
  }

  // Gives record Position of the open base another "Tag" behind the
  // session's back, so that every write for its note is refused.
  static void RetagRecord(TNoteBaseSession& S, int32_t Position) {
    kdr::TKDRTable& data = *S.Components().Data;
    const int32_t at = data.GetRecNo();
    data.SetRecNo(Position);
    data.Edit();
    data.FieldByName("Tag")->SetAsInteger(999);
    data.Post();
    data.SetRecNo(at);
  }
  static void RunQueued() { QCoreApplication::processEvents(); }

  std::string FileName = Dir / "notes.vqx";
  int App = (test::App(), 0);  // before the widgets
  QTreeWidget Tree;
  TNoteEditor Editor;
  std::vector<int> Messages;
  int32_t TreeWidth = 0;
  TUnsavedChoice Choice = TUnsavedChoice::Stay;
  bool FileWritten = true;
  std::vector<int32_t> AskedWhileOn;
  std::vector<std::string> Offered;
};

TEST_F(NoteBaseSessionTest, EditsAndTheCurrentNoteAreFoundByTheNextOpening) {
  {
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, false, false));
    EXPECT_TRUE(s->IsOpen());
    EXPECT_EQ(s->FileName(), FileName);
    ASSERT_NE(ItemAtListIndex(Tree, 3), nullptr);
    EXPECT_EQ(ItemAtListIndex(Tree, 4), nullptr);
    EXPECT_EQ(ItemAtListIndex(Tree, 0)->text(0), "notes");
    EXPECT_EQ(ItemAtListIndex(Tree, 2)->parent(), ItemAtListIndex(Tree, 1));
    Select(1);
    EXPECT_EQ(Editor.toPlainText(), "first note");
    Type(", edited");
    Select(3);
    EXPECT_EQ(Editor.toPlainText(), "third note");
    Type(" too");
    EXPECT_FALSE(s->HasUnsavedNote());
    // The exit steps.
    s->SaveCurrentNote();
    s->SaveBaseState();
    s->CloseBase();
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(Tree.topLevelItemCount(), 0);
  }
  EXPECT_TRUE(Messages.empty());

  auto s = Session();
  ASSERT_TRUE(s->OpenBase(FileName, false, false));
  EXPECT_EQ(s->Switch().CurrentPosition(), 3);
  EXPECT_EQ(Editor.toPlainText(), "third note too");
  EXPECT_EQ(TreeWidth, 222);
  Select(1);
  EXPECT_EQ(Editor.toPlainText(), "first note, edited");
  Select(2);
  EXPECT_EQ(Editor.toPlainText(), "second note");
}

TEST_F(NoteBaseSessionTest, ReadOnlyOpeningWritesNothing) {
  const std::vector<uint8_t> before = kdr::testutil::ReadFileBytes(FileName);
  {
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, true, false));
    EXPECT_TRUE(s->IsReadOnly());
    Select(1);
    Type(" changed");
    Select(2);
    s->SaveCurrentNote();
    s->SaveBaseState();
    s->CloseBase();
  }
  EXPECT_EQ(kdr::testutil::ReadFileBytes(FileName), before);
}

TEST_F(NoteBaseSessionTest, AFileThatIsNoBaseOpensNothing) {
  const std::string other = Dir / "other.vqx";
  const std::vector<uint8_t> junk(8192, 0x5a);
  kdr::testutil::WriteFileBytes(other, junk);
  auto s = Session();
  EXPECT_FALSE(s->OpenBase(other, false, false));
  EXPECT_FALSE(s->IsOpen());
  EXPECT_EQ(Messages, std::vector<int>{6});
  EXPECT_EQ(kdr::testutil::ReadFileBytes(other), junk);
  // The base opens afterwards with the same components.
  EXPECT_TRUE(s->OpenBase(FileName, false, false));
}

// A note whose save fails stays current; leaving it again retries, the
// question about it comes once that switch is over, and unless the user
// stays the tree moves on.
TEST_F(NoteBaseSessionTest, LeavingANoteThatCannotBeStoredAsksAfterTheSwitch) {
  struct TCase {
    const char* Name;
    TUnsavedChoice Choice;
    bool FileWritten;
    int32_t EndsOn;
    size_t Offers;
  };
  const TCase kCases[] = {
      {"stay", TUnsavedChoice::Stay, true, 1, 0},
      {"discard", TUnsavedChoice::Discard, true, 2, 0},
      {"save to a file", TUnsavedChoice::SaveToFile, true, 2, 1},
      {"file dialog cancelled", TUnsavedChoice::SaveToFile, false, 1, 1},
  };
  for (const TCase& c : kCases) {
    std::filesystem::remove(FileName);
    test::CreateTwoNoteBase(FileName);
    Messages.clear();
    AskedWhileOn.clear();
    Offered.clear();
    Choice = c.Choice;
    FileWritten = c.FileWritten;
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, false, false)) << c.Name;
    Select(1);
    Type(" typed");
    RetagRecord(*s, 1);
    Select(2);
    // Refused: message 10, read-only, the note and its text stay, nothing asked yet.
    EXPECT_EQ(Messages, std::vector<int>{10}) << c.Name;
    EXPECT_TRUE(s->IsReadOnly()) << c.Name;
    EXPECT_EQ(PositionOf(*Tree.currentItem()), 1) << c.Name;
    EXPECT_EQ(Editor.toPlainText(), "first note typed") << c.Name;
    // Leaving it again retries; the question waits for the end of the switch.
    Select(2);
    EXPECT_EQ(PositionOf(*Tree.currentItem()), 1) << c.Name;
    EXPECT_TRUE(AskedWhileOn.empty()) << c.Name;
    RunQueued();
    EXPECT_EQ(AskedWhileOn, std::vector<int32_t>{1}) << c.Name;
    EXPECT_EQ(Offered.size(), c.Offers) << c.Name;
    if (c.Offers) {
      EXPECT_EQ(Offered[0], "first note typed") << c.Name;
    }
    EXPECT_EQ(PositionOf(*Tree.currentItem()), c.EndsOn) << c.Name;
    EXPECT_EQ(s->Switch().CurrentPosition(), c.EndsOn) << c.Name;
    EXPECT_EQ(Editor.toPlainText(), c.EndsOn == 1 ? "first note typed" : "second note") << c.Name;
    EXPECT_EQ(s->HasUnsavedNote(), c.EndsOn == 1) << c.Name;
    s->CloseBase();
  }
}

// The base file deleted under an edited note, found by the save before
// Exit: message 14, the text offered as a file at once, the base closed.
// (The deleted file would still take the writes, so they would count as
// saved and be lost with it.)
TEST_F(NoteBaseSessionTest, AVanishedBaseOffersTheUnsavedTextBeforeExit) {
  struct TCase {
    bool FileWritten;
    bool Raises;
  };
  for (const TCase& c : {TCase{true, false}, TCase{false, true}}) {
    {
      test::TComponents fresh("Maker", FileName);
      CreateBaseFile(fresh.Base(), FileName);
      test::AddNote(fresh.Data, 1, 1, 11, u"first note");
    }
    Messages.clear();
    Offered.clear();
    FileWritten = c.FileWritten;
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, false, false));
    Select(1);
    Type(" unsaved");
    std::filesystem::remove(FileName);
    if (c.Raises) {
      EXPECT_ANY_THROW(s->SaveCurrentNote());
    } else {
      EXPECT_NO_THROW(s->SaveCurrentNote());
    }
    EXPECT_EQ(Messages, std::vector<int>{14});
    EXPECT_EQ(Offered, std::vector<std::string>{"first note unsaved"});
    EXPECT_FALSE(s->IsOpen());
    EXPECT_FALSE(std::filesystem::exists(FileName)) << "nothing is written back";
    // The later steps find nothing to do.
    s->SaveBaseState();
    s->CloseBase();
  }
}

// Ctrl+S stores the note and the base state at once; a read-only base
// saves nothing, and a vanished base file is reported instead of written.
TEST_F(NoteBaseSessionTest, TheSaveCommandStoresTheNoteAndTheState) {
  {
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, false, false));
    Select(2);
    Type(" saved by Ctrl+S");
    EXPECT_TRUE(s->SaveCommand());
    EXPECT_FALSE(Editor.Modified());
    // Closed without the exit steps: what Ctrl+S wrote is all there is.
    s->CloseBase();
  }
  {
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, true, false));
    EXPECT_EQ(s->Switch().CurrentPosition(), 2);
    EXPECT_EQ(Editor.toPlainText(), "second note saved by Ctrl+S");
    EXPECT_FALSE(s->SaveCommand()) << "read-only";
    s->CloseBase();
  }
  auto s = Session();
  ASSERT_TRUE(s->OpenBase(FileName, false, false));
  Type(" and more");
  std::filesystem::remove(FileName);
  EXPECT_FALSE(s->SaveCommand());
  EXPECT_EQ(Messages, std::vector<int>{14});
  EXPECT_EQ(Offered, std::vector<std::string>{"second note saved by Ctrl+S and more"});
  EXPECT_FALSE(s->IsOpen());
}

// Expanding and collapsing a note in the tree stores "Exp" for the next
// opening; the top item stays open, and a read-only base stores nothing.
TEST_F(NoteBaseSessionTest, ExpandedBranchesComeBackAtTheNextOpening) {
  auto expandedAfterReopening = [&] {
    auto s = Session();
    EXPECT_TRUE(s->OpenBase(FileName, false, false));
    return ItemAtListIndex(Tree, 1)->isExpanded();
  };
  {
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, false, false));
    ASSERT_FALSE(ItemAtListIndex(Tree, 1)->isExpanded());
    ItemAtListIndex(Tree, 1)->setExpanded(true);
    ItemAtListIndex(Tree, 0)->setExpanded(false);
    EXPECT_TRUE(ItemAtListIndex(Tree, 0)->isExpanded()) << "the top item stays open";
  }
  EXPECT_TRUE(expandedAfterReopening());
  {
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, false, false));
    ASSERT_TRUE(ItemAtListIndex(Tree, 1)->isExpanded());
    ItemAtListIndex(Tree, 1)->setExpanded(false);
  }
  EXPECT_FALSE(expandedAfterReopening());
  {
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, true, false));
    ItemAtListIndex(Tree, 1)->setExpanded(true);
  }
  EXPECT_FALSE(expandedAfterReopening()) << "read-only";
}

// Exit asks the link: a retry first, then the text to a file or given up.
TEST_F(NoteBaseSessionTest, AnUnsavedNoteIsSettledBeforeExit) {
  auto s = Session();
  ASSERT_TRUE(s->OpenBase(FileName, false, false));
  Select(1);
  EXPECT_TRUE(s->RetryUnsavedNote()) << "nothing unsaved";
  Type(" typed");
  RetagRecord(*s, 1);
  EXPECT_ANY_THROW(s->SaveCurrentNote());
  ASSERT_TRUE(s->HasUnsavedNote());
  EXPECT_FALSE(s->RetryUnsavedNote());
  FileWritten = false;
  EXPECT_FALSE(s->ResolveUnsavedNote(true));
  EXPECT_TRUE(s->HasUnsavedNote());
  FileWritten = true;
  EXPECT_TRUE(s->ResolveUnsavedNote(true));
  EXPECT_EQ(Offered, (std::vector<std::string>{"first note typed", "first note typed"}));
  EXPECT_FALSE(s->HasUnsavedNote());
  // The exit steps now go through.
  s->SaveCurrentNote();
  s->CloseBase();
  RunQueued();
  EXPECT_TRUE(AskedWhileOn.empty());
}

// The base file deleted while a note has unsaved changes: message 14, the
// base closes, and the text is offered as a file once the switch is over.
TEST_F(NoteBaseSessionTest, AVanishedBaseOffersTheUnsavedTextAfterTheSwitch) {
  auto s = Session();
  ASSERT_TRUE(s->OpenBase(FileName, false, false));
  Select(1);
  Type(" unsaved");
  std::filesystem::remove(FileName);
  Select(2);
  EXPECT_EQ(Messages, std::vector<int>{14});
  EXPECT_FALSE(s->IsOpen());
  EXPECT_EQ(Tree.topLevelItemCount(), 0);
  EXPECT_TRUE(Offered.empty());
  RunQueued();
  EXPECT_EQ(Offered, std::vector<std::string>{"first note unsaved"});
}

// A note styled Header 1, Normal and Warning keeps its style numbers through
// the note switch's save into the base: another process reads the numbers
// and the three styles (unused ones dropped), and the next opening's style
// list shows the style at the caret.
TEST_F(NoteBaseSessionTest, StyleNumbersOfANoteComeBackFromTheBase) {
  TFormatSettings settings;
  settings.EditorFontName = "DejaVu Sans";
  settings.EditorFontSize = 10;
  for (int i = 0; i < 10; ++i)
    settings.UserStyles[static_cast<size_t>(i)] = TUserStyle{"Style", "-", 30 + i, 0, clNone, 0};
  settings.UserStyles[0] = TUserStyle{"Normal", "-", 10, 0, clNone, 0};
  settings.UserStyles[1] = TUserStyle{"Header 1", "DejaVu Serif", 14, 0x915F36, clNone, fsBold};
  settings.UserStyles[9] = TUserStyle{"Warning", "-", 10, 0x0000FF, 0x00FFFF, fsBold};
  QWidget host;
  TFormatControls controls(Editor, &host);
  controls.Settings = settings;
  controls.FillStyles();
  auto select = [&](int From, int To) {
    QTextCursor c(Editor.document());
    c.setPosition(From);
    c.setPosition(To, QTextCursor::KeepAnchor);
    Editor.setTextCursor(c);
  };
  {
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, false, false));
    Select(1);
    Editor.selectAll();
    Editor.textCursor().insertText("Title");
    Type("\nBody\nCareful");
    const std::pair<std::pair<int, int>, int> styled[] = {{{0, 5}, 2}, {{6, 10}, 1}, {{11, 18}, 3}, {{11, 18}, 10}};
    for (auto [range, index] : styled) {
      select(range.first, range.second);
      controls.StylesCombo()->setCurrentIndex(index);
    }
    Select(2);  // the switch saves the note
    s->SaveBaseState();
    s->CloseBase();
  }
  const pid_t pid = kdr::twoprocess::StartChild([&] {
    test::TComponents c("Reader", FileName);
    ASSERT_TRUE(OpenBaseTables(c.Base(), true).Opened);
    const TNoteDocument doc = ReadNoteStream(TTableNoteRecords(c.Base()).ReadNote(1).Data, TEditorDefaults{});
    ASSERT_EQ(doc.Blocks.size(), 3u);
    const int32_t want[] = {2, 1, 10};
    std::set<int32_t> used;
    for (size_t i = 0; i < 3; ++i) {
      const auto& p = std::get<TNoteParagraph>(doc.Blocks[i].Value);
      ASSERT_EQ(p.Items.size(), 1u) << i;
      const int32_t no = p.Items[0].StyleNo;
      used.insert(no);
      const TTextStyle& t = doc.Styles.TextStyles.at(static_cast<size_t>(no));
      EXPECT_EQ(MatchUserStyle(t, StyleButtons(t), settings), want[i]) << i;
    }
    EXPECT_EQ(used.size(), 3u);
    // Style 0 and the three in use; Header 2, tried and left, is dropped.
    EXPECT_EQ(doc.Styles.TextStyles.size(), 4u);
  });
  kdr::twoprocess::FinishPartner(pid);

  auto s = Session();
  ASSERT_TRUE(s->OpenBase(FileName, false, false));
  Select(1);
  Editor.SetCaretPosition(13);
  EXPECT_EQ(controls.StylesCombo()->currentIndex(), 10);
  Editor.SetCaretPosition(2);
  EXPECT_EQ(controls.StylesCombo()->currentIndex(), 2);
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

TEST_F(NoteBaseSessionTest, TheTreeDrawsEachNoteWithItsIconAndTheBasesCustomIconsComeWithIt) {
  {
    test::TComponents c("Maker", FileName);
    c.Data.SetIndexName("Primary");
    c.Data.Open();
    c.Data.SetRecNo(2);
    c.Data.Edit();
    c.Data.FieldByName("Pic")->SetAsInteger(BuiltInIconCount);  // the first custom icon
    c.Data.Post();
    c.Data.SetRecNo(3);
    c.Data.Edit();
    c.Data.FieldByName("Pic")->SetAsInteger(BuiltInIconCount + 5);  // one the base does not have
    c.Data.Post();
  }
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(0xFFFF0000);
  const QString picture = QString::fromStdString(Dir / "red.png");
  ASSERT_TRUE(red.save(picture));
  auto drawn = [this](int32_t Position) {
    auto* delegate = dynamic_cast<TNodeIconDelegate*>(Tree.itemDelegate());
    EXPECT_NE(delegate, nullptr);
    if (!delegate) return QImage();
    QStyleOptionViewItem option;
    delegate->initStyleOption(&option, Tree.indexFromItem(ItemAtListIndex(Tree, Position)));
    return option.icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  {
    auto s = Session();
    ASSERT_TRUE(s->OpenBase(FileName, false, false));
    EXPECT_EQ(s->NodeIconList().Count(), BuiltInIconCount);
    s->NodeIcons().LoadIconFromFile(picture);
    EXPECT_EQ(s->NodeIconList().Count(), BuiltInIconCount + 1);
    s->CloseBase();
    EXPECT_EQ(s->NodeIconList().Count(), BuiltInIconCount);
  }
  auto s = Session();
  ASSERT_TRUE(s->OpenBase(FileName, false, false));
  ASSERT_EQ(s->NodeIconList().Count(), BuiltInIconCount + 1);
  EXPECT_EQ(drawn(1), s->NodeIconList().Image(0));
  EXPECT_EQ(drawn(2), red);
  EXPECT_EQ(drawn(3), s->NodeIconList().Image(0));
  EXPECT_TRUE(Messages.empty());
  s.reset();
  // The tree outlives the session's icons and draws without them.
  EXPECT_EQ(dynamic_cast<TNodeIconDelegate*>(Tree.itemDelegate()), nullptr);
}

}  // namespace
}  // namespace qbx
