// NoteStream: writing and reading the note document stream (layout in
// NoteStream.h).
#include "app/editing/NoteStream.h"

#include <cstring>
#include <limits>

#include "engine/codecs/KDRCompression.h"

namespace qbx {

namespace {

// Turns a note document into one block of bytes and back. Writing lays down a header (magic,
// version, a zero word, body length, CRC-32) and then the body: styles, lists, pictures, page
// settings and the tree of blocks, in which table cells hold blocks again. Reading takes the same
// fields in the same order, with tests on the version where an older stream lacks some, so a
// change to one side needs the same change on the other. TDocumentChecker holds the rules both
// sides share: it runs before WriteNoteStream encodes and after ReadNoteStream has parsed. Faults
// leave as ENoteStreamError.
constexpr char kMagic[8] = {'Q', 'B', 'X', 'N', 'O', 'T', 'E', 0x1A};

// Being [[noreturn]], it can end a branch without a return value after it, and the code below a
// failed check can count on the check having passed.
[[noreturn]] void Fail(TNoteStreamFault Fault, const std::string& What) {
  throw ENoteStreamError(Fault, What);
}
[[noreturn]] void Damaged(const std::string& What) {
  Fail(TNoteStreamFault::Damaged, "The note's document is damaged: " + What);
}

// ---- checks shared by writing and reading ----

// Characters a run of text cannot hold: the paragraph break and line feeds,
// the object mark that stands for a picture, and the editor's frame marks.
bool IsReservedUnit(char16_t U) {
  // Looks at single UTF-16 units. None of these values lies in the surrogate range, so half of a
  // surrogate pair is not mistaken for one.
  return U == u'\n' || U == u'\r' || U == 0x2029 || U == 0xFFFC || U == 0xFDD0 || U == 0xFDD1;
}

// A colour a line can be drawn in: an RGB value or a system colour.
bool IsColorNumber(int32_t C) {
  // The cast makes the test one on bits: a system colour has its top bit set and is negative as
  // int32_t. 0xFF000005 passes the second half; 0xFF000100 and -1 (0xFFFFFFFF) fail both.
  const auto u = static_cast<uint32_t>(C);
  return u <= 0x00FFFFFFu || (u & 0xFFFFFF00u) == 0xFF000000u;
}

// Walks a whole document and throws at the first broken rule; it changes nothing. It keeps only a
// reference, so the document must outlive it.
class TDocumentChecker {
public:
  explicit TDocumentChecker(const TNoteDocument& Doc) : FDoc(Doc) {}

  void Check() const {
    const TNoteStyles& s = FDoc.Styles;
    // Each paragraph and item names its style by index, so with an empty table no index could be
    // valid.
    if (s.TextStyles.empty()) Damaged("it has no text style");
    if (s.ParaStyles.empty()) Damaged("it has no paragraph style");
    // ReadNoteStream casts this byte to its enum without a test, and does the same with the
    // paragraph alignment and the list kind. The range checks here are what refuse an unknown
    // value in a stream.
    for (const TTextStyle& t : s.TextStyles)
      if (static_cast<uint8_t>(t.VShift) > 2) Damaged("a text style has an unknown position");
    for (const TParaStyle& p : s.ParaStyles) {
      if (static_cast<uint8_t>(p.Alignment) > 3) Damaged("a paragraph style has an unknown alignment");
      CheckTabs(p.Tabs);
    }
    for (const TListStyle& l : s.ListStyles)
      if (static_cast<uint8_t>(l.Kind) > kLastListKind) Damaged("a list style has an unknown marker");
    // Lists are reached in two steps: a paragraph's ListNo is an index into Lists, and the entry
    // there is an index into ListStyles.
    for (int32_t styleNo : FDoc.Lists)
      if (styleNo < 0 || styleNo >= static_cast<int32_t>(s.ListStyles.size())) Damaged("a list names no list style");
    if (static_cast<uint8_t>(FDoc.BackgroundStyle) > kLastBackgroundStyle)
      Damaged("its background has an unknown style");
    // Both empty means no background picture and both filled means one; the comparison fails when
    // just one of them is empty.
    if (FDoc.Background.Format.empty() != FDoc.Background.Bytes.empty())
      Damaged("its background picture has no format or no bytes");
    CheckContent(FDoc.Blocks, 0);
  }

private:
  // Positions must rise strictly. Because last starts at 0, the first stop must be at 1 or more,
  // and a duplicate fails: 40, 120 passes, while 40, 40 stops at the second.
  static void CheckTabs(const std::vector<TParaTab>& Tabs) {
    if (Tabs.size() > kMaxParaTabs) Damaged("a paragraph style has too many tab stops");
    int32_t last = 0;
    for (const TParaTab& t : Tabs) {
      if (t.Position <= last || t.Position > kMaxTabPosition) Damaged("a paragraph style's tab stops are out of order");
      if (static_cast<uint8_t>(t.Align) > kLastTabAlign) Damaged("a tab stop has an unknown alignment");
      if (static_cast<uint8_t>(t.Leader) > kLastTabLeader) Damaged("a tab stop has an unknown leader");
      last = t.Position;
    }
  }

