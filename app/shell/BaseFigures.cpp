// BaseFigures: the Database menu's figure texts.
#include "app/shell/BaseFigures.h"

#include "app/shell/Languages.h"
#include "platform/DateTime.h"

namespace qbx {
namespace {

// Turns the figures of a note base into the menu's lines: each value becomes text, with a
// substitute where it is unknown, and is joined to its title in the current language. The order of
// the lines must match kBaseFigureItems.
constexpr int32_t TxtNodes = 1049, TxtFileSize = 1050, TxtLastModified = 1051, TxtEncryption = 1052,
                  TxtAttachments = 1097, TxtIcons = 1105, TxtCompression = 1106;

}  // namespace

// Cipher 0 gives item 1 and 7 gives item 8; -1 and 8 both give 0.
int32_t CipherListItem(int32_t Cipher) { return Cipher >= 0 && Cipher < kCipherCount ? Cipher + 1 : 0; }

std::string FormatFileSize(int64_t Size) {
  std::string digits = std::to_string(Size < 0 ? 0 : Size);
  // Padding to nine places first lets the blanks be grouped like digits, so sizes up to nine
  // digits come out eleven characters wide.
  if (digits.size() < 9) digits.insert(0, 9 - digits.size(), ' ');
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts from the right: ten digits get their first blank after one digit, with nine left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

std::vector<std::string> BaseFigureTexts(const TBaseFigures& F, const TLanguages& L) {
  auto item = [&L](int32_t Text, const std::string& Value) { return L.Text(Text) + " " + Value; };
  std::vector<std::string> out;
  out.push_back(item(TxtNodes, F.Nodes < 0 ? "???" : std::to_string(F.Nodes)));
  out.push_back(item(TxtCompression, F.Compression < 0 ? "???" : std::to_string(F.Compression)));
  out.push_back(item(TxtAttachments, std::to_string(F.Attachments)));
  out.push_back(item(TxtIcons, std::to_string(F.Icons)));
  out.push_back(F.FileSize < 0 ? L.Text(TxtFileSize) : item(TxtFileSize, FormatFileSize(F.FileSize)));
  out.push_back(item(TxtLastModified, F.HasModified ? plat::DateTimeToStr(F.Modified) : "-"));
  out.push_back(item(TxtMaximumUsers, std::to_string(F.MaxUsers)));
  const int32_t cipher = CipherListItem(F.Cipher);
  out.push_back(item(TxtEncryption, cipher == 0 ? L.Text(TxtNone) : kCipherNames[cipher - 1]));
  return out;
}

}  // namespace qbx
