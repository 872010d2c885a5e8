// HtmlRules: the look of the horizontal rules (<hr>) of an HTML page, from
// their attributes (size, color, noshade) or their style (height, border,
// border-top, background-color, color), as our HTML export writes them and
// as other pages commonly do. The toolkit's HTML reader keeps only that a
// rule is there; the importer gives each rule it found the look read here.
//
// The page is scanned for start tags only: comments, and the content of
// script and style elements, are skipped; nothing else of the page's
// structure is read. Values out of range give the nearest sane line
// (thickness 1 to kMaxLineWidth), unknown or missing ones the default line:
// 1 pixel, plain, in the window text colour.
#pragma once

#include <string_view>
#include <vector>

#include "app/editing/NoteDocument.h"

namespace qbx {

// One line item (kind Line, with width, style and colour) for each <hr> tag
// of Html, in the order of the page.
std::vector<TNoteItem> HtmlRules(std::u16string_view Html);

}  // namespace qbx
