// Tests of the note switch (offscreen) over records kept in memory: what a
// switch writes with and without editing and in read-only mode, the top
// item, the caret and scroll position coming back, notes whose document
// cannot be read, failed writes that must not count as saved, the leaving
// of a note whose save failed, a vanished base file, and a switch asked for
// inside a switch.
#include "app/notebase/NoteSwitch.h"

#include <gtest/gtest.h>

#include <QTextCursor>

#include "app/editing/NoteEditor.h"
#include "app/notebase/NoteBaseTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

using test::Stream;
using test::TextOf;
using test::TMemoryRecords;

class NoteSwitchTest : public ::testing::Test {
protected:
  NoteSwitchTest() : App((test::App(), 0)), Switch(Editor, Hooks()) {
    Records.Notes[1] = {101, Stream(u"first note"), 0, 0, false};
    Records.Notes[2] = {102, Stream(u"second note"), 3, 0, true};
    Records.Notes[3] = {103, {}, 0, 0, false};
    Switch.SetRecords(&Records);
    Editor.resize(300, 200);
  }

  TNoteSwitchHooks Hooks() {
    TNoteSwitchHooks h;
    h.ReadOnlyMode = [this] { return ReadOnlyMode; };
    h.EnterReadOnlyMode = [this] { ReadOnlyMode = true; };
    h.ShowInfoMsg = [this](int N) { Messages.push_back(N); };
    h.CheckDatabaseLost = [this] { ++LostChecks; };
    h.CloseLostBase = [this] { ++BaseClosed; };
    h.AskUnsaved = [this] {
      ++Asked;
      return Choice;
    };
    h.OfferUnsavedAsFile = [this] { Offered.push_back(Editor.toPlainText().toStdString()); };
    h.ShowAttachmentItem = [this](bool On) { AttachmentItem = On; };
    return h;
  }

  void Type(const char* Text) {
    QTextCursor c = Editor.textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(Text);
  }

  int App;
  TMemoryRecords Records;
  TNoteEditor Editor;
  TNoteSwitch Switch;
  bool ReadOnlyMode = false;
  bool AttachmentItem = false;
  std::vector<int> Messages;
  std::vector<std::string> Offered;
  int LostChecks = 0, BaseClosed = 0, Asked = 0;
  TUnsavedChoice Choice = TUnsavedChoice::Stay;
};

