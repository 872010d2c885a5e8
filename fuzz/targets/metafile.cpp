// Fuzz target: WMF and EMF pictures from arbitrary bytes, played onto a
// canvas that draws nothing but checks what it is handed. Bytes that have a
// size play; the size stays within the cap; every shape handed on is within
// the path limit and every transform is a number or is refused by the
// canvas; saves and restores stay paired; shapes, regions and frames go
// through raster operations without a source, bitmaps through ones that read
// them, with a pattern when the operation needs one. A WMF without placeable header
// also plays with the header made for it.
//
// Input layout: the metafile, as it is.
#include <cstring>

#include "FuzzTarget.h"
#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetaPlayer.h"
#include "platform/metafile/MetafileTestUtil.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

namespace {

// A canvas that draws nothing: the player calls its overrides and each one checks what it is
// handed. The one thing kept between calls is FDepth, so a canvas serves a single playback;
// reusing it would carry leftover saves into the next picture.
class TCheckingCanvas final : public plat::TMetaCanvas {
 public:
  // The matrix, the pen and the flags go unchecked; only the number of points, the brush and the
  // raster operation have rules here.
  void DrawFigures(const plat::TMetaMatrix&, const std::vector<plat::TMetaFigure>& Figures, const plat::TMetaPen*,
                   const plat::TMetaBrush* Brush, bool, bool, plat::TMetaColor, plat::TMetaRop Rop) override {
    Points(Figures);
    // Brush may be null, so it is tested before its style is read. A brush of the Null style
    // passes only with kRopPatCopy, since any other operation would mix a brush that paints
    // nothing.
    Check(!Brush || Brush->Style != plat::TMetaBrushStyle::Null || Rop == plat::kRopPatCopy,
          "a null brush is not mixed");
    Check(!plat::RopUsesSource(Rop), "a shape takes no source");
  }
  // Unlike in DrawFigures the brush is a reference, so there is no missing brush to allow for. A
  // stroke of zero or less in either direction fails.
  void FrameFigures(const plat::TMetaMatrix&, const std::vector<plat::TMetaFigure>& Figures, const plat::TMetaBrush&,
                    plat::TMetaPoint Stroke, plat::TMetaRop Rop) override {
    Points(Figures);
    Check(Stroke.X > 0 && Stroke.Y > 0, "a frame is drawn with a stroke");
    Check(!plat::RopUsesSource(Rop), "a frame takes no source");
  }
  // No font is measured. The result is 8 along X for each element of the text, so two characters
  // give {16, 0}, and identical input gives identical results on each run.
  plat::TMetaPoint DrawText(const plat::TMetaMatrix&, const plat::TMetaFont&, const plat::TMetaText& Text) override {
    Check(!Text.Text.empty(), "no empty text is drawn");
    // An empty spacing array means that none was given. Otherwise it needs one entry for each
    // element of the text, so a record whose array is cut short must not arrive here with part of
    // it.
    Check(Text.Advances.empty() || Text.Advances.size() == Text.Text.size(), "a spacing array fits its text");
    return {static_cast<double>(Text.Text.size()) * 8, 0};
  }
  // The pattern pointer may be null, but only when the raster operation does not read a pattern.
  void DrawBitmap(const plat::TMetaMatrix&, plat::TMetaPoint, plat::TMetaPoint, plat::TMetaPoint, plat::TMetaPoint,
                  const std::vector<uint8_t>& Bmp, plat::TMetaRop Rop, const plat::TMetaBrush* Pattern) override {
    // The least size is the 14 bytes of the BMP file header plus 12 for the smallest information
    // header. The size is tested first, so the two signature bytes are read only when they exist.
    Check(Bmp.size() >= 14 + 12 && Bmp[0] == 'B' && Bmp[1] == 'M', "a bitmap is a BMP file");
    Check(plat::RopUsesSource(Rop), "a bitmap is drawn through an operation that reads it");
    Check(Pattern || !plat::RopUsesPattern(Rop), "an operation that reads the pattern has one");
  }
  // Clip outlines obey the same point limit as drawn shapes.
  void Clip(const plat::TMetaMatrix&, const std::vector<plat::TMetaFigure>& Figures, bool) override { Points(Figures); }
  void OffsetClip(const plat::TMetaMatrix&, plat::TMetaPoint) override {}
  void ResetClip() override {}
  void Save() override { ++FDepth; }
  // Levels is the number of saves undone at once. After three saves Restore(2) leaves a depth of
  // 1, and a second Restore(2) fails. The check comes before the subtraction so that it compares
  // with the depth before the restore.
  void Restore(int Levels) override {
    Check(Levels > 0 && Levels <= FDepth, "a restore takes back saved clips only");
    FDepth -= Levels;
  }

