// Main: the program's one main window, TVornQuillbox. It owns the menus,
// toolbars, docks with the tree and the attachments list, the status bar, the
// info bar, the notification-area icon and the global hotkey; it keeps the
// settings variables and the window's state flags, decides between hiding to
// the tray, minimizing and ending, locks the program after a time in the
// background, and runs the exit sequence.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/editing/MeasureUnits.h"
#include "app/export/ExportDispatcher.h"
#include "app/export/PrintCommand.h"
#include "app/notebase/NoteTreeCommands.h"
#include "app/shell/AttemptCounter.h"
#include "app/shell/Attachments.h"
#include "app/shell/EnterPsw.h"
#include "app/shell/LanguageChange.h"
#include "app/shell/Languages.h"
#include "app/shell/NoteBase.h"
#include "app/shell/Settings.h"
#include "app/shell/Skins.h"
#include "app/shell/ShellOpen.h"
#include "app/shell/TableSizeForm.h"
#include "app/shell/TempFolder.h"

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QPrinter;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QTreeWidget;
class QVBoxLayout;
class QKeyEvent;
class QWheelEvent;

namespace qbx {

class TCalculatorBar;
class TDroppedFiles;
class TEditorPaste;
class TWebPictures;
class TCalendarMenu;
class TAttachments;
class TEditorCommands;
class TFormatControls;
class TColorMenu;
class TGlobalHotkey;
class TInfoBar;
class TNoteEditor;
class TNoteRuler;
class TParaForm;
class TNoteSearch;
class TPassGen;
enum class TDateTimeKind;
class TNodeOpt;
class TChmFrm;
class TReplace;
class TSearchBar;
class TSpellCommands;
class TUpdateCheck;
class TAboutForm;
class TDBPrefs;
class THyperLink;
class TProgress;
class TInsTable;
class TSortTableDlg;
class TVideoForm;
class TWelcomePanel;
class TObjectProperties;
class TLinePropsForm;
class TPicturePropsForm;
class TInsertSymbolForm;
class TSplitCells;
class TTableCommands;
class TTablePropsDlg;
struct TEditorActions;
class TPdfFrm;
class TNotePrint;
class TPreview;
class TPrefsForm;
class TCustomizer;
class TToolbarLayout;
struct TPrefsDictionaries;

// Makes the window Handle translucent with alpha Value (0 clear .. 255 opaque);
// without a compositing window system nothing shows.
void SetTransparentForm(QWidget* Handle, int32_t Value);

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
  // Called by FormCreate once the tree and the editor exist: the note base
  // layer bound to them (not owned; it must outlive the window's use of it).
  std::function<TNoteBaseLink*(TVornQuillbox&)> OnCreateNoteBase;

  // The tray icon in its normal or locked look, with the base's name as its hint.
  void ShowTrayIcon();
  void ShowLockedTrayIcon();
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
  // Floating toolbars and panels hide while the program is inactive, as
  // HideInstruments says.
  void SetHideWhenInactive();
  // The program was activated or deactivated.
  void WMActivateApp(bool Active);
  // The own wheel handling over the editor, the tree and the attachments
  // list; true when the event was handled.
  bool FormMouseWheel(QWheelEvent* Event);
  // Locking: only while the open base has a password.
  void LockBase();
  void TBXItem159Click() { LockBase(); }
  void Timer1Timer();
  // Before the tray menu and the File menu open.
  void TrayPopupMenuPopup();
  void TBXSubmenuItem4Popup();
  // Writes the stored attempt counter; false when it could not be written.
  bool StoreAttemptCounter(int32_t Value);
  // A backup of the open base (MainBackup.cpp), at the moments the backup
  // settings name and by the command Make Backup (SpTBXItem37): a whole
  // copy named and placed as the settings say, old backups pruned after
  // it; nothing for a base in read-only mode. A failure shows info message 12.
  void MakeBackup();
  void SpTBXItem37Click() { MakeBackup(); }
  // Copies the open base into the new note base FileName, whole or (Branch)
  // the focused note with its subtree; true when the copy was made. The
  // status bar shows the busy item, the cursor waits and the tray icon
  // ignores clicks meanwhile. A failure leaves no file of its own and an
  // existing FileName as it was.
  bool CopyBaseToFile(const std::string& FileName, bool Branch);

  // File > Import (MainImport.cpp): the files chosen in the open dialog
  // are read by the chosen filter entry, documents into the current note
  // at its caret and note bases by ImportBase; info message 17 when the
  // last file failed. ImportBase appends the note base FileName to the open
  // base as a new branch; a base that cannot be opened, or asks for a
  // password, gives info message 17 and changes nothing.
  void TBXItem104Click();
  void ImportBase(const std::string& FileName);
  // The open dialog of Import, several files allowed: the chosen files
  // (none when cancelled) and the filter entry chosen (from 1) in
  // FilterIndex. Filter is a "description|pattern|" list. Replaceable for tests.
  std::function<QStringList(const QString& Title, const QString& Filter, int32_t& FilterIndex)>
      OnChooseImportFiles;