TEST_F(NoteSwitchTest, EnteringANoteShowsItsDocument) {
  ASSERT_TRUE(Switch.SelectionChange(2));
  EXPECT_EQ(Editor.toPlainText(), "second note");
  EXPECT_EQ(Switch.CurrentPosition(), 2);
  EXPECT_TRUE(Editor.NoteShown());
  EXPECT_FALSE(Editor.isReadOnly());
  EXPECT_FALSE(Editor.Modified());
  EXPECT_EQ(Editor.CaretPosition(), 3);
  EXPECT_TRUE(AttachmentItem);
  // An empty body: the default document.
  ASSERT_TRUE(Switch.SelectionChange(3));
  EXPECT_TRUE(Editor.document()->isEmpty());
  EXPECT_TRUE(Switch.CurrentWritable());
  EXPECT_FALSE(AttachmentItem);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(NoteSwitchTest, WithoutEditingOnlyTheCaretIsWritten) {
  Switch.SelectionChange(1);
  std::vector<uint8_t> before = Records.Notes[1].Data;
  Editor.SetCaretPosition(5);
  Switch.SelectionChange(2);
  EXPECT_EQ(Records.CaretWrites, 1);
  EXPECT_EQ(Records.DataWrites, 0);
  EXPECT_EQ(Records.Flushes, 0);
  EXPECT_EQ(Records.Notes[1].Data, before);
  EXPECT_EQ(Records.Notes[1].CP, 5);
}

TEST_F(NoteSwitchTest, AnEditedNoteIsWrittenAndFlushedAndComesBack) {
  Switch.SelectionChange(1);
  Type(" edited");
  Editor.SetCaretPosition(4);
  Switch.SelectionChange(2);
  EXPECT_EQ(Records.DataWrites, 1);
  EXPECT_EQ(Records.Flushes, 1);
  EXPECT_EQ(TextOf(Records.Notes[1].Data), u"first note edited");
  EXPECT_TRUE(Messages.empty());
  Switch.SelectionChange(1);
  EXPECT_EQ(Editor.toPlainText(), "first note edited");
  EXPECT_EQ(Editor.CaretPosition(), 4);
}

TEST_F(NoteSwitchTest, ScrollPositionComesBack) {
  std::u16string lines;
  for (int i = 0; i < 100; ++i) lines += u"a line of a long note\u2028";
  Records.Notes[1].Data = Stream(lines);
  Editor.show();
  Switch.SelectionChange(1);
  Editor.SetScrollPosition(300);
  Switch.SelectionChange(2);
  EXPECT_EQ(Records.Notes[1].SP, 300);
  Switch.SelectionChange(1);
  EXPECT_EQ(Editor.ScrollPosition(), 300);
}

TEST_F(NoteSwitchTest, ReadOnlyModeWritesNothing) {
  ReadOnlyMode = true;
  Switch.SelectionChange(1);
  EXPECT_TRUE(Editor.isReadOnly());
  Editor.SetModified(true);  // as by code; the user cannot type
  Switch.SelectionChange(2);
  Switch.SelectionChange(0);
  EXPECT_TRUE(Switch.SaveCaretPosition());
  EXPECT_TRUE(Switch.UpdateCurrentRecord());
  EXPECT_TRUE(Switch.SaveBaseState(200));
  EXPECT_EQ(Records.Writes(), 0);
}

TEST_F(NoteSwitchTest, TheTopItemSavesAndDisables) {
  Switch.SelectionChange(1);
  Type("!");
  Switch.SelectionChange(0);
  EXPECT_EQ(TextOf(Records.Notes[1].Data), u"first note!");
  EXPECT_TRUE(Switch.NoNoteLoaded());
  EXPECT_FALSE(Editor.NoteShown());
  // With no note nothing is saved by the next switch.
  Switch.SelectionChange(-1);
  EXPECT_EQ(Records.CaretWrites, 1);
  EXPECT_EQ(Records.DataWrites, 1);
}

TEST_F(NoteSwitchTest, TheThreeSavingCallsWriteTheCurrentNote) {
  Switch.SelectionChange(2);
  EXPECT_TRUE(Switch.SaveCaretPosition());
  EXPECT_TRUE(Switch.UpdateCurrentRecord());  // unmodified, written all the same
  EXPECT_TRUE(Switch.SaveBaseState(180));
  EXPECT_EQ(Records.CaretWrites, 1);
  EXPECT_EQ(Records.DataWrites, 1);
  EXPECT_EQ(Records.Flushes, 1);
  EXPECT_EQ(Records.StateRecNo, 2);
  EXPECT_EQ(Records.StateSplitter, 180);
  Switch.SelectionChange(0);
  EXPECT_TRUE(Switch.SaveBaseState(180));
  EXPECT_EQ(Records.StateRecNo, 0);
}

TEST_F(NoteSwitchTest, CtrlSSavesTheNoteAndTheBaseState) {
  Switch.SelectionChange(1);
  Type(" saved");
  EXPECT_TRUE(Switch.SaveCommand(190));
  EXPECT_EQ(TextOf(Records.Notes[1].Data), u"first note saved");
  EXPECT_EQ(Records.CaretWrites, 1);
  EXPECT_EQ(Records.StateRecNo, 1);
  EXPECT_EQ(Records.Flushes, 2);
  EXPECT_FALSE(Editor.Modified());
  // On the top item only the base state, then the flush.
  Switch.SelectionChange(0);
  int caret = Records.CaretWrites, data = Records.DataWrites;
  EXPECT_TRUE(Switch.SaveCommand(190));
  EXPECT_EQ(Records.CaretWrites, caret);
  EXPECT_EQ(Records.DataWrites, data);
  EXPECT_EQ(Records.StateRecNo, 0);
  EXPECT_EQ(Records.Flushes, 3);
  // Read-only, or no base: nothing.
  ReadOnlyMode = true;
  EXPECT_FALSE(Switch.SaveCommand(190));
  EXPECT_EQ(Records.Flushes, 3);
  ReadOnlyMode = false;
  Switch.SetRecords(nullptr);
  EXPECT_FALSE(Switch.SaveCommand(190));
  // A failed flush is reported, not taken for a save.
  Switch.SetRecords(&Records);
  Records.FailFlush = true;
  EXPECT_FALSE(Switch.SaveCommand(190));
  EXPECT_EQ(Messages, std::vector<int>{10});
  EXPECT_TRUE(ReadOnlyMode);
}

// Ctrl+S makes the note durable in one commit, its caret with it, and the
// base state in another: a base state that cannot be stored leaves the note
// stored. Leaving an edited note commits its caret with the document, so a
// document that cannot be stored takes the caret back too.
TEST_F(NoteSwitchTest, TheNoteAndItsCaretAreCommittedTogether) {
  Switch.SelectionChange(1);
  Type(" saved");
  Editor.SetCaretPosition(3);
  Records.FailState = true;
  EXPECT_FALSE(Switch.SaveCommand(190));
  EXPECT_EQ(TextOf(Records.Notes[1].Data), u"first note saved");
  EXPECT_EQ(Records.Notes[1].CP, 3);
  EXPECT_EQ(Records.Flushes, 1);
  EXPECT_EQ(Records.StateRecNo, -1);
  EXPECT_EQ(Messages, std::vector<int>{10});
  EXPECT_TRUE(ReadOnlyMode);

  ReadOnlyMode = false;
  Records.FailState = false;
  Switch.SelectionChange(2);
  Editor.setReadOnly(false);
  Type("x");
  Editor.SetCaretPosition(1);
  Records.FailData = true;
  EXPECT_FALSE(Switch.SelectionChange(1));
  EXPECT_EQ(Records.Notes[2].CP, 3);
  EXPECT_EQ(TextOf(Records.Notes[2].Data), u"second note");
  Records.FailData = false;
  // The retry of a failed save stores the document alone.
  EXPECT_TRUE(Switch.SelectionChange(1));
  EXPECT_EQ(TextOf(Records.Notes[2].Data), u"second notex");
}

// Bodies this program cannot show open empty and read-only, with message
// 13, and are never written back.
TEST_F(NoteSwitchTest, AnUnreadableDocumentOpensReadOnlyAndIsKept) {
  const std::vector<std::vector<uint8_t>> kBodies = {
      {'<', 'h', 't', 'm', 'l', '>'},
      [] {
        auto b = Stream(u"newer");
        b[8] = 9;
        return b;
      }(),
      [] {
        auto b = Stream(u"damaged");
        b.back() ^= 0xFF;
        return b;
      }(),
  };
  for (const auto& body : kBodies) {
    Messages.clear();
    Records.Notes[3].Data = body;
    Switch.SelectionChange(3);
    EXPECT_EQ(Messages, std::vector<int>{13});
    EXPECT_TRUE(Editor.NoteShown());
    EXPECT_TRUE(Editor.isReadOnly());
    EXPECT_FALSE(Switch.CurrentWritable());
    EXPECT_FALSE(ReadOnlyMode);
    Editor.SetModified(true);
    Switch.SelectionChange(1);
    EXPECT_TRUE(Switch.UpdateCurrentRecord());
    Switch.SelectionChange(3);
    EXPECT_TRUE(Switch.UpdateCurrentRecord());
    EXPECT_TRUE(Switch.SaveCaretPosition());
    Switch.SelectionChange(1);
    EXPECT_EQ(Records.Notes[3].Data, body);
  }
  EXPECT_EQ(Records.DataWrites, static_cast<int>(kBodies.size()));  // note 1 by its UpdateCurrentRecord
}

TEST_F(NoteSwitchTest, AFailedReadChecksTheBaseAndWritesNothing) {
  Switch.SelectionChange(1);
  Records.FailRead = true;
  Switch.SelectionChange(2);
  EXPECT_EQ(LostChecks, 1);
  EXPECT_TRUE(Editor.document()->isEmpty());  // not the text of note 1
  EXPECT_TRUE(Editor.isReadOnly());
  Records.FailRead = false;
  int writes = Records.Writes();
  Editor.SetModified(true);
  Switch.SelectionChange(1);
  EXPECT_TRUE(Switch.UpdateCurrentRecord());
  EXPECT_EQ(TextOf(Records.Notes[2].Data), u"second note");
  EXPECT_EQ(Records.Writes(), writes + 1);  // note 1's UpdateCurrentRecord only
}

// A write that fails is not a save: message 10, read-only mode, the
// document stays in the editor and the note stays current.
TEST_F(NoteSwitchTest, AFailedSaveKeepsTheDocument) {
  struct TCase {
    const char* Name;
    bool TMemoryRecords::*Fault;
  };
  const TCase kCases[] = {{"data", &TMemoryRecords::FailData},
                          {"flush", &TMemoryRecords::FailFlush},
                          {"caret", &TMemoryRecords::FailCaret}};
  for (const TCase& c : kCases) {
    ReadOnlyMode = false;
    Messages.clear();
    Records.FailData = Records.FailFlush = Records.FailCaret = false;
    Switch.SelectionChange(1);
    Editor.setReadOnly(false);
    Type("x");
    std::string text = Editor.toPlainText().toStdString();
    Records.*c.Fault = true;
    EXPECT_FALSE(Switch.SelectionChange(2)) << c.Name;
    EXPECT_EQ(Messages, std::vector<int>{10}) << c.Name;
    EXPECT_TRUE(ReadOnlyMode) << c.Name;
    EXPECT_EQ(Switch.CurrentPosition(), 1) << c.Name;
    EXPECT_EQ(Editor.toPlainText().toStdString(), text) << c.Name;
    EXPECT_TRUE(Editor.Modified()) << c.Name;
    EXPECT_TRUE(Switch.CurrentUnsaved()) << c.Name;
    // Leaving now retries; with the fault gone it is saved and the switch goes on.
    Records.*c.Fault = false;
    EXPECT_TRUE(Switch.SelectionChange(2)) << c.Name;
    EXPECT_EQ(TextOf(Records.Notes[1].Data), QString::fromStdString(text).toStdU16String()) << c.Name;
    EXPECT_EQ(Editor.toPlainText(), "second note");
    EXPECT_EQ(Asked, 0);
  }
}

TEST_F(NoteSwitchTest, UpdateCurrentRecordReportsAFailure) {
  Switch.SelectionChange(2);
  Type("y");
  Records.FailFlush = true;
  EXPECT_FALSE(Switch.UpdateCurrentRecord());
  EXPECT_EQ(Messages, std::vector<int>{10});
  EXPECT_TRUE(ReadOnlyMode);
  EXPECT_TRUE(Editor.Modified());
  EXPECT_EQ(Editor.toPlainText(), "second notey");
  // A caret that cannot be stored reports the same way.
  ReadOnlyMode = false;
  Messages.clear();
  Records.FailCaret = true;
  EXPECT_FALSE(Switch.SaveCaretPosition());
  EXPECT_EQ(Messages, std::vector<int>{10});
  EXPECT_TRUE(ReadOnlyMode);
}

TEST_F(NoteSwitchTest, LeavingAnUnsavedNoteAsksWhenTheRetryFails) {
  struct TCase {
    TUnsavedChoice Choice;
    bool Switched;
    size_t Offers;
  };
  const TCase kCases[] = {{TUnsavedChoice::Stay, false, 0},
                          {TUnsavedChoice::SaveToFile, true, 1},
                          {TUnsavedChoice::Discard, true, 0}};
  for (const TCase& c : kCases) {
    ReadOnlyMode = false;
    Records.FailData = false;
    Asked = 0;
    Offered.clear();
    Switch.SelectionChange(1);
    Editor.setReadOnly(false);
    Type("z");
    Records.FailData = true;
    EXPECT_FALSE(Switch.SelectionChange(2));
    Choice = c.Choice;
    EXPECT_EQ(Switch.SelectionChange(2), c.Switched);
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Offered.size(), c.Offers);
    if (c.Offers) {
      EXPECT_EQ(Offered[0], "first notez");
    }
    EXPECT_EQ(Switch.CurrentPosition(), c.Switched ? 2 : 1);
    if (!c.Switched) {
      EXPECT_EQ(Editor.toPlainText(), "first notez");
    }
    EXPECT_EQ(TextOf(Records.Notes[1].Data), u"first note");
    Choice = TUnsavedChoice::Discard;
    Switch.SelectionChange(2);
  }
  // The same holds for leaving before an operation on the base.
  ReadOnlyMode = false;
  Records.FailData = false;
  Switch.SelectionChange(1);
  Editor.setReadOnly(false);
  Type("w");
  Records.FailData = true;
  EXPECT_FALSE(Switch.UpdateCurrentRecord());
  Choice = TUnsavedChoice::Stay;
  EXPECT_FALSE(Switch.ReleaseCurrentNote());
  Records.FailData = false;
  EXPECT_TRUE(Switch.ReleaseCurrentNote());
  EXPECT_EQ(TextOf(Records.Notes[1].Data), u"first notew");
}

