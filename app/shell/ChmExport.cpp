// ChmExport: the build folder, the pages, the two sitemaps and the help file.
#include "app/shell/ChmExport.h"

#include <QString>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/editing/ColorPalette.h"
#include "app/editing/NoteColors.h"
#include "app/editing/NoteStream.h"
#include "app/export/ExportHtml.h"
#include "app/export/NotesFolderExport.h"
#include "app/shell/AnsiForm.h"
#include "app/shell/ChmLanguages.h"
#include "platform/Graphics.h"
#include "platform/WideText.h"

namespace qbx {
namespace {

// The two sitemaps, written line by line in the language's code page, each
// line ending with CR LF.
class TChmSitemaps {
public:
  // Both files are emptied on opening. Binary mode keeps the CR LF written by Line as it is; in
  // text mode Windows would turn its LF into another CR LF.
  TChmSitemaps(const std::string& Folder, uint16_t CodePage) : FCodePage(CodePage) {
    FContents.open(Folder + "/index.hhc", std::ios::binary | std::ios::trunc);
    FIndex.open(Folder + "/index.hhk", std::ios::binary | std::ios::trunc);
  }
  // To be asked before the first line is written, since the constructor does not report a failure.
  bool Opened() const { return FContents.is_open() && FIndex.is_open(); }

  void WriteHeaders(const TChmSiteLook& Look, const QPalette& Palette) {
    // Name, size and a closing 0 in one value: Arial in size 9 gives "Arial,9,0". Both sitemaps
    // use the same line.
    const std::u16string font = u"<param name=\"Font\" value=\"" + Wide(Look.TreeFontName) + u"," +
                                Wide(std::to_string(Look.TreeFontSize)) + u",0\">";
    Index(u"<HTML>");
    Index(u"<OBJECT type=\"text/site properties\">");
    Index(u"<param name=\"SiteType\" value=\"index\">");
    Index(font);
    Index(u"</OBJECT>");
    Index(u"<UL>");
    Contents(u"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">");
    Contents(u"<HTML>");
    Contents(u"<OBJECT type=\"text/site properties>");
    // For clNone the parameter is left out altogether, here and for the text colour below.
    if (Look.TreeColor != plat::clNone)
      Contents(u"<param name=\"Background\" value=\"0x" + Hex(Look.TreeColor, Palette) + u"\">");
    if (Look.TreeFontColor != plat::clNone)
      Contents(u"<param name=\"Foreground\" value=\"0x" + Hex(Look.TreeFontColor, Palette) + u"\">");
    Contents(u"<param name=\"Window Styles\" value=\"0x801227\">");
    if (Look.FolderImages) Contents(u"<param name=\"ImageType\" value=\"Folder\">");
    Contents(font);
    Contents(u"</OBJECT>");
    // Opens the list of level 1, which Finish closes; the caller's previous level therefore has to
    // start at 1.
    Contents(u"<UL>");
  }

  // One note: its entry in the index, and in the contents with the lists
  // its level opens or closes after the level of the note before it.
  void AddNote(const std::u16string& Name, const std::string& Page, int32_t Level, int32_t& Previous) {
    // The same four lines serve both files: the index stays one flat list, and only the contents
    // are nested.
    const std::u16string lines[4] = {u"<LI> <OBJECT type=\"text/sitemap\">",
                                     u"<param name=\"Name\" value=\"" + Escaped(Name) + u"\">",
                                     u"<param name=\"Local\" value=\"" + Wide(Page) + u"\">", u"</OBJECT>"};
    for (const std::u16string& l : lines) Index(l);
    // Levels 1, 2, 3, 1 open a list before the second and the third note and close two before the
    // fourth. An equal level does neither.
    if (Level > Previous) Contents(u"<UL>");
    for (int32_t v = Level; v < Previous; ++v) Contents(u"</UL>");
    for (const std::u16string& l : lines) Contents(l);
    // The caller keeps this variable between the notes, so they must be added in their order.
    Previous = Level;
  }

  // The tails, and whether both files were written whole.
  bool Finish() {
    Index(u"</UL>");
    Index(u"</HTML>");
    Contents(u"</UL>");
    Contents(u"</BODY>");
    Contents(u"</HTML>");
    // Closing writes out what is still buffered, so a full disk may show only now. A stream keeps
    // its failed state, and the one test after closing covers all the lines before it.
    FContents.close();
    FIndex.close();
    return !FContents.fail() && !FIndex.fail();
  }

private:
  static std::u16string Wide(const std::string& Utf8) { return plat::Utf8ToWide(Utf8); }
  static std::u16string Hex(int32_t Color, const QPalette& Palette) {
    return Wide(ColorToHex(ColorNumber(ResolveColor(Color, Palette))));
  }
  // A name inside an attribute value: its quote, angle brackets and
  // ampersand as entities, so that it cannot end the value or the tag.
  static std::u16string Escaped(const std::u16string& Name) {
    // Each character is looked at once, so the ampersand of an entity just written is not escaped
    // a second time.
    std::u16string out;
    for (char16_t c : Name) {
      switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'"': out += u"&quot;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out.push_back(c);
      }
    }
    return out;
  }
  void Line(std::ofstream& Out, const std::u16string& Text) { Out << UA(Text, FCodePage) << "\r\n"; }
  void Index(const std::u16string& Text) { Line(FIndex, Text); }
  void Contents(const std::u16string& Text) { Line(FContents, Text); }

