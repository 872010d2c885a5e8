// RtfReader: a one-pass reader of RTF's groups and control words into a
// note document. Each group has its state (character and paragraph
// properties, the destination its text goes to, the \uc count, the link of a
// field's result); text bytes are collected and turned into UTF-16 in the code
// page of the current font before anything else happens.
#include "app/editing/RtfReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/CodePages.h"
#include "platform/metafile/MetaDib.h"
#include "platform/metafile/Metafile.h"
#include "platform/WideText.h"

namespace qbx {
namespace {

// Tables of the header are capped: a font or colour number past these is
// read as none.
constexpr int32_t kMaxFonts = 4096, kMaxColors = 4096;
constexpr size_t kMaxFields = 65536;
constexpr int32_t kMaxTableCols = 64;
// Sizes in twips of a pixel, and RTF's default of one line in twips.
constexpr int32_t kTwipsPerPixel = 15;

int32_t Pixels(int32_t Twips) { return Twips / kTwipsPerPixel; }

enum class TDest : uint8_t {
  Body, Skip, FontTable, ColorTable, FieldInst, Picture, Bookmark,
  Shape,       // a shape's instructions or a picture's properties: words and groups of its own
  ShapeName,   // \sn: the name of a shape property
  ShapeValue,  // \sv: its value
};

struct TCharProps {
  int32_t Font = -1;       // -1: the default font
  int32_t HalfPoints = 0;  // 0: the default size
  uint32_t FontStyle = 0;
  int32_t Color = 0, Back = 0;  // colour table numbers; 0 automatic
  TVShift VShift = TVShift::Normal;
};

// One side of a paragraph's border: set by a style word after the side's
// word, cleared by \brdrnone; its width in twips and colour table number.
struct TBorderSide {
  bool Set = false;
  TLineStyle Style = TLineStyle::Line;
  int32_t Twips = -1;  // -1: none given
  int32_t Color = 0;
};

enum TBorderSideNo : uint8_t { bsTop, bsBottom, bsBox, bsOther, bsCount };

struct TParaProps {
  TParaAlign Align = TParaAlign::Left;
  int32_t Left = 0, Right = 0, First = 0, Before = 0, After = 0;  // twips
  int32_t Line = 0;                                               // \sl
  bool LineMultiple = false;
  int32_t Back = 0;
  bool InTable = false;
  int32_t Itap = 1;        // \itap: how deep in tables, 1 a cell of the outermost
  bool PageBreak = false;  // \pagebb
  TBorderSide Borders[bsCount];
  std::vector<TParaTab> Tabs;              // pixels, as given
  TTabAlign NextTabAlign = TTabAlign::Left;  // of the next \tx
  TTabLeader NextTabLeader = TTabLeader::None;
};

// The properties of a shape or picture that make it a horizontal line: the
// rule flag, its fill colour (a colour number, -1 none given) and its
// height in twips (-1 none given).
struct TShapeProps {
  bool HorizRule = false;
  int32_t Color = -1;
  int32_t HeightTwips = -1;
  int32_t Top = 0, Bottom = 0;  // \shptop, \shpbottom: the shape's frame in twips
};

// Whose properties a shape property group gives.
enum class TShapeOwner : uint8_t { None, Shape, Picture };

struct TState {
  TDest Dest = TDest::Body;
  TShapeOwner ShapeOwner = TShapeOwner::None;
  TCharProps Char;
  TParaProps Para;
  int32_t Uc = 1;
  int32_t Field = -1;  // the field whose group this is in
  std::string Link;    // target of the field result the text is in
  bool PictOwner = false;
  bool ShapeGroup = false;     // the group of a shape (\shp) ends here
  bool PropertyGroup = false;    // the group of one shape property (\sp) ends here
};

struct TCellDef {
  int32_t Right = 0;  // \cellx
  int32_t Back = 0;
  TCellVAlign VAlign = TCellVAlign::Default;
  bool HMerge = false, HFirst = false, VMerge = false, VFirst = false;
  // The cell's own sides, in the order of their bits (cbLeft, cbTop,
  // cbRight, cbBottom).
  TBorderSide Sides[4];
};

struct TRow {
  std::vector<TCellDef> Defs;
  std::vector<std::vector<TNoteBlock>> Cells;
  bool Heading = false;
};

// A table being read at one level of nesting: its finished rows, the
// current row's cells and definitions, the current cell's blocks.
struct TTableBuild {
  std::vector<TRow> Rows;
  std::vector<std::vector<TNoteBlock>> RowCells;
  std::vector<TNoteBlock> Cell;
  std::vector<TCellDef> RowDefs;
  TCellDef CellDef;
  bool RowHeading = false;
  int32_t Padding = 0, BorderTwips = 0, TablePadding = 0, TableBorder = 0;
  // The current row's outer sides (\trbrdr..., in the order of the cell
  // side bits), and over the rows read: whether any row named one, and the
  // widest of those set.
  TBorderSide RowSides[4];
  bool RowFrameNamed = false;
  bool FrameGiven = false;
  int64_t FrameTwips = -1;  // -1: no side set
};

struct TPicture {
  enum { None, Png, Jpeg, Dib, Wmf, Emf } Kind = None;
  std::vector<uint8_t> Bytes;
  int Nibble = -1;
  int32_t W = 0, H = 0, GoalW = 0, GoalH = 0, ScaleX = 100, ScaleY = 100;
  TShapeProps Props;  // \picprop: a picture that stands for a horizontal line
};

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

bool StartsWith(const std::vector<uint8_t>& B, std::initializer_list<uint8_t> Magic) {
  return B.size() >= Magic.size() && std::equal(Magic.begin(), Magic.end(), B.begin());
}

// The target of a HYPERLINK field's instruction; empty for another field.
// "\l" makes the argument a bookmark of the document ("#name").
std::string HyperlinkTarget(std::string_view Inst) {
  size_t p = 0;
  auto skipSpace = [&] {
    while (p < Inst.size() && (Inst[p] == ' ' || Inst[p] == '\t' || Inst[p] == '\r' || Inst[p] == '\n')) ++p;
  };
  auto token = [&]() -> std::string {
    skipSpace();
    std::string t;
    if (p < Inst.size() && Inst[p] == '"') {
      for (++p; p < Inst.size() && Inst[p] != '"'; ++p) t += Inst[p];
      if (p < Inst.size()) ++p;
    } else {
      while (p < Inst.size() && Inst[p] != ' ' && Inst[p] != '\t' && Inst[p] != '\r' && Inst[p] != '\n') t += Inst[p++];
    }
    return t;
  };
  std::string word = token();
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (word != "HYPERLINK") return {};
  bool bookmark = false;
  std::string target;
  while (true) {
    skipSpace();
    if (p >= Inst.size()) break;
    const bool quoted = Inst[p] == '"';
    std::string t = token();
    if (!quoted && t.size() == 2 && t[0] == '\\') {
      const char s = static_cast<char>(std::tolower(static_cast<unsigned char>(t[1])));
      if (s == 'l') bookmark = true;
      else if (s == 'o' || s == 't') token();  // the tip or the frame
      continue;
    }
    if (target.empty()) target = t;
  }
  if (target.empty()) return {};
  return bookmark ? "#" + target : target;
}

class TRtfParser {
public:
  TRtfParser(std::string_view Text, const TEditorDefaults& Defaults) : FText(Text), FDefaults(Defaults) {
    FDoc = DefaultNoteDocument(Defaults);
    FDoc.Blocks.clear();
  }

