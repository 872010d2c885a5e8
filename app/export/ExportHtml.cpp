// ExportHtml: HTML pages of note documents.
#include "app/export/ExportHtml.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "app/editing/NoteTextDocument.h"
#include "app/editing/TabLeaders.h"
#include "app/export/ExportCommon.h"
#include "app/export/ExportText.h"
#include "app/export/HtmlTableLook.h"
#include "platform/WideText.h"

namespace qbx {

namespace {

// Both ways of writing alignment use these words: ParaCss as the value of text-align, Paragraph as
// the value of the align attribute. Left and any value without a case of its own come out as
// "left".
const char* AlignName(TParaAlign Align) {
  switch (Align) {
    case TParaAlign::Right: return "right";
    case TParaAlign::Center: return "center";
    case TParaAlign::Justify: return "justify";
    default: return "left";
  }
}

// The size of the simplified HTML's <font size>, 1 to 7, nearest to Points.
int FontSizeNumber(int32_t Points) {
  // Each size begins half way up from the size before, so the lower limits are 8, 9, 11, 13, 16,
  // 21 and 30 points. 11 points gives 3, 20 points gives 5 and 21 gives 6; anything under 9 stays
  // 1, and 30 or more is 7.
  static const int32_t kPoints[] = {8, 10, 12, 14, 18, 24, 36};
  int best = 1;
  for (int i = 0; i < 7; ++i)
    if (Points >= kPoints[i] - (i > 0 ? (kPoints[i] - kPoints[i - 1]) / 2 : 0)) best = i + 1;
  return best;
}

// A relative file name as an address: the characters that mean something
// in an address (a blank, "#", "?", "%") are percent-encoded, so that a page
// named "a #1.htm" finds "a #1_files/image1.png".
std::string RelativeUrl(const std::string& Name) {
  // The slash between folders is kept. A percent sign is encoded as well, so the name has to come
  // in raw: "%20" in it would go out as "%2520".
  std::string out;
  for (char c : Name) {
    switch (c) {
      case ' ': out += "%20"; break;
      case '#': out += "%23"; break;
      case '%': out += "%25"; break;
      case '?': out += "%3F"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Px(int32_t V) { return std::to_string(V) + "px"; }

// The tabs of Para in CSS pixels: each line, up to a soft line break, is
// laid out alone and unwrapped, its stops measured from the text's edge
// (the first line begins at the first-line indent, the others at the left
// indent), and a picture takes its shown width.
std::vector<TTabSpan> MeasureTabs(const TNoteDocument& Doc, const TNoteParagraph& Para, const QPalette& Palette) {
  // Without a tab there is nothing to measure, so most of the work below is skipped and Text finds
  // no spans to take.
  if (std::none_of(Para.Items.begin(), Para.Items.end(),
                   [](const TNoteItem& I) { return I.Text.find(u'\t') != std::u16string::npos; }))
    return {};
  // A device of the page's 96 pixels to the inch, whatever the screen's.
  QImage device(1, 1, QImage::Format_ARGB32);
  // 96 dots to the inch over 0.0254 metres is about 3780 dots to the metre.
  device.setDotsPerMeterX(3780);
  device.setDotsPerMeterY(3780);
  QString text;
  QList<QTextLayout::FormatRange> formats;
  // The items are joined into one text, and each leaves a format range over the characters it
  // added. A line item adds none, so its empty range is dropped.
  for (const TNoteItem& item : Para.Items) {
    QTextLayout::FormatRange range;
    range.start = static_cast<int>(text.size());
    range.format = TextStyleFormat(TextStyleOf(Doc, item.StyleNo), item.StyleNo, Palette);
    if (item.Kind == TNoteItemKind::Text) {
      text += QString::fromStdU16String(item.Text);
    } else if (item.Kind == TNoteItemKind::Picture && item.Width > 0) {
      // A no-break space spaced out to the picture's width.
      text += QChar(0x00A0);
      const QFontMetricsF metrics(range.format.font(), &device);
      range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
      // Letter spacing is added to the character's own advance. For a picture 30 wide and a blank
      // of 4 the spacing is 26, so a tab after the picture starts where the picture ends.
      range.format.setFontLetterSpacing(item.Width - metrics.horizontalAdvance(QChar(0x00A0)));
    }
    range.length = static_cast<int>(text.size()) - range.start;
    if (range.length > 0) formats.append(range);
  }
  // The layout stretches stops by the device's resolution over the screen's.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double screenDpi = screen ? std::round(screen->logicalDotsPerInchY()) : 96.0;
  // On a screen of 120 dots to the inch the scale is 0.8. A stop at 130 is then handed over as
  // 162.5, which the layout brings back to 130.
  const double scale = screenDpi > 0 ? 96.0 / screenDpi : 1.0;
  // A copy, because the first-line indent is cleared in it after the first line.
  TParaStyle style = ParaStyleOf(Doc, Para.ParaStyleNo);
  std::vector<TTabLeader> leaders;
  for (const TParaTab& t : style.Tabs) leaders.push_back(t.Leader);
  std::vector<TTabSpan> spans;
  // The comparison includes the text's size so that an empty text or one ending in a break still
  // has its last line. The loop ends there, as from becomes size + 1.
  for (int from = 0; from <= text.size();) {
    int to = static_cast<int>(text.indexOf(QChar(0x2028), from));
    if (to < 0) to = static_cast<int>(text.size());
    const QString line = text.mid(from, to - from);
    if (line.contains(u'\t')) {
      // The stops are built again for each line, since they depend on the style's first-line
      // indent, and they are rescaled in place.
      QList<QTextOption::Tab> stops = QtTabs(style);
      for (QTextOption::Tab& t : stops) t.position /= scale;
      QList<QTextLayout::FormatRange> own;
      // Keeps the part of each format that lies on this line and counts it from the line's start.
      // A format over 0 to 10 on a line from 6 to 12 becomes start 0, length 4.
      for (QTextLayout::FormatRange r : formats) {
        const int start = std::max(r.start, from), end = std::min(r.start + r.length, to);
        if (end <= start) continue;
        r.start = start - from;
        r.length = end - start;
        own.append(r);
      }
      QTextLayout layout(line, QFont(), &device);
      QTextOption option;
      option.setTabs(stops);
      option.setWrapMode(QTextOption::ManualWrap);
      layout.setTextOption(option);
      layout.setFormats(own);
      layout.beginLayout();
      // The width is far beyond any real line, so nothing wraps and a stop far to the right is
      // still reached.
      for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) l.setLineWidth(1e7);
      layout.endLayout();
      for (TTabSpan span : TabSpans(layout, line, stops, leaders, scale)) {
        // From a position in the line to one in the paragraph's joined text.
        span.Position += from;
        spans.push_back(span);
      }
    }
    // The lines after the first begin at the left indent.
    style.FirstIndent = 0;
    from = to + 1;
  }
  return spans;
}

// A tab as a box as wide as its space, its leader as the box's bottom
// border on the baseline. The tab character stays in the box, where the
// page's white space rules let it take no room.
std::string TabBox(const TTabSpan& Span) {
  // Rounded to whole pixels. A negative width would make the declaration invalid, and the box
  // would then take its content's width.
  const auto width = std::max<int64_t>(0, std::llround(Span.Right - Span.Left));
  std::string css = "display: inline-block; width: " + std::to_string(width) + "px;";
  // Indexed by the leader's value, so the order has to follow TTabLeader. Entry 0 is no leader; a
  // value past the table draws no border either.
  static const char* const kBorder[] = {"", "1px dotted", "1px dashed", "1px solid", "2px solid", "3px double"};
  const auto leader = static_cast<size_t>(Span.Leader);
  if (leader > 0 && leader < std::size(kBorder)) css += std::string(" border-bottom: ") + kBorder[leader] + ";";
  return "<span style=\"" + css + "\">\t</span>";
}

// A font name inside a quoted CSS string: no quote or backslash can end it.
std::string CssString(const std::string& Text) {
  // The characters are dropped, not escaped, because HTML escapes are not read inside a style
  // element. The angle brackets go so that the name cannot close that element, the line breaks
  // because they end a quoted CSS string.
  std::string out;
  for (char c : Text)
    if (c != '\'' && c != '\\' && c != '<' && c != '>' && c != '\n' && c != '\r') out += c;
  return out;
}

// Weight and slant are written even when they are off, so that a run does not inherit them from
// what surrounds it. A colour that ExportColor gives as invalid is left out and the surrounding
// one shows.
std::string TextCss(const TTextStyle& s, const QPalette& Palette) {
  std::string css = "font-family: '" + CssString(s.FontName) + "'; font-size: " + std::to_string(s.Size) + "pt;";
  const QColor color = ExportColor(s.Color, Palette), back = ExportColor(s.BackColor, Palette);
  if (color.isValid()) css += " color: " + HexColor(color) + ";";
  if (back.isValid()) css += " background-color: " + HexColor(back) + ";";
  css += (s.FontStyle & fsBold) ? " font-weight: bold;" : " font-weight: normal;";
  css += (s.FontStyle & fsItalic) ? " font-style: italic;" : " font-style: normal;";
  // The decorations are gathered into one property, because a second text-decoration would replace
  // the first. Each part brings its own leading blank: underline and strikeout give
  // "text-decoration: underline line-through;".
  std::string deco;
  if (s.FontStyle & fsUnderline) deco += " underline";
  if (s.FontStyle & fsStrikeOut) deco += " line-through";
  if (s.Effects & rveOverline) deco += " overline";
  css += " text-decoration:" + (deco.empty() ? std::string(" none") : deco) + ";";
  if (s.VShift == TVShift::Subscript) css += " vertical-align: sub;";
  if (s.VShift == TVShift::Superscript) css += " vertical-align: super;";
  return css;
}

std::string ParaCss(const TParaStyle& p, const QPalette& Palette) {
  std::string css = std::string("text-align: ") + AlignName(p.Alignment) + ";";
  // CSS takes the four margins in the order top, right, bottom, left.
  css += " text-indent: " + Px(p.FirstIndent) + "; margin: " + Px(p.SpaceBefore) + " " + Px(p.RightIndent) + " " +
         Px(p.SpaceAfter) + " " + Px(p.LeftIndent) + ";";
  // At 100 nothing is written and the browser's normal line height for the font applies, which is
  // not the same as "100%".
  if (p.LineSpacing != 100) css += " line-height: " + std::to_string(p.LineSpacing) + "%;";
  const QColor back = ExportColor(p.BackColor, Palette);
  if (back.isValid()) css += " background-color: " + HexColor(back) + ";";
  return css;
}

// Writes one page by walking the note's blocks and appending to FPage.Html as it goes. Blocks
// hands each block to Paragraph or Table; Table goes through Cell back to Blocks, and Paragraph
// goes through Item to the runs, lines and pictures. Order matters, since list counters, tab spans
// and picture numbers advance with the text written.
class THtmlWriter {
public:
  THtmlWriter(const TNoteDocument& Doc, const THtmlOptions& Options, const QPalette& Palette)
      : FDoc(Doc), FOptions(Options), FPalette(Palette), FLists(Doc) {}

  // To be called once for a writer: the page is moved out at the end, while the counters and
  // picture names stay as they were left.
  THtmlPage Write() {
    std::string& o = FPage.Html;
    o += "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
    o += "<title>" + HtmlEscape(FOptions.Title) + "</title>\n";
    const QColor back = ExportColor(FDoc.BackColor, FPalette);
    if (FOptions.Styles) {
      o += "<style type=\"text/css\">\n";
      o += "body { margin: " + Px(FDoc.TopMargin) + " " + Px(FDoc.RightMargin) + " " + Px(FDoc.BottomMargin) + " " +
           Px(FDoc.LeftMargin) + ";" + (back.isValid() ? " background-color: " + HexColor(back) + ";" : "") + " }\n";
      // Removes the browser's own spacing. The .ps classes are more specific than these element
      // names, so a paragraph's own margins still win.
      o += "p, li { margin: 0; }\n";
      if (FOptions.ExternalStyleSheet.empty()) o += StyleClassesCss(FDoc.Styles, FPalette);
      o += "</style>\n";
      // The link stands after the page's own rules. The body rule stays in the page even then, as
      // margins and background belong to the document and not to its styles.
      if (!FOptions.ExternalStyleSheet.empty())
        o += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + HtmlEscape(RelativeUrl(FOptions.ExternalStyleSheet)) +
             "\">\n";
      o += "</head>\n<body>\n";
    } else {
      o += "</head>\n<body" + (back.isValid() ? " bgcolor=\"" + HexColor(back) + "\"" : std::string()) + ">\n";
    }
    Blocks(FDoc.Blocks);
    o += "</body>\n</html>\n";
    return std::move(FPage);
  }

private:
  // Inside the class this name hides the function of the namespace, so the qualifier is needed;
  // without it the method would call itself.
  static std::string Px(int32_t V) { return qbx::Px(V); }

  void Blocks(const std::vector<TNoteBlock>& Blocks) {
    // Paragraphs of one list that follow one another form one HTML list.
    int32_t openList = -1;
    // The open list is local to this call, so the blocks of a cell begin and end their own lists.
    // A table or a plain paragraph counts as list -1 and closes the one that is open.
    for (const TNoteBlock& block : Blocks) {
      const auto* para = std::get_if<TNoteParagraph>(&block.Value);
      const TListStyle* list = para ? FLists.StyleOf(*para) : nullptr;
      const int32_t listNo = list ? para->ListNo : -1;
      if (listNo != openList) {
        // Closing comes first because OpenList overwrites FListTag, which CloseList needs for the
        // end tag.
        CloseList(openList);
        if (list) OpenList(*list);
        openList = listNo;
      }
      if (para)
        Paragraph(*para, list != nullptr);
      else
        Table(std::get<TNoteTable>(block.Value));
    }
    CloseList(openList);
  }

  void OpenList(const TListStyle& List) {
    // Relies on the order of TListKind: bullets first, then the numbered kinds from Decimal on.
    // The names below are indexed by the same value and must keep that order.
    const bool numbered = List.Kind >= TListKind::Decimal;
    FListTag = numbered ? "ol" : "ul";
    static const char* const kTypes[] = {"disc", "circle", "square", "decimal", "lower-alpha", "upper-alpha",
                                         "lower-roman", "upper-roman"};
    FPage.Html += "<" + FListTag + " style=\"list-style-type: " + kTypes[static_cast<int>(List.Kind)] + ";\"";
    // An ordered list starts from 1 by itself, so only another start is written.
    if (numbered && List.StartFrom != 1) FPage.Html += " start=\"" + std::to_string(List.StartFrom) + "\"";
    FPage.Html += ">\n";
  }

  void CloseList(int32_t Open) {
    if (Open >= 0) FPage.Html += "</" + FListTag + ">\n";
  }

  void Paragraph(const TNoteParagraph& Para, bool InList) {
    // Called to advance the counter. The marker it gives is not used, as the browser draws the
    // markers of the list element.
    if (InList) FLists.NextMarker(Para);
    const char* tag = InList ? "li" : "p";
    std::string& o = FPage.Html;
    // Begins with a blank so that it can be appended to an open tag as it is.
    const char* pageBreak = Para.PageBreakBefore ? " style=\"page-break-before: always\"" : "";
    // A line with a link or an anchor takes the ordinary way, where Item writes both. So does a
    // line in a list, because the list's content has to stand in "li".
    if (!InList && !Para.Items.empty() &&
        std::all_of(Para.Items.begin(), Para.Items.end(),
                    [](const TNoteItem& I) { return I.Kind == TNoteItemKind::Line && I.Link.empty() && I.Anchors.empty(); })) {
      // A paragraph of a line is the line itself.
      for (const TNoteItem& line : Para.Items) {
        o += HorizontalLine(line, pageBreak) + "\n";
        // Only the first of several lines carries the page break; repeating it would start a page
        // before each line.
        pageBreak = "";
      }
      return;
    }
    const TParaStyle& style = ParaStyleOf(FDoc, Para.ParaStyleNo);
    if (FOptions.Styles) {
      o += std::string("<") + tag + " class=\"ps" + std::to_string(StyleIndex(Para.ParaStyleNo, FDoc.Styles.ParaStyles.size())) + "\"" + pageBreak + ">";
    } else {
      o += std::string("<") + tag + pageBreak;
      if (style.Alignment != TParaAlign::Left) o += std::string(" align=\"") + AlignName(style.Alignment) + "\"";
      o += ">";
    }
    // Measured before any item is written. Text then takes the spans one by one across all runs of
    // the paragraph, so the spans have to be in the order of the tabs.
    FTabs = MeasureTabs(FDoc, Para, FPalette);
    FNextTab = 0;
    bool any = false;
    for (const TNoteItem& item : Para.Items) {
      if (item.Kind == TNoteItemKind::Text && item.Text.empty()) continue;
      any = true;
      Item(item);
    }
    // A paragraph without content would collapse to no height; the break gives it one line.
    if (!any) o += "<br>";
    o += std::string("</") + tag + ">\n";
  }

  // A number outside the styles falls back to style 0: with three styles, both 5 and -1 give 0.
  static size_t StyleIndex(int32_t No, size_t Count) {
    return No >= 0 && static_cast<size_t>(No) < Count ? static_cast<size_t>(No) : 0;
  }

  void Item(const TNoteItem& Item) {
    std::string& o = FPage.Html;
    // Anchors are empty elements closed before the link opens, since one "a" may not stand inside
    // another.
    for (const std::string& anchor : Item.Anchors) o += "<a name=\"" + HtmlEscape(anchor) + "\"></a>";
    if (!Item.Link.empty()) {
      const std::string target = FOptions.OnWriteHyperlink ? FOptions.OnWriteHyperlink(Item.Link) : Item.Link;
      o += "<a href=\"" + HtmlEscape(target) + "\">";
    }
    if (Item.Kind == TNoteItemKind::Picture)
      Picture(Item);
    else if (Item.Kind == TNoteItemKind::Line)
      o += HorizontalLine(Item, "");
    else if (FOptions.Styles)
      o += "<span class=\"ts" + std::to_string(StyleIndex(Item.StyleNo, FDoc.Styles.TextStyles.size())) + "\">" +
           Text(Item.Text) + "</span>";
    else
      SimpleRun(Item);
    if (!Item.Link.empty()) o += "</a>";
  }

  // A line as a rule of its thickness, colour and style: attributes in the
  // simplified page, a style otherwise. Extra: further attributes.
  std::string HorizontalLine(const TNoteItem& Line, const char* Extra) const {
    // A line without a valid colour of its own is drawn in the palette's text colour.
    QColor color = ExportColor(Line.LineColor, FPalette);
    if (!color.isValid()) color = FPalette.color(QPalette::WindowText);
    const std::string c = HexColor(color), w = std::to_string(Line.Width);
    if (!FOptions.Styles) {
      std::string hr = "<hr size=\"" + w + "\" color=\"" + c + "\"";
      if (Line.LineStyle != TLineStyle::ThreeD) hr += " noshade";
      return hr + Extra + ">";
    }
    std::string css;
    // Dotted and dashed lines are a top border on a box without height, so the thickness is the
    // border's: 2 gives "border-top: 2px dotted". The others put the thickness into the height.
    switch (Line.LineStyle) {
      case TLineStyle::Rectangle: css = "height: " + w + "px; border: 1px solid " + c + "; background: none;"; break;
      case TLineStyle::ThreeD: css = "height: " + w + "px; border: 1px inset " + c + ";"; break;
      case TLineStyle::Dotted: css = "height: 0; border: none; border-top: " + w + "px dotted " + c + ";"; break;
      case TLineStyle::Dashed: css = "height: 0; border: none; border-top: " + w + "px dashed " + c + ";"; break;
      default: css = "height: " + w + "px; border: none; background-color: " + c + "; color: " + c + ";"; break;
    }
    // Extra is used here only as a sign. The one value other than empty that is passed in is the
    // page break's style attribute, and a second style attribute on a tag would be ignored.
    std::string extra = Extra;
    if (!extra.empty()) {
      // One style attribute: the page break joins the line's.
      css += " page-break-before: always;";
    }
    return "<hr style=\"" + css + "\">";
  }

  // Background and overline are not written here; only TextCss has them.
  void SimpleRun(const TNoteItem& Item) {
    const TTextStyle& s = TextStyleOf(FDoc, Item.StyleNo);
    std::string open = "<font face=\"" + HtmlEscape(s.FontName) + "\" size=\"" + std::to_string(FontSizeNumber(s.Size)) + "\"";
    const QColor color = ExportColor(s.Color, FPalette);
    if (color.isValid()) open += " color=\"" + HexColor(color) + "\"";
    open += ">";
    std::string close = "</font>";
    // Adds the opening tag at the end and the closing tag at the front, so the two sides mirror
    // each other: bold and italic give "<font ...><b><i>" and "</i></b></font>".
    auto wrap = [&](bool On, const char* Tag) {
      if (!On) return;
      open += std::string("<") + Tag + ">";
      close = std::string("</") + Tag + ">" + close;
    };
    wrap(s.FontStyle & fsBold, "b");
    wrap(s.FontStyle & fsItalic, "i");
    wrap(s.FontStyle & fsUnderline, "u");
    wrap(s.FontStyle & fsStrikeOut, "s");
    wrap(s.VShift == TVShift::Subscript, "sub");
    wrap(s.VShift == TVShift::Superscript, "sup");
    FPage.Html += open + Text(Item.Text) + close;
  }

  // Blanks after a blank, and at the start of a run, are written as
  // non-breaking ones so that the page shows them as the note does.
  std::string Text(const std::u16string& Text) {
    std::string out;
    // Starting as if after a blank makes a leading blank non-breaking: " a  b" becomes "&nbsp;a
    // &nbsp;b".
    bool afterBlank = true;
    size_t start = 0;
    // Writes the characters from start up to End, escaped. The cuts fall only at a blank, a tab or
    // a line separator, so a surrogate pair is not split.
    auto flush = [&](size_t End) {
      if (End > start) out += HtmlEscape(plat::WideToUtf8(std::u16string_view(Text).substr(start, End - start)));
    };
    for (size_t i = 0; i < Text.size(); ++i) {
      const char16_t c = Text[i];
      const char* replace = nullptr;
      if (c == u' ' && afterBlank) replace = "&nbsp;";
      if (c == u'\u2028') replace = "<br>";
      // A tab for which no measured span is left stays in the text as a plain character.
      if (c == u'\t' && FNextTab < FTabs.size()) {
        flush(i);
        out += TabBox(FTabs[FNextTab++]);
        start = i + 1;
      } else if (replace) {
        flush(i);
        out += replace;
        start = i + 1;
      }
      afterBlank = c == u' ';
    }
    flush(Text.size());
    return out;
  }

  void Picture(const TNoteItem& Item) {
    // An item that points to no picture writes nothing.
    if (Item.PictureNo >= FDoc.Pictures.size()) return;
    // The number of a picture leads to the address it got when first shown. Later showings reuse
    // it, so a picture is stored or handed back once.
    auto found = FPictureNames.find(Item.PictureNo);
    if (found == FPictureNames.end() && FOptions.OnSavePicture) {
      found = FPictureNames.emplace(Item.PictureNo, FOptions.OnSavePicture(FDoc.Pictures[Item.PictureNo])).first;
    } else if (found == FPictureNames.end()) {
      const TNotePicture* picture = &FDoc.Pictures[Item.PictureNo];
      THtmlPicture out;
      if (!ReadersShowPicture(FOptions.Readers, picture->Format)) {
        // When no PNG can be made of the picture, it keeps its own bytes and extension.
        if (std::optional<TNotePicture> png = PictureForReaders(*picture, FOptions.Readers)) {
          auto converted = std::make_shared<const TNotePicture>(std::move(*png));
          // Shares ownership of the whole converted picture but points at its bytes. That keeps
          // the local picture pointer valid after this block, and the bytes alive for as long as
          // some copy of the page has them.
          out.Converted = std::shared_ptr<const std::vector<uint8_t>>(converted, &converted->Bytes);
          picture = converted.get();
        }
      }
      // Numbered by the files handed back so far, in the order pictures are first shown, and not
      // by the picture's place in the document.
      out.FileName = FOptions.ImagesPrefix + std::to_string(FPage.Pictures.size() + 1) + "." + PictureExtension(*picture);
      // Without a conversion this points into the document, which then has to outlive the page.
      out.Bytes = out.Converted ? out.Converted.get() : &picture->Bytes;
      FPage.Pictures.push_back(out);
      found = FPictureNames.emplace(Item.PictureNo, out.FileName).first;
    }
    std::string& o = FPage.Html;
    o += "<img src=\"" + HtmlEscape(RelativeUrl(found->second)) + "\"";
    if (Item.Width > 0 && Item.Height > 0)
      o += " width=\"" + std::to_string(Item.Width) + "\" height=\"" + std::to_string(Item.Height) + "\"";
    o += " alt=\"\">";
  }

  void Table(const TNoteTable& Table) {
    // The depth is not raised here, so tables still deeper take this way too, and their text lands
    // in the same cell.
    if (FTableDepth >= kMaxTableDepth) {
      // Deeper than a note holds: the table's cells' blocks, in the cell.
      for (const TNoteCell& cell : Table.Cells) Blocks(cell.Blocks);
      return;
    }
    ++FTableDepth;
    std::string& o = FPage.Html;
    o += "<table" + HtmlTableBorderAttributes(Table, FPalette) + " cellpadding=\"" + std::to_string(Table.CellPadding) +
         "\" cellspacing=\"" + std::to_string(Table.CellSpacing) + "\"";
    // A negative width is a percentage, capped at 100, a positive one is pixels, and 0 leaves the
    // width to the browser: -50 gives "50%", -150 gives "100%".
    if (Table.BestWidth < 0) o += " width=\"" + std::to_string(std::min(-Table.BestWidth, 100)) + "%\"";
    if (Table.BestWidth > 0) o += " width=\"" + std::to_string(Table.BestWidth) + "\"";
    const QColor back = ExportColor(Table.BackColor, FPalette);
    if (back.isValid()) o += " bgcolor=\"" + HexColor(back) + "\"";
    o += ">\n";
    // Every row is written, a row that no cell starts in too, so that the
    // spans above it reach as far as in the note. The heading rows are the
    // head group, which a browser repeats on each printed page.
    const int32_t heading = HtmlHeadingGroupRows(Table);
    // Sorted through pointers, as the table is not to change. HTML places cells by their order, so
    // each row's cells must come from left to right.
    std::vector<const TNoteCell*> cells;
    for (const TNoteCell& cell : Table.Cells) cells.push_back(&cell);
    std::stable_sort(cells.begin(), cells.end(), [](const TNoteCell* A, const TNoteCell* B) {
      return A->Row != B->Row ? A->Row < B->Row : A->Col < B->Col;
    });
    auto cell = cells.begin();
    // With 3 rows and 1 heading row, row 0 opens and closes the head and row 1 opens the body.
    // Without heading rows the body opens at row 0; when all rows are heading rows no body is
    // opened or closed.
    for (int32_t row = 0; row < Table.Rows; ++row) {
      if (row == 0 && heading > 0) o += "<thead>\n";
      if (row == heading) o += "<tbody>\n";
      o += "<tr>";
      // The iterator only moves forward, and a cell whose row lies before the current one is
      // passed over.
      for (; cell != cells.end() && (*cell)->Row <= row; ++cell)
        if ((*cell)->Row == row) Cell(Table, **cell);
      o += "</tr>\n";
      if (row + 1 == heading) o += "</thead>\n";
    }
    if (heading < Table.Rows) o += "</tbody>\n";
    o += "</table>\n";
    --FTableDepth;
  }

  void Cell(const TNoteTable& Table, const TNoteCell& Cell) {
    std::string& o = FPage.Html;
    o += "<td";
    if (Cell.ColSpan > 1) o += " colspan=\"" + std::to_string(Cell.ColSpan) + "\"";
    if (Cell.RowSpan > 1) o += " rowspan=\"" + std::to_string(Cell.RowSpan) + "\"";
    // Only a cell of one column takes its column's width; a spanning cell or a column without a
    // stored width gets none. The sign is read as for the table's width.
    const int32_t colWidth = Cell.ColSpan == 1 && Cell.Col >= 0 && static_cast<size_t>(Cell.Col) < Table.ColumnWidths.size()
                                 ? Table.ColumnWidths[static_cast<size_t>(Cell.Col)]
                                 : 0;
    if (colWidth < 0) o += " width=\"" + std::to_string(std::min(-colWidth, 100)) + "%\"";
    if (colWidth > 0) o += " width=\"" + std::to_string(colWidth) + "\"";
    if (Cell.VAlign == TCellVAlign::Top) o += " valign=\"top\"";
    if (Cell.VAlign == TCellVAlign::Middle) o += " valign=\"middle\"";
    if (Cell.VAlign == TCellVAlign::Bottom) o += " valign=\"bottom\"";
    const QColor cellBack = ExportColor(Cell.BackColor, FPalette);
    if (cellBack.isValid()) o += " bgcolor=\"" + HexColor(cellBack) + "\"";
    // Borders are written as a style in the simplified page as well.
    const std::string borders = HtmlCellBorderCss(Table, Cell, FPalette);
    if (!borders.empty()) o += " style=\"" + borders + "\"";
    o += ">\n";
    Blocks(Cell.Blocks);
    o += "</td>";
  }

  // Held by reference, so document, options and palette have to live as long as the writer.
  const TNoteDocument& FDoc;
  const THtmlOptions& FOptions;
  const QPalette& FPalette;
  TListCounter FLists;
  THtmlPage FPage;
  // The tabs of the paragraph being written, and the next to write.
  std::vector<TTabSpan> FTabs;
  size_t FNextTab = 0;
  // One tag is enough although cells have lists too: a table closes the list before it, so no list
  // is open while cells are written.
  std::string FListTag;
  // Addresses as they were given; the percent-encoding is done each time one is written.
  std::map<uint32_t, std::string> FPictureNames;
  int FTableDepth = 0;  // tables open around what is being written
};

}  // namespace

// The numbers in the class names are the places in Styles, the same that StyleIndex writes into
// the page. A linked style sheet therefore fits only pages whose styles have the same order.
std::string StyleClassesCss(const TNoteStyles& Styles, const QPalette& Palette) {
  std::string o;
  for (size_t i = 0; i < Styles.TextStyles.size(); ++i)
    o += ".ts" + std::to_string(i) + " { " + TextCss(Styles.TextStyles[i], Palette) + " }\n";
  for (size_t i = 0; i < Styles.ParaStyles.size(); ++i)
    o += ".ps" + std::to_string(i) + " { " + ParaCss(Styles.ParaStyles[i], Palette) + " }\n";
  return o;
}

// The page's pictures may point into Doc, so Doc has to be kept until their bytes are used.
THtmlPage WriteHtml(const TNoteDocument& Doc, const THtmlOptions& Options, const QPalette& Palette) {
  return THtmlWriter(Doc, Options, Palette).Write();
}

// The page is written first and stays on disk when a picture then fails. No folder is created
// here. With OnSavePicture set the page hands back no pictures, so only the page is written.
void SaveHtmlFile(const std::string& FileName, const TNoteDocument& Doc, const THtmlOptions& Options,
                  const QPalette& Palette) {
  const THtmlPage page = WriteHtml(Doc, Options, Palette);
  WriteFileBytes(FileName, page.Html);
  const std::filesystem::path folder = std::filesystem::path(FileName).parent_path();
  for (const THtmlPicture& picture : page.Pictures) WriteFileBytes((folder / picture.FileName).string(), *picture.Bytes);
}

}  // namespace qbx
