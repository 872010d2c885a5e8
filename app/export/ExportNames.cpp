// ExportNames: caption, file name and video object texts of the exports.
#include "app/export/ExportNames.h"

#include "app/export/ExportCommon.h"
#include "platform/WideText.h"

namespace qbx {

std::string TextBeforeTab(const std::string& Text) {
  const size_t tab = Text.find('\t');
  return tab == std::string::npos ? std::string() : Text.substr(0, tab);
}

void CheckFilename(std::string& Name) {
  std::string out;
  out.reserve(Name.size());
  for (char c : Name) {
    switch (c) {
      case '?': case '\\': case '/': out += '_'; break;
      case '*': out += 'x'; break;
      case ':': out += '-'; break;
      case '<': out += '('; break;
      case '>': out += ')'; break;
      case '|': out += '!'; break;
      case '"': out += '\''; break;
      default: out += c;
    }
  }
  std::u16string wide = plat::Utf8ToWide(out);
  if (wide.size() >= 256) {
    size_t keep = 255;
    // A high surrogate as the last kept unit would be half a character.
    if (wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
    wide.resize(keep);
    out = plat::WideToUtf8(wide);
  }
  Name = std::move(out);
}

std::string CutToBytes(const std::string& Name, size_t MaxBytes) {
  if (Name.size() <= MaxBytes) return Name;
  size_t end = MaxBytes;
  // Back to the first byte of the character that would be cut.
  while (end > 0 && (static_cast<unsigned char>(Name[end]) & 0xC0) == 0x80) --end;
  return Name.substr(0, end);
}

std::string ExtractFileNameNoExt(const std::string& FileName) {
  const size_t dot = FileName.rfind('.');
  return dot == std::string::npos ? FileName : FileName.substr(0, dot);
}

std::string FlashVideoHtml(int32_t Width, int32_t Height, const std::string& MovieAddress) {
  // The address goes into attributes: a quote or bracket in it must not end
  // the attribute and let the rest of the address become markup.
  const std::string Movie = HtmlEscape(MovieAddress);
  const std::string w = std::to_string(Width), h = std::to_string(Height);
  const char* const kEnd = "\n\r";
  std::string s;
  s += "<object width=\"" + w + "\" height=\"" + h + "\">" + kEnd;
  s += "<param name=\"movie\" value=\"" + Movie + "\"></param>" + kEnd;
  s += std::string("<param name=\"allowFullScreen\" value=\"true\"></param>") + kEnd;
  s += std::string("<param name=\"allowscriptaccess\" value=\"always\"></param>") + kEnd;
  s += "<embed src=\"" + Movie +
       "\" type=\"application/x-shockwave-flash\" allowscriptaccess=\"always\" allowfullscreen=\"true\" width=\"" + w +
       "\" height=\"" + h + "\"></embed>" + kEnd;
  s += std::string("</object>") + kEnd;
  return s;
}

}  // namespace qbx
