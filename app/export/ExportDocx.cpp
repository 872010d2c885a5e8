// ExportDocx: Word documents of note documents.
#include "app/export/ExportDocx.h"

#include <algorithm>
#include <map>
#include <iterator>

#include "app/export/ExportCommon.h"
#include "app/export/ZipWriter.h"
#include "platform/WideText.h"

namespace qbx {

namespace {

// English Metric Units of a pixel at 96 dpi.
constexpr int64_t kEmuPerPixel = 9525;

const char* const kNsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kRelImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const char* const kRelLink = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// HexColor's result loses its first character, since the format wants six bare digits, and a to f
// are raised to capitals: a red run reads FF0000.
std::string Hex6(const QColor& C) {
  std::string h = HexColor(C).substr(1);
  for (char& c : h)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return h;
}

// The space in front lets calls be chained straight after an element's name or another attribute.
// The value is escaped here, so callers pass raw text; the name goes in as it is.
std::string Attr(const char* Name, const std::string& Value) {
  return std::string(" ") + Name + "=\"" + XmlEscape(Value) + "\"";
}
// Numbers take this overload, 32-bit ones by widening, so callers needn't convert them first.
std::string Attr(const char* Name, int64_t Value) { return Attr(Name, std::to_string(Value)); }

// Renders one note in a single pass. The walk over the blocks returns the body's XML through Out,
// while relationships, media files and running ids gather in the fields. Those fields are not
// reset, so an object serves one call of Write.
class TDocxWriter {
public:
  // Both arguments are kept by reference and must outlive the writer.
  TDocxWriter(const TNoteDocument& Doc, const QPalette& Palette) : FDoc(Doc), FPalette(Palette), FLists(Doc) {}

  std::string Write() {
    std::string body;
    // The body has to be rendered before the archive is put together: this walk fills FRels and
    // FMedia, which the relationships part and the media entries below are made from.
    WriteBlocks(FDoc.Blocks, body, 0, kTableTwips);
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    doc += std::string("<w:document xmlns:w=\"") + kNsW + "\" xmlns:r=\"" + kNsR +
           "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
           " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
           " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
    // The palette takes part in resolving a colour. An invalid result means there is nothing to
    // paint, and the element is left out; the same test guards the other colours below.
    const QColor back = ExportColor(FDoc.BackColor, FPalette);
    if (back.isValid()) doc += "<w:background" + Attr("w:color", Hex6(back)) + "/>";
    doc += "<w:body>" + body + "</w:body></w:document>";

    TZipWriter zip;
    // Content types go by file extension. The png and jpeg defaults are declared whether or not
    // the note has pictures, and they must cover the extensions that Picture gives its files.
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    zip.Add("[Content_Types].xml", types);
    zip.Add("_rels/.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"word/document.xml\"/></Relationships>");
    zip.Add("word/document.xml", doc);
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    rels += FRels;
    rels += "</Relationships>";
    zip.Add("word/_rels/document.xml.rels", rels);
    // The names in FMedia are relative to word/, the form the relationship targets need as well;
    // the archive entry takes the full path.
    for (const auto& [name, bytes] : FMedia) zip.Add("word/" + name, bytes);
    return zip.Finish();
  }

private:
  // Appends a relationship and returns the id the body must quote to refer to it. Links and
  // pictures share one count, so ids don't repeat: a linked picture that comes first in a note
  // takes rId1 for its image and rId2 for its link. A target that is not External is a path below
  // word/.
  std::string NewRel(const char* Type, const std::string& Target, bool External) {
    const std::string id = "rId" + std::to_string(++FRelCount);
    FRels += "<Relationship" + Attr("Id", id) + Attr("Type", Type) + Attr("Target", Target) +
             (External ? " TargetMode=\"External\"" : "") + "/>";
    return id;
  }