  // The Export submenu (Export.cpp): every item's click, by its Tag; the
  // tree popup's "Save as" for the selected branch; the Office converters'
  // items and ImportConverterFilter, made once at creation (none are
  // installed on this platform).
  void ExportItemClick(QAction* Sender);
  void SpTBXItem39Click();
  // Every note of the open base into Folder (MainExportFolder.cpp): Mode 1
  // one RTF file per note, 2 the HTML site with its script tree; the window
  // disabled, the busy item and the waiting cursor meanwhile.
  void ExportNotesToFolder(int32_t Mode, const std::string& Folder);
  void FillConverterMenus();
  std::string ImportConverterFilter;
  std::vector<TOfficeConverter> ExportConverters, ImportConverters;
  TExportDispatcher& Export() { return *FExport; }
  // Runs the folder dialog of the exports into a folder (the chosen folder,
  // empty when cancelled) while set; for tests.
  std::function<std::string(const std::string& Title)> OnBrowseFolder;
  // The PDF export (MainPdf.cpp): the options dialog TPdfFrm, its
  // whole-database group enabled for Several, true when confirmed; and the
  // export of the current note, every note (Several) or the focused branch
  // (Several and Branch) into FileName with the dialog's choices. The
  // window is disabled meanwhile; a file that cannot be made shows info
  // message 15.
  bool ShowPdfOptions(bool Several);
  void ExportBranchToPDF(const std::string& FileName, bool Several, bool Branch);
  TPdfFrm* PdfFrm() const { return FPdfFrm; }
  // Shows the PDF options modally; replaceable for tests.
  std::function<bool(TPdfFrm&)> OnShowPdfOptions;
  // Printing (MainPrint.cpp) of the current note on the window's printer:
  // Print (TBXItem40, Ctrl+P, the preview's Print), the print preview
  // (TBXItem39) and Page Setup (true when confirmed); their menu items
  // follow the editor's enabling. A failed print shows its error.
  void TBXItem40Click();
  void TBXItem39Click();
  bool PageSetupClick();
  QPrinter& Printer();
  // Whether the editor's action panel shows soft page breaks: after each
  // layout of the whole note into pages (print, preview) the editor marks
  // where the printed pages begin.
  bool SoftPageBreaksShown = true;
  // The print dialog, the preview's modal showing, the page set-up dialog
  // and the beep; replaceable for tests.
  std::function<bool(TPrintChoice& Choice)> OnExecutePrintDialog;
  std::function<void(TPreview&)> OnShowPreview;
  std::function<bool(QPrinter&)> OnPageSetup;
  std::function<void()> OnBeep;
  // Runs the save dialog SaveDialog1; replaceable for tests.
  std::function<std::string(TSaveDialogState& State)> OnExecuteSaveDialog;
  // The compiled help export (MainChm.cpp): the CHM Parameters dialog,
  // true when confirmed; and the base, or with Branch the focused note's
  // branch, written as the help file FileName.
  bool ShowChmOptions();
  void ExportChm(const std::string& FileName, bool Branch);
  // The editor's hyperlink event: the address an export writes for a
  // link's stored Target; a link to a note becomes the note's page name.
  std::string WriteHyperlink(const std::string& Target);
  TChmFrm* ChmFrm();
  // Shows the CHM Parameters dialog modally; replaceable for tests.
  std::function<int(TChmFrm&)> OnShowChmFrm;

  // The language (MainLanguage.cpp): ChangeLanguage sets every text of the
  // window in the current language (at creation and after a change of
  // language); LanguageListChange switches to entry Entry of the Preferences
  // dialog's language list (0 English, 1 Russian, n the (n-1)th language
  // file), loading the file, and changes the language.
  void ChangeLanguage();
  void LanguageListChange(int32_t Entry);
  // Controls with texts of their own add their texts function here; it
  // runs at every change of the language after the window's own texts.
  TLanguageChange& LanguageChange() { return FLanguageChange; }

  // The tree of notes: Back and Forward through the visited notes and
  // their enabling, a note by its stable number, the tree's keys (true when
  // the key is consumed) and its popup menu.
  void SpTBXItem29Click();
  void SpTBXItem30Click();
  void UpdateHistoryButtons();
  bool GoToNodeByTag(int32_t Tag, const std::string& Anchor);
  bool Tree1KeyDown(int Key, Qt::KeyboardModifiers Modifiers);
  void TreePopupMenuPopup();
  // The Tree menu (also the toolbar's Add node, Add child and Delete node):
  // its items follow the focused item, outside read-only mode.
  void TBXSubmenuItem8Popup();

  // The attachments panel (MainAttachments.cpp): its list refilled with the
  // current note's attachments, or every one with All; a note shown (Att:
  // its record's flag) or none.
  void FillAttachments(bool All);
  void AttachmentsNoteShown(bool Att);
  TAttachments* Attachments() const { return FAttachments.get(); }

