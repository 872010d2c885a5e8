// Tests of the note document stream: generated documents round-trip, the
// empty body is the default document, foreign, newer and damaged streams are
// refused with their fault, notes of the earlier layouts read, the
// background picture is kept, nothing is written that could not be read, and
// the styles tables' search and clean-up.
#include "app/editing/NoteStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/editing/NoteDocumentTestUtil.h"
#include "engine/codecs/KDRCompression.h"

namespace qbx {
namespace {

using Bytes = std::vector<uint8_t>;

using test::Defaults;

TNoteStreamFault FaultOf(const Bytes& B) {
  try {
    (void)ReadNoteStream(B, Defaults());
  } catch (const ENoteStreamError& e) {
    return e.Fault();
  }
  ADD_FAILURE() << "the stream was read";
  return TNoteStreamFault::TooLarge;
}

// The stream with its checksum made to match its body again, so that only
// the body's own checks can refuse it.
Bytes Resealed(Bytes B) {
  uint32_t crc = kdr::UpdateCrc32(0, B.data() + kNoteStreamHeaderSize,
                                  static_cast<uint32_t>(B.size() - kNoteStreamHeaderSize));
  for (int i = 0; i < 4; ++i) B[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return B;
}

TEST(NoteStream, GeneratedDocumentsRoundTrip) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    TNoteDocument doc = test::TDocumentMaker(seed).Make();
    Bytes bytes = WriteNoteStream(doc);
    ASSERT_EQ(ReadNoteStream(bytes, Defaults()), doc) << "seed " << seed;
    ASSERT_EQ(WriteNoteStream(ReadNoteStream(bytes, Defaults())), bytes) << "seed " << seed;
  }
}

TEST(NoteStream, BeginsWithMagicAndVersion) {
  Bytes b = WriteNoteStream(DefaultNoteDocument(Defaults()));
  ASSERT_GE(b.size(), kNoteStreamHeaderSize);
  EXPECT_EQ(std::memcmp(b.data(), "QBXNOTE\x1A", 8), 0);
  EXPECT_EQ(b[8] | b[9] << 8, kNoteStreamVersion);
  EXPECT_EQ(b[10] | b[11] << 8, 0);
}

TEST(NoteStream, EmptyBodyOpensAsTheDefaultDocument) {
  TNoteDocument doc = ReadNoteStream(Bytes{}, Defaults());
  EXPECT_EQ(doc, DefaultNoteDocument(Defaults()));
  ASSERT_EQ(doc.Styles.TextStyles.size(), 1u);
  EXPECT_EQ(doc.Styles.TextStyles[0].FontName, "DejaVu Sans");
  EXPECT_EQ(doc.Styles.TextStyles[0].Size, 12);
  EXPECT_EQ(doc.Styles.TextStyles[0].Color, 0x112233);
  EXPECT_EQ(doc.Styles.ParaStyles.size(), 1u);
  EXPECT_TRUE(doc.Styles.ListStyles.empty());
  EXPECT_EQ(doc.BackColor, 0x00FFEEDD);
  EXPECT_EQ(doc.LeftMargin, 3);
  EXPECT_EQ(doc.BottomMargin, 3);
  ASSERT_EQ(doc.Blocks.size(), 1u);
  EXPECT_FALSE(doc.Blocks[0].IsTable());
}

TEST(NoteStream, ForeignBodiesAreNotOurs) {
  const char* const kBodies[] = {"plain text of a note", "<html><body>note</body></html>", "{\\rtf1\\ansi note}",
                                 "QBXNOTE", "-8 RichView"};
  for (const char* body : kBodies) {
    Bytes b(body, body + std::strlen(body));
    EXPECT_EQ(FaultOf(b), TNoteStreamFault::NotOurs) << body;
  }
}

TEST(NoteStream, NewerVersionIsRefusedAsNewer) {
  Bytes b = WriteNoteStream(test::TDocumentMaker(7).Make());
  b[8] = static_cast<uint8_t>(kNoteStreamVersion + 1);
  EXPECT_EQ(FaultOf(b), TNoteStreamFault::Newer);
  b[8] = 0;
  b[9] = 0x80;
  EXPECT_EQ(FaultOf(b), TNoteStreamFault::Newer);
}

// A document of the generator with a background picture.
TNoteDocument WithBackground(uint32_t Seed, TBackgroundStyle Style) {
  TNoteDocument doc = test::TDocumentMaker(Seed).Make();
  doc.Background.Format = "PNG";
  for (uint32_t i = 0; i < 40 + Seed; ++i) doc.Background.Bytes.push_back(static_cast<uint8_t>(i * 7 + Seed));
  doc.BackgroundStyle = Style;
  return doc;
}

TEST(NoteStream, BackgroundPicturesRoundTrip) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    TNoteDocument doc = WithBackground(seed, seed % 2 ? TBackgroundStyle::Tiled : TBackgroundStyle::None);
    Bytes bytes = WriteNoteStream(doc);
    ASSERT_EQ(ReadNoteStream(bytes, Defaults()), doc) << "seed " << seed;
  }
  // A style of its own without a picture is kept as well.
  TNoteDocument styled = DefaultNoteDocument(Defaults());
  styled.BackgroundStyle = TBackgroundStyle::Tiled;
  EXPECT_EQ(ReadNoteStream(WriteNoteStream(styled), Defaults()), styled);
}

