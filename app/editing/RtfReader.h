// RtfReader: RTF read into a note document, for pasting, dropping, inserting
// templates and importing files.
//
// What it keeps: text in the code page of its font (\ansicpg, \fcharset,
// \'hh bytes, \uN with \ucN fallback characters skipped), the font, size,
// bold/italic/underline/strike, sub- and superscript, text and highlight
// colours of runs; paragraph alignment, indents, spacing, line spacing and
// background; TAB and line breaks; list markers as the text they show;
// HYPERLINK fields as links; bookmarks as anchors; PNG and JPEG pictures,
// device-independent bitmaps as BMP pictures, Windows metafiles
// (\wmetafile) as WMF pictures with a placeable header made for them and
// enhanced metafiles (\emfblip) as EMF pictures;
// page breaks (\pagebb, the \page character, a section break that begins a
// page) as the page break before the paragraph they come before, outside
// tables; an empty paragraph with a border (the box, else the bottom or top
// side) as a horizontal line of the border's thickness, nearest style and
// colour, which is how a line is written; a bordered paragraph of text
// keeps its text and no line; a drawing object (\shp) or a picture
// (\picprop) that is a horizontal rule as a horizontal line of its height
// and fill colour, in a paragraph of its own, without the object's result;
// tables of rows and cells with their column widths, spans, backgrounds,
// vertical alignment, padding, heading rows and lines: every side of every
// cell in no colour as the editor's raised frame, sides in a colour or
// differing per cell as flat lines with each cell's own sides, the
// colour most sides have, the widest side's width and the rows' outer
// sides as the frame around the table; tables nested in
// cells (\itap, \nestcell, \nestrow and the row definitions in
// \nesttableprops) as tables in their cells, at most kMaxTableDepth deep,
// their \nonesttables stand-in skipped. Every other destination, and
// every one marked \*, is skipped.
//
// Damaged input never fails the read once the header was seen: groups nested
// deeper than kMaxRtfDepth are skipped, a \bin length past the end ends the
// text, unbalanced groups end the document where the text ends; the document
// holds what was read up to there.
#pragma once

#include <optional>
#include <string_view>

#include "app/editing/NoteDocument.h"

namespace qbx {

// Groups nested deeper than this are skipped with their content.
inline constexpr int kMaxRtfDepth = 200;

// Whether Bytes start as RTF does ("{\rtf").
bool IsRtf(std::string_view Bytes);

// The document of Rtf; text without a font or size of its own takes the
// font and size of Defaults, text without a colour Defaults' text colour.
// Nothing when Rtf is not RTF.
std::optional<TNoteDocument> ReadRtf(std::string_view Rtf, const TEditorDefaults& Defaults);

}  // namespace qbx
