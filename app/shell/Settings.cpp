// Settings: the key table, the choice of store, load and save.
#include "app/shell/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>

#include <QCoreApplication>
#include <QDate>
#include <QStandardPaths>

#include "app/shell/FastIniFile.h"
#include "app/shell/SettingsCipher.h"
#include "platform/AnsiText.h"
#include "platform/WideText.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// Used for the portable and the Documents store. The per-user store gets the same name from the
// last part of its key in UserStoreFile, so a change here alone does not rename that one.
const char* const kFileName = "Quillbox.ini";

// One plain key of the table: section, key and the variable it holds.
struct TKey {
  const char* Section;
  const char* Key;
  // The type of the field picks the alternative, and with it the read and write call used in
  // VisitPlainSettings. A field of a fourth type needs a new alternative here, a new visitor
  // method and a new branch there.
  std::variant<bool TSettings::*, int32_t TSettings::*, std::string TSettings::*> Member;
};

// The plain keys, in the order they are written. Keys with special reads or
// writes (window bounds, enciphered and UTF-8-form texts, lists) are handled
// around this table.
const TKey kKeys[] = {
    {"Main", "ConfigWindowSizeX", &TSettings::ConfigWindowSizeX},
    {"Main", "ConfigWindowSizeY", &TSettings::ConfigWindowSizeY},
    {"Main", "MinimizeTray", &TSettings::MinimizeTray},
    {"Main", "CloseTray", &TSettings::CloseTray},
    {"Main", "CheckNewVersion", &TSettings::CheckNewVersion},
    {"Main", "Language", &TSettings::UILanguage},
    {"Main", "Units", &TSettings::Units},
    {"Main", "Skin", &TSettings::Skin},
    {"Main", "SkinnedHeader", &TSettings::SkinnedHeader},
    {"Main", "FullSizeMenuBar", &TSettings::FullSizeMenuBar},
    {"Main", "SplitterPos", &TSettings::SplitterPos},
    {"Main", "AutoLockTime", &TSettings::AutoLockTime},
    {"Main", "AutoLock", &TSettings::AutoLock},
    {"Main", "MenuCloseMsg", &TSettings::MenuCloseMsg},
    {"Main", "UseHotkey", &TSettings::UseHotkey},
    {"Main", "SaveData", &TSettings::SaveData},
    {"Main", "PlainPaste", &TSettings::PlainPaste},
    {"Main", "RowSelect", &TSettings::RowSelect},
    {"Main", "InsDelEnter", &TSettings::InsDelEnter},
    {"Main", "DragDrop", &TSettings::DragDrop},
    {"Main", "RenameNew", &TSettings::RenameNew},
    {"Main", "ShowStatusBar", &TSettings::ShowStatusBar},
    {"Main", "ShowRuler", &TSettings::ShowRuler},
    {"Main", "Attempts", &TSettings::Attempts},
    {"Main", "TreeColor", &TSettings::TreeColor},
    {"Main", "TranspLevel", &TSettings::TranspLevel},
    {"Main", "DoubleClick", &TSettings::DoubleClick},
    {"Main", "AutoBackup", &TSettings::AutoBackup},
    {"Main", "OverwriteBackup", &TSettings::OverwriteBackup},
    {"Main", "BackupEvents", &TSettings::BackupEvents},
    {"Main", "DelOldBackups", &TSettings::DelOldBackups},
    {"Main", "OldBackupsDays", &TSettings::OldBackupsDays},
    {"Main", "OnlyOne", &TSettings::OnlyOne},
    {"Main", "ExitClearClipb", &TSettings::ExitClearClipb},
    {"Main", "DontStoreLast", &TSettings::DontStoreLast},
    {"Main", "DontStoreRecent", &TSettings::DontStoreRecent},
    {"Main", "FontPreview", &TSettings::FontPreview},
    {"Main", "ShowBrowsers", &TSettings::ShowBrowsers},
    {"Main", "ShowIE", &TSettings::ShowIE},
    {"Main", "ShowEdge", &TSettings::ShowEdge},
    {"Main", "ShowOpera", &TSettings::ShowOpera},
    {"Main", "ShowNetscape", &TSettings::ShowNetscape},
    {"Main", "ShowSafari", &TSettings::ShowSafari},
    {"Main", "ShowFirefox", &TSettings::ShowFirefox},
    {"Main", "ShowNetCaptor", &TSettings::ShowNetCaptor},
    {"Main", "ShowMaxthon", &TSettings::ShowMaxthon},
    {"Main", "ShowAvant", &TSettings::ShowAvant},
    {"Main", "ShowChrome", &TSettings::ShowChrome},
    {"Main", "DontHideIcon", &TSettings::DontHideIcon},
    {"Main", "LockToolbars", &TSettings::LockToolbars},
    {"Main", "PasteBMPasPNG", &TSettings::PasteBMPasPNG},
    {"Main", "PasteHTMLasText", &TSettings::PasteHTMLasText},
    {"Main", "OwnMouseWheel", &TSettings::OwnMouseWheel},
    {"Main", "HideInstruments", &TSettings::HideInstruments},
    {"Main", "CHMDefaultLang", &TSettings::CHMDefaultLang},
    {"Main", "DirIE", &TSettings::DirIE},
    {"Main", "DirOpera", &TSettings::DirOpera},
    {"Main", "DirNetscape", &TSettings::DirNetscape},
    {"Main", "DirSafari", &TSettings::DirSafari},
    {"Main", "DirFirefox", &TSettings::DirFirefox},
    {"Main", "DirNetCaptor", &TSettings::DirNetCaptor},
    {"Main", "DirMaxthon", &TSettings::DirMaxthon},
    {"Main", "DirAvant", &TSettings::DirAvant},
    {"Main", "DirChrome", &TSettings::DirChrome},
    {"Main", "DirBackup", &TSettings::DirBackup},
    {"Main", "UseBackupDir", &TSettings::UseBackupDir},
    {"Main", "TreeFontName", &TSettings::TreeFontName},
    {"Main", "Palette", &TSettings::Palette},
    {"Main", "TreeFontSize", &TSettings::TreeFontSize},
    {"Main", "TreeFontColor", &TSettings::TreeFontColor},
    {"Main", "TreeTrackColor", &TSettings::TreeTrackColor},
    {"Main", "TreeSelColor", &TSettings::TreeSelColor},
    {"Main", "TreeSelFntColor", &TSettings::TreeSelFntColor},
    {"Main", "TreeFontStyle", &TSettings::TreeFontStyle},
    {"Main", "DefTextColor", &TSettings::DefTextColor},
    {"Main", "EditorFontName", &TSettings::EditorFontName},
    {"Main", "EditorFontSize", &TSettings::EditorFontSize},
    {"Main", "EditorDefColor", &TSettings::EditorDefColor},
    {"Main", "HotKey", &TSettings::HotKey},
    {"Main", "HotKeyShift", &TSettings::HotKeyShift},
    {"Main", "CalendarStyle", &TSettings::CalendarStyle},
    {"Proxy", "UseProxyServer", &TSettings::UseProxyServer},
    {"Proxy", "Server", &TSettings::ProxyServer},
    {"Proxy", "Port", &TSettings::ProxyPort},
    {"Proxy", "Username", &TSettings::ProxyUsername},
    {"PassGen", "UpperCase", &TSettings::PassGenUpperCase},
    {"PassGen", "LowerCase", &TSettings::PassGenLowerCase},
    {"PassGen", "Numerals", &TSettings::PassGenNumerals},
    {"PassGen", "Special", &TSettings::PassGenSpecial},
    {"PassGen", "Other", &TSettings::PassGenOther},
    {"PassGen", "Pronounceable", &TSettings::PassGenPronounceable},
    {"PassGen", "NoDoubles", &TSettings::PassGenNoDoubles},
    {"PassGen", "ToClipboard", &TSettings::PassGenToClipboard},
    {"PassGen", "Length", &TSettings::PassGenLength},
    {"Speller", "LiveSpelling", &TSettings::LiveSpelling},
    {"Speller", "LiveCorrect", &TSettings::LiveCorrect},
    {"Speller", "IgnoreUpcase", &TSettings::IgnoreUpcase},
    {"Speller", "IgnoreQuoted", &TSettings::IgnoreQuoted},
    {"Speller", "SuggestMain", &TSettings::SuggestMain},
    {"Speller", "IgnoreNumbers", &TSettings::IgnoreNumbers},
    {"Speller", "IgnoreMarkup", &TSettings::IgnoreMarkup},
    {"Speller", "IgnoreInternet", &TSettings::IgnoreInternet},
    {"Speller", "IgnoreAbbrev", &TSettings::IgnoreAbbrev},
    {"Speller", "PromptRepeated", &TSettings::PromptRepeated},
    {"Speller", "CorrectDual", &TSettings::CorrectDual},
    {"Speller", "Dictionaries", &TSettings::Dictionaries},
    {"Speller", "DicCustom", &TSettings::DicCustom},
    {"Tables", "Columns", &TSettings::TableColumns},
    {"Tables", "Rows", &TSettings::TableRows},
    {"Tables", "Layout", &TSettings::TableLayout},
    {"Tables", "Size", &TSettings::TableSize},
};

