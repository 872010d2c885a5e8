// ExportDocx: a note document as a Word document (Office Open XML in a ZIP
// container). The archive holds [Content_Types].xml, _rels/.rels,
// word/document.xml, word/_rels/document.xml.rels and each picture as
// word/media/imageN.png or .jpeg. Paragraphs carry their alignment,
// indents, spacing and background, runs their font, size, style bits,
// colours and vertical position; links are hyperlinks of external
// relationships and anchors bookmarks; pictures are inline drawings at
// their shown size (pictures in formats other than PNG and JPEG are stored
// as PNG; one that does not decode is left out). A list paragraph starts
// with its marker and a TAB over a hanging indent. Tables keep their grid,
// spans, borders, backgrounds and tables inside cells.
#pragma once

#include <QPalette>

#include <string>

#include "app/editing/NoteDocument.h"

namespace qbx {

// The bytes of the .docx file.
std::string WriteDocx(const TNoteDocument& Doc, const QPalette& Palette);

}  // namespace qbx
