// ChmUtils: text conversion and the byte helpers of the compiled help writer.
#include "app/export/ChmUtils.h"

namespace qbx {

TChmText ChmText(std::string_view Utf8) {
  TChmText text = plat::Utf8ToAnsi(Utf8);
  if (text.size() > 255) text.resize(255);
  return text;
}

TChmText TFileUtils::PathToLink(const TChmText& Path) {
  TChmText link = Path;
  for (plat::AnsiChar& c : link)
    if (c == plat::ToAnsiChar('\\')) c = plat::ToAnsiChar('/');
  return link;
}

void TStreamUtils::Write(std::vector<uint8_t>& Stream, const TChmText& Text) {
  for (plat::AnsiChar c : Text) Stream.push_back(plat::AnsiByte(c));
}

}  // namespace qbx