// Walks the text one character at a time: the lead byte tells how many continuation bytes must
// follow, and i then jumps past them all. An empty text passes, so an empty settings file counts
// as readable.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give n, the number of bytes after it, or -1 for a byte that
    // cannot start a character. For example 0xD0 shifted right by 5 is 6, so one more byte
    // follows.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // Also refuses the lead bytes 0xC0 and 0xC1, those above 0xF4, and a character cut off by the
    // end of the text: with n = 1 at i = 4 of 5 bytes, 4 + 1 >= 5 fails. The extra 1 for n = 0
    // lets a plain ASCII byte stand last.
    if (n < 0 || (n == 1 && c < 0xC2) || (n == 3 && c > 0xF4) || i + n >= s.size() + (n == 0 ? 1 : 0)) return false;
    // Every continuation byte must have the form 10xxxxxx, which the mask 0xC0 isolates.
    for (int k = 1; k <= n; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// Follows symbolic links, so a link to a missing file counts as absent. A folder of that name
// counts as present.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Whether the program may write a file into Folder (no file is made to find out).
bool FolderWritable(const std::string& Folder) { return ::access(Folder.c_str(), W_OK | X_OK) == 0; }

// Follows the rules of std::filesystem: an empty first part gives just b, and an absolute b
// replaces a altogether.
std::string JoinPath(const std::string& a, const std::string& b) { return (fs::path(a) / b).string(); }

}  // namespace

