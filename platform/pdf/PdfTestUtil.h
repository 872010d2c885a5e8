// What the tests of PDF files share: a file read back into its objects, its
// outline as a list of entries, its decrypted information strings, and
// pdfinfo's report on it where poppler's tools are installed.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pdf/PdfObjects.h"
#include "platform/pdf/PdfSecurity.h"

namespace plat::pdf::test {

inline std::string ReadFileBytes(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline TPdfFile ReadPdfFile(const std::string& File) { return ParsePdf(ReadFileBytes(File)); }

// One outline entry: its depth (1 for the top), title, page index (from 0)
// and the stored /Count.
struct TOutlineEntry {
  int Depth;
  std::string Title;
  int PageIndex;
  int64_t Count;
  bool operator==(const TOutlineEntry&) const = default;
};
inline void PrintTo(const TOutlineEntry& E, std::ostream* Out) {
  *Out << "{" << E.Depth << ", \"" << E.Title << "\", " << E.PageIndex << ", " << E.Count << "}";
}

// Security, when set, deciphers the titles.
inline std::vector<TOutlineEntry> OutlineOf(const TPdfFile& File, const TPdfSecurity* Security = nullptr) {
  std::vector<TOutlineEntry> out;
  const TPdfObject* root = File.Resolve(File.Catalog()->Get("Outlines"));
  if (!root) return out;
  const std::vector<int32_t> pages = File.PageNumbers();
  auto walk = [&](auto& Self, const TPdfObject* First, int Depth) -> void {
    for (const TPdfObject* ref = First; ref && ref->Kind == TPdfKind::Ref;) {
      const TPdfObject* item = File.Resolve(*ref);
      if (!item || out.size() > 10000) return;
      std::string title = item->Get("Title") ? item->Get("Title")->Text : "";
      if (Security) title = Security->Decrypt(title);
      int page = -1;
      if (const TPdfObject* a = item->Get("A")) {
        const TPdfObject* d = a->Get("D");
        if (d && !d->Items.empty())
          for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i] == d->Items[0].Num) page = static_cast<int>(i);
      }
      const TPdfObject* count = item->Get("Count");
      out.push_back({Depth, PdfTextToUtf8(title), page, count ? count->AsInt().value_or(0) : 0});
      Self(Self, item->Get("First"), Depth + 1);
      ref = item->Get("Next");
    }
  };
  walk(walk, root->Get("First"), 1);
  return out;
}

// pdfinfo's report on File with Args before it; nullopt when pdfinfo is not
// installed, with runs of blanks as one blank. Its exit status goes to Status.
inline std::optional<std::string> PdfInfo(const std::string& File, const std::string& Args, int& Status) {
  if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string command = "pdfinfo " + Args + " '" + File + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  Status = pclose(pipe);
  // Runs of blanks as one, so that fields read "Pages: 3".
  std::string flat;
  for (char c : out)
    if (c != ' ' || flat.empty() || flat.back() != ' ') flat += c;
  return flat;
}

}  // namespace plat::pdf::test