TEST(NoteStream, EveryCutIsRefused) {
  Bytes b = WriteNoteStream(WithBackground(11, TBackgroundStyle::Tiled));
  for (size_t n = 1; n < b.size(); ++n) {
    Bytes cut(b.begin(), b.begin() + static_cast<ptrdiff_t>(n));
    TNoteStreamFault f = FaultOf(cut);
    EXPECT_EQ(f, n < 8 ? TNoteStreamFault::NotOurs : TNoteStreamFault::Damaged) << n;
  }
  Bytes longer = b;
  longer.push_back(0);
  EXPECT_EQ(FaultOf(longer), TNoteStreamFault::Damaged);
}

TEST(NoteStream, ChangedBodyBytesFailTheChecksum) {
  Bytes b = WriteNoteStream(test::TDocumentMaker(12).Make());
  for (size_t at = kNoteStreamHeaderSize; at < b.size(); at += 7) {
    Bytes changed = b;
    changed[at] ^= 0x5A;
    EXPECT_EQ(FaultOf(changed), TNoteStreamFault::Damaged) << at;
  }
}

TNoteParagraph& first(TNoteDocument& D) { return std::get<TNoteParagraph>(D.Blocks[0].Value); }

// A body that passes its checksum but breaks the document's own rules.
// Item made a horizontal line of thickness 1 in the window text colour.
TNoteItem& AsLine(TNoteItem& Item) {
  Item.Kind = TNoteItemKind::Line;
  Item.Text.clear();
  Item.Width = 1;
  return Item;
}