  TNoteDocument Read() {
    FStack.push_back(TState{});
    while (FPos < FText.size() && !FEnded) {
      const char c = FText[FPos];
      if (c == '{') {
        ++FPos;
        OpenGroup();
      } else if (c == '}') {
        ++FPos;
        CloseGroup();
      } else if (c == '\\') {
        ++FPos;
        ControlWord();
      } else if (c == '\r' || c == '\n') {
        ++FPos;
      } else {
        ++FPos;
        Character(c);
      }
    }
    Flush();
    // The text ends: open groups close where they are.
    while (FStack.size() > 1) CloseGroup();
    if (!FPara.Items.empty()) EndParagraph(false, Level());
    CloseTables(0);
    if (FDoc.Blocks.empty()) FDoc.Blocks.push_back(TNoteBlock{TNoteParagraph{}});
    DropUnusedStyles(FDoc);
    return std::move(FDoc);
  }

private:
  TState& State() { return FStack.back(); }

  void OpenGroup() {
    Flush();
    FIgnorable = false;
    FSkipChars = 0;
    if (FSkippedDepth > 0 || FStack.size() >= static_cast<size_t>(kMaxRtfDepth)) {
      ++FSkippedDepth;
      return;
    }
    FStack.push_back(FStack.back());
    State().PictOwner = State().ShapeGroup = State().PropertyGroup = false;
    FGroupStart = true;
  }

  void CloseGroup() {
    Flush();
    FIgnorable = false;
    FSkipChars = 0;
    FGroupStart = false;
    if (FSkippedDepth > 0) {
      --FSkippedDepth;
      return;
    }
    if (FStack.size() <= 1) {
      // The document's group closed: what follows is no part of it.
      FEnded = true;
      return;
    }
    const TState closed = std::move(FStack.back());
    FStack.pop_back();
    if (closed.Dest == TDest::ColorTable) FinishColor(true);
    if (closed.Dest == TDest::FontTable && FFontOpen) FFontOpen = false;
    if (closed.PropertyGroup) ShapeProperty(closed.ShapeOwner);
    if (closed.PictOwner) FinishPicture();
    if (closed.ShapeGroup) {
      if (FShape.HorizRule) ShapeLine(FShape, int64_t{FShape.Bottom} - FShape.Top);
      FShape = TShapeProps{};
    }
    if (closed.Dest == TDest::Bookmark && !FBookmark.empty()) {
      FAnchors.push_back(Utf8(FBookmark));
      FBookmark.clear();
    }
  }

  static std::string Utf8(const std::u16string& Text) { return plat::WideToUtf8(Text); }

  bool Skipping() const { return FSkippedDepth > 0 || FStack.back().Dest == TDest::Skip; }

  // A character of the text, not a control word.
  void Character(char C) {
    if (FSkippedDepth > 0) return;
    if (FSkipChars > 0) {
      --FSkipChars;
      return;
    }
    TState& s = State();
    if (s.Dest == TDest::Skip) return;
    if (s.Dest == TDest::Picture) {
      const int v = HexValue(C);
      if (v < 0) return;
      if (FPict.Nibble < 0) {
        FPict.Nibble = v;
      } else {
        FPict.Bytes.push_back(static_cast<uint8_t>(FPict.Nibble << 4 | v));
        FPict.Nibble = -1;
      }
      return;
    }
    if (s.Dest == TDest::ColorTable) {
      if (C == ';') FinishColor(false);
      return;
    }
    if (s.Dest == TDest::FontTable && C == ';') {
      Flush();
      FFontOpen = false;
      return;
    }
    AddByte(static_cast<uint8_t>(C));
  }

  uint32_t CodePageNow() {
    const TState& s = State();
    int32_t font = s.Dest == TDest::FontTable ? FFontNo : s.Char.Font;
    if (font < 0) font = FDefaultFont;
    const auto it = FFonts.find(font);
    const uint32_t cp = it == FFonts.end() ? 0 : it->second.CodePage;
    return cp && plat::IsKnownCodePage(cp) ? cp : FAnsiCodePage;
  }

  void AddByte(uint8_t B) {
    const uint32_t cp = CodePageNow();
    if (!FBytes.empty() && cp != FBytesCodePage) Flush();
    FBytesCodePage = cp;
    FBytes += static_cast<char>(B);
  }

  void Flush() {
    if (FBytes.empty()) return;
    std::u16string text;
    if (!plat::CodePageToWide(FBytesCodePage, FBytes, text)) plat::CodePageToWide(1252, FBytes, text);
    FBytes.clear();
    Text(text);
  }

  // Text for the current destination.
  void Text(const std::u16string& T) {
    if (T.empty() || FSkippedDepth > 0) return;
    TState& s = State();
    switch (s.Dest) {
      case TDest::Body: BodyText(T); break;
      case TDest::FontTable:
        if (FFontOpen) FFonts[FFontNo].Name += Utf8(T);
        break;
      case TDest::FieldInst:
        if (s.Field >= 0) FFields[static_cast<size_t>(s.Field)] += Utf8(T);
        break;
      case TDest::Bookmark: FBookmark += T; break;
      case TDest::ShapeName: AppendCapped(FPropName, T); break;
      case TDest::ShapeValue: AppendCapped(FPropValue, T); break;
      default: break;
    }
  }

  int32_t TextStyleNo() {
    const TState& s = State();
    TTextStyle t = FDoc.Styles.TextStyles[0];
    const int32_t font = s.Char.Font >= 0 ? s.Char.Font : FDefaultFont;
    if (const auto it = FFonts.find(font); it != FFonts.end() && !it->second.Name.empty()) t.FontName = it->second.Name;
    if (s.Char.HalfPoints > 0) t.Size = std::max<int32_t>(1, (s.Char.HalfPoints + 1) / 2);
    t.FontStyle = s.Char.FontStyle;
    t.Color = ColorOf(s.Char.Color, FDefaults.TextColor);
    t.BackColor = ColorOf(s.Char.Back, clNone);
    t.VShift = s.Char.VShift;
    t.Jump = !s.Link.empty();
    t.Standard = true;
    if (FLastStyleNo >= 0 && FLastStyle == t) return FLastStyleNo;
    FLastStyle = t;
    FLastStyleNo = FDoc.Styles.FindOrAddTextStyle(t);
    return FLastStyleNo;
  }

  int32_t ColorOf(int32_t No, int32_t Auto) const {
    if (No <= 0 || static_cast<size_t>(No) >= FColors.size() || FColors[static_cast<size_t>(No)] < 0) return Auto;
    return FColors[static_cast<size_t>(No)];
  }