  // Searching (MainSearch.cpp): Find... (menu TBXItem69, toolbar TBXItem47,
  // Ctrl+F), Find Next (TBXItem70, TBXItem46, F3), Replace... (TBXItem71,
  // TBXItem45, Ctrl+H), and the search bar's down, up and close buttons.
  void TBXItem47Click();
  void TBXItem70Click();
  void TBXItem45Click();
  void btnSearchDownClick();
  void btnSearchUpClick();
  void btnSearchCloseClick();
  // Closes the Find/Replace dialog when it is shown.
  void CloseReplaceDialog();

  // The note base's life cycle (MainBase.cpp): the commands New, Open, the
  // Recent submenu and Close; the opening sequence every way of opening
  // ends in; the tree's reset between bases; read-only mode and its
  // command; the reaction to a failed database operation; the events of
  // Database1 and "data".
  void TBXItem185Click();
  void TBXItem184Click();
  void SpTBXSubmenuItem7Popup();
  void RecentMenuItemClick(const std::string& FileName);
  void ClearRecentClick();
  bool OpenBase(const std::string& FileName);
  void ClearTree();
  void CloseDatabaseClick();
  void SetReadOnlyMode(bool ShowMessage);
  void ResetReadOnlyMode();
  void SpTBXItem20Click();
  void CheckDatabaseLost();
  // The base's file vanished and the session closed it: the window goes
  // back to the state without a base (after the running event).
  void DatabaseLost();
  void Table1AfterClose();
  // Maintenance of the open base (MainMaintenance.cpp): the commands
  // Compact (SpTBXItem4) and Repair (SpTBXItem24); RepairBase saves the
  // current note, repairs the base and, with Reopen, opens it again; the
  // Database menu's figures as it opens; the progress window of a long
  // operation on the base, shown with a language text at 0 (the window
  // disabled meanwhile) and closed, and its bar moved by the engine's
  // progress events.
  void SpTBXItem4Click();
  void SpTBXItem24Click();
  void RepairBase(bool Reopen);
  void SpTBXSubmenuItem6Popup();
  // The Database menu's Properties: the note base properties dialog, not
  // while the base is read-only.
  void SpTBXSubmenuItem6Click();
  TDBPrefs* DBPrefs() const { return FDBPrefs; }
  // The About commands (TBXItem42, TBXItem58, TBXItem152): the about box,
  // shown modally; a visible box closes when the program locks or comes
  // back from the tray.
  void ShowAboutBox();
  void CloseAboutBox();
  TAboutForm* AboutForm() const { return FAboutForm; }
  // Shows the about box modally; replaceable for tests.
  std::function<void(TAboutForm&)> OnShowAboutBox;
  // Shows the properties dialog modally; replaceable for tests.
  std::function<void(TDBPrefs&)> OnShowDBPrefs;
  void ShowProgress(int32_t TextId);
  void CloseProgress();
  void Table1RestructureProgress(int32_t Percent);
  TProgress* Progress() const { return FProgress; }
  // The width of the tree's panel, as the base's state stores it.
  void SetTreeWidth(int32_t Width);
  int32_t TreeWidth() const;