  // Depth is the number of tables around these blocks: 0 for the document itself. A table found
  // here is checked at Depth + 1 and passes that number on to its cells, so a table within a cell
  // of an outermost table has depth 2.
  void CheckContent(const std::vector<TNoteBlock>& Blocks, int Depth) const {
    for (const TNoteBlock& block : Blocks) {
      if (const auto* p = std::get_if<TNoteParagraph>(&block.Value))
        CheckParagraph(*p);
      else
        CheckTable(std::get<TNoteTable>(block.Value), Depth + 1);
    }
  }

  void CheckParagraph(const TNoteParagraph& P) const {
    if (P.ParaStyleNo < 0 || P.ParaStyleNo >= static_cast<int32_t>(FDoc.Styles.ParaStyles.size()))
      Damaged("a paragraph names no paragraph style");
    // -1 is allowed beside the valid indexes and stands for a paragraph in no list.
    if (P.ListNo < -1 || P.ListNo >= static_cast<int32_t>(FDoc.Lists.size())) Damaged("a paragraph names no list");
    for (const TNoteItem& item : P.Items) {
      if (item.StyleNo < 0 || item.StyleNo >= static_cast<int32_t>(FDoc.Styles.TextStyles.size()))
        Damaged("an item names no text style");
      if (item.Kind == TNoteItemKind::Text) {
        if (item.Text.empty()) Damaged("a run of text is empty");
        for (char16_t u : item.Text)
          if (IsReservedUnit(u)) Damaged("a run of text holds a paragraph or object mark");
      } else if (item.Kind == TNoteItemKind::Picture) {
        // PictureNo is stored unsigned, so the upper bound is the only one to test. A width or
        // height of 0 is accepted.
        if (item.PictureNo >= FDoc.Pictures.size()) Damaged("an item names no picture");
        if (item.Width < 0 || item.Height < 0) Damaged("a picture has a negative size");
      } else if (item.Kind == TNoteItemKind::Line) {
        if (item.Width < 1 || item.Width > kMaxLineWidth) Damaged("a line has an impossible width");
        if (static_cast<uint8_t>(item.LineStyle) > kLastLineStyle) Damaged("a line has an unknown style");
        if (!IsColorNumber(item.LineColor)) Damaged("a line has an impossible colour");
      } else {
        Damaged("an item of unknown kind");
      }
    }
  }