TEST(NoteStream, InconsistentBodiesAreDamaged) {
  struct TCase {
    const char* Name;
    void (*Break)(TNoteDocument&);
  };
  const TCase kCases[] = {
      {"text style number", [](TNoteDocument& d) { first(d).Items[0].StyleNo = 5; }},
      {"negative text style", [](TNoteDocument& d) { first(d).Items[0].StyleNo = -1; }},
      {"paragraph style number", [](TNoteDocument& d) { first(d).ParaStyleNo = 1; }},
      {"list number", [](TNoteDocument& d) { first(d).ListNo = 0; }},
      {"list style of a list", [](TNoteDocument& d) { d.Lists.push_back(3); }},
      {"picture number", [](TNoteDocument& d) {
         first(d).Items[0].Kind = TNoteItemKind::Picture;
         first(d).Items[0].PictureNo = 0;
       }},
      {"paragraph mark in text", [](TNoteDocument& d) { first(d).Items[0].Text = u"a\u2029b"; }},
      {"object mark in text", [](TNoteDocument& d) { first(d).Items[0].Text = u"\uFFFC"; }},
      {"empty run", [](TNoteDocument& d) { first(d).Items[0].Text.clear(); }},
      {"no text style", [](TNoteDocument& d) {
         d.Styles.TextStyles.clear();
         first(d).Items.clear();
       }},
      {"unknown alignment", [](TNoteDocument& d) { d.Styles.ParaStyles[0].Alignment = static_cast<TParaAlign>(9); }},
      {"unknown position", [](TNoteDocument& d) { d.Styles.TextStyles[0].VShift = static_cast<TVShift>(3); }},
      {"overlapping cells", [](TNoteDocument& d) {
         TNoteTable t;
         t.Rows = 1;
         t.Cols = 2;
         t.Cells = {TNoteCell{0, 0, 1, 2, clNone, {}}, TNoteCell{0, 1, 1, 1, clNone, {}}};
         d.Blocks.push_back(TNoteBlock{t});
       }},
      {"gap in a table", [](TNoteDocument& d) {
         TNoteTable t;
         t.Rows = 2;
         t.Cols = 1;
         t.Cells = {TNoteCell{0, 0, 1, 1, clNone, {}}};
         d.Blocks.push_back(TNoteBlock{t});
       }},
      {"span out of the table", [](TNoteDocument& d) {
         TNoteTable t;
         t.Rows = 1;
         t.Cols = 1;
         t.Cells = {TNoteCell{0, 0, 2, 1, clNone, {}}};
         d.Blocks.push_back(TNoteBlock{t});
       }},
      {"more heading rows than rows", [](TNoteDocument& d) {
         TNoteTable t;
         t.Cells = {TNoteCell{}};
         t.HeadingRows = 2;
         d.Blocks.push_back(TNoteBlock{t});
       }},
      {"column widths for another column count", [](TNoteDocument& d) {
         TNoteTable t;
         t.Cells = {TNoteCell{}};
         t.ColumnWidths = {10, 20};
         d.Blocks.push_back(TNoteBlock{t});
       }},
      {"table wider than its space", [](TNoteDocument& d) {
         TNoteTable t;
         t.Cells = {TNoteCell{}};
         t.BestWidth = -101;
         d.Blocks.push_back(TNoteBlock{t});
       }},
      {"column wider than its space", [](TNoteDocument& d) {
         TNoteTable t;
         t.Cells = {TNoteCell{}};
         t.ColumnWidths = {-150};
         d.Blocks.push_back(TNoteBlock{t});
       }},
      {"unknown cell alignment", [](TNoteDocument& d) {
         TNoteTable t;
         t.Cells = {TNoteCell{}};
         t.Cells[0].VAlign = static_cast<TCellVAlign>(4);
         d.Blocks.push_back(TNoteBlock{t});
       }},
      {"unknown border sides", [](TNoteDocument& d) {
         TNoteTable t;
         t.Cells = {TNoteCell{}};
         t.Cells[0].Borders = 16;
         d.Blocks.push_back(TNoteBlock{t});
       }},
      {"line without thickness", [](TNoteDocument& d) { AsLine(first(d).Items[0]).Width = 0; }},
      {"line thicker than the thickest", [](TNoteDocument& d) { AsLine(first(d).Items[0]).Width = kMaxLineWidth + 1; }},
      {"unknown line style", [](TNoteDocument& d) {
         AsLine(first(d).Items[0]).LineStyle = static_cast<TLineStyle>(kLastLineStyle + 1);
       }},
      {"line colour out of range", [](TNoteDocument& d) { AsLine(first(d).Items[0]).LineColor = 0x01000000; }},
      {"line without colour", [](TNoteDocument& d) { AsLine(first(d).Items[0]).LineColor = clNone; }},
      {"unknown background style", [](TNoteDocument& d) {
         d.Background = TNotePicture{"PNG", {1, 2, 3}};
         d.BackgroundStyle = static_cast<TBackgroundStyle>(2);
       }},
      {"background format without bytes", [](TNoteDocument& d) { d.Background.Format = "PNG"; }},
      {"background bytes without format", [](TNoteDocument& d) { d.Background.Bytes = {1, 2, 3}; }},
      {"unknown tab alignment", [](TNoteDocument& d) {
         d.Styles.ParaStyles[0].Tabs = {{40, static_cast<TTabAlign>(kLastTabAlign + 1)}};
       }},
      {"tab stop at the edge", [](TNoteDocument& d) { d.Styles.ParaStyles[0].Tabs = {{0, TTabAlign::Left}}; }},
      {"tab stop left of the edge", [](TNoteDocument& d) { d.Styles.ParaStyles[0].Tabs = {{-8, TTabAlign::Left}}; }},
      {"tab stop past the farthest", [](TNoteDocument& d) {
         d.Styles.ParaStyles[0].Tabs = {{kMaxTabPosition + 1, TTabAlign::Right}};
       }},
      {"tab stops out of order", [](TNoteDocument& d) {
         d.Styles.ParaStyles[0].Tabs = {{90, TTabAlign::Left}, {40, TTabAlign::Left}};
       }},
      {"two tab stops at one place", [](TNoteDocument& d) {
         d.Styles.ParaStyles[0].Tabs = {{40, TTabAlign::Left}, {40, TTabAlign::Center}};
       }},
      {"too many tab stops", [](TNoteDocument& d) {
         for (int32_t i = 1; i <= static_cast<int32_t>(kMaxParaTabs) + 1; ++i)
           d.Styles.ParaStyles[0].Tabs.push_back({i * 10, TTabAlign::Left});
       }},
      {"empty table", [](TNoteDocument& d) {
         TNoteTable t;
         t.Rows = 0;
         t.Cols = 3;
         d.Blocks.push_back(TNoteBlock{t});
       }},
  };
  TNoteDocument good = DefaultNoteDocument(Defaults());
  first(good).Items.push_back(TNoteItem{});
  first(good).Items[0].Text = u"text";
  Bytes goodBytes = WriteNoteStream(good);
  for (const TCase& c : kCases) {
    TNoteDocument bad = good;
    c.Break(bad);
    // The writer refuses it as well: nothing is stored that would not load.
    EXPECT_THROW(WriteNoteStream(bad), ENoteStreamError) << c.Name;
    // Encoded as it is, its checksum matching.
    Bytes b = Resealed(EncodeNoteStream(bad));
    EXPECT_EQ(FaultOf(b), TNoteStreamFault::Damaged) << c.Name;
  }
  EXPECT_EQ(ReadNoteStream(goodBytes, Defaults()), good);
}