  // The password prompt (MainPassword.cpp): the answer to Database1's
  // password event while a base opens. The prompt's choices of another base
  // and the decoy password are carried out once the opening has failed.
  void Database1Password(std::string& Password, bool& Continue);
  // Whether a password prompt ran during the current opening: its failure
  // then shows no info message 6.
  bool PromptRanInOpening() const { return FPromptRan; }
  // A repair of the base ran: the start-up switch /repair is no longer pending.
  void ClearRepairSwitch() { FFlags.CmdRepair = false; }
  // Shows the prompt for FileName with AttemptsLeft; Failed after a failed
  // attempt of this opening. Returns the choice with the typed text in
  // Typed. Replaceable for tests.
  std::function<TEnterPsw::TChoice(const std::string& FileName, int32_t AttemptsLeft, bool Failed,
                                   std::string& Typed)>
      OnAskPassword;
  // Ends the program at once, without the exit sequence; replaceable for tests.
  std::function<void()> OnTerminate;
  // The secure wipe (MainWipe.cpp): overwrites FileName Passes times with
  // random bytes, cuts, renames and deletes it; true when it was deleted.
  bool WipeFile(const std::string& FileName, uint8_t Passes);
  // The same for every file below Folder; removes its subfolders and, with
  // RemoveFolder, Folder itself; false when anything below it stayed.
  bool WipeFolder(const std::string& Folder, bool RemoveFolder, uint8_t Passes);
  // The password generator (MainPassGen.cpp): "Password..." shows its
  // dialog; the drop-down of the Insert toolbar's button lists its
  // passwords, generating them the first time; an item inserts its
  // password at the caret.
  void InsPasswordItemClick();
  void InsPasswordItemPopup();
  void InsertPassMenuClick(QAction* Item);
  TPassGen* PassGen() const { return FPassGen; }
  // Inserted objects (MainObjects.cpp): Insert > Date, Time, Date and Time
  // put the current date or time at the caret in the user's regional
  // format; a cell of the Insert toolbar's symbol palette puts its
  // character there.
  void InsDateItemClick();
  void InsTimeItemClick();
  void InsDateTimeItemClick();
  void ToolPalette1CellClick(int Index);
  // Lines and page breaks (MainBreaks.cpp): Insert > Horizontal Line
  // (Ctrl+-, also on the Insert toolbar) puts a line in a paragraph of its
  // own at the caret; Insert Page Break (Ctrl+Enter) makes a printed page
  // begin at the caret, Remove Page Break takes the caret paragraph's away.
  void InsHorizontalLineItemClick();
  void InsPageBreakItemClick();
  void RemovePageBreakItemClick();
  // Pictures (MainObjects.cpp): Insert > Picture... inserts each file the
  // picture dialog gives, in its order; a cell of the Insert toolbar's
  // pictures palette inserts its built-in picture.
  void InsPictureItemClick();
  void PicturesPaletteCellClick(int ACol, int ARow);
  // The picture dialog: the chosen files, none when cancelled; Filter in the
  // "Description|patterns|" form. Replaceable for tests.
  std::function<QStringList(const QString& Title, const QString& Filter)> OnOpenPictures;
  // Symbols (MainObjects.cpp): Insert > Symbol... and the button part of
  // the Insert toolbar's Symbol button show the character map, opened on
  // the caret's font; each character it inserts goes in at the caret in the
  // font chosen there, the typing after it keeping the caret's look.
  void InsSymbolItemClick();
  void InsertSymbol(const QString& Char, const QString& Family);
  TInsertSymbolForm* SymbolForm() const { return FSymbolForm; }
  // Object Properties... (MainObjects.cpp; Insert menu, editor popup,
  // Alt+Enter): the properties dialog of the item at the caret, by its kind;
  // a picture's dialog sets the size it is shown at and the alignment of its
  // paragraph, a table's is Table Properties, a horizontal line's sets its
  // thickness, style and colour. Other kinds register theirs in
  // ObjectProperties().
  void ObjPropertiesItemClick();
  void PicturePropertiesClick();
  void LinePropertiesClick();
  TLinePropsForm* LinePropsForm() const { return FLinePropsForm; }
  TObjectProperties& ObjectProperties() { return *FObjectProperties; }
  TPicturePropsForm* PicturePropsForm() const { return FPicturePropsForm; }
  // Shows an object's properties dialog modally and gives its result;
  // replaceable for tests.
  std::function<int(QDialog&)> OnExecObjectDialog;
  // Video (MainObjects.cpp): Insert > Video... shows the video dialog, whose
  // Insert makes the player of the address or embed code it was given. The
  // commands stay hidden and disabled: the player needs a Flash control,
  // which this system has not, so a recognised video gives info message 23
  // and an unrecognised one a beep.
  void InsVideoItemClick();
  void InsertFlashVideo(const QString& Text);
  TVideoForm* VideoForm() const { return FVideoForm; }
  // Templates (MainObjects.cpp): Insert > Template lists the files of the
  // templates folder, each inserting its file at the caret; File > Save
  // template writes the note as a note stream file.
  void AddTemplatesFolderItem(const std::string& Folder);
  void TemplateItemClick(const std::string& File);
  void SaveTemplateItemClick();
  // Links (MainLinks.cpp): Insert > Hypertext Link... (InsLinkItem, Ctrl+K),
  // the Insert toolbar's InsLinkItem1 and the editor popup's item make a
  // link or edit the selected one through the hyperlink dialog; Ctrl+click
  // on a link (RichViewEdit1Jump) follows it; the popup's Open Link (and
  // "Open link in" > Default), a browser of "Open link in" (Tags 1 to 10)
  // and Copy Link act on the link at the caret; the editor's key hook runs
  // before the editor takes a key and tells whether it swallowed it.
  void InsLinkItemClick();
  void RichViewEdit1Jump(const QString& Target);
  void OpenLinkItem2Click();
  void TBXItem172Click(int Tag);
  void OpenLinkSubmenuItem2Popup();
  void CopyLinkItem2Click();
  bool RichViewEdit1KeyDown(QKeyEvent& Key);
  // The Insert key in the editor and a click on the status bar's Insert
  // item switch between inserting and overwriting typed characters; the
  // item shows the mode in the interface's language.
  void InsertStatusBarItemClick();
  void UpdateInsertModeCaption();
  THyperLink& HyperLink();
  // Addresses and files are opened, and browsers started, through this.
  TShellOpen& ShellOpen() { return FShellOpen; }
  // Shows the hyperlink dialog modally (true for OK); replaceable for tests.
  std::function<bool(THyperLink&)> OnShowHyperLink;
  // The file dialog of the "file:" prefix; replaceable for tests.
  std::function<QString(const QString& Title)> OnPickLinkFile;
  // The auto-correction of the word before the caret, run by the key hook
  // when LiveCorrect is on; unset while there is none.
  std::function<void()> OnLiveCorrect;
  // Whether the editor had a selection when the last key went down.
  bool SelAtKeyDown = false;
  // Spelling (MainSpell.cpp): the checker with its dictionaries, live
  // spelling, the checks with the spelling dialog (Edit menu, Insert
  // toolbar, F7), the editor popup's suggestions and the custom dictionary
  // editor, which the Preferences dialog opens.
  TSpellCommands* Spell() const { return FSpell.get(); }
  // The daily check for a newer version (MainUpdate.cpp), announced with
  // info message 21; the Preferences call its Timer5Timer for a check at
  // once and its ApplyProxy after applying the [Proxy] settings.
  TUpdateCheck* UpdateCheck() const { return FUpdateCheck.get(); }
  // Who has the downloader: 0 nobody, 2 the update check (the web pictures
  // take it too).
  int32_t IsDownloading = 0;
  // The node properties dialog (MainNodeOpts.cpp): the Tree menu's "Node
  // Properties..." shows it on the focused note; it follows the base's
  // custom icons as they change.
  void TBXItemNodePropsClick();
  void NodeIconsChanged();
  void CloseNodeOpt();
  TNodeOpt* NodeOpt() const { return FNodeOpt; }
  // Writes the current note as a single-file web archive (Export.cpp); a
  // picture it cannot hold is shown as an error and nothing is written, a
  // file that cannot be written gives info message 15.
  void SaveAsMHT(const std::string& FileName);
  // Tables (MainTables.cpp): "Insert Table..." fills its dialog from the
  // [Tables] settings and inserts the chosen table; the Insert toolbar's
  // table button drops down the size grid, whose choice is inserted when it
  // closes; the table commands run by their Tag; "Split Cells..." asks its
  // dialog first. "Table Properties..." and "Sort..." show their dialogs
  // for the table at the caret and apply the choice as one undo step;
  // "Split Table" cuts the table above the caret's row.
  void TBXItem106Click();
  void InsertTableItem1Click();
  void TableModifyClick(int32_t Tag);
  void TBXItem56Click();
  void TBXItem130Click();
  void SortTableItemClick();
  void SplitTableItemClick();
  TInsTable* InsTable() const { return FInsTable; }
  TSplitCells* SplitCells() const { return FSplitCells; }
  TTablePropsDlg* TableProps() const { return FTableProps; }
  TSortTableDlg* SortTable() const { return FSortTable; }
  TRVTableSizeFrm* TableSizeForm() const { return FTableSize; }
  TTableCommands* TableCommands() const { return FTableCommands.get(); }
  // Shows a table dialog modally and gives its result; replaceable for tests.
  std::function<int(QDialog&)> OnExecTableDialog;
  // Picks the picture files of new custom icons; replaceable for tests.
  std::function<QStringList(const QString& Title)> OnChoosePictures;
  QMenu* PassPopupMenu() const { return FPassPopupMenu; }
  // The clipboard, the paste rules and files dropped onto the editor
  // (MainPaste.cpp); the pictures of imported HTML and their downloads.
  TEditorPaste* EditorPaste() const { return FEditorPaste.get(); }
  TDroppedFiles* DroppedFiles() const { return FDroppedFiles.get(); }
  TWebPictures* WebPictures() const { return FWebPictures; }
  // The upper-cased executable name of the clipboard's owner; replaceable for tests.
  std::function<std::string()> OnClipboardOwnerExe;
  // Erases the base file (the attempts ran out with SaveData on); replaceable for tests.
  std::function<void(const std::string&)> OnWipeFile;
  bool Terminated() const { return FTerminated; }
  bool ReadOnlyMode = false;
  // The file dialogs of New and Open: the chosen name, empty when
  // cancelled; Filter is a language text's "description|pattern" list.
  // Replaceable for tests.
  std::function<std::string(bool Save, const QString& Title, const QString& Filter, const QString& Name)>
      OnGetFileName;
  // A yes-or-no question, and one in a warning box; replaceable for tests.
  std::function<bool(const QString&)> OnConfirm;
  std::function<bool(const QString&)> OnConfirmWarning;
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
  // Replaces the work of MakeBackup while set; for tests that count backups.
  std::function<void()> OnMakeBackup;
  // Shows the Preferences dialog; while unset the Preferences items stay
  // disabled. Made at creation to show the dialog modally.
  std::function<void()> OnShowPreferences;
  // The Preferences dialog (MainPrefs.cpp), made at creation; a visible one
  // closes (applying and saving) when the program locks or comes back from
  // the tray. SavePreferences collects the window's state and writes every
  // setting to the store.
  TPrefsForm* Prefs() const { return FPrefs; }
  void ClosePreferences();
  void SavePreferences();
  // The tree's top item takes the tree font settings.
  void ApplyRootStyle();
  // The setting DoubleClick applied to the tree, and a double-click on a
  // note: rename in place (1) or node properties (2).
  void ChangeDoubleClick();
  void Tree1DblClick();
  // The Toolbars menu (MainToolbars.cpp): an item or its status-bar mirror
  // shows or hides the toolbar or panel of its Tag (TBXItem139Click); both
  // items of a Tag take a check; SyncViewMenuChecks checks every item as
  // its target shows; "Show all" (TBXItem158) and "Lock" (SpTBXItem59,
  // setting LockToolbars); MenuToolbarVisibleChanged shows info message 3
  // while the menu bar is hidden (with MenuCloseMsg on) and hides it again.
  void TBXItem139Click(const QAction& Sender);
  // The ruler (MainRuler.cpp): shown while a note is and "Ruler" is
  // checked; its colour follows the skin through OnRulerSkinColor; its
  // right button runs Paragraph... (RVRuler1MouseDown). ChangeUnits applies the
  // setting Units (0..5; other numbers are pixels) to the ruler, the
  // paragraph dialog and page setup.
  TNoteRuler* Ruler() const { return FRuler; }
  void ChangeUnits(int32_t Units);
  // The unit the window's dialogs show lengths in, as ChangeUnits set it.
  TMeasureUnit DisplayUnit() const { return MeasureUnitOf(FUnits); }
  void RVRuler1MouseDown();
  // Paragraph... (TBXItem90): the paragraph dialog on the caret's paragraph.
  void ParagraphClick();
  // Replaces the paragraph dialog's run in tests; true for OK.
  std::function<bool(TParaForm&)> OnExecuteParaForm;
  void SetViewChecks(int Tag, bool Checked);
  void SyncViewMenuChecks();
  void TBXItem158Click();
  void SpTBXItem59Click(bool Checked);
  void MenuToolbarVisibleChanged();
  // The toolbar customizer (MainToolbars.cpp): "Customize..." opens it
  // (SpTBXItem132Click); a skin picked there is put on and gives the ruler
  // its colour (CustomizerSkinChange, also run at start); its close checks
  // the Toolbars menu's items and saves the settings with the toolbar
  // layout (CustomizerClose).
  void SpTBXItem132Click();
  void CustomizerSkinChange();
  void CustomizerClose();
  TCustomizer* Customizer() const;
  TToolbarLayout* ToolbarLayout() const { return FToolbarLayout.get(); }
  // Gives the ruler the colour of the skin in use: the skin's title bar
  // colour, or the button face colour of the default look. The ruler sets it.
  std::function<void(const QColor&)> OnRulerSkinColor;
  // The running system's major version (the version probe).
  int32_t WinMajorVersion = 0;
  // Failed password attempts of the current opening, and whether the stored
  // count was found tampered with at start.
  int32_t AttemptCounter = 0;
  bool AttemptsTampered = false;
  // Milliseconds of one AutoLockTime minute; tests shorten it.
  int32_t AutoLockMinuteMs = 60000;
  // A step of the exit sequence that a test makes fail.
  std::string FailExitStepForTest;