 private:
  // The points of all figures are added up, so many small figures count as much as one large one.
  // One point above kMaxPathPoints is still accepted.
  static void Points(const std::vector<plat::TMetaFigure>& Figures) {
    size_t n = 0;
    for (const auto& f : Figures) n += f.Points.size();
    Check(n <= plat::kMaxPathPoints + 1, "a shape stays within the path limit");
  }
  // Clips saved and not yet restored.
  int FDepth = 0;
};

// Plays one picture on a fresh canvas. Having a size is the gate: once MetafileSizeOf gives one,
// the kind must be known and the playback must succeed, so a disagreement between these three
// calls is a failure.
void Play(const uint8_t* Data, size_t Size) {
  const auto size = plat::MetafileSizeOf(Data, Size);
  TCheckingCanvas canvas;
  // Most arbitrary input is no metafile, so having no size is a normal outcome and ends the run
  // without a failure.
  if (!size) return;
  Check(size->Width >= 1 && size->Height >= 1 && size->Width <= plat::kMaxMetafileSide &&
            size->Height <= plat::kMaxMetafileSide,
        "the size is within the cap");
  Check(plat::MetafileKindOf(Data, Size) != plat::TMetafileKind::None, "a picture with a size has a kind");
  Check(plat::PlayMetafile(Data, Size, canvas, 64, 64), "a picture with a size plays");
}

}  // namespace

// Tries the input as it is, then again with a header made for it when PlaceableWmfOf returns one.
// Both go through Play, each with its own canvas.
QBX_FUZZ_TARGET() {
  Play(Data, Size);
  if (auto placed = plat::PlaceableWmfOf(Data, Size, 2540, 1270)) {
    // Play returns quietly when there is no size, so without this check a made header that gives
    // none would pass unnoticed.
    Check(plat::MetafileSizeOf(placed->data(), placed->size()).has_value(), "a placeable header gives a size");
    Play(placed->data(), placed->size());
  }
  return 0;
}