  // Blocks of the body (Level 0) or of a cell of a table at Level (1 the
  // outermost); a table among them may take FullTwips.
  void WriteBlocks(const std::vector<TNoteBlock>& Blocks, std::string& Out, int Level, int32_t FullTwips) {
    for (const TNoteBlock& block : Blocks) {
      if (const auto* table = std::get_if<TNoteTable>(&block.Value)) {
        // Table is given Level + 1, so written tables have levels 1 to kMaxTableDepth. The other
        // branch passes Level on unchanged, so a table inside a flattened cell is flattened as
        // well.
        if (Level < kMaxTableDepth) {
          Table(*table, Out, Level + 1, FullTwips);
        } else {
          // Deeper than a note holds: the table's cells' blocks, in the cell.
          for (const TNoteCell& cell : table->Cells) WriteBlocks(cell.Blocks, Out, Level, FullTwips);
        }
      } else {
        // A block that is no table must hold a paragraph; std::get throws on anything else.
        Paragraph(std::get<TNoteParagraph>(block.Value), Out);
      }
    }
  }

  // Writes the properties first, then the list marker, then the items. The schema fixes the order
  // of the property elements: page break, border, shading, tabs, spacing, indent, alignment. A new
  // property has to go in at its own place, not at the end.
  void Paragraph(const TNoteParagraph& Para, std::string& Out) {
    const TParaStyle& p = ParaStyleOf(FDoc, Para.ParaStyleNo);
    Out += "<w:p><w:pPr>";
    if (Para.PageBreakBefore) Out += "<w:pageBreakBefore/>";
    // A line is drawn as the paragraph's bottom border.
    for (const TNoteItem& item : Para.Items)
      if (item.Kind == TNoteItemKind::Line) {
        // The first line item decides the border; further ones in the same paragraph add nothing,
        // as a paragraph has one set of borders.
        Out += LineBorder(item);
        break;
      }
    const QColor back = ExportColor(p.BackColor, FPalette);
    if (back.isValid()) Out += "<w:shd w:val=\"clear\" w:color=\"auto\"" + Attr("w:fill", Hex6(back)) + "/>";
    if (!p.Tabs.empty()) {
      // Indexed by the value of tab.Align, so the order of the names must follow that enumeration.
      // The mask keeps the index within the four entries.
      static const char* const kKind[] = {"left", "center", "right", "decimal"};
      Out += "<w:tabs>";
      // The word processor knows no leader of equal signs: such a stop has none there.
      static const char* const kLeader[] = {nullptr, "dot", "hyphen", "underscore", "heavy", nullptr};
      for (const TParaTab& tab : p.Tabs) {
        Out += "<w:tab" + Attr("w:val", kKind[static_cast<int>(tab.Align) & 3]);
        // A value past the end of the table, or one with a null entry, leaves the attribute out
        // and the stop is written without a leader.
        const auto leader = static_cast<size_t>(tab.Leader);
        if (leader < std::size(kLeader) && kLeader[leader]) Out += Attr("w:leader", kLeader[leader]);
        Out += Attr("w:pos", Twips(tab.Position)) + "/>";
      }
      Out += "</w:tabs>";
    }
    // With the auto rule a line is counted in 240ths, while LineSpacing is a percentage: 100 gives
    // 240, and 150 gives 240 * 150 / 100 = 360.
    Out += "<w:spacing" + Attr("w:before", Twips(p.SpaceBefore)) + Attr("w:after", Twips(p.SpaceAfter)) +
           Attr("w:line", 240 * p.LineSpacing / 100) + " w:lineRule=\"auto\"/>";
    // The counter is shared by the whole note and asked once for each paragraph, in the order they
    // are written, table cells included. An empty marker means the paragraph is no list item.
    const std::u16string marker = FLists.NextMarker(Para);
    int32_t left = Twips(p.LeftIndent);
    Out += "<w:ind";
    if (!marker.empty()) {
      // The left edge moves right by the marker's room and the first line hangs back by the same
      // amount. The marker thus starts at the style's own left indent and the TAB after it leads
      // to the text. FirstIndent plays no part in a list item.
      left += kMarkerTwips;
      Out += Attr("w:left", left) + Attr("w:right", Twips(p.RightIndent)) + Attr("w:hanging", kMarkerTwips);
    } else {
      Out += Attr("w:left", left) + Attr("w:right", Twips(p.RightIndent));
      // The format has no negative first-line indent, so a negative one becomes a hanging indent
      // with its sign turned.
      if (p.FirstIndent >= 0)
        Out += Attr("w:firstLine", Twips(p.FirstIndent));
      else
        Out += Attr("w:hanging", -Twips(p.FirstIndent));
    }
    Out += "/>";
    // Indexed by the value of p.Alignment. Right stands before center here, the other way round
    // from the tab names above.
    static const char* const kJc[] = {"left", "right", "center", "both"};
    Out += "<w:jc" + Attr("w:val", kJc[static_cast<int>(p.Alignment) & 3]) + "/>";
    Out += "</w:pPr>";
    if (!marker.empty()) {
      // The marker looks like the text it precedes, so it takes the first item's style, or style 0
      // when the paragraph has no items.
      const int32_t style = Para.Items.empty() ? 0 : Para.Items[0].StyleNo;
      Out += "<w:r>" + RunProps(TextStyleOf(FDoc, style)) + "<w:t>" + XmlEscape(plat::WideToUtf8(marker)) +
             "</w:t><w:tab/></w:r>";
    }
    for (const TNoteItem& item : Para.Items) Item(item, Out);
    Out += "</w:p>";
  }