// LoadFrom and SaveTo both go through here, so one row in kKeys covers both directions and the key
// names cannot drift apart. The visitor gets a reference into S itself, which is how the reader
// stores what it read.
void VisitPlainSettings(TSettings& S, TPlainSettingVisitor& Visitor) {
  for (const TKey& k : kKeys) {
    std::visit(
        [&](auto member) {
          using T = std::decay_t<decltype(S.*member)>;
          // The branch must be chosen at compile time: the lambda is built once for each member
          // type, and a call such as Bool with a string field would not compile.
          if constexpr (std::is_same_v<T, bool>) Visitor.Bool(k.Section, k.Key, S.*member);
          else if constexpr (std::is_same_v<T, int32_t>) Visitor.Int(k.Section, k.Key, S.*member);
          else Visitor.Text(k.Section, k.Key, S.*member);
        },
        k.Member);
  }
}

// Font and background colour are not in the rows; they keep the defaults of TUserStyle.
TUserStyle BuiltInStyle(int N) {
  struct Row {
    const char* Name;
    int32_t Size, Style, Color;
  };
  // Row 0 is style 1. Style numbers are sums of the flags in TUserStyle, so the 3 of "Header 3" is
  // bold (1) plus italic (2).
  static const Row rows[10] = {
      {"Normal", 10, 0, 0},          {"Header 1", 14, 1, 0x915F36}, {"Header 2", 13, 1, 0xBD814F},
      {"Header 3", 11, 3, 0xBD814F}, {"Name", 26, 0, 0x5D3617},     {"Subheader", 12, 2, 0xBD814F},
      {"Gray", 10, 3, 0x808080},     {"Cite", 10, 4, 0x4D50C0},     {"Small", 8, 0, 0xFF0000},
      {"Warning", 10, 1, 0x0000FF},
  };
  // N is not checked, so the caller must keep it within 1 to 10; 0 or 11 would read outside the
  // array.
  const Row& r = rows[N - 1];
  TUserStyle s;
  s.Name = r.Name;
  s.Size = r.Size;
  s.Style = r.Style;
  s.Color = r.Color;
  return s;
}

// Fills in what the member initialisers cannot express: the ten styles, the Russian variants and a
// default that depends on today's date.
TSettings::TSettings(bool RussianDefaults) {
  for (int n = 1; n <= 10; ++n) UserStyles[n - 1] = BuiltInStyle(n);
  if (RussianDefaults) {
    UILanguage = 1;
    MainWindowSizeX = 760;
    // The dictionaries form one comma-separated text, so this appends to the default and gives
    // "american.adm,russianyo.adm".
    Dictionaries += ",russianyo.adm";
  }
  // Dates count days from 30 December 1899, and the default is yesterday: on 1 January 1900 the
  // distance is 2 and the result 1. Two objects built on different days therefore compare unequal
  // unless this field is set.
  NewVersionChecked = static_cast<plat::TDateTime>(QDate(1899, 12, 30).daysTo(QDate::currentDate()) - 1);
}