  TNoteItem& NewItem(TNoteItemKind Kind) {
    // A horizontal line stands alone in its paragraph: what follows it
    // begins the next one.
    if (Kind != TNoteItemKind::Line && FollowsLine()) EndParagraph(false, Level());
    TNoteItem item;
    item.Kind = Kind;
    item.StyleNo = TextStyleNo();
    item.Link = State().Link;
    item.Anchors = std::move(FAnchors);
    FAnchors.clear();
    FPara.Items.push_back(std::move(item));
    return FPara.Items.back();
  }

  bool FollowsLine() const { return !FPara.Items.empty() && FPara.Items.back().Kind == TNoteItemKind::Line; }

  void BodyText(const std::u16string& T) {
    std::u16string clean;
    for (char16_t c : T) AppendRunText(clean, c);
    // Spaces between a line and the paragraph's end are no text of their own.
    if (FollowsLine()) clean.erase(0, clean.find_first_not_of(u' '));
    if (clean.empty()) return;
    const int32_t style = TextStyleNo();
    if (!FPara.Items.empty() && FAnchors.empty()) {
      TNoteItem& last = FPara.Items.back();
      if (last.Kind == TNoteItemKind::Text && last.StyleNo == style && last.Link == State().Link) {
        last.Text += clean;
        return;
      }
    }
    NewItem(TNoteItemKind::Text).Text = clean;
  }

  void FinishColor(bool AtEnd) {
    if (AtEnd && !FColorSet) return;
    if (FColors.size() < static_cast<size_t>(kMaxColors))
      FColors.push_back(FColorSet ? (FRed | FGreen << 8 | FBlue << 16) : -1);
    FRed = FGreen = FBlue = 0;
    FColorSet = false;
  }

  // The words' names and their numbers.
  void ControlWord() {
    if (FPos >= FText.size()) return;
    const char c = FText[FPos];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++FPos;
      Symbol(c);
      return;
    }
    const size_t start = FPos;
    while (FPos < FText.size() && FPos - start < 32 && std::isalpha(static_cast<unsigned char>(FText[FPos]))) ++FPos;
    const std::string_view word = FText.substr(start, FPos - start);
    bool hasParam = false;
    int64_t param = 0;
    bool negative = false;
    if (FPos < FText.size() && FText[FPos] == '-') {
      negative = true;
      ++FPos;
    }
    size_t digits = 0;
    while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
      if (digits++ < 10) param = param * 10 + (FText[FPos] - '0');
      ++FPos;
      hasParam = true;
    }
    if (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
    param = std::clamp<int64_t>(negative ? -param : param, INT32_MIN, INT32_MAX);
    const bool groupStart = FGroupStart;
    FGroupStart = false;
    if (FSkippedDepth > 0) return;
    if (word == "bin") {
      // Raw bytes: for a picture its data, else skipped.
      Flush();
      const auto n = static_cast<size_t>(std::max<int64_t>(param, 0));
      if (n > FText.size() - FPos) {
        FEnded = true;
        return;
      }
      if (State().Dest == TDest::Picture)
        FPict.Bytes.insert(FPict.Bytes.end(), FText.begin() + static_cast<ptrdiff_t>(FPos),
                           FText.begin() + static_cast<ptrdiff_t>(FPos + n));
      FPos += n;
      return;
    }
    if (FSkipChars > 0) {
      --FSkipChars;
      return;
    }
    Flush();
    Word(word, hasParam, static_cast<int32_t>(param), groupStart);
  }

  void Symbol(char C) {
    if (FSkippedDepth > 0) return;
    if (C == '\'') {
      int hi = FPos < FText.size() ? HexValue(FText[FPos]) : -1;
      int lo = FPos + 1 < FText.size() ? HexValue(FText[FPos + 1]) : -1;
      if (hi < 0 || lo < 0) return;
      FPos += 2;
      if (FSkipChars > 0) {
        --FSkipChars;
        return;
      }
      if (Skipping() || State().Dest == TDest::Picture || State().Dest == TDest::ColorTable) return;
      AddByte(static_cast<uint8_t>(hi << 4 | lo));
      return;
    }
    if (C == '*') {
      // The group is a destination to skip unless it is one we read.
      FIgnorable = true;
      FGroupStart = true;
      return;
    }
    if (FSkipChars > 0) {
      --FSkipChars;
      return;
    }
    switch (C) {
      case '\\':
      case '{':
      case '}': Character(C); break;
      case '~': Emit(u"\u00A0"); break;
      case '_': Emit(u"\u2011"); break;
      case '\r':
      case '\n':
        Flush();
        Paragraph();
        break;
      default: break;  // \- optional hyphen, \| and \: index marks
    }
  }

  void Emit(const std::u16string& T) {
    Flush();
    if (!Skipping()) Text(T);
  }

  void Destination(TDest Dest) {
    State().Dest = Dest;
    FIgnorable = false;
  }

