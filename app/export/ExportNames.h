// ExportNames: the small text routines of the export commands and of the
// parts that name files after notes: a caption's text before its TAB, a text
// made usable as a file name, a file name without its extension, and the HTML
// that stands for an embedded video object when a document is written as HTML.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qbx {

// The characters of Text before its first TAB; empty when it has none.
std::string TextBeforeTab(const std::string& Text);

// Makes Name usable as a file name: ? \ / become _, * becomes x, : becomes -,
// < and > become ( and ), | becomes !, the double quote an apostrophe; a
// name of 256 characters or more is cut to its first 255. Nothing else
// changes (blanks, dots and control characters stay). Name is UTF-8; the
// count is of UTF-16 units, and a cut never leaves half of a surrogate pair.
void CheckFilename(std::string& Name);

// The longest start of the UTF-8 Name, in whole characters, of at most
// MaxBytes bytes: this system's file names are limited in bytes, and a name
// that CheckFilename kept at 255 characters can be several times longer.
std::string CutToBytes(const std::string& Name, size_t MaxBytes);

// The most bytes a file name may take here.
inline constexpr size_t kMaxFileNameBytes = 255;

// FileName without the characters from its last "." on; unchanged when it
// has no ".". The folder part counts too: C:\my.docs\readme gives C:\my.
std::string ExtractFileNameNoExt(const std::string& FileName);

// The HTML of an embedded video object: its size in pixels and its movie
// address. Each line ends with LF followed by CR.
std::string FlashVideoHtml(int32_t Width, int32_t Height, const std::string& Movie);

}  // namespace qbx
