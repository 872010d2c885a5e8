// ExportXml: XML of note documents.
#include "app/export/ExportXml.h"

#include <filesystem>
#include <iterator>
#include <map>

#include "app/export/ExportCommon.h"
#include "app/export/ExportNames.h"
#include "app/export/ExportText.h"
#include "platform/WideText.h"

namespace qbx {
namespace {

std::string A(const char* Name, const std::string& Value) { return std::string(" ") + Name + "=\"" + XmlEscape(Value) + "\""; }
std::string A(const char* Name, int64_t Value) { return A(Name, std::to_string(Value)); }
std::string B(const char* Name, bool Value) { return A(Name, Value ? "1" : "0"); }

class TXmlWriter {
public:
  TXmlWriter(const TNoteDocument& Doc, const std::string& Prefix, const QPalette& Palette)
      : FDoc(Doc), FPrefix(Prefix), FPalette(Palette) {}

  TXmlPage Write() {
    std::string& o = FPage.Xml;
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rvxml>\n<styles>\n";
    for (size_t i = 0; i < FDoc.Styles.TextStyles.size(); ++i) {
      const TTextStyle& s = FDoc.Styles.TextStyles[i];
      static const char* const kShift[] = {"normal", "subscript", "superscript"};
      o += "<textstyle" + A("no", static_cast<int64_t>(i)) + A("fontname", s.FontName) + A("size", s.Size) +
           B("bold", s.FontStyle & fsBold) + B("italic", s.FontStyle & fsItalic) +
           B("underline", s.FontStyle & fsUnderline) + B("strikeout", s.FontStyle & fsStrikeOut) +
           B("overline", s.Effects & rveOverline) + A("color", Color(s.Color)) + A("bgcolor", Color(s.BackColor)) +
           A("vshift", kShift[static_cast<int>(s.VShift) % 3]) + B("jump", s.Jump) + "/>\n";
    }
    for (size_t i = 0; i < FDoc.Styles.ParaStyles.size(); ++i) {
      const TParaStyle& p = FDoc.Styles.ParaStyles[i];
      static const char* const kAlign[] = {"left", "right", "center", "justify"};
      static const char* const kTabAligns[] = {"left", "center", "right", "decimal"};
      o += "<parastyle" + A("no", static_cast<int64_t>(i)) + A("align", kAlign[static_cast<int>(p.Alignment) & 3]) +
           A("leftindent", p.LeftIndent) + A("rightindent", p.RightIndent) + A("firstindent", p.FirstIndent) +
           A("spacebefore", p.SpaceBefore) + A("spaceafter", p.SpaceAfter) + A("linespacing", p.LineSpacing) +
           A("bgcolor", Color(p.BackColor));
      if (!p.Tabs.empty()) {
        std::string tabs;
        static const char* const kTabLeaders[] = {"", "dots", "hyphens", "underline", "thick", "equals"};
        for (const TParaTab& t : p.Tabs) {
          tabs += (tabs.empty() ? "" : " ") + std::to_string(t.Position) + ":" + kTabAligns[static_cast<int>(t.Align) & 3];
          const auto leader = static_cast<size_t>(t.Leader);
          if (leader > 0 && leader < std::size(kTabLeaders)) tabs += std::string(":") + kTabLeaders[leader];
        }
        o += A("tabs", tabs);
      }
      o += "/>\n";
    }
    for (size_t i = 0; i < FDoc.Styles.ListStyles.size(); ++i) {
      const TListStyle& l = FDoc.Styles.ListStyles[i];
      static const char* const kKinds[] = {"disc", "circle", "square", "decimal", "lower-alpha", "upper-alpha",
                                           "lower-roman", "upper-roman"};
      o += "<liststyle" + A("no", static_cast<int64_t>(i)) + A("kind", kKinds[static_cast<int>(l.Kind) % 8]) +
           A("level", l.Indent) + A("startfrom", l.StartFrom) + A("prefix", l.Prefix) + A("suffix", l.Suffix) + "/>\n";
    }
    // The background picture is a file of its own, named as the document's pictures are.
    std::string image;
    if (!FDoc.Background.Bytes.empty()) {
      THtmlPicture out;
      out.FileName = FPrefix + std::to_string(FPage.Pictures.size() + 1) + "." + PictureExtension(FDoc.Background);
      out.Bytes = &FDoc.Background.Bytes;
      FPage.Pictures.push_back(out);
      image = A("image", out.FileName);
    }
    static const char* const kStyles[] = {"none", "tiled"};
    o += "</styles>\n<background" + A("color", Color(FDoc.BackColor)) +
         A("style", kStyles[static_cast<int>(FDoc.BackgroundStyle) & 1]) + image + A("left", FDoc.LeftMargin) +
         A("top", FDoc.TopMargin) + A("right", FDoc.RightMargin) + A("bottom", FDoc.BottomMargin) + "/>\n<document>\n";
    WriteBlocks(FDoc.Blocks);
    o += "</document>\n</rvxml>\n";
    return std::move(FPage);
  }

private:
  std::string Color(int32_t C) const {
    const QColor c = ExportColor(C, FPalette);
    return c.isValid() ? HexColor(c) : "none";
  }