  // Builds the attributes and the closing of one side once, then puts them behind each edge's
  // element name: four edges for a rectangle, the bottom one otherwise. A style above
  // kLastLineStyle is drawn as a single line, and a line without a valid colour takes the
  // palette's text colour.
  std::string LineBorder(const TNoteItem& Line) const {
    static const char* const kKinds[] = {"single", "single", "inset", "dotted", "dashed"};
    const auto style = static_cast<size_t>(Line.LineStyle);
    QColor color = ExportColor(Line.LineColor, FPalette);
    if (!color.isValid()) color = FPalette.color(QPalette::WindowText);
    // Eighths of a point, 2 to 96; a pixel is three quarters of a point.
    const std::string side = Attr("w:val", style <= kLastLineStyle ? kKinds[style] : kKinds[0]) +
                             Attr("w:sz", std::clamp(Line.Width * 6, 2, 96)) + Attr("w:space", 1) +
                             Attr("w:color", Hex6(color)) + "/>";
    std::string b = "<w:pBdr>";
    if (Line.LineStyle == TLineStyle::Rectangle)
      for (const char* edge : {"w:top", "w:left", "w:bottom", "w:right"}) b += std::string("<") + edge + side;
    else
      b += "<w:bottom" + side;
    return b + "</w:pBdr>";
  }

  // The elements stand in the order the schema gives run properties, so additions must respect it.
  // The font name fills all four script slots, or text in other scripts could fall back to another
  // font.
  std::string RunProps(const TTextStyle& s) const {
    std::string o = "<w:rPr>";
    o += "<w:rFonts" + Attr("w:ascii", s.FontName) + Attr("w:hAnsi", s.FontName) + Attr("w:eastAsia", s.FontName) +
         Attr("w:cs", s.FontName) + "/>";
    if (s.FontStyle & fsBold) o += "<w:b/>";
    if (s.FontStyle & fsItalic) o += "<w:i/>";
    if (s.FontStyle & fsStrikeOut) o += "<w:strike/>";
    const QColor color = ExportColor(s.Color, FPalette);
    if (color.isValid()) o += "<w:color" + Attr("w:val", Hex6(color)) + "/>";
    // Sizes are in half points: 10 points are written as 20.
    o += "<w:sz" + Attr("w:val", s.Size * 2) + "/><w:szCs" + Attr("w:val", s.Size * 2) + "/>";
    if (s.FontStyle & fsUnderline) o += "<w:u w:val=\"single\"/>";
    const QColor back = ExportColor(s.BackColor, FPalette);
    if (back.isValid()) o += "<w:shd w:val=\"clear\" w:color=\"auto\"" + Attr("w:fill", Hex6(back)) + "/>";
    if (s.VShift == TVShift::Subscript) o += "<w:vertAlign w:val=\"subscript\"/>";
    if (s.VShift == TVShift::Superscript) o += "<w:vertAlign w:val=\"superscript\"/>";
    return o + "</w:rPr>";
  }

