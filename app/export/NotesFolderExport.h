// NotesFolderExport: every note of the open base into a folder (the
// Export submenu's Tags 13 and 14). Mode 1 writes one RTF file per note,
// named by its number and name; mode 2 writes a web site: a page per note,
// the frameset "0 - Index.htm" with the tree of notes drawn by the script
// "treeview/treeview.js" from the data "treeview/treedata.js", the start
// page, the connector pictures and the notes' icons. Both write
// "styles.css", the classes of every note's styles; the pages link to it.
//
// Files and their names (relative to the folder):
//   "01.htm" ...       a note's page, by its position in the tree's
//                      pre-order, two digits at least, three with more
//                      than 99 notes, four with more than 999
//   "images/05_image1.png"  the pictures of page 05
//   "07. Name.rtf"     mode 1: the number, ". " and the usable name
//   "treeview/i7.png"  the icon of the note at position 7 (not padded)
#pragma once

#include <QPalette>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/editing/NoteDocument.h"

namespace qbx {

// A note of "data" as the export reads it.
struct TFolderNote {
  int32_t Level = 1;
  int32_t Tag = 0;
  int32_t Pic = 0;
  bool Exp = false;
  std::string Name;  // UTF-8
};

struct TFolderExportHooks {
  // The notes in the tree's order (position i at index i - 1); raises when
  // "data" cannot be read.
  std::function<std::vector<TFolderNote>()> ReadNotes;
  // The stored document of the note at Position; raises when it cannot be read.
  std::function<std::vector<uint8_t>(int32_t Position)> ReadNoteData;
  std::function<void()> CheckDatabaseLost;
  std::function<void(int)> ShowInfoMsg;
  // Saves picture Pic of the node icon list (0: the root's) as a PNG file;
  // a failure is ignored.
  std::function<void(int32_t Pic, const std::string& File)> SaveIcon;
};

struct TFolderExportSettings {
  std::string BaseFileName;  // the open base's file
  int32_t TreeWidth = 0;     // the tree panel's width in pixels
  int32_t TreeColor = 0, TreeFontColor = 0, TreeFontSize = 8;
  TEditorDefaults Defaults;  // the look of an empty note
  QPalette Palette;          // the colours of the documents
};

// ExportNotesToFolder: Mode 1 RTF files, 2 the HTML site, into the existing
// Folder. Failures are reported through the hooks as the export's rules
// say; nothing is deleted.
void ExportNotesToFolder(int32_t Mode, const std::string& Folder, const TFolderExportSettings& Settings,
                         const TFolderExportHooks& Hooks);

// Position I in the numbering of a base of Count notes: "%.2u", "%.3u"
// above 99 notes, "%.4u" above 999.
std::string NoteNumber(int32_t I, int32_t Count);
// A name inside a script string: backslash, apostrophe and double quote
// each preceded by a backslash.
std::string EscapeJsString(const std::string& Name);
// A "local://" target as the page of its note ("07.htm", with "#" and the
// bookmark when it has one); the first page for a number no note has; the
// rest for a number that is none. Other targets stay. PageOfTag gives the
// position of the note with a Tag, 0 for none.
std::string SitePageTarget(const std::string& Target, int32_t Count,
                           const std::function<int32_t(int32_t Tag)>& PageOfTag);
// The same with the page of a position named by PageName (its name with
// ".htm"), for exports that number their pages otherwise.
std::string LocalLinkTarget(const std::string& Target, const std::function<int32_t(int32_t Tag)>& PageOfTag,
                            const std::function<std::string(int32_t Position)>& PageName);
// The script's lines with the six appearance lines among the first 14 made
// from the tree's colours and font size.
std::string TreeScriptWithColors(const std::string& Script, int32_t TreeColor, int32_t TreeFontColor,
                                 int32_t TreeFontSize);

}  // namespace qbx
