// What the editing tests share: editor defaults, a paragraph of a document,
// and documents made up from a seed, holding every kind of content the
// editor keeps (styles of every property, runs with links and anchors,
// pictures, lists, tables with spans and nested tables), in the shape the
// editor's text document gives back: each content begins and ends with a
// paragraph, tables stand between paragraphs, neighbouring runs differ,
// lists and pictures are numbered by first use.
#pragma once

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/editing/NoteDocument.h"

namespace qbx::test {

// Editor defaults that differ from the built-in ones in every field.
inline TEditorDefaults Defaults() {
  TEditorDefaults d;
  d.FontName = "DejaVu Sans";
  d.FontSize = 12;
  // As 0x00BBGGRR this is red 0x33, green 0x22, blue 0x11; the bytes differ, so swapped channels
  // would show in a test.
  d.TextColor = 0x112233;
  d.BackColor = 0x00FFEEDD;
  return d;
}

// Block I of Doc, which the test knows to be a paragraph.
inline const TNoteParagraph& Para(const TNoteDocument& Doc, size_t I) {
  return std::get<TNoteParagraph>(Doc.Blocks.at(I).Value);
}

// One generator feeds every random choice, so an added, removed or moved call of Between changes
// what a seed gives from there on. Make fills the styles tables first, since items, paragraphs and
// lists pick their numbers from them; Content then builds the blocks and calls itself through
// Table for the cells. A second Make on one object continues the random sequence instead of
// starting it again.
class TDocumentMaker {
public:
  explicit TDocumentMaker(uint32_t Seed) : FRandom(Seed) {}

  // Pictures get the bytes of Picture when it is given, else random bytes.
  TNoteDocument Make(const std::vector<uint8_t>* Picture = nullptr) {
    FPicture = Picture;
    TNoteDocument doc;
    // Item and Paragraph draw a style number from 0 to size - 1, so the text and paragraph tables
    // need at least one entry. List styles may be missing; Paragraph checks for that.
    int texts = Between(1, 6), paras = Between(1, 4), lists = Between(0, 3);
    for (int i = 0; i < texts; ++i) doc.Styles.TextStyles.push_back(TextStyle());
    for (int i = 0; i < paras; ++i) doc.Styles.ParaStyles.push_back(ParaStyle());
    for (int i = 0; i < lists; ++i) doc.Styles.ListStyles.push_back(ListStyle());
    doc.BackColor = Color();
    doc.LeftMargin = Between(0, 40);
    doc.RightMargin = Between(0, 40);
    doc.TopMargin = Between(0, 40);
    doc.BottomMargin = Between(0, 40);
    // Must be set before Content runs: its helpers read the styles and append lists and pictures
    // through this pointer, which is good only until Make returns.
    FDoc = &doc;
    doc.Blocks = Content(0);
    return doc;
  }

  // Both ends are included, and Low must not exceed High. The C++ standard does not fix how the
  // distribution maps the generator's values, so one seed can give different documents with
  // different standard libraries.
  int Between(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FRandom); }

private:
  int32_t Color() {
    // Each special number comes up one time in four; a plain draw from the whole range would
    // hardly ever hit one.
    switch (Between(0, 3)) {
      case 0: return clNone;
      case 1: return clWindowText;
      case 2: return clBtnText;
      default: return Between(0, 0xFFFFFF);
    }
  }

  TTextStyle TextStyle() {
    static const char* const kFonts[] = {"Tahoma", "DejaVu Sans", "Courier New", "Arial Unicode ✓"};
    TTextStyle t;
    t.FontName = kFonts[Between(0, 3)];
    t.Size = Between(6, 72);
    // 0 to 15 covers every combination of the four font style bits.
    t.FontStyle = static_cast<uint32_t>(Between(0, 15));
    t.Color = Color();
    t.BackColor = Color();
    t.HoverColor = Color();
    t.HoverBackColor = Color();
    t.Effects = static_cast<uint32_t>(Between(0, 1));
    t.VShift = static_cast<TVShift>(Between(0, 2));
    t.Jump = Between(0, 1) != 0;
    t.Standard = Between(0, 1) != 0;
    t.Unicode = Between(0, 3) != 0;
    return t;
  }

