// Fuzz target: RTF read into a note document from arbitrary bytes. A read
// gives nothing for bytes that are not RTF, else a document that the note
// stream writes without error and reads back the same: every style, picture
// and cell the reader made is one the rest of the program can hold.
//
// Input layout: the RTF text, as it is.
#include "FuzzTarget.h"
#include "app/editing/NoteStream.h"
#include "app/editing/RtfReader.h"
#include "platform/metafile/MetafileTestUtil.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

// ReadRtf and the final ReadNoteStream run outside any try, so an exception from either escapes
// the target.
QBX_FUZZ_TARGET() {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  const std::optional<qbx::TNoteDocument> doc = qbx::ReadRtf(text, qbx::TEditorDefaults{});
  // The equality works both ways: text that IsRtf accepts must give a document even when damaged,
  // and other text must give none.
  Check(doc.has_value() == qbx::IsRtf(text), "only RTF gives a document");
  if (!doc) return 0;
  Check(!doc->Blocks.empty(), "a document has a block");
  Bytes stream;
  try {
    stream = qbx::WriteNoteStream(*doc);
  } catch (const qbx::ENoteStreamError& E) {
    // The stream's own message is passed on, so the report tells what in the document it refused.
    qbxfuzz::Fail(E.what());  // a document that was read cannot be written
  }
  // Both readers get equal defaults, so a difference can't come from the settings.
  Check(qbx::ReadNoteStream(stream, qbx::TEditorDefaults{}) == *doc, "a read document goes through the stream");
  return 0;
}