  void CheckTable(const TNoteTable& T, int Depth) const {
    // Comes before the cells are visited, so it also bounds the recursion through CheckContent.
    // ReadTable reports the same excess as Damaged; TooLarge is what a caller sees for a document
    // built in memory.
    if (Depth > kMaxTableDepth) Fail(TNoteStreamFault::TooLarge, "The note's tables are nested too deeply");
    // The product is taken in 64 bits, since 65536 * 65536 would not fit in 32. This must precede
    // the allocation of covered below, whose size is that product.
    if (T.Rows < 1 || T.Cols < 1 || int64_t{T.Rows} * T.Cols > kMaxTableCells)
      Damaged("a table has an impossible size");
    if (T.HeadingRows < 0 || T.HeadingRows > T.Rows) Damaged("a table has more heading rows than rows");
    if (!T.ColumnWidths.empty() && T.ColumnWidths.size() != static_cast<size_t>(T.Cols))
      Damaged("a table's column widths do not match its columns");
    // A negative width is a share in percent (see the version 1 branch of ReadTable), so
    // kFullWidthCode is the lowest value that makes sense. The same limit holds for each column.
    if (T.BestWidth < kFullWidthCode) Damaged("a table is wider than all of its space");
    for (int32_t w : T.ColumnWidths)
      if (w < kFullWidthCode) Damaged("a column is wider than all of its space");
    // One flag for each grid position, row by row. The spans of the cells must cover every
    // position exactly once: a second cover is an overlap, a flag left false is a gap.
    std::vector<bool> covered(static_cast<size_t>(T.Rows) * static_cast<size_t>(T.Cols), false);
    for (const TNoteCell& cell : T.Cells) {
      // The spans are compared with the room left instead of adding them to the position, as the
      // sum could overflow. The earlier tests in the chain put Row and Col within the table first.
      // With 3 rows, a cell at row 2 has room for 1, so a RowSpan of 2 is refused.
      if (cell.Row < 0 || cell.Col < 0 || cell.RowSpan < 1 || cell.ColSpan < 1 || cell.Row >= T.Rows ||
          cell.Col >= T.Cols || cell.RowSpan > T.Rows - cell.Row || cell.ColSpan > T.Cols - cell.Col)
        Damaged("a table cell lies outside its table");
      if (static_cast<uint8_t>(cell.VAlign) > kLastCellVAlign) Damaged("a table cell has an unknown alignment");
      // Borders is a set of bits. Comparing by size finds unknown bits only while cbAll is an
      // unbroken run of the lowest bits.
      if (cell.Borders > cbAll) Damaged("a table cell has unknown border sides");
      for (int32_t r = cell.Row; r < cell.Row + cell.RowSpan; ++r)
        for (int32_t c = cell.Col; c < cell.Col + cell.ColSpan; ++c) {
          // In a table of 3 columns the position at row 1, column 2 has index 1 * 3 + 2 = 5.
          auto at = static_cast<size_t>(r) * static_cast<size_t>(T.Cols) + static_cast<size_t>(c);
          if (covered[at]) Damaged("table cells overlap");
          covered[at] = true;
        }
      // Depth goes on unchanged: CheckContent adds the one for a nested table.
      CheckContent(cell.Blocks, Depth);
    }
    for (bool c : covered)
      if (!c) Damaged("a table's cells leave a gap");
  }

