// VideoUrl: the player address of a web video, from the address of the
// video's page or from the embed code the video service gives out. The
// services are tried in a fixed order; the first whose marker occurs in the
// text (in its exact letter case) decides, and the video's ID is cut out of
// the text by that service's rule. Qt-free, for its fuzz target.
#pragma once

#include <string>
#include <string_view>

namespace qbx {

// The player address of the video Text (UTF-8) names; empty when no
// service's marker occurs in Text or the service's ID cannot be found. The
// player address takes the scheme of Text: for an address, Text up to its
// first colon with its ASCII letters in lower case, followed by "//" (none
// when Text holds no colon); for embed code (Text starting with "<" after
// blanks), the scheme of the address the marker stands in ("https://" when
// that address gives none).
std::string VideoUrlToPlayerUrl(std::string_view Text);

}  // namespace qbx