  // Anchors are written before the content is looked at, so an item with neither text nor picture
  // still leaves its bookmarks. Each bookmark is empty and marks a place, not a range.
  void Item(const TNoteItem& Item, std::string& Out) {
    for (const std::string& anchor : Item.Anchors) {
      const int32_t id = FBookmarks++;
      Out += "<w:bookmarkStart" + Attr("w:id", id) + Attr("w:name", anchor) + "/><w:bookmarkEnd" + Attr("w:id", id) + "/>";
    }
    std::string content;
    if (Item.Kind == TNoteItemKind::Picture)
      content = Picture(Item);
    else if (!Item.Text.empty())
      content = TextRun(Item);
    // Leaving here, before NewRel is called, keeps a link without content from adding a
    // relationship that nothing refers to.
    if (content.empty()) return;
    if (Item.Link.empty()) {
      Out += content;
      return;
    }
    Out += "<w:hyperlink" + Attr("r:id", NewRel(kRelLink, Item.Link, true)) + ">" + content + "</w:hyperlink>";
  }

  // Tabs and line separators are elements of their own in a run, so the text is cut at them: "a",
  // TAB, "b" becomes a text element, a tab element and a second text element.
  std::string TextRun(const TNoteItem& Item) const {
    std::string o = "<w:r>" + RunProps(TextStyleOf(FDoc, Item.StyleNo));
    std::u16string piece;
    auto flush = [&] {
      // Without the preserve attribute, spaces at the ends of a piece could be lost, such as the
      // one between two differently styled words.
      if (!piece.empty()) o += "<w:t xml:space=\"preserve\">" + XmlEscape(plat::WideToUtf8(piece)) + "</w:t>";
      piece.clear();
    };
    for (char16_t c : Item.Text) {
      if (c == u'\t' || c == u'\u2028') {
        flush();
        o += c == u'\t' ? "<w:tab/>" : "<w:br/>";
      } else {
        // Units are collected and converted a piece at a time, so the two halves of a surrogate
        // pair reach the conversion together.
        piece += c;
      }
    }
    // The text after the last tab or separator is still waiting in piece.
    flush();
    return o + "</w:r>";
  }

