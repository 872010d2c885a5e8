// ExportMht: a note as a single-file web archive (".mht"), a MIME multipart
// message of the note's HTML page with styles and one part per picture,
// each in Base64. Lines end with CR LF; the boundary is
// "----=_BOUNDARY_LINE_". In order:
//   From: <Created by Vorn Quillbox>
//   Subject: <the note's name, UTF-8 bytes, CR and LF as blanks>
//   MIME-Version: 1.0
//   Content-Type: multipart/alternative;
//   TAB boundary="<boundary>"
//   X-Unsent: 1
//   (empty) / This is a multi-part message in MIME format. / (empty)
//   --<boundary>
//   Content-Type: text/html; / TAB charset="utf-8"
//   Content-Transfer-Encoding: base64 / (empty) / <the page in Base64>
//   then each picture: (empty) / --<boundary> / Content-Type: <type>
//   TAB Name="<name>" / Content-Transfer-Encoding: base64
//   Content-ID: <<name>> / (empty) / <its bytes in Base64>
//   (empty) / --<boundary>--
// The page refers to each picture as "cid:" and its name, "image" with its
// number from 1, a dot and its extension.
#pragma once

#include <QPalette>

#include <cstdint>
#include <string>
#include <vector>

#include "app/editing/NoteDocument.h"

namespace qbx {

// Base64 in the standard alphabet with "=" padding, in lines of 76
// characters (57 bytes) separated by CR LF; the last line has no break of
// its own. Empty input gives an empty text.
std::string MimeBase64(const uint8_t* Data, size_t Size);
inline std::string MimeBase64(const std::string& Bytes) {
  return MimeBase64(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
}

// A picture as the archive stores it.
struct TMhtPicture {
  std::string Name;         // image<No>.<extension>
  std::string ContentType;  // image/jpeg, image/png, image/gif, application/octet-stream
  std::vector<uint8_t> Bytes;
};

// JPEG, PNG and GIF pictures are stored as they are, metafiles as they are
// under application/octet-stream; any other picture is drawn into a JPEG.
// A picture that cannot be read raises plat::Exception "Unknown graphic
// format".
TMhtPicture MhtPicture(const TNotePicture& Picture, int32_t No);

// The archive of Doc titled Title (the note's name, UTF-8). Raises
// plat::Exception for a picture it cannot store.
std::string WriteMht(const TNoteDocument& Doc, const std::string& Title, const QPalette& Palette);

}  // namespace qbx
