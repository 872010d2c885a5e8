#include "app/export/ExportSaveDialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "app/export/ExportTestUtil.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// The texts of the message boxes that CloseMessageBoxes answered.
QStringList& BoxTexts() {
  static QStringList texts;
  return texts;
}

// Answers every message box that shows in the next moments: a question
// with Yes, a notice with OK.
void CloseMessageBoxes(int Rounds = 20) {
  if (Rounds == 0) return;
  QTimer::singleShot(50, [=] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      BoxTexts() << box->text();
      if (QAbstractButton* yes = box->button(QMessageBox::Yes))
        yes->click();
      else
        box->accept();
    }
    CloseMessageBoxes(Rounds - 1);
  });
}

// Answers the save dialog once it shows: the name typed into its file box,
// or the dialog cancelled; any message box that follows is closed. Seen
// gets the dialog's title, filters and default suffix.
void Answer(const std::string& Folder, const QString& Name, bool Accept, QStringList* Seen) {
  QTimer::singleShot(50, [=] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return Answer(Folder, Name, Accept, Seen);
    if (Seen) *Seen << dialog->windowTitle() << dialog->nameFilters().join(";;") << dialog->defaultSuffix();
    if (!Accept) return dialog->reject();
    dialog->setDirectory(QString::fromStdString(Folder));
    // Typed into the name box: selecting an existing file waits for the folder's listing.
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
      edit->setText(Name);
    else
      dialog->selectFile(Name);
    CloseMessageBoxes();
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

class ExportSaveDialogTest : public ::testing::Test {
protected:
  void SetUp() override { test::App(); }
  test::TTestDir FDir;
};

TEST_F(ExportSaveDialogTest, TheDefaultExtensionIsAddedAndTheChoiceKept) {
  TSaveDialogState state;
  state.DefaultExt = "rtf";
  state.FileName = "Untitled";
  state.Filter = "RTF File (*.rtf)|*.rtf";
  state.Title = "Export current document to RTF";
  QStringList seen;
  Answer(FDir.Path(), "mine", true, &seen);
  const std::string chosen = RunSaveDialog(nullptr, state);
  EXPECT_EQ(chosen, FDir.Path() + "/mine.rtf");
  EXPECT_EQ(state.FileName, "mine.rtf");
  EXPECT_EQ(state.FilterIndex, 1);
  EXPECT_EQ(seen, (QStringList{"Export current document to RTF", "RTF File (*.rtf)", "rtf"}));
}

TEST_F(ExportSaveDialogTest, CancelAndAReadOnlyFileGiveNothing) {
  TSaveDialogState state;
  state.Filter = "Vorn Quillbox files (*.vqx)|*.vqx|HTML Help files (*.chm)|*.chm|";
  Answer(FDir.Path(), "x", false, nullptr);
  EXPECT_EQ(RunSaveDialog(nullptr, state), "");
  const std::string locked = FDir.Path() + "/locked.vqx";
  test::WriteFile(locked, "keep");
  ::chmod(locked.c_str(), 0444);
  BoxTexts().clear();
  Answer(FDir.Path(), "locked.vqx", true, nullptr);
  EXPECT_EQ(RunSaveDialog(nullptr, state), "");
  ASSERT_FALSE(BoxTexts().isEmpty());
  EXPECT_TRUE(BoxTexts().last().endsWith("locked.vqx is read-only.")) << BoxTexts().join("|").toStdString();
  EXPECT_EQ(test::ReadFileText(locked), "keep");
}

}  // namespace
}  // namespace qbx
