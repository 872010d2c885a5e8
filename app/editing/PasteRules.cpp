// PasteRules: the paste rule and the Paste As items.
#include "app/editing/PasteRules.h"

#include <QMimeData>

namespace qbx {

TPasteRule PasteRule(const TPasteInputs& In) {
  if (In.PlainPaste) return TPasteRule::PlainText;
  // Word's HTML is worse than its other formats: the editor picks.
  if (In.HasHtml && In.OwnerExe == "WINWORD.EXE") return TPasteRule::Default;
  if (In.HasHtml) return In.PasteHTMLasText ? TPasteRule::PlainText : TPasteRule::Html;
  if (In.HasBitmap && In.PasteBMPasPNG) return TPasteRule::BitmapAsPng;
  return TPasteRule::Default;
}

std::vector<int> PasteAsTags(const QMimeData* Data) {
  std::vector<int> tags;
  if (!Data) return tags;
  if (Data->hasFormat(CF_RVF)) tags.push_back(1);
  if (Data->hasFormat(CF_RTF)) tags.push_back(2);
  if (Data->hasText()) {
    tags.push_back(3);
    tags.push_back(4);
  }
  if (Data->hasImage()) tags.push_back(5);
  if (Data->hasFormat(CF_METAFILEPICT) || Data->hasFormat(CF_ENHMETAFILE)) tags.push_back(6);
  if (Data->hasFormat(CF_HTML)) tags.push_back(7);
  return tags;
}

}  // namespace qbx
