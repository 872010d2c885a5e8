// ChmContainer: the bytes of a compiled help file (an "ITSF" container) made
// from a list of named streams, and the reading of such a file back into its
// streams. The byte layout is described at the top of ChmContainer.cpp.
//
// A stream's name is its path in the container, "/" first ("/index.hhc");
// the container's own streams begin with "::". Names are compared without
// regard to the case of ASCII letters, as the help viewer looks them up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

constexpr size_t kChmMaxNameLength = 1024;

struct TChmEntry {
  std::string Name;           // UTF-8, "/" first
  std::vector<uint8_t> Data;  // the stream's whole content
};

// Whether two stream names are the same for the container (ASCII letters
// compared without case; other bytes as they are).
bool ChmSameName(const std::string& A, const std::string& B);

// The whole file holding Streams (user streams, each named "/..."; their
// order does not matter, their names must differ and be at most
// kChmMaxNameLength bytes; a longer one raises std::length_error). LanguageId goes into the
// file's headers.
std::vector<uint8_t> BuildChmContainer(const std::vector<TChmEntry>& Streams, uint32_t LanguageId = 0x0409);

// Reads a file made by BuildChmContainer, or any other container whose
// compressed section holds only verbatim and stored blocks without call
// translation, into its user streams in directory order. False, with Error saying what is wrong, when
// the bytes are not such a file; every length and offset is checked first.
bool ReadChmContainer(const uint8_t* Data, size_t Size, std::vector<TChmEntry>& Streams, std::string& Error);

}  // namespace plat
