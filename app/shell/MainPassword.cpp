// MainPassword: the main window's answer to the password event of Database1:
// the prompt with its limit of attempts, the decoy password, the stored
// attempt counter, a start in the notification area with a protected base,
// and what the prompt's choices do once the opening has ended.
#include "app/shell/Main.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <filesystem>
#include <system_error>

#include "app/notebase/NoteBaseLife.h"

namespace qbx {

void TVornQuillbox::SetDefaultPasswordHooks() {
  OnAskPassword = [this](const std::string& FileName, int32_t AttemptsLeft, bool Failed, std::string& Typed) {
    if (!FEnterPsw) FEnterPsw = new TEnterPsw(FLanguages, this);
    FEnterPsw->Prepare(FileName, AttemptsLeft, Failed);
    // Modal: the window takes no input meanwhile.
    FEnterPsw->exec();
    Typed = FEnterPsw->TakePassword();
    return FEnterPsw->Choice();
  };
  OnTerminate = [] { QCoreApplication::exit(0); };
  OnWipeFile = [this](const std::string& File) { WipeFile(File, 1); };
}

void TVornQuillbox::Database1Password(std::string& Password, bool& Continue) {
  Continue = false;
  FPromptRan = true;
  // A start in the notification area asks nothing until the window is restored.
  if (FFlags.CmdStartup) {
    FFlags.CmdStartup = false;
    BaseLocked = true;
    ShowLockedTrayIcon();
    UpdatePreferencesItems();
    return;
  }
  const std::string file = FNoteBase ? FNoteBase->FileName() : std::string();
  if (AttemptCounter >= Settings.Attempts) {
    // The attempts are used up: the base is erased when the settings say
    // so, the counter is stored and the program ends.
    FPromptAction = TPromptAction::Terminate;
    StoreAttemptCounter(AttemptsTampered ? TAttemptCounterStore::TamperMark : 0);
    return;
  }
  std::string typed;
  const TEnterPsw::TChoice choice =
      OnAskPassword(file, Settings.Attempts - AttemptCounter, AttemptCounter > 0, typed);
  ++AttemptCounter;
  switch (choice) {
    case TEnterPsw::TChoice::Open:
    case TEnterPsw::TChoice::Create: {
      const bool create = choice == TEnterPsw::TChoice::Create;
      const std::string chosen = AskBaseFileName(create);
      if (chosen.empty()) {
        // The prompt comes back without costing an attempt.
        --AttemptCounter;
        Continue = true;
        return;
      }
      FPromptAction = create ? TPromptAction::CreateNew : TPromptAction::OpenOther;
      FPromptFile = create ? NewBaseFileName(chosen) : chosen;
      AttemptCounter = 0;
      return;
    }
    case TEnterPsw::TChoice::Apply:
      // An empty decoy never matches; the comparison is exact.
      if (!Settings.FakePassword.empty() && typed == Settings.FakePassword) {
        FPromptAction = TPromptAction::Decoy;
        AttemptCounter = 0;
        return;
      }
      Password = typed;
      Continue = true;
      return;
    case TEnterPsw::TChoice::Cancel:
    case TEnterPsw::TChoice::None:
      FPromptAction = TPromptAction::Cancel;
      StoreAttemptCounter((AttemptCounter - 1) * TAttemptCounterStore::K);
      return;
  }
}

void TVornQuillbox::RunPromptChoice() {
  const TPromptAction action = FPromptAction;
  const std::string chosen = FPromptFile;
  FPromptAction = TPromptAction::None;
  FPromptFile.clear();
  switch (action) {
    case TPromptAction::None: return;
    case TPromptAction::OpenOther:
      if (FNoteBase) FNoteBase->DropBase();
      ClearTree();
      OpenBase(chosen);
      return;
    case TPromptAction::CreateNew: CreateBaseAt(chosen); return;
    case TPromptAction::Decoy: {
      // The base is replaced by an empty one under the same name; nothing
      // tells that it happened.
      const std::string file = FNoteBase ? FNoteBase->FileName() : std::string();
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
      CreateBaseAt(file);
      return;
    }
    case TPromptAction::Cancel:
      if (FNoteBase) FNoteBase->DropBase();
      ClearTree();
      FTree1->setEnabled(false);
      ShowInfoMsg(1);
      return;
    case TPromptAction::Terminate: {
      const std::string file = FNoteBase ? FNoteBase->FileName() : std::string();
      if (FNoteBase) FNoteBase->DropBase();
      if (Settings.SaveData && !file.empty()) OnWipeFile(file);
      // The exit sequence does not run: it would store the counter anew.
      FTerminated = true;
      FExitDone = true;
      ClosingDown = true;
      setMinimumSize(0, 0);
      hide();
      if (FTrayIcon1) FTrayIcon1->hide();
      OnTerminate();
      return;
    }
  }
}

}  // namespace qbx