  TParaStyle ParaStyle() {
    TParaStyle p;
    p.Alignment = static_cast<TParaAlign>(Between(0, 3));
    p.LeftIndent = Between(0, 100);
    p.RightIndent = Between(0, 100);
    // The one measure here that may be negative, for a first line that hangs out to the left.
    p.FirstIndent = Between(-20, 50);
    p.SpaceBefore = Between(0, 20);
    p.SpaceAfter = Between(0, 20);
    p.LineSpacing = Between(80, 300);
    p.BackColor = Color();
    p.Standard = Between(0, 1) != 0;
    // Tab stops of every kind at rising places; the leader follows from the
    // place, so that the documents made from a seed stay what they were
    // before stops had leaders, leaders added.
    for (int i = Between(0, 3), at = 0; i > 0; --i) {
      // Growing by at least 1 keeps the positions rising without duplicates, as TParaStyle
      // requires; three stops reach 600 at most, well within kMaxTabPosition.
      at += Between(1, 200);
      // Position 45 gives 45 % 6 = 3, Underline.
      const auto leader = static_cast<TTabLeader>(at % (kLastTabLeader + 1));
      p.Tabs.push_back(TParaTab{at, static_cast<TTabAlign>(Between(0, kLastTabAlign)), leader});
    }
    return p;
  }

  TListStyle ListStyle() {
    TListStyle l;
    l.Kind = static_cast<TListKind>(Between(0, kLastListKind));
    l.Indent = Between(1, 4);
    l.StartFrom = Between(0, 20);
    l.Prefix = Between(0, 1) ? "(" : "";
    l.Suffix = Between(0, 1) ? ")" : ".";
    l.Standard = Between(0, 1) != 0;
    return l;
  }

  std::u16string Text() {
    // Holds a surrogate pair, a tab and a line separator besides plain and accented text, but no
    // paragraph mark, which a run must not contain. At least one piece is taken, so no text run is
    // empty.
    static const char16_t* const kPieces[] = {u"note", u" ", u"Grüße", u"漢字", u"\U0001F600", u"\t",
                                              u"\u2028", u"a", u"1234", u"—"};
    std::u16string s;
    int n = Between(1, 6);
    for (int i = 0; i < n; ++i) s += kPieces[Between(0, 9)];
    return s;
  }

  TNoteItem Item() {
    TNoteItem item;
    item.StyleNo = Between(0, static_cast<int>(FDoc->Styles.TextStyles.size()) - 1);
    if (Between(0, 4) == 0) item.Link = Between(0, 1) ? "local://" + std::to_string(Between(1, 99)) : "https://example.org/ä";
    if (Between(0, 6) == 0) item.Anchors.push_back("mark" + std::to_string(Between(1, 9)));
    if (Between(0, 6) == 0) {
      item.Kind = TNoteItemKind::Picture;
      int known = static_cast<int>(FDoc->Pictures.size());
      // With 2 pictures known the draw is 0 to 2, and 2 adds one at just that index. PictureNo is
      // therefore valid after the push, and pictures are numbered by first use; the first one is
      // always new.
      int pick = Between(0, known);  // known: a new picture
      if (pick == known) {
        TNotePicture picture;
        picture.Format = "PNG";
        if (FPicture) {
          picture.Bytes = *FPicture;
        } else {
          // There may be no bytes at all, and they form no real image; a test that needs one to be
          // decoded passes it to Make.
          for (int i = Between(0, 40); i > 0; --i) picture.Bytes.push_back(static_cast<uint8_t>(Between(0, 255)));
        }
        FDoc->Pictures.push_back(std::move(picture));
      }
      item.PictureNo = static_cast<uint32_t>(pick);
      // Width and height are set together or both stay 0, the picture's own size.
      if (Between(0, 1)) {
        item.Width = Between(1, 200);
        item.Height = Between(1, 200);
      }
    } else {
      item.Text = Text();
    }
    return item;
  }

