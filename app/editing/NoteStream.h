// NoteStream: the note document stream, the bytes a note keeps in field
// "Data" of its record. Every length and number of the layout is
// little-endian.
//
// Header, 20 bytes:
//   offset 0   8  magic "QBXNOTE" followed by 0x1A
//   offset 8   2  version of the body layout (kNoteStreamVersion)
//   offset 10  2  flags, 0
//   offset 12  4  body length n
//   offset 16  4  CRC-32 of the body (the engine's, from 0)
//   offset 20  n  body
// Nothing follows the body.
//
// Body (version 6), in this order:
//   u32 count, then each text style:
//       str FontName, i32 Size, u32 FontStyle, i32 Color, i32 BackColor,
//       i32 HoverColor, i32 HoverBackColor, u32 Effects, u8 VShift,
//       u8 Jump, u8 Standard, u8 Unicode
//   u32 count, then each paragraph style:
//       u8 Alignment, i32 LeftIndent, i32 RightIndent, i32 FirstIndent,
//       i32 SpaceBefore, i32 SpaceAfter, i32 LineSpacing, i32 BackColor, u8 Standard,
//       u32 count (at most kMaxParaTabs), then each tab stop: i32 Position
//       (1 to kMaxTabPosition, rising), u8 Align, u8 Leader
//   u32 count, then each list style:
//       u8 Kind, i32 Indent, i32 StartFrom, str Prefix, str Suffix, u8 Standard
//   u32 count, then each list: i32 list style number
//   u32 count, then each picture: str Format, bin Bytes
//   i32 BackColor, i32 LeftMargin, i32 RightMargin, i32 TopMargin, i32 BottomMargin
//   u8 BackgroundStyle, str background Format, bin background Bytes (both
//       empty when the editor has no background picture)
//   content
// content: u32 count, then each block: u8 kind (0 paragraph, 1 table) and
//   paragraph: i32 ParaStyleNo, i32 ListNo (-1 none), u8 PageBreakBefore
//       (0 or 1), u32 count, then each item:
//       u8 kind (0 text, 1 picture, 2 line), i32 StyleNo, str Link,
//       u32 count, then each anchor: str name;
//       text: u32 count of UTF-16 units, then the units;
//       picture: u32 PictureNo, i32 Width, i32 Height;
//       line: i32 Width (1 to kMaxLineWidth), u8 LineStyle, i32 LineColor
//       (an RGB value or a system colour)
//   table: i32 Rows, i32 Cols, i32 BorderWidth, i32 CellPadding, i32 CellSpacing,
//       i32 BestWidth (width code), i32 BackColor, i32 BorderColor,
//       i32 CellBorderWidth, i32 HeadingRows, u32 count (0 or Cols), then
//       each column's i32 width code, u32 count, then each cell:
//       i32 Row, i32 Col, i32 RowSpan, i32 ColSpan, i32 BackColor,
//       u8 VAlign, u8 Borders, content
// str and bin: u32 length, then that many bytes (str in UTF-8).
//
// Version 5 has no Leader in its tab stops (read as none).
// Version 4 has, besides, no tab stops in paragraph styles (read as none).
// Version 3 has, besides, no background fields (read as no picture and style None).
// Version 2 differs in paragraphs only: PageBreakBefore is absent (read as
// off) and no item is a line.
//
// Version 1 differs from version 2 in tables only: in place of BestWidth it holds the width
// in percent (0 automatic), and BorderColor, CellBorderWidth, HeadingRows,
// the column widths, VAlign and Borders are absent (read as clNone, 1, 0,
// none, Default and cbAll).
//
// A stream is read only whole: every count, length, style, list and picture
// number is checked against the bytes and tables before use; text holds no
// paragraph, frame or object marks; the cells of a table cover its grid
// exactly once; tables nest at most kMaxTableDepth deep; a width code is
// never below kFullWidthCode; a background picture has both a format and
// bytes, or neither; a paragraph's tab stops stand in rising order of
// position inside 1..kMaxTabPosition, each with a known alignment and
// leader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/editing/NoteDocument.h"
#include "platform/SysUtils.h"

namespace qbx {

inline constexpr uint16_t kNoteStreamVersion = 6;
inline constexpr size_t kNoteStreamHeaderSize = 20;

// Why a stream was refused.
enum class TNoteStreamFault {
  NotOurs,   // no magic: another program's document, or plain bytes
  Newer,     // a body layout of a later version of the program
  Damaged,   // our stream, but cut short, changed or inconsistent
  TooLarge,  // (writing) a document beyond what the stream can hold
};

class ENoteStreamError : public plat::Exception {
public:
  ENoteStreamError(TNoteStreamFault Fault, std::string Message)
      : plat::Exception(std::move(Message)), FFault(Fault) {}
  TNoteStreamFault Fault() const { return FFault; }

private:
  TNoteStreamFault FFault;
};

// Raises ENoteStreamError unless Doc keeps the rules a stream is read by
// (above): Damaged for a broken rule, TooLarge for tables nested too deeply.
void CheckNoteDocument(const TNoteDocument& Doc);

// The layout of Doc as it stands, unchecked; a body beyond 4 GB raises
// ENoteStreamError (TooLarge).
std::vector<uint8_t> EncodeNoteStream(const TNoteDocument& Doc);

// The stream of Doc, checked first. Raises ENoteStreamError (TooLarge) for tables nested
// deeper or larger than a reader accepts, and for a body beyond 4 GB, so
// that nothing is stored that could not be read again.
std::vector<uint8_t> WriteNoteStream(const TNoteDocument& Doc);

// The document of a stream. An empty stream is the default document of
// Defaults; anything else must be a whole stream of a known version, else
// ENoteStreamError.
TNoteDocument ReadNoteStream(const uint8_t* Data, size_t Size, const TEditorDefaults& Defaults);
inline TNoteDocument ReadNoteStream(const std::vector<uint8_t>& Bytes, const TEditorDefaults& Defaults) {
  return ReadNoteStream(Bytes.data(), Bytes.size(), Defaults);
}

}  // namespace qbx