  void Word(std::string_view W, bool HasParam, int32_t N, bool GroupStart) {
    TState& s = State();
    const bool ignorable = FIgnorable;
    FIgnorable = false;
    auto on = [&] { return !HasParam || N != 0; };

    // Inside a shape's instructions only its properties and frame are read.
    if (s.Dest == TDest::Shape || s.Dest == TDest::ShapeName || s.Dest == TDest::ShapeValue) return ShapeWord(W, N);

    // Destinations read here.
    if (W == "fonttbl") return Destination(TDest::FontTable);
    if (W == "colortbl") return Destination(TDest::ColorTable);
    if (W == "fldinst") return Destination(s.Field >= 0 ? TDest::FieldInst : TDest::Skip);
    if (W == "bkmkstart") {
      FBookmark.clear();
      return Destination(TDest::Bookmark);
    }
    if (W == "shppict") return;  // its picture is the one to show
    if (W == "shp") {
      // A drawing object: its instructions may make it a horizontal line,
      // else its result shows what it draws.
      if (s.Dest != TDest::Body) return Destination(TDest::Skip);
      s.ShapeGroup = true;
      FShape = TShapeProps{};
      return;
    }
    if (W == "shpinst") {
      if (s.Dest != TDest::Body) return Destination(TDest::Skip);
      s.ShapeOwner = TShapeOwner::Shape;
      return Destination(TDest::Shape);
    }
    if (W == "shprslt") {
      // A horizontal line's result draws the same line again.
      if (FShape.HorizRule) return Destination(TDest::Skip);
      return;
    }
    if (W == "picprop") {
      if (s.Dest != TDest::Picture) return Destination(TDest::Skip);
      s.ShapeOwner = TShapeOwner::Picture;
      return Destination(TDest::Shape);
    }

    if (W == "nesttableprops") return;  // the row definition of a nested table
    if (W == "field") {
      if (s.Dest != TDest::Body) return;
      if (FFields.size() < kMaxFields) FFields.emplace_back();
      s.Field = static_cast<int32_t>(FFields.size()) - 1;
      return;
    }
    if (W == "fldrslt") {
      if (s.Field >= 0) {
        const std::string target = HyperlinkTarget(FFields[static_cast<size_t>(s.Field)]);
        if (!target.empty()) s.Link = target;
      }
      return;
    }
    if (W == "pict") {
      if (s.Dest != TDest::Body) return Destination(TDest::Skip);
      s.Dest = TDest::Picture;
      s.PictOwner = true;
      FPict = TPicture{};
      return;
    }
    static const char* const kSkipped[] = {
        "stylesheet", "info",    "header",  "headerl", "headerr",     "headerf",          "footer",
        "footerl",    "footerr", "footerf", "footnote", "nonshppict", "listtable",        "listoverridetable",
        "revtbl",     "rsidtbl", "filetbl", "xmlnstbl", "themedata",  "colorschememapping", "datastore",
        "latentstyles", "pn",    "annotation", "atnid", "atnauthor",  "generator",        "objdata",
        "fldtype",    "xe",      "tc",      "txe",     "private",     "userprops",        "docvar",
        "nonesttables"};
    for (const char* d : kSkipped)
      if (W == d) return Destination(TDest::Skip);
    if (ignorable && GroupStart) {
      // An unknown destination marked to be skipped.
      return Destination(TDest::Skip);
    }
    if (s.Dest == TDest::Skip) return;
    if (s.Dest == TDest::Picture) return PictureWord(W, HasParam, N);
    if (s.Dest == TDest::ColorTable) {
      if (W == "red") FRed = std::clamp(N, 0, 255), FColorSet = true;
      else if (W == "green") FGreen = std::clamp(N, 0, 255), FColorSet = true;
      else if (W == "blue") FBlue = std::clamp(N, 0, 255), FColorSet = true;
      return;
    }
    if (s.Dest == TDest::FontTable) {
      if (W == "f" && N >= 0 && N < kMaxFonts && (FFonts.size() < static_cast<size_t>(kMaxFonts) || FFonts.count(N))) {
        FFontNo = N;
        FFonts[N].Name.clear();
        FFontOpen = true;
      } else if (W == "fcharset" && FFontOpen) {
        FFonts[FFontNo].CodePage = plat::CharsetToCodePage(N);
      }
      return;
    }

    // The document's header.
    if (W == "ansicpg") {
      if (N > 0 && plat::IsKnownCodePage(static_cast<uint32_t>(N))) FAnsiCodePage = static_cast<uint32_t>(N);
      return;
    }
    if (W == "pc") { FAnsiCodePage = 437; return; }
    if (W == "pca") { FAnsiCodePage = plat::IsKnownCodePage(850) ? 850 : 437; return; }
    if (W == "deff") { FDefaultFont = N; return; }
    if (W == "uc") { s.Uc = std::clamp(N, 0, 16); return; }
    if (W == "u") {
      // A signed 16-bit number; anything else is no character.
      const char16_t ch = N >= -32768 && N <= 65535 ? static_cast<char16_t>(static_cast<uint16_t>(N)) : u'\uFFFD';
      Text(std::u16string(1, ch));
      FSkipChars = s.Uc;
      return;
    }

    // Characters.
    if (W == "par") return Paragraph();
    if (W == "nestrow") return RowEnd(std::max(Level(), 1));
    if (W == "page") return PageBreak();
    if (W == "sect") {
      // A section break begins a new page unless the next section's
      // properties, which follow it, say it runs on.
      Paragraph();
      if (State().Dest == TDest::Body && Level() == 0) FBreakPending = FBreakOfSection = true;
      return;
    }
    if (W == "sbknone" || W == "sbkcol") {
      if (FBreakOfSection) FBreakPending = false;
      return;
    }
    if (W == "sbkpage" || W == "sbkeven" || W == "sbkodd") {
      if (FBreakOfSection) FBreakPending = true;
      return;
    }
    if (W == "nestcell") return CellEnd(std::max(Level(), 1));
    if (W == "line") return Text(u"\u2028");
    if (W == "tab") return Text(u"\t");
    if (W == "emdash") return Text(u"\u2014");
    if (W == "endash") return Text(u"\u2013");
    if (W == "emspace") return Text(u"\u2003");
    if (W == "enspace") return Text(u"\u2002");
    if (W == "bullet") return Text(u"\u2022");
    if (W == "lquote") return Text(u"\u2018");
    if (W == "rquote") return Text(u"\u2019");
    if (W == "ldblquote") return Text(u"\u201C");
    if (W == "rdblquote") return Text(u"\u201D");
    if (W == "cell") return CellEnd(1);
    if (W == "row") return RowEnd(1);

    // Character properties.
    TCharProps& c = s.Char;
    auto bit = [&](uint32_t Bit, bool On) { c.FontStyle = On ? (c.FontStyle | Bit) : (c.FontStyle & ~Bit); };
    if (W == "plain") { c = TCharProps{}; return; }
    if (W == "f") { c.Font = N; return; }
    if (W == "fs") { c.HalfPoints = std::clamp(N, 0, 3276); return; }
    if (W == "b") return bit(fsBold, on());
    if (W == "i") return bit(fsItalic, on());
    if (W == "strike" || W == "striked") return bit(fsStrikeOut, on());
    if (W == "ulnone") return bit(fsUnderline, false);
    if (W.substr(0, 2) == "ul" && W.size() <= 10 && W != "ulc") return bit(fsUnderline, on());
    if (W == "sub") { c.VShift = TVShift::Subscript; return; }
    if (W == "super") { c.VShift = TVShift::Superscript; return; }
    if (W == "nosupersub") { c.VShift = TVShift::Normal; return; }
    if (W == "cf") { c.Color = N; return; }
    if (W == "cb" || W == "highlight" || W == "chcbpat") { c.Back = N; return; }

    // Paragraph properties.
    TParaProps& p = s.Para;
    if (W == "pard") {
      p = TParaProps{};
      FBorderTarget = TBorderTarget::None;
      return;
    }
    if (W == "pagebb") { p.PageBreak = on(); return; }
    if (BorderWord(W, HasParam, N)) return;
    if (W == "ql") { p.Align = TParaAlign::Left; return; }
    if (W == "qr") { p.Align = TParaAlign::Right; return; }
    if (W == "qc") { p.Align = TParaAlign::Center; return; }
    if (W == "qj") { p.Align = TParaAlign::Justify; return; }
    if (W == "li") { p.Left = N; return; }
    if (W == "ri") { p.Right = N; return; }
    if (W == "fi") { p.First = N; return; }
    if (W == "sb") { p.Before = N; return; }
    if (W == "sa") { p.After = N; return; }
    if (W == "sl") { p.Line = N; return; }
    if (W == "slmult") { p.LineMultiple = on(); return; }
    if (W == "cbpat") { p.Back = N; return; }
    if (W == "intbl") { p.InTable = true; return; }
    if (W == "itap") { p.Itap = std::clamp(N, 0, kMaxTableDepth); return; }
    if (W == "tqc") { p.NextTabAlign = TTabAlign::Center; return; }
    if (W == "tqr") { p.NextTabAlign = TTabAlign::Right; return; }
    if (W == "tqdec") { p.NextTabAlign = TTabAlign::Decimal; return; }
    if (W == "tldot") { p.NextTabLeader = TTabLeader::Dots; return; }
    if (W == "tlhyph") { p.NextTabLeader = TTabLeader::Hyphens; return; }
    if (W == "tlul") { p.NextTabLeader = TTabLeader::Underline; return; }
    if (W == "tlth") { p.NextTabLeader = TTabLeader::ThickLine; return; }
    if (W == "tleq") { p.NextTabLeader = TTabLeader::Equals; return; }
    if (W == "tx" || W == "tb") {
      // A bar tab (\\tb) draws a line and stops nothing: it is skipped.
      const int32_t at = Pixels(N);
      if (W == "tx" && at >= 1 && at <= kMaxTabPosition && p.Tabs.size() < kMaxParaTabs)
        p.Tabs.push_back(TParaTab{at, p.NextTabAlign, p.NextTabLeader});
      p.NextTabAlign = TTabAlign::Left;
      p.NextTabLeader = TTabLeader::None;
      return;
    }

    // Table rows.
    // Row definitions are those of the table at the paragraph's level.
    TTableBuild& t = Table(std::max(Level(), 1));
    TCellDef& d = t.CellDef;
    if (W == "trowd") {
      t.RowDefs.clear();
      d = TCellDef{};
      t.RowHeading = false;
      t.BorderTwips = 0;
      for (TBorderSide& side : t.RowSides) side = TBorderSide{};
      t.RowFrameNamed = false;
      FBorderTarget = TBorderTarget::None;
      return;
    }
    if (W == "trgaph") { t.Padding = N; return; }
    if (W == "trhdr") { t.RowHeading = true; return; }
    if (W == "cellx") {
      d.Right = N;
      if (t.RowDefs.size() < static_cast<size_t>(kMaxTableCols)) t.RowDefs.push_back(d);
      d = TCellDef{};
      FBorderTarget = TBorderTarget::None;
      return;
    }
    if (W == "clmgf") { d.HFirst = true; return; }
    if (W == "clmrg") { d.HMerge = true; return; }
    if (W == "clvmgf") { d.VFirst = true; return; }
    if (W == "clvmrg") { d.VMerge = true; return; }
    if (W == "clvertalt") { d.VAlign = TCellVAlign::Top; return; }
    if (W == "clvertalc") { d.VAlign = TCellVAlign::Middle; return; }
    if (W == "clvertalb") { d.VAlign = TCellVAlign::Bottom; return; }
    if (W == "clcbpat") { d.Back = N; return; }
    // A cell's or the row's side, then its style, width and colour.
    // Sides are numbered in the order of the cell side bits.
    static const char* const kCellSides[] = {"clbrdrl", "clbrdrt", "clbrdrr", "clbrdrb"};
    static const char* const kRowSides[] = {"trbrdrl", "trbrdrt", "trbrdrr", "trbrdrb"};
    for (uint8_t no = 0; no < 4; ++no) {
      if (W == kCellSides[no]) {
        FBorderTarget = TBorderTarget::Cell;
        FTableSide = no;
        return;
      }
      if (W == kRowSides[no]) {
        FBorderTarget = TBorderTarget::Row;
        FTableSide = no;
        t.RowFrameNamed = true;
        return;
      }
    }
    if (W.substr(0, 6) == "trbrdr") {
      // The lines between the cells (\trbrdrh, \trbrdrv): the cells' own sides draw them.
      FBorderTarget = TBorderTarget::Other;
      return;
    }
    if (W.substr(0, 4) == "brdr") {
      if (W == "brdrw") t.BorderTwips = std::max(t.BorderTwips, N);
      if (FBorderTarget == TBorderTarget::Cell) SideWord(d.Sides[FTableSide], W, HasParam, N);
      if (FBorderTarget == TBorderTarget::Row) SideWord(t.RowSides[FTableSide], W, HasParam, N);
      return;
    }
  }

