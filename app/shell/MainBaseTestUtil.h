// What the tests of the main window over a real note base share: the
// window with the session bound as the program binds it, its dialogs
// answered by the test, bases of three notes (plain, for more connections,
// enciphered), another process holding a base open, and reading the
// window's state.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/notebase/NoteBaseTestUtil.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/InfoBar.h"
#include "app/shell/Main.h"
#include "app/shell/MainSession.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/storage/KDRDiskCatalogTestUtil.h"

namespace qbx::test {

class TBaseWindowFixture : public kdr::maintest::TEngineFixture, public TWindowHome {
protected:
  void TearDown() override {
    // The session goes before the window whose tree and editor it uses.
    Session.reset();
    Window.reset();
    kdr::maintest::TEngineFixture::TearDown();
  }
  TVornQuillbox& Make(TStartFlags Flags = {}) {
    Session.reset();
    Window.reset();
    Window = NewWindow(std::move(Flags), TWindowMessages::Recorded, [this](TVornQuillbox& w) { AnswerDialogs(w); });
    return *Window;
  }
  // The window's dialogs and prompts answered from the fixture's fields.
  void AnswerDialogs(TVornQuillbox& w) {
    w.OnGetFileName = [this](bool Save, const QString& Title, const QString&, const QString& Name) {
      Dialogs.push_back((Save ? "save " : "open ") + Title.toStdString() + " " + Name.toStdString());
      return Chosen;
    };
    w.OnConfirm = [this](const QString&) {
      ++Asked;
      return Replace;
    };
    w.OnConfirmWarning = [this](const QString& Question) {
      Warnings.push_back(Question.toStdString());
      return Replace;
    };
    // The prompt: each showing is recorded as "<attempts left>" with "!"
    // after a failed attempt, and takes the next answer (Cancel when none).
    w.OnAskPassword = [this](const std::string& FileName, int32_t AttemptsLeft, bool Failed, std::string& Typed) {
      Prompts.push_back(std::to_string(AttemptsLeft) + (Failed ? "!" : ""));
      PromptedFile = FileName;
      if (Answers.empty()) return TEnterPsw::TChoice::Cancel;
      auto [choice, text] = Answers.front();
      Answers.erase(Answers.begin());
      Typed = text;
      return choice;
    };
    w.OnTerminate = [this] { ++Terminations; };
    w.OnCreateNoteBase = [this](TVornQuillbox& W) -> TNoteBaseLink* {
      Session = MakeWindowSession(W);
      return Session.get();
    };
  }
  // A base of three notes, the second under the first, for one
  // connection as New makes it, or for more.
  // With a Password the base is enciphered.
  std::string MakeBase(const std::string& Name, int32_t Connections = 1, const std::string& Password = "") {
    const std::string file = Dir / Name;
    const bool plain = Connections == 1 && Password.empty();
    if (!plain) CreateFile(file, Password, kdr::TKDRCryptoAlgorithm::craRijndael_128, 4096, Connections);
    TComponents c("Base maker", file);
    if (plain) {
      CreateBaseFile(c.Base(), file);
    } else {
      c.Database.SetPassword(Password);
      c.Database.Open();
      CreateDataTable(c.Data);
      for (auto create : {CreateConfigTable, CreateAttachTable, CreateIconsTable}) create(c.Base(), false);
    }
    AddNote(c.Data, 1, 1, 11, u"first note");
    AddNote(c.Data, 2, 2, 12, u"second note");
    AddNote(c.Data, 3, 1, 13, u"third note");
    return file;
  }
  // Another process with "data" of File open until it is sent a line.
  static std::unique_ptr<kdr::testutil::TChildProcess> HoldOpenElsewhere(const std::string& File) {
    return std::make_unique<kdr::testutil::TChildProcess>([File](kdr::testutil::TChildProcess::Channel& Channel) {
      TComponents c("Other", File);
      c.Data.Open();
      Channel.Send("open");
      Channel.Receive();
      return 0;
    });
  }
  int Message() const { return Window->InfoBarVisible() ? Window->Infobar()->InfoMsgNo : 0; }
  QString TopCaption() const { return Window->Tree()->topLevelItem(0)->text(0); }
  bool Enabled(const char* Name) const { return Window->Action(Name)->isEnabled(); }
  bool ItemShown(const char* Name) const { return Window->findChild<QLabel*>(Name)->isVisibleTo(Window.get()); }
  void Select(int32_t Position) { Window->Tree()->setCurrentItem(ItemAtListIndex(*Window->Tree(), Position)); }
  // The Recent submenu as it opens: its entries after Open and the
  // separator, "-" for a separator, a disabled entry in brackets.
  std::vector<std::string> RecentMenu() {
    auto* menu = Window->findChild<QMenu*>("RecentMenu");
    Window->SpTBXSubmenuItem7Popup();
    std::vector<std::string> out;
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = 2; i < items.size(); ++i) {
      QAction* a = items[i];
      std::string text = a->isSeparator() ? "-" : a->text().toStdString();
      out.push_back(a->isEnabled() || a->isSeparator() ? text : "[" + text + "]");
    }
    return out;
  }
  void ClickRecent(const std::string& Name) {
    auto* menu = Window->findChild<QMenu*>("RecentMenu");
    Window->SpTBXSubmenuItem7Popup();
    for (QAction* a : menu->actions())
      if (a->text().toStdString() == Name) return a->trigger();
    ADD_FAILURE() << Name << " not in the Recent submenu";
  }

  std::unique_ptr<TVornQuillbox> Window;
  std::unique_ptr<TNoteBaseSession> Session;
  std::vector<std::string> Dialogs;
  std::string Chosen;
  bool Replace = false;
  int Asked = 0;
  // The warning questions asked (Delete node), answered with Replace.
  std::vector<std::string> Warnings;
  std::vector<std::pair<TEnterPsw::TChoice, std::string>> Answers;
  std::vector<std::string> Prompts;
  std::string PromptedFile;
  int Terminations = 0;
};

}  // namespace qbx::test
