// Tests of the style conversions: each code's change as a table, reuse of an
// equal style, the link variants, paragraph code 4, the user-style match at
// the caret and the size box's text.
#include "app/editing/NoteFormatting.h"

#include <gtest/gtest.h>

namespace qbx {
namespace {

TFormatSettings TestSettings() {
  TFormatSettings s;
  s.EditorFontName = "DejaVu Sans";
  s.EditorFontSize = 12;
  s.DefTextColor = 0x112233;
  // Array entry 0 is user style 1. Its "-" leaves the font open, so it can match text of any font
  // that has size 10 and its other values.
  s.UserStyles[0] = TUserStyle{"Normal", "-", 10, 0, clNone, 0};
  s.UserStyles[1] = TUserStyle{"Header 1", "Liberation Serif", 14, 0x915F36, clNone, fsBold};
  s.UserStyles[9] = TUserStyle{"Warning", "-", 10, 0x0000FF, 0x00FFFF, fsBold | fsUnderline};
  // Styles 3 to 9 get sizes 32 to 38, which no style in these tests uses, so they cannot match by
  // accident.
  for (int i = 2; i < 9; ++i) s.UserStyles[static_cast<size_t>(i)] = TUserStyle{"U", "Mono", 30 + i, 1, clNone, 0};
  return s;
}

// The text style has values of its own in font, size, colours, bits and effects, so a conversion
// that touches the wrong field shows up in the comparison. Index 0 is the only valid number in
// both tables.
TNoteStyles OneStyle() {
  TNoteStyles st;
  TTextStyle t;
  t.FontName = "Courier";
  t.Size = 9;
  t.FontStyle = fsItalic;
  t.Color = 0x010203;
  t.BackColor = 0x040506;
  t.Effects = rveOverline;
  st.TextStyles.push_back(t);
  st.ParaStyles.push_back(TParaStyle{});
  return st;
}

// Each of these helpers fills the one input its code reads and leaves the others at their
// defaults.
TConversionInputs FontNameIn(const char* Name) {
  TConversionInputs in;
  in.FontName = Name;
  return in;
}
TConversionInputs SizeIn(int32_t Size) {
  TConversionInputs in;
  in.ChosenFontSize = Size;
  return in;
}
TConversionInputs ColorIn(int32_t Color) {
  TConversionInputs in;
  in.SelectedColor = Color;
  return in;
}
TConversionInputs OverlineIn(bool On) {
  TConversionInputs in;
  in.OverlineChecked = On;
  return in;
}
TConversionInputs StyleIn(int32_t Index) {
  TConversionInputs in;
  in.StyleIndex = Index;
  return in;
}

struct TConversionCase {
  const char* Name;
  int32_t Code;
  TConversionInputs In;
  // A plain function pointer is enough because the lambdas in the table capture nothing. The style
  // comes in by value, so each lambda edits its own copy and returns it.
  TTextStyle (*Expect)(TTextStyle);
};

TEST(NoteFormatting, EachCodeChangesItsPropertyOfACopy) {
  const TFormatSettings s = TestSettings();
  const TConversionCase cases[] = {
      {"font name", cvFontName, FontNameIn("Arial"), [](TTextStyle t) { t.FontName = "Arial"; return t; }},
      {"font size", cvFontSize, SizeIn(22), [](TTextStyle t) { t.Size = 22; return t; }},
      {"text colour", cvTextColor, ColorIn(clHighlight), [](TTextStyle t) { t.Color = clHighlight; return t; }},
      {"background", cvTextBgColor, ColorIn(clNone), [](TTextStyle t) { t.BackColor = clNone; return t; }},
      {"overline off", cvOverline, OverlineIn(false), [](TTextStyle t) { t.Effects = 0; return t; }},
      {"header 1", cvUserStyle, StyleIn(2),
       [](TTextStyle t) {
         // Index 2 is UserStyles[1]. Italic is missing from the expected bits because a user style
         // replaces them all.
         t.FontName = "Liberation Serif";
         t.Size = 14;
         t.Color = 0x915F36;
         t.BackColor = clNone;
         t.FontStyle = fsBold;
         return t;
       }},
      {"style without font keeps the font", cvUserStyle, StyleIn(10),
       [](TTextStyle t) {
         // User style 10 has the font "-", so "Courier" is expected to stay and FontName is not
         // set here.
         t.Size = 10;
         t.Color = 0x0000FF;
         t.BackColor = 0x00FFFF;
         t.FontStyle = fsBold | fsUnderline;
         return t;
       }},
      {"(no style) resets", cvUserStyle, StyleIn(0),
       [](TTextStyle t) {
         // Index 0 takes the editor defaults from TestSettings. Effects is left alone, since a
         // reset does not clear the overline.
         t.FontName = "DejaVu Sans";
         t.Size = 12;
         t.Color = 0x112233;
         t.BackColor = clNone;
         t.FontStyle = 0;
         return t;
       }},
  };
  for (const TConversionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case gets a fresh table, so the new style is number 1 each time and no case can reuse
    // a style from an earlier one.
    TNoteStyles st = OneStyle();
    int32_t n = ConvertTextStyle(st, 0, c.Code, c.In, s);
    ASSERT_EQ(n, 1);
    ASSERT_EQ(st.TextStyles.size(), 2u);
    // The expectation is built from a second OneStyle, not from the converted table, so a change
    // made in place could not hide in both sides.
    TTextStyle want = c.Expect(OneStyle().TextStyles[0]);
    EXPECT_TRUE(st.TextStyles[1].SameLook(want));
    EXPECT_FALSE(st.TextStyles[1].Standard);
    EXPECT_TRUE(st.TextStyles[1].Unicode);
    EXPECT_EQ(st.TextStyles[0], OneStyle().TextStyles[0]);  // never changed in place
  }
}

TEST(NoteFormatting, CodesThatChangeNothingGiveTheSameNumber) {
  const TFormatSettings s = TestSettings();
  // Codes 99 and 0 leave through the default branch. User style indexes 11 and -1 leave the copy
  // as it was, and the lookup then finds style 0 again.
  const std::pair<int32_t, int32_t> cases[] = {{99, 0}, {cvUserStyle, 11}, {cvUserStyle, -1}, {0, 0}};
  for (auto [code, index] : cases) {
    SCOPED_TRACE(code);
    TNoteStyles st = OneStyle();
    EXPECT_EQ(ConvertTextStyle(st, 0, code, StyleIn(index), s), 0);
    EXPECT_EQ(st, OneStyle());
  }
  TNoteStyles st = OneStyle();
  // The table holds one style, so number 7 fails the range test and comes back as it is, with
  // nothing appended.
  EXPECT_EQ(ConvertTextStyle(st, 7, cvFontSize, {}, s), 7);  // no such style
  EXPECT_EQ(st, OneStyle());
}

TEST(NoteFormatting, OneUserStyleTwiceGivesOneStyleNumber) {
  const TFormatSettings s = TestSettings();
  TNoteStyles st = OneStyle();
  // The first call appends style 1. The second makes the same copy from style 0 and must find
  // style 1.
  int32_t first = ConvertTextStyle(st, 0, cvUserStyle, StyleIn(2), s);
  int32_t again = ConvertTextStyle(st, 0, cvUserStyle, StyleIn(2), s);
  // Here the user style is applied to its own result: the copy equals style 1 before and after, so
  // the number stays.
  int32_t fromItself = ConvertTextStyle(st, first, cvUserStyle, StyleIn(2), s);
  EXPECT_EQ(first, again);
  EXPECT_EQ(first, fromItself);
  EXPECT_EQ(st.TextStyles.size(), 2u);
  // A change back to an existing look finds the original.
  EXPECT_EQ(ConvertTextStyle(st, first, cvFontSize, SizeIn(14), s), first);
}

TEST(NoteFormatting, LinkAndPlainVariants) {
  TFormatSettings s = TestSettings();
  // The link and hover colours differ from each other, so a mix-up between the two fields would
  // fail below.
  s.LinkColor = 0xAA0000;
  s.LinkHoverColor = 0xBB0000;
  TNoteStyles st = OneStyle();
  int32_t link = ConvertTextStyle(st, 0, cvMakeLink, {}, s);
  ASSERT_EQ(link, 1);
  // This reference into the table is last read before the next conversion that appends a style.
  const TTextStyle& l = st.TextStyles[1];
  EXPECT_TRUE(l.Jump);
  EXPECT_EQ(l.FontStyle, fsItalic | fsUnderline);
  EXPECT_EQ(l.Color, 0xAA0000);
  EXPECT_EQ(l.BackColor, clNone);
  EXPECT_EQ(l.HoverColor, 0xBB0000);
  // The direct call must agree with the cvMakeLink code, which only forwards to it.
  EXPECT_EQ(GetHypertextStyleNo(st, 0, s), link);
  int32_t plain = ConvertTextStyle(st, link, cvMakePlain, {}, s);
  const TTextStyle& p = st.TextStyles[static_cast<size_t>(plain)];
  EXPECT_FALSE(p.Jump);
  EXPECT_EQ(p.FontStyle, fsItalic);
  // The plain variant has the system text colour, not the 0x010203 the text had before the link.
  EXPECT_EQ(p.Color, clWindowText);
  EXPECT_EQ(GetNonHypertextStyleNo(st, link), plain);
  // Original, link and plain are three different looks, so the way back from a link does not end
  // at style 0.
  EXPECT_EQ(st.TextStyles.size(), 3u);
}

TEST(NoteFormatting, ParagraphCodeFourSetsTheBackgroundOthersNothing) {
  TNoteStyles st = OneStyle();
  int32_t n = ConvertParaStyle(st, 0, cvParaBackColor, ColorIn(0x00FF00));
  ASSERT_EQ(n, 1);
  EXPECT_EQ(st.ParaStyles[1].BackColor, 0x00FF00);
  // The same colour from style 0 again reuses style 1.
  EXPECT_EQ(ConvertParaStyle(st, 0, cvParaBackColor, ColorIn(0x00FF00)), 1);
  // cvUserStyle is a text code. Paragraph conversion does not know it, so the blue input is
  // ignored and the number stays.
  EXPECT_EQ(ConvertParaStyle(st, 1, cvUserStyle, ColorIn(0x0000FF)), 1);
  EXPECT_EQ(ConvertParaStyle(st, 5, cvParaBackColor, {}), 5);
  EXPECT_EQ(st.ParaStyles.size(), 2u);
}

TEST(NoteFormatting, UserStyleMatchComparesStoredNumbers) {
  const TFormatSettings s = TestSettings();
  TTextStyle t;
  t.FontName = "Liberation Serif";
  t.Size = 14;
  t.Color = 0x915F36;
  t.BackColor = clNone;
  t.FontStyle = fsBold;
  EXPECT_EQ(MatchUserStyle(t, StyleButtons(t), s), 2);
  // The font rules out Header 1, and user style 1, which would take any font, wants size 10 where
  // the text has 14.
  t.FontName = "Other";
  EXPECT_EQ(MatchUserStyle(t, StyleButtons(t), s), 0);
  // "-" matches any font name.
  t.Size = 10;
  t.Color = 0x0000FF;
  t.BackColor = 0x00FFFF;
  t.FontStyle = fsBold | fsUnderline;
  EXPECT_EQ(MatchUserStyle(t, StyleButtons(t), s), 10);
  // The match is by the numbers: a system colour does not equal the colour
  // it happens to be drawn in.
  TFormatSettings sys = s;
  sys.UserStyles[9].Color = clWindowText;
  // User style 1 has colour 0 and an open font, but it has no buttons set and no background, so it
  // does not match here either.
  t.Color = 0x000000;
  EXPECT_EQ(MatchUserStyle(t, StyleButtons(t), sys), 0);
  t.Color = clWindowText;
  EXPECT_EQ(MatchUserStyle(t, StyleButtons(t), sys), 10);
  // Effects and the vertical shift are not part of the match; the buttons are.
  t.Effects = rveOverline;
  EXPECT_EQ(MatchUserStyle(t, StyleButtons(t), sys), 10);
  // The style itself is still bold and underlined; the match reads the button bits it is given,
  // not the bits of the style.
  EXPECT_EQ(MatchUserStyle(t, fsBold, sys), 0);
}

TEST(NoteFormatting, SizeBoxText) {
  // The long inputs go past 32 and then 64 bits and must still end at the limit. "0" gives 0, the
  // same result as text that is no number.
  const std::pair<const char*, int32_t> cases[] = {
      {"12", 12}, {"007", 7}, {"abc", 0}, {"", 0}, {"0", 0}, {"1x", 0}, {"-5", 0}, {" 9", 0},
      {"1000", 1000}, {"1001", kMaxFontSize}, {"12345678901", kMaxFontSize},
      {"99999999999999999999999999999999", kMaxFontSize},
  };
  for (auto [text, want] : cases) EXPECT_EQ(FontSizeFromText(text), want) << text;
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

TEST(NoteFormatting, FontCommandsConvertThroughTheTable) {
  // Default settings are enough, because none of these codes reads the settings.
  const TFormatSettings s;
  struct TCase {
    int32_t Code;
    bool Checked;
    uint32_t FontStyle;
    TVShift Shift;
    int32_t Size;
  };
  // The style: italic, overline, size 9.
  const TCase cases[] = {
      {cvBold, true, fsItalic | fsBold, TVShift::Normal, 9},
      {cvItalic, false, 0, TVShift::Normal, 9},
      {cvUnderline, true, fsItalic | fsUnderline, TVShift::Normal, 9},
      {cvStrikeOut, true, fsItalic | fsStrikeOut, TVShift::Normal, 9},
      {cvSubscript, true, fsItalic, TVShift::Subscript, 9},
      {cvSuperscript, true, fsItalic, TVShift::Superscript, 9},
      {cvGrowFont, false, fsItalic, TVShift::Normal, 10},
      {cvShrinkFont, false, fsItalic, TVShift::Normal, 8},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    TNoteStyles st = OneStyle();
    TConversionInputs in;
    // Grow and shrink ignore Checked; the other codes take their new state from it.
    in.Checked = c.Checked;
    int32_t n = ConvertTextStyle(st, 0, c.Code, in, s);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(st.TextStyles[1].FontStyle, c.FontStyle);
    EXPECT_EQ(st.TextStyles[1].VShift, c.Shift);
    EXPECT_EQ(st.TextStyles[1].Size, c.Size);
    EXPECT_EQ(st.TextStyles[1].Effects, rveOverline);
    // Unchecking gives the original back.
    in.Checked = !c.Checked;
    // Codes 20 to 25 can be undone by the opposite checked state, and the lookup then finds style
    // 0. Grow and shrink have no such state, so they are left out.
    if (c.Code <= cvSuperscript) {
      EXPECT_EQ(ConvertTextStyle(st, n, c.Code, in, s), 0);
    }
  }
  // Grow and shrink stop at the ends of the list.
  TNoteStyles st = OneStyle();
  // The size is written straight into the table entry, so the same style 0 can be placed at either
  // end of the list.
  st.TextStyles[0].Size = 72;
  EXPECT_EQ(ConvertTextStyle(st, 0, cvGrowFont, {}, s), 0);
  st.TextStyles[0].Size = 6;
  EXPECT_EQ(ConvertTextStyle(st, 0, cvShrinkFont, {}, s), 0);
  st.TextStyles[0].Size = 500;
  EXPECT_EQ(st.TextStyles[static_cast<size_t>(ConvertTextStyle(st, 0, cvShrinkFont, {}, s))].Size, 72);
}

TEST(NoteFormatting, AlignmentsConvertParagraphStyles) {
  const std::pair<int32_t, TParaAlign> cases[] = {{cvAlignCenter, TParaAlign::Center},
                                                  {cvAlignRight, TParaAlign::Right},
                                                  {cvAlignJustify, TParaAlign::Justify}};
  for (auto [code, align] : cases) {
    TNoteStyles st = OneStyle();
    int32_t n = ConvertParaStyle(st, 0, code, {});
    ASSERT_EQ(n, 1);
    EXPECT_EQ(st.ParaStyles[1].Alignment, align);
    // Style 0 is left-aligned, so going back to the left finds it and does not append a third
    // style.
    EXPECT_EQ(ConvertParaStyle(st, n, cvAlignLeft, {}), 0);
  }
}

TEST(NoteFormatting, IndentCodesStepTheLeftIndentAndStopAtNone) {
  TNoteStyles st = OneStyle();
  // From no indent the two steps give 24 and 48 and add styles 1 and 2.
  int32_t in1 = ConvertParaStyle(st, 0, cvIncreaseIndent, {});
  int32_t in2 = ConvertParaStyle(st, in1, cvIncreaseIndent, {});
  EXPECT_EQ(st.ParaStyles.at(static_cast<size_t>(in1)).LeftIndent, kIndentStep);
  EXPECT_EQ(st.ParaStyles.at(static_cast<size_t>(in2)).LeftIndent, 2 * kIndentStep);
  EXPECT_EQ(ConvertParaStyle(st, in2, cvDecreaseIndent, {}), in1);  // the equal style is reused
  EXPECT_EQ(ConvertParaStyle(st, in1, cvDecreaseIndent, {}), 0);
  // At indent 0 the step down gives max(-24, 0), which is 0, so the copy equals style 0 and is
  // found again.
  EXPECT_EQ(ConvertParaStyle(st, 0, cvDecreaseIndent, {}), 0);
  EXPECT_EQ(st.ParaStyles.size(), 3u);
  // Increasing without end stays a bounded number.
  int32_t n = 0;
  // The limit is 2400, reached after 100 steps of 24. The other 900 calls find the same style and
  // return the same number.
  for (int i = 0; i < 1000; ++i) n = ConvertParaStyle(st, n, cvIncreaseIndent, {});
  const int32_t top = st.ParaStyles.at(static_cast<size_t>(n)).LeftIndent;
  EXPECT_GT(top, 0);
  EXPECT_EQ(ConvertParaStyle(st, n, cvIncreaseIndent, {}), n);
  // One step down from the top gives 2376, so the limit does not hold the indent fast.
  EXPECT_EQ(st.ParaStyles.at(static_cast<size_t>(ConvertParaStyle(st, n, cvDecreaseIndent, {}))).LeftIndent,
            top - kIndentStep);
}

TEST(NoteFormatting, ListCodesJoinSwitchAndLeaveLists) {
  // Every field differs from what a fresh numbered list gets, which shows what a switch of kind
  // keeps (the indent) and what it resets (the start number).
  TListStyle nested;
  nested.Kind = TListKind::UpperRoman;
  nested.Indent = 2;
  nested.StartFrom = 4;
  nested.Suffix = ")";
  TListStyle square;
  square.Kind = TListKind::Square;
  struct TCase {
    int32_t From;  // -1: no list; 0 nested numbering; 1 square bullets
    int32_t Code;
    int32_t Want;  // -2: a new style; -1 no list; else that number
    TListKind Kind;
    int32_t Indent;
  } cases[] = {
      {-1, cvBullets, -2, TListKind::Disc, 1},      {-1, cvNumbering, -2, TListKind::Decimal, 1},
      {0, cvNumbering, -1, {}, 0},                  {1, cvBullets, -1, {}, 0},
      {0, cvBullets, -2, TListKind::Disc, 2},       {1, cvNumbering, -2, TListKind::Decimal, 1},
      {0, cvUserStyle, 0, TListKind::UpperRoman, 2}, {-1, cvParaBackColor, -1, {}, 0},
      {7, cvBullets, 7, {}, 0},
  };
  for (const TCase& c : cases) {
    TNoteStyles st;
    st.ListStyles = {nested, square};
    int32_t n = ConvertListStyle(st, c.From, c.Code);
    // The trace folds both inputs into one number: list 1 with code 31 shows as 131, no list with
    // code 30 as -70.
    SCOPED_TRACE(c.From * 100 + c.Code);
    if (c.Want == -2) {
      // The table starts with two styles, so an appended one has number 2.
      ASSERT_EQ(n, 2);
      const TListStyle& l = st.ListStyles[2];
      EXPECT_EQ(l.Kind, c.Kind);
      EXPECT_EQ(l.Indent, c.Indent);
      // The nested list started at 4, but a list that changes its kind starts again from 1.
      EXPECT_EQ(l.StartFrom, 1);
      EXPECT_FALSE(l.Standard);
      // The same command from the same list gives the style made the first time.
      EXPECT_EQ(ConvertListStyle(st, c.From, c.Code), 2);
      EXPECT_EQ(st.ListStyles.size(), 3u);
    } else {
      EXPECT_EQ(n, c.Want);
      EXPECT_EQ(st.ListStyles.size(), 2u);
    }
  }
}

}  // namespace
}  // namespace qbx
