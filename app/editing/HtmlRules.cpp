// HtmlRules: a scan of an HTML page's start tags for <hr>, and the reading
// of one rule's attributes and style declarations into a line item.
#include "app/editing/HtmlRules.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace qbx {
namespace {

char16_t Lower(char16_t C) { return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C - u'A' + u'a') : C; }

bool IsSpace(char16_t C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n' || C == u'\f'; }

std::u16string LowerOf(std::u16string_view S) {
  std::u16string o(S);
  std::transform(o.begin(), o.end(), o.begin(), Lower);
  return o;
}

std::u16string_view Trim(std::u16string_view S) {
  while (!S.empty() && IsSpace(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsSpace(S.back())) S.remove_suffix(1);
  return S;
}

// Whether Text at At starts with Word (lower case), in any letter case.
bool StartsAt(std::u16string_view Text, size_t At, std::u16string_view Word) {
  if (Text.size() - At < Word.size()) return false;
  for (size_t i = 0; i < Word.size(); ++i)
    if (Lower(Text[At + i]) != Word[i]) return false;
  return true;
}

int HexDigit(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  C = Lower(C);
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  return -1;
}

int32_t Rgb(int R, int G, int B) { return R | G << 8 | B << 16; }

// A colour as "#rgb", "#rrggbb", "rgb(r, g, b)" or one of HTML's sixteen
// names; nothing for anything else.
std::optional<int32_t> ColorOf(std::u16string_view Value) {
  const std::u16string v = LowerOf(Trim(Value));
  if (!v.empty() && v[0] == u'#' && (v.size() == 4 || v.size() == 7)) {
    int d[6];
    const size_t n = v.size() - 1;
    for (size_t i = 0; i < n; ++i)
      if ((d[i] = HexDigit(v[i + 1])) < 0) return std::nullopt;
    if (n == 3) return Rgb(d[0] * 17, d[1] * 17, d[2] * 17);
    return Rgb(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]);
  }
  if (v.size() > 5 && v.compare(0, 4, u"rgb(") == 0 && v.back() == u')') {
    int parts[3] = {0, 0, 0};
    size_t count = 0;
    std::u16string_view rest = std::u16string_view(v).substr(4, v.size() - 5);
    while (count < 3) {
      const size_t comma = rest.find(u',');
      const std::u16string_view part = Trim(rest.substr(0, comma));
      if (part.empty() || part.size() > 3) return std::nullopt;
      int n = 0;
      for (char16_t c : part) {
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c - u'0');
      }
      parts[count++] = std::min(n, 255);
      if (comma == std::u16string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (count != 3) return std::nullopt;
    return Rgb(parts[0], parts[1], parts[2]);
  }
  static const struct {
    const char16_t* Name;
    int32_t Color;
  } kNames[] = {{u"black", 0x000000},   {u"silver", 0xC0C0C0}, {u"gray", 0x808080},  {u"grey", 0x808080},
                {u"white", 0xFFFFFF},   {u"maroon", 0x000080}, {u"red", 0x0000FF},   {u"purple", 0x800080},
                {u"fuchsia", 0xFF00FF}, {u"green", 0x008000},  {u"lime", 0x00FF00},  {u"olive", 0x008080},
                {u"yellow", 0x00FFFF},  {u"navy", 0x800000},   {u"blue", 0xFF0000},  {u"teal", 0x808000},
                {u"aqua", 0xFFFF00}};
  for (const auto& n : kNames)
    if (v == n.Name) return n.Color;
  return std::nullopt;
}

// A length in pixels: a number, with "px", "pt" or no unit; nothing for
// anything else. Negative lengths are none.
std::optional<int64_t> LengthOf(std::u16string_view Value) {
  const std::u16string v = LowerOf(Trim(Value));
  size_t i = 0;
  double n = 0, scale = 1;
  bool digits = false, point = false;
  for (; i < v.size(); ++i) {
    const char16_t c = v[i];
    if (c >= u'0' && c <= u'9') {
      digits = true;
      // Past any thickness a line can have, digits no longer count.
      if (n < 1e9) {
        if (point) scale /= 10;
        n = n * 10 + (c - u'0');
      }
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  n *= scale;
  const std::u16string_view unit = std::u16string_view(v).substr(i);
  if (unit == u"pt") n = n * 96 / 72;
  else if (!unit.empty() && unit != u"px") return std::nullopt;
  return static_cast<int64_t>(std::lround(n));
}

// A CSS border: its width, style word and colour, in any order.
struct TBorder {
  bool Given = false;
  std::optional<int64_t> Width;
  std::u16string Style;
  std::optional<int32_t> Color;
};

TBorder BorderOf(std::u16string_view Value) {
  TBorder b;
  b.Given = true;
  size_t p = 0;
  while (p < Value.size()) {
    while (p < Value.size() && IsSpace(Value[p])) ++p;
    size_t end = p;
    int depth = 0;
    while (end < Value.size() && (depth > 0 || !IsSpace(Value[end]))) {
      if (Value[end] == u'(') ++depth;
      if (Value[end] == u')' && depth > 0) --depth;
      ++end;
    }
    const std::u16string_view token = Value.substr(p, end - p);
    p = end;
    if (token.empty()) break;
    if (auto w = LengthOf(token)) b.Width = w;
    else if (auto c = ColorOf(token)) b.Color = c;
    else b.Style = LowerOf(token);
  }
  return b;
}

int32_t Thickness(std::optional<int64_t> Pixels) {
  return static_cast<int32_t>(std::clamp<int64_t>(Pixels.value_or(1), 1, kMaxLineWidth));
}

// The line of one <hr> tag's attributes.
class TRuleLook {
public:
  void Attribute(const std::u16string& Name, std::u16string_view Value) {
    if (Name == u"size") FSize = LengthOf(Value);
    else if (Name == u"color") FColor = ColorOf(Value);
    else if (Name == u"noshade") FNoShade = true;
    else if (Name == u"style") Style(Value);
  }

  TNoteItem Line() const {
    TNoteItem line;
    line.Kind = TNoteItemKind::Line;
    line.LineColor = clWindowText;
    if (FStyled) {
      StyledLine(line);
      return line;
    }
    line.Width = Thickness(FSize);
    if (FColor) line.LineColor = *FColor;
    // A shaded rule is drawn raised; a bare <hr> stays the plain line.
    if (!FNoShade && (FSize || FColor)) line.LineStyle = TLineStyle::ThreeD;
    return line;
  }

private:
  // The declarations of a line's look; a style of none of them (a page
  // break, a margin) leaves the attributes' look.
  void Style(std::u16string_view Css) {
    while (!Css.empty()) {
      const size_t semi = Css.find(u';');
      const std::u16string_view decl = Css.substr(0, semi);
      Css.remove_prefix(semi == std::u16string_view::npos ? Css.size() : semi + 1);
      const size_t colon = decl.find(u':');
      if (colon == std::u16string_view::npos) continue;
      const std::u16string name = LowerOf(Trim(decl.substr(0, colon)));
      const std::u16string_view value = Trim(decl.substr(colon + 1));
      bool look = true;
      if (name == u"height") FHeight = LengthOf(value);
      else if (name == u"border") FBorder = BorderOf(value);
      else if (name == u"border-top") FTop = BorderOf(value);
      else if (name == u"background-color" || name == u"background") FBack = ColorOf(value);
      else if (name == u"color") FCssColor = ColorOf(value);
      else look = false;
      FStyled = FStyled || look;
    }
  }

  static bool IsThreeD(const std::u16string& Style) {
    return Style == u"inset" || Style == u"outset" || Style == u"groove" || Style == u"ridge";
  }

  void StyledLine(TNoteItem& Line) const {
    auto color = [&](std::initializer_list<std::optional<int32_t>> Choices) {
      for (const std::optional<int32_t>& c : Choices)
        if (c) return *c;
      return clWindowText;
    };
    // A dotted or dashed top border is the line itself.
    if (FTop.Given && (FTop.Style == u"dotted" || FTop.Style == u"dashed")) {
      Line.LineStyle = FTop.Style == u"dotted" ? TLineStyle::Dotted : TLineStyle::Dashed;
      Line.Width = Thickness(FTop.Width);
      Line.LineColor = color({FTop.Color, FCssColor, FBack});
      return;
    }
    // A box of its height: framed by a solid border, raised by a 3-D one.
    if (FBorder.Given && (FBorder.Style == u"solid" || IsThreeD(FBorder.Style))) {
      Line.LineStyle = FBorder.Style == u"solid" ? TLineStyle::Rectangle : TLineStyle::ThreeD;
      Line.Width = Thickness(FHeight);
      Line.LineColor = color({FBorder.Color, FCssColor, FBack});
      return;
    }
    // A bar of its height in its background colour.
    Line.Width = Thickness(FHeight ? FHeight : FTop.Width);
    Line.LineColor = color({FBack, FCssColor, FTop.Color});
  }

  std::optional<int64_t> FSize, FHeight;
  std::optional<int32_t> FColor, FBack, FCssColor;
  bool FNoShade = false, FStyled = false;
  TBorder FBorder, FTop;
};

// Reads the attributes of the tag whose name ends at P, up to its ">"
// (P is left after it), handing each to Look when Look is given.
void ReadTag(std::u16string_view Html, size_t& P, TRuleLook* Look) {
  while (P < Html.size()) {
    while (P < Html.size() && (IsSpace(Html[P]) || Html[P] == u'/')) ++P;
    if (P >= Html.size()) return;
    if (Html[P] == u'>') {
      ++P;
      return;
    }
    const size_t nameAt = P;
    while (P < Html.size() && !IsSpace(Html[P]) && Html[P] != u'=' && Html[P] != u'>' && Html[P] != u'/') ++P;
    if (P == nameAt) ++P;  // a lone character of no attribute
    const std::u16string name = LowerOf(Html.substr(nameAt, P - nameAt));
    while (P < Html.size() && IsSpace(Html[P])) ++P;
    std::u16string_view value;
    if (P < Html.size() && Html[P] == u'=') {
      ++P;
      while (P < Html.size() && IsSpace(Html[P])) ++P;
      if (P < Html.size() && (Html[P] == u'"' || Html[P] == u'\'')) {
        const char16_t quote = Html[P++];
        const size_t end = std::min(Html.find(quote, P), Html.size());
        value = Html.substr(P, end - P);
        P = end < Html.size() ? end + 1 : end;
      } else {
        const size_t at = P;
        while (P < Html.size() && !IsSpace(Html[P]) && Html[P] != u'>') ++P;
        value = Html.substr(at, P - at);
      }
    }
    if (Look) Look->Attribute(name, value);
  }
}

}  // namespace

std::vector<TNoteItem> HtmlRules(std::u16string_view Html) {
  std::vector<TNoteItem> rules;
  size_t p = 0;
  while (p < Html.size()) {
    const size_t lt = Html.find(u'<', p);
    if (lt == std::u16string_view::npos) break;
    p = lt + 1;
    if (StartsAt(Html, p, u"!--")) {
      const size_t end = Html.find(u"-->", p + 3);
      p = end == std::u16string_view::npos ? Html.size() : end + 3;
      continue;
    }
    size_t nameEnd = p;
    while (nameEnd < Html.size() && ((Lower(Html[nameEnd]) >= u'a' && Lower(Html[nameEnd]) <= u'z') ||
                                     (Html[nameEnd] >= u'0' && Html[nameEnd] <= u'9')))
      ++nameEnd;
    if (nameEnd == p) continue;  // an end tag, a declaration or a lone "<"
    const std::u16string name = LowerOf(Html.substr(p, nameEnd - p));
    p = nameEnd;
    if (name == u"hr") {
      TRuleLook look;
      ReadTag(Html, p, &look);
      rules.push_back(look.Line());
      continue;
    }
    ReadTag(Html, p, nullptr);
    if (name == u"script" || name == u"style") {
      // Their content is no markup: it ends at their end tag.
      const std::u16string close = u"</" + name;
      size_t end = p;
      while (end < Html.size() && !StartsAt(Html, end, close)) ++end;
      p = end;
    }
  }
  return rules;
}

}  // namespace qbx
