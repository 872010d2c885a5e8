// Main: the program's one main window, TVornQuillbox. It owns the menus,
// toolbars, docks with the tree and the attachments list, the status bar, the
// info bar, the notification-area icon and the global hotkey; it keeps the
// settings variables and the window's state flags, decides between hiding to
// the tray, minimizing and ending, and runs the exit sequence.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/Languages.h"
#include "app/shell/NoteBase.h"
#include "app/shell/Settings.h"
#include "app/shell/TempFolder.h"

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QToolBar;
class QTreeWidget;

namespace qbx {

class TGlobalHotkey;
class TInfoBar;

// The start-up flags of the command line.
struct TStartFlags {
  bool CmdStartup = false;
  bool CmdReadOnly = false;
  bool CmdNoDB = false;
  bool CmdRepair = false;
  std::string CommandLineFile;
};

class TVornQuillbox : public QMainWindow {
  Q_OBJECT
public:
  // Store: the settings store (not owned; outlives the window).
  TVornQuillbox(TSettingsStore& Store, TStartFlags Flags, std::string SystemTempPath);
  ~TVornQuillbox() override;

  // The creation steps: settings, the interface, the hotkey; with /startup the
  // window stays hidden and only the tray icon (or a minimized window) shows.
  void FormCreate();

  // Binds the open note base (not owned); nothing is bound while the program
  // has no note base layer.
  void SetNoteBase(TNoteBaseLink* Link) { FNoteBase = Link; }

  void ShowTrayIcon();
  void TrayIcon1DblClick();
  void SetHotkey();
  void OpenLastBase();
  void UpdateCaption();
  // The info bar's messages; nothing is shown once the window closes down.
  void ShowInfoMsg(int N);
  void HideInfoMsg(int N);
  // The window view commands: transparency (toolbar TBXItem177, File menu
  // TBXItem178) and stay on top (TBXItem179, TBXItem180); each pair keeps
  // one check state.
  void TBXItem177Click(bool Checked);
  void TBXItem179Click(bool Checked);
  // A second start asked this one to come forward.
  void RestoreFromOtherInstance();
  // The global hotkey was pressed.
  void HotKeyPressed();
  // The Exit commands; also SIGTERM and the end of the session.
  void TBXItem44Click();
  // Hides to the tray when there is one, else minimizes.
  void HideToTray();
  bool TrayAvailable() const;
  bool TrayIconVisible() const;

  TSettings Settings;
  // State flags.
  bool ExitRequested = false;
  bool FirstShowDone = false;
  bool IgnoreActivation = false;
  bool AppInactive = false;
  bool LongOperationRunning = false;
  bool BaseLocked = false;
  bool InFileDialog = false;
  bool EscWhileDisabled = false;
  bool ClosingDown = false;
  bool SearchAborted = false;
  bool NoNoteLoaded = true;
  int32_t NormalWidth = 0, NormalHeight = 0, NormalLeft = 0, NormalTop = 0;
  // The folder of the language files; beside the program unless a test says otherwise.
  std::string LanguagesFolder;

  // The steps of the exit sequence as they ran ("step" or "step: failed ...").
  const std::vector<std::string>& ExitLog() const { return FExitLog; }
  bool ExitSequenceDone() const { return FExitDone; }
  // Message boxes: a message, and the question about an unsaved note
  // (QMessageBox::Save, Discard or Cancel). Replaceable for tests.
  std::function<void(const QString&)> OnUserMessage;
  std::function<int()> OnAskUnsavedNote;
  // A step of the exit sequence that a test makes fail.
  std::string FailExitStepForTest;

  QTreeWidget* Tree() const { return FTree1; }
  QAction* Action(const char* Name) const;
  QString InfoText() const;
  bool InfoBarVisible() const;
  TInfoBar* Infobar() const { return FInfobar; }
  TLanguages& Languages() { return FLanguages; }
  const TTempFolder& TempFolder() const { return FTempFolder; }
  TTempFolder& TempFolder() { return FTempFolder; }

protected:
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  // Esc while the window is disabled (a long operation runs) reaches no
  // widget; the application's filter sees it.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void BuildMenus();
  void BuildToolbars();
  void BuildDocks();
  void BuildStatusBar();
  void BuildTray();
  void ApplySettingsToWindow();
  void CollectWindowSettings();
  void RunExitSequence();
  void ApplicationStateChanged(Qt::ApplicationState State);
  QAction* AddItem(QMenu* Menu, const char* Name, const QString& Caption, bool Enabled);
  void RememberNormalBounds();

  TSettingsStore& FStore;
  TStartFlags FFlags;
  TNoteBaseLink* FNoteBase = nullptr;  // the open note base layer; not owned
  TTempFolder FTempFolder;
  TLanguages FLanguages;
  std::unique_ptr<TGlobalHotkey> FHotkey;
  std::vector<std::string> FExitLog;
  bool FExitDone = false;
  bool FCloseHandlerActive = true;

  // Widgets, owned by their Qt parents.
  QTreeWidget* FTree1 = nullptr;
  QDockWidget* FDock2 = nullptr;
  QDockWidget* FDock3 = nullptr;
  TInfoBar* FInfobar = nullptr;
  QLabel* FPortableItem = nullptr;
  QLabel* FStatusBarLabel = nullptr;
  QSystemTrayIcon* FTrayIcon1 = nullptr;
  QMenu* FTrayPopupMenu = nullptr;
  QWidget* FPanel1 = nullptr;
};

}  // namespace qbx