// For Bits = 5 the events 0 and 2 are on and event 1 is off.
bool BackupEventBit(int32_t Bits, int N) { return (Bits >> N) & 1; }
// Can only switch a bit on, so a caller that rebuilds the whole value has to start from 0, as
// SaveTo does.
int32_t SetBackupEventBit(int32_t Bits, int N) { return Bits | (1 << N); }

// The UTF-8 bytes are relabelled as ANSI text and then encoded once more. With code page 1252, "é"
// (C3 A9) becomes the two characters "Ã©" and is stored as four bytes; plain ASCII stays the same.
std::string ToUtf8Form(const std::string& Text) {
  return plat::AnsiToUtf8(plat::AnsiFromBytes(Text.data(), Text.size()));
}

// Undoes ToUtf8Form: the ANSI bytes of the stored text are themselves the UTF-8 text. The round
// trip needs the same ANSI code page at load as at save.
std::string FromUtf8Form(const std::string& Stored) {
  return std::string(plat::AnsiBytes(plat::Utf8ToAnsi(Stored)));
}

std::string TSettingsPlaces::PortableIni() const { return JoinPath(ProgramFolder, kFileName); }
std::string TSettingsPlaces::UserIni() const {
  return JoinPath(JoinPath(DocumentsFolder, "Vorn Quillbox"), kFileName);
}
std::string TSettingsPlaces::UserStoreFile() const { return RegistryKeyFile("Software\\Vorn Software\\Quillbox"); }

// Turns each part of the key into a folder and the last part into a file name. "Software\A\B"
// loses its root, then "A" is added as a folder and "B" as "B.ini". An empty key gives the
// configuration folder itself.
std::string TSettingsPlaces::RegistryKeyFile(std::string_view Key) const {
  constexpr std::string_view kRoot = "Software\\";
  // The root is optional and matched with exact case; a key without it is taken as it stands.
  if (Key.substr(0, kRoot.size()) == kRoot) Key.remove_prefix(kRoot.size());
  fs::path p(ConfigFolder);
  while (!Key.empty()) {
    size_t sep = Key.find('\\');
    std::string part(Key.substr(0, sep));
    // Without a separator this was the last part and the rest is emptied. The case needs its own
    // branch because npos + 1 would wrap to 0, remove nothing and loop forever.
    Key.remove_prefix(sep == std::string_view::npos ? Key.size() : sep + 1);
    // Key has already been shortened here, so an empty Key marks the last part. That is also why a
    // trailing backslash is harmless: "A\" gives "A.ini".
    p /= Key.empty() ? part + ".ini" : part;
  }
  return p.string();
}

// Needs a living QCoreApplication, since applicationDirPath depends on it.
TSettingsPlaces TSettingsPlaces::ForThisUser() {
  TSettingsPlaces p;
  p.ProgramFolder = QCoreApplication::applicationDirPath().toStdString();
  p.DocumentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  // The generic location carries no organisation or application name; the subfolder comes from the
  // key given to RegistryKeyFile.
  p.ConfigFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
  return p;
}

std::string TSettingsStore::FileOf(TSettingsStoreKind Kind) const {
  switch (Kind) {
    case TSettingsStoreKind::Portable: return FPlaces.PortableIni();
    case TSettingsStoreKind::User: return FPlaces.UserIni();
    case TSettingsStoreKind::PerUser: return FPlaces.UserStoreFile();
  }
  // Reached only for a value outside the enumeration.
  return {};
}

// Goes by existence alone, not by whether the file can be read: a damaged portable file still wins
// over a good one in Documents. PerUser is the answer when neither INI file exists, even if its
// own file is missing too.
TSettingsStoreKind TSettingsStore::ChooseAtLoad() const {
  if (Exists(FPlaces.PortableIni())) return TSettingsStoreKind::Portable;
  if (Exists(FPlaces.UserIni())) return TSettingsStoreKind::User;
  return TSettingsStoreKind::PerUser;
}