  uint16_t FCodePage;
  std::ofstream FContents;
  std::ofstream FIndex;
};

// The files directly in Folder that a help file takes: no folders, no hidden files.
std::vector<std::string> FolderFiles(const std::string& Folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code given, a folder that cannot be opened yields an empty list and no
  // exception. The order of the names is whatever the file system returns.
  for (const auto& e : std::filesystem::directory_iterator(Folder, ec)) {
    std::error_code typeError;
    // A file whose type cannot be read counts as not regular and is left out.
    if (!e.is_regular_file(typeError)) continue;
    const std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    names.push_back(name);
  }
  return names;
}

}  // namespace

std::string FormatNoteNumber(uint8_t Width, int32_t Number) {
  char buffer[32];
  // The precision is a least number of digits: width 3 makes 7 into "007", while 1234 stays "1234"
  // and is not cut.
  std::snprintf(buffer, sizeof buffer, "%.*d", static_cast<int>(Width), Number);
  return buffer;
}

// Depends on the number of records and not on the position, so all pages of a base get equally
// long names that sort in the order of the notes. 99 records give 2 digits, 100 give 3.
uint8_t NotePageWidth(int32_t RecordCount) {
  if (RecordCount >= 10000) return 5;
  if (RecordCount >= 1000) return 4;
  if (RecordCount >= 100) return 3;
  return 2;
}

// With 250 records position 7 is "007.htm". Pages, links and the default page are all named
// through here and must pass the same count, or a link would miss its page.
std::string NotePageName(int32_t RecordCount, int32_t Position) {
  return FormatNoteNumber(NotePageWidth(RecordCount), Position) + ".htm";
}

std::string ChmLinkTarget(const std::string& Target, TChmNoteSource& Source) {
  int32_t count = -1;  // read once a link names a note
  // The second callback writes to the local count through a reference, so neither callback may be
  // kept beyond this call. The count starts at -1 as the sign that it has not been read.
  return LocalLinkTarget(
      Target, [&Source](int32_t Tag) { return Source.FindTag(Tag); },
      [&](int32_t Position) {
        if (count < 0) count = Source.RecordCount();
        return NotePageName(count, Position);
      });
}

// Works in four stages: prepare the build folder, write pages and sitemaps into it, pack its files
// into the help file, wipe the folder. The early returns come before the last stage, so they leave
// the folder as it is at that moment.
TChmExportResult RunChmExport(const TChmExportJob& Job, TChmNoteSource& Source) {
  namespace fs = std::filesystem;
  const std::string folder = Job.BuildFolder;
  std::error_code ec;
  if (fs::exists(folder, ec))
    Job.WipeFolder(folder, false);
  else
    fs::create_directory(folder, ec);
  // Looks at the outcome instead of the error code, which covers both a folder that could not be
  // made and a plain file of that name. create_directory makes only the last part of the path, so
  // the parent has to exist.
  if (!fs::is_directory(folder, ec)) return TChmExportResult::NoFolder;

  // Both sitemaps are encoded in the code page of the same language whose number goes into the
  // help file's header below.
  const uint16_t codePage = ChmLanguageCodePage(Job.Window.LanguageId);
  int32_t count = 0;
  {
    TChmSitemaps sitemaps(folder, codePage);
    if (!sitemaps.Opened()) return TChmExportResult::NoFolder;
    sitemaps.WriteHeaders(Job.Look, Job.Palette);
    try {
      // Has to be known before the first page, because the length of the page names depends on it.
      count = Source.RecordCount();
    } catch (const std::exception&) {
      return TChmExportResult::NoteFailed;
    }
    // Matches the list WriteHeaders has opened: a first note of level 1 neither opens nor closes
    // one.
    int32_t previous = 1;
    // Both ends are included. A page is numbered by the note's position in the base, not in the
    // exported range: notes 5 to 8 of 120 become 005.htm to 008.htm, as links to them expect.
    for (int32_t i = Job.First; i <= Job.Last; ++i) {
      TChmNoteSource::TNote note;
      TNoteDocument doc;
      try {
        // Reading and decoding share one handler; a single note that fails in either ends the
        // whole export.
        note = Source.ReadNote(i);
        doc = ReadNoteStream(note.Data, TEditorDefaults{});
      } catch (const std::exception&) {
        return TChmExportResult::NoteFailed;
      }
      THtmlOptions options;
      options.Styles = true;
      options.Title = plat::WideToUtf8(note.Name);
      // All pages share one folder, so the prefix keeps the notes' pictures apart: img1_ for note
      // 1, img12_ for note 12.
      options.ImagesPrefix = "img" + std::to_string(i) + "_";
      options.Readers = TPictureReaders::HelpViewer;
      options.OnWriteHyperlink = [&Source](const std::string& Target) { return ChmLinkTarget(Target, Source); };
      const std::string page = NotePageName(count, i);
      try {
        SaveHtmlFile(folder + "/" + page, doc, options, Job.Palette);
      } catch (const std::exception&) {
        // A page that could not be written would be missing from the help file.
        return TChmExportResult::NoFolder;
      }
      // Follows the saving of the page, so the sitemaps name only pages that were written.
      sitemaps.AddNote(note.Name, page, note.Level, previous);
    }
    // Must come before the folder is read below: until the two files are closed, their last lines
    // may not be on the disk.
    if (!sitemaps.Finish()) return TChmExportResult::NoFolder;
  }

  {
    TChmDocument doc(Job.FileName, TChmOpenMode::omCreateReadWrite);
    // Takes in whatever the folder now holds, pages, pictures and sitemaps alike. Each goes in
    // under its bare name, which is how the sitemaps and links refer to the pages.
    for (const std::string& name : FolderFiles(folder)) doc.AddFile(name, folder + "/" + name);
    doc.FSysHeader.Compiler = ChmText("Vorn Quillbox");
    doc.FTitle = ChmText(Job.Title);
    // The help opens with the first exported note; First must not lie beyond Last, or no such page
    // was written.
    doc.SetDefaultFile(ChmText(NotePageName(count, Job.First)));
    // This name and the next must be the ones TChmSitemaps gave its files.
    doc.FTocFile = ChmText("index.hhc");
    doc.FIndexFile = ChmText("index.hhk");
    doc.FPaneTocTab = true;
    doc.FPaneIndexTab = true;
    doc.SetPaneFavTab(true);
    doc.SetBorder(true);
    // Only the low 16 bits of the language number fit the header's field.
    doc.FSysHeader.LangID = static_cast<uint16_t>(Job.Window.LanguageId & 0xFFFF);
    doc.SetMenu(Job.Window.Menu);
    doc.SetToolbar(Job.Window.Toolbar);
    doc.SetToolbarCaptions(Job.Window.Captions);
    doc.SetOnTop(Job.Window.OnTop);
    doc.SetMaximized(Job.Window.Maximized);
    doc.SetRemember(Job.Window.Remember);
    doc.SetButtons(Job.Window.Buttons);
    doc.FWinHeader.DefaultTab = 0;
    doc.FWinHeader.Height = static_cast<uint32_t>(Job.Window.Height);
    doc.FWinHeader.Width = static_cast<uint32_t>(Job.Window.Width);
    doc.FWinHeader.Left = 50;
    doc.FWinHeader.Top = 50;
    doc.FWinHeader.PaneWidth = static_cast<uint32_t>(Job.Window.PaneWidth);
    doc.Write();
  }
  // Comes after the block above has ended, when doc is gone and can no longer need the files in
  // the folder.
  Job.WipeFolder(folder, true);
  return TChmExportResult::Written;
}

}  // namespace qbx