  // A style, width or colour word of the border side B.
  static void SideWord(TBorderSide& B, std::string_view W, bool HasParam, int32_t N) {
    if (W == "brdrw") {
      B.Twips = HasParam ? N : 0;
    } else if (W == "brdrcf") {
      B.Color = N;
    } else if (W == "brdrnone" || W == "brdrnil" || W == "brdrtbl") {
      B = TBorderSide{};
    } else {
      B.Set = true;
      B.Style = BorderStyleOf(W);
    }
  }

  // The pixels of a border side's width; a width not given is the thinnest line.
  static int32_t SidePixels(const TBorderSide& Side, int32_t Max) {
    const int64_t twips = Side.Twips < 0 ? kTwipsPerPixel : Side.Twips;
    return static_cast<int32_t>(std::clamp<int64_t>((twips + kTwipsPerPixel / 2) / kTwipsPerPixel, 1, Max));
  }

  // Words inside a shape's instructions or a picture's properties: a
  // property group (\sp) of a name (\sn) and a value (\sv), and the
  // shape's frame.
  void ShapeWord(std::string_view W, int32_t N) {
    TState& s = State();
    if (W == "sp") {
      s.PropertyGroup = true;
      FPropName.clear();
      FPropValue.clear();
    } else if (W == "sn") {
      s.Dest = TDest::ShapeName;
    } else if (W == "sv") {
      s.Dest = TDest::ShapeValue;
    } else if (s.ShapeOwner == TShapeOwner::Shape && W == "shptop") {
      FShape.Top = N;
    } else if (s.ShapeOwner == TShapeOwner::Shape && W == "shpbottom") {
      FShape.Bottom = N;
    }
  }

  static void AppendCapped(std::string& To, const std::u16string& T) {
    constexpr size_t kMaxPropertyText = 256;  // names and numbers are short; longer values are not read
    if (To.size() < kMaxPropertyText) To += Utf8(T).substr(0, kMaxPropertyText - To.size());
  }

  // The number a property's value gives; nothing for other text.
  static std::optional<int64_t> PropertyNumber(std::string_view V) {
    while (!V.empty() && (V.front() == ' ' || V.front() == '\t')) V.remove_prefix(1);
    while (!V.empty() && (V.back() == ' ' || V.back() == '\t')) V.remove_suffix(1);
    int64_t n = 0;
    const auto [end, err] = std::from_chars(V.data(), V.data() + V.size(), n);
    if (err != std::errc() || end != V.data() + V.size()) return std::nullopt;
    return n;
  }

  // A property group ended: what it says of a horizontal line goes to its
  // shape or picture.
  void ShapeProperty(TShapeOwner Owner) {
    TShapeProps* props = Owner == TShapeOwner::Shape ? &FShape : Owner == TShapeOwner::Picture ? &FPict.Props : nullptr;
    if (!props) return;
    const std::optional<int64_t> n = PropertyNumber(FPropValue);
    if (!n) return;
    if (FPropName == "fHorizRule") props->HorizRule = *n != 0;
    // A colour reference: red, green and blue bytes; others (scheme and
    // system colours) are no colour of the line's own.
    else if (FPropName == "fillColor" && *n >= 0 && *n <= 0xFFFFFF) props->Color = static_cast<int32_t>(*n);
    else if (FPropName == "dxHeightHR" && *n >= 0) props->HeightTwips = static_cast<int32_t>(std::min<int64_t>(*n, INT32_MAX));
  }