// An older layout written by hand: its header, one text style and one
// paragraph style, no lists or pictures, the default background and
// margins; the content follows, then Sealed sets length and checksum.
class TOldLayout {
public:
  // Tabs: the paragraph style's stops (position, kind), written from the
  // fifth layout on.
  explicit TOldLayout(uint8_t Version, std::vector<std::pair<int32_t, uint8_t>> Tabs = {}) {
    for (char c : {'Q', 'B', 'X', 'N', 'O', 'T', 'E', '\x1A'}) u8(static_cast<uint8_t>(c));
    u8(Version), u8(0), u8(0), u8(0);  // version, flags
    u32(0), u32(0);                    // length and checksum, by Sealed
    u32(1);                            // one text style
    u32(6), FBytes.insert(FBytes.end(), {'T', 'a', 'h', 'o', 'm', 'a'});
    i32(10), u32(0), i32(clWindowText), i32(clNone), i32(clNone), i32(clNone), u32(0);
    u8(0), u8(0), u8(1), u8(1);
    u32(1);  // one paragraph style
    u8(0);
    for (int i = 0; i < 5; ++i) i32(0);
    i32(100), i32(clNone), u8(1);
    if (Version >= 5) {
      u32(static_cast<uint32_t>(Tabs.size()));
      for (const auto& [at, kind] : Tabs) i32(at), u8(kind);
    }
    u32(0), u32(0), u32(0);  // list styles, lists, pictures
    i32(clNone), i32(3), i32(3), i32(3), i32(3);
  }
  void u8(uint8_t V) { FBytes.push_back(V); }
  void u32(uint32_t V) {
    for (int i = 0; i < 4; ++i) FBytes.push_back(static_cast<uint8_t>(V >> (8 * i)));
  }
  void i32(int32_t V) { u32(static_cast<uint32_t>(V)); }
  Bytes Sealed() {
    const auto body = static_cast<uint32_t>(FBytes.size() - kNoteStreamHeaderSize);
    for (int i = 0; i < 4; ++i) FBytes[12 + i] = static_cast<uint8_t>(body >> (8 * i));
    return Resealed(FBytes);
  }

private:
  Bytes FBytes;
};

// A stream of the first layout: one table of one cell, 40 % wide, whose
// cell holds one empty paragraph. Width is its stored percentage.
Bytes FirstLayoutTable(int32_t Width) {
  TOldLayout b(1);
  b.u32(1), b.u8(1);  // content: one table
  b.i32(1), b.i32(1), b.i32(1), b.i32(2), b.i32(0), b.i32(Width), b.i32(clNone);
  b.u32(1);  // one cell
  b.i32(0), b.i32(0), b.i32(1), b.i32(1), b.i32(0x00FF00);
  b.u32(1), b.u8(0), b.i32(0), b.i32(-1), b.u32(0);  // its empty paragraph
  return b.Sealed();
}

// A stream of the second layout: one paragraph holding one item of kind
// Kind: for 0 the run "ab", else Kind's byte followed by a picture's fields.
Bytes SecondLayoutParagraph(uint8_t Kind) {
  TOldLayout b(2);
  b.u32(1), b.u8(0);                      // content: one paragraph
  b.i32(0), b.i32(-1), b.u32(1);          // style 0, no list, one item
  b.u8(Kind), b.i32(0), b.u32(0), b.u32(0);  // style 0, no link, no anchors
  if (Kind == 0)
    b.u32(2), b.u8('a'), b.u8(0), b.u8('b'), b.u8(0);
  else
    b.u32(0), b.i32(1), b.i32(0);
  return b.Sealed();
}