  // ListsHere holds the numbers of the lists begun in the same content, and a paragraph joins one
  // of them or starts another. Each cell's content has its own vector, so no list runs into or out
  // of a cell.
  TNoteParagraph Paragraph(std::vector<int32_t>& ListsHere) {
    TNoteParagraph p;
    p.ParaStyleNo = Between(0, static_cast<int>(FDoc->Styles.ParaStyles.size()) - 1);
    if (!FDoc->Styles.ListStyles.empty() && Between(0, 2) == 0) {
      int pick = Between(0, static_cast<int>(ListsHere.size()));
      if (pick == static_cast<int>(ListsHere.size())) {
        // The size is read before the push below, so it is the index the new list gets.
        ListsHere.push_back(static_cast<int32_t>(FDoc->Lists.size()));
        FDoc->Lists.push_back(Between(0, static_cast<int>(FDoc->Styles.ListStyles.size()) - 1));
      }
      p.ListNo = ListsHere[static_cast<size_t>(pick)];
    }
    p.PageBreakBefore = Between(0, 5) == 0;
    if (Between(0, 7) == 0) {
      // A horizontal line stands alone in its paragraph.
      TNoteItem line;
      line.Kind = TNoteItemKind::Line;
      line.StyleNo = Between(0, static_cast<int>(FDoc->Styles.TextStyles.size()) - 1);
      line.Width = Between(1, 5);
      line.LineStyle = static_cast<TLineStyle>(Between(0, kLastLineStyle));
      line.LineColor = Color();
      // ResolveColor gives an invalid colour for clNone, so a line takes the window text colour
      // instead.
      if (line.LineColor == clNone) line.LineColor = clWindowText;
      p.Items.push_back(line);
      return p;
    }
    int items = Between(0, 5);
    for (int i = 0; i < items; ++i) {
      TNoteItem item = Item();
      // A run that would merge with the one before is dropped and not replaced, so the paragraph
      // may end up with fewer entries than items says. Only text is dropped, so a picture that
      // Item has just added keeps its user.
      if (!p.Items.empty()) {
        const TNoteItem& last = p.Items.back();
        if (item.Kind == TNoteItemKind::Text && last.Kind == TNoteItemKind::Text && last.StyleNo == item.StyleNo &&
            last.Link == item.Link && last.Anchors == item.Anchors)
          continue;  // the editor keeps them as one run
      }
      p.Items.push_back(std::move(item));
    }
    return p;
  }

  // Walks the grid in row order, the order in which TNoteTable keeps its cells, and makes a cell
  // at each place that no earlier span covers. Depth is the nesting level of this table, 1 for one
  // that stands in the document itself, and is handed on to the cells' content.
  TNoteTable Table(int Depth) {
    TNoteTable t;
    t.Rows = Between(1, 3);
    t.Cols = Between(1, 3);
    t.BorderWidth = Between(0, 3);
    t.CellPadding = Between(0, 5);
    t.CellSpacing = Between(0, 3);
    switch (Between(0, 2)) {
      case 0: t.BestWidth = 0; break;
      // Negative codes are percentages, so -40 is 40 percent of the available width.
      case 1: t.BestWidth = -Between(10, 100); break;
      default: t.BestWidth = Between(50, 900); break;
    }
    t.BackColor = Color();
    if (Between(0, 1)) t.BorderColor = Color();
    t.CellBorderWidth = Between(0, 2);
    t.HeadingRows = Between(0, t.Rows);
    // About half the tables get a code for each column: automatic one time in three, else a
    // percentage or pixels with equal chance.
    if (Between(0, 1))
      for (int c = 0; c < t.Cols; ++c) t.ColumnWidths.push_back(Between(0, 2) == 0 ? 0 : Between(0, 1) ? -Between(5, 60) : Between(20, 300));
    // Columns that are all automatic are kept as no widths at all.
    if (std::all_of(t.ColumnWidths.begin(), t.ColumnWidths.end(), [](int32_t W) { return W == 0; })) t.ColumnWidths.clear();
    // One flag for each place, at r * Cols + c: with 3 columns, row 1 and column 2 have flag 5.
    std::vector<bool> covered(static_cast<size_t>(t.Rows * t.Cols), false);
    for (int r = 0; r < t.Rows; ++r)
      for (int c = 0; c < t.Cols; ++c) {
        if (covered[static_cast<size_t>(r * t.Cols + c)]) continue;
        TNoteCell cell;
        cell.Row = r;
        cell.Col = c;
        // The limits keep a span inside the table: in column 1 of 3 it covers 2 columns at most.
        int rs = Between(1, t.Rows - r), cs = Between(1, t.Cols - c);
        // One cell in three tries to span. The loops below give that up when another cell already
        // covers a place in the wanted rectangle, and the cell then stays 1 by 1, so spans never
        // overlap.
        bool free = Between(0, 2) == 0;
        for (int i = r; free && i < r + rs; ++i)
          for (int k = c; k < c + cs; ++k)
            if (covered[static_cast<size_t>(i * t.Cols + k)]) free = false;
        if (free) {
          cell.RowSpan = rs;
          cell.ColSpan = cs;
        }
        // Marks the whole span, so the walk passes over these places and later spans avoid them.
        for (int i = r; i < r + cell.RowSpan; ++i)
          for (int k = c; k < c + cell.ColSpan; ++k) covered[static_cast<size_t>(i * t.Cols + k)] = true;
        cell.BackColor = Color();
        cell.VAlign = static_cast<TCellVAlign>(Between(0, kLastCellVAlign));
        cell.Borders = static_cast<uint8_t>(Between(0, cbAll));
        cell.Blocks = Content(Depth);
        t.Cells.push_back(std::move(cell));
      }
    return t;
  }