  QTreeWidget* Tree() const { return FTree1; }
  // The note editor (RichViewEdit1), its formatting controls and its
  // commands' enabling.
  TNoteEditor* Editor() const { return FEditor; }
  TFormatControls* FormatControls() const { return FFormatControls; }
  TColorMenu* ColorMenu() const { return FColorMenu; }
  // "Background" of the editor-background colour menu: a picture file
  // chosen becomes the editor's background (MainColors.cpp).
  void BackgroundItem1Click();
  // The picture-open dialog of the background: the file chosen, or empty;
  // replaceable for tests.
  std::function<QString(const QString& Title, const QString& Folder, const QString& Filter)> OnChooseBackgroundFile;
  TEditorCommands* EditorCommands() const { return FEditorCommands.get(); }
  // The search routine, the search bar and the Find/Replace dialog.
  TNoteSearch* Search() const { return FSearch.get(); }
  TSearchBar* SearchBar() const { return FSearchBar; }
  TReplace* ReplaceDialog() const { return FReplace; }
  QTimer* Timer1() const { return FTimer1; }
  QSystemTrayIcon* TrayIcon() const { return FTrayIcon1; }
  QMenu* TrayPopupMenu() const { return FTrayPopupMenu; }
  QMenu* TreePopupMenu() const { return FTreePopupMenu; }
  bool TrayIconCycling() const;
  QAction* Action(const char* Name) const;
  QString InfoText() const;
  bool InfoBarVisible() const;
  TInfoBar* Infobar() const { return FInfobar; }
  TCalculatorBar* CalculatorBar() const { return FCalculatorBar; }
  TCalendarMenu* CalendarMenu() const { return FCalendarMenu; }
  TLanguages& Languages() { return FLanguages; }
  const TSkins& Skins() const { return FSkins; }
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
  void BuildEditor();
  void BuildTray();
  void BuildSearch();
  void BuildSpellCommands();
  void BuildUpdateCheck();
  // A right click in a misspelt word puts the caret there, for the popup's suggestions.
  void SpellPopupCaret(const QPoint& At);
  // The colour commands; gives the items that follow the editor's enabling.
  std::vector<QAction*> BuildColorCommands();
  // The Table menu's items (with BuildMenus), and the table commands with
  // their toolbars and dialogs, switched through Actions (with the editor).
  void BuildTableMenu(QMenu& Table);
  void BuildTableCommands(TEditorActions& Actions);
  // Connects the inserted objects' commands; returns those the editor switches.
  std::vector<QAction*> BuildObjectCommands();
  std::vector<QAction*> BuildBreakCommands();
  // A command Name of the Insert toolbar, disabled, shown as a button
  // ButtonName whose drop-down part shows the grid of Palette.
  QAction* PaletteButton(const char* Name, const char* ButtonName, QAction* Palette, const QIcon& Icon);
  // Inserts the current date, time or both in the user's regional format.
  void InsertDateTime(TDateTimeKind Kind);
  // The tree's colours from the settings.
  void ApplyTreeColors();
  // The texts functions of the controls built with the window.
  void BuildLanguageChange();
  void BuildAttachments();
  void CollectAttachmentSettings();
  // Closes the Find/Replace dialog and shows the Preferences dialog.
  void ShowPreferences();
  void ApplySettingsToWindow();
  void BuildPreferences();
  void BuildViewCommands();
  // The built-in toolbar layout recorded and the stored one applied.
  void BuildToolbarLayout();
  void CollectToolbarLayout();
  void BuildRuler(QVBoxLayout& Layout);
  // Page setup shows margins in millimetres or inches as ChangeUnits chose.
  void ApplyPageSetupUnits();
  // The Preferences dialog's dictionary lists on the spell checker.
  void BindPrefsDictionaries(TPrefsDictionaries& D);
  void CollectWindowSettings();
  void RunExitSequence();
  void ApplicationStateChanged(Qt::ApplicationState State);
  void SetTrayImages(const std::vector<QIcon>& Images);
  void NextTrayImage();
  void ShowMinimizedByProgram();
  void MinimizedToTray();
  void UpdatePreferencesItems();
  void ResetTree();
  QAction* AddItem(QMenu* Menu, const char* Name, const QString& Caption, bool Enabled);
  void RememberNormalBounds();
  void BuildBaseCommands();
  void BuildExportCommands();
  // The Export submenu's state when the File menu opens.
  void EnableExportMenu();
  // The tree's editing commands (MainTree.cpp), and the state of the tree
  // their enabling follows.
  void BuildTreeCommands();
  TTreeFocus TreeFocus() const;
  void BuildMaintenanceCommands();
  // The current note and the base state stored; false (with a message)
  // when the note could not be stored.
  bool StoreNoteAndState();
  // Before a compaction or repair: the same while the editor shows a note.
  bool StoreCurrentNoteForMaintenance();
  void SetDefaultBaseDialogs();
  // The file dialog of New (Save) or Open; empty when cancelled.
  std::string AskBaseFileName(bool Save);
  // Before another base opens or the base closes: the base into the recent
  // list (when AddToRecent), its note and state stored and the backup made;
  // false when the note could not be stored and the base stays open.
  bool LeaveBase(bool AddToRecent);
  void EnableBaseCommands(bool On);
  // After a base opened: the commands, the status bar and the caption.
  void BaseOpened();
  // Makes File a new empty base and opens it, as New does after its dialog.
  void CreateBaseAt(const std::string& File);
  void SetDefaultPasswordHooks();
  void SetDefaultExportHooks();
  // The print items' handlers; gives the items that follow the editor's enabling.
  std::vector<QAction*> BuildPrintCommands();
  // The editor shows the pages of the last layout when SoftPageBreaksShown.
  void ShowSoftPageBreaks();
  void SetDefaultImportHooks();
  // Reads FileName into the current note as Kind says; false when it failed.
  bool ImportFileIntoNote(const std::string& FileName, int32_t FilterIndex);
  // The Export items that the editor's state switches: those of the
  // current document that have their writer here.
  std::vector<QAction*> ExportDocumentItems();
  void BuildPasswordCommands();
  void BuildLinkCommands();
  // Follows Target as Ctrl+click (Jump) or Open Link does.
  void FollowLink(const QString& Target, bool Jump);
  void BuildPasteCommands();
  // The status bar's label in its normal look: a blank and the base's file name.
  void ShowNormalStatus();
  // Inserts Text at the editor's caret, as one edit.
  void InsertTextAtCaret(const QString& Text);
  // Carries out what the last prompt chose once the opening has ended.
  void RunPromptChoice();

