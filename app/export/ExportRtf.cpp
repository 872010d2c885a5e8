// ExportRtf: RTF of note documents.
#include "app/export/ExportRtf.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

#include "app/export/ExportCommon.h"
#include "platform/metafile/Metafile.h"
#include "platform/metafile/WmfPlayer.h"

namespace qbx {
namespace {

class TRtfWriter {
public:
  TRtfWriter(const TNoteDocument& Doc, const QPalette& Palette) : FDoc(Doc), FPalette(Palette), FLists(Doc) {}

  std::string Write() {
    for (const TTextStyle& s : FDoc.Styles.TextStyles) FontNo(s.FontName);
    std::string body;
    WriteBlocks(FDoc.Blocks, body, 0, false, kTableTwips);
    std::string o = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (size_t i = 0; i < FFonts.size(); ++i)
      o += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 " + Escape(FFonts[i], false) + ";}";
    o += "}\n{\\colortbl ;";
    for (const QColor& c : FColors)
      o += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) + "\\blue" + std::to_string(c.blue()) + ";";
    o += "}\n\\viewkind4\n";
    o += body;
    o += "}\n";
    return o;
  }

private:
  size_t FontNo(const std::string& Name) {
    for (size_t i = 0; i < FFonts.size(); ++i)
      if (FFonts[i] == Name) return i;
    FFonts.push_back(Name);
    return FFonts.size() - 1;
  }

  // The colour table's number of a colour number; 0 (automatic) for clNone.
  size_t ColorNo(int32_t Color) {
    const QColor c = ExportColor(Color, FPalette);
    if (!c.isValid()) return 0;
    for (size_t i = 0; i < FColors.size(); ++i)
      if (FColors[i].rgb() == c.rgb()) return i + 1;
    FColors.push_back(c);
    return FColors.size();
  }

  // Text in RTF: control characters of RTF escaped, TAB and the line break
  // as their words, every character outside ASCII as \u with "?".
  static std::string Escape(const std::u16string& Text, bool Words = true) {
    std::string out;
    for (char16_t c : Text) {
      if (c == u'\\' || c == u'{' || c == u'}') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (Words && c == u'\t') {
        out += "\\tab ";
      } else if (Words && c == u'\u2028') {
        out += "\\line ";
      } else if (c >= 0x20 && c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x20) {
        out += "?";
      } else {
        out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
      }
    }
    return out;
  }
  static std::string Escape(const std::string& Utf8, bool Words) {
    return Escape(QString::fromStdString(Utf8).toStdU16String(), Words);
  }

  // Blocks of the body (Level 0) or of a cell of a table at Level (1 the
  // outermost); EndsCell: the last block ends the cell. FullTwips is the
  // width a table among them may take: the text's, or the cell's inside
  // its padding.
  void WriteBlocks(const std::vector<TNoteBlock>& Blocks, std::string& Out, int Level, bool EndsCell, int32_t FullTwips) {
    for (size_t i = 0; i < Blocks.size(); ++i) {
      const bool last = EndsCell && i + 1 == Blocks.size();
      if (const auto* table = std::get_if<TNoteTable>(&Blocks[i].Value)) {
        if (Level >= kMaxTableDepth) {
          // Deeper than a note holds: the table's cells' blocks, in the cell.
          for (const TNoteCell& cell : table->Cells) WriteBlocks(cell.Blocks, Out, Level, false, FullTwips);
        } else {
          Table(*table, Out, Level + 1, FullTwips);
        }
        if (last) Out += "\\pard\\intbl" + Itap(Level) + CellEnd(Level);
        continue;
      }
      Paragraph(std::get<TNoteParagraph>(Blocks[i].Value), Out, Level, last);
    }
  }

  // The paragraph words of a paragraph in a table at Level nested in
  // another (\itap); none for the outermost level, whose \intbl says it.
  static std::string Itap(int Level) { return Level > 1 ? "\\itap" + std::to_string(Level) : std::string(); }
  // The end of a cell of a table at Level. A nested cell's end is a
  // paragraph end for readers that know no nesting, as its row's end is.
  static const char* CellEnd(int Level) { return Level > 1 ? "\\nestcell{\\nonesttables\\par}\n" : "\\cell\n"; }