  // Returns the run of an inline drawing, or an empty string when the number is out of range or
  // the picture can't be embedded; Item then writes nothing but the anchors.
  std::string Picture(const TNoteItem& Item) {
    if (Item.PictureNo >= FDoc.Pictures.size()) return {};
    // A picture shown several times is stored once: later uses find its relationship and natural
    // size here.
    auto found = FPictureRels.find(Item.PictureNo);
    QSize size;
    if (found == FPictureRels.end()) {
      const std::optional<TEmbeddedPicture> picture = EmbeddablePicture(FDoc.Pictures[Item.PictureNo]);
      if (!picture) return {};
      // Numbered from the count before this file is added, so the first is image1.
      const std::string name = "media/image" + std::to_string(FMedia.size() + 1) + (picture->Jpeg ? ".jpeg" : ".png");
      FMedia.emplace_back(name, std::string(picture->Bytes.begin(), picture->Bytes.end()));
      found = FPictureRels.emplace(Item.PictureNo, TPictureRel{NewRel(kRelImage, name, false), picture->Size}).first;
    }
    size = found->second.Size;
    // The item's own size comes first, then the picture's, with at least one pixel. The 64-bit
    // type matters for the product with kEmuPerPixel, which passes 32 bits at about 225,000
    // pixels.
    const int64_t w = Item.Width > 0 ? Item.Width : std::max(size.width(), 1);
    const int64_t h = Item.Height > 0 ? Item.Height : std::max(size.height(), 1);
    // Counts drawings, not pictures, so two showings of one picture have different ids.
    const int32_t id = ++FDrawings;
    const std::string cx = std::to_string(w * kEmuPerPixel), cy = std::to_string(h * kEmuPerPixel);
    return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + cx +
           "\" cy=\"" + cy + "\"/><wp:docPr" + Attr("id", id) + Attr("name", "Picture " + std::to_string(id)) +
           "/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr" + Attr("id", id) + Attr("name", "Picture " + std::to_string(id)) +
           "/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip" + Attr("r:embed", found->second.Id) +
           "/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
           cx + "\" cy=\"" + cy + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
  }

