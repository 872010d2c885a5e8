// ChmExport: the notes of the base, or of one branch, as a compiled help
// file. Each note becomes one HTML page in a build folder (with its pictures
// beside it), the contents sitemap "index.hhc" follows the tree and the index
// sitemap "index.hhk" lists the notes; then every file of the folder goes
// into the help file with the viewer window's options.
//
// Page names: the note at position n of "data" is n with leading zeros to
// the width the record count gives (FormatNoteNumber), then ".htm".
#pragma once

#include <QPalette>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/export/ChmDocument.h"

namespace qbx {

// What the export reads of "data". Each call raises when the read fails.
class TChmNoteSource {
public:
  virtual ~TChmNoteSource() = default;
  struct TNote {
    int32_t Level = 1;
    std::u16string Name;
    std::vector<uint8_t> Data;  // field "Data", whole
  };
  virtual int32_t RecordCount() = 0;
  // The record at Position, the table back where it was.
  virtual TNote ReadNote(int32_t Position) = 0;
  // The position of the note whose "Tag" is Tag; 0 when none has it.
  virtual int32_t FindTag(int32_t Tag) = 0;
};

// "%.*d": Number with leading zeros to at least Width digits.
std::string FormatNoteNumber(uint8_t Width, int32_t Number);
// The digits of the page names for RecordCount notes: 2 below 100, 3 from
// 100, 4 from 1,000, 5 from 10,000.
uint8_t NotePageWidth(int32_t RecordCount);
std::string NotePageName(int32_t RecordCount, int32_t Position);

// The address written for a link's stored Target in the exported pages: a
// link to a note ("local://" and its Tag, letters in any case, optionally "#"
// and a bookmark) becomes the note's page with the bookmark, or the first
// page when no note has that Tag; any other target stays as it is.
std::string ChmLinkTarget(const std::string& Target, TChmNoteSource& Source);

// The settings the sitemaps are drawn with.
struct TChmSiteLook {
  std::string TreeFontName;
  int32_t TreeFontSize = 8;
  int32_t TreeColor = 0;      // clNone: none written
  int32_t TreeFontColor = 0;  // clNone: none written
  bool FolderImages = true;   // the contents tree shows folder images
};

// The viewer window's options and the help file's language.
struct TChmWindowChoice {
  bool Menu = false, Toolbar = true, Captions = true, OnTop = false, Maximized = false, Remember = true;
  TChmButtons Buttons;
  uint32_t LanguageId = 1033;
  int32_t Width = 400, Height = 300, PaneWidth = 238;
};

struct TChmExportJob {
  std::string FileName;     // the ".chm" file
  std::string BuildFolder;  // emptied before, removed after; without a closing "/"
  int32_t First = 1, Last = 0;  // the positions exported
  std::string Title;            // UTF-8
  TChmSiteLook Look;
  TChmWindowChoice Window;
  QPalette Palette;  // the editor's, for the pages' colours
  // Wipes what is below Folder, and with RemoveFolder the folder itself;
  // false when anything stayed.
  std::function<bool(const std::string& Folder, bool RemoveFolder)> WipeFolder;
};

enum class TChmExportResult {
  Written,       // the help file is complete
  NoFolder,      // the build folder, a sitemap or a page could not be written (message 15)
  NoteFailed,    // a note could not be read (the base may be lost)
};

// Runs the export; a failure of the container writer raises plat::Exception
// with its message, the build folder then left as it is.
TChmExportResult RunChmExport(const TChmExportJob& Job, TChmNoteSource& Source);

}  // namespace qbx