// Opens the chosen store by itself and changes no member, so it can run before Load. A missing key
// or an exception from the INI engine gives false.
bool TSettingsStore::ReadOnlyOne() const {
  try {
    TFastIniFile ini(FileOf(ChooseAtLoad()), TIniEncoding::UTF8);
    return ini.ReadBool("Main", "OnlyOne", false);
  } catch (const plat::Exception&) {
    return false;
  }
}

// S is not reset first: a key missing from the store keeps the value S already holds. Pass a newly
// built TSettings to get the real defaults.
void TSettingsStore::Load(TSettings& S) {
  FLoadedFrom = ChooseAtLoad();
  // Makes a later Save stay with the same sort of store unless SetSettingsInIniFile changes it in
  // between.
  FSettingsInIniFile = FLoadedFrom != TSettingsStoreKind::PerUser;
  FLoadProblem.clear();
  FBlockedFile.clear();
  std::string file = FileOf(FLoadedFrom);
  bool registry = FLoadedFrom == TSettingsStoreKind::PerUser;
  // Set before the existence test, so that a first run without any file gets it too; a stored
  // SplitterPos still replaces it.
  if (registry) S.SplitterPos = 180;
  // No file is the normal first run, not a problem: LoadProblem stays empty and Save may create
  // the store.
  if (!Exists(file)) return;

  // Read the bytes first: a store that cannot be read, or that is no UTF-8
  // text, keeps the defaults and is left alone for the rest of the run.
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    FLoadProblem = "The settings file \"" + file + "\" cannot be read (" + std::strerror(errno) +
                   "); the default settings are used and the file is kept.";
  } else if (bytes.find('\0') != std::string::npos || !IsValidUtf8(bytes)) {
    // The NUL byte needs its own search because it is valid UTF-8 and would pass IsValidUtf8.
    FLoadProblem = "The settings file \"" + file + "\" is damaged; the default settings are used and the file is kept.";
  }
  if (!in.is_open()) {
    FLoadProblem = "The settings file \"" + file + "\" cannot be read (" + std::strerror(errno) +
                   "); the default settings are used and the file is kept.";
  }
  // Remembers the file before leaving, because Save compares its target with FBlockedFile and also
  // spares that file when it removes other stores.
  if (!FLoadProblem.empty()) {
    FBlockedFile = file;
    return;
  }
  TFastIniFile ini(file, TIniEncoding::UTF8);
  // Parses the very bytes that were checked above, not a second read of the file.
  ini.LoadFromBytes(bytes, TIniEncoding::UTF8);
  LoadFrom(ini, S);
}

