// ExportText: a note document as plain text, in the system's ANSI code page
// or as UTF-16. Paragraphs end with CR LF; a line break inside a paragraph
// becomes CR LF too; a list paragraph starts with its marker and a blank;
// the cells of a table follow one another in row order, each cell's
// paragraphs on lines of their own; pictures leave no text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/editing/NoteDocument.h"

namespace qbx {

// The document's text in UTF-16.
std::u16string DocumentText(const TNoteDocument& Doc);

// The bytes of the ANSI text file: each character the code page cannot hold
// becomes "?".
std::vector<uint8_t> AnsiTextFile(const TNoteDocument& Doc);
// The bytes of the Unicode text file: UTF-16 little-endian after the
// byte-order mark FF FE.
std::vector<uint8_t> UnicodeTextFile(const TNoteDocument& Doc);

// Writes Bytes as the file FileName; raises plat::Exception with the file's
// name when it cannot be written (a partly written file is removed).
void WriteFileBytes(const std::string& FileName, const std::vector<uint8_t>& Bytes);
void WriteFileBytes(const std::string& FileName, const std::string& Bytes);

}  // namespace qbx