  void Paragraph(const TNoteParagraph& Para, std::string& Out, int Level, bool EndsCell) {
    const TParaStyle& p = ParaStyleOf(FDoc, Para.ParaStyleNo);
    Out += "\\pard\\plain";
    if (Level > 0) Out += "\\intbl" + Itap(Level);
    switch (p.Alignment) {
      case TParaAlign::Right: Out += "\\qr"; break;
      case TParaAlign::Center: Out += "\\qc"; break;
      case TParaAlign::Justify: Out += "\\qj"; break;
      default: Out += "\\ql";
    }
    const std::u16string marker = FLists.NextMarker(Para);
    int32_t left = Twips(p.LeftIndent), first = Twips(p.FirstIndent);
    if (!marker.empty()) {
      left += kMarkerTwips;
      first = -kMarkerTwips;
    }
    Out += "\\li" + std::to_string(left) + "\\ri" + std::to_string(Twips(p.RightIndent)) + "\\fi" + std::to_string(first);
    Out += "\\sb" + std::to_string(Twips(p.SpaceBefore)) + "\\sa" + std::to_string(Twips(p.SpaceAfter));
    if (p.LineSpacing != 100) Out += "\\sl" + std::to_string(240 * p.LineSpacing / 100) + "\\slmult1";
    if (const size_t back = ColorNo(p.BackColor)) Out += "\\cbpat" + std::to_string(back);
    if (Para.PageBreakBefore) Out += "\\pagebb";
    for (const TParaTab& tab : p.Tabs) {
      static const char* const kKind[] = {"", "\\tqc", "\\tqr", "\\tqdec"};
      static const char* const kLeader[] = {"", "\\tldot", "\\tlhyph", "\\tlul", "\\tlth", "\\tleq"};
      Out += kKind[static_cast<int>(tab.Align) & 3];
      if (static_cast<size_t>(tab.Leader) < std::size(kLeader)) Out += kLeader[static_cast<size_t>(tab.Leader)];
      Out += "\\tx" + std::to_string(Twips(tab.Position));
    }
    // A line is drawn as the bottom border of its paragraph.
    for (const TNoteItem& item : Para.Items)
      if (item.Kind == TNoteItemKind::Line) {
        Out += LineBorder(item);
        break;
      }
    Out += "\n";
    if (!marker.empty()) {
      const int32_t style = Para.Items.empty() ? 0 : Para.Items[0].StyleNo;
      Out += "{" + RunFormat(TextStyleOf(FDoc, style)) + " " + Escape(marker) + "\\tab}";
    }
    for (const TNoteItem& item : Para.Items) Item(item, Out);
    Out += EndsCell ? CellEnd(Level) : "\\par\n";
  }

  std::string LineBorder(const TNoteItem& Line) {
    static const char* const kKinds[] = {"\\brdrs", "\\brdrs", "\\brdrinset", "\\brdrdot", "\\brdrdash"};
    const auto style = static_cast<size_t>(Line.LineStyle);
    std::string b = Line.LineStyle == TLineStyle::Rectangle ? "\\box" : "\\brdrb";
    b += style <= kLastLineStyle ? kKinds[style] : kKinds[0];
    // A border is at most 75 twips thick.
    b += "\\brdrw" + std::to_string(std::min(Twips(Line.Width), 75));
    size_t color = ColorNo(Line.LineColor);
    if (!color) color = ColorNo(clWindowText);
    if (color) b += "\\brdrcf" + std::to_string(color);
    return b;
  }

  std::string RunFormat(const TTextStyle& s) {
    std::string f = "\\f" + std::to_string(FontNo(s.FontName)) + "\\fs" + std::to_string(s.Size * 2);
    if (s.FontStyle & fsBold) f += "\\b";
    if (s.FontStyle & fsItalic) f += "\\i";
    if (s.FontStyle & fsUnderline) f += "\\ul";
    if (s.FontStyle & fsStrikeOut) f += "\\strike";
    if (s.VShift == TVShift::Subscript) f += "\\sub";
    if (s.VShift == TVShift::Superscript) f += "\\super";
    if (const size_t color = ColorNo(s.Color)) f += "\\cf" + std::to_string(color);
    if (const size_t back = ColorNo(s.BackColor)) f += "\\chcbpat" + std::to_string(back);
    return f;
  }

