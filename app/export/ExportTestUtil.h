// What the export tests share: a note with every look the writers carry
// (text in several scripts, bold, italic, colours, sizes, each alignment, a
// link, a picture, a list and a table), an empty note, tables nested in
// tables, and reading files.
#pragma once

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/editing/NoteDocument.h"
#include "app/editing/PictureTestUtil.h"

namespace qbx::test {

// Text styles of the sample note.
enum : int32_t { tsPlain = 0, tsBold = 1, tsItalicRed = 2, tsBig = 3, tsLink = 4 };
// Paragraph styles: one per alignment.
enum : int32_t { psLeft = 0, psCenter = 1, psRight = 2, psJustify = 3 };

inline TNoteItem Run(int32_t Style, std::u16string Text) {
  TNoteItem item;
  item.StyleNo = Style;
  item.Text = std::move(Text);
  return item;
}

inline TNoteBlock Para(int32_t Style, std::vector<TNoteItem> Items, int32_t ListNo = -1) {
  TNoteParagraph p;
  p.ParaStyleNo = Style;
  p.ListNo = ListNo;
  p.Items = std::move(Items);
  return TNoteBlock{p};
}

inline TNoteDocument SampleNote() {
  TNoteDocument doc;
  TTextStyle plain;
  plain.FontName = "DejaVu Sans";
  plain.Size = 10;
  plain.Color = 0x000000;
  TTextStyle bold = plain;
  bold.FontStyle = fsBold;
  TTextStyle italicRed = plain;
  italicRed.FontStyle = fsItalic;
  italicRed.Color = 0x0000FF;  // red as 0x00BBGGRR
  italicRed.BackColor = 0x00FFFF;  // yellow
  TTextStyle big = plain;
  big.Size = 24;
  big.Color = 0xFF0000;  // blue
  TTextStyle link = plain;
  link.FontStyle = fsUnderline;
  link.Jump = true;
  doc.Styles.TextStyles = {plain, bold, italicRed, big, link};
  TParaStyle left, center, right, justify;
  center.Alignment = TParaAlign::Center;
  right.Alignment = TParaAlign::Right;
  justify.Alignment = TParaAlign::Justify;
  justify.LeftIndent = 20;
  doc.Styles.ParaStyles = {left, center, right, justify};
  TListStyle numbers;
  numbers.Kind = TListKind::Decimal;
  numbers.Suffix = ".";
  doc.Styles.ListStyles = {numbers};
  doc.Lists = {0};

  doc.Blocks.push_back(Para(psLeft, {Run(tsPlain, u"Plain "), Run(tsBold, u"bold"), Run(tsPlain, u" and "),
                                     Run(tsItalicRed, u"italic red")}));
  doc.Blocks.push_back(Para(psCenter, {Run(tsBig, u"Заголовок 漢字 Ελληνικά")}));
  doc.Blocks.push_back(Para(psRight, {Run(tsPlain, u"right \\ {braces} <tag> & \"quote\"")}));
  TNoteItem linkRun = Run(tsLink, u"a link");
  linkRun.Link = "https://example.org/?a=1&b=2";
  doc.Blocks.push_back(Para(psJustify, {Run(tsPlain, u"line one\u2028line two\ttab "), linkRun}));
  TNotePicture picture;
  picture.Format = "PNG";
  picture.Bytes = SmallPng();
  doc.Pictures.push_back(picture);
  TNoteItem pic;
  pic.Kind = TNoteItemKind::Picture;
  pic.PictureNo = 0;
  pic.Width = 30;
  pic.Height = 20;
  doc.Blocks.push_back(Para(psLeft, {Run(tsPlain, u"picture: "), pic}));
  doc.Blocks.push_back(Para(psLeft, {Run(tsPlain, u"first item")}, 0));
  doc.Blocks.push_back(Para(psLeft, {Run(tsPlain, u"second item")}, 0));
  TNoteTable table;
  table.Rows = 2;
  table.Cols = 2;
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 2; ++c) {
      TNoteCell cell;
      cell.Row = r;
      cell.Col = c;
      std::u16string text = u"cell ";
      text += static_cast<char16_t>(u'A' + r * 2 + c);
      cell.Blocks.push_back(Para(psLeft, {Run(tsPlain, text)}));
      table.Cells.push_back(cell);
    }
  doc.Blocks.push_back(TNoteBlock{table});
  doc.Blocks.push_back(Para(psLeft, {Run(tsPlain, u"after the table")}));
  return doc;
}