  // A table at Level (1 in the body) of FullTwips available width.
  void Table(const TNoteTable& Table, std::string& Out, int Level, int32_t FullTwips) {
    if (Table.Rows <= 0 || Table.Cols <= 0) return;
    const std::vector<int32_t> widths = ColumnTwips(Table, FullTwips);
    // The table's width is the sum of its columns, so that it agrees with the grid written below
    // even when the columns don't fill FullTwips.
    int32_t width = 0;
    for (int32_t w : widths) width += w;
    const TTableGrid grid(Table);
    Out += "<w:tbl><w:tblPr><w:tblW" + Attr("w:w", width) + " w:type=\"dxa\"/>";
    if (Table.CellSpacing > 0) Out += "<w:tblCellSpacing" + Attr("w:w", Twips(Table.CellSpacing)) + " w:type=\"dxa\"/>";
    if (Table.BorderWidth > 0) {
      // Border widths are in eighths of a point; a pixel is 3/4 point.
      const std::string b = " w:val=\"single\"" + Attr("w:sz", std::max(Table.BorderWidth * 6, 2)) + " w:space=\"0\" w:color=\"auto\"/>";
      Out += "<w:tblBorders><w:top" + b + "<w:left" + b + "<w:bottom" + b + "<w:right" + b + "<w:insideH" + b +
             "<w:insideV" + b + "</w:tblBorders>";
    }
    const QColor back = ExportColor(Table.BackColor, FPalette);
    if (back.isValid()) Out += "<w:shd w:val=\"clear\" w:color=\"auto\"" + Attr("w:fill", Hex6(back)) + "/>";
    const std::string pad = Attr("w:w", Twips(Table.CellPadding)) + " w:type=\"dxa\"/>";
    Out += "<w:tblCellMar><w:top" + pad + "<w:left" + pad + "<w:bottom" + pad + "<w:right" + pad + "</w:tblCellMar>";
    Out += "</w:tblPr><w:tblGrid>";
    for (int32_t w : widths) Out += "<w:gridCol" + Attr("w:w", w) + "/>";
    Out += "</w:tblGrid>";
    for (int32_t r = 0; r < Table.Rows; ++r) {
      Out += "<w:tr>";
      if (r < Table.HeadingRows) Out += "<w:trPr><w:tblHeader/></w:trPr>";
      for (int32_t c = 0; c < Table.Cols;) {
        // The grid gives the cell that covers a position, also where that cell starts in an
        // earlier row. A position without a cell is written as an empty one, one column wide.
        const TNoteCell* cell = grid.At(r, c);
        // A span is cut at the table's edge: 3 columns from column 2 of 4 become 2.
        const int32_t span = cell ? std::min(cell->ColSpan, Table.Cols - c) : 1;
        int32_t cellWidth = 0;
        for (int32_t k = c; k < c + span; ++k) cellWidth += widths[static_cast<size_t>(k)];
        Out += "<w:tc><w:tcPr><w:tcW" + Attr("w:w", cellWidth) + " w:type=\"dxa\"/>";
        if (span > 1) Out += "<w:gridSpan" + Attr("w:val", span) + "/>";
        // A cell over several rows is written again in each of them: restart in its first row, a
        // bare vMerge in those below.
        if (cell && cell->RowSpan > 1) Out += cell->Row == r ? "<w:vMerge w:val=\"restart\"/>" : "<w:vMerge/>";
        // Without a border colour the cells say nothing and the table's own lines hold. With one,
        // each side is spelled out, since nil is needed to override those lines.
        if (cell && Table.BorderColor != clNone) {
          // The sides a flat table's cell draws, in eighths of a point.
          const QColor line = ExportColor(Table.BorderColor, FPalette);
          const std::string on = " w:val=\"single\"" + Attr("w:sz", std::max(Table.CellBorderWidth * 6, 2)) +
                                 " w:space=\"0\" w:color=\"" + (line.isValid() ? Hex6(line) : std::string("auto")) + "\"/>";
          const std::string off = " w:val=\"nil\"/>";
          auto side = [&](const char* Name, uint8_t Side) {
            // The width is tested here because the minimum of 2 in the line's size would otherwise
            // draw a cell border of width 0.
            return std::string("<w:") + Name + ((cell->Borders & Side) && Table.CellBorderWidth > 0 ? on : off);
          };
          Out += "<w:tcBorders>" + side("top", cbTop) + side("left", cbLeft) + side("bottom", cbBottom) +
                 side("right", cbRight) + "</w:tcBorders>";
        }
        const QColor cellBack = cell ? ExportColor(cell->BackColor, FPalette) : QColor();
        if (cellBack.isValid()) Out += "<w:shd w:val=\"clear\" w:color=\"auto\"" + Attr("w:fill", Hex6(cellBack)) + "/>";
        if (cell && cell->VAlign == TCellVAlign::Middle) Out += "<w:vAlign w:val=\"center\"/>";
        if (cell && cell->VAlign == TCellVAlign::Bottom) Out += "<w:vAlign w:val=\"bottom\"/>";
        Out += "</w:tcPr>";
        const bool owner = cell && cell->Row == r && cell->Col == c;
        // Content belongs to the position where the cell starts; written at the continued ones
        // too, it would appear once for each row. A nested table gets the room left inside the
        // cell's padding.
        if (owner) WriteBlocks(cell->Blocks, Out, Level, CellContentTwips(widths, c, span, Table.CellPadding));
        // A cell ends with a paragraph.
        if (!owner || cell->Blocks.empty() || cell->Blocks.back().IsTable()) Out += "<w:p/>";
        Out += "</w:tc>";
        // Steps over the columns the cell has covered; the loop head has no step of its own.
        c += span;
      }
      Out += "</w:tr>";
    }
    Out += "</w:tbl>";
  }

  // What a repeated picture needs again: the relationship's id and the natural size, so it isn't
  // decoded twice.
  struct TPictureRel {
    std::string Id;
    QSize Size;
  };

  const TNoteDocument& FDoc;
  const QPalette& FPalette;
  TListCounter FLists;
  std::string FRels;
  int32_t FRelCount = 0;
  int32_t FBookmarks = 0;
  int32_t FDrawings = 0;
  // Keyed by the picture's index in FDoc.Pictures.
  std::map<uint32_t, TPictureRel> FPictureRels;
  std::vector<std::pair<std::string, std::string>> FMedia;  // name below word/, bytes
};

}  // namespace

std::string WriteDocx(const TNoteDocument& Doc, const QPalette& Palette) { return TDocxWriter(Doc, Palette).Write(); }

}  // namespace qbx