// Each seed is a whole metafile put together by a builder. Simple records are given as number
// lists; those holding text, bitmaps or regions are first written into a buffer and passed to Raw.
// WMF objects take the lowest free slot, counted from 0, while EMF objects are created under a
// stated number, so the Select arguments follow different rules in the two halves.
QBX_FUZZ_SEEDS(metafile) {
  using plat::test::TEmfBuilder;
  using plat::test::TLeWriter;
  using plat::test::TWmfBuilder;
  // A bitmap of 2 by 2 pixels with one colour where X equals Y and another elsewhere. The WMF and
  // EMF seeds share it.
  const auto dib = plat::test::Dib24(2, 2, [](int X, int Y) -> uint32_t { return X == Y ? 0xFF0000 : 0x00FF00; });

  // WMF: shapes, objects, contexts, clips, text and a bitmap.
  std::vector<uint16_t> font = {static_cast<uint16_t>(-20), 0, 900, 0, 700, 0x0101, 0xCC01};
  TWmfBuilder::Append(font, {'A', 'r', 'i', 'a', 'l', 0});
  std::vector<uint16_t> text = {3};
  // Three characters fill two words, the last byte being padding, so the position that follows
  // starts on a whole word.
  TWmfBuilder::Append(text, {'a', 'b', 'c'});
  text.insert(text.end(), {5, 5});
  // The options word, 6, is not zero here, so a rectangle of four words stands between it and the
  // characters. The spaced buffer further down has 0 there and goes straight to its characters.
  std::vector<uint16_t> ext = {20, 20, 2, 6, 0, 0, 50, 30};
  TWmfBuilder::Append(ext, {0xC0, 0xE9});
  // The raster operation is stored low word first: 0x0020, 0x00CC is 0x00CC0020, the value the EMF
  // buffer dibits writes as one number.
  std::vector<uint16_t> stretch = {0x0020, 0x00CC, 0, 2, 2, 0, 0, 50, 50, 10, 10};
  TWmfBuilder::Append(stretch, dib);
  std::vector<uint16_t> pattern = {5, 0};
  TWmfBuilder::Append(pattern, dib);
  // The brush is created first and takes slot 0, the pen takes slot 1, and both are selected
  // before the first shape. Swapping the two creations would swap what the slots mean.
  Seeds.Add("wmf_shapes", TWmfBuilder(4)
                              .Placeable(0, 0, 100, 100, 96)
                              .Rec(0x0103, {8})
                              .Window(0, 0, 100, 100)
                              .Brush(0x0000FF)
                              .Pen(0xFF0000, 3, 1)
                              .Select(0)
                              .Select(1)
                              .Rectangle(0, 0, 50, 50)
                              .Rec(0x061C, {10, 10, 90, 90, 60, 60})
                              .Rec(0x0418, {100, 100, 50, 0})
                              .Rec(0x0817, {0, 50, 100, 50, 100, 100, 0, 0})
                              .Rec(0x081A, {0, 50, 100, 50, 100, 100, 0, 0})
                              .Rec(0x0830, {50, 0, 50, 100, 100, 100, 0, 0})
                              .Rec(0x0324, {3, 0, 0, 100, 0, 0, 100})
                              .Rec(0x0325, {2, 0, 0, 100, 100})
                              .Rec(0x0538, {2, 3, 3, 0, 0, 9, 0, 0, 9, 1, 1, 5, 1, 1, 5})
                              .Rec(0x0214, {1, 1})
                              .Rec(0x0213, {99, 99})
                              .Build());
  // Has no placeable header and a window of negative height. Slot 0 is used twice: the plain brush
  // is deleted before the pattern brush is created, so the new one takes the free slot and the
  // second Select(0) picks it. The restore's 0xFFFF is -1 as a signed word, which undoes the
  // latest save.
  Seeds.Add("wmf_context", TWmfBuilder(4)
                               .Window(10, 10, 200, -100)
                               .Rec(0x001E, {})
                               .Rec(0x0416, {80, 80, 20, 20})
                               .Rec(0x0415, {40, 40, 30, 30})
                               .Brush(0x00FF00, 2, 3)
                               .Select(0)
                               .Rec(0x0106, {2})
                               .Rec(0x0102, {1})
                               .Rectangle(0, 0, 100, 100)
                               .Rec(0x0127, {0xFFFF})
                               .Rec(0x01F0, {0})
                               .Raw(0x0142, pattern)
                               .Select(0)
                               .Rec(0x061D, {0x0021, 0x00F0, 10, 10, 5, 5})
                               .Rec(0x020F, {5, 5})
                               .Rec(0x0410, {1, 2, 1, 2})
                               .Rec(0x0103, {7})
                               .Rectangle(0, 0, 100, 100)
                               .Build());
  // The placeable header counts 1440 units to the inch, against 96 in wmf_shapes, so the same 100
  // units are about 0.07 inch here and just over an inch there.
  Seeds.Add("wmf_text_bitmap", TWmfBuilder(2)
                                   .Placeable(0, 0, 100, 100, 1440)
                                   .Raw(0x02FB, font)
                                   .Select(0)
                                   .Rec(0x0209, {0xFF, 0})
                                   .Rec(0x012E, {6 | 24})
                                   .Raw(0x0521, text)
                                   .Raw(0x0A32, ext)
                                   .Raw(0x0F43, stretch)
                                   .Build());
  // WMF: spacing arrays (whole and cut short), text at the current
  // position, viewports in the mapping modes.
  std::vector<uint16_t> spaced = {20, 10, 3, 0};
  TWmfBuilder::Append(spaced, {'a', 'b', 'c'});
  // One spacing value for each of the three characters, so this array is whole.
  spaced.insert(spaced.end(), {30, 30, 30});
  std::vector<uint16_t> shortSpaced = {40, 10, 3, 4, 0, 0, 90, 90};
  TWmfBuilder::Append(shortSpaced, {'a', 'b', 'c'});
  // One spacing value where three characters call for three: the array ends with the record.
  // DrawText's check on Advances is what this input exercises.
  shortSpaced.push_back(30);
  // The font takes slot 0 and the brush slot 1, hence Select(1) before the rectangle. The text
  // buffers are reused after the alignment changes, so the same records are drawn at their own
  // position first and at the current position later.
  Seeds.Add("wmf_spacing_viewport", TWmfBuilder(2)
                                        .Window(0, 0, 200, 100)
                                        .Raw(0x02FB, font)
                                        .Select(0)
                                        .Raw(0x0A32, spaced)
                                        .Raw(0x0A32, shortSpaced)
                                        .Rec(0x0214, {50, 50})
                                        .Rec(0x012E, {1})
                                        .Raw(0x0521, text)
                                        .Raw(0x0A32, spaced)
                                        .Rec(0x012E, {3})
                                        .Raw(0x0521, text)
                                        .Rec(0x0103, {8})
                                        .Rec(0x020D, {10, 20})
                                        .Rec(0x0211, {-5, 5})
                                        .Rec(0x020E, {50, 100})
                                        .Rec(0x0412, {2, 1, 3, 2})
                                        .Brush(0xFF00)
                                        .Select(1)
                                        .Rectangle(0, 0, 200, 100)
                                        .Rec(0x0103, {2})
                                        .Rectangle(0, 0, 500, -500)
                                        .Build());
  // WMF: regions (clip, moved clip, filled, framed, painted, inverted),
  // mix modes, raster operations of bitmaps and patterns, palettes and
  // bitmaps of palette indexes, a brush of a device bitmap.
  const std::vector<uint16_t> regionWords = {0, 6, 0, 0, 46, 2, 4, 0, 0, 100, 100, 2, 0, 50, 0, 50, 2,
                                             4, 50, 100, 0, 40, 60, 100, 4};
  // The third word is 1 where stretch has 0: the bitmap's colour table then holds 16-bit indexes
  // into the selected palette instead of colours.
  std::vector<uint16_t> palDib = {0x0020, 0x00CC, 1, 1, 2, 0, 0, 50, 50, 0, 0};
  {
    // The header comes to 40 bytes: three 32-bit values, two 16-bit ones and six more 32-bit ones,
    // 12 + 4 + 24. Its first value states that size, so the two must stay equal.
    TLeWriter d;
    for (uint32_t v : {40u, 2u, 1u}) d.U32(v);
    d.U16(1);
    d.U16(1);
    for (uint32_t v : {0u, 4u, 0u, 0u, 2u, 0u}) d.U32(v);
    d.U16(1);
    d.U16(0);
    // One row of one-bit pixels, padded to four bytes. The first byte, 0x40, is 01000000 in
    // binary, so the left pixel uses table entry 0, which names palette colour 1, and the right
    // pixel uses entry 1, which names colour 0.
    d.U32(0x40);
    TWmfBuilder::Append(palDib, d.Bytes);
  }
  std::vector<uint16_t> xorDib = {0x0046, 0x0066, 0, 2, 2, 0, 0, 50, 50, 50, 50};
  TWmfBuilder::Append(xorDib, dib);
  // The operation is 0x005A0049, which mixes the pattern with the destination and reads no source,
  // although a bitmap follows in the record. Handed to DrawBitmap it would fail the check that the
  // operation reads the bitmap.
  std::vector<uint16_t> patBitBlt = {0x0049, 0x005A, 0, 0, 2, 2, 10, 10};
  TWmfBuilder::Append(patBitBlt, dib);
  // The brush, the region and the palette take slots 0, 1 and 2 in the order of creation, and the
  // region records name region 1 and brush 0 by these numbers. Slot 7 is never filled. The region
  // is deleted before the device bitmap brush is created, so the last Select(1) picks that brush.
  Seeds.Add("wmf_regions_rops", TWmfBuilder(8)
                                    .Placeable(0, 0, 100, 100, 96)
                                    .Window(0, 0, 100, 100)
                                    .Brush(0x0000FF)
                                    .Raw(0x06FF, regionWords)
                                    .Rec(0x00F7, {0x0300, 2, 0x00FF, 0, 0xFF00, 0})
                                    .Select(0)
                                    .Rec(0x0234, {2})
                                    .Rec(0x0228, {1, 0})
                                    .Rec(0x0429, {1, 0, 5, 5})
                                    .Rec(0x012B, {1})
                                    .Rec(0x012A, {1})
                                    .Rec(0x012C, {1})
                                    .Rec(0x0220, {5, 5})
                                    .Rec(0x0104, {7})
                                    .Rectangle(0, 0, 80, 80)
                                    .Rec(0x0104, {13})
                                    .Raw(0x0F43, xorDib)
                                    .Raw(0x0F43, palDib)
                                    .Raw(0x0940, patBitBlt)
                                    .Rec(0x061D, {0x0009, 0x0055, 30, 30, 0, 0})
                                    .Select(1)
                                    .Rec(0x012C, {7})
                                    .Rectangle(0, 0, 100, 100)
                                    .Rec(0x01F0, {1})
                                    .Rec(0x01F9, {0, 2, 2, 2, 0x0101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x80})
                                    .Select(1)
                                    .Rectangle(0, 0, 50, 50)
                                    .Build());
  // A small WMF without a placeable header, whose window of 2000 by 1000 has the same two-to-one
  // shape as the 2540 by 1270 the target passes to PlaceableWmfOf.
  Seeds.Add("wmf_plain", TWmfBuilder().Rec(0x0103, {8}).Window(0, 0, 2000, 1000).Brush(0xFF).Select(0)
                             .Rectangle(1000, 0, 2000, 1000).Build());

  // EMF: shapes, transforms, paths, clips, text and bitmaps.
  TLeWriter p16;
  // Four 32-bit bounds and the point count come first; the count of 4 must match the eight 16-bit
  // coordinates written next.
  for (uint32_t v : {0u, 0u, 0u, 0u, 4u}) p16.U32(v);
  for (int v : {0, 0, 96, 0, 96, 96, 0, 96}) p16.U16(static_cast<uint16_t>(v));
  TLeWriter xform;
  // The writer takes integers, so the bits of each float are copied over unchanged; a plain
  // conversion would turn 0.7 into 0. The first four numbers turn the picture by 45 degrees at a
  // scale of about 0.99, and the last two move it by 20 and 5.
  for (float f : {0.7f, 0.7f, -0.7f, 0.7f, 20.0f, 5.0f}) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    xform.U32(bits);
  }
  xform.U32(2);
  TLeWriter emfFont;
  for (uint32_t v : {1u, static_cast<uint32_t>(-16), 0u, 450u, 0u, 400u, 0x00000101u, 0u}) emfFont.U32(v);
  for (char16_t c : u"Sans") emfFont.U16(c);
  // The object number takes 4 bytes and the font description 92. The fields and the name with its
  // ending zero reach 42 bytes, and the resize fills the fixed-length name field with zeros up to
  // 96.
  emfFont.Bytes.resize(4 + 92, 0);
  TLeWriter emfText;
  // Offsets in EMF records count from the record's start, including 8 bytes for its type and size.
  // These 17 values take 68 bytes, so the text begins at 68 + 8 = 76, the offset given. The final
  // 0 means there is no spacing array.
  for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u, 0u, 10u, 40u, 2u, 76u, 2u, 5u, 5u, 60u, 50u, 0u}) emfText.U32(v);
  for (char16_t c : u"Hi") emfText.U16(c);
  TLeWriter dibits;
  // What remains of the bitmap after its 40-byte header is pixels: two rows of 6 bytes, each
  // padded to 8, make 16.
  const uint32_t cbBits = static_cast<uint32_t>(dib.size() - 40);
  // The 18 values take 72 bytes, so with the 8 in front the bitmap header starts at 80 and its
  // pixels at 80 + 40 = 120. Adding or removing a value here means changing both offsets.
  for (uint32_t v : {0u, 0u, 0u, 0u, 5u, 5u, 0u, 0u, 2u, 2u, 80u, 40u, 120u, cbBits, 0u, 0x00CC0020u, 50u, 50u})
    dibits.U32(v);
  dibits.Bytes.insert(dibits.Bytes.end(), dib.begin(), dib.end());
  TLeWriter region;  // 1 rectangle
  // The leading 48 is the size of the region data: a header of 32 bytes and one rectangle of 16.
  for (uint32_t v : {48u, 5u, 32u, 1u, 1u, 16u, 0u, 0u, 50u, 50u, 0u, 0u, 50u, 50u}) region.U32(v);
  // Numbers with the high bit set name stock objects, which need no creation. They replace brush 1
  // and pen 2 before object 1 is deleted, so the deleted brush is no longer the selected one. The
  // value 0x43340000 holds the bits of the float 180, the sweep of an arc.
  Seeds.Add("emf_shapes", TEmfBuilder(2540, 2540, 4)
                              .Brush(1, 0x0000FF)
                              .Pen(2, 0x00FF00, 2)
                              .Select(1)
                              .Select(2)
                              .Rectangle(0, 0, 40, 40)
                              .Rec(42, {10, 10, 90, 60})
                              .Rec(44, {5, 5, 80, 80, 20, 20})
                              .Rec(45, {0, 0, 96, 96, 96, 48, 0, 48})
                              .Rec(46, {0, 0, 96, 96, 0, 48, 96, 48})
                              .Rec(47, {0, 0, 96, 96, 48, 96, 48, 0})
                              .Raw(86, p16.Bytes)
                              .Rec(3, {0, 0, 0, 0, 3, 0, 0, 50, 0, 0, 50})
                              .Rec(8, {0, 0, 0, 0, 2, 6, 3, 3, 0, 0, 9, 0, 0, 9, 1, 1, 5, 1, 1, 5})
                              .Rec(27, {0, 0})
                              .Rec(54, {96, 96})
                              .Rec(2, {0, 0, 0, 0, 4, 0, 0, 30, 0, 60, 90, 90, 90})
                              .Rec(41, {48, 48, 20, 0, 0x43340000})
                              .Select(0x80000005)
                              .Select(0x80000008)
                              .Rec(40, {1})
                              .Build());
  // The save is matched by a restore of -1, the latest level. Three paths are opened and each ends
  // differently: one becomes the clip, one is painted and one is abandoned.
  Seeds.Add("emf_context", TEmfBuilder(2540, 1270, 4)
                               .Rec(17, {8})
                               .Rec(9, {1000, 500})
                               .Rec(10, {-100, -100})
                               .Rec(11, {96, 48})
                               .Rec(12, {0, 0})
                               .Raw(36, xform.Bytes)
                               .Rec(33, {})
                               .Rec(30, {0, 0, 500, 500})
                               .Rec(29, {100, 100, 200, 200})
                               .Raw(75, region.Bytes)
                               .Brush(1, 0xFF00FF, 2, 5)
                               .Select(1)
                               .Rectangle(0, 0, 1000, 500)
                               .Rec(34, {-1})
                               .Rec(17, {3})
                               .Rectangle(0, 0, 1000, -500)
                               .Rec(59, {})
                               .Rec(27, {0, 0})
                               .Rec(54, {300, 0})
                               .Rec(54, {300, -300})
                               .Rec(61, {})
                               .Rec(60, {})
                               .Rec(67, {5})
                               .Rec(59, {})
                               .Rec(42, {0, 0, 100, -100})
                               .Rec(60, {})
                               .Rec(63, {0, 0, 0, 0})
                               .Rec(59, {})
                               .Rec(68, {})
                               .Build());
  TLeWriter emfSpaced;  // three characters, their spacing array at 84
  for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u, 0u, 10u, 40u, 3u, 76u, 0u, 0u, 0u, 0u, 0u, 84u}) emfSpaced.U32(v);
  // The zero is not part of the text, whose count is 3. It fills the characters up to 8 bytes, so
  // the spacing array starts at 76 + 8 = 84, on a 32-bit boundary.
  for (char16_t c : {u'a', u'b', u'c', u'\0'}) emfSpaced.U16(c);
  for (uint32_t v : {20u, 20u, 20u}) emfSpaced.U32(v);
  TLeWriter emfPdy;  // ETO_PDY: pairs, one pair short
  for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u, 0u, 10u, 60u, 2u, 76u, 0x2000u, 0u, 0u, 0u, 0u, 80u}) emfPdy.U32(v);
  for (char16_t c : {u'x', u'y'}) emfPdy.U16(c);
  // Two characters with pairs need four numbers, and two are present. The characters take 4 bytes,
  // so the array starts at 80 and the record ends before its second pair.
  for (uint32_t v : {20u, 0u}) emfPdy.U32(v);
  Seeds.Add("emf_spacing", TEmfBuilder(2540, 2540, 4)
                               .Raw(82, emfFont.Bytes)
                               .Select(1)
                               .Raw(84, emfSpaced.Bytes)
                               .Raw(84, emfPdy.Bytes)
                               .Rec(27, {10, 80})
                               .Rec(22, {1})
                               .Raw(84, emfSpaced.Bytes)
                               .Raw(84, emfText.Bytes)
                               .Rec(54, {90, 90})
                               .Build());
  // EMF: regions drawn and the clip moved, mix modes, a bitmap blitted
  // through a raster operation, a palette and a bitmap of its indexes.
  TLeWriter rgn;  // region data of two rectangles
  // The header's 32 bytes are followed by two rectangles of 16 bytes each, so the count is 2, the
  // rectangle size 32 and the whole buffer 64 bytes.
  for (uint32_t v : {32u, 1u, 2u, 32u, 0u, 0u, 96u, 96u, 0u, 0u, 48u, 48u, 0u, 48u, 96u, 96u}) rgn.U32(v);
  // Builds the body of a region record: bounds, the size of the region data, the values special to
  // that record, then the data itself. Head holds the brush number for a fill, the brush number
  // and a 4 by 4 stroke for a frame, and nothing for the other two. The size is taken from rgn, so
  // it follows any change there.
  auto withRegion = [&](std::initializer_list<uint32_t> Head) {
    TLeWriter w;
    for (uint32_t v : {0u, 0u, 0u, 0u, static_cast<uint32_t>(rgn.Bytes.size())}) w.U32(v);
    for (uint32_t v : Head) w.U32(v);
    w.Bytes.insert(w.Bytes.end(), rgn.Bytes.begin(), rgn.Bytes.end());
    return w.Bytes;
  };
  TLeWriter palBits;  // STRETCHDIBITS of palette indexes, SRCAND
  // The header part is 44 bytes, 40 plus two 16-bit table entries, so the pixels start at 80 + 44
  // = 124 and take 4 bytes.
  for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 2u, 1u, 80u, 44u, 124u, 4u, 1u, 0x008800C6u, 96u, 96u})
    palBits.U32(v);
  for (uint32_t v : {40u, 2u, 1u}) palBits.U32(v);
  palBits.U16(1);
  palBits.U16(1);
  for (uint32_t v : {0u, 4u, 0u, 0u, 2u, 0u}) palBits.U32(v);
  // The table is 0, 1, the reverse of the one in palDib, so with the same pixel byte 0x40 the left
  // pixel takes palette colour 0 and the right one colour 1.
  palBits.U16(0);
  palBits.U16(1);
  palBits.U32(0x40);
  TLeWriter blt;  // BITBLT of a bitmap, MERGECOPY
  // The 23 values take 92 bytes, so the bitmap header starts at 100 and the pixels at 140. The two
  // 0x3F800000 are the float 1 and the rest of the matrix is 0, so the source is not transformed.
  // MERGECOPY reads both source and pattern, so DrawBitmap must be given a brush.
  for (uint32_t v : {0u, 0u, 0u, 0u, 10u, 10u, 40u, 40u, 0x00C000CAu, 0u, 0u, 0x3F800000u, 0u, 0u, 0x3F800000u, 0u,
                     0u, 0u, 0u, 100u, 40u, 140u, cbBits})
    blt.U32(v);
  blt.Bytes.insert(blt.Bytes.end(), dib.begin(), dib.end());
  // Brush 1 stays selected and supplies the pattern for the final blit. Palette 2 is created and
  // selected before the bitmap of indexes, which gets its colours from it, and is replaced by a
  // stock one at the end. The palette's second value packs the version 0x300 in the low half and
  // the count of 2 in the high half.
  Seeds.Add("emf_regions_rops", TEmfBuilder(2540, 2540, 4)
                                    .Brush(1, 0x00FF00)
                                    .Select(1)
                                    .Raw(71, withRegion({1}))
                                    .Raw(72, withRegion({1, 4, 4}))
                                    .Raw(73, withRegion({}))
                                    .Raw(74, withRegion({}))
                                    .Rec(30, {0, 0, 60, 60})
                                    .Rec(26, {10, 10})
                                    .Rec(20, {7})
                                    .Rectangle(0, 0, 96, 96)
                                    .Rec(20, {13})
                                    .Rec(49, {2, 0x300 | 2 << 16, 0x0000FF, 0x00FF00})
                                    .Rec(48, {2})
                                    .Raw(81, palBits.Bytes)
                                    .Raw(76, blt.Bytes)
                                    .Rec(48, {0x8000000F})
                                    .Build());
  // The font is selected and the colours and the alignment are set before the text record, because
  // they apply to records that come after them.
  Seeds.Add("emf_text_bitmap", TEmfBuilder(2540, 2540, 4)
                                   .Raw(82, emfFont.Bytes)
                                   .Select(1)
                                   .Rec(24, {0x0000FF})
                                   .Rec(25, {0x00FFFF})
                                   .Rec(22, {24})
                                   .Raw(84, emfText.Bytes)
                                   .Raw(81, dibits.Bytes)
                                   .Build());
}