  const TNoteDocument& FDoc;
};

// ---- writing ----

class TStreamWriter {
public:
  void U8(uint8_t V) { FOut.push_back(V); }
  void U16(uint16_t V) { Put(V, 2); }
  void U32(uint32_t V) { Put(V, 4); }
  void I32(int32_t V) { Put(static_cast<uint32_t>(V), 4); }
  // A length above 32 bits is refused, not cut down, because a shortened count would make the
  // reader lose its place.
  void Count(size_t N) {
    if (N > std::numeric_limits<uint32_t>::max()) Fail(TNoteStreamFault::TooLarge, "The note is too large to store");
    U32(static_cast<uint32_t>(N));
  }
  // The length in bytes goes first and no terminator follows, so the string may hold zero bytes.
  void Str(const std::string& S) {
    Count(S.size());
    FOut.insert(FOut.end(), S.begin(), S.end());
  }
  void Bin(const std::vector<uint8_t>& B) {
    Count(B.size());
    FOut.insert(FOut.end(), B.begin(), B.end());
  }
  // The count is in UTF-16 units, not bytes: two letters give the count 2 and then 4 bytes.
  void Units(const std::u16string& S) {
    Count(S.size());
    for (char16_t u : S) U16(static_cast<uint16_t>(u));
  }
  // Gives out the buffer itself, because EncodeNoteStream fills in the header afterwards and then
  // moves the bytes out.
  std::vector<uint8_t>& Bytes() { return FOut; }

private:
  // Writes the low byte first whatever the machine's own order: 0x0102 with N = 2 becomes 02 01.
  // TStreamReader::Take is its mirror.
  void Put(uint32_t V, int N) {
    for (int i = 0; i < N; ++i) FOut.push_back(static_cast<uint8_t>(V >> (8 * i)));
  }
  std::vector<uint8_t> FOut;
};

// Declared ahead because content and tables call each other: a table's cells hold content, which
// may hold tables.
void WriteContent(TStreamWriter& W, const std::vector<TNoteBlock>& Blocks);

void WriteParagraph(TStreamWriter& W, const TNoteParagraph& P) {
  W.I32(P.ParaStyleNo);
  W.I32(P.ListNo);
  // Goes out as 0 or 1; ReadParagraph refuses other values.
  W.U8(P.PageBreakBefore);
  W.Count(P.Items.size());
  for (const TNoteItem& item : P.Items) {
    // The kind leads the item since it decides which fields come after the anchors.
    W.U8(static_cast<uint8_t>(item.Kind));
    W.I32(item.StyleNo);
    W.Str(item.Link);
    W.Count(item.Anchors.size());
    for (const std::string& a : item.Anchors) W.Str(a);
    if (item.Kind == TNoteItemKind::Text) {
      W.Units(item.Text);
    } else if (item.Kind == TNoteItemKind::Line) {
      W.I32(item.Width);
      W.U8(static_cast<uint8_t>(item.LineStyle));
      W.I32(item.LineColor);
    } else {
      // Whatever is neither text nor a line is written in the picture's layout. The check in
      // WriteNoteStream has already refused unknown kinds.
      W.U32(item.PictureNo);
      W.I32(item.Width);
      W.I32(item.Height);
    }
  }
}

void WriteTable(TStreamWriter& W, const TNoteTable& T) {
  W.I32(T.Rows);
  W.I32(T.Cols);
  W.I32(T.BorderWidth);
  W.I32(T.CellPadding);
  W.I32(T.CellSpacing);
  W.I32(T.BestWidth);
  W.I32(T.BackColor);
  W.I32(T.BorderColor);
  W.I32(T.CellBorderWidth);
  W.I32(T.HeadingRows);
  // A count of 0 means the table sets no column widths; otherwise the checker wants one for each
  // column.
  W.Count(T.ColumnWidths.size());
  for (int32_t w : T.ColumnWidths) W.I32(w);
  W.Count(T.Cells.size());
  for (const TNoteCell& cell : T.Cells) {
    W.I32(cell.Row);
    W.I32(cell.Col);
    W.I32(cell.RowSpan);
    W.I32(cell.ColSpan);
    W.I32(cell.BackColor);
    W.U8(static_cast<uint8_t>(cell.VAlign));
    W.U8(cell.Borders);
    WriteContent(W, cell.Blocks);
  }
}

void WriteContent(TStreamWriter& W, const std::vector<TNoteBlock>& Blocks) {
  W.Count(Blocks.size());
  for (const TNoteBlock& block : Blocks) {
    // This byte tells ReadContent which of the two layouts follows: 1 for a table, 0 for a
    // paragraph.
    W.U8(block.IsTable() ? 1 : 0);
    if (block.IsTable())
      WriteTable(W, std::get<TNoteTable>(block.Value));
    else
      WriteParagraph(W, std::get<TNoteParagraph>(block.Value));
  }
}

// ---- reading ----

class TStreamReader {
public:
  // Reads from the caller's bytes without copying or owning them. FPos moves only after a check
  // against Left(), so it stays at or below FSize and Left() cannot wrap round.
  TStreamReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  uint8_t U8() {
    Need(1);
    return FData[FPos++];
  }
  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  bool Flag() { return U8() != 0; }
  // A count of elements that take at least MinBytes each: never more than
  // the bytes left can hold, so that nothing is reserved on a damaged count.
  size_t Count(size_t MinBytes) {
    // Dividing the bytes left avoids a product that could overflow. With 100 bytes left and 13 for
    // each element, 100 / 13 gives 7, so a count of 8 is refused. MinBytes must not be 0.
    uint32_t n = U32();
    if (n > Left() / MinBytes) Damaged("a count runs past the end");
    return n;
  }
  std::string Str() {
    // Count(1) has shown that n bytes are there, so the copy needs no further check; Bin relies on
    // the same.
    size_t n = Count(1);
    std::string s(reinterpret_cast<const char*>(FData + FPos), n);
    FPos += n;
    return s;
  }
  std::vector<uint8_t> Bin() {
    size_t n = Count(1);
    std::vector<uint8_t> b(FData + FPos, FData + FPos + n);
    FPos += n;
    return b;
  }
  std::u16string Units() {
    size_t n = Count(2);
    std::u16string s(n, u'\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(U16());
    return s;
  }
  size_t Left() const { return FSize - FPos; }

private:
  void Need(size_t N) {
    if (N > Left()) Damaged("it ends early");
  }
  // N may be at most 4, the width of the result. The bytes are joined low one first, as
  // TStreamWriter::Put wrote them.
  uint32_t Take(int N) {
    Need(static_cast<size_t>(N));
    uint32_t v = 0;
    for (int i = 0; i < N; ++i) v |= static_cast<uint32_t>(FData[FPos + i]) << (8 * i);
    FPos += static_cast<size_t>(N);
    return v;
  }

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

std::vector<TNoteBlock> ReadContent(TStreamReader& R, int Depth, uint16_t Version);

TNoteParagraph ReadParagraph(TStreamReader& R, uint16_t Version) {
  TNoteParagraph p;
  p.ParaStyleNo = R.I32();
  p.ListNo = R.I32();
  // The page break byte exists from version 3 on; an older paragraph keeps the default of
  // TNoteParagraph.
  if (Version >= 3) {
    uint8_t pageBreak = R.U8();
    if (pageBreak > 1) Damaged("a paragraph's page break is neither on nor off");
    p.PageBreakBefore = pageBreak != 0;
  }
  // 13 bytes is what any item takes before the part of its own kind: kind 1, style 4, link length
  // 4 and anchor count 4.
  size_t items = R.Count(13);
  p.Items.reserve(items);
  for (size_t i = 0; i < items; ++i) {
    TNoteItem item;
    uint8_t kind = R.U8();
    // Kind 2 exists from version 3 on; before that only 0 and 1 are known. The test precedes the
    // cast, so the enum does not take an unknown value.
    if (kind > (Version >= 3 ? 2 : 1)) Damaged("an item of unknown kind");
    item.Kind = static_cast<TNoteItemKind>(kind);
    item.StyleNo = R.I32();
    item.Link = R.Str();
    // An empty anchor still takes the 4 bytes of its length.
    size_t anchors = R.Count(4);
    for (size_t a = 0; a < anchors; ++a) item.Anchors.push_back(R.Str());
    if (item.Kind == TNoteItemKind::Text) {
      item.Text = R.Units();
    } else if (item.Kind == TNoteItemKind::Line) {
      item.Width = R.I32();
      uint8_t style = R.U8();
      if (style > kLastLineStyle) Damaged("a line has an unknown style");
      item.LineStyle = static_cast<TLineStyle>(style);
      item.LineColor = R.I32();
    } else {
      item.PictureNo = R.U32();
      item.Width = R.I32();
      item.Height = R.I32();
    }
    p.Items.push_back(std::move(item));
  }
  return p;
}

TNoteTable ReadTable(TStreamReader& R, int Depth, uint16_t Version) {
  // Tested before anything is read, so a damaged stream cannot drive the recursion deeper than
  // kMaxTableDepth.
  if (Depth > kMaxTableDepth) Damaged("its tables are nested too deeply");
  TNoteTable t;
  t.Rows = R.I32();
  t.Cols = R.I32();
  t.BorderWidth = R.I32();
  t.CellPadding = R.I32();
  t.CellSpacing = R.I32();
  t.BestWidth = R.I32();
  t.BackColor = R.I32();
  // A version 1 table has no border colour, cell border width, heading rows or column widths;
  // these keep their defaults.
  if (Version == 1) {
    // A width in percent, 0 for automatic.
    if (t.BestWidth < 0) Damaged("a table has a negative width");
    // Later versions store a percentage as a negative number, so 40 percent becomes -40 and 0
    // stays automatic. Negative input has been refused above, which also keeps the negation from
    // overflowing. A percentage that is too large is left for CheckTable to refuse.
    t.BestWidth = -t.BestWidth;
  } else {
    t.BorderColor = R.I32();
    t.CellBorderWidth = R.I32();
    t.HeadingRows = R.I32();
    size_t columns = R.Count(4);
    t.ColumnWidths.reserve(columns);
    for (size_t i = 0; i < columns; ++i) t.ColumnWidths.push_back(R.I32());
  }
  // The least a cell takes: five 32-bit fields and the count of its blocks make 24 bytes; the
  // alignment and border bytes, present from version 2 on, make 26.
  const size_t minCell = Version == 1 ? 24 : 26;
  size_t cells = R.Count(minCell);
  t.Cells.reserve(cells);
  for (size_t i = 0; i < cells; ++i) {
    TNoteCell cell;
    cell.Row = R.I32();
    cell.Col = R.I32();
    cell.RowSpan = R.I32();
    cell.ColSpan = R.I32();
    cell.BackColor = R.I32();
    if (Version > 1) {
      uint8_t align = R.U8();
      if (align > kLastCellVAlign) Damaged("a table cell has an unknown alignment");
      cell.VAlign = static_cast<TCellVAlign>(align);
      // Taken as it stands; CheckTable refuses unknown border bits once the document is complete.
      cell.Borders = R.U8();
    }
    cell.Blocks = ReadContent(R, Depth, Version);
    t.Cells.push_back(std::move(cell));
  }
  return t;
}

std::vector<TNoteBlock> ReadContent(TStreamReader& R, int Depth, uint16_t Version) {
  // A paragraph without items is the smallest block: kind 1, style 4, list 4 and item count 4 give
  // 13 bytes, and the page break byte makes 14 from version 3 on.
  size_t count = R.Count(Version >= 3 ? 14 : 13);
  std::vector<TNoteBlock> blocks;
  blocks.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint8_t kind = R.U8();
    if (kind == 0)
      blocks.push_back(TNoteBlock{ReadParagraph(R, Version)});
    else if (kind == 1)
      blocks.push_back(TNoteBlock{ReadTable(R, Depth + 1, Version)});
    else
      Damaged("a block of unknown kind");
  }
  return blocks;
}

// Reads a header field in place, low byte first; the caller must have made sure that 4 bytes are
// there. The bytes are widened before the shift, as shifting an int by 24 could reach its sign
// bit.
uint32_t LoadU32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
         static_cast<uint32_t>(P[3]) << 24;
}

}  // namespace

void CheckNoteDocument(const TNoteDocument& Doc) { TDocumentChecker(Doc).Check(); }

// The check comes first, so a document that ReadNoteStream would refuse for its content throws
// here and no bytes are made.
std::vector<uint8_t> WriteNoteStream(const TNoteDocument& Doc) {
  CheckNoteDocument(Doc);
  return EncodeNoteStream(Doc);
}

// Encodes without checking the document, so a caller who comes here directly must hand over a
// valid one. The length and checksum are known only after the body is written, so the header gets
// zeros first and is patched at the end.
std::vector<uint8_t> EncodeNoteStream(const TNoteDocument& Doc) {
  TStreamWriter w;
  for (char c : kMagic) w.U8(static_cast<uint8_t>(c));
  w.U16(kNoteStreamVersion);
  // Fills the two bytes between the version and the body length; the reader does not look at them.
  w.U16(0);
  w.U32(0);  // body length and checksum, set below
  w.U32(0);

  const TNoteStyles& s = Doc.Styles;
  w.Count(s.TextStyles.size());
  for (const TTextStyle& t : s.TextStyles) {
    w.Str(t.FontName);
    w.I32(t.Size);
    w.U32(t.FontStyle);
    w.I32(t.Color);
    w.I32(t.BackColor);
    w.I32(t.HoverColor);
    w.I32(t.HoverBackColor);
    w.U32(t.Effects);
    w.U8(static_cast<uint8_t>(t.VShift));
    w.U8(t.Jump);
    w.U8(t.Standard);
    w.U8(t.Unicode);
  }
  w.Count(s.ParaStyles.size());
  for (const TParaStyle& p : s.ParaStyles) {
    w.U8(static_cast<uint8_t>(p.Alignment));
    w.I32(p.LeftIndent);
    w.I32(p.RightIndent);
    w.I32(p.FirstIndent);
    w.I32(p.SpaceBefore);
    w.I32(p.SpaceAfter);
    w.I32(p.LineSpacing);
    w.I32(p.BackColor);
    w.U8(p.Standard);
    w.Count(p.Tabs.size());
    for (const TParaTab& t : p.Tabs) {
      w.I32(t.Position);
      w.U8(static_cast<uint8_t>(t.Align));
      w.U8(static_cast<uint8_t>(t.Leader));
    }
  }
  w.Count(s.ListStyles.size());
  for (const TListStyle& l : s.ListStyles) {
    w.U8(static_cast<uint8_t>(l.Kind));
    w.I32(l.Indent);
    w.I32(l.StartFrom);
    w.Str(l.Prefix);
    w.Str(l.Suffix);
    w.U8(l.Standard);
  }
  w.Count(Doc.Lists.size());
  for (int32_t l : Doc.Lists) w.I32(l);
  w.Count(Doc.Pictures.size());
  for (const TNotePicture& p : Doc.Pictures) {
    w.Str(p.Format);
    w.Bin(p.Bytes);
  }
  w.I32(Doc.BackColor);
  w.I32(Doc.LeftMargin);
  w.I32(Doc.RightMargin);
  w.I32(Doc.TopMargin);
  w.I32(Doc.BottomMargin);
  w.U8(static_cast<uint8_t>(Doc.BackgroundStyle));
  w.Str(Doc.Background.Format);
  w.Bin(Doc.Background.Bytes);
  WriteContent(w, Doc.Blocks);

  std::vector<uint8_t>& out = w.Bytes();
  // The fields written ahead of the body, 8 + 2 + 2 + 4 + 4 = 20 bytes, must add up to
  // kNoteStreamHeaderSize, or the length and checksum would cover the wrong range.
  size_t bodySize = out.size() - kNoteStreamHeaderSize;
  if (bodySize > std::numeric_limits<uint32_t>::max()) Fail(TNoteStreamFault::TooLarge, "The note is too large to store");
  uint32_t crc = kdr::UpdateCrc32(0, out.data() + kNoteStreamHeaderSize, static_cast<uint32_t>(bodySize));
  for (int i = 0; i < 4; ++i) {
    // The length goes to bytes 12 to 15 and the checksum to 16 to 19, low byte first. A body of
    // 300 bytes (0x12C) gives 2C 01 00 00.
    out[12 + i] = static_cast<uint8_t>(bodySize >> (8 * i));
    out[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  // out is a reference to the writer's buffer, so without the move the return would copy all the
  // bytes.
  return std::move(out);
}

TNoteDocument ReadNoteStream(const uint8_t* Data, size_t Size, const TEditorDefaults& Defaults) {
  // No bytes at all is not a fault: it gives the default document, and Data is not touched.
  if (Size == 0) return DefaultNoteDocument(Defaults);
  // The size is tested first so that memcmp does not read past the end of a short input.
  if (Size < sizeof kMagic || std::memcmp(Data, kMagic, sizeof kMagic) != 0)
    Fail(TNoteStreamFault::NotOurs, "The note's document is not in a format this program reads");
  if (Size < kNoteStreamHeaderSize) Damaged("its header is cut short");
  uint16_t version = static_cast<uint16_t>(Data[8] | Data[9] << 8);
  // Comes before the length and checksum tests, so a newer stream is reported as newer and not as
  // damaged.
  if (version > kNoteStreamVersion)
    Fail(TNoteStreamFault::Newer, "The note's document was written by a newer version of the program");
  if (version == 0) Damaged("its version is 0");
  uint32_t bodySize = LoadU32(Data + 12);
  // The length must match exactly, so both a cut stream and one with bytes added are refused. The
  // header size test above keeps the subtraction from wrapping.
  if (bodySize != Size - kNoteStreamHeaderSize) Damaged("its length does not match");
  const uint8_t* body = Data + kNoteStreamHeaderSize;
  if (kdr::UpdateCrc32(0, body, bodySize) != LoadU32(Data + 16)) Damaged("its checksum does not match");

  TStreamReader r(body, bodySize);
  TNoteDocument doc;
  TNoteStyles& s = doc.Styles;
  // The least a text style takes: the name's length 4, seven 32-bit fields 28, and four single
  // bytes, 36 in all.
  size_t n = r.Count(36);
  for (size_t i = 0; i < n; ++i) {
    TTextStyle t;
    t.FontName = r.Str();
    t.Size = r.I32();
    t.FontStyle = r.U32();
    t.Color = r.I32();
    t.BackColor = r.I32();
    t.HoverColor = r.I32();
    t.HoverBackColor = r.I32();
    t.Effects = r.U32();
    t.VShift = static_cast<TVShift>(r.U8());
    t.Jump = r.Flag();
    t.Standard = r.Flag();
    t.Unicode = r.Flag();
    s.TextStyles.push_back(std::move(t));
  }
  // Alignment 1, seven 32-bit fields 28 and the Standard flag 1 make 30; the count of tab stops
  // adds 4 from version 5 on.
  n = r.Count(version >= 5 ? 34 : 30);
  for (size_t i = 0; i < n; ++i) {
    TParaStyle p;
    p.Alignment = static_cast<TParaAlign>(r.U8());
    p.LeftIndent = r.I32();
    p.RightIndent = r.I32();
    p.FirstIndent = r.I32();
    p.SpaceBefore = r.I32();
    p.SpaceAfter = r.I32();
    p.LineSpacing = r.I32();
    p.BackColor = r.I32();
    p.Standard = r.Flag();
    if (version >= 5) {
      // A stop is a position of 4 bytes and an alignment byte, with a leader byte added in version
      // 6. Stops from a version 5 stream keep the default leader.
      const size_t tabs = r.Count(version >= 6 ? 6 : 5);
      if (tabs > kMaxParaTabs) Damaged("a paragraph style has too many tab stops");
      for (size_t k = 0; k < tabs; ++k) {
        TParaTab t;
        t.Position = r.I32();
        const uint8_t align = r.U8();
        if (align > kLastTabAlign) Damaged("a tab stop has an unknown alignment");
        t.Align = static_cast<TTabAlign>(align);
        if (version >= 6) {
          const uint8_t leader = r.U8();
          if (leader > kLastTabLeader) Damaged("a tab stop has an unknown leader");
          t.Leader = static_cast<TTabLeader>(leader);
        }
        p.Tabs.push_back(t);
      }
    }
    s.ParaStyles.push_back(std::move(p));
  }
  // Kind 1, two numbers 8, the lengths of prefix and suffix 8 and the flag 1 make 18.
  n = r.Count(18);
  for (size_t i = 0; i < n; ++i) {
    TListStyle l;
    l.Kind = static_cast<TListKind>(r.U8());
    l.Indent = r.I32();
    l.StartFrom = r.I32();
    l.Prefix = r.Str();
    l.Suffix = r.Str();
    l.Standard = r.Flag();
    s.ListStyles.push_back(std::move(l));
  }
  n = r.Count(4);
  for (size_t i = 0; i < n; ++i) doc.Lists.push_back(r.I32());
  n = r.Count(8);
  for (size_t i = 0; i < n; ++i) {
    TNotePicture p;
    p.Format = r.Str();
    p.Bytes = r.Bin();
    doc.Pictures.push_back(std::move(p));
  }
  doc.BackColor = r.I32();
  doc.LeftMargin = r.I32();
  doc.RightMargin = r.I32();
  doc.TopMargin = r.I32();
  doc.BottomMargin = r.I32();
  // Streams before version 4 have no background fields here; the document keeps its defaults.
  if (version >= 4) {
    uint8_t style = r.U8();
    if (style > kLastBackgroundStyle) Damaged("its background has an unknown style");
    doc.BackgroundStyle = static_cast<TBackgroundStyle>(style);
    doc.Background.Format = r.Str();
    doc.Background.Bytes = r.Bin();
  }
  doc.Blocks = ReadContent(r, 0, version);
  // The length matched the header, but the fields must also use up the whole body; a remainder
  // means they were not read as they were written.
  if (r.Left() != 0) Damaged("bytes follow its end");
  // Runs last because styles, lists and pictures are named by index, which can be judged only
  // against the complete tables.
  CheckNoteDocument(doc);
  return doc;
}

}  // namespace qbx
