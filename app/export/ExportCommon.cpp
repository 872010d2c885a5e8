// ExportCommon: colours, list markers and picture names of the writers.
#include "app/export/ExportCommon.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstdio>

#include "app/editing/NoteColors.h"
#include "platform/WideText.h"

namespace qbx {

// Turns parts of a note document into what the export writers need: colours, list markers, picture
// bytes, table measures and escaped text. Most functions work only on their arguments;
// TListCounter keeps a count per list, so its markers depend on asking for them in document order.
// For tables, TTableGrid finds the cell at a place, and the widths from ColumnTwips feed
// CellContentTwips for nested tables. Numbers outside a table of styles fall back to a default or
// to nothing.
QColor ExportColor(int32_t Color, const QPalette& Palette) { return ResolveColor(Color, Palette); }

std::string HexColor(const QColor& Color) {
  // Exactly "#", six digits and the closing zero.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", Color.red(), Color.green(), Color.blue());
  return buffer;
}

namespace {

std::string Letters(int32_t Number) {
  // 1 a, 26 z, 27 aa ...
  std::string s;
  while (Number > 0) {
    // There is no digit for zero, so each round shifts the number to 0..25 first. 28 becomes 27,
    // giving "b" and 1, and then 0, giving "a": "ab".
    --Number;
    s.insert(s.begin(), static_cast<char>('a' + Number % 26));
    Number /= 26;
  }
  return s;
}

// Takes the largest value that fits again and again; the pairs such as 900 and 4 must stand in
// falling order among the others. 1994 gives m, cm, xc, iv. Zero or less would give an empty text,
// and 4000 gives "mmmm".
std::string Roman(int32_t Number) {
  static const std::pair<int32_t, const char*> kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                            {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                            {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                            {1, "i"}};
  std::string s;
  for (auto [value, digits] : kDigits)
    while (Number >= value) {
      s += digits;
      Number -= value;
    }
  return s;
}

// Shifts every character without a test, so it may be given only the letters a to z, as Letters
// and Roman return them.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

std::u16string ListMarkerText(const TListStyle& Style, int32_t Number) {
  // Bullets return here, without the style's prefix and suffix.
  switch (Style.Kind) {
    case TListKind::Disc: return u"\u2022";
    case TListKind::Circle: return u"\u25E6";
    case TListKind::Square: return u"\u25AA";
    default: break;
  }
  std::string n;
  // Letters and Roman numerals have no zero or negative numbers.
  const bool positive = Number > 0;
  switch (Style.Kind) {
    case TListKind::LowerAlpha: n = positive ? Letters(Number) : std::to_string(Number); break;
    case TListKind::UpperAlpha: n = positive ? Upper(Letters(Number)) : std::to_string(Number); break;
    case TListKind::LowerRoman: n = positive ? Roman(Number) : std::to_string(Number); break;
    case TListKind::UpperRoman: n = positive ? Upper(Roman(Number)) : std::to_string(Number); break;
    default: n = std::to_string(Number);
  }
  return plat::Utf8ToWide(Style.Prefix + n + Style.Suffix);
}

// Takes two steps: the paragraph's number picks an entry of Lists, and that entry picks the style.
// Both are checked, as either may be out of range.
const TListStyle* TListCounter::StyleOf(const TNoteParagraph& Para) const {
  if (Para.ListNo < 0 || static_cast<size_t>(Para.ListNo) >= FDoc.Lists.size()) return nullptr;
  const int32_t style = FDoc.Lists[static_cast<size_t>(Para.ListNo)];
  if (style < 0 || static_cast<size_t>(style) >= FDoc.Styles.ListStyles.size()) return nullptr;
  return &FDoc.Styles.ListStyles[static_cast<size_t>(style)];
}

std::u16string TListCounter::NextMarker(const TNoteParagraph& Para) {
  const TListStyle* style = StyleOf(Para);
  if (!style) return {};
  // Counts by list and not by style, so two lists that share a style number separately. A new list
  // starts at 0: with StartFrom 5 its markers are 5, 6 and so on.
  int32_t& count = FCounts[Para.ListNo];
  return ListMarkerText(*style, style->StartFrom + count++);
}

std::string PictureExtension(const TNotePicture& Picture) {
  // Characters other than letters and digits are dropped, so ".JPEG" becomes "jpeg" and then
  // "jpg".
  std::string ext;
  for (char c : Picture.Format)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      ext += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "jpeg") ext = "jpg";
  return ext.empty() ? "png" : ext;
}

const TTextStyle& TextStyleOf(const TNoteDocument& Doc, int32_t StyleNo) {
  // Static, so that the returned reference stays valid when the document has no styles.
  static const TTextStyle kDefault;
  const auto& styles = Doc.Styles.TextStyles;
  if (StyleNo >= 0 && static_cast<size_t>(StyleNo) < styles.size()) return styles[static_cast<size_t>(StyleNo)];
  return styles.empty() ? kDefault : styles[0];
}

const TParaStyle& ParaStyleOf(const TNoteDocument& Doc, int32_t StyleNo) {
  static const TParaStyle kDefault;
  const auto& styles = Doc.Styles.ParaStyles;
  if (StyleNo >= 0 && static_cast<size_t>(StyleNo) < styles.size()) return styles[static_cast<size_t>(StyleNo)];
  return styles.empty() ? kDefault : styles[0];
}

std::optional<TEmbeddedPicture> EmbeddablePicture(const TNotePicture& Picture) {
  const std::string ext = PictureExtension(Picture);
  TEmbeddedPicture out;
  out.Bytes = QByteArray(reinterpret_cast<const char*>(Picture.Bytes.data()), static_cast<qsizetype>(Picture.Bytes.size()));
  out.Jpeg = ext == "jpg";
  QImage image;
  // Decoded even when the bytes are kept as they are, because the size comes from the image.
  image.loadFromData(out.Bytes);
  out.Size = image.size();
  if (ext == "png" || ext == "jpg") return out;
  // Comes after the return for PNG and JPEG, which pass even when they do not decode; other
  // formats need the image for the conversion.
  if (image.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  out.Bytes = png;
  return out;
}

TTableGrid::TTableGrid(const TNoteTable& Table)
    : FCols(std::max(Table.Cols, 0)),
      FCells(static_cast<size_t>(std::max(Table.Rows, 0)) * static_cast<size_t>(FCols), nullptr) {
  // Each cell is entered at every place it spans, clipped to the grid; where cells overlap, the
  // later one wins. The pointers lead into Table.Cells, so the table must outlive the grid and
  // keep its cells in place.
  for (const TNoteCell& cell : Table.Cells)
    for (int32_t r = std::max(cell.Row, 0); r < cell.Row + cell.RowSpan && r < Table.Rows; ++r)
      for (int32_t c = std::max(cell.Col, 0); c < cell.Col + cell.ColSpan && c < Table.Cols; ++c)
        FCells[static_cast<size_t>(r) * static_cast<size_t>(FCols) + static_cast<size_t>(c)] = &cell;
}

const TNoteCell* TTableGrid::At(int32_t Row, int32_t Col) const {
  // Col needs its own check, as a column too large would land in the next row; a row too large is
  // caught by the size of FCells.
  if (Row < 0 || Col < 0 || Col >= FCols) return nullptr;
  const size_t at = static_cast<size_t>(Row) * static_cast<size_t>(FCols) + static_cast<size_t>(Col);
  return at < FCells.size() ? FCells[at] : nullptr;
}

std::vector<int32_t> ColumnTwips(const TNoteTable& Table, int32_t FullTwips) {
  const int32_t cols = std::max(Table.Cols, 1);
  int64_t width = FullTwips;
  // Computed in 64 bits so the product cannot overflow; percentages above 100 count as 100.
  if (Table.BestWidth < 0) width = int64_t{FullTwips} * std::min(-Table.BestWidth, 100) / 100;
  if (Table.BestWidth > 0) width = Twips(Table.BestWidth);
  std::vector<int32_t> out(static_cast<size_t>(cols), 0);
  int64_t used = 0;
  int32_t automatic = 0;
  for (int32_t c = 0; c < cols; ++c) {
    // A column without a code counts as automatic.
    const int32_t code = static_cast<size_t>(c) < Table.ColumnWidths.size() ? Table.ColumnWidths[static_cast<size_t>(c)] : 0;
    int64_t w = 0;
    if (code < 0) w = width * std::min(-code, 100) / 100;
    if (code > 0) w = Twips(code);
    if (code == 0) ++automatic;
    out[static_cast<size_t>(c)] = static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX / 2));
    used += out[static_cast<size_t>(c)];
  }
  // Known only after the first pass. With a width of 9000 and codes -50, 0, 0 the first column
  // takes 4500 and the others 2250 each. If the fixed columns use up everything, the share is 0
  // and is raised to 1 below.
  const int64_t share = automatic > 0 ? std::max<int64_t>(width - used, 0) / automatic : 0;
  for (int32_t c = 0; c < cols; ++c) {
    int32_t& w = out[static_cast<size_t>(c)];
    const int32_t code = static_cast<size_t>(c) < Table.ColumnWidths.size() ? Table.ColumnWidths[static_cast<size_t>(c)] : 0;
    if (code == 0) w = static_cast<int32_t>(std::min<int64_t>(share, INT32_MAX / 2));
    w = std::max(w, 1);
  }
  return out;
}

int32_t CellContentTwips(const std::vector<int32_t>& ColumnTwips, int32_t Col, int32_t Span, int32_t Padding) {
  // Starts with the padding of both sides at 15 twips a pixel: padding 4 and two columns of 2250
  // give 4500 - 120 = 4380.
  int64_t twips = -2 * int64_t{Padding} * 15;
  for (int64_t c = std::max(Col, 0); c < int64_t{Col} + Span && c < static_cast<int64_t>(ColumnTwips.size()); ++c)
    twips += ColumnTwips[static_cast<size_t>(c)];
  return static_cast<int32_t>(std::clamp<int64_t>(twips, 1, INT32_MAX / 2));
}

std::string HtmlEscape(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  // One pass over the input, so the & of a reference just written is not escaped again.
  // Apostrophes stay, so attribute values need double quotes.
  for (char c : Text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string XmlEscape(const std::string& Utf8) {
  std::string kept;
  kept.reserve(Utf8.size());
  // The comparison is made on unsigned char, as the bytes of UTF-8 above 0x7F may be negative as
  // char and would be dropped.
  for (char c : Utf8)
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') kept += c;
  return HtmlEscape(kept);
}

}  // namespace qbx
