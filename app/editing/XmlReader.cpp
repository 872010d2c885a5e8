// XmlReader: the XML form of a note document read with Qt's stream reader.
#include "app/editing/XmlReader.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <map>
#include <utility>

#include "app/editing/NoteStream.h"

namespace qbx {
namespace {

// Elements nested deeper than this are refused before they are looked at;
// tables hold at most kMaxTableDepth levels, each a <table>, a <cell> and a <p>.
constexpr int kMaxElementDepth = 4 * kMaxTableDepth + 16;

[[noreturn]] void Fail(const std::string& Why) { throw EXmlReadError("The XML file is not a note document: " + Why); }

std::string ToStd(QStringView S) { return S.toString().toStdString(); }

// Colours are "#rrggbb" or "none"; the note keeps 0x00BBGGRR.
bool ParseColor(QStringView S, int32_t& Out) {
  if (S == QLatin1String("none")) {
    Out = clNone;
    return true;
  }
  if (S.size() != 7 || S[0] != u'#') return false;
  uint32_t rgb = 0;
  for (qsizetype i = 1; i < 7; ++i) {
    const char16_t c = S[i].unicode();
    uint32_t d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return false;
    rgb = rgb << 4 | d;
  }
  Out = static_cast<int32_t>((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
  return true;
}

// The attributes of one element, each read once and checked against its kind.
class TAttributes {
public:
  TAttributes(const QXmlStreamReader& X) : FAttrs(X.attributes()), FElement(X.name().toString().toStdString()) {}

  bool Has(const char* Name) const { return FAttrs.hasAttribute(QLatin1String(Name)); }

  int32_t Int(const char* Name, int32_t Default, int64_t Min = INT32_MIN, int64_t Max = INT32_MAX) const {
    if (!Has(Name)) return Default;
    bool ok = false;
    const qlonglong v = FAttrs.value(QLatin1String(Name)).toLongLong(&ok);
    if (!ok || v < Min || v > Max) Bad(Name);
    return static_cast<int32_t>(v);
  }
  // An attribute the element cannot do without.
  int32_t Need(const char* Name, int64_t Min, int64_t Max) const {
    if (!Has(Name)) Fail("<" + FElement + "> has no attribute " + Name);
    return Int(Name, 0, Min, Max);
  }
  bool Bool(const char* Name) const {
    if (!Has(Name)) return false;
    const QStringView v = FAttrs.value(QLatin1String(Name));
    if (v == QLatin1String("1")) return true;
    if (v != QLatin1String("0")) Bad(Name);
    return false;
  }
  int32_t Color(const char* Name, int32_t Default) const {
    if (!Has(Name)) return Default;
    int32_t c = 0;
    if (!ParseColor(FAttrs.value(QLatin1String(Name)), c)) Bad(Name);
    return c;
  }
  std::string Str(const char* Name) const { return ToStd(FAttrs.value(QLatin1String(Name))); }
  // The index of the attribute's value in Names; Default when it is absent.
  template <size_t N>
  uint8_t Choice(const char* Name, const char* const (&Names)[N], uint8_t Default) const {
    if (!Has(Name)) return Default;
    const QStringView v = FAttrs.value(QLatin1String(Name));
    for (size_t i = 0; i < N; ++i)
      if (v == QLatin1String(Names[i])) return static_cast<uint8_t>(i);
    Bad(Name);
  }

  // Tab stops as "position:kind" or "position:kind:leader" apart by spaces,
  // in rising order of position; none when the attribute is absent.
  std::vector<TParaTab> Tabs(const char* Name) const {
    std::vector<TParaTab> tabs;
    if (!Has(Name)) return tabs;
    static const char* const kAligns[] = {"left", "center", "right", "decimal"};
    static const char* const kLeaders[] = {"", "dots", "hyphens", "underline", "thick", "equals"};
    for (const QStringView item : FAttrs.value(QLatin1String(Name)).split(u' ', Qt::SkipEmptyParts)) {
      const qsizetype colon = item.indexOf(u':');
      bool ok = colon > 0;
      const qlonglong at = ok ? item.left(colon).toLongLong(&ok) : 0;
      if (!ok || at <= (tabs.empty() ? 0 : tabs.back().Position) || at > kMaxTabPosition || tabs.size() >= kMaxParaTabs)
        Bad(Name);
      QStringView kind = item.mid(colon + 1), leaderName;
      if (const qsizetype second = kind.indexOf(u':'); second >= 0) {
        leaderName = kind.mid(second + 1);
        kind = kind.left(second);
        if (leaderName.isEmpty()) Bad(Name);
      }
      size_t k = 0;
      while (k < std::size(kAligns) && kind != QLatin1String(kAligns[k])) ++k;
      if (k == std::size(kAligns)) Bad(Name);
      size_t leader = 0;
      while (leader < std::size(kLeaders) && leaderName != QLatin1String(kLeaders[leader])) ++leader;
      if (leader == std::size(kLeaders)) Bad(Name);
      tabs.push_back(TParaTab{static_cast<int32_t>(at), static_cast<TTabAlign>(k), static_cast<TTabLeader>(leader)});
    }
    return tabs;
  }

  [[noreturn]] void Bad(const char* Name) const {
    Fail("attribute " + std::string(Name) + " of <" + FElement + "> has an impossible value");
  }

private:
  QXmlStreamAttributes FAttrs;
  std::string FElement;
};

// A paragraph's list as the XML names it: the list style, and the list's own
// number when the file has one.
struct TListKey {
  int32_t StyleNo;
  int32_t ListNo;
  bool operator<(const TListKey& O) const { return std::pair(StyleNo, ListNo) < std::pair(O.StyleNo, O.ListNo); }
};

class TXmlDocumentReader {
public:
  TXmlDocumentReader(std::string_view Xml, const TXmlPictureLoader& Load)
      : FX(QByteArray(Xml.data(), static_cast<qsizetype>(Xml.size()))), FLoad(Load) {}

  TNoteDocument Read() {
    if (!NextElement()) Fail("it has no root element");
    if (FX.name() != QLatin1String("rvxml")) Fail("its root element is <" + ToStd(FX.name()) + ">, not <rvxml>");
    bool styles = false, document = false;
    while (NextChild()) {
      if (Is("styles") && !styles) {
        styles = true;
        ReadStyles();
      } else if (Is("background")) {
        ReadBackground();
      } else if (Is("document") && !document) {
        document = true;
        FDoc.Blocks = ReadBlocks(0);
      } else {
        Skip();
      }
    }
    // The rest must be well formed too: comments and white space only.
    while (!FX.atEnd()) Next();
    if (!document) Fail("it has no <document>");
    if (FDoc.Blocks.empty()) FDoc.Blocks.push_back(TNoteBlock{TNoteParagraph{}});
    try {
      CheckNoteDocument(FDoc);
    } catch (const ENoteStreamError& e) {
      Fail(e.what());
    }
    return std::move(FDoc);
  }

private:
  bool Is(const char* Name) const { return FX.name() == QLatin1String(Name); }

  QXmlStreamReader::TokenType Next() {
    const QXmlStreamReader::TokenType t = FX.readNext();
    switch (t) {
      case QXmlStreamReader::Invalid:
        Fail("line " + std::to_string(FX.lineNumber()) + ": " + FX.errorString().toStdString());
      case QXmlStreamReader::DTD:
        Fail("it declares a document type");
      case QXmlStreamReader::EntityReference:
        Fail("it refers to an entity it does not define");
      case QXmlStreamReader::StartElement:
        if (++FDepth > kMaxElementDepth) Fail("its elements are nested too deeply");
        break;
      case QXmlStreamReader::EndElement:
        --FDepth;
        break;
      default:
        break;
    }
    return t;
  }

  // Moves to the first element of the file.
  bool NextElement() {
    while (!FX.atEnd())
      if (Next() == QXmlStreamReader::StartElement) return true;
    return false;
  }

  // Moves to the next child element of the element open now: true at its
  // start, false at the end of the open element. Text between is passed over.
  bool NextChild() {
    for (;;) {
      switch (Next()) {
        case QXmlStreamReader::StartElement: return true;
        case QXmlStreamReader::EndElement: return false;
        case QXmlStreamReader::EndDocument: Fail("it ends inside an element");
        default: break;
      }
    }
  }

  // Passes over the element open now with all it holds.
  void Skip() {
    while (NextChild()) Skip();
  }

  void ReadStyles() {
    TNoteStyles& s = FDoc.Styles;
    while (NextChild()) {
      const TAttributes a(FX);
      if (Is("textstyle")) {
        if (a.Int("no", -1) != static_cast<int32_t>(s.TextStyles.size())) a.Bad("no");
        static const char* const kShift[] = {"normal", "subscript", "superscript"};
        TTextStyle t;
        t.FontName = a.Str("fontname");
        t.Size = a.Int("size", t.Size);
        t.FontStyle = (a.Bool("bold") ? fsBold : 0) | (a.Bool("italic") ? fsItalic : 0) |
                      (a.Bool("underline") ? fsUnderline : 0) | (a.Bool("strikeout") ? fsStrikeOut : 0);
        t.Effects = a.Bool("overline") ? rveOverline : 0;
        t.Color = a.Color("color", t.Color);
        t.BackColor = a.Color("bgcolor", t.BackColor);
        t.VShift = static_cast<TVShift>(a.Choice("vshift", kShift, 0));
        t.Jump = a.Bool("jump");
        s.TextStyles.push_back(std::move(t));
      } else if (Is("parastyle")) {
        if (a.Int("no", -1) != static_cast<int32_t>(s.ParaStyles.size())) a.Bad("no");
        static const char* const kAlign[] = {"left", "right", "center", "justify"};
        TParaStyle p;
        p.Alignment = static_cast<TParaAlign>(a.Choice("align", kAlign, 0));
        p.LeftIndent = a.Int("leftindent", 0);
        p.RightIndent = a.Int("rightindent", 0);
        p.FirstIndent = a.Int("firstindent", 0);
        p.SpaceBefore = a.Int("spacebefore", 0);
        p.SpaceAfter = a.Int("spaceafter", 0);
        p.LineSpacing = a.Int("linespacing", p.LineSpacing);
        p.BackColor = a.Color("bgcolor", p.BackColor);
        p.Tabs = a.Tabs("tabs");
        s.ParaStyles.push_back(std::move(p));
      } else if (Is("liststyle")) {
        if (a.Int("no", -1) != static_cast<int32_t>(s.ListStyles.size())) a.Bad("no");
        static const char* const kKinds[] = {"disc",        "circle",      "square",      "decimal",
                                             "lower-alpha", "upper-alpha", "lower-roman", "upper-roman"};
        TListStyle l;
        l.Kind = static_cast<TListKind>(a.Choice("kind", kKinds, 0));
        l.Indent = a.Int("level", l.Indent);
        l.StartFrom = a.Int("startfrom", l.StartFrom);
        l.Prefix = a.Str("prefix");
        l.Suffix = a.Str("suffix");
        s.ListStyles.push_back(std::move(l));
      }
      Skip();
    }
  }

  void ReadBackground() {
    const TAttributes a(FX);
    static const char* const kStyles[] = {"none", "tiled"};
    FDoc.BackColor = a.Color("color", FDoc.BackColor);
    FDoc.BackgroundStyle = static_cast<TBackgroundStyle>(a.Choice("style", kStyles, 0));
    if (a.Has("image")) FDoc.Background = LoadPicture(a.Str("image"));
    FDoc.LeftMargin = a.Int("left", FDoc.LeftMargin);
    FDoc.TopMargin = a.Int("top", FDoc.TopMargin);
    FDoc.RightMargin = a.Int("right", FDoc.RightMargin);
    FDoc.BottomMargin = a.Int("bottom", FDoc.BottomMargin);
    Skip();
  }

  // The picture file Name, its format taken from its extension.
  TNotePicture LoadPicture(const std::string& Name) {
    const size_t dot = Name.rfind('.');
    TNotePicture picture;
    if (dot != std::string::npos)
      for (char c : Name.substr(dot + 1)) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
          picture.Format.clear();
          break;
        }
        picture.Format += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      }
    if (!IsPlainPictureName(Name) || picture.Format.empty()) Fail("the picture name \"" + Name + "\" is not a picture file's name");
    std::optional<std::vector<uint8_t>> bytes = FLoad ? FLoad(Name) : std::nullopt;
    if (!bytes || bytes->empty()) Fail("the picture \"" + Name + "\" cannot be read");
    picture.Bytes = std::move(*bytes);
    return picture;
  }

  // The blocks of <document> or of a <cell>, Depth tables deep.
  std::vector<TNoteBlock> ReadBlocks(int Depth) {
    std::vector<TNoteBlock> blocks;
    // Consecutive paragraphs of one list style without list numbers form one list.
    int32_t lastListStyle = -1, lastList = -1;
    while (NextChild()) {
      if (Is("p")) {
        TNoteParagraph p = ReadParagraph(lastListStyle, lastList);
        blocks.push_back(TNoteBlock{std::move(p)});
      } else if (Is("table")) {
        if (Depth + 1 > kMaxTableDepth) Fail("its tables are nested too deeply");
        blocks.push_back(TNoteBlock{ReadTable(Depth + 1)});
        lastListStyle = lastList = -1;
      } else {
        Skip();
      }
    }
    return blocks;
  }

  TNoteParagraph ReadParagraph(int32_t& LastListStyle, int32_t& LastList) {
    const TAttributes a(FX);
    TNoteParagraph p;
    p.ParaStyleNo = a.Int("style", 0, 0);
    p.PageBreakBefore = a.Bool("pagebreak");
    if (a.Has("list")) {
      const int32_t style = a.Int("list", 0, 0);
      if (a.Has("listno")) {
        // The same number names the same list wherever its paragraphs are.
        const TListKey key{style, a.Int("listno", 0, 0)};
        auto found = FLists.find(key);
        if (found == FLists.end()) found = FLists.emplace(key, NewList(style)).first;
        p.ListNo = found->second;
      } else {
        p.ListNo = style == LastListStyle ? LastList : NewList(style);
      }
      // Only paragraphs without list numbers join the list before them.
      LastListStyle = a.Has("listno") ? -1 : style;
      LastList = p.ListNo;
    } else {
      LastListStyle = LastList = -1;
    }
    std::vector<std::string> anchors;
    while (NextChild()) {
      const TAttributes i(FX);
      TNoteItem item;
      if (Is("anchor")) {
        anchors.push_back(i.Str("name"));
        Skip();
        continue;
      }
      if (Is("t")) {
        item.StyleNo = i.Int("style", 0, 0);
        item.Link = i.Str("link");
        item.Text = ReadText();
        if (item.Text.empty()) continue;
      } else if (Is("img")) {
        item.Kind = TNoteItemKind::Picture;
        item.StyleNo = i.Int("style", 0, 0);
        item.PictureNo = PictureNo(i.Str("src"));
        item.Width = i.Int("width", 0, 0);
        item.Height = i.Int("height", 0, 0);
        item.Link = i.Str("link");
        Skip();
      } else if (Is("hr")) {
        static const char* const kStyles[] = {"line", "rectangle", "3d", "dotted", "dashed"};
        item.Kind = TNoteItemKind::Line;
        item.StyleNo = i.Int("style", 0, 0);
        item.Width = i.Int("width", 1, 1, kMaxLineWidth);
        item.LineStyle = static_cast<TLineStyle>(i.Choice("linestyle", kStyles, 0));
        item.LineColor = i.Color("color", item.LineColor);
        item.Link = i.Str("link");
        Skip();
      } else {
        Skip();
        continue;
      }
      item.Anchors = std::move(anchors);
      anchors.clear();
      p.Items.push_back(std::move(item));
    }
    // Anchors after the last item mark the paragraph's end: an empty run
    // cannot hold them, so they go on the last item.
    if (!anchors.empty() && !p.Items.empty())
      for (std::string& name : anchors) p.Items.back().Anchors.push_back(std::move(name));
    return p;
  }

  int32_t NewList(int32_t StyleNo) {
    FDoc.Lists.push_back(StyleNo);
    return static_cast<int32_t>(FDoc.Lists.size() - 1);
  }

  // The text of a <t>: its characters, <tab/> and <br/>.
  std::u16string ReadText() {
    std::u16string text;
    for (;;) {
      switch (Next()) {
        case QXmlStreamReader::Characters:
          for (QChar ch : FX.text()) AppendRunText(text, ch.unicode());
          break;
        case QXmlStreamReader::StartElement:
          if (Is("tab")) text += u'\t';
          else if (Is("br")) text += u'\u2028';
          Skip();
          break;
        case QXmlStreamReader::EndElement:
          return text;
        case QXmlStreamReader::EndDocument:
          Fail("it ends inside an element");
        default:
          break;
      }
    }
  }

  // The number of the picture file Name, loaded at its first use.
  uint32_t PictureNo(const std::string& Name) {
    auto found = FPictures.find(Name);
    if (found != FPictures.end()) return found->second;
    FDoc.Pictures.push_back(LoadPicture(Name));
    const auto no = static_cast<uint32_t>(FDoc.Pictures.size() - 1);
    FPictures.emplace(Name, no);
    return no;
  }

  TNoteTable ReadTable(int Depth) {
    const TAttributes a(FX);
    TNoteTable t;
    t.Rows = a.Need("rows", 1, kMaxTableCells);
    t.Cols = a.Need("cols", 1, kMaxTableCells);
    if (int64_t{t.Rows} * t.Cols > kMaxTableCells) a.Bad("cols");
    t.BorderWidth = a.Int("border", t.BorderWidth);
    t.CellPadding = a.Int("padding", t.CellPadding);
    t.CellSpacing = a.Int("spacing", t.CellSpacing);
    t.BestWidth = a.Int("width", t.BestWidth, kFullWidthCode);
    t.BackColor = a.Color("bgcolor", t.BackColor);
    t.BorderColor = a.Color("bordercolor", t.BorderColor);
    t.CellBorderWidth = a.Int("cellborder", t.CellBorderWidth);
    t.HeadingRows = a.Int("headingrows", 0, 0, t.Rows);
    while (NextChild()) {
      const TAttributes c(FX);
      if (Is("column")) {
        if (t.ColumnWidths.size() >= static_cast<size_t>(t.Cols)) Fail("a table has more columns than it says");
        t.ColumnWidths.push_back(c.Int("width", 0, kFullWidthCode));
        Skip();
      } else if (Is("cell")) {
        if (t.Cells.size() >= static_cast<size_t>(t.Rows) * static_cast<size_t>(t.Cols))
          Fail("a table has more cells than its grid");
        TNoteCell cell;
        cell.Row = c.Int("row", 0, 0, t.Rows - 1);
        cell.Col = c.Int("col", 0, 0, t.Cols - 1);
        cell.RowSpan = c.Int("rowspan", 1, 1, t.Rows - cell.Row);
        cell.ColSpan = c.Int("colspan", 1, 1, t.Cols - cell.Col);
        cell.BackColor = c.Color("bgcolor", cell.BackColor);
        cell.VAlign = static_cast<TCellVAlign>(c.Int("valign", 0, 0, kLastCellVAlign));
        cell.Borders = static_cast<uint8_t>(c.Int("borders", cbAll, 0, cbAll));
        cell.Blocks = ReadBlocks(Depth);
        t.Cells.push_back(std::move(cell));
      } else {
        Skip();
      }
    }
    if (!t.ColumnWidths.empty() && t.ColumnWidths.size() != static_cast<size_t>(t.Cols))
      Fail("a table has fewer column widths than columns");
    return t;
  }

  QXmlStreamReader FX;
  const TXmlPictureLoader& FLoad;
  TNoteDocument FDoc;
  std::map<std::string, uint32_t> FPictures;
  std::map<TListKey, int32_t> FLists;
  int FDepth = 0;
};

}  // namespace

bool IsPlainPictureName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  for (char c : Name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  return true;
}

TNoteDocument ReadXml(std::string_view Xml, const TXmlPictureLoader& LoadPicture) {
  return TXmlDocumentReader(Xml, LoadPicture).Read();
}

}  // namespace qbx
