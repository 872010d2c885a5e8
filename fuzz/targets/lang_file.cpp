// Fuzz target: a language file of any bytes, as the program lists and loads
// it: decoded by its byte-order mark or in the code page it names, its [Info]
// values read, every key block read from [Data], and the shared texts built
// from them. Nothing may fail: the listing takes or leaves the file by its
// version, and a loaded file leaves no line-break mark in the texts that
// replace it and keeps the fixed parts of the dialog filters.
//
// Input layout: the file's bytes.
#include <filesystem>
#include <string>

#include "FuzzTarget.h"
#include "app/shell/FastIniFile.h"
#include "app/shell/Languages.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

namespace {

bool EndsWith(const std::string& S, const std::string& Tail) {
  return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
}

bool HasBreakMark(const std::string& S) {
  for (size_t i = 0; i + 4 <= S.size(); ++i)
    if (S[i] == '<' && (S[i + 1] | 0x20) == 'b' && (S[i + 2] | 0x20) == 'r' && S[i + 3] == '>') return true;
  return false;
}

}  // namespace

QBX_FUZZ_TARGET() {
  std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  qbx::TFastIniFile ini("");
  qbx::LoadLanguageText(ini, bytes);
  qbx::TLangInfo info = qbx::ReadLangInfo(ini, "x.lng");
  bool listed = qbx::LangVersionListed(info.Version);

  const std::string folder = qbxfuzz::PrivateFolder() + "/Languages";
  std::filesystem::create_directories(folder);
  qbxfuzz::WriteFileBytes(folder + "/x.lng", Data, Size);
  qbx::TLanguages languages;
  languages.ListLanguageFiles(folder);
  Check(languages.LangFiles.size() == (listed ? 1u : 0u), "the listing follows the version");
  if (!listed) return 0;
  Check(languages.LangFiles[0].FileName == "x.lng", "the entry names its file");
  Check(languages.LangFiles[0].Language == info.Language, "the listing reads the language name as the load does");
  languages.LoadLanguageFile(folder, 1);
  languages.UILanguage = qbx::LangFile;
  for (int32_t id : {1002, 1003, 1056}) Check(!HasBreakMark(languages.Text(id)), "no line-break mark is left");
  Check(EndsWith(languages.Text(1017), "|*.vqx"), "the base filter keeps its pattern");
  Check(EndsWith(languages.Text(1075), "|*.chm"), "the help filter keeps its pattern");
  Check(EndsWith(languages.Text(qbx::TxtImportFilter), " (*.vqx)|*.vqx|"), "the import filter keeps its patterns");
  Check(languages.Text(qbx::TxtAlreadyOpened) == "Database already opened in another instance",
        "a text without a key stays English");
  languages.ChooseAtStart(folder, 2, "x.lng");
  Check(languages.UILanguage == qbx::LangFile && languages.LangFileIndex == 1, "a listed file is chosen at start");
  return 0;
}

QBX_FUZZ_SEEDS(lang_file) {
  auto add = [&](const char* name, const std::string& text) { Seeds.Add(name, Bytes(text.begin(), text.end())); };
  add("plain", "[Info]\r\nVersion=2.5\r\nLanguage=Deutsch\r\nTranslator=T\r\nCodepage=1252\r\nLangID=5\r\n[Data]\r\n"
               "1001=Neuer Knoten\r\n1002=L\xF6schen?<br>Alles weg!\r\n1017=Notizen (*.vqx)\r\n"
               "1027=\"Nicht gefunden\" ; Kommentar\r\n1028=%d Ersetzung%s\r\n2001=&Datei\r\n");
  add("cyrillic-page", "[Info]\r\nLanguage=\xD0\xF3\xF1\r\nCodepage=1251\r\n[Data]\r\n1027=\xCD\xE5\xF2<BR>\r\n");
  add("utf8-mark", "\xEF\xBB\xBF[Info]\r\nLanguage=\xC4\x8C" "e\xC5\xA1tina\r\nCodepage=1250\r\n[Data]\r\n1063=HTML\r\n");
  add("old-version", "[Info]\r\nVersion=2.4\r\nLanguage=Old\r\n[Data]\r\n1001=x\r\n");
  add("double-byte-cut", "[Info]\r\nLanguage=J\r\nCodepage=932\r\n[Data]\r\n1027=\x93\xFA\x96\x7B\x93");
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[Info]\r\nLanguage=U\r\n[Data]\r\n1003=a<Br>b\r\n")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  add("utf16-mark", utf16);
}
