// Settings: every user preference of the program with its default, the choice
// of the store, and loading and saving the whole table.
//
// Stores, looked for in this order at load:
//   portable  "Quillbox.ini" in the program's folder
//   user      "Quillbox.ini" in the folder "Vorn Quillbox" of the Documents folder
//   per-user  "Quillbox.ini" in the folder "Vorn Software" of the configuration
//             folder, which stands where the user's registry key stood; its
//             defaults differ where the registry's did (SplitterPos 180)
// Every store is an INI file of the program's own engine, in UTF-8, readable
// by its owner only. Sections Main, Proxy, PassGen, Speller, Tables, Styles,
// Attachments, Recent, and Layout: the toolbar layout the customizer leaves
// (its keys and values are ToolbarLayout's).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Graphics.h"

namespace qbx {

class TFastIniFile;

// Colours: the platform's colour numbers; system colours are negative.
using plat::clWindow;
using plat::clBtnText;
using plat::clHighlight;
using plat::clHighlightText;
using plat::clNone;

struct TUserStyle {
  std::string Name;
  std::string Font = "Tahoma";
  int32_t Size = 10;
  int32_t Color = 0;
  int32_t BgColor = clNone;
  int32_t Style = 0;  // 1 bold, 2 italic, 4 underline, 8 strikeout
  bool operator==(const TUserStyle&) const = default;
};

// The settings variables, each at its default.
struct TSettings {
  // RussianDefaults: the defaults of a Russian system (the window 760 wide,
  // Russian texts, the Russian dictionary added).
  explicit TSettings(bool RussianDefaults = false);

  // [Main]: window bounds as stored (NormalWidth .. NormalTop) and state.
  int32_t MainWindowSizeX = 700, MainWindowSizeY = 600;
  int32_t MainWindowX = -1, MainWindowY = -1;  // -1: centred on the desktop
  bool WindowState = false;
  int32_t ConfigWindowSizeX = 0, ConfigWindowSizeY = 0;
  bool MinimizeTray = true, CloseTray = true, CheckNewVersion = false;
  plat::TDateTime NewVersionChecked = 0;
  int32_t UILanguage = 0, Units = 4;
  std::string LangFilename, Skin = "Human";
  bool SkinnedHeader = true, FullSizeMenuBar = false;
  int32_t SplitterPos = 200, AutoLockTime = 20;
  bool AutoLock = false, MenuCloseMsg = true, UseHotkey = true, SaveData = false, PlainPaste = false;
  bool RowSelect = true, InsDelEnter = true, DragDrop = true, RenameNew = true;
  bool ShowStatusBar = true, ShowRuler = false;
  int32_t Attempts = 3, TreeColor = clWindow, TranspLevel = 100, DoubleClick = 0;
  bool AutoBackup = false;
  int32_t OverwriteBackup = 2, BackupEvents = 0;
  bool BackupOnOpen = false, BackupOnClose = false, BackupOnLock = false, BackupOnExit = false,
       BackupOnMinimize = false;
  bool DelOldBackups = false;
  int32_t OldBackupsDays = 14;
  bool OnlyOne = false;
  std::string FakePassword;
  bool ExitClearClipb = false, DontStoreLast = false, DontStoreRecent = false, FontPreview = true;
  bool ShowBrowsers = false, ShowIE = false, ShowEdge = false, ShowOpera = false, ShowNetscape = false,
       ShowSafari = false, ShowFirefox = false, ShowNetCaptor = false, ShowMaxthon = false, ShowAvant = false,
       ShowChrome = false;
  bool DontHideIcon = false, LockToolbars = false, PasteBMPasPNG = true, PasteHTMLasText = false,
       OwnMouseWheel = false, HideInstruments = true;
  int32_t CHMDefaultLang = 57;
  std::string LastDatabase;
  std::string DirIE, DirOpera, DirNetscape, DirSafari, DirFirefox, DirNetCaptor, DirMaxthon, DirAvant, DirChrome;
  std::string DirBackup;
  bool UseBackupDir = false;
  std::string TreeFontName = "Tahoma", Palette;
  int32_t TreeFontSize = 8, TreeFontColor = clBtnText, TreeTrackColor = clHighlight, TreeSelColor = clHighlight,
          TreeSelFntColor = clHighlightText, TreeFontStyle = 0, DefTextColor = clBtnText;
  std::string EditorFontName = "Tahoma";
  int32_t EditorFontSize = 10, EditorDefColor = clNone, HotKey = 192, HotKeyShift = 2, CalendarStyle = 15;
  // [Proxy]
  bool UseProxyServer = false;
  std::string ProxyServer;
  int32_t ProxyPort = 8080;
  std::string ProxyUsername, ProxyPassword;
  // [PassGen]
  bool PassGenUpperCase = true, PassGenLowerCase = true, PassGenNumerals = true, PassGenSpecial = false,
       PassGenOther = false, PassGenPronounceable = true, PassGenNoDoubles = false, PassGenToClipboard = true;
  std::string PassGenOtherSet;
  int32_t PassGenLength = 10;
  // [Speller]
  bool LiveSpelling = false, LiveCorrect = false, IgnoreUpcase = false, IgnoreQuoted = false, SuggestMain = false;
  bool IgnoreNumbers = true, IgnoreMarkup = true, IgnoreInternet = true, IgnoreAbbrev = true,
       PromptRepeated = true, CorrectDual = true;
  std::string Dictionaries = "american.adm", DicCustom = "autocorrect.adu";
  // [Tables]
  int32_t TableColumns = 2, TableRows = 2, TableLayout = 1, TableSize = -100;
  // [Styles]
  std::array<TUserStyle, 10> UserStyles;
  // [Attachments]
  std::array<int32_t, 9> AttachColWidths{50, 50, 50, 50, 50, 50, 50, 50, 50};
  int32_t AttachShow = 0, AttachViewStyle = 1;
  // [Recent]
  std::vector<std::string> RecentFiles;  // at most 10, newest first
  std::vector<std::string> RecentFonts;  // at most 10
  // [Layout]: its keys and values in order, as ToolbarLayout writes them.
  std::vector<std::pair<std::string, std::string>> Layout;