TEST(NoteStream, FirstLayoutTablesReadWithTheNewFieldsAtTheirDefaults) {
  TNoteDocument doc = ReadNoteStream(FirstLayoutTable(40), Defaults());
  ASSERT_EQ(doc.Blocks.size(), 1u);
  const auto& t = std::get<TNoteTable>(doc.Blocks[0].Value);
  EXPECT_EQ(t.BestWidth, -40);  // 40 % as a width code
  EXPECT_EQ(t.BorderColor, clNone);
  EXPECT_EQ(t.CellBorderWidth, 1);
  EXPECT_EQ(t.HeadingRows, 0);
  EXPECT_TRUE(t.ColumnWidths.empty());
  ASSERT_EQ(t.Cells.size(), 1u);
  EXPECT_EQ(t.Cells[0].BackColor, 0x00FF00);
  EXPECT_EQ(t.Cells[0].VAlign, TCellVAlign::Default);
  EXPECT_EQ(t.Cells[0].Borders, cbAll);
  EXPECT_EQ(std::get<TNoteTable>(ReadNoteStream(FirstLayoutTable(0), Defaults()).Blocks[0].Value).BestWidth, 0);
  // Written again it takes the current layout and reads back the same.
  EXPECT_EQ(ReadNoteStream(WriteNoteStream(doc), Defaults()), doc);
  // A negative percentage never was a width of that layout.
  EXPECT_EQ(FaultOf(FirstLayoutTable(-5)), TNoteStreamFault::Damaged);
}

// A stream of the third layout, which has no background fields: one
// paragraph, after a page break, of one run "v3".
Bytes ThirdLayoutParagraph() {
  TOldLayout b(3);
  b.u32(1), b.u8(0);                         // content: one paragraph
  b.i32(0), b.i32(-1), b.u8(1), b.u32(1);    // style 0, no list, a page break, one item
  b.u8(0), b.i32(0), b.u32(0), b.u32(0);     // a run of style 0, no link, no anchors
  b.u32(2), b.u8('v'), b.u8(0), b.u8('3'), b.u8(0);
  return b.Sealed();
}

TEST(NoteStream, ThirdLayoutNotesReadWithoutABackgroundPicture) {
  TNoteDocument doc = ReadNoteStream(ThirdLayoutParagraph(), Defaults());
  EXPECT_TRUE(doc.Background.Bytes.empty());
  EXPECT_TRUE(doc.Background.Format.empty());
  EXPECT_EQ(doc.BackgroundStyle, TBackgroundStyle::None);
  ASSERT_EQ(doc.Blocks.size(), 1u);
  const auto& p = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  EXPECT_TRUE(p.PageBreakBefore);
  EXPECT_EQ(p.Items.at(0).Text, u"v3");
  // Written again it takes the current layout and reads back the same.
  Bytes again = WriteNoteStream(doc);
  EXPECT_EQ(again[8], kNoteStreamVersion);
  EXPECT_EQ(ReadNoteStream(again, Defaults()), doc);
  // Cut anywhere, it is refused.
  Bytes b = ThirdLayoutParagraph();
  for (size_t n = kNoteStreamHeaderSize; n < b.size(); ++n) {
    Bytes cut(b.begin(), b.begin() + static_cast<ptrdiff_t>(n));
    for (int i = 0; i < 4; ++i) cut[12 + i] = static_cast<uint8_t>((n - kNoteStreamHeaderSize) >> (8 * i));
    EXPECT_EQ(FaultOf(Resealed(cut)), TNoteStreamFault::Damaged) << n;
  }
}

// A stream of the fourth layout, whose paragraph styles hold no tab stops:
// the third layout's paragraph after a tiled background picture.
Bytes FourthLayoutParagraph() {
  TOldLayout b(4);
  b.u8(1), b.u32(3), b.u8('P'), b.u8('N'), b.u8('G'), b.u32(2), b.u8(7), b.u8(9);  // background
  b.u32(1), b.u8(0);
  b.i32(0), b.i32(-1), b.u8(0), b.u32(1);
  b.u8(0), b.i32(0), b.u32(0), b.u32(0);
  b.u32(1), b.u8('\t'), b.u8(0);
  return b.Sealed();
}

TEST(NoteStream, FourthLayoutNotesReadWithoutTabStops) {
  TNoteDocument doc = ReadNoteStream(FourthLayoutParagraph(), Defaults());
  ASSERT_EQ(doc.Styles.ParaStyles.size(), 1u);
  EXPECT_TRUE(doc.Styles.ParaStyles[0].Tabs.empty());
  EXPECT_EQ(doc.Styles.ParaStyles[0].LineSpacing, 100);
  EXPECT_EQ(doc.BackgroundStyle, TBackgroundStyle::Tiled);
  EXPECT_EQ(doc.Background.Bytes, (Bytes{7, 9}));
  EXPECT_EQ(std::get<TNoteParagraph>(doc.Blocks.at(0).Value).Items.at(0).Text, u"\t");
  Bytes again = WriteNoteStream(doc);
  EXPECT_EQ(again[8], kNoteStreamVersion);
  EXPECT_EQ(ReadNoteStream(again, Defaults()), doc);
  Bytes b = FourthLayoutParagraph();
  for (size_t n = kNoteStreamHeaderSize; n < b.size(); ++n) {
    Bytes cut(b.begin(), b.begin() + static_cast<ptrdiff_t>(n));
    for (int i = 0; i < 4; ++i) cut[12 + i] = static_cast<uint8_t>((n - kNoteStreamHeaderSize) >> (8 * i));
    EXPECT_EQ(FaultOf(Resealed(cut)), TNoteStreamFault::Damaged) << n;
  }
}

