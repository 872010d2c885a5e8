// NoteDocument: the styles tables' search and the empty note's document.
#include "app/editing/NoteDocument.h"

#include <algorithm>

namespace qbx {

// Compares, searches and trims the numbered styles of a note and builds the empty document.
// SameLook compares copies whose Standard flags are made equal; FindIn relies on it, so
// FindOrAddIn appends a style only when no entry looks the same. DropUnusedStyles marks the styles
// in use, compacts each table and then rewrites the references, in that order, because the same
// vectors hold first the marks and then the new numbers.
bool TTextStyle::SameLook(const TTextStyle& Other) const {
  TTextStyle a = *this, b = Other;
  a.Standard = b.Standard = true;
  return a == b;
}

std::vector<TParaTab> NormalTabs(std::vector<TParaTab> Tabs) {
  // The sort brings equal positions together, which unique needs, and being stable it leaves the
  // first given in front: Left at 50 and then Right at 50 keeps Left.
  std::stable_sort(Tabs.begin(), Tabs.end(),
                   [](const TParaTab& A, const TParaTab& B) { return A.Position < B.Position; });
  Tabs.erase(std::unique(Tabs.begin(), Tabs.end(),
                         [](const TParaTab& A, const TParaTab& B) { return A.Position == B.Position; }),
             Tabs.end());
  // Cut last, so that duplicates use up no places and the stops lost are the farthest.
  if (Tabs.size() > kMaxParaTabs) Tabs.resize(kMaxParaTabs);
  return Tabs;
}

bool TParaStyle::SameLook(const TParaStyle& Other) const {
  TParaStyle a = *this, b = Other;
  a.Standard = b.Standard = true;
  return a == b;
}

bool TListStyle::SameLook(const TListStyle& Other) const {
  TListStyle a = *this, b = Other;
  a.Standard = b.Standard = true;
  return a == b;
}

// Defined here because the header only forward-declares TNoteBlock ahead of TNoteCell, and
// comparing Blocks needs the whole type. A field added to the cell must be added here by hand.
bool TNoteCell::operator==(const TNoteCell& Other) const {
  return Row == Other.Row && Col == Other.Col && RowSpan == Other.RowSpan && ColSpan == Other.ColSpan &&
         BackColor == Other.BackColor && VAlign == Other.VAlign && Borders == Other.Borders && Blocks == Other.Blocks;
}

namespace {

template <class T>
int32_t FindIn(const std::vector<T>& Table, const T& Style, int32_t From) {
  const auto n = static_cast<int32_t>(Table.size());
  // An empty table also ends up here with 0; the loop then does not run, so % n never divides by
  // zero.
  if (From < 0 || From >= n) From = 0;
  for (int32_t k = 0; k < n; ++k) {
    // With From 2 and n 4 the order is 2, 3, 0, 1.
    int32_t i = (From + k) % n;
    if (Table[i].SameLook(Style)) return i;
  }
  return -1;
}

template <class T>
int32_t FindOrAddIn(std::vector<T>& Table, const T& Style, int32_t From) {
  int32_t found = FindIn(Table, Style, From);
  if (found >= 0) return found;
  Table.push_back(Style);
  // Overrides the caller's flag; SameLook ignores it, so a later search still finds this entry.
  Table.back().Standard = false;
  return static_cast<int32_t>(Table.size()) - 1;
}

}  // namespace

int32_t TNoteStyles::FindTextStyle(const TTextStyle& Style, int32_t From) const {
  return FindIn(TextStyles, Style, From);
}
int32_t TNoteStyles::FindParaStyle(const TParaStyle& Style, int32_t From) const {
  return FindIn(ParaStyles, Style, From);
}
int32_t TNoteStyles::FindListStyle(const TListStyle& Style, int32_t From) const {
  return FindIn(ListStyles, Style, From);
}
int32_t TNoteStyles::FindOrAddTextStyle(const TTextStyle& Style, int32_t From) {
  return FindOrAddIn(TextStyles, Style, From);
}
int32_t TNoteStyles::FindOrAddParaStyle(const TParaStyle& Style, int32_t From) {
  return FindOrAddIn(ParaStyles, Style, From);
}
int32_t TNoteStyles::FindOrAddListStyle(const TListStyle& Style, int32_t From) {
  return FindOrAddIn(ListStyles, Style, From);
}

TNoteDocument DefaultNoteDocument(const TEditorDefaults& Defaults) {
  TNoteDocument doc;
  TTextStyle text;
  text.FontName = Defaults.FontName;
  text.Size = Defaults.FontSize;
  text.Color = Defaults.TextColor;
  doc.Styles.TextStyles.push_back(text);
  doc.Styles.ParaStyles.push_back(TParaStyle{});
  doc.BackColor = Defaults.BackColor;
  doc.Blocks.push_back(TNoteBlock{TNoteParagraph{}});
  return doc;
}

namespace {

// Which styles a document uses; then their new numbers.
struct TStyleUse {
  std::vector<int32_t> Text, Para;