// Nearly every read passes the present value of the field as its default, so an older or partial
// file changes only what it contains. The lists and the two enciphered passwords are the
// exceptions: without keys, the lists end up empty.
void TSettingsStore::LoadFrom(TFastIniFile& Ini, TSettings& S) {
  S.MainWindowSizeX = Ini.ReadInteger("Main", "MainWindowSizeX", S.MainWindowSizeX);
  S.MainWindowSizeY = Ini.ReadInteger("Main", "MainWindowSizeY", S.MainWindowSizeY);
  S.MainWindowX = Ini.ReadInteger("Main", "MainWindowX", S.MainWindowX);
  S.MainWindowY = Ini.ReadInteger("Main", "MainWindowY", S.MainWindowY);
  S.WindowState = Ini.ReadBool("Main", "WindowState", S.WindowState);
  S.NewVersionChecked = Ini.ReadDate("Main", "NewVersionChecked", S.NewVersionChecked);
  // Adapts the INI reads to the visitor; V goes in as the default and comes back as the result.
  struct TReader : TPlainSettingVisitor {
    explicit TReader(TFastIniFile& I) : Ini(I) {}
    void Bool(const char* Sec, const char* Key, bool& V) override { V = Ini.ReadBool(Sec, Key, V); }
    void Int(const char* Sec, const char* Key, int32_t& V) override { V = Ini.ReadInteger(Sec, Key, V); }
    void Text(const char* Sec, const char* Key, std::string& V) override { V = Ini.ReadString(Sec, Key, V); }
    TFastIniFile& Ini;
  } reader(Ini);
  VisitPlainSettings(S, reader);
  S.LangFilename = Ini.ReadString("Main", "LangFilename", S.LangFilename);
  S.LastDatabase = Ini.ReadString("Main", "LastDatabase", S.LastDatabase);
  // SaveTo stores a bare file name for a database in the program's folder, so that the folder can
  // be moved. With the program in /opt/q, "a.dat" becomes "/opt/q/a.dat". An empty name must be
  // left out, or it would turn into the folder itself.
  if (!S.LastDatabase.empty() && fs::path(S.LastDatabase).is_relative())
    S.LastDatabase = JoinPath(FPlaces.ProgramFolder, S.LastDatabase);
  // The decoy password as a short ANSI text of at most 100 characters.
  std::u16string fake =
      plat::AnsiToWide(plat::Utf8ToAnsi(DecryptSetting(Ini.ReadString("Main", "ToolsData", ""), SettingsPassphrase1())));
  // The cut is made on the UTF-16 text, so the limit counts UTF-16 units and not bytes, and the
  // cut cannot split a UTF-8 sequence.
  if (fake.size() > 100) fake.resize(100);
  S.FakePassword = plat::WideToUtf8(fake);
  // Each password has its own passphrase; the pairing must match the one in SaveTo or the stored
  // text cannot be deciphered.
  S.ProxyPassword = DecryptSetting(Ini.ReadString("Proxy", "Password", ""), SettingsPassphrase2());
  // The default is put into the stored form first, because the outer call decodes whatever comes
  // back, be it the stored text or the default.
  S.PassGenOtherSet = FromUtf8Form(Ini.ReadString("PassGen", "OtherSet", ToUtf8Form(S.PassGenOtherSet)));
  for (int n = 1; n <= 10; ++n) {
    TUserStyle& st = S.UserStyles[n - 1];
    // Keys count from 1 and the array from 0, so "Style1_name" belongs to UserStyles[0].
    std::string p = "Style" + std::to_string(n) + "_";
    st.Name = FromUtf8Form(Ini.ReadString("Styles", p + "name", ToUtf8Form(st.Name)));
    st.Font = Ini.ReadString("Styles", p + "font", st.Font);
    st.Size = Ini.ReadInteger("Styles", p + "size", st.Size);
    st.Color = Ini.ReadInteger("Styles", p + "color", st.Color);
    st.BgColor = Ini.ReadInteger("Styles", p + "bgcol", st.BgColor);
    st.Style = Ini.ReadInteger("Styles", p + "style", st.Style);
  }
  for (int n = 1; n <= 9; ++n)
    S.AttachColWidths[n - 1] = Ini.ReadInteger("Attachments", "ColWidth" + std::to_string(n), S.AttachColWidths[n - 1]);
  S.AttachShow = Ini.ReadInteger("Attachments", "Show", S.AttachShow);
  S.AttachViewStyle = Ini.ReadInteger("Attachments", "ViewStyle", S.AttachViewStyle);
  S.RecentFiles.clear();
  // Stops at the first gap in the numbering: with File1, File2 and File4 stored, only two names
  // are loaded.
  for (int n = 1; n <= 10 && Ini.ValueExist("Recent", "File" + std::to_string(n)); ++n)
    S.RecentFiles.push_back(Ini.ReadString("Recent", "File" + std::to_string(n), ""));
  S.RecentFonts.clear();
  for (int n = 1; n <= 10 && Ini.ValueExist("Recent", "Font" + std::to_string(n)); ++n)
    S.RecentFonts.push_back(Ini.ReadString("Recent", "Font" + std::to_string(n), "Tahoma"));
  S.Layout.clear();
  std::vector<std::string> layoutKeys;
  // Takes whatever keys the section holds, in the order the engine lists them, since the names are
  // not known here.
  Ini.ReadSection("Layout", layoutKeys);
  for (const std::string& key : layoutKeys) S.Layout.emplace_back(key, Ini.ReadString("Layout", key, ""));

  // The clamps that follow loading.
  if (S.OldBackupsDays < 1) S.OldBackupsDays = 1;
  if (S.Attempts > 10) S.Attempts = 10;
  // A value out of range goes back to the default 4, not to the nearest limit: 9 becomes 4.
  if (S.Units < 0 || S.Units > 5) S.Units = 4;
  // Every value from 2 up means the same, a language from LangFilename; SaveTo keeps that name
  // only when the value is exactly 2.
  if (S.UILanguage > 1) S.UILanguage = 2;
  // An out-of-range style such as 23 becomes 1, whereas a missing key keeps the 15 of a new
  // TSettings.
  if (S.CalendarStyle < 1 || S.CalendarStyle > 22) S.CalendarStyle = 1;
  // Spreads the stored number over the five flags: 18 is 2 + 16, so backups run on close and on
  // minimize. Bit positions must agree with SaveTo.
  S.BackupOnOpen = BackupEventBit(S.BackupEvents, 0);
  S.BackupOnClose = BackupEventBit(S.BackupEvents, 1);
  S.BackupOnLock = BackupEventBit(S.BackupEvents, 2);
  S.BackupOnExit = BackupEventBit(S.BackupEvents, 3);
  S.BackupOnMinimize = BackupEventBit(S.BackupEvents, 4);
}

