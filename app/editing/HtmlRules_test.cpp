/*
 * Runs HtmlRules over small HTML strings and compares the line items it returns. One test goes
 * through a table of single tags and their expected looks, one hides false rules in a page, and
 * one feeds input that is cut off or malformed. Expected colours hold red in the lowest byte, so
 * #ff0000 in a tag is 0x0000FF here.
 */
#include "app/editing/HtmlRules.h"

#include <gtest/gtest.h>

#include <string>

namespace qbx {
namespace {

// The defaults are the look of a bare rule, so a case lists values only up to the last one that
// differs.
struct TRuleCase {
  std::u16string Tag;
  int32_t Width = 1;
  TLineStyle Style = TLineStyle::Line;
  int32_t Color = clWindowText;
};

TEST(HtmlRules, EachRuleHasTheLookOfItsTag) {
  // Some expected values are computed: 3pt is 3 * 96 / 72 = 4 pixels, and #abc doubles its digits
  // to aa, bb, cc, giving 0xCCBBAA. A size of -5 is no length and falls back to 1, while the long
  // row of nines is clamped to kMaxLineWidth.
  const TRuleCase cases[] = {
      {u"<hr>"},
      {u"<HR/>"},
      // Attributes, as the simplified page writes them.
      {u"<hr size=\"3\" color=\"#ff0000\" noshade>", 3, TLineStyle::Line, 0x0000FF},
      {u"<hr size=\"4\" color=\"#00ff00\">", 4, TLineStyle::ThreeD, 0x00FF00},
      {u"<hr SIZE=2 Color='Blue' NOSHADE>", 2, TLineStyle::Line, 0xFF0000},
      {u"<hr size=\"3\" color=\"#00ff00\" style=\"page-break-before: always\">", 3, TLineStyle::ThreeD, 0x00FF00},
      {u"<hr color=#abc noshade>", 1, TLineStyle::Line, 0xCCBBAA},
      {u"<hr size=\"5px\" noshade/>", 5},
      // Styles, as the page with styles writes each kind of line.
      {u"<hr style=\"height: 2px; border: none; background-color: #ff0000; color: #ff0000;\">", 2, TLineStyle::Line,
       0x0000FF},
      {u"<hr style=\"height: 3px; border: 1px solid #0000ff; background: none;\">", 3, TLineStyle::Rectangle, 0xFF0000},
      {u"<hr style=\"height: 4px; border: 1px inset #123456;\">", 4, TLineStyle::ThreeD, 0x563412},
      {u"<hr style=\"height: 0; border: none; border-top: 5px dotted #00ff00;\">", 5, TLineStyle::Dotted, 0x00FF00},
      {u"<hr style=\"height: 0; border: none; border-top: 6px dashed #000000; page-break-before: always;\">", 6,
       TLineStyle::Dashed, 0x000000},
      // Other pages' styles.
      {u"<hr style=\"border-top: 2px solid rgb(255, 0, 0)\">", 2, TLineStyle::Line, 0x0000FF},
      {u"<hr style=\"border: 1px groove gray; height: 3pt\">", 4, TLineStyle::ThreeD, 0x808080},
      {u"<hr style=\"color: red; height: 1.4px\">", 1, TLineStyle::Line, 0x0000FF},
      // Odd values give the nearest sane line.
      {u"<hr size=\"0\" noshade>", 1},
      {u"<hr size=\"-5\" noshade>", 1},
      {u"<hr size=\"99999999999999999999\" noshade>", kMaxLineWidth},
      {u"<hr size=\"wide\" color=\"nocolour\" noshade>", 1},
      {u"<hr style=\"height: 1000px; border: 9px wavy #zzzzzz\">", kMaxLineWidth},
      {u"<hr style=\"height: 2em\">", 1},
      {u"<hr style=\";;: x; height\">", 1},
      {u"<hr style=\"border-top: 3px dotted\">", 3, TLineStyle::Dotted},
      {u"<hr color=\"rgb(1,2)\" noshade>", 1},
      {u"<hr color=\"rgb(999, 0, 0)\" noshade>", 1, TLineStyle::Line, 0x0000FF},
  };
  for (const TRuleCase& c : cases) {
    const std::vector<TNoteItem> rules = HtmlRules(u"<p>a</p>" + c.Tag + u"<p>b</p>");
    const std::string tag(c.Tag.begin(), c.Tag.end());
    // Stops the test on a wrong count, since rules[0] is read next.
    ASSERT_EQ(rules.size(), 1u) << tag;
    EXPECT_EQ(rules[0].Kind, TNoteItemKind::Line) << tag;
    EXPECT_EQ(rules[0].Width, c.Width) << tag;
    EXPECT_EQ(rules[0].LineStyle, c.Style) << tag;
    EXPECT_EQ(rules[0].LineColor, c.Color) << tag;
  }
}

TEST(HtmlRules, OnlyRuleTagsOfTheMarkupCount) {
  // The decoys in the script and the comment carry sizes 9 and 8, so one wrongly counted shows in
  // the widths as well as in the count. The title's quoted ">" must not end its tag, and hr2 is a
  // different name because digits belong to tag names.
  const std::u16string page =
      u"<html><head><style>hr { color: red } /* <hr> */</style>"
      u"<script>if (a <hr) document.write('<hr size=9>');</script></head>"
      u"<body><!-- <hr size=8> --><p title=\"<hr>\">x &lt;hr&gt;</p><hr size=2 noshade><hr2>"
      u"<table><tr><td><hr size=3 noshade></td></tr></table></body></html>";
  const std::vector<TNoteItem> rules = HtmlRules(page);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].Width, 2);
  EXPECT_EQ(rules[1].Width, 3);
}

TEST(HtmlRules, CutAndDamagedPagesGiveWhatTheyHold) {
  const std::u16string cases[] = {u"", u"<", u"<hr", u"<hr size=", u"<hr size=\"4", u"<hr style='height:", u"<!--",
                                  u"<script>", u"<hr =x ==\"\" / /size=3>", u"<<<hr>>>"};
  for (const std::u16string& c : cases) {
    const std::vector<TNoteItem> rules = HtmlRules(c);
    // No case holds more than one rule; in the last one, the first two "<" have no name after them
    // and are passed over.
    EXPECT_LE(rules.size(), 1u);
    for (const TNoteItem& r : rules) {
      EXPECT_GE(r.Width, 1);
      EXPECT_LE(r.Width, kMaxLineWidth);
    }
  }
  EXPECT_EQ(HtmlRules(u"<hr size=\"4").size(), 1u);
  EXPECT_EQ(HtmlRules(u"<hr size=\"4")[0].Width, 4);  // a value cut short is what it holds
  // The stray "=" is taken as a name of its own so that reading moves on, and slashes are skipped
  // like blanks, which leaves size=3 to be read.
  EXPECT_EQ(HtmlRules(u"<hr =x ==\"\" / /size=3>")[0].Width, 3);
}

}  // namespace
}  // namespace qbx