  TSettingsStore& FStore;
  TStartFlags FFlags;
  TNoteBaseLink* FNoteBase = nullptr;  // the open note base layer; not owned
  TTempFolder FTempFolder;
  TLanguages FLanguages;
  TLanguageChange FLanguageChange;
  TAttemptCounterStore FAttemptStore;
  std::unique_ptr<TGlobalHotkey> FHotkey;
  std::unique_ptr<TEditorCommands> FEditorCommands;
  std::unique_ptr<TNoteSearch> FSearch;
  std::unique_ptr<TSpellCommands> FSpell;
  std::unique_ptr<TUpdateCheck> FUpdateCheck;
  std::unique_ptr<TAttachments> FAttachments;
  std::unique_ptr<TExportDispatcher> FExport;
  std::unique_ptr<TEditorPaste> FEditorPaste;
  std::unique_ptr<TDroppedFiles> FDroppedFiles;
  TWebPictures* FWebPictures = nullptr;  // owned by the window as its child
  std::vector<std::string> FExitLog;
  bool FExitDone = false;
  bool FCloseHandlerActive = true;
  bool FTrayIconEnabled = true;
  bool FMinimizingByProgram = false;
  bool FHideWhenInactive = false;
  bool FEnteringReadOnly = false;
  bool FPromptRan = false;
  bool FTerminated = false;
  // The base that opens next is repaired first (the command Repair, /repair).
  bool FRepairAtOpen = false;
  // The tray icon ignores clicks while a copy or a backup runs.
  bool FTrayIgnoresClicks = false;
  // What a prompt chose to do once the opening has failed.
  enum class TPromptAction { None, OpenOther, CreateNew, Decoy, Cancel, Terminate };
  TPromptAction FPromptAction = TPromptAction::None;
  std::string FPromptFile;
  TEnterPsw* FEnterPsw = nullptr;
  TPassGen* FPassGen = nullptr;        // owned by the window
  TNodeOpt* FNodeOpt = nullptr;        // owned by the window; made on first use
  THyperLink* FHyperLink = nullptr;    // owned by the window; made on first use
  TShellOpen FShellOpen;
  std::vector<QAction*> FBrowserItems;  // "Open link in": the browsers, Tags 1 to 10
  QAction* FBrowserSeparator = nullptr;
  TChmFrm* FChmFrm = nullptr;          // owned by the window; made on first use
  TVideoForm* FVideoForm = nullptr;  // owned by the window
  TPicturePropsForm* FPicturePropsForm = nullptr;  // owned by the window
  TLinePropsForm* FLinePropsForm = nullptr;        // owned by the window
  std::unique_ptr<TObjectProperties> FObjectProperties;
  TInsertSymbolForm* FSymbolForm = nullptr;  // owned by the window
  TInsTable* FInsTable = nullptr;      // owned by the window
  TSplitCells* FSplitCells = nullptr;  // owned by the window
  TTablePropsDlg* FTableProps = nullptr;  // owned by the window
  TSortTableDlg* FSortTable = nullptr;    // owned by the window
  QPointer<TRVTableSizeFrm> FTableSize;  // open size grid; it deletes itself
  std::unique_ptr<TTableCommands> FTableCommands;
  QMenu* FPassPopupMenu = nullptr;     // the drop-down of the password button
  int FWheelRemainder = 0;
  // The normal and the locked tray images; the tray shows one of them, or
  // cycles through it every 250 ms when DontHideIcon is on.
  std::vector<QIcon> FTrayImageList1, FTrayImageList2;
  const std::vector<QIcon>* FTrayImages = nullptr;
  size_t FTrayImageIndex = 0;
  // Floating toolbars and panels hidden while the program is inactive.
  std::vector<QPointer<QWidget>> FHiddenWhileInactive;

