// Fuzz target: the look of an HTML page's rules from arbitrary text. Every
// rule found is a line the note document holds (a thickness of 1 to
// kMaxLineWidth, a known style), there is at most one for each "<" of the
// page, and the scan ends.
//
// Input layout: the page's text, one character for each byte (Latin-1).
#include <algorithm>

#include "FuzzTarget.h"
#include "app/editing/HtmlRules.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

QBX_FUZZ_TARGET() {
  const std::u16string page(Data, Data + Size);
  const std::vector<qbx::TNoteItem> rules = qbx::HtmlRules(page);
  Check(rules.size() <= static_cast<size_t>(std::count(page.begin(), page.end(), u'<')), "one rule for each tag at most");
  for (const qbx::TNoteItem& r : rules) {
    Check(r.Kind == qbx::TNoteItemKind::Line, "a rule is a line");
    Check(r.Width >= 1 && r.Width <= qbx::kMaxLineWidth, "a line's thickness is in range");
    Check(static_cast<uint8_t>(r.LineStyle) <= qbx::kLastLineStyle, "a line's style is known");
  }
  return 0;
}

QBX_FUZZ_SEEDS(html_rules) {
  auto seed = [&](std::string_view Name, std::string_view Html) { Seeds.Add(Name, Bytes(Html.begin(), Html.end())); };
  seed("empty", "");
  seed("simplified",
       "<html><body><p>a</p><hr size=\"3\" color=\"#ff0000\" noshade>\n<hr size=\"2\" color=\"#00ff00\" "
       "style=\"page-break-before: always\">\n<hr SIZE=2 Color='Blue' NOSHADE/></body></html>");
  seed("styled",
       "<hr style=\"height: 2px; border: none; background-color: #ff0000; color: #ff0000;\">\n"
       "<hr style=\"height: 3px; border: 1px solid #0000ff; background: none;\">\n"
       "<hr style=\"height: 4px; border: 1px inset #123456;\">\n"
       "<hr style=\"height: 0; border: none; border-top: 5px dotted #00ff00;\">\n"
       "<hr style=\"height: 0; border: none; border-top: 6px dashed rgb(1, 2, 3); page-break-before: always;\">");
  seed("skipped",
       "<head><style>hr { color: red }</style><script>x = '<hr size=9>';</script></head>"
       "<!-- <hr> --><p title=\"<hr>\">&lt;hr&gt;</p><hr2><hr size=99999999999999 color=rgb(999,0,0)>");
  seed("damaged", "<<hr =x ==\"\" / /size=3><hr style='height:1e9px; border: 9pt wavy #zzz");
}
