// PasteRules: in which form the clipboard's content enters a note, and which
// formats the clipboard offers to the Paste As submenu.
#pragma once

#include <QString>

#include <string>
#include <vector>

class QMimeData;

namespace qbx {

// The clipboard formats by their names here: the editor's own format (a
// note document stream), RTF, HTML and the metafile picture (a WMF or EMF
// file under either name).
inline constexpr const char* CF_RVF = "RichView Format";
inline constexpr const char* CF_RTF = "text/rtf";
inline constexpr const char* CF_HTML = "text/html";
inline constexpr const char* CF_METAFILEPICT = "image/x-wmf";
inline constexpr const char* CF_ENHMETAFILE = "image/x-emf";

enum class TPasteRule {
  Default,      // the editor pastes by its own rules
  PlainText,    // the clipboard's text as Unicode text
  Html,         // the clipboard's HTML through the HTML importer
  BitmapAsPng,  // the clipboard's bitmap as a PNG picture
};

struct TPasteInputs {
  bool PlainPaste = false, PasteHTMLasText = false, PasteBMPasPNG = true;
  bool HasHtml = false, HasBitmap = false;
  std::string OwnerExe;  // upper case; empty when unknown
};

TPasteRule PasteRule(const TPasteInputs& In);

// The Paste As items (Tags 1 to 7: own format, RTF, ANSI text, Unicode
// text, bitmap, metafile, HTML) that Data holds the format of.
std::vector<int> PasteAsTags(const QMimeData* Data);

}  // namespace qbx