TEST(NoteStream, TabStopsOfEveryKindRoundTrip) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  TParaStyle tabbed;
  tabbed.Tabs = {{1, TTabAlign::Left}, {96, TTabAlign::Center}, {200, TTabAlign::Right},
                 {kMaxTabPosition, TTabAlign::Decimal}};
  doc.Styles.ParaStyles.push_back(tabbed);
  TParaStyle full;
  for (int32_t i = 1; i <= static_cast<int32_t>(kMaxParaTabs); ++i) full.Tabs.push_back({i * 7, TTabAlign::Right});
  doc.Styles.ParaStyles.push_back(full);
  first(doc).ParaStyleNo = 1;
  const Bytes bytes = WriteNoteStream(doc);
  EXPECT_EQ(ReadNoteStream(bytes, Defaults()), doc);
  // Each stop is a position and its kind after the style's other fields.
  const uint8_t stop[] = {200, 0, 0, 0, 2};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(stop), std::end(stop)), bytes.end());
  // A count of stops beyond the most a paragraph keeps is refused before
  // anything is read: the fourth style's count is raised to 65.
  Bytes raised = bytes;
  const uint8_t count[] = {64, 0, 0, 0, 7, 0, 0, 0, 2};
  auto at = std::search(raised.begin(), raised.end(), std::begin(count), std::end(count));
  ASSERT_NE(at, raised.end());
  *at = 65;
  EXPECT_EQ(FaultOf(Resealed(raised)), TNoteStreamFault::Damaged);
}

// A stream of the fifth layout, whose tab stops hold no leader: a
// background field pair, then one paragraph "a<TAB>b" of style 0.
Bytes FifthLayoutParagraph() {
  TOldLayout b(5, {{48, 0}, {120, 2}, {300, 3}});
  b.u8(0), b.u32(0), b.u32(0);  // no background picture
  b.u32(1), b.u8(0);
  b.i32(0), b.i32(-1), b.u8(0), b.u32(1);
  b.u8(0), b.i32(0), b.u32(0), b.u32(0);
  b.u32(3), b.u8('a'), b.u8(0), b.u8('\t'), b.u8(0), b.u8('b'), b.u8(0);
  return b.Sealed();
}

TEST(NoteStream, FifthLayoutTabStopsReadWithoutLeaders) {
  TNoteDocument doc = ReadNoteStream(FifthLayoutParagraph(), Defaults());
  ASSERT_EQ(doc.Styles.ParaStyles.size(), 1u);
  const std::vector<TParaTab> want = {{48, TTabAlign::Left, TTabLeader::None},
                                      {120, TTabAlign::Right, TTabLeader::None},
                                      {300, TTabAlign::Decimal, TTabLeader::None}};
  EXPECT_EQ(doc.Styles.ParaStyles[0].Tabs, want);
  EXPECT_EQ(std::get<TNoteParagraph>(doc.Blocks.at(0).Value).Items.at(0).Text, u"a\tb");
  Bytes again = WriteNoteStream(doc);
  EXPECT_EQ(again[8], kNoteStreamVersion);
  EXPECT_EQ(ReadNoteStream(again, Defaults()), doc);
  Bytes b = FifthLayoutParagraph();
  for (size_t n = kNoteStreamHeaderSize; n < b.size(); ++n) {
    Bytes cut(b.begin(), b.begin() + static_cast<ptrdiff_t>(n));
    for (int i = 0; i < 4; ++i) cut[12 + i] = static_cast<uint8_t>((n - kNoteStreamHeaderSize) >> (8 * i));
    EXPECT_EQ(FaultOf(Resealed(cut)), TNoteStreamFault::Damaged) << n;
  }
}