TEST_F(NoteSwitchTest, AWriteAddressesItsOwnNote) {
  // The record at position 1 now holds another note (its Tag differs): the
  // write is refused instead of landing there.
  Switch.SelectionChange(1);
  Type("mine");
  Records.Notes[1].Tag = 999;
  std::vector<uint8_t> other = Records.Notes[1].Data;
  EXPECT_FALSE(Switch.SelectionChange(2));
  EXPECT_EQ(Records.Notes[1].Data, other);
  EXPECT_EQ(Messages, std::vector<int>{10});
  EXPECT_EQ(Editor.toPlainText(), "first notemine");
}

TEST_F(NoteSwitchTest, AVanishedBaseFileOffersTheUnsavedText) {
  Switch.SelectionChange(1);
  Type(" unsaved");
  Records.Exists = false;
  EXPECT_TRUE(Switch.SelectionChange(2));
  EXPECT_EQ(Messages, std::vector<int>{14});
  EXPECT_EQ(Offered, std::vector<std::string>{"first note unsaved"});
  EXPECT_EQ(BaseClosed, 1);
  EXPECT_TRUE(Switch.NoNoteLoaded());
  EXPECT_EQ(Records.Writes(), 0);
}

TEST_F(NoteSwitchTest, ASwitchInsideASwitchIsRefused) {
  bool inner = true;
  TNoteSwitchHooks h = Hooks();
  TNoteSwitch* self = nullptr;
  h.ShowAttachmentItem = [&](bool) { inner = self->SelectionChange(2); };
  TNoteSwitch nested(Editor, h);
  self = &nested;
  nested.SetRecords(&Records);
  EXPECT_TRUE(nested.SelectionChange(1));
  EXPECT_FALSE(inner);
  EXPECT_EQ(nested.CurrentPosition(), 1);
}

TEST_F(NoteSwitchTest, VisitsEnterTheHistoryUnlessAsked) {
  Switch.History().Reset(1);
  Switch.SelectionChange(1, false);
  Switch.SelectionChange(2);
  Switch.SelectionChange(1);
  Switch.SelectionChange(2);
  EXPECT_EQ(Switch.History().Last(), 3);
  EXPECT_EQ(Switch.SelectionChange(Switch.History().Back(), false), true);
  EXPECT_EQ(Switch.CurrentPosition(), 1);
  EXPECT_EQ(Switch.History().Last(), 3);
  Switch.SelectionChange(0);
  EXPECT_EQ(Switch.History().Last(), 3);
}

TEST_F(NoteSwitchTest, NothingHappensWhileTheTreeLoads) {
  Switch.SetTreeLoading(true);
  EXPECT_TRUE(Switch.SelectionChange(1));
  EXPECT_TRUE(Switch.NoNoteLoaded());
  Switch.SetTreeLoading(false);
  EXPECT_TRUE(Switch.SelectionChange(1));
  EXPECT_EQ(Switch.CurrentPosition(), 1);
}

}  // namespace
}  // namespace qbx
