// SiteResources: the program's own files of the exported HTML site, by
// resource name: "HOMEHTML" the start page of the right frame, "SCRIPT" the
// tree script, "GIF1" to "GIF8" the connector pictures (19 by 16 pixels)
// tv-blank, tv-closed-cont, tv-closed-end, tv-line, tv-link-cont,
// tv-link-end, tv-open-cont and tv-open-end.
//
// The pictures are drawn here and written as GIF89a files by a small
// encoder of our own: a global colour table of two entries (white, black),
// one image of 19 by 16 pixels without interlace, LZW data of literal codes
// only, with a clear code before the code table would grow past 12 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qbx {

// The bytes of the resource Name; none for a name the program has no resource of.
std::optional<std::string> SiteResource(const std::string& Name);

// A GIF89a file of a Width by Height picture of palette indexes (0 or 1,
// row by row) over the two colours white and black.
std::string EncodeTwoColorGif(int Width, int Height, const std::vector<uint8_t>& Pixels);

// Writes resource Name to FileName, an existing file replaced; false when
// there is no such resource or the file cannot be written.
bool SaveResourceToFile(const std::string& Name, const std::string& FileName);

}  // namespace qbx