  // A horizontal line that a shape or a picture stands for, in its own
  // paragraph: its height (twips, else FrameTwips, else the thinnest line)
  // is the line's width, its fill colour the line's colour.
  void ShapeLine(const TShapeProps& Props, int64_t FrameTwips) {
    if (State().Dest != TDest::Body) return;
    if (!FPara.Items.empty()) EndParagraph(false, Level());
    const int64_t twips = Props.HeightTwips >= 0 ? Props.HeightTwips : FrameTwips > 0 ? FrameTwips : kTwipsPerPixel;
    TNoteItem& line = NewItem(TNoteItemKind::Line);
    line.LineStyle = TLineStyle::Line;
    line.Width = static_cast<int32_t>(std::clamp<int64_t>((twips + kTwipsPerPixel / 2) / kTwipsPerPixel, 1, kMaxLineWidth));
    line.LineColor = Props.Color >= 0 ? Props.Color : clWindowText;
  }

  // The words of a paragraph's border: a side's word, then its style,
  // width and colour. True when W was one of them. A width or colour after
  // a cell's or row's side is the table's and is left to the caller.
  bool BorderWord(std::string_view W, bool HasParam, int32_t N) {
    TParaProps& p = State().Para;
    auto side = [&](TBorderSideNo No) {
      FBorderTarget = TBorderTarget::Paragraph;
      FBorderSide = No;
      return true;
    };
    if (W == "brdrt") return side(bsTop);
    if (W == "brdrb") return side(bsBottom);
    if (W == "box") return side(bsBox);
    if (W == "brdrl" || W == "brdrr" || W == "brdrbtw" || W == "brdrbar") return side(bsOther);
    if (W.substr(0, 4) != "brdr" || FBorderTarget != TBorderTarget::Paragraph) return false;
    SideWord(p.Borders[FBorderSide], W, HasParam, N);
    return true;
  }

  // The line style closest to a border style word; \box is a rectangle
  // whatever its style.
  static TLineStyle BorderStyleOf(std::string_view W) {
    if (W == "brdrdot") return TLineStyle::Dotted;
    for (const char* w : {"brdrdash", "brdrdashsm", "brdrdashd", "brdrdashdd", "brdrdashdotstr"})
      if (W == w) return TLineStyle::Dashed;
    for (const char* w : {"brdrinset", "brdroutset", "brdremboss", "brdrengrave"})
      if (W == w) return TLineStyle::ThreeD;
    return TLineStyle::Line;
  }

  void PictureWord(std::string_view W, bool, int32_t N) {
    if (W == "pngblip") FPict.Kind = TPicture::Png;
    else if (W == "jpegblip") FPict.Kind = TPicture::Jpeg;
    else if (W == "dibitmap") FPict.Kind = TPicture::Dib;
    else if (W == "wmetafile") FPict.Kind = TPicture::Wmf;
    else if (W == "emfblip") FPict.Kind = TPicture::Emf;
    else if (W == "picw") FPict.W = N;
    else if (W == "pich") FPict.H = N;
    else if (W == "picwgoal") FPict.GoalW = N;
    else if (W == "pichgoal") FPict.GoalH = N;
    else if (W == "picscalex") FPict.ScaleX = std::clamp(N, 1, 10000);
    else if (W == "picscaley") FPict.ScaleY = std::clamp(N, 1, 10000);
  }

  void FinishPicture() {
    if (FPict.Props.HorizRule) {
      // A picture of a horizontal line: the line, at the picture's height.
      const int64_t shownTwips = int64_t{FPict.GoalH} * FPict.ScaleY / 100;
      return ShapeLine(FPict.Props, shownTwips);
    }
    TNotePicture picture;
    switch (FPict.Kind) {
      case TPicture::Png:
        if (!StartsWith(FPict.Bytes, {0x89, 'P', 'N', 'G'})) return;
        picture.Format = "PNG";
        picture.Bytes = std::move(FPict.Bytes);
        break;
      case TPicture::Jpeg:
        if (!StartsWith(FPict.Bytes, {0xFF, 0xD8})) return;
        picture.Format = "JPG";
        picture.Bytes = std::move(FPict.Bytes);
        break;
      case TPicture::Dib: {
        auto bmp = plat::BmpFileOfPackedDib(FPict.Bytes.data(), FPict.Bytes.size());
        if (!bmp) return;
        picture.Format = "BMP";
        picture.Bytes = std::move(*bmp);
        break;
      }
      case TPicture::Wmf: {
        // Kept as a WMF file: a placeable header made for its picw x pich
        // (hundredths of a millimetre for metafiles) in front; without them,
        // for its goal size (twips).
        auto himetric = [](int32_t Own, int32_t Goal) {
          return Own > 0 ? Own : static_cast<int32_t>(std::clamp<int64_t>(int64_t{Goal} * 2540 / 1440, 0, INT32_MAX));
        };
        auto wmf = plat::PlaceableWmfOf(FPict.Bytes.data(), FPict.Bytes.size(), himetric(FPict.W, FPict.GoalW),
                                        himetric(FPict.H, FPict.GoalH));
        if (!wmf) return;
        picture.Format = "WMF";
        picture.Bytes = std::move(*wmf);
        break;
      }
      case TPicture::Emf:
        if (plat::MetafileKindOf(FPict.Bytes.data(), FPict.Bytes.size()) != plat::TMetafileKind::Emf) return;
        picture.Format = "EMF";
        picture.Bytes = std::move(FPict.Bytes);
        break;
      default: return;  // device bitmaps: not shown here
    }
    // A metafile's own size is its frame's; picw and pich give other pictures'.
    int32_t ownW = FPict.W, ownH = FPict.H;
    if (picture.Format == "WMF" || picture.Format == "EMF") {
      const auto own = plat::MetafileSizeOf(picture.Bytes.data(), picture.Bytes.size());
      if (!own) return;
      ownW = own->Width;
      ownH = own->Height;
    }
    uint32_t no = 0;
    while (no < FDoc.Pictures.size() && FDoc.Pictures[no] != picture) ++no;
    if (no == FDoc.Pictures.size()) FDoc.Pictures.push_back(std::move(picture));
    auto shown = [](int32_t Goal, int32_t Scale) {
      return static_cast<int32_t>(std::clamp<int64_t>(int64_t{Goal} * Scale / 100 / kTwipsPerPixel, 0, 100000));
    };
    int32_t w = shown(FPict.GoalW, FPict.ScaleX), h = shown(FPict.GoalH, FPict.ScaleY);
    // Shown at its own size: no size of its own.
    if (w == ownW && h == ownH) w = h = 0;
    if (w <= 0 || h <= 0) w = h = 0;
    TNoteItem& item = NewItem(TNoteItemKind::Picture);
    item.PictureNo = no;
    item.Width = w;
    item.Height = h;
  }

  int32_t ParaStyleNo() {
    const TParaProps& p = State().Para;
    TParaStyle style;
    style.Alignment = p.Align;
    style.LeftIndent = Pixels(p.Left);
    style.RightIndent = Pixels(p.Right);
    style.FirstIndent = Pixels(p.First);
    style.SpaceBefore = std::max(0, Pixels(p.Before));
    style.SpaceAfter = std::max(0, Pixels(p.After));
    if (p.LineMultiple && p.Line > 0)
      style.LineSpacing = static_cast<int32_t>(std::clamp<int64_t>(int64_t{p.Line} * 100 / 240, 50, 1000));
    style.BackColor = ColorOf(p.Back, clNone);
    style.Tabs = NormalTabs(p.Tabs);
    return FDoc.Styles.FindOrAddParaStyle(style);
  }

