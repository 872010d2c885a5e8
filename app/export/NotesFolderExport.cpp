// NotesFolderExport: the RTF folder and the HTML site of a whole base.
#include "app/export/NotesFolderExport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/editing/ColorPalette.h"
#include "app/editing/NoteStream.h"
#include "app/export/ExportHtml.h"
#include "app/export/ExportNames.h"
#include "app/export/ExportRtf.h"
#include "app/export/ExportText.h"
#include "app/export/SiteResources.h"

namespace qbx {

namespace {

// Lines written for the site end in CR LF on every platform; the tests check this line by line.
constexpr const char* kCrLf = "\r\n";

// The page files and the data file fail as a whole: their errors end the export.
class TExportFailed : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Renumbers the text and paragraph styles of Doc into Shared, so that every
// page's classes name the one style sheet of the site.
void ShareStyles(TNoteDocument& Doc, TNoteStyles& Shared) {
  // Each vector maps a style number of Doc to its number in Shared: if styles 0 and 1 are found
  // there as 4 and 0, text is {4, 0} and an item of style 1 becomes style 0.
  std::vector<int32_t> text, para;
  for (const TTextStyle& s : Doc.Styles.TextStyles) text.push_back(Shared.FindOrAddTextStyle(s));
  for (const TParaStyle& s : Doc.Styles.ParaStyles) para.push_back(Shared.FindOrAddParaStyle(s));
  auto number = [](const std::vector<int32_t>& Map, int32_t N) {
    // A number outside the note's own table, a negative one included, falls back to style 0.
    return N >= 0 && static_cast<size_t>(N) < Map.size() ? Map[static_cast<size_t>(N)] : 0;
  };
  // A std::function, because the lambda calls itself for the blocks inside table cells, which may
  // hold tables again.
  std::function<void(std::vector<TNoteBlock>&)> blocks = [&](std::vector<TNoteBlock>& Blocks) {
    for (TNoteBlock& b : Blocks) {
      if (auto* p = std::get_if<TNoteParagraph>(&b.Value)) {
        p->ParaStyleNo = number(para, p->ParaStyleNo);
        for (TNoteItem& item : p->Items) item.StyleNo = number(text, item.StyleNo);
      } else {
        for (TNoteCell& cell : std::get<TNoteTable>(b.Value).Cells) blocks(cell.Blocks);
      }
    }
  };
  blocks(Doc.Blocks);
  // The numbers now index the shared tables, so Doc must carry those and not its own. Pages
  // already written keep their class numbers, hence styles in Shared must not be reordered between
  // notes.
  Doc.Styles.TextStyles = Shared.TextStyles;
  Doc.Styles.ParaStyles = Shared.ParaStyles;
}

std::string BaseTitle(const std::string& FileName) { return std::filesystem::path(FileName).stem().string(); }

// The fixed files of the site; raises TExportFailed when one cannot be made.
void WriteSiteFrame(const std::filesystem::path& Folder, const TFolderExportSettings& S,
                    const TFolderExportHooks& Hooks) {
  // Errors of the file system and of writing are turned into TExportFailed, the one type the
  // caller catches around this function.
  try {
    // Both folders must exist before the rest: the resources and icons go into treeview, the
    // pages' pictures into images.
    std::filesystem::create_directories(Folder / "images");
    std::filesystem::create_directories(Folder / "treeview");
    std::string index;
    for (const std::string& line :
         {std::string("<HTML><HEAD>"), std::string("<TITLE>Vorn Quillbox</TITLE>"),
          std::string("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">"),
          std::string("<SCRIPT LANGUAGE=\"JavaScript1.2\" SRC=\"treeview/treeview.js\"></SCRIPT>"),
          std::string("<SCRIPT LANGUAGE=\"JavaScript1.2\" SRC=\"treeview/treedata.js\"></SCRIPT>"),
          std::string("</HEAD>"),
          "<FRAMESET ROWS=\"*\" COLS=\"" + std::to_string(S.TreeWidth + 10) +
              ",1*\" FRAMEBORDER=\"1\" BORDER=\"1\" FRAMESPACING=\"0\" "
              "onLoad=\"InitTreeView();loadTreeData();drawTreeView();\">",
          std::string("<FRAME NAME=\"navFrame\" SCROLLING=\"AUTO\" src=\"navframe.htm\">"),
          std::string("<FRAME NAME=\"mainFrame\" SRC=\"homeframe.htm\" SCROLLING=\"AUTO\">"),
          std::string("</FRAMESET><NOFRAMES><BODY></BODY></NOFRAMES></HTML>")})
      index += line + kCrLf;
    WriteFileBytes((Folder / "0 - Index.htm").string(), index);
    WriteFileBytes((Folder / "navframe.htm").string(),
                   std::string("<HTML>") + kCrLf +
                       "<HEAD><TITLE>Navigation Page</TITLE></HEAD><BODY BGCOLOR=\"#FFFFFF\" BACKGROUND=\"\"></BODY>" +
                       kCrLf + "</HTML>" + kCrLf);
  } catch (const std::exception& e) {
    throw TExportFailed(e.what());
  }
  // A resource that cannot be copied is reported and the set-up goes on.
  auto resource = [&](const char* Name, const std::filesystem::path& File) {
    // A failed copy only shows message 15 and is not passed on, so a missing picture does not stop
    // the site.
    if (!SaveResourceToFile(Name, File.string()) && Hooks.ShowInfoMsg) Hooks.ShowInfoMsg(15);
  };
  resource("HOMEHTML", Folder / "homeframe.htm");
  // The script is saved under a temporary name, read back, given the tree's colours and written as
  // treeview.js; the temporary file is then removed.
  const std::filesystem::path tmp = Folder / "treeview" / "treeview.tmp";
  resource("SCRIPT", tmp);
  const char* const gifs[8] = {"tv-blank.gif",    "tv-closed-cont.gif", "tv-closed-end.gif", "tv-line.gif",
                               "tv-link-cont.gif", "tv-link-end.gif",   "tv-open-cont.gif",  "tv-open-end.gif"};
  // The order of the names is binding: GIF1 becomes tv-blank.gif, GIF8 tv-open-end.gif.
  for (int i = 0; i < 8; ++i) resource(("GIF" + std::to_string(i + 1)).c_str(), Folder / "treeview" / gifs[i]);
  try {
    std::ifstream in(tmp, std::ios::binary);
    // Unlike the other resources the script is required: if its copy failed, there is nothing to
    // open here and the set-up ends.
    if (!in) throw TExportFailed("the tree script cannot be read");
    std::stringstream script;
    script << in.rdbuf();
    // Closed before the removal below, since Windows does not delete a file that is still open
    // this way.
    in.close();
    WriteFileBytes((Folder / "treeview" / "treeview.js").string(),
                   TreeScriptWithColors(script.str(), S.TreeColor, S.TreeFontColor, S.TreeFontSize));
    // The error code keeps a failed removal from throwing; a leftover temporary file does no harm
    // to the export.
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
  } catch (const TExportFailed&) {
    throw;
  } catch (const std::exception& e) {
    throw TExportFailed(e.what());
  }
  if (Hooks.SaveIcon) Hooks.SaveIcon(0, (Folder / "treeview" / "root.png").string());
}

}  // namespace

std::string NoteNumber(int32_t I, int32_t Count) {
  // The precision is a least width, so longer numbers are not cut: 5 of 1000 gives "0005", 12345
  // of 20000 stays "12345".
  const int digits = Count > 999 ? 4 : Count > 99 ? 3 : 2;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.*u", digits, static_cast<unsigned>(I));
  return buffer;
}

std::string EscapeJsString(const std::string& Name) {
  std::string out;
  out.reserve(Name.size());
  // Going byte by byte is right for UTF-8, because the bytes of a multibyte character are all 0x80
  // or above and never equal a quote or a backslash.
  for (char c : Name) {
    if (c == '\\' || c == '\'' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string SitePageTarget(const std::string& Target, int32_t Count,
                           const std::function<int32_t(int32_t Tag)>& PageOfTag) {
  return LocalLinkTarget(Target, PageOfTag, [Count](int32_t Position) { return NoteNumber(Position, Count) + ".htm"; });
}

std::string LocalLinkTarget(const std::string& Target, const std::function<int32_t(int32_t Tag)>& PageOfTag,
                            const std::function<std::string(int32_t Position)>& PageName) {
  if (Target.size() < 8) return Target;
  std::string head = Target.substr(0, 8);
  // The cast matters: toupper is undefined for negative values, which bytes of UTF-8 text can be
  // where char is signed.
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (head != "LOCAL://") return Target;
  const std::string rest = Target.substr(8);
  const size_t hash = rest.find('#');
  // Without a '#' hash is npos and the whole rest is taken.
  const std::string number = rest.substr(0, hash);
  int32_t tag = 0;
  try {
    size_t used = 0;
    tag = number.empty() ? 0 : std::stoi(number, &used);
    // stoi stops at the first character that is no digit: "12abc" reads 12 with used = 2 of 5, so
    // it counts as no number. Text without digits or a value too large throws and ends as 0 as
    // well.
    if (used != number.size()) tag = 0;
  } catch (const std::exception&) {
    tag = 0;
  }
  if (tag == 0) return rest;
  int32_t position = PageOfTag ? PageOfTag(tag) : 0;
  // A tag that no note has leads to the first page instead of a dead link.
  if (position <= 0) position = 1;
  std::string page = PageName(position);
  // The bookmark stays: the page carries it as an anchor of that name.
  if (hash != std::string::npos) page += rest.substr(hash);
  return page;
}

std::string TreeScriptWithColors(const std::string& Script, int32_t TreeColor, int32_t TreeFontColor,
                                 int32_t TreeFontSize) {
  std::string out;
  std::istringstream in(Script);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // The CR is taken off so that each line ends in exactly one CR LF, whichever line ends the
    // script came with.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (++n <= 14) {
      auto has = [&](const char* Text) { return line.find(Text) != std::string::npos; };
      const std::string font = "#" + ColorToHex(TreeFontColor);
      // The leading blanks keep the names apart: " alColour" contains "lColour" but not "
      // lColour", so the order of these tests does not matter.
      if (has(" bgColour"))
        line = "   bgColour = '#" + ColorToHex(TreeColor) + "';";
      else if (has(" lColour"))
        line = "   lColour = '" + font + "';";
      else if (has(" alColour"))
        line = "   alColour = '" + font + "';";
      else if (has(" vlColour"))
        line = "   vlColour = '" + font + "';";
      else if (has(" tColour"))
        line = "   tColour = '" + font + "';";
      else if (has("TreeViewFontSize"))
        line = "   TreeViewFontSize = '" + std::to_string(TreeFontSize) + "pt';";
    }
    out += line + kCrLf;
  }
  return out;
}

void ExportNotesToFolder(int32_t Mode, const std::string& Folder, const TFolderExportSettings& Settings,
                         const TFolderExportHooks& Hooks) {
  const std::filesystem::path folder(Folder);
  auto info = [&](int N) {
    if (Hooks.ShowInfoMsg) Hooks.ShowInfoMsg(N);
  };
  auto lost = [&] {
    if (Hooks.CheckDatabaseLost) Hooks.CheckDatabaseLost();
  };
  std::vector<TFolderNote> notes;
  try {
    notes = Hooks.ReadNotes();
  } catch (const std::exception&) {
    // Without the list nothing is written, not even the style sheet.
    lost();
    return;
  }
  const auto count = static_cast<int32_t>(notes.size());
  std::map<int32_t, int32_t> positions;  // Tag -> position
  // Positions count from 1, which leaves 0 free to mean that no note has the tag. With a repeated
  // tag emplace keeps the first note.
  for (int32_t i = 0; i < count; ++i) positions.emplace(notes[static_cast<size_t>(i)].Tag, i + 1);

  std::string treeData;
  // The frame comes first because the pages and icons need its folders; if it fails, no page is
  // written.
  if (Mode == 2) {
    try {
      WriteSiteFrame(folder, Settings, Hooks);
    } catch (const TExportFailed&) {
      info(15);
      return;
    }
    // The opened function collects one node per note in the loop and gets its closing brace only
    // when the file is written at the end.
    treeData = std::string("function loadTreeData()") + kCrLf + "{" + kCrLf +
               "TreeViewData.add(new Node('root', '', 'root.png', 'root.png', -1, '" +
               EscapeJsString(BaseTitle(Settings.BaseFileName)) + "', '', 16, 16));" + kCrLf;
  }

  TNoteStyles shared;
  std::vector<int32_t> parents;  // the positions of the open levels above
  for (int32_t i = 1; i <= count; ++i) {
    const TFolderNote& note = notes[static_cast<size_t>(i - 1)];
    TNoteDocument doc;
    try {
      const std::vector<uint8_t> data = Hooks.ReadNoteData(i);
      // A note without stored data is exported as an empty document with the default look; damaged
      // data throws and is treated like a failed read.
      doc = data.empty() ? DefaultNoteDocument(Settings.Defaults) : ReadNoteStream(data, Settings.Defaults);
    } catch (const std::exception&) {
      lost();
      // Leaving the loop, not the function, lets the style sheet and the tree data still be
      // written for the notes done so far.
      break;
    }
    const std::string number = NoteNumber(i, count);
    try {
      if (Mode == 1) {
        std::string name = number + ". " + note.Name;
        CheckFilename(name);
        // A long name, above all in a script of several bytes a character,
        // would fail to be made and end the export before the rest.
        name = CutToBytes(name, kMaxFileNameBytes - 4);
        // The RTF is written before the styles are shared and so keeps the note's own numbering;
        // sharing here only fills the style sheet.
        WriteFileBytes((folder / (name + ".rtf")).string(), WriteRtf(doc, Settings.Palette));
        ShareStyles(doc, shared);
      } else {
        // For a page it is the other way round: the class numbers in the page must already be
        // those of styles.css.
        ShareStyles(doc, shared);
        THtmlOptions options;
        options.Title = note.Name;
        options.ImagesPrefix = "images/" + number + "_image";
        options.ExternalStyleSheet = "styles.css";
        // The positions of all notes are known before the loop, so a link may lead to a note whose
        // page is not written yet.
        options.OnWriteHyperlink = [&](const std::string& Target) {
          return SitePageTarget(Target, count, [&](int32_t Tag) {
            auto found = positions.find(Tag);
            return found == positions.end() ? 0 : found->second;
          });
        };
        const std::string page = number + ".htm";
        SaveHtmlFile((folder / page).string(), doc, options, Settings.Palette);
        if (Hooks.SaveIcon) Hooks.SaveIcon(note.Pic, (folder / "treeview" / ("i" + std::to_string(i) + ".png")).string());
        // The parent: the nearest earlier note one level up.
        while (static_cast<int32_t>(parents.size()) >= note.Level) parents.pop_back();
        const std::string parent = parents.empty() ? "root" : "n" + std::to_string(parents.back());
        parents.push_back(i);
        // In pre-order a first child follows its parent directly, so looking at the next note, at
        // index i, is enough.
        const bool children = i < count && notes[static_cast<size_t>(i)].Level > note.Level;
        // -1 marks a note without children, whatever its Exp says; otherwise 1 is open and 0
        // closed.
        const int state = !children ? -1 : note.Exp ? 1 : 0;
        const std::string n = std::to_string(i);
        treeData += "TreeViewData.add(new Node('n" + n + "', '" + parent + "', 'i" + n + ".png', 'i" + n + ".png', " +
                    std::to_string(state) + ", '" + EscapeJsString(note.Name) + "', '" + page +
                    "', 'mainFrame', 16, 16));" + kCrLf;
      }
    } catch (const std::exception&) {
      // One note's file failed: the notes written before it stay.
      break;
    }
  }
  // Written in both modes and also after a loop that broke off, since pages already made link to
  // it. A failure is reported but does not hold back the tree data.
  try {
    WriteFileBytes((folder / "styles.css").string(), StyleClassesCss(shared, Settings.Palette));
  } catch (const std::exception&) {
    info(15);
  }
  if (Mode == 2) {
    try {
      WriteFileBytes((folder / "treeview" / "treedata.js").string(), treeData + "}" + kCrLf);
    } catch (const std::exception&) {
      info(15);
    }
  }
}

}  // namespace qbx
