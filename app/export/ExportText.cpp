// ExportText: plain text of a note document.
#include "app/export/ExportText.h"

#include <cstdio>
#include <filesystem>

#include "app/export/ExportCommon.h"
#include "platform/AnsiText.h"
#include "platform/CodePages.h"
#include "platform/SysUtils.h"

namespace qbx {
namespace {

// The width of the text in characters, which a horizontal line takes.
constexpr size_t kTextLineWidth = 80;

void AppendBlocks(const std::vector<TNoteBlock>& Blocks, TListCounter& Lists, std::u16string& Out) {
  for (const TNoteBlock& block : Blocks) {
    if (const auto* table = std::get_if<TNoteTable>(&block.Value)) {
      for (const TNoteCell& cell : table->Cells) AppendBlocks(cell.Blocks, Lists, Out);
      continue;
    }
    const auto& para = std::get<TNoteParagraph>(block.Value);
    const std::u16string marker = Lists.NextMarker(para);
    if (!marker.empty()) Out += marker + u" ";
    for (const TNoteItem& item : para.Items) {
      // A line is drawn in characters across the text's width.
      if (item.Kind == TNoteItemKind::Line) Out.append(kTextLineWidth, u'-');
      if (item.Kind != TNoteItemKind::Text) continue;
      for (char16_t c : item.Text) {
        if (c == u'\u2028')
          Out += u"\r\n";
        else
          Out += c;
      }
    }
    Out += u"\r\n";
  }
}

}  // namespace

std::u16string DocumentText(const TNoteDocument& Doc) {
  TListCounter lists(Doc);
  std::u16string out;
  AppendBlocks(Doc.Blocks, lists, out);
  return out;
}

std::vector<uint8_t> AnsiTextFile(const TNoteDocument& Doc) {
  std::string bytes;
  plat::WideToCodePage(plat::AnsiCodePage, DocumentText(Doc), '?', bytes);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> UnicodeTextFile(const TNoteDocument& Doc) {
  const std::u16string text = DocumentText(Doc);
  std::vector<uint8_t> out = {0xFF, 0xFE};
  out.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

void WriteFileBytes(const std::string& FileName, const std::string& Bytes) {
  std::FILE* f = std::fopen(FileName.c_str(), "wb");
  if (!f) throw plat::Exception("Cannot create file \"" + FileName + "\"");
  const bool written = std::fwrite(Bytes.data(), 1, Bytes.size(), f) == Bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::error_code ignored;
    std::filesystem::remove(FileName, ignored);
    throw plat::Exception("Cannot write file \"" + FileName + "\"");
  }
}

void WriteFileBytes(const std::string& FileName, const std::vector<uint8_t>& Bytes) {
  WriteFileBytes(FileName, std::string(Bytes.begin(), Bytes.end()));
}

}  // namespace qbx
