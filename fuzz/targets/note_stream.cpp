// Fuzz target: the note document stream read from arbitrary bytes. A read
// either gives a document or raises the stream's error; a document read
// writes again without error and reads back to the same document.
//
// Input layout:
//   0   1  flags: bit 0 set: the header's body length and checksum are made
//          to match the bytes first, so that the body's own checks are reached
//   1   .. the stream
#include "FuzzTarget.h"
#include "app/editing/NoteDocumentTestUtil.h"
#include "app/editing/NoteStream.h"
#include "engine/codecs/KDRCompression.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

namespace {

void Reseal(Bytes& B) {
  if (B.size() < qbx::kNoteStreamHeaderSize) return;
  auto body = static_cast<uint32_t>(B.size() - qbx::kNoteStreamHeaderSize);
  uint32_t crc = kdr::UpdateCrc32(0, B.data() + qbx::kNoteStreamHeaderSize, body);
  for (int i = 0; i < 4; ++i) {
    B[12 + i] = static_cast<uint8_t>(body >> (8 * i));
    B[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
}

}  // namespace

QBX_FUZZ_TARGET() {
  qbxfuzz::TFuzzReader in(Data, Size);
  uint8_t flags = in.U8();
  Bytes stream = in.Rest();
  if (flags & 1) Reseal(stream);

  qbx::TNoteDocument doc;
  try {
    doc = qbx::ReadNoteStream(stream, qbx::TEditorDefaults{});
  } catch (const qbx::ENoteStreamError&) {
    return 0;
  }
  Bytes again;
  try {
    again = qbx::WriteNoteStream(doc);
  } catch (const qbx::ENoteStreamError&) {
    qbxfuzz::Fail("a document that was read cannot be written");
  }
  Check(qbx::ReadNoteStream(again, qbx::TEditorDefaults{}) == doc, "a written document reads back the same");
  return 0;
}

QBX_FUZZ_SEEDS(note_stream) {
  auto seed = [&](std::string_view Name, uint8_t Flags, const Bytes& Stream) {
    Seeds.Add(Name, qbxfuzz::TFuzzWriter().U8(Flags).Append(Stream).Result());
  };
  seed("empty", 0, {});
  seed("default", 0, qbx::WriteNoteStream(qbx::DefaultNoteDocument(qbx::TEditorDefaults{})));
  for (uint32_t s : {3u, 17u, 42u}) {
    Bytes b = qbx::WriteNoteStream(qbx::test::TDocumentMaker(s).Make());
    seed("generated-" + std::to_string(s), 1, b);
  }
  {
    // A line of every style, each in a paragraph of its own, and page breaks.
    qbx::TNoteDocument doc = qbx::DefaultNoteDocument(qbx::TEditorDefaults{});
    for (uint8_t style = 0; style <= qbx::kLastLineStyle; ++style) {
      qbx::TNoteParagraph p;
      p.PageBreakBefore = style % 2 == 0;
      qbx::TNoteItem line;
      line.Kind = qbx::TNoteItemKind::Line;
      line.Width = 1 + style;
      line.LineStyle = static_cast<qbx::TLineStyle>(style);
      line.LineColor = style == 0 ? qbx::clWindowText : 0x00102030 * style;
      p.Items.push_back(line);
      doc.Blocks.push_back(qbx::TNoteBlock{p});
    }
    seed("lines-and-breaks", 1, qbx::WriteNoteStream(doc));
  }
  qbx::TNoteDocument background = qbx::test::TDocumentMaker(5).Make();
  background.Background = qbx::TNotePicture{"PNG", {0x89, 'P', 'N', 'G', 1, 2, 3, 4}};
  background.BackgroundStyle = qbx::TBackgroundStyle::Tiled;
  seed("background", 1, qbx::WriteNoteStream(background));
  {
    // Tab stops of every kind and leader, up to the most a paragraph keeps,
    // with tabs in the text.
    qbx::TNoteDocument doc = qbx::DefaultNoteDocument(qbx::TEditorDefaults{});
    qbx::TParaStyle kinds, full;
    for (uint8_t a = 0; a <= qbx::kLastTabAlign; ++a)
      kinds.Tabs.push_back(qbx::TParaTab{40 * (a + 1), static_cast<qbx::TTabAlign>(a), static_cast<qbx::TTabLeader>(a + 1)});
    for (int32_t i = 1; i <= static_cast<int32_t>(qbx::kMaxParaTabs); ++i)
      full.Tabs.push_back(qbx::TParaTab{i * 9, qbx::TTabAlign::Right,
                                        static_cast<qbx::TTabLeader>(i % (qbx::kLastTabLeader + 1))});
    full.Tabs.back().Position = qbx::kMaxTabPosition;
    doc.Styles.ParaStyles.push_back(kinds);
    doc.Styles.ParaStyles.push_back(full);
    for (int32_t style : {1, 2}) {
      qbx::TNoteParagraph p;
      p.ParaStyleNo = style;
      qbx::TNoteItem run;
      run.Text = u"a\tb\t1.5\tc";
      p.Items.push_back(run);
      doc.Blocks.push_back(qbx::TNoteBlock{p});
    }
    seed("tab-stops", 1, qbx::WriteNoteStream(doc));
  }
  const char* html = "<html><body>note</body></html>";
  seed("foreign", 0, Bytes(html, html + 30));
}