  // How deep in tables the current paragraph is: 0 outside them.
  int Level() const {
    const TParaProps& p = FStack.back().Para;
    return p.InTable ? std::max(p.Itap, 1) : 0;
  }

  // The table being read at Level (1 the outermost), and those around it.
  TTableBuild& Table(int Level) {
    while (FTables.size() < static_cast<size_t>(Level)) FTables.emplace_back();
    return FTables[static_cast<size_t>(Level) - 1];
  }

  // The paragraph ends.
  void Paragraph() {
    if (State().Dest != TDest::Body) return;
    EndParagraph(false, Level());
  }

  // The paragraph ends with the cell of the table at Level.
  void CellEnd(int Level) {
    if (State().Dest != TDest::Body) return;
    EndParagraph(true, Level);
  }

  // The row of the table at Level ends.
  void RowEnd(int Level) {
    if (State().Dest != TDest::Body) return;
    CloseTables(Level);
    EndRow(Table(Level));
  }

  // A page break character: the paragraph it ends or stands in is the
  // last of its page; the next one begins a page.
  void PageBreak() {
    if (State().Dest != TDest::Body) return;
    if (Level() > 0) return Paragraph();  // no page breaks inside cells
    if (!FPara.Items.empty()) EndParagraph(false, 0);
    FBreakPending = true;
    FBreakOfSection = false;
    FDropEmptyAfterBreak = true;
  }

  // A paragraph with a border and nothing in it is how a horizontal line is
  // written: the box or else the bottom or top border gives the line.
  void BorderLine() {
    const TParaProps& p = State().Para;
    const TBorderSide* side = nullptr;
    for (TBorderSideNo no : {bsBox, bsBottom, bsTop})
      if (!side && p.Borders[no].Set) side = &p.Borders[no];
    if (!side) return;
    TNoteItem& line = NewItem(TNoteItemKind::Line);
    line.LineStyle = side == &p.Borders[bsBox] ? TLineStyle::Rectangle : side->Style;
    // Borders are in twips; a width not given is the thinnest line.
    const int64_t twips = side->Twips < 0 ? kTwipsPerPixel : side->Twips;
    line.Width = static_cast<int32_t>(std::clamp<int64_t>((twips + kTwipsPerPixel / 2) / kTwipsPerPixel, 1, kMaxLineWidth));
    line.LineColor = ColorOf(side->Color, clWindowText);
  }

  void EndParagraph(bool EndsCell, int Level) {
    const bool inTable = Level > 0;
    if (FPara.Items.empty() && !inTable && FBreakPending && FDropEmptyAfterBreak) {
      // The rest of the paragraph that held the break character: the
      // break goes to the paragraph after it.
      FDropEmptyAfterBreak = false;
      return;
    }
    FDropEmptyAfterBreak = false;
    if (FPara.Items.empty()) BorderLine();
    FPara.ParaStyleNo = ParaStyleNo();
    if (!inTable) FPara.PageBreakBefore = State().Para.PageBreak || FBreakPending;
    // A break before a table has no place to go: tables do not begin pages.
    FBreakPending = FBreakOfSection = false;
    TNoteBlock block{std::move(FPara)};
    FPara = TNoteParagraph{};
    CloseTables(Level);
    if (inTable) {
      TTableBuild& t = Table(Level);
      t.Cell.push_back(std::move(block));
      if (EndsCell) {
        t.RowCells.push_back(std::move(t.Cell));
        t.Cell.clear();
      }
      return;
    }
    FDoc.Blocks.push_back(std::move(block));
  }

  // The tables deeper than Level end: each becomes a block of the cell
  // around it, the outermost one (Level 0) a block of the document. The
  // outermost builder stays for the row definitions that may follow.
  void CloseTables(int Level) {
    while (FTables.size() > static_cast<size_t>(std::max(Level, 1))) {
      std::optional<TNoteTable> table = CloseTable(FTables.back());
      FTables.pop_back();
      if (table) FTables.back().Cell.push_back(TNoteBlock{std::move(*table)});
    }
    if (Level == 0 && !FTables.empty())
      if (std::optional<TNoteTable> table = CloseTable(FTables[0])) FDoc.Blocks.push_back(TNoteBlock{std::move(*table)});
  }

  static void EndRow(TTableBuild& T) {
    if (!T.Cell.empty()) {
      T.RowCells.push_back(std::move(T.Cell));
      T.Cell.clear();
    }
    if (T.RowCells.empty() && T.RowDefs.empty()) return;
    if (T.Rows.size() * kMaxTableCols >= static_cast<size_t>(kMaxTableCells)) {
      T.RowCells.clear();
      return;
    }
    TRow row;
    row.Defs = T.RowDefs;
    row.Cells = std::move(T.RowCells);
    if (row.Cells.size() > static_cast<size_t>(kMaxTableCols)) row.Cells.resize(kMaxTableCols);
    row.Heading = T.RowHeading;
    T.RowCells.clear();
    if (T.Rows.empty()) {
      T.TablePadding = T.Padding;
      T.TableBorder = T.BorderTwips;
      T.FrameGiven = false;
      T.FrameTwips = -1;
    }
    T.TableBorder = std::max(T.TableBorder, T.BorderTwips);
    if (T.RowFrameNamed) {
      T.FrameGiven = true;
      for (const TBorderSide& side : T.RowSides)
        if (side.Set) T.FrameTwips = std::max<int64_t>(T.FrameTwips, side.Twips < 0 ? kTwipsPerPixel : side.Twips);
    }
    T.Rows.push_back(std::move(row));
  }

  static TNoteBlock EmptyParagraph() { return TNoteBlock{TNoteParagraph{}}; }

  // The side bits of the sides a cell definition sets.
  static uint8_t SidesOf(const TCellDef& D) {
    uint8_t bits = 0;
    for (uint8_t no = 0; no < 4; ++no)
      if (D.Sides[no].Set) bits |= static_cast<uint8_t>(1u << no);
    return bits;
  }