void TSettingsStore::SaveTo(TFastIniFile& Ini, const TSettings& In) {
  // A copy is needed because VisitPlainSettings takes a changeable object and because BackupEvents
  // is recomputed below.
  TSettings S = In;
  // The flags decide and the BackupEvents passed in is ignored; open and exit together give 1 + 8
  // = 9. This must come before VisitPlainSettings, which writes the number.
  int32_t bits = 0;
  if (S.BackupOnOpen) bits = SetBackupEventBit(bits, 0);
  if (S.BackupOnClose) bits = SetBackupEventBit(bits, 1);
  if (S.BackupOnLock) bits = SetBackupEventBit(bits, 2);
  if (S.BackupOnExit) bits = SetBackupEventBit(bits, 3);
  if (S.BackupOnMinimize) bits = SetBackupEventBit(bits, 4);
  S.BackupEvents = bits;

  // Must precede every write to this section. Otherwise a list that shrank from five names to
  // three would leave File4 and File5 behind, and the next load would bring them back.
  Ini.EraseSection("Recent");
  Ini.WriteInteger("Main", "MainWindowSizeX", S.MainWindowSizeX);
  Ini.WriteInteger("Main", "MainWindowSizeY", S.MainWindowSizeY);
  Ini.WriteInteger("Main", "MainWindowX", S.MainWindowX);
  Ini.WriteInteger("Main", "MainWindowY", S.MainWindowY);
  Ini.WriteBool("Main", "WindowState", S.WindowState);
  Ini.WriteDate("Main", "NewVersionChecked", S.NewVersionChecked);
  // The counterpart of TReader; it takes V by reference only because the visitor demands it and
  // does not change it.
  struct TWriter : TPlainSettingVisitor {
    explicit TWriter(TFastIniFile& I) : Ini(I) {}
    void Bool(const char* Sec, const char* Key, bool& V) override { Ini.WriteBool(Sec, Key, V); }
    void Int(const char* Sec, const char* Key, int32_t& V) override { Ini.WriteInteger(Sec, Key, V); }
    void Text(const char* Sec, const char* Key, std::string& V) override { Ini.WriteString(Sec, Key, V); }
    TFastIniFile& Ini;
  } writer(Ini);
  VisitPlainSettings(S, writer);
  Ini.WriteString("Main", "LangFilename", S.UILanguage == 2 ? S.LangFilename : "");
  std::string last;
  // With DontStoreLast set, last stays empty and is still written, which wipes a path stored
  // earlier.
  if (!S.DontStoreLast && !S.LastDatabase.empty()) {
    fs::path p(S.LastDatabase);
    // Shortens only a file lying directly in the program's folder: with /opt/q, "/opt/q/a.dat"
    // becomes "a.dat", but "/opt/q/sub/a.dat" stays whole. LoadFrom adds the folder again.
    last = p.has_parent_path() && fs::path(FPlaces.ProgramFolder) == p.parent_path() ? p.filename().string()
                                                                                      : S.LastDatabase;
  }
  Ini.WriteString("Main", "LastDatabase", last);
  Ini.WriteString("Main", "ToolsData", EncryptSetting(S.FakePassword, SettingsPassphrase1()));
  Ini.WriteString("Proxy", "Password", EncryptSetting(S.ProxyPassword, SettingsPassphrase2()));
  Ini.WriteString("PassGen", "OtherSet", ToUtf8Form(S.PassGenOtherSet));
  for (int n = 1; n <= 10; ++n) {
    const TUserStyle& st = S.UserStyles[n - 1];
    std::string p = "Style" + std::to_string(n) + "_";
    Ini.WriteString("Styles", p + "name", ToUtf8Form(st.Name));
    Ini.WriteString("Styles", p + "font", st.Font);
    Ini.WriteInteger("Styles", p + "size", st.Size);
    Ini.WriteInteger("Styles", p + "color", st.Color);
    Ini.WriteInteger("Styles", p + "bgcol", st.BgColor);
    Ini.WriteInteger("Styles", p + "style", st.Style);
  }
  // With DontStoreRecent set, earlier names are gone too, since the section was erased above. An
  // empty name ends the list, and entries beyond the tenth are dropped.
  if (!S.DontStoreRecent)
    for (size_t n = 0; n < S.RecentFiles.size() && n < 10 && !S.RecentFiles[n].empty(); ++n)
      Ini.WriteString("Recent", "File" + std::to_string(n + 1), S.RecentFiles[n]);
  for (int n = 1; n <= 9; ++n)
    Ini.WriteInteger("Attachments", "ColWidth" + std::to_string(n), S.AttachColWidths[n - 1]);
  Ini.WriteInteger("Attachments", "ViewStyle", S.AttachViewStyle);
  Ini.WriteInteger("Attachments", "Show", S.AttachShow);
  // The fonts are kept regardless of DontStoreRecent, which governs only the files.
  for (size_t n = 0; n < S.RecentFonts.size() && n < 10; ++n)
    Ini.WriteString("Recent", "Font" + std::to_string(n + 1), S.RecentFonts[n]);
  // Clears keys that are no longer in S.Layout, which would otherwise survive from the text loaded
  // by Save.
  Ini.EraseSection("Layout");
  for (const auto& [key, value] : S.Layout) Ini.WriteString("Layout", key, value);
}

