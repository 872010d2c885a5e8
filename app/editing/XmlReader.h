// XmlReader: a note document read back from its XML form, the form the XML
// export writes (ExportXml.h has the elements and attributes), for importing
// and dropping XML files.
//
// What it keeps: the text, paragraph and list styles in their numbers; the
// background colour, its picture and style, and the margins; paragraphs with
// their style, list and page break; runs of text with their style and link,
// <tab/> and <br/> as TAB and line breaks; anchors on the item that follows
// them; pictures, lines and tables with their columns and cells, nested.
// Pictures are files of their own beside the XML; the caller's loader gives
// their bytes by the name an <img src=> or <background image=> holds.
//
// Every number, name and reference is checked: a style number past its table,
// a list or picture that does not exist, a value out of its range, cells
// outside their table or overlapping, tables nested too deeply, a document
// type declaration, XML that is not well formed, or a picture that cannot be
// loaded fail the whole read with EXmlReadError. Characters the note keeps
// for itself are dropped from the text (a paragraph mark becomes a line
// break). Elements and attributes the reader does not know are skipped.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editing/NoteDocument.h"
#include "platform/SysUtils.h"

namespace qbx {

class EXmlReadError : public plat::Exception {
public:
  using plat::Exception::Exception;
};

// The bytes of the picture file Name, as an <img src=> names it; nothing
// when there is no such picture.
using TXmlPictureLoader = std::function<std::optional<std::vector<uint8_t>>(const std::string& Name)>;

// The document of Xml (UTF-8 or as its declaration says). Raises
// EXmlReadError with the reason when Xml is not a whole, sound note document.
TNoteDocument ReadXml(std::string_view Xml, const TXmlPictureLoader& LoadPicture);

// Whether Name can be a picture file beside the XML file: a plain file name,
// with no folder, no drive and not "." or "..", so that a file cannot reach
// pictures elsewhere.
bool IsPlainPictureName(const std::string& Name);

}  // namespace qbx
