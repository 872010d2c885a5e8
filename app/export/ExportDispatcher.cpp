// ExportDispatcher: the Export submenu's click handler and the tree's "Save as".
#include "app/export/ExportDispatcher.h"

#include <filesystem>

#include "app/editing/NoteStream.h"
#include "app/export/ExportDocx.h"
#include "app/export/ExportHtml.h"
#include "app/export/ExportNames.h"
#include "app/export/ExportRtf.h"
#include "app/export/ExportText.h"
#include "app/export/ExportXml.h"
#include "app/shell/Languages.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"

namespace qbx {
namespace {

// Language texts of the commands.
constexpr int32_t TxtSaveBaseAs = 1016, TxtBaseFilter = 1017, TxtCopySuffix = 1026, TxtSaveBranchAs = 1057,
                  TxtExportDocTo = 1058, TxtExportBaseTo = 1059, TxtUntitled = 1060, TxtPickFolder = 1071,
                  TxtChmFilter = 1075, TxtPdfFilter = 1101;

// Info messages: a failed copy of the base, a file that could not be written.
constexpr int kMsgCopyFailed = 12, kMsgWriteFailed = 15;

// ExportItemClick picks the row by Tag for a note format. FilterTail and TitleSuffix start with a
// blank because they are appended to a text: the caption "RTF File\t.rtf" gives the filter "RTF
// File (*.rtf)|*.rtf".
struct TDocFormat {
  int32_t Tag;
  const char* DefaultExt;
  const char* FilterTail;
  const char* TitleSuffix;
};
// A Tag with a row here is finished inside ExportItemClick's loop and does not reach the switch
// below it, so a new note format needs a row here, a case in Available and a branch in
// WriteDocument.
constexpr TDocFormat kDocFormats[] = {
    {etRtf, "rtf", " (*.rtf)|*.rtf", " RTF"},
    {etText, "txt", " (*.txt)|*.txt", " TXT"},
    {etUnicodeText, "txt", " (*.txt)|*.txt", " TXT Unicode"},
    {etHtml, "htm", " (*.htm;*.html)|*.htm;*.html", " HTML"},
    {etSimpleHtml, "htm", " (*.htm;*.html)|*.htm;*.html", " HTML"},
    {etMht, "mht", " (*.mht)|*.mht", " MHT"},
    {etRvf, "rvf", " (*.rvf)|*.rvf", " RVF"},
    {etXml, "xml", " (*.xml)|*.xml", " XML"},
    {etPdf, "pdf", " (*.pdf)|*.pdf", " PDF"},
    {etDocx, "docx", " (*.docx)|*.docx", " DOCX"},
};

std::string FileNamePart(const std::string& Path) { return std::filesystem::path(Path).filename().string(); }

// Every link of Blocks, in tables too, through Map.
void MapLinks(std::vector<TNoteBlock>& Blocks, const std::function<std::string(const std::string&)>& Map) {
  // Links are rewritten in place, and tables nested in cells are reached by recursion. A block
  // that is not a paragraph must hold a TNoteTable, otherwise std::get throws.
  for (TNoteBlock& b : Blocks) {
    if (auto* para = std::get_if<TNoteParagraph>(&b.Value)) {
      // An empty Link marks plain content, so Map is not asked about it.
      for (TNoteItem& item : para->Items)
        if (!item.Link.empty()) item.Link = Map(item.Link);
    } else {
      for (TNoteCell& cell : std::get<TNoteTable>(b.Value).Cells) MapLinks(cell.Blocks, Map);
    }
  }
}

}  // namespace

// The position in the list becomes the Tag, and ExportItemClick turns it back into an index into
// the ExportConverters member. Both lists therefore need the same order: the first converter gets
// Tag 201 and position 11, the second 202 and 12.
std::vector<TConverterItem> ConverterMenuItems(const std::vector<TOfficeConverter>& ExportConverters) {
  std::vector<TConverterItem> items;
  for (size_t i = 0; i < ExportConverters.size(); ++i) {
    const TOfficeConverter& c = ExportConverters[i];
    TConverterItem item;
    // In a menu caption a single "&" marks the shortcut letter, so "Word&Perfect" must become
    // "Word&&Perfect" to show its "&".
    for (char ch : c.Name) item.Caption += ch == '&' ? std::string("&&") : std::string(1, ch);
    item.Caption += '\t';
    // Dropping the star turns "*.wpd" into ".wpd". The test for empty is needed because substr(1)
    // throws on an empty string.
    item.Caption += c.Filter.empty() ? std::string() : c.Filter.substr(1);
    item.Tag = etFirstConverter + static_cast<int32_t>(i);
    item.Position = 11 + static_cast<int32_t>(i);
    items.push_back(std::move(item));
  }
  return items;
}

// The closing "|" lets further entries be appended directly, and an empty list adds nothing. Names
// keep a single "&" here, as this is filter text and not a caption.
std::string ImportConverterFilterText(const std::vector<TOfficeConverter>& ImportConverters) {
  std::string filter;
  for (const TOfficeConverter& c : ImportConverters) filter += c.Name + " (" + c.Filter + ")|" + c.Filter + "|";
  return filter;
}

TExportDispatcher::TExportDispatcher(const TLanguages& Languages, TExportHooks Hooks)
    : FLanguages(Languages), FHooks(std::move(Hooks)) {}

// A target counts as available when the writer and dialog hooks its branch calls are set; calling
// an unset std::function throws. A branch that starts using another optional hook needs that hook
// tested here too. ExecuteSaveDialog, CurrentDocument, Palette and the message hooks are not
// tested and must be set.
bool TExportDispatcher::Available(int32_t Tag) const {
  switch (Tag) {
    case etRtf: case etText: case etUnicodeText: case etHtml: case etSimpleHtml: case etRvf: case etXml: case etDocx:
      return true;
    case etMht: return static_cast<bool>(FHooks.SaveAsMHT);
    case etPdf: case etBasePdf: return FHooks.ShowPdfOptions && FHooks.ExportBranchToPDF;
    case etBase: return static_cast<bool>(FHooks.CopyBaseToFile);
    case etChm: return FHooks.ShowChmOptions && FHooks.ExportChm;
    case etRtfFolder: case etHtmlSite: return FHooks.ExportNotesToFolder && FHooks.BrowseFolder;
    default:
      // The lower bound comes first so that the cast never sees a negative difference. With two
      // converters 201 and 202 pass, while 203 gives index 2 and fails.
      return Tag >= etFirstConverter && static_cast<size_t>(Tag - etFirstConverter) < ExportConverters.size() &&
             FHooks.ExportRV;
  }
}

// FileName and InitialDir are left alone, so a caller sets them before this call. The three fields
// stay changed after a cancel as well.
bool TExportDispatcher::Ask(const std::string& DefaultExt, const std::string& Filter, const std::string& Title,
                            std::string& File) {
  FSaveDialog.DefaultExt = DefaultExt;
  FSaveDialog.Filter = Filter;
  FSaveDialog.Title = Title;
  File = FHooks.ExecuteSaveDialog(FSaveDialog);
  return !File.empty();
}

// InitialDir applies to this one dialog. It is cleared on a cancel too, because FSaveDialog is
// shared with the other commands.
void TExportDispatcher::SaveTemplateItemClick(const std::string& RvfCaption, const std::string& Folder) {
  FSaveDialog.InitialDir = Folder;
  std::string file;
  const bool chosen =
      Ask("rvf", TextBeforeTab(RvfCaption) + " (*.rvf)|*.rvf", FLanguages.Text(TxtExportDocTo) + " RVF", file);
  FSaveDialog.InitialDir.clear();
  if (chosen) WriteDocument(etRvf, file);
}

std::string TExportDispatcher::BaseName() const {
  return ExtractFileNameNoExt(FileNamePart(FHooks.BaseFileName ? FHooks.BaseFileName() : std::string()));
}

// Tries the note formats of the table first, then the targets for a whole base, then the Office
// converters.
void TExportDispatcher::ExportItemClick(int32_t Tag, const std::string& Caption) {
  // Unknown Tags and targets with unset hooks stop here, before a dialog opens; the hook calls
  // below rely on it.
  if (!Available(Tag)) return;
  // Replaces the name left by an earlier choice. etBase and etChm put the base's name in its place
  // further down.
  FSaveDialog.FileName = FLanguages.Text(TxtUntitled);
  std::string file;
  for (const TDocFormat& f : kDocFormats) {
    if (f.Tag != Tag) continue;
    if (!Ask(f.DefaultExt, TextBeforeTab(Caption) + f.FilterTail, FLanguages.Text(TxtExportDocTo) + f.TitleSuffix, file))
      return;
    if (Tag == etMht) {
      FHooks.SaveAsMHT(file);
    } else if (Tag == etPdf) {
      // The options come after the file choice, so declining them leaves the chosen file
      // unwritten.
      if (FHooks.ShowPdfOptions(false)) FHooks.ExportBranchToPDF(file, false, false);
    } else {
      WriteDocument(Tag, file);
    }
    return;
  }
  switch (Tag) {
    case etBase:
      // For "/data/work.vqx" and the suffix "_copy" this offers "work_copy", a name other than the
      // open base's.
      FSaveDialog.FileName = BaseName() + FLanguages.Text(TxtCopySuffix);
      if (Ask("vqx", FLanguages.Text(TxtBaseFilter), FLanguages.Text(TxtSaveBaseAs), file)) CopyBase(file, false);
      return;
    case etChm:
      FSaveDialog.FileName = BaseName();
      // The order of the conditions matters: the options dialog runs only once a file is chosen,
      // and the writer only once both are confirmed.
      if (Ask("chm", TextBeforeTab(Caption) + " (*.chm)|*.chm", FLanguages.Text(TxtExportBaseTo) + " CHM", file) &&
          FHooks.ShowChmOptions())
        FHooks.ExportChm(file, false);
      return;
    case etRtfFolder:
    case etHtmlSite: {
      const std::string folder = FHooks.BrowseFolder(FLanguages.Text(TxtExportBaseTo) + (Tag == etRtfFolder ? " RTF" : " HTML"),
                                                     FLanguages.Text(TxtPickFolder));
      // Mode 1 asks for RTF files and mode 2 for HTML.
      if (!folder.empty()) FHooks.ExportNotesToFolder(Tag == etRtfFolder ? 1 : 2, folder);
      return;
    }
    case etBasePdf:
      if (Ask("pdf", TextBeforeTab(Caption) + " (*.pdf)|*.pdf", FLanguages.Text(TxtExportBaseTo) + " PDF", file) &&
          FHooks.ShowPdfOptions(true))
        FHooks.ExportBranchToPDF(file, true, false);
      return;
    default:
      break;
  }
  if (Tag < etFirstConverter) return;
  // Available has checked Tag against this same list, so the index is in range: 201 gives 0.
  const size_t index = static_cast<size_t>(Tag - etFirstConverter);
  const TOfficeConverter& c = ExportConverters[index];
  // "*.wpd" gives the extension "wpd". The length test keeps substr(2) from throwing on a filter
  // shorter than two characters.
  if (!Ask(c.Filter.size() > 2 ? c.Filter.substr(2) : std::string(), c.Name + " (" + c.Filter + ")|" + c.Filter,
           FLanguages.Text(TxtExportDocTo) + " Office", file))
    return;
  if (!FHooks.ExportRV(file, static_cast<int32_t>(index))) FHooks.ShowInfoMsg(kMsgWriteFailed);
}

TNoteDocument TExportDispatcher::LinkedDocument() {
  TNoteDocument doc = FHooks.CurrentDocument();
  if (FHooks.WriteHyperlink) MapLinks(doc.Blocks, FHooks.WriteHyperlink);
  return doc;
}

void TExportDispatcher::WriteDocument(int32_t Tag, const std::string& File) {
  if (Tag == etHtml || Tag == etSimpleHtml) {
    WriteHtml(Tag, File);
    return;
  }
  // The document, the link mapping and the palette are fetched inside the try as well, so an
  // exception from a hook ends in the same message as a failed write.
  try {
    // The note stream and the XML keep the targets as stored; the other
    // writers write each link as the hyperlink event gives it.
    const bool keepLinks = Tag == etRvf || Tag == etXml;
    const TNoteDocument doc = keepLinks ? FHooks.CurrentDocument() : LinkedDocument();
    const QPalette palette = FHooks.Palette();
    switch (Tag) {
      // The bytes are complete before WriteFileBytes is called, so a converter that throws has not
      // touched the target file.
      case etRtf: WriteFileBytes(File, WriteRtf(doc, palette)); break;
      case etText: WriteFileBytes(File, AnsiTextFile(doc)); break;
      case etUnicodeText: WriteFileBytes(File, UnicodeTextFile(doc)); break;
      case etRvf: WriteFileBytes(File, WriteNoteStream(doc)); break;
      case etXml: SaveXmlFile(File, doc, palette); break;
      case etDocx: WriteFileBytes(File, WriteDocx(doc, palette)); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A file that could not be written is said so, not passed over.
    FHooks.ShowInfoMsg(kMsgWriteFailed);
  }
}

// For "/out/page.htm" the pictures go to "/out/page_files", while the page refers to them as
// "page_files/image" plus number and extension. The relative prefix lets page and folder be moved
// together.
void TExportDispatcher::WriteHtml(int32_t Tag, const std::string& File) {
  const std::string bare = ExtractFileNameNoExt(FileNamePart(File));
  const std::string folder = ExtractFileNameNoExt(File) + "_files";
  // The pictures' folder; that it could not be made is shown once the page is written.
  std::error_code error;
  // Makes one level only, so the parent must exist. An existing folder returns false without
  // setting error, which is how the message below tells the two cases apart.
  const bool made = std::filesystem::create_directory(folder, error);
  THtmlOptions options;
  options.Styles = Tag == etHtml;
  options.Title = FHooks.NoteName ? FHooks.NoteName() : std::string();
  options.ImagesPrefix = bare + "_files/image";
  try {
    SaveHtmlFile(File, LinkedDocument(), options, FHooks.Palette());
  } catch (const std::exception&) {
    // Does not return: when the parent folder is missing, this message is followed by the one
    // about the pictures' folder.
    FHooks.ShowInfoMsg(kMsgWriteFailed);
  }
  if (!made)
    FHooks.ShowError("I/O error: cannot create the folder \"" + folder + "\"" +
                     (error ? ": " + error.message() : std::string(": it exists already")));
}

// Needs CopyBaseToFile to be set; both callers test it beforehand.
void TExportDispatcher::CopyBase(const std::string& File, bool Branch) {
  if (FHooks.CopyBaseToFile(File, Branch)) return;
  // What a failed copy left is removed; never the open base itself.
  const std::string base = FHooks.BaseFileName ? FHooks.BaseFileName() : std::string();
  // The user may have picked the open base as the target, and deleting it would lose the data.
  // Without a known base name there is nothing to compare, and the target is removed.
  if (plat::FileExists(File) && (base.empty() || !plat::SameFile(File, base))) plat::DeleteFile(File);
  FHooks.ShowInfoMsg(kMsgCopyFailed);
}

void TExportDispatcher::SpTBXItem39Click() {
  // The order of these three entries fixes the meaning of FilterIndex in the switch below, so both
  // must change together.
  FSaveDialog.Filter = FLanguages.Text(TxtBaseFilter) + "|" + FLanguages.Text(TxtChmFilter) + "|" +
                       FLanguages.Text(TxtPdfFilter) + "|";
  FSaveDialog.FileName = "NewBase";
  FSaveDialog.Title = FLanguages.Text(TxtSaveBranchAs);
  // Called directly and not through Ask, which would overwrite DefaultExt; the extension of the
  // last command stays in force.
  const std::string file = FHooks.ExecuteSaveDialog(FSaveDialog);
  if (file.empty()) return;
  switch (FSaveDialog.FilterIndex) {
    case 1:
      if (FHooks.CopyBaseToFile) CopyBase(file, true);
      break;
    case 2:
      // Hooks are tested after the dialog here, so choosing a type without a writer ends quietly.
      // The final true limits the export to the branch.
      if (Available(etChm) && FHooks.ShowChmOptions()) FHooks.ExportChm(file, true);
      break;
    case 3:
      if (Available(etBasePdf) && FHooks.ShowPdfOptions(true)) FHooks.ExportBranchToPDF(file, true, true);
      break;
    default:
      break;
  }
}

}  // namespace qbx