  // Begins with a paragraph and puts one after each table, so two tables never touch and none ends
  // the content. The document gets up to 6 further rounds, a cell up to 2. Tables are made only at
  // depths 0 and 1, which ends the recursion with tables nested two deep, far below
  // kMaxTableDepth.
  std::vector<TNoteBlock> Content(int Depth) {
    std::vector<int32_t> listsHere;
    std::vector<TNoteBlock> blocks;
    blocks.push_back(TNoteBlock{Paragraph(listsHere)});
    int more = Between(0, Depth == 0 ? 6 : 2);
    for (int i = 0; i < more; ++i) {
      if (Depth < 2 && Between(0, 3) == 0) blocks.push_back(TNoteBlock{Table(Depth + 1)});
      blocks.push_back(TNoteBlock{Paragraph(listsHere)});
    }
    return blocks;
  }

  std::mt19937 FRandom;
  TNoteDocument* FDoc = nullptr;
  const std::vector<uint8_t>* FPicture = nullptr;
};

// A readable listing of a document, for messages of failed comparisons.
inline void DumpContent(std::ostream& Out, const std::vector<TNoteBlock>& Blocks, const std::string& Indent) {
  for (const TNoteBlock& block : Blocks) {
    if (const auto* p = std::get_if<TNoteParagraph>(&block.Value)) {
      Out << Indent << "para style " << p->ParaStyleNo << " list " << p->ListNo
          << (p->PageBreakBefore ? " page break" : "") << ":";
      for (const TNoteItem& item : p->Items) {
        // A text run shows only its length in UTF-16 units, so runs that differ just in their
        // characters look alike in the listing.
        Out << " [" << item.StyleNo;
        if (item.Kind == TNoteItemKind::Picture)
          Out << " pic " << item.PictureNo << " " << item.Width << "x" << item.Height;
        else if (item.Kind == TNoteItemKind::Line)
          Out << " line " << item.Width << " style " << int(item.LineStyle) << " colour " << item.LineColor;
        else
          Out << " text " << item.Text.size();
        if (!item.Link.empty()) Out << " link " << item.Link;
        for (const std::string& a : item.Anchors) Out << " anchor " << a;
        Out << "]";
      }
      Out << "\n";
    } else {
      const auto& t = std::get<TNoteTable>(block.Value);
      Out << Indent << "table " << t.Rows << "x" << t.Cols << " border " << t.BorderWidth << " pad " << t.CellPadding
          << " spacing " << t.CellSpacing << " width " << t.BestWidth << " back " << t.BackColor << " lines "
          << t.BorderColor << "/" << t.CellBorderWidth << " heading " << t.HeadingRows << " columns "
          << t.ColumnWidths.size() << "\n";
      for (const TNoteCell& c : t.Cells) {
        Out << Indent << " cell " << c.Row << "," << c.Col << " span " << c.RowSpan << "x" << c.ColSpan << " back "
            << c.BackColor << " valign " << int(c.VAlign) << " sides " << int(c.Borders) << "\n";
        // Nested content is indented by two more spaces for each level.
        DumpContent(Out, c.Blocks, Indent + "  ");
      }
    }
  }
}

// Styles and pictures appear only as counts, and the background picture not at all. Equal listings
// therefore do not prove equal documents; that takes the documents' own operator==.
inline std::string DumpDocument(const TNoteDocument& Doc) {
  std::ostringstream out;
  out << "styles " << Doc.Styles.TextStyles.size() << "/" << Doc.Styles.ParaStyles.size() << "/"
      << Doc.Styles.ListStyles.size() << " lists";
  for (int32_t l : Doc.Lists) out << " " << l;
  out << " pictures " << Doc.Pictures.size() << " back " << Doc.BackColor << " margins " << Doc.LeftMargin << " "
      << Doc.RightMargin << " " << Doc.TopMargin << " " << Doc.BottomMargin << "\n";
  DumpContent(out, Doc.Blocks, "");
  return out.str();
}

}  // namespace qbx::test
