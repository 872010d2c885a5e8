// NoteFormatting: the conversion codes applied to a copy of a style, and the
// find-or-append of the result.
#include "app/editing/NoteFormatting.h"

#include <algorithm>

namespace qbx {

namespace {

// The sign is tested before the cast, so a negative No never reaches the unsigned comparison.
bool InTable(size_t Count, int32_t No) { return No >= 0 && static_cast<size_t>(No) < Count; }

// The four bits a user style may set; other bits in its stored Style are masked off when it is
// applied.
constexpr uint32_t kFontStyleBits = fsBold | fsItalic | fsUnderline | fsStrikeOut;

// Gives Copy the look of user style Index (0: the editor defaults); false
// for an index that names no style.
bool ApplyUserStyle(TTextStyle& Copy, int32_t Index, const TFormatSettings& S) {
  if (Index == 0) {
    Copy.FontName = S.EditorFontName;
    Copy.Size = S.EditorFontSize;
    Copy.Color = S.DefTextColor;
    Copy.BackColor = clNone;
    Copy.FontStyle = 0;
    return true;
  }
  // User styles count from 1 while the array counts from 0, so index 10 reads UserStyles[9]; Copy
  // is still untouched when false is returned.
  if (Index < 1 || Index > 10) return false;
  const TUserStyle& u = S.UserStyles[static_cast<size_t>(Index - 1)];
  if (u.Font != kAnyFont) Copy.FontName = u.Font;
  Copy.Size = u.Size;
  Copy.Color = u.Color;
  Copy.BackColor = u.BgColor;
  // All four bits are replaced, not added to: applying a bold user style to italic text gives bold
  // text, not bold italic.
  Copy.FontStyle = static_cast<uint32_t>(u.Style) & kFontStyleBits;
  return true;
}

// The bit is given a definite state instead of being toggled, so the same command with the same
// checked state changes nothing the second time.
uint32_t WithBit(uint32_t Bits, uint32_t Bit, bool On) { return On ? (Bits | Bit) : (Bits & ~Bit); }

// The next size of the size box's list above (Up) or below Size; the ends
// of the list and of the allowed sizes stay.
int32_t NextSize(int32_t Size, bool Up) {
  if (Up) {
    // kFontSizes ascends, so the first larger entry is the nearest one: 9 gives 10, and 13, which
    // is not in the list, gives 14. At 72 or above nothing is larger and Size stays.
    for (int32_t s : kFontSizes)
      if (s > Size) return s;
    return Size;
  }
  // The mirror walk from the large end: 13 gives 12, and 500 comes straight down to 72.
  for (auto it = kFontSizes.rbegin(); it != kFontSizes.rend(); ++it)
    if (*it < Size) return *it;
  return Size;
}

bool IsBullet(TListKind Kind) {
  return Kind == TListKind::Disc || Kind == TListKind::Circle || Kind == TListKind::Square;
}

// The largest left indent the indent command gives: far beyond any page.
constexpr int32_t kMaxLeftIndent = 100 * kIndentStep;

}  // namespace

int32_t ConvertTextStyle(TNoteStyles& Styles, int32_t StyleNo, int32_t UserData, const TConversionInputs& In,
                         const TFormatSettings& Settings) {
  if (!InTable(Styles.TextStyles.size(), StyleNo)) return StyleNo;
  // The link codes leave before the switch because their functions do their own copying and
  // lookup.
  if (UserData == cvMakeLink) return GetHypertextStyleNo(Styles, StyleNo, Settings);
  if (UserData == cvMakePlain) return GetNonHypertextStyleNo(Styles, StyleNo);
  // The change is made on a copy because the table entry is shared by all text that carries this
  // number.
  TTextStyle copy = Styles.TextStyles[static_cast<size_t>(StyleNo)];
  switch (UserData) {
    case cvFontName: copy.FontName = In.FontName; break;
    // No bound is applied here; typed sizes are clamped in FontSizeFromText.
    case cvFontSize: copy.Size = In.ChosenFontSize; break;
    case cvTextColor: copy.Color = In.SelectedColor; break;
    case cvTextBgColor: copy.BackColor = In.SelectedColor; break;
    case cvOverline:
      copy.Effects = In.OverlineChecked ? (copy.Effects | rveOverline) : (copy.Effects & ~rveOverline);
      break;
    // For an index outside 0 to 10 the copy stays as it was and still goes through the lookup
    // below.
    case cvUserStyle: ApplyUserStyle(copy, In.StyleIndex, Settings); break;
    case cvBold: copy.FontStyle = WithBit(copy.FontStyle, fsBold, In.Checked); break;
    case cvItalic: copy.FontStyle = WithBit(copy.FontStyle, fsItalic, In.Checked); break;
    case cvUnderline: copy.FontStyle = WithBit(copy.FontStyle, fsUnderline, In.Checked); break;
    case cvStrikeOut: copy.FontStyle = WithBit(copy.FontStyle, fsStrikeOut, In.Checked); break;
    // Subscript and superscript share one field, so setting either replaces the other, and
    // unchecking either returns to Normal.
    case cvSubscript: copy.VShift = In.Checked ? TVShift::Subscript : TVShift::Normal; break;
    case cvSuperscript: copy.VShift = In.Checked ? TVShift::Superscript : TVShift::Normal; break;
    case cvGrowFont: copy.Size = NextSize(copy.Size, true); break;
    case cvShrinkFont: copy.Size = NextSize(copy.Size, false); break;
    // An unknown code leaves here, before the Unicode flag is set and the table is searched.
    default: return StyleNo;
  }
  copy.Unicode = true;
  return Styles.FindOrAddTextStyle(copy, StyleNo);
}

int32_t ConvertParaStyle(TNoteStyles& Styles, int32_t StyleNo, int32_t UserData, const TConversionInputs& In) {
  if (!InTable(Styles.ParaStyles.size(), StyleNo)) return StyleNo;
  TParaStyle copy = Styles.ParaStyles[static_cast<size_t>(StyleNo)];
  // These numbers overlap the text codes: 20 is cvBold for text and cvAlignLeft here. A code
  // therefore has meaning only together with the function it is passed to.
  switch (UserData) {
    case cvParaBackColor: copy.BackColor = In.SelectedColor; break;
    case cvAlignLeft: copy.Alignment = TParaAlign::Left; break;
    case cvAlignCenter: copy.Alignment = TParaAlign::Center; break;
    case cvAlignRight: copy.Alignment = TParaAlign::Right; break;
    case cvAlignJustify: copy.Alignment = TParaAlign::Justify; break;
    case cvIncreaseIndent:
      // Bounded so that repeated steps never overflow the stored number.
      copy.LeftIndent = std::min(copy.LeftIndent, kMaxLeftIndent - kIndentStep) + kIndentStep;
      break;
    // An indent smaller than one step goes to none: 10 - 24 is -14, which max raises to 0.
    case cvDecreaseIndent: copy.LeftIndent = std::max(copy.LeftIndent - kIndentStep, 0); break;
    default: break;
  }
  return Styles.FindOrAddParaStyle(copy, StyleNo);
}

int32_t ConvertListStyle(TNoteStyles& Styles, int32_t StyleNo, int32_t UserData) {
  if (UserData != cvBullets && UserData != cvNumbering) return StyleNo;
  // Here -1 is a valid input meaning no list; other numbers outside the table come back unchanged.
  if (StyleNo != -1 && !InTable(Styles.ListStyles.size(), StyleNo)) return StyleNo;
  const bool bullets = UserData == cvBullets;
  TListStyle copy;
  if (StyleNo >= 0) {
    copy = Styles.ListStyles[static_cast<size_t>(StyleNo)];
    // Every kind that is not a bullet counts as numbering, so cvNumbering on an upper Roman list
    // ends it and does not turn it into decimal.
    if (IsBullet(copy.Kind) == bullets) return -1;  // the command's kind again: the list ends
  }
  // When the kind is switched, only the marker fields are reset. The rest of the copy stays, so a
  // numbered list at Indent 2 becomes bullets at Indent 2.
  copy.Kind = bullets ? TListKind::Disc : TListKind::Decimal;
  copy.StartFrom = 1;
  copy.Prefix.clear();
  copy.Suffix = bullets ? std::string() : std::string(".");
  // For a paragraph outside a list, StyleNo is -1 and 0 is passed instead, so the lookup is never
  // handed a negative number.
  return Styles.FindOrAddListStyle(copy, std::max(StyleNo, 0));
}

int32_t GetHypertextStyleNo(TNoteStyles& Styles, int32_t StyleNo, const TFormatSettings& Settings) {
  if (!InTable(Styles.TextStyles.size(), StyleNo)) return StyleNo;
  TTextStyle copy = Styles.TextStyles[static_cast<size_t>(StyleNo)];
  copy.Color = Settings.LinkColor;
  copy.BackColor = Settings.LinkBkColor;
  copy.HoverColor = Settings.LinkHoverColor;
  copy.HoverBackColor = Settings.LinkHoverBkColor;
  // The underline is added to the style's own bits, so italic text becomes an italic, underlined
  // link.
  copy.FontStyle |= fsUnderline;
  copy.Jump = true;
  return Styles.FindOrAddTextStyle(copy, StyleNo);
}

int32_t GetNonHypertextStyleNo(TNoteStyles& Styles, int32_t StyleNo) {
  if (!InTable(Styles.TextStyles.size(), StyleNo)) return StyleNo;
  TTextStyle copy = Styles.TextStyles[static_cast<size_t>(StyleNo)];
  // The colour the text had before it became a link is not kept in the style, so plain text gets
  // the system text colour, and link followed by plain need not return to the first number.
  copy.Color = clWindowText;
  copy.FontStyle &= ~fsUnderline;
  copy.Jump = false;
  return Styles.FindOrAddTextStyle(copy, StyleNo);
}

int32_t MatchUserStyle(const TTextStyle& Style, uint32_t Buttons, const TFormatSettings& Settings) {
  // The lowest number wins when several user styles fit.
  for (int32_t i = 1; i <= 10; ++i) {
    const TUserStyle& u = Settings.UserStyles[static_cast<size_t>(i - 1)];
    if ((u.Font == kAnyFont || u.Font == Style.FontName) && u.Size == Style.Size && u.Color == Style.Color &&
        static_cast<uint32_t>(u.Style) == Buttons && u.BgColor == Style.BackColor)
      return i;
  }
  return 0;
}

int32_t FontSizeFromText(const std::string& Text) {
  if (Text.empty()) return 0;
  int64_t n = 0;
  for (char c : Text) {
    // Signs, spaces and letters refuse the whole text, even after the number has passed the limit:
    // "1x" gives 0, not 1.
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    // From 1001 a further digit gives at most 10019, which is cut to 1001 again, so n cannot
    // overflow; the return then turns 1001 into 1000.
    if (n > kMaxFontSize) n = kMaxFontSize + 1;  // stays bounded for any length
  }
  return n > kMaxFontSize ? kMaxFontSize : static_cast<int32_t>(n);
}

}  // namespace qbx