  void WriteBlocks(const std::vector<TNoteBlock>& Blocks) {
    std::string& o = FPage.Xml;
    for (const TNoteBlock& block : Blocks) {
      if (const auto* t = std::get_if<TNoteTable>(&block.Value)) {
        o += "<table" + A("rows", t->Rows) + A("cols", t->Cols) + A("border", t->BorderWidth) +
             A("padding", t->CellPadding) + A("spacing", t->CellSpacing) + A("width", t->BestWidth) +
             A("bgcolor", Color(t->BackColor)) + A("bordercolor", Color(t->BorderColor)) +
             A("cellborder", t->CellBorderWidth) + A("headingrows", t->HeadingRows) + ">\n";
        for (int32_t w : t->ColumnWidths) o += "<column" + A("width", w) + "/>\n";
        for (const TNoteCell& cell : t->Cells) {
          o += "<cell" + A("row", cell.Row) + A("col", cell.Col) + A("rowspan", cell.RowSpan) +
               A("colspan", cell.ColSpan) + A("bgcolor", Color(cell.BackColor)) +
               A("valign", static_cast<int32_t>(cell.VAlign)) + A("borders", cell.Borders) + ">\n";
          WriteBlocks(cell.Blocks);
          o += "</cell>\n";
        }
        o += "</table>\n";
        continue;
      }
      const auto& p = std::get<TNoteParagraph>(block.Value);
      // list is the list's style; listno tells lists of one style apart, so
      // that a list broken by other paragraphs goes on counting when read back.
      o += "<p" + A("style", p.ParaStyleNo) + (p.ListNo >= 0 && static_cast<size_t>(p.ListNo) < FDoc.Lists.size()
                                                   ? A("list", FDoc.Lists[static_cast<size_t>(p.ListNo)]) +
                                                         A("listno", p.ListNo)
                                                   : std::string()) +
           (p.PageBreakBefore ? A("pagebreak", 1) : std::string()) + ">";
      for (const TNoteItem& item : p.Items) Item(item);
      o += "</p>\n";
    }
  }

  void Item(const TNoteItem& Item) {
    std::string& o = FPage.Xml;
    for (const std::string& anchor : Item.Anchors) o += "<anchor" + A("name", anchor) + "/>";
    const std::string link = Item.Link.empty() ? std::string() : A("link", Item.Link);
    if (Item.Kind == TNoteItemKind::Picture) {
      if (Item.PictureNo >= FDoc.Pictures.size()) return;
      auto found = FNames.find(Item.PictureNo);
      if (found == FNames.end()) {
        const TNotePicture& picture = FDoc.Pictures[Item.PictureNo];
        THtmlPicture out;
        out.FileName = FPrefix + std::to_string(FPage.Pictures.size() + 1) + "." + PictureExtension(picture);
        out.Bytes = &picture.Bytes;
        FPage.Pictures.push_back(out);
        found = FNames.emplace(Item.PictureNo, out.FileName).first;
      }
      o += "<img" + A("style", Item.StyleNo) + A("src", found->second) + A("width", Item.Width) +
           A("height", Item.Height) + link + "/>";
      return;
    }
    if (Item.Kind == TNoteItemKind::Line) {
      static const char* const kStyles[] = {"line", "rectangle", "3d", "dotted", "dashed"};
      const auto style = static_cast<size_t>(Item.LineStyle);
      o += "<hr" + A("style", Item.StyleNo) + A("width", Item.Width) +
           A("linestyle", std::string(style <= kLastLineStyle ? kStyles[style] : kStyles[0])) +
           A("color", Color(Item.LineColor)) + link + "/>";
      return;
    }
    if (Item.Text.empty()) return;
    o += "<t" + A("style", Item.StyleNo) + link + ">";
    std::u16string piece;
    auto flush = [&] {
      o += XmlEscape(plat::WideToUtf8(piece));
      piece.clear();
    };
    for (char16_t c : Item.Text) {
      if (c == u'\t' || c == u'\u2028') {
        flush();
        o += c == u'\t' ? "<tab/>" : "<br/>";
      } else {
        piece += c;
      }
    }
    flush();
    o += "</t>";
  }

  const TNoteDocument& FDoc;
  const std::string& FPrefix;
  const QPalette& FPalette;
  TXmlPage FPage;
  std::map<uint32_t, std::string> FNames;
};

}  // namespace

TXmlPage WriteXml(const TNoteDocument& Doc, const std::string& ImagesPrefix, const QPalette& Palette) {
  return TXmlWriter(Doc, ImagesPrefix, Palette).Write();
}

void SaveXmlFile(const std::string& FileName, const TNoteDocument& Doc, const QPalette& Palette) {
  const std::filesystem::path path(FileName);
  const TXmlPage page = WriteXml(Doc, ExtractFileNameNoExt(path.filename().string()) + "_image", Palette);
  WriteFileBytes(FileName, page.Xml);
  for (const THtmlPicture& picture : page.Pictures)
    WriteFileBytes((path.parent_path() / picture.FileName).string(), *picture.Bytes);
}

}  // namespace qbx