QBX_FUZZ_SEEDS(rtf_reader) {
  auto seed = [&](std::string_view Name, std::string_view Rtf) {
    Seeds.Add(Name, Bytes(Rtf.begin(), Rtf.end()));
  };
  seed("empty", "");
  seed("plain", "{\\rtf1 text\\par}");
  seed("header",
       "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fcharset204 Cyr;}"
       "{\\f2\\fcharset128 Jp;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
       "{\\stylesheet{\\s0 Normal;}}{\\info{\\title t}}{\\*\\generator g;}\\viewkind4\\uc1"
       "\\pard\\qc\\li300\\ri150\\fi-75\\sb45\\sa90\\sl360\\slmult1\\cbpat1\\f0\\fs24 a\\'e9\\f1\\'c0\\f2\\'82\\'a0"
       "\\u1046?\\uc2\\u-3913\\'3f\\'3f{\\b b}{\\i i}{\\ul u}{\\strike s}{\\sub d}{\\super p}{\\cf1\\highlight2 c}"
       "\\tab\\line\\~\\_\\emdash\\par}");
  // The field instruction comes once in a group of its own and once directly, first with an
  // outside target, then with \l and the bookmark "here".
  seed("link",
       "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/\"}}{\\fldrslt{\\ul site}}}"
       "{\\*\\bkmkstart here}{\\*\\bkmkend here}x{\\field{\\*\\fldinst HYPERLINK \\\\l \"here\"}{\\fldrslt back}}\\par}");
  // Picture data comes as hex digits or, after \bin4, as four raw bytes that must not be read as
  // RTF. The \nonshppict group repeats a picture for readers that don't know \shppict.
  seed("pictures",
       "{\\rtf1{\\pict\\pngblip\\picw1\\pich1\\picwgoal150\\pichgoal150 89504e470d0a1a0a}"
       "{\\*\\shppict{\\pict\\jpegblip\\bin4 \xFF\xD8\xFF\xD9}}{\\nonshppict{\\pict\\wmetafile8 0100}}"
       "{\\pict\\dibitmap0 280000000100000001000000010018000000000004000000000000000000000000000000000000000000ff00}"
       "\\par}");
  // \cellx gives a cell's right edge, so 1500, 3000 and 4500 make three equal columns. Row one
  // merges across, rows two and three merge down. Row two closes two cells for its three edges and
  // has a \nestcell with no nested level opened.
  seed("table",
       "{\\rtf1\\trowd\\trgaph45\\trhdr\\clbrdrt\\brdrs\\brdrw30\\clcbpat1\\cellx1500\\clmgf\\cellx3000\\clmrg\\cellx4500\n"
       "\\pard\\intbl A\\par A2\\cell\\pard\\intbl B\\cell\\pard\\intbl\\cell\\row\n"
       "\\trowd\\clvmgf\\cellx1500\\clvertalc\\cellx3000\\cellx4500\\pard\\intbl C\\cell D\\nestcell E\\cell\\row\n"
       "\\trowd\\clvmrg\\cellx1500\\cellx3000\\clvertalb\\cellx4500\\pard\\intbl\\cell F\\cell G\\cell\\row\n"
       "\\pard after\\par}");
  {
    // Writes the high four bits first, so 0xD7 becomes "d7", the order in which RTF picture data
    // is read.
    auto hex = [](const Bytes& B) {
      std::string o;
      for (uint8_t b : B) {
        o += "0123456789abcdef"[b >> 4];
        o += "0123456789abcdef"[b & 15];
      }
      return o;
    };
    const Bytes wmf = plat::test::TWmfBuilder().Rec(0x0103, {8}).Window(0, 0, 2000, 1000).Brush(0xFF).Select(0)
                          .Rectangle(1000, 0, 2000, 1000).Build();
    const Bytes emf = plat::test::TEmfBuilder(2540, 2540).Brush(1, 0xFF00).Select(1).Rectangle(0, 0, 96, 96).Build();
    // \picw and \pich count hundredths of a millimetre here, the goals twips: 5080 is two inches
    // against a goal of 1440, one inch, so the WMF shrinks to half. The EMF's 2540 and 1440 are
    // both one inch.
    seed("metafiles", "{\\rtf1{\\pict\\wmetafile8\\picw5080\\pich2540\\picwgoal1440\\pichgoal720 " + hex(wmf) +
                          "}{\\pict\\emfblip\\picw2540\\pich2540\\picwgoal1440\\pichgoal1440 " + hex(emf) + "}\\par}");
  }
  // An alignment or leader word applies to the tab position that follows it, so \tqr\tldot\tx900
  // is a right tab with dots. The second paragraph tries zero, negative, huge and out-of-order
  // positions.
  seed("tabs", "{\\rtf1\\pard\\tx300\\tqc\\tx600\\tqr\\tldot\\tx900\\tqdec\\tx1200\\tb450 a\\tab b\\tab 1.5\\par"
               "\\pard\\tx0\\tx-30\\tx99999999\\tqc\\tx150 c\\par}");
  // The last paragraph sets a leader with no position after it, leaving a pending setting that no
  // tab takes up.
  seed("tab-leaders", "{\\rtf1\\pard\\tldot\\tx300\\tlhyph\\tqr\\tx600\\tlul\\tx900\\tlth\\tqc\\tx1200\\tleq\\tx1500"
                      "\\tldot\\tb1650\\tx1800 a\\tab b\\tab c\\tab d\\tab e\\tab f\\par\\pard\\tlul\\par}");
  // Empty paragraphs with a border stand for lines. Widths go up to 99999 and one border has no
  // style, while page breaks occur inside text, in a group of their own and within a table cell.
  seed("lines",
       "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}a\\par\\pard\\brdrb\\brdrdash\\brdrw30\\brdrcf1\\par"
       "\\pard\\pagebb\\box\\brdrs\\brdrw45\\par\\pard\\brdrt\\brdrinset\\brdrw99999\\brdrb\\brdrnone\\par"
       " b\\page c\\par{\\page }\\par d\\sect\\sectd\\sbknone e\\sect\\sbkodd"
       "\\trowd\\clbrdrb\\brdrs\\brdrw15\\cellx900\\pard\\intbl\\pagebb\\brdrb\\brdrdot\\brdrw75\\page\\cell\\row"
       "\\pard f\\par}");
  // A nested row's properties come in \nesttableprops after its cells, so the cells must be held
  // until \nestrow. The level-three row has no properties at all, and \itap999 and \itap-4 try
  // depths far outside the usual range.
  seed("nested",
       "{\\rtf1\\trowd\\cellx3000\\cellx6000\\pard\\intbl\\itap1 outer\\par\\pard\\intbl\\itap2 A\\nestcell B\\nestcell"
       "\\pard\\intbl\\itap2{\\*\\nesttableprops\\trowd\\trgaph60\\cellx900\\cellx2400\\nestrow}{\\nonesttables\\par}"
       "\\pard\\intbl\\itap3 deep\\nestcell\\nestrow\\pard\\intbl\\itap2\\nestcell\\nestrow"
       "\\pard\\intbl\\itap1\\cell right\\cell\\pard\\intbl{\\trowd\\cellx3000\\cellx6000\\row}"
       "\\pard\\intbl\\itap999 x\\nestcell\\pard\\itap-4\\nestrow after\\par}");
  // Borders are given for the row (\trbrdr) and for single cells (\clbrdr), which can disagree
  // along the same edge. One border has a width but no style, and another is set to \brdrs and
  // then \brdrnil.
  seed("bordered_table",
       "{\\rtf1{\\colortbl ;\\red51\\green102\\blue153;\\red0\\green255\\blue0;}"
       "\\trowd\\trgaph45\\trleft0\\trbrdrt\\brdrs\\brdrw45\\brdrcf1\\trbrdrl\\brdrs\\brdrw45\\brdrcf1"
       "\\trbrdrb\\brdrs\\brdrw45\\brdrcf1\\trbrdrr\\brdrnone\\trbrdrh\\brdrs\\brdrw10\\trbrdrv\\brdrs\\brdrw10\n"
       "\\clbrdrt\\brdrs\\brdrw30\\brdrcf1\\clbrdrl\\brdrs\\brdrw30\\brdrcf1\\clbrdrb\\brdrs\\brdrw30\\brdrcf1"
       "\\clbrdrr\\brdrs\\brdrw30\\brdrcf1\\clmgf\\cellx1500\\clbrdrt\\brdrs\\brdrw30\\brdrcf1\\clmrg\\cellx3000"
       "\\clbrdrl\\brdrdot\\brdrw15\\brdrcf2\\clbrdrb\\brdrtbl\\clbrdrr\\brdrw60\\cellx4500\n"
       "\\pard\\intbl span\\cell\\cell\\pard\\intbl\\itap1 c\\par\\pard\\intbl\\itap2 in\\nestcell"
       "\\pard\\intbl\\itap2{\\*\\nesttableprops\\trowd\\trbrdrt\\brdrs\\brdrw15\\brdrcf2"
       "\\clbrdrb\\brdrs\\brdrw15\\brdrcf2\\cellx900\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\itap1\\cell\\row\n"
       "\\trowd\\clbrdrl\\brdrs\\brdrnil\\cellx1500\\clbrdrr\\brdrdb\\cellx3000\\cellx4500"
       "\\pard\\intbl a\\cell b\\cell c\\cell\\row\\pard after\\par}");
  // A horizontal rule comes as a shape, then as a picture carrying \picprop. The fill 10526880 is
  // 0xA0A0A0, a grey, and 255 is red because the low byte holds red. The picture's height is 60
  // twips at 50 percent, so 30. The last shape has fHorizRule 0 and carries ordinary text as its
  // result.
  seed("shape_lines",
       "{\\rtf1 a{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom30\\shplid1025"
       "{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fHorizRule}{\\sv 1}}{\\sp{\\sn fillColor}{\\sv 10526880}}"
       "{\\sp{\\sn dxHeightHR}{\\sv 45}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip 89504e47}}}{\\shptxt box\\par}}"
       "{\\shprslt{\\*\\do\\dobxcolumn\\dodhgt8193}{\\pict\\pngblip 89504e470d0a1a0a}}}b\\par"
       "{\\*\\shppict{\\pict{\\*\\picprop\\shplid1026{\\sp{\\sn fHorizRule}{\\sv 1}}{\\sp{\\sn fillColor}{\\sv 255}}}"
       "\\picscalex100\\picscaley50\\picwgoal9000\\pichgoal60\\wmetafile8 0100}}"
       "{\\nonshppict{\\pict\\wmetafile8 0100}}\\par"
       "{\\shp{\\*\\shpinst{\\sp{\\sn fHorizRule}{\\sv 0}}}{\\shprslt result\\par}}c\\par}");
  seed("damaged", "{\\rtf1 a{{{{\\b\\'4\\u99999999 {\\pict\\pngblip\\bin99 0");
  // Lacks the RTF opening, so it exercises the early return for input that gives no document.
  seed("foreign", "<html><body>note</body></html>");
}