  void Item(const TNoteItem& Item, std::string& Out) {
    for (const std::string& anchor : Item.Anchors) {
      const std::string name = Escape(anchor, false);
      Out += "{\\*\\bkmkstart " + name + "}{\\*\\bkmkend " + name + "}";
    }
    std::string content;
    if (Item.Kind == TNoteItemKind::Picture)
      content = Picture(Item);
    else if (!Item.Text.empty())
      content = "{" + RunFormat(TextStyleOf(FDoc, Item.StyleNo)) + " " + Escape(Item.Text) + "}";
    if (content.empty()) return;
    if (Item.Link.empty()) {
      Out += content;
      return;
    }
    // The target is one quoted argument of the field: a quote in it is
    // written as its URL escape.
    std::string target;
    for (char c : Item.Link) target += c == '"' ? std::string("%22") : std::string(1, c);
    Out += "{\\field{\\*\\fldinst HYPERLINK \"" + Escape(target, false) + "\"}{\\fldrslt " + content + "}}";
  }

  std::string Picture(const TNoteItem& Item) const {
    if (Item.PictureNo >= FDoc.Pictures.size()) return {};
    if (std::string meta = Metafile(Item); !meta.empty()) return meta;
    const std::optional<TEmbeddedPicture> picture = EmbeddablePicture(FDoc.Pictures[Item.PictureNo]);
    if (!picture) return {};
    const char* kind = picture->Jpeg ? "\\jpegblip" : "\\pngblip";
    const int32_t w = picture->Size.isEmpty() ? Item.Width : picture->Size.width();
    const int32_t h = picture->Size.isEmpty() ? Item.Height : picture->Size.height();
    const int32_t shownW = Item.Width > 0 ? Item.Width : w, shownH = Item.Height > 0 ? Item.Height : h;
    return PictGroup(kind, w, h, Twips(shownW), Twips(shownH), reinterpret_cast<const uint8_t*>(picture->Bytes.constData()),
                     static_cast<size_t>(picture->Bytes.size()));
  }

  // A WMF or EMF picture as the metafile itself: \wmetafile8 with the
  // records after the placeable header, or \emfblip with the whole file;
  // picw and pich in hundredths of a millimetre. Empty for other pictures.
  std::string Metafile(const TNoteItem& Item) const {
    const std::vector<uint8_t>& bytes = FDoc.Pictures[Item.PictureNo].Bytes;
    const auto own = plat::MetafileSizeOf(bytes.data(), bytes.size());
    if (!own) return {};
    const int32_t shownW = Item.Width > 0 ? Item.Width : own->Width, shownH = Item.Height > 0 ? Item.Height : own->Height;
    auto himetric = [](int32_t Pixels) { return static_cast<int32_t>(int64_t{Pixels} * 2540 / 96); };
    switch (plat::MetafileKindOf(bytes.data(), bytes.size())) {
      case plat::TMetafileKind::Emf:
        return PictGroup("\\emfblip", himetric(own->Width), himetric(own->Height), Twips(shownW), Twips(shownH),
                         bytes.data(), bytes.size());
      case plat::TMetafileKind::Wmf: {
        const auto layout = plat::WmfLayoutOf(bytes.data(), bytes.size());
        if (!layout) return {};
        return PictGroup("\\wmetafile8", himetric(own->Width), himetric(own->Height), Twips(shownW), Twips(shownH),
                         bytes.data() + layout->HeaderAt, bytes.size() - layout->HeaderAt);
      }
      case plat::TMetafileKind::None: break;
    }
    return {};
  }