  void Mark(const std::vector<TNoteBlock>& Blocks) {
    for (const TNoteBlock& block : Blocks) {
      if (const auto* p = std::get_if<TNoteParagraph>(&block.Value)) {
        // Style numbers index without a check, so they must lie within the tables the vectors were
        // sized from.
        Para[static_cast<size_t>(p->ParaStyleNo)] = 1;
        for (const TNoteItem& item : p->Items) Text[static_cast<size_t>(item.StyleNo)] = 1;
      } else {
        // Styles used only inside cells, at whatever nesting, count as used.
        for (const TNoteCell& cell : std::get<TNoteTable>(block.Value).Cells) Mark(cell.Blocks);
      }
    }
  }
  void Renumber(std::vector<TNoteBlock>& Blocks) const {
    for (TNoteBlock& block : Blocks) {
      if (auto* p = std::get_if<TNoteParagraph>(&block.Value)) {
        // Mark has visited the same blocks, so no number met here maps to -1.
        p->ParaStyleNo = Para[static_cast<size_t>(p->ParaStyleNo)];
        for (TNoteItem& item : p->Items) item.StyleNo = Text[static_cast<size_t>(item.StyleNo)];
      } else {
        for (TNoteCell& cell : std::get<TNoteTable>(block.Value).Cells) Renumber(cell.Blocks);
      }
    }
  }
};

// Keeps the marked entries of Table; Map becomes old number -> new number.
template <class T>
void KeepMarked(std::vector<T>& Table, std::vector<int32_t>& Map) {
  std::vector<T> kept;
  for (size_t i = 0; i < Table.size(); ++i) {
    // The mark is read before a number replaces it: marks 1, 0, 1 become 0, -1, 1.
    if (Map[i]) {
      Map[i] = static_cast<int32_t>(kept.size());
      kept.push_back(std::move(Table[i]));
    } else {
      Map[i] = -1;
    }
  }
  Table = std::move(kept);
}

}  // namespace

void AppendRunText(std::u16string& Run, char16_t C) {
  if (C == 0x2029) C = 0x2028;
  if ((C >= 0x20 || C == u'\t') && C != 0xFFFC && C != 0xFDD0 && C != 0xFDD1) Run += C;
}

void DropUnusedStyles(TNoteDocument& Doc) {
  TNoteStyles& s = Doc.Styles;
  TStyleUse use;
  use.Text.assign(s.TextStyles.size(), 0);
  use.Para.assign(s.ParaStyles.size(), 0);
  // Being the first entry, a marked style 0 also keeps its number.
  if (!use.Text.empty()) use.Text[0] = 1;
  if (!use.Para.empty()) use.Para[0] = 1;
  use.Mark(Doc.Blocks);
  KeepMarked(s.TextStyles, use.Text);
  KeepMarked(s.ParaStyles, use.Para);
  use.Renumber(Doc.Blocks);

  std::vector<int32_t> lists(s.ListStyles.size(), 0);
  // Marked from the document's lists, not its paragraphs, so a list without paragraphs still keeps
  // its style.
  for (int32_t styleNo : Doc.Lists) lists[static_cast<size_t>(styleNo)] = 1;
  KeepMarked(s.ListStyles, lists);
  for (int32_t& styleNo : Doc.Lists) styleNo = lists[static_cast<size_t>(styleNo)];
}

}  // namespace qbx
