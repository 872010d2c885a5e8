// ChmUtils: the two small helpers of the compiled help writer. A text of the
// writer is a byte string of 0 to 255 bytes in the system's ANSI code page
// (TChmText); ChmText makes one from UTF-8.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/AnsiText.h"

namespace qbx {

using TChmText = plat::AnsiString;

// Utf8 in the system's ANSI code page, cut after 255 bytes.
TChmText ChmText(std::string_view Utf8);

struct TFileUtils {
  // A copy of Path with every backslash turned into a slash.
  static TChmText PathToLink(const TChmText& Path);
};

struct TStreamUtils {
  // Appends the bytes of Text; nothing for an empty text.
  static void Write(std::vector<uint8_t>& Stream, const TChmText& Text);
};

}  // namespace qbx
