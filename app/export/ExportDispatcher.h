// ExportDispatcher: what the items of the Export submenu and the tree's
// "Save as" do (ExportItemClick, SpTBXItem39Click). Each item is known by its
// Tag; the dispatcher sets up the main window's save dialog for the target,
// runs it, and writes the current note in the chosen format, or hands the
// chosen target to the writer of a whole base or branch. The Office
// converters' menu items and import filter come from FillConverterMenus'
// lists here as well.
#pragma once

#include <QPalette>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/editing/NoteDocument.h"

namespace qbx {

class TLanguages;

// The Tags of the Export submenu's items.
enum : int32_t {
  etRtf = 1, etText = 2, etUnicodeText = 3, etHtml = 4, etSimpleHtml = 5, etMht = 6, etRvf = 7, etXml = 8,
  etPdf = 9, etDocx = 10, etBase = 11, etChm = 12, etRtfFolder = 13, etHtmlSite = 14, etBasePdf = 15,
  etFirstConverter = 201,
};

// The main window's save dialog (SaveDialog1) as the commands leave it:
// the default extension and the file name are kept between uses.
struct TSaveDialogState {
  std::string DefaultExt = "vqx";
  std::string FileName = "NewBase";
  std::string Filter;  // "description|pattern|..."
  std::string Title;
  std::string InitialDir;  // the folder the dialog starts in; empty: FileName's
  int32_t FilterIndex = 1;  // from 1, as chosen
};

// An installed Office converter: its name and its filter (such as *.wpd).
struct TOfficeConverter {
  std::string Name;
  std::string Filter;
};

// An item of the Export submenu for a converter.
struct TConverterItem {
  std::string Caption;  // the name with "&" doubled, a TAB, the extension
  int32_t Tag = 0;
  int32_t Position = 0;  // in the Export submenu
};
std::vector<TConverterItem> ConverterMenuItems(const std::vector<TOfficeConverter>& ExportConverters);
// The import converters' filter entries, each ending with "|".
std::string ImportConverterFilterText(const std::vector<TOfficeConverter>& ImportConverters);

// What the dispatcher asks of the window. Unset writers of other parts
// leave their targets unavailable.
struct TExportHooks {
  // Runs the save dialog as State says; the chosen file, empty when
  // cancelled. Sets State.FilterIndex and State.FileName to the choice.
  std::function<std::string(TSaveDialogState& State)> ExecuteSaveDialog;
  // The folder dialog with its title and headline; empty when cancelled.
  std::function<std::string(const std::string& Title, const std::string& Headline)> BrowseFolder;
  // The current note: its document, its name ("Name" of its record) and
  // the palette its colours are drawn with.
  std::function<TNoteDocument()> CurrentDocument;
  std::function<std::string()> NoteName;
  std::function<QPalette()> Palette;
  // The address written for a link's stored target (the main window's
  // hyperlink event); unset, targets are written as they are stored.
  std::function<std::string(const std::string& Target)> WriteHyperlink;
  // The open base's file.
  std::function<std::string()> BaseFileName;
  std::function<void(int)> ShowInfoMsg;
  // The general error display.
  std::function<void(const std::string& Message)> ShowError;

  // The writers of other parts.
  std::function<bool(const std::string& File, bool Branch)> CopyBaseToFile;
  std::function<void(const std::string& File)> SaveAsMHT;
  // The PDF options dialog (its whole-base group and separator pages
  // enabled when WholeBase), true when confirmed; and the PDF writer.
  std::function<bool(bool WholeBase)> ShowPdfOptions;
  std::function<void(const std::string& File, bool Several, bool Branch)> ExportBranchToPDF;
  std::function<bool()> ShowChmOptions;
  std::function<void(const std::string& File, bool Branch)> ExportChm;
  std::function<void(int32_t Mode, const std::string& Folder)> ExportNotesToFolder;
  // Office converter Index writes the current note as File; false when it failed.
  std::function<bool(const std::string& File, int32_t Index)> ExportRV;
};

class TExportDispatcher {
public:
  // Languages: the window's (not owned; outlives the dispatcher).
  TExportDispatcher(const TLanguages& Languages, TExportHooks Hooks);

  // The click of the Export item with Tag and Caption (description, TAB, extension).
  void ExportItemClick(int32_t Tag, const std::string& Caption);
  // The tree popup's "Save as" for the selected branch.
  void SpTBXItem39Click();
  // The File menu's "Save template": the save dialog for the note stream,
  // starting in Folder, with RvfCaption (the "rvf" item's caption) naming
  // the filter; the current note is written to the chosen file.
  void SaveTemplateItemClick(const std::string& RvfCaption, const std::string& Folder);
  // Whether the item with Tag has its writer here.
  bool Available(int32_t Tag) const;

  TSaveDialogState& SaveDialog() { return FSaveDialog; }
  std::vector<TOfficeConverter> ExportConverters;

private:
  // Runs the save dialog; false when cancelled.
  bool Ask(const std::string& DefaultExt, const std::string& Filter, const std::string& Title, std::string& File);
  void WriteDocument(int32_t Tag, const std::string& File);
  void WriteHtml(int32_t Tag, const std::string& File);
  // The current note with its links' targets as WriteHyperlink gives them.
  TNoteDocument LinkedDocument();
  void CopyBase(const std::string& File, bool Branch);
  std::string BaseName() const;

  const TLanguages& FLanguages;
  TExportHooks FHooks;
  TSaveDialogState FSaveDialog;
};

}  // namespace qbx
