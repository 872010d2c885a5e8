// What the tests of the main window share: folders of the test's own for the
// program, the documents and the settings, a settings store over them, and
// the window made on that store as the program makes it, with its language
// folder among the test's folders and its messages kept where the test
// wants them.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/Main.h"
#include "app/shell/Settings.h"
#include "app/shell/ShellTestUtil.h"

namespace qbx::test {

// The start flags of a window that opens no note base.
inline TStartFlags NoBaseFlags() {
  TStartFlags flags;
  flags.CmdNoDB = true;
  return flags;
}

// Where the messages the window tells the user go: into the window's own
// message box (for tests that expect none), nowhere, or into Messages.
enum class TWindowMessages { MessageBox, Dropped, Recorded };

// The folders and settings of the windows a test makes. Each window gets a
// store of its own over the same folders, so that a window starts with what
// the one before it stored.
class TWindowHome {
protected:
  TWindowHome() {
    App();
    FPlaces.ProgramFolder = FDir.Sub("prog");
    FPlaces.DocumentsFolder = FDir.Sub("docs");
    FPlaces.ConfigFolder = FDir.Sub("config");
  }

  // A window made up to FormCreate; BeforeCreate sets the hooks the test
  // wants in place before the window starts.
  std::unique_ptr<TVornQuillbox> NewWindow(TStartFlags Flags, TWindowMessages Shown,
                                           const std::function<void(TVornQuillbox&)>& BeforeCreate = nullptr) {
    FStore = std::make_unique<TSettingsStore>(FPlaces);
    auto w = std::make_unique<TVornQuillbox>(*FStore, std::move(Flags), FDir.Sub("tmp"));
    w->LanguagesFolder = FDir.Sub("prog/Languages");
    if (Shown == TWindowMessages::Dropped) w->OnUserMessage = [](const QString&) {};
    if (Shown == TWindowMessages::Recorded)
      w->OnUserMessage = [this](const QString& m) { Messages.push_back(m.toStdString()); };
    if (BeforeCreate) BeforeCreate(*w);
    w->FormCreate();
    return w;
  }

  TTestDir FDir;
  TSettingsPlaces FPlaces;
  std::unique_ptr<TSettingsStore> FStore;  // the store of the last window made
  std::vector<std::string> Messages;       // with TWindowMessages::Recorded
};

// A test of main windows without a real note base.
class TMainWindowFixture : public ::testing::Test, public TWindowHome {};

}  // namespace qbx::test