TEST(NoteStream, TabLeadersRoundTripAndUnknownOnesAreRefused) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  TParaStyle led;
  for (uint8_t l = 0; l <= kLastTabLeader; ++l)
    led.Tabs.push_back({50 * (l + 1), static_cast<TTabAlign>(l % 4), static_cast<TTabLeader>(l)});
  doc.Styles.ParaStyles.push_back(led);
  first(doc).ParaStyleNo = 1;
  const Bytes bytes = WriteNoteStream(doc);
  EXPECT_EQ(ReadNoteStream(bytes, Defaults()), doc);
  // The stop at 250, a left one with a thick line: position, kind, leader.
  const uint8_t stop[] = {250, 0, 0, 0, 0, 4};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(stop), std::end(stop));
  ASSERT_NE(at, bytes.end());
  Bytes bad = bytes;
  bad[static_cast<size_t>(at - bytes.begin()) + 5] = kLastTabLeader + 1;
  EXPECT_EQ(FaultOf(Resealed(bad)), TNoteStreamFault::Damaged);
  // Nor is a document holding such a leader written.
  TNoteDocument wrong = doc;
  wrong.Styles.ParaStyles[1].Tabs[0].Leader = static_cast<TTabLeader>(kLastTabLeader + 1);
  EXPECT_THROW((void)WriteNoteStream(wrong), ENoteStreamError);
}

TNoteDocument Nested(int Depth) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  std::vector<TNoteBlock>* content = &doc.Blocks;
  for (int i = 0; i < Depth; ++i) {
    TNoteTable t;
    t.Cells.push_back(TNoteCell{});
    t.Cells[0].Blocks.push_back(TNoteBlock{TNoteParagraph{}});
    content->push_back(TNoteBlock{std::move(t)});
    content = &std::get<TNoteTable>(content->back().Value).Cells[0].Blocks;
  }
  return doc;
}

TEST(NoteStream, TablesNestUpToTheLimit) {
  TNoteDocument deepest = Nested(kMaxTableDepth);
  EXPECT_EQ(ReadNoteStream(WriteNoteStream(deepest), Defaults()), deepest);
  try {
    (void)WriteNoteStream(Nested(kMaxTableDepth + 1));
    FAIL() << "a document nested too deeply was written";
  } catch (const ENoteStreamError& e) {
    EXPECT_EQ(e.Fault(), TNoteStreamFault::TooLarge);
  }
  EXPECT_EQ(FaultOf(Resealed(EncodeNoteStream(Nested(kMaxTableDepth + 1)))), TNoteStreamFault::Damaged);
}

TEST(NoteStream, HugeCountsAreRefusedBeforeAnythingIsReserved) {
  Bytes b = WriteNoteStream(DefaultNoteDocument(Defaults()));
  // The count of text styles is the body's first word.
  for (uint32_t count : {0xFFFFFFFFu, 0x10000000u, 2u}) {
    Bytes changed = b;
    for (int i = 0; i < 4; ++i) changed[kNoteStreamHeaderSize + i] = static_cast<uint8_t>(count >> (8 * i));
    EXPECT_EQ(FaultOf(Resealed(changed)), TNoteStreamFault::Damaged) << count;
  }
}

TEST(NoteStyles, FindOrAddReusesAnEqualLook) {
  TNoteStyles s;
  s.TextStyles.push_back(TTextStyle{});
  TTextStyle bold;
  bold.FontStyle = fsBold;
  int32_t first = s.FindOrAddTextStyle(bold);
  EXPECT_EQ(first, 1);
  EXPECT_FALSE(s.TextStyles[1].Standard);
  EXPECT_EQ(s.FindOrAddTextStyle(bold), first);
  EXPECT_EQ(s.FindOrAddTextStyle(bold, 1), first);
  EXPECT_EQ(s.FindTextStyle(TTextStyle{}, 1), 0);  // searched on from the start
  EXPECT_EQ(s.TextStyles.size(), 2u);

  TParaStyle centred;
  centred.Alignment = TParaAlign::Center;
  EXPECT_EQ(s.FindOrAddParaStyle(centred), 0);
  EXPECT_EQ(s.FindOrAddParaStyle(TParaStyle{}), 1);
  TListStyle numbers;
  numbers.Kind = TListKind::Decimal;
  EXPECT_EQ(s.FindOrAddListStyle(numbers), 0);
  EXPECT_EQ(s.FindOrAddListStyle(numbers), 0);
}

