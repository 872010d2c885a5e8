// Tests of the attachments panel on the main window over a real base: files
// added to a note with Show on Auto, the list following the note shown and
// Show All, opening through the temporary folder, extracting, renaming to a
// corrected name, the description, deleting with the note's Att flag,
// dragging out (the temporary copies gone afterwards) and files dropped in,
// and the popup's enabling in read-only mode.
#include "app/shell/Attachments.h"

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <utility>

#include "app/notebase/NoteBaseTables.h"
#include "app/shell/MainBaseTestUtil.h"
#include "engine/dataset/KDRTable.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

using test::ReadFileBytes;

class AttachmentsPanel : public test::TBaseWindowFixture {
protected:
  // The replaced callbacks read Files when a command runs, not when they are installed, so a test
  // may set Files after Open and change it between commands. OnGetFolder and OnDrag are left
  // alone; the tests that extract into a folder or drag out set them themselves.
  TAttachments& Open(const std::string& Password = "") {
    TVornQuillbox& w = Make(test::NoBaseFlags());
    if (!Password.empty()) Answers = {{TEnterPsw::TChoice::Apply, Password}};
    EXPECT_TRUE(w.OpenBase(MakeBase("notes.vqx", 1, Password)));
    Select(1);
    TAttachments& a = *w.Attachments();
    a.OnGetFiles = [this] { return Files; };
    a.OnOpenFile = [this](const std::string& Path) { Opened.push_back(Path); };
    // Agrees to every question but records it, so a test can also prove that nothing was asked.
    a.OnConfirm = [this](const QString& Question) {
      Questions.push_back(Question.toStdString());
      return true;
    };
    return a;
  }
  // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before the path is returned. Binary mode keeps the file's size equal to that of Bytes.
  QString File(const std::string& Name, const std::string& Bytes) {
    const fs::path p = fs::path(FDir.Sub("files")) / Name;
    std::ofstream(p, std::ios::binary) << Bytes;
    return QString::fromStdString(p.string());
  }
  // Asks the session's data table rather than the panel, so the flag is checked as the record
  // holds it. A Tag that is not found fails the test.
  bool AttOf(int32_t Tag) {
    kdr::TKDRTable& data = *Session->Components().Data;
    TCursorReturn back(data);
    EXPECT_TRUE(data.Locate("Tag", plat::Variant::FromInteger(Tag), 0));
    return data.FieldByName("Att")->GetAsBoolean();
  }
  // isVisibleTo tells whether the dock would show together with its window, so the answer does not
  // depend on the window being on the screen.
  bool PanelShown() const { return Window->findChild<QDockWidget*>("Attachments")->isVisibleTo(Window.get()); }
  // The checked states of the Toolbars menu's "Attachments" and the status
  // bar's "Att".
  std::pair<bool, bool> Toggles() const {
    return {Window->Action("SpTBXItem85")->isChecked(), Window->Action("SpTBXItem127")->isChecked()};
  }
  // Rows are read in model order, so comparing a column with a list checks the sorting as well as
  // the texts.
  static std::vector<std::string> Column(TAttachments& A, int Col) {
    std::vector<std::string> out;
    for (int r = 0; r < A.Model()->rowCount(); ++r) out.push_back(A.Model()->item(r, Col)->text().toStdString());
    return out;
  }
  // Selects whole rows in addition to each other after clearing the old selection. The current
  // index moves with NoUpdate, which leaves the selection as it is; the last row given ends up
  // focused, as commands on a single row need.
  static void SelectRows(TAttachments& A, std::initializer_list<int> Rows) {
    A.ReportView()->selectionModel()->clear();
    for (int r : Rows) {
      A.ReportView()->selectionModel()->select(A.Model()->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
      A.ReportView()->selectionModel()->setCurrentIndex(A.Model()->index(r, 0), QItemSelectionModel::NoUpdate);
    }
  }

  QStringList Files;
  std::vector<std::string> Opened, Questions;
};

TEST_F(AttachmentsPanel, AddedFilesShowThePanelAndTheListFollowsTheNoteShown) {
  TAttachments& a = Open();
  EXPECT_FALSE(PanelShown());
  EXPECT_FALSE(ItemShown("AttachItem"));
  // The files are given in reverse order of name, so that order of adding and order of caption
  // differ.
  Files = {File("zeta.txt", std::string(1'234'567, 'z')), File("alpha.txt", "alpha")};
  a.InsFileItemClick();
  EXPECT_EQ(Column(a, 0), (std::vector<std::string>{"alpha.txt", "zeta.txt"})) << "sorted by caption";
  // Sizes are padded to nine digit places and then grouped: 5 becomes ten blanks and a digit,
  // 1234567 becomes two blanks and "1 234 567".
  EXPECT_EQ(Column(a, 2), (std::vector<std::string>{"          5", "  1 234 567"}));
  EXPECT_EQ(Column(a, 4), (std::vector<std::string>{"----", "----"}));
  EXPECT_EQ(Column(a, 7), (std::vector<std::string>{"Note", "Note"}));
  // Column 9 holds the record's Idx. zeta.txt was stored first and got 1, alpha.txt got 2, so
  // sorting moves the rows without renumbering the records.
  EXPECT_EQ(Column(a, 9), (std::vector<std::string>{"2", "1"}));
  EXPECT_LT(std::stoi(a.Model()->item(1, 3)->text().toStdString()), 1'234'567) << "compressed";
  EXPECT_TRUE(PanelShown()) << "Show is Auto";
  EXPECT_TRUE(ItemShown("AttachItem"));
  EXPECT_TRUE(AttOf(11));

  // A note without attachments empties the list and hides the panel; the
  // first note's come back with it.
  Select(2);
  EXPECT_EQ(a.Model()->rowCount(), 0);
  EXPECT_FALSE(PanelShown());
  EXPECT_FALSE(ItemShown("AttachItem"));
  Files = {File("third.bin", "3")};
  // The third file goes to another note, so the two rows found on returning to note 1 show that
  // the list is limited to the note's own attachments.
  Select(3);
  a.InsFileItemClick();
  Select(1);
  EXPECT_EQ(a.Model()->rowCount(), 2);
  EXPECT_TRUE(PanelShown());
  // Show All lists every attachment with its note; a switch unchecks it.
  a.Item("SpTBXItem89")->trigger();
  EXPECT_TRUE(a.ShowAllChecked());
  EXPECT_EQ(Column(a, 0), (std::vector<std::string>{"alpha.txt", "third.bin", "zeta.txt"}));
  Select(3);
  EXPECT_FALSE(a.ShowAllChecked());
  EXPECT_EQ(Column(a, 0), std::vector<std::string>{"third.bin"});
  EXPECT_EQ(Questions.size(), 0u);
}

// The panel shown or hidden by the note shown, by locking and by unlocking
// checks or unchecks both of its toggles.
TEST_F(AttachmentsPanel, BothTogglesFollowThePanelThroughNotesAndALock) {
  // A password is needed here because unlocking below asks for it again.
  TAttachments& a = Open("pw");
  TVornQuillbox& w = *Window;
  w.show();
  Files = {File("a.txt", "a")};
  a.InsFileItemClick();
  ASSERT_TRUE(PanelShown());
  EXPECT_EQ(Toggles(), std::pair(true, true));
  Select(2);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(Toggles(), std::pair(false, false));
  Select(1);
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(Toggles(), std::pair(true, true)) << "shown again by the note";

  w.LockBase();
  ASSERT_TRUE(w.BaseLocked);
  // The answer must be waiting before the double click, which asks for the password and reopens
  // the base.
  Answers = {{TEnterPsw::TChoice::Apply, "pw"}};
  w.TrayIcon1DblClick();
  ASSERT_FALSE(w.BaseLocked);
  ASSERT_TRUE(Session->IsOpen());
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(Toggles(), std::pair(true, true)) << "after unlocking";
  // One more switch after unlocking shows that the toggles still follow the panel and were not
  // merely restored once.
  Select(2);
  EXPECT_EQ(Toggles(), std::pair(false, false));
}

TEST_F(AttachmentsPanel, ShowNeverAndAlwaysRuleThePanel) {
  TAttachments& a = Open();
  a.SetShow(1);
  EXPECT_EQ(Window->Settings.AttachShow, 1);
  Files = {File("a.txt", "a")};
  a.InsFileItemClick();
  EXPECT_FALSE(PanelShown()) << "Never";
  a.SetShow(2);
  // Under Never the panel stayed hidden, so this trigger flips it to shown. It is the user's own
  // choice that the switch to a note without attachments must then leave alone; under Auto that
  // switch would hide the panel.
  Window->Action("SpTBXItem85")->trigger();
  EXPECT_TRUE(PanelShown());
  Select(2);
  EXPECT_TRUE(PanelShown()) << "Always leaves it as the user set it";
}

TEST_F(AttachmentsPanel, ViewItemsSetTheViewAndTheSettingCountsFromZero) {
  TAttachments& a = Open();
  EXPECT_EQ(a.CurrentView(), a.IconView()) << "the default setting 1 is the list";
  EXPECT_EQ(a.IconView()->viewMode(), QListView::ListMode);
  // The setting is one less than the menu Tag: large icons are Tag 1 and setting 0, the report is
  // Tag 3 and setting 2. The order makes each trigger change the setting, starting from the
  // default 1.
  const std::tuple<const char*, int32_t, bool> cases[] = {
      {"SpTBXItem88", 2, true}, {"SpTBXItem86", 0, false}, {"SpTBXItem87", 1, false}};
  for (auto [item, setting, report] : cases) {
    a.Item(item)->trigger();
    EXPECT_EQ(Window->Settings.AttachViewStyle, setting) << item;
    EXPECT_EQ(a.CurrentView() == a.ReportView(), report) << item;
  }
  // Large icons and list share one QListView, so CurrentView cannot tell them apart; only its view
  // mode does.
  a.Item("SpTBXItem86")->trigger();
  EXPECT_EQ(a.IconView()->viewMode(), QListView::IconMode);
}

TEST_F(AttachmentsPanel, OpenExtractsIntoTheTemporaryFolderAndHandsTheFileOver) {
  TAttachments& a = Open();
  Files = {File("report.txt", "the report")};
  a.InsFileItemClick();
  SelectRows(a, {0});
  a.Item("SpTBXItem110")->trigger();
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(fs::path(Opened[0]).filename(), "report.txt");
  // parent_path drops the final slash that the temporary folder's path carries, so it is added
  // back before comparing.
  EXPECT_EQ(fs::path(Opened[0]).parent_path().string() + "/", Window->TempFolder().Path());
  EXPECT_EQ(ReadFileBytes(Opened[0]), "the report");
  // The same into a chosen folder, without opening.
  const std::string folder = FDir.Sub("chosen");
  a.OnGetFolder = [&] { return QString::fromStdString(folder); };
  a.Item("SpTBXItem91")->trigger();
  EXPECT_EQ(ReadFileBytes(fs::path(folder) / "report.txt"), "the report");
  // The count is still that of the first command: extracting into a chosen folder does not call
  // the opener.
  EXPECT_EQ(Opened.size(), 1u);
  // The exit sequence wipes the temporary folder.
  const std::string temp = Window->TempFolder().Path();
  Window->TBXItem44Click();
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(AttachmentsPanel, RenameStoresTheCorrectedNameAndInfoEditsTheDescription) {
  TAttachments& a = Open();
  Files = {File("a.txt", "a")};
  a.InsFileItemClick();
  SelectRows(a, {0});
  a.RenameClick();
  EXPECT_TRUE(a.Model()->item(0, 0)->isEditable());
  // Setting the item's text stands for the user finishing the edit. The change is caught, the name
  // corrected (":" to "-", "?" to "_") and written back to the row, and the row is locked against
  // editing again.
  a.Model()->item(0, 0)->setText("re:port?.txt");
  EXPECT_EQ(a.Model()->item(0, 0)->text(), "re-port_.txt") << "the row shows the corrected text";
  EXPECT_FALSE(a.Model()->item(0, 0)->isEditable());

  a.InfoPopup();
  std::vector<std::string> lines;
  // Entries without a text are passed over, which leaves the eight lines of title, tab and value.
  for (QAction* x : a.PopupMenu()->findChild<QMenu*>("SpTBXSubmenuItem17")->actions())
    if (!x->text().isEmpty()) lines.push_back(x->text().toStdString());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Filename:\tre-port_.txt");
  EXPECT_EQ(lines[2], "Size:\t          1");
  EXPECT_EQ(lines[7], "Node:\tNote");
  a.DescriptionAccepted("first draft");
  EXPECT_EQ(a.Model()->item(0, 8)->text(), "first draft");

  // Both stored: the list read again shows them.
  a.FillAttachments(false);
  EXPECT_EQ(Column(a, 0), std::vector<std::string>{"re-port_.txt"});
  EXPECT_EQ(Column(a, 8), std::vector<std::string>{"first draft"});
}

TEST_F(AttachmentsPanel, DeletingTheLastAttachmentClearsTheNotesAtt) {
  TAttachments& a = Open();
  Files = {File("a.txt", "a"), File("b.txt", "b")};
  a.InsFileItemClick();
  SelectRows(a, {0});
  a.DeleteClick();
  EXPECT_EQ(Questions, std::vector<std::string>{"Are you sure you want to delete selected attachments?"});
  EXPECT_EQ(Column(a, 0), std::vector<std::string>{"b.txt"});
  EXPECT_TRUE(AttOf(11)) << "one of two deleted";
  // With a.txt gone, row 0 is now b.txt, and it has to be selected anew.
  SelectRows(a, {0});
  a.DeleteClick();
  EXPECT_EQ(a.Model()->rowCount(), 0);
  EXPECT_FALSE(AttOf(11));
  EXPECT_FALSE(PanelShown());
}

TEST_F(AttachmentsPanel, DraggedOutRowsAreInTheTemporaryFolderOnlyDuringTheDrag) {
  TAttachments& a = Open();
  Files = {File("one.txt", "1"), File("two.txt", "2")};
  a.InsFileItemClick();
  SelectRows(a, {0, 1});
  std::vector<std::string> seen;
  // Starts as true so that the false expected later can only come from the drag callback having
  // seen the flag lowered.
  bool attachDuring = true;
  a.OnDrag = [&](const QStringList& Dragged) {
    for (const QString& f : Dragged) seen.push_back(fs::path(f.toStdString()).filename().string() + "=" + ReadFileBytes(f.toStdString()));
    attachDuring = a.AttachDroppedFiles;
    // The receiver copies them into a folder of its own.
    for (const QString& f : Dragged) fs::copy_file(f.toStdString(), fs::path(FDir.Sub("shell")) / fs::path(f.toStdString()).filename());
    return false;
  };
  // The path is kept beforehand because the folder it names is gone after the drag.
  const std::string temp = Window->TempFolder().Path();
  a.DragOut();
  EXPECT_EQ(seen, (std::vector<std::string>{"one.txt=1", "two.txt=2"}));
  EXPECT_FALSE(attachDuring);
  EXPECT_TRUE(a.AttachDroppedFiles);
  EXPECT_FALSE(fs::exists(temp)) << "wiped after the drag";
  EXPECT_EQ(ReadFileBytes(fs::path(FDir.Sub("shell")) / "one.txt"), "1");
  EXPECT_EQ(ReadFileBytes(fs::path(FDir.Sub("shell")) / "two.txt"), "2");
}

TEST_F(AttachmentsPanel, DroppedFilesAreAttachedAndAMoveDeletesTheSource) {
  TAttachments& a = Open();
  const QString copied = File("copied.txt", "c"), moved = File("moved.txt", "m");
  a.DropFiles({copied}, false);
  // The second path names a file that does not exist: File creates "gone", and the suffix makes it
  // "gone.missing". It adds no row, while moved.txt is stored and only then removed.
  a.DropFiles({moved, File("gone", "") + ".missing"}, true);
  EXPECT_EQ(Column(a, 0), (std::vector<std::string>{"copied.txt", "moved.txt"}));
  EXPECT_TRUE(fs::exists(copied.toStdString()));
  EXPECT_FALSE(fs::exists(moved.toStdString()));
}

TEST_F(AttachmentsPanel, ReadOnlyModeAttachesNothingAndDisablesTheChangingCommands) {
  TAttachments& a = Open();
  Files = {File("a.txt", "a")};
  a.InsFileItemClick();
  SelectRows(a, {0});
  a.PopupMenuPopup();
  for (const char* name : {"SpTBXItem90", "SpTBXItem110", "SpTBXItem91", "SpTBXItem92", "SpTBXItem93", "SpTBXItem89"})
    EXPECT_TRUE(a.Item(name)->isEnabled()) << name;
  Window->ReadOnlyMode = true;
  // Enabling is worked out when the menu pops up, so the popup must run again after each change of
  // mode or focus.
  a.PopupMenuPopup();
  for (const char* name : {"SpTBXItem90", "SpTBXItem92", "SpTBXItem93"}) EXPECT_FALSE(a.Item(name)->isEnabled()) << name;
  for (const char* name : {"SpTBXItem110", "SpTBXItem91"}) EXPECT_TRUE(a.Item(name)->isEnabled()) << name;
  EXPECT_FALSE(a.AddAttachmentFile(File("b.txt", "b").toStdString()));
  // The row is still selected and OnConfirm would agree, so the surviving row shows that the
  // command itself refuses in read-only mode, not just its menu item.
  a.DeleteClick();
  EXPECT_EQ(a.Model()->rowCount(), 1);
  // Writing is allowed again, so the items disabled below are disabled by the missing row alone.
  Window->ReadOnlyMode = false;
  // Without a focused row only Add and Show All stay.
  a.ReportView()->selectionModel()->clear();
  a.ReportView()->setCurrentIndex(QModelIndex());
  a.PopupMenuPopup();
  for (const char* name : {"SpTBXItem110", "SpTBXItem91", "SpTBXItem92", "SpTBXItem93"})
    EXPECT_FALSE(a.Item(name)->isEnabled()) << name;
  EXPECT_TRUE(a.Item("SpTBXItem90")->isEnabled());
}

TEST_F(AttachmentsPanel, ColumnTitlesAndMenuItemsFollowTheLanguage) {
  TAttachments& a = Open();
  Window->Languages().UILanguage = LangRussian;
  // The headers and menu items already exist with their old texts; this call gives them the new
  // language's.
  Window->ChangeLanguage();
  EXPECT_EQ(a.Model()->headerData(0, Qt::Horizontal).toString(), "Имя файла");
  EXPECT_EQ(a.Model()->headerData(8, Qt::Horizontal).toString(), "Описание");
  EXPECT_EQ(a.Item("SpTBXItem90")->text(), "Добавить");
}

TEST_F(AttachmentsPanel, AFileThatCannotBeStoredShowsMessage20) {
  TAttachments& a = Open();
  // The path is built without File, so nothing exists there to be read.
  Files = {QString::fromStdString(FDir.Sub("files") + "/none.txt")};
  a.InsFileItemClick();
  EXPECT_EQ(Message(), 20);
  EXPECT_EQ(a.Model()->rowCount(), 0);
}

}  // namespace
}  // namespace qbx
