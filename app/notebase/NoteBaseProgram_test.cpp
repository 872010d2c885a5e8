// Tests of the program itself on a note base, under Xvfb: a base of three
// notes (the second nested under the first, the third with a bold red
// caption and a long text) opens with its tree and the first note's text;
// typing, switching notes with the tree and Exit store every note, and a new
// process makes the last note current again at its caret and scroll
// position; Ctrl+S in the editor stores the note without the exit steps.
// The screenshots of both starts are kept in the working folder as
// ProgramBase.png and ProgramBaseAgain.png.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <filesystem>
#include <string>

#include "app/notebase/NoteBaseTables.h"
#include "app/notebase/NoteBaseTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "engine/dataset/KDRDataSetTestUtil.h"

namespace qbx {
namespace {

// Runs xdotool or import with Args; their standard output.
QString Tool(const QString& Program, const QStringList& Args) {
  QProcess p;
  p.start(Program, Args);
  p.waitForFinished(20000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString XDo(const QStringList& Args) { return Tool("xdotool", Args); }

struct TProgramWindow {
  QString Id;
  int Width = 0, Height = 0;
};

// The program's main window once it is mapped, within 20 seconds.
TProgramWindow WaitForWindow() {
  TProgramWindow w;
  for (int i = 0; i < 200 && w.Id.isEmpty(); ++i) {
    w.Id = XDo({"search", "--onlyvisible", "--name", "Vorn Quillbox"}).section('\n', 0, 0);
    if (w.Id.isEmpty()) QThread::msleep(100);
  }
  if (w.Id.isEmpty()) return w;
  for (const QString& line : XDo({"getwindowgeometry", "--shell", w.Id}).split('\n')) {
    if (line.startsWith("WIDTH=")) w.Width = line.mid(6).toInt();
    if (line.startsWith("HEIGHT=")) w.Height = line.mid(7).toInt();
  }
  return w;
}

void Click(const TProgramWindow& W, int X, int Y) {
  XDo({"mousemove", "--window", W.Id, QString::number(X), QString::number(Y), "click", "1"});
  QThread::msleep(300);
}

// The tree's empty part below the notes: a click there gives the window and
// the tree the keys without changing the selection.
void ClickTree(const TProgramWindow& W) { Click(W, 40, W.Height - 80); }
// The editor, right of the tree.
void ClickEditor(const TProgramWindow& W) { Click(W, W.Width * 3 / 4, W.Height / 2); }

void Keys(const QStringList& Keys) {
  XDo(QStringList{"key", "--delay", "60"} + Keys);
  QThread::msleep(300);
}

void Type(const QString& Text) {
  XDo({"type", "--delay", "40", Text});
  QThread::msleep(300);
}

void Shot(const char* Name) { Tool("import", {"-window", "root", Name}); }

// Ends the program by the File menu's Exit, typed after everything before
// it, so that the program takes it only once it has handled the rest.
bool Exit(QProcess& P) {
  Keys({"alt+f", "x"});
  if (P.waitForFinished(30000)) return P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
  P.kill();
  P.waitForFinished();
  return false;
}

struct X11Program : kdr::maintest::TEngineFixture {
  void SetUp() override {
    kdr::maintest::TEngineFixture::SetUp();
    test::App();
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    FileName = Dir / "three.vqx";
    test::TComponents c("Maker", FileName);
    CreateBaseFile(c.Base(), FileName);
    test::AddNote(c.Data, 1, 1, 1, u"first note");
    SetCaption(c.Data, "Exp", 1);
    test::AddNote(c.Data, 2, 2, 2, u"nested note");
    std::u16string lines;
    for (int i = 0; i < 80; ++i) lines += u"a line of the long note\u2028";
    test::AddNote(c.Data, 3, 1, 3, lines + u"end");
    SetCaption(c.Data, "FStyle", 1);      // bold
    SetCaption(c.Data, "FColor", 0xFF);   // red, in blue-green-red order
    // The first note is the current one.
    c.Config.First();
    c.Config.Edit();
    c.Config.FieldByName("RecNo")->SetAsInteger(1);
    c.Config.Post();
  }
  // Sets field Field of the last record of Data to Value.
  static void SetCaption(kdr::TKDRTable& Data, const char* Field, int32_t Value) {
    Data.Last();
    Data.Edit();
    Data.FieldByName(Field)->SetAsInteger(Value);
    Data.Post();
  }

  void Start(QProcess& P) {
    P.setProcessEnvironment(Env);
    P.start(QBX_PROGRAM, {QString::fromStdString(FileName)});
    ASSERT_TRUE(P.waitForStarted());
  }

  test::TTestDir Home;
  QProcessEnvironment Env = [this] {
    QProcessEnvironment e = test::HomeEnvironment(Home);
    e.insert("QT_QPA_PLATFORM", "xcb");
    return e;
  }();
  std::string FileName;
};

TEST_F(X11Program, NotesAreStoredThroughTheProgramAndComeBackInANewProcess) {
  QProcess first;
  Start(first);
  TProgramWindow w = WaitForWindow();
  ASSERT_FALSE(w.Id.isEmpty()) << "no window";
  QThread::msleep(1500);
  Shot("ProgramBase.png");

  ClickEditor(w);
  Keys({"ctrl+End"});
  Type(", edited");
  ClickTree(w);
  Keys({"Down"});
  ClickEditor(w);
  Keys({"ctrl+End"});
  Type(" too");
  ClickTree(w);
  Keys({"Down"});
  ClickEditor(w);
  Keys({"ctrl+End"});
  Type("ing");
  ASSERT_TRUE(Exit(first)) << first.readAllStandardError().toStdString();

  int32_t caret = 0, scroll = 0;
  {
    test::TComponents c("Reader", FileName);
    ASSERT_TRUE(OpenBaseTables(c.Base(), true).Opened);
    TTableNoteRecords records(c.Base());
    EXPECT_EQ(test::TextOf(records.ReadNote(1).Data), u"first note, edited");
    EXPECT_EQ(test::TextOf(records.ReadNote(2).Data), u"nested note too");
    const TNoteRecords::TNote third = records.ReadNote(3);
    EXPECT_EQ(test::TextOf(third.Data).substr(test::TextOf(third.Data).size() - 6), u"ending");
    caret = third.CP;
    scroll = third.SP;
    EXPECT_GT(caret, 80 * 24);
    EXPECT_GT(scroll, 0);
    EXPECT_EQ(ReadBaseState(c.Config).RecNo, 3);
  }

  // A new process: the third note current, its caret and scroll position
  // taken up again (its exit stores them once more, unchanged).
  QProcess second;
  Start(second);
  w = WaitForWindow();
  ASSERT_FALSE(w.Id.isEmpty()) << "no window";
  QThread::msleep(1500);
  Shot("ProgramBaseAgain.png");
  ClickTree(w);
  ASSERT_TRUE(Exit(second));
  test::TComponents c("Reader", FileName);
  ASSERT_TRUE(OpenBaseTables(c.Base(), true).Opened);
  TTableNoteRecords records(c.Base());
  const TNoteRecords::TNote third = records.ReadNote(3);
  EXPECT_EQ(third.CP, caret);
  EXPECT_EQ(third.SP, scroll);
  EXPECT_EQ(test::TextOf(records.ReadNote(1).Data), u"first note, edited");
  EXPECT_EQ(ReadBaseState(c.Config).RecNo, 3);
}

// Ctrl+S typed in the editor stores the note: the program killed right
// after, without its exit steps, leaves the text in the base.
TEST_F(X11Program, CtrlSInTheEditorStoresTheNote) {
  QProcess program;
  Start(program);
  TProgramWindow w = WaitForWindow();
  ASSERT_FALSE(w.Id.isEmpty()) << "no window";
  ClickEditor(w);
  Keys({"ctrl+End"});
  Type(" kept");
  Keys({"ctrl+s"});
  // The keys are taken in order; a click afterwards is handled only after them.
  ClickTree(w);
  QThread::msleep(1000);
  program.kill();
  program.waitForFinished();
  test::TComponents c("Reader", FileName);
  ASSERT_TRUE(OpenBaseTables(c.Base(), true).Opened);
  EXPECT_EQ(test::TextOf(TTableNoteRecords(c.Base()).ReadNote(1).Data), u"first note kept");
}

}  // namespace
}  // namespace qbx