TEST(NoteStyles, DropUnusedRenumbersWhatIsLeft) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  for (int i = 1; i <= 4; ++i) {
    TTextStyle t;
    t.Size = 10 + i;
    doc.Styles.TextStyles.push_back(t);
    TParaStyle p;
    p.LeftIndent = i;
    doc.Styles.ParaStyles.push_back(p);
    TListStyle l;
    l.Indent = i;
    doc.Styles.ListStyles.push_back(l);
  }
  doc.Lists = {3};
  auto& para = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  para.ParaStyleNo = 4;
  para.ListNo = 0;
  para.Items = {TNoteItem{TNoteItemKind::Text, 2, u"x", "", {}, 0, 0, 0}};
  TNoteTable t;
  t.Cells.push_back(TNoteCell{});
  TNoteParagraph inCell;
  inCell.ParaStyleNo = 2;
  inCell.Items = {TNoteItem{TNoteItemKind::Text, 4, u"y", "", {}, 0, 0, 0}};
  t.Cells[0].Blocks.push_back(TNoteBlock{inCell});
  doc.Blocks.push_back(TNoteBlock{t});

  DropUnusedStyles(doc);
  ASSERT_EQ(doc.Styles.TextStyles.size(), 3u);  // 0, 2, 4
  EXPECT_EQ(doc.Styles.TextStyles[1].Size, 12);
  EXPECT_EQ(doc.Styles.TextStyles[2].Size, 14);
  ASSERT_EQ(doc.Styles.ParaStyles.size(), 3u);  // 0, 2, 4
  EXPECT_EQ(doc.Styles.ParaStyles[2].LeftIndent, 4);
  ASSERT_EQ(doc.Styles.ListStyles.size(), 1u);
  EXPECT_EQ(doc.Styles.ListStyles[0].Indent, 4);
  EXPECT_EQ(doc.Lists, std::vector<int32_t>{0});
  const auto& p0 = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  EXPECT_EQ(p0.ParaStyleNo, 2);
  EXPECT_EQ(p0.Items[0].StyleNo, 1);
  const auto& p1 = std::get<TNoteParagraph>(std::get<TNoteTable>(doc.Blocks[1].Value).Cells[0].Blocks[0].Value);
  EXPECT_EQ(p1.ParaStyleNo, 1);
  EXPECT_EQ(p1.Items[0].StyleNo, 2);
  EXPECT_NO_THROW(WriteNoteStream(doc));
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

TEST(NoteStream, SecondLayoutParagraphsReadWithoutPageBreaks) {
  TNoteDocument doc = ReadNoteStream(SecondLayoutParagraph(0), Defaults());
  ASSERT_EQ(doc.Blocks.size(), 1u);
  const auto& p = std::get<TNoteParagraph>(doc.Blocks[0].Value);
  EXPECT_FALSE(p.PageBreakBefore);
  ASSERT_EQ(p.Items.size(), 1u);
  EXPECT_EQ(p.Items[0].Text, u"ab");
  EXPECT_EQ(ReadNoteStream(WriteNoteStream(doc), Defaults()), doc);
  // That layout had no lines: the kind that is a line now was unknown then.
  EXPECT_EQ(FaultOf(SecondLayoutParagraph(2)), TNoteStreamFault::Damaged);
}

TEST(NoteStream, LinesAndPageBreaksRoundTrip) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  TNoteParagraph line;
  line.PageBreakBefore = true;
  TNoteItem item;
  item.Kind = TNoteItemKind::Line;
  item.Width = kMaxLineWidth;
  item.LineStyle = TLineStyle::Dashed;
  item.LineColor = 0x00123456;
  line.Items.push_back(item);
  doc.Blocks.push_back(TNoteBlock{line});
  item.Width = 1;
  item.LineStyle = TLineStyle::Line;
  item.LineColor = clWindowText;
  line.PageBreakBefore = false;
  line.Items = {item};
  doc.Blocks.push_back(TNoteBlock{line});
  TNoteDocument back = ReadNoteStream(WriteNoteStream(doc), Defaults());
  EXPECT_EQ(back, doc) << test::DumpDocument(back);
}

TEST(NoteStream, APageBreakFlagOtherThanOnOrOffIsDamaged) {
  TNoteDocument doc = DefaultNoteDocument(Defaults());
  std::get<TNoteParagraph>(doc.Blocks.back().Value).PageBreakBefore = true;
  Bytes b = WriteNoteStream(doc);
  // The last paragraph ends with its page break flag and its item count 0.
  const size_t flag = b.size() - 5;
  ASSERT_EQ(b[flag], 1);
  for (uint8_t v : {uint8_t{2}, uint8_t{0xFF}}) {
    Bytes bad = b;
    bad[flag] = v;
    EXPECT_EQ(FaultOf(Resealed(bad)), TNoteStreamFault::Damaged) << int(v);
  }
  b[flag] = 0;
  EXPECT_FALSE(std::get<TNoteParagraph>(ReadNoteStream(Resealed(b), Defaults()).Blocks.back().Value).PageBreakBefore);
}

}  // namespace
}  // namespace qbx