std::string TSettingsStore::SaveTarget() const {
  // The flag comes from Load or from the user's choice, so switching it off moves the settings to
  // the per-user store at the next save.
  if (!FSettingsInIniFile) return FPlaces.UserStoreFile();
  // Beside the program when the file is there or the folder takes new files;
  // no file is created or emptied to find out.
  if (Exists(FPlaces.PortableIni()) || FolderWritable(FPlaces.ProgramFolder)) return FPlaces.PortableIni();
  // Reached only when there is no portable file and the program's folder takes none, so this store
  // is not hidden by a portable one at the next load.
  return FPlaces.UserIni();
}

// Order matters: choose the target, refuse a blocked one, merge and write, and only then remove
// other stores. Any failure returns before the removal, so the old settings remain.
bool TSettingsStore::Save(const TSettings& S) {
  FLastError.clear();
  std::string target = SaveTarget();
  // A blocked store is refused before anything is touched. The block lasts until the next Load; a
  // different target may still be written.
  if (!FBlockedFile.empty() && target == FBlockedFile) {
    FLastError = "The settings were not saved: the settings file \"" + target +
                 "\" could not be read at start and is kept as it is.";
    return false;
  }
  try {
    std::error_code ec;
    // The error code form keeps a failure from throwing a filesystem_error, which the handler
    // below does not catch.
    fs::create_directories(fs::path(target).parent_path(), ec);
    // The whole table is written into a fresh text, which replaces the old
    // store only when complete.
    TFastIniFile ini(target, TIniEncoding::UTF8);
    ini.SetFlushFileBuffers(true);
    // Starts from the present contents, so keys this program does not write survive, except in
    // [Recent] and [Layout], which SaveTo erases.
    if (Exists(target)) ini.LoadItems();
    std::vector<std::string> before, after;
    // Must be taken after LoadItems and before SaveTo, as it is the yardstick for deciding whether
    // anything changed.
    ini.GetStrings(before);
    SaveTo(ini, S);
    ini.GetStrings(after);
    // Erasing [Recent] and writing it again marks the text changed; a text
    // that came out the same is not written.
    if (TFastIniFile::CompareLists(before, after) == 0 && Exists(target)) ini.ClearItems();
    else ini.UpdateFile();
    ::chmod(target.c_str(), 0600);
  } catch (const plat::Exception& e) {
    FLastError = "The settings could not be saved: " + e.GetMessage();
    return false;
  }
  // Only one store keeps settings: the others go once the new one is complete.
  for (TSettingsStoreKind kind :
       {TSettingsStoreKind::Portable, TSettingsStoreKind::User, TSettingsStoreKind::PerUser}) {
    std::string other = FileOf(kind);
    // Spares the file just written and a blocked one, which is kept even though it could not be
    // read.
    if (other != target && other != FBlockedFile && Exists(other)) {
      // Saving to the per-user store removes both INI files. Saving to an INI file removes only
      // the per-user store; a file left in Documents is passed over at load while a portable one
      // exists.
      if (!FSettingsInIniFile || kind == TSettingsStoreKind::PerUser) ::unlink(other.c_str());
    }
  }
  return true;
}

}  // namespace qbx