  bool operator==(const TSettings&) const = default;
};

// Every plain key of the table (the keys without a special read or write),
// with the variable of S that it holds, in the order they are written.
struct TPlainSettingVisitor {
  virtual ~TPlainSettingVisitor() = default;
  virtual void Bool(const char* Section, const char* Key, bool& Value) = 0;
  virtual void Int(const char* Section, const char* Key, int32_t& Value) = 0;
  virtual void Text(const char* Section, const char* Key, std::string& Value) = 0;
};
void VisitPlainSettings(TSettings& S, TPlainSettingVisitor& Visitor);

// The built-in user style N (1..10).
TUserStyle BuiltInStyle(int N);

bool BackupEventBit(int32_t Bits, int N);
int32_t SetBackupEventBit(int32_t Bits, int N);

// The "UTF-8 form" of a text: its UTF-8 bytes, each read as one character of
// the ANSI code page; and back.
std::string ToUtf8Form(const std::string& Text);
std::string FromUtf8Form(const std::string& Stored);

// Where the stores lie.
struct TSettingsPlaces {
  std::string ProgramFolder;    // the program's folder
  std::string DocumentsFolder;  // the user's Documents folder
  std::string ConfigFolder;     // the user's configuration folder
  std::string PortableIni() const;
  std::string UserIni() const;
  std::string UserStoreFile() const;  // the per-user store in the configuration folder
  // The file that stands for a key of the user's registry ("Software\A\B"):
  // "A/B.ini" in the configuration folder; the key's own values are [Main].
  std::string RegistryKeyFile(std::string_view Key) const;
  // The places of this user and program.
  static TSettingsPlaces ForThisUser();
};

enum class TSettingsStoreKind : uint8_t { Portable, User, PerUser };

// Loading and saving the table.
class TSettingsStore {
public:
  explicit TSettingsStore(TSettingsPlaces Places) : FPlaces(std::move(Places)) {}

  // Picks the store as the load does.
  TSettingsStoreKind ChooseAtLoad() const;
  // [Main] OnlyOne as the program entry reads it before any window exists.
  bool ReadOnlyOne() const;

  // Loads every setting into S (defaults for what is missing). A store that
  // cannot be read or is damaged (not UTF-8 text, or holding a NUL byte)
  // leaves the defaults, sets LoadProblem and is never overwritten by a
  // later save of this run.
  void Load(TSettings& S);
  // Writes every setting. False, with the reason in LastError, when the store
  // could not be written; the settings stored before are then kept.
  bool Save(const TSettings& S);

  bool GetSettingsInIniFile() const { return FSettingsInIniFile; }
  // The Preferences dialog's choice of store.
  void SetSettingsInIniFile(bool Value) { FSettingsInIniFile = Value; }
  TSettingsStoreKind GetLoadedFrom() const { return FLoadedFrom; }
  bool IsPortable() const { return FLoadedFrom == TSettingsStoreKind::Portable; }
  const std::string& GetLoadProblem() const { return FLoadProblem; }
  const std::string& GetLastError() const { return FLastError; }
  const TSettingsPlaces& GetPlaces() const { return FPlaces; }
  std::string FileOf(TSettingsStoreKind Kind) const;

private:
  void LoadFrom(TFastIniFile& Ini, TSettings& S);
  void SaveTo(TFastIniFile& Ini, const TSettings& S);
  // The file a save writes and the one it then removes.
  std::string SaveTarget() const;

  TSettingsPlaces FPlaces;
  bool FSettingsInIniFile = false;
  TSettingsStoreKind FLoadedFrom = TSettingsStoreKind::PerUser;
  std::string FLoadProblem;
  std::string FBlockedFile;  // a damaged store that is never written over
  std::string FLastError;
};

}  // namespace qbx