  // Widgets, owned by their Qt parents.
  QTreeWidget* FTree1 = nullptr;
  QDockWidget* FDock2 = nullptr;
  QDockWidget* FDock3 = nullptr;
  TInfoBar* FInfobar = nullptr;
  TCalculatorBar* FCalculatorBar = nullptr;
  TCalendarMenu* FCalendarMenu = nullptr;
  QLabel* FPortableItem = nullptr;
  QLabel* FStatusBarLabel = nullptr;
  QLabel* FReadOnlyItem = nullptr;
  QLabel* FMultiUserItem = nullptr;
  QLabel* FBusyItem = nullptr;
  QLabel* FAttachItem = nullptr;
  QSystemTrayIcon* FTrayIcon1 = nullptr;
  QMenu* FTrayPopupMenu = nullptr;
  QMenu* FTreePopupMenu = nullptr;
  QMenu* FExportMenu = nullptr;
  QAction* FTrayLockSeparator = nullptr;
  QTimer* FTimer1 = nullptr;
  QTimer* FTrayCycleTimer = nullptr;
  QWidget* FPanel1 = nullptr;
  TWelcomePanel* FWelcome = nullptr;  // owned by FPanel1
  TNoteEditor* FEditor = nullptr;
  TNoteRuler* FRuler = nullptr;  // owned by Panel1, above the editor
  TParaForm* FParaForm = nullptr;  // owned by the window; made on first use
  int32_t FUnits = 4;  // the unit ChangeUnits applied
  TFormatControls* FFormatControls = nullptr;
  TColorMenu* FColorMenu = nullptr;  // owned by the window as its child
  TSearchBar* FSearchBar = nullptr;
  TReplace* FReplace = nullptr;
  TProgress* FProgress = nullptr;
  TDBPrefs* FDBPrefs = nullptr;
  TAboutForm* FAboutForm = nullptr;
  TPdfFrm* FPdfFrm = nullptr;  // owned by the window; made on first use
  std::unique_ptr<QPrinter> FPrinter;  // made on first use
  std::unique_ptr<TNotePrint> FPrint;
  TPrefsForm* FPrefs = nullptr;  // owned by the window as its child
  TSkins FSkins;
  std::unique_ptr<TToolbarLayout> FToolbarLayout;
  QPointer<TCustomizer> FCustomizer;  // open customizer; it deletes itself
  // The colour menu's palette, Auto and More Colors enabled before the
  // dialog showed.
  std::array<bool, 3> FColorMenuEnabled{};
};

}  // namespace qbx