// A note of "above", one table and "below". The table has Rows x Cols
// cells, each holding its letter (A, B ... in row order), a fixed width of
// 240 pixels, padding 3, lines of width 1 in Color (clNone for the raised
// frame), and the cell sides Sides gives per cell in row order (all sides
// past its end).
inline TNoteDocument TableNote(int32_t Rows, int32_t Cols, int32_t Color, std::vector<uint8_t> Sides = {}) {
  TNoteDocument doc = SampleNote();
  TNoteTable table;
  table.Rows = Rows;
  table.Cols = Cols;
  table.BorderColor = Color;
  table.BorderWidth = 1;
  table.CellBorderWidth = 1;
  table.CellPadding = 3;
  table.BestWidth = 240;
  for (int32_t r = 0; r < Rows; ++r)
    for (int32_t c = 0; c < Cols; ++c) {
      TNoteCell cell;
      cell.Row = r;
      cell.Col = c;
      const size_t at = table.Cells.size();
      if (at < Sides.size()) cell.Borders = Sides[at];
      cell.Blocks.push_back(Para(psLeft, {Run(tsPlain, std::u16string(1, static_cast<char16_t>(u'A' + at)))}));
      table.Cells.push_back(cell);
    }
  doc.Blocks = {Para(psLeft, {Run(tsPlain, u"above")}), TNoteBlock{table}, Para(psLeft, {Run(tsPlain, u"below")})};
  return doc;
}

// The table of a TableNote.
inline TNoteTable& TableOf(TNoteDocument& Doc) { return std::get<TNoteTable>(Doc.Blocks[1].Value); }

// A note as the editor makes a new one: one style of each kind, one empty paragraph.
// "before", a dashed red line 2 pixels thick in a paragraph of its own,
// then "after", which begins a printed page.
inline TNoteDocument LinesAndBreaksNote() {
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  doc.Blocks = {Para(0, {Run(0, u"before")})};
  TNoteItem line;
  line.Kind = TNoteItemKind::Line;
  line.Width = 2;
  line.LineStyle = TLineStyle::Dashed;
  line.LineColor = 0x0000FF;
  doc.Blocks.push_back(Para(0, {line}));
  doc.Blocks.push_back(Para(0, {Run(0, u"after")}));
  std::get<TNoteParagraph>(doc.Blocks.back().Value).PageBreakBefore = true;
  return doc;
}

inline TNoteDocument EmptyNote() { return DefaultNoteDocument(TEditorDefaults{}); }

inline std::string ReadFileText(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out << Bytes;
}

// The decimal digits of a number.
inline std::u16string DigitsOf(int N) {
  const std::string digits = std::to_string(N);
  return std::u16string(digits.begin(), digits.end());
}

// A table of Rows x Cols of pixel widths whose cells hold their row and
// column as text; the border, padding and a cell background differ by
// Level so that a reader mixing up the levels shows.
inline TNoteTable NestTable(int32_t Rows, int32_t Cols, int Level) {
  TNoteTable t;
  t.Rows = Rows;
  t.Cols = Cols;
  t.BorderWidth = Level;
  t.CellPadding = 1 + Level;
  for (int32_t c = 0; c < Cols; ++c) t.ColumnWidths.push_back(40 * (Cols - c) + 10 * Level);
  for (int32_t r = 0; r < Rows; ++r)
    for (int32_t c = 0; c < Cols; ++c) {
      TNoteCell cell;
      cell.Row = r;
      cell.Col = c;
      const std::u16string name = u"L" + std::u16string(1, u'0' + Level) + u"r" + std::u16string(1, u'0' + r) + u"c" +
                                  std::u16string(1, u'0' + c);
      cell.Blocks.push_back(Para(0, {Run(0, name)}));
      t.Cells.push_back(cell);
    }
  t.Cells[0].BackColor = 0x00102030 * Level;
  return t;
}

// Cell puts Inner between two paragraphs of text.
inline void NestBesideText(TNoteCell& Cell, const TNoteTable& Inner) {
  Cell.Blocks.insert(Cell.Blocks.begin(), Para(0, {Run(0, u"above")}));
  Cell.Blocks.push_back(TNoteBlock{Inner});
  Cell.Blocks.push_back(Para(0, {Run(0, u"below")}));
}

// Depth of the tables in Blocks, and a chain of Depth tables one in the
// other with "deep" in the innermost.
inline int TableDepth(const std::vector<TNoteBlock>& Blocks) {
  int deepest = 0;
  for (const TNoteBlock& b : Blocks)
    if (const auto* t = std::get_if<TNoteTable>(&b.Value))
      for (const TNoteCell& c : t->Cells) deepest = std::max(deepest, 1 + TableDepth(c.Blocks));
  return deepest;
}
inline TNoteBlock TableChain(int Depth) {
  TNoteTable t;
  t.ColumnWidths = {100 + 5 * Depth};
  t.Cells.emplace_back();
  t.Cells[0].Blocks.push_back(Depth > 1 ? TableChain(Depth - 1) : Para(0, {Run(0, u"deep")}));
  t.Cells[0].Blocks.push_back(Para(0, {Run(0, u"level " + DigitsOf(Depth))}));
  return TNoteBlock{t};
}

}  // namespace qbx::test