  static std::string PictGroup(const char* Kind, int32_t W, int32_t H, int32_t GoalW, int32_t GoalH, const uint8_t* Bytes,
                               size_t Size) {
    std::string o = std::string("{\\pict") + Kind + "\\picw" + std::to_string(W) + "\\pich" + std::to_string(H) +
                    "\\picwgoal" + std::to_string(GoalW) + "\\pichgoal" + std::to_string(GoalH) + "\n";
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < Size; ++i) {
      o += kHex[Bytes[i] >> 4];
      o += kHex[Bytes[i] & 15];
      if (i % 64 == 63) o += "\n";
    }
    o += "}";
    return o;
  }

  // A table at Level (1 in the body). The rows of the outermost table
  // name their cells before them (\trowd ... \row); a table nested in a
  // cell gives each row's definition after its cells, in \nesttableprops,
  // and a paragraph end in \nonesttables for readers that know no nesting.
  void Table(const TNoteTable& Table, std::string& Out, int Level, int32_t FullTwips) {
    if (Table.Rows <= 0 || Table.Cols <= 0) return;
    const std::vector<int32_t> widths = ColumnTwips(Table, FullTwips);
    const TTableGrid grid(Table);
    const std::string itap = Itap(Level);
    for (int32_t r = 0; r < Table.Rows; ++r) {
      const std::string row = RowDefinition(Table, grid, widths, r);
      if (Level == 1) Out += row;
      for (int32_t c = 0; c < Table.Cols; ++c) {
        const TNoteCell* cell = grid.At(r, c);
        if (cell && cell->Row == r && cell->Col == c && !cell->Blocks.empty()) {
          WriteBlocks(cell->Blocks, Out, Level, true, CellContentTwips(widths, c, cell->ColSpan, Table.CellPadding));
        } else {
          Out += "\\pard\\intbl" + itap + CellEnd(Level);
        }
      }
      if (Level == 1)
        Out += "\\row\n";
      else
        Out += "\\intbl" + itap + "{\\*\\nesttableprops" + row + "\\nestrow}{\\nonesttables\\par}\n";
    }
    if (Level == 1) Out += "\\pard\n";
  }

  // The definition of row R: its padding, heading flag and each column's
  // cell with its borders, alignment, background, merging and right edge.
  std::string RowDefinition(const TNoteTable& Table, const TTableGrid& Grid, const std::vector<int32_t>& Widths, int32_t R) {
    // Flat tables draw each cell's chosen sides with the cells' border width.
    const bool flat = Table.BorderColor != clNone;
    const int32_t lineWidth = flat ? Table.CellBorderWidth : Table.BorderWidth;
    std::string border = "\\brdrs\\brdrw" + std::to_string(std::max<int32_t>(Twips(lineWidth), 0));
    if (flat)
      if (const size_t color = ColorNo(Table.BorderColor)) border += "\\brdrcf" + std::to_string(color);
    std::string o = "\\trowd\\trgaph" + std::to_string(Twips(Table.CellPadding)) + "\\trleft0";
    if (R < Table.HeadingRows) o += "\\trhdr";
    if (flat) {
      // The frame around a flat table is the rows' outer sides.
      std::string frame = "\\brdrnone";
      if (Table.BorderWidth > 0) {
        frame = "\\brdrs\\brdrw" + std::to_string(Twips(Table.BorderWidth));
        if (const size_t color = ColorNo(Table.BorderColor)) frame += "\\brdrcf" + std::to_string(color);
      }
      for (const char* side : {"\\trbrdrt", "\\trbrdrl", "\\trbrdrb", "\\trbrdrr"}) o += side + frame;
    }
    o += "\n";
    int32_t right = 0;
    for (int32_t c = 0; c < Table.Cols; ++c) {
      const TNoteCell* cell = Grid.At(R, c);
      const uint8_t sides = flat && cell ? cell->Borders : cbAll;
      if (lineWidth > 0) {
        if (sides & cbTop) o += "\\clbrdrt" + border;
        if (sides & cbLeft) o += "\\clbrdrl" + border;
        if (sides & cbBottom) o += "\\clbrdrb" + border;
        if (sides & cbRight) o += "\\clbrdrr" + border;
      }
      if (cell && cell->VAlign == TCellVAlign::Middle) o += "\\clvertalc";
      if (cell && cell->VAlign == TCellVAlign::Bottom) o += "\\clvertalb";
      const int32_t back = cell && cell->BackColor != clNone ? cell->BackColor : Table.BackColor;
      if (const size_t color = ColorNo(back)) o += "\\clcbpat" + std::to_string(color);
      if (cell && cell->ColSpan > 1) o += cell->Col == c ? "\\clmgf" : "\\clmrg";
      if (cell && cell->RowSpan > 1) o += cell->Row == R ? "\\clvmgf" : "\\clvmrg";
      right += Widths[static_cast<size_t>(c)];
      o += "\\cellx" + std::to_string(right) + "\n";
    }
    return o;
  }

  const TNoteDocument& FDoc;
  const QPalette& FPalette;
  TListCounter FLists;
  std::vector<std::string> FFonts;
  std::vector<QColor> FColors;
};

}  // namespace

std::string WriteRtf(const TNoteDocument& Doc, const QPalette& Palette) { return TRtfWriter(Doc, Palette).Write(); }

}  // namespace qbx