  // The lines of the table T has read, into Table; true for a flat table,
  // whose cells draw their own sides. Every side of every cell in no
  // colour of its own is the editor's raised frame at the widest width.
  // Sides in a colour, or sides that differ from cell to cell, are flat
  // lines: in the colour most sides have (automatic is the window text's),
  // at the widest side's width, with the rows' outer sides as the frame
  // around the table when the rows name them, else a frame as wide as the
  // cells' lines.
  bool ReadLines(const TTableBuild& T, TNoteTable& Table) const {
    bool anySide = false, everySide = true, anyColor = false;
    int32_t widest = 1;
    std::vector<std::pair<int32_t, size_t>> colors;  // each colour of a side and how many sides have it
    for (const TRow& row : T.Rows)
      for (const TCellDef& d : row.Defs)
        for (const TBorderSide& side : d.Sides) {
          if (!side.Set) {
            everySide = false;
            continue;
          }
          anySide = true;
          anyColor = anyColor || ColorOf(side.Color, -1) >= 0;
          widest = std::max(widest, SidePixels(side, 100));
          const int32_t color = ColorOf(side.Color, clWindowText);
          auto it = std::find_if(colors.begin(), colors.end(), [&](const auto& C) { return C.first == color; });
          if (it == colors.end()) colors.emplace_back(color, 1);
          else ++it->second;
        }
    Table.BorderWidth = anySide ? std::clamp(Pixels(T.TableBorder), 1, 100) : 0;
    if (!anySide || (everySide && !anyColor)) return false;
    Table.BorderColor = std::max_element(colors.begin(), colors.end(), [](const auto& A, const auto& B) {
                          return A.second < B.second;
                        })->first;
    Table.CellBorderWidth = widest;
    Table.BorderWidth = widest;
    if (T.FrameGiven) {
      Table.BorderWidth = T.FrameTwips < 0 ? 0
                                           : static_cast<int32_t>(std::clamp<int64_t>(
                                                 (T.FrameTwips + kTwipsPerPixel / 2) / kTwipsPerPixel, 1, 100));
    }
    return true;
  }

  // The table T has read, nothing when it has no rows; T is left empty but
  // for its row definitions.
  std::optional<TNoteTable> CloseTable(TTableBuild& T) const {
    if (!T.Cell.empty() || !T.RowCells.empty()) EndRow(T);
    if (T.Rows.empty()) return std::nullopt;
    TNoteTable table;
    table.Rows = static_cast<int32_t>(T.Rows.size());
    size_t cols = 1, widest = 0;
    for (size_t r = 0; r < T.Rows.size(); ++r) {
      cols = std::max({cols, T.Rows[r].Defs.size(), T.Rows[r].Cells.size()});
      if (T.Rows[r].Defs.size() > T.Rows[widest].Defs.size()) widest = r;
    }
    table.Cols = static_cast<int32_t>(cols);
    table.CellPadding = std::clamp(Pixels(T.TablePadding), 0, 1000);
    const bool flat = ReadLines(T, table);
    while (table.HeadingRows < table.Rows && T.Rows[static_cast<size_t>(table.HeadingRows)].Heading) ++table.HeadingRows;
    // Column widths from the row that defines the most cells, when it
    // defines every column with a growing right edge.
    const std::vector<TCellDef>& defs = T.Rows[widest].Defs;
    if (defs.size() == cols) {
      int32_t left = 0;
      for (const TCellDef& d : defs) {
        const int32_t w = Pixels(d.Right - left);
        if (w <= 0) {
          table.ColumnWidths.clear();
          break;
        }
        table.ColumnWidths.push_back(w);
        left = d.Right;
      }
    }
    // Spans: a merged cell joins the cell to its left or above it.
    std::vector<int32_t> owner(T.Rows.size() * cols, -1);  // index into table.Cells
    for (size_t r = 0; r < T.Rows.size(); ++r) {
      TRow& row = T.Rows[r];
      for (size_t c = 0; c < cols; ++c) {
        const TCellDef def = c < row.Defs.size() ? row.Defs[c] : TCellDef{};
        if (def.HMerge && c > 0 && owner[r * cols + c - 1] >= 0) {
          const int32_t o = owner[r * cols + c - 1];
          TNoteCell& cell = table.Cells[static_cast<size_t>(o)];
          if (cell.Row == static_cast<int32_t>(r)) {
            ++cell.ColSpan;
            owner[r * cols + c] = o;
            continue;
          }
        }
        if (def.VMerge && r > 0 && owner[(r - 1) * cols + c] >= 0) {
          const int32_t o = owner[(r - 1) * cols + c];
          TNoteCell& cell = table.Cells[static_cast<size_t>(o)];
          if (cell.Col == static_cast<int32_t>(c) && cell.ColSpan == 1) {
            if (cell.Row + cell.RowSpan == static_cast<int32_t>(r)) ++cell.RowSpan;
            owner[r * cols + c] = o;
            continue;
          }
        }
        TNoteCell cell;
        cell.Row = static_cast<int32_t>(r);
        cell.Col = static_cast<int32_t>(c);
        cell.BackColor = ColorOf(def.Back, clNone);
        cell.VAlign = def.VAlign;
        if (flat) cell.Borders = SidesOf(def);
        if (c < row.Cells.size() && !row.Cells[c].empty())
          cell.Blocks = std::move(row.Cells[c]);
        else
          cell.Blocks.push_back(EmptyParagraph());
        owner[r * cols + c] = static_cast<int32_t>(table.Cells.size());
        table.Cells.push_back(std::move(cell));
      }
    }
    // Spans of the last column in a row with fewer cells may have met
    // covered cells of another owner: the grid stays whole either way.
    T.Rows.clear();
    return table;
  }

  struct TFont {
    std::string Name;
    uint32_t CodePage = 0;
  };

  std::string_view FText;
  const TEditorDefaults& FDefaults;
  size_t FPos = 0;
  bool FEnded = false;
  TNoteDocument FDoc;
  std::vector<TState> FStack;
  int FSkippedDepth = 0;
  bool FGroupStart = false, FIgnorable = false;
  int32_t FSkipChars = 0;
  std::string FBytes;
  uint32_t FBytesCodePage = 1252, FAnsiCodePage = 1252;
  std::map<int32_t, TFont> FFonts;
  int32_t FFontNo = 0, FDefaultFont = 0;
  bool FFontOpen = false;
  std::vector<int32_t> FColors;
  int32_t FRed = 0, FGreen = 0, FBlue = 0;
  bool FColorSet = false;
  std::vector<std::string> FFields;
  std::u16string FBookmark;
  std::vector<std::string> FAnchors;
  TPicture FPict;
  TTextStyle FLastStyle;
  int32_t FLastStyleNo = -1;
  TNoteParagraph FPara;
  // The tables being read, the outermost first, one for each level of
  // nesting open.
  std::vector<TTableBuild> FTables;
  // Which border the style, width and colour words describe: a side of the
  // paragraph (FBorderSide), of the cell being defined or of the row
  // (FTableSide, in the order of the cell side bits), or another.
  enum class TBorderTarget : uint8_t { None, Paragraph, Cell, Row, Other } FBorderTarget = TBorderTarget::None;
  TBorderSideNo FBorderSide = bsOther;
  uint8_t FTableSide = 0;
  // The drawing object being read and the property group being read in it
  // or in a picture's properties.
  TShapeProps FShape;
  std::string FPropName, FPropValue;
  // A page break waits for the paragraph it comes before: from a \page
  // (FDropEmptyAfterBreak until that paragraph has content) or a \sect
  // (FBreakOfSection, which the next section's break kind may cancel).
  bool FBreakPending = false, FBreakOfSection = false, FDropEmptyAfterBreak = false;
};

}  // namespace

bool IsRtf(std::string_view Bytes) { return Bytes.substr(0, 5) == "{\\rtf"; }

std::optional<TNoteDocument> ReadRtf(std::string_view Rtf, const TEditorDefaults& Defaults) {
  if (!IsRtf(Rtf)) return std::nullopt;
  // The reader starts inside the document's group.
  return TRtfParser(Rtf.substr(1), Defaults).Read();
}

}  // namespace qbx
