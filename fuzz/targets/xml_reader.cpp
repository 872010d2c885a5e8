// Fuzz target: a note document read from arbitrary XML. A read either fails
// with the reader's own error or gives a document that the note stream
// writes without error and reads back the same; the picture loader is only
// ever asked for plain file names.
//
// Input layout: the XML text, as it is. Pictures whose names start with "p"
// exist (three bytes each); every other name is missing.
#include "FuzzTarget.h"
#include "app/editing/NoteStream.h"
#include "app/editing/XmlReader.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

QBX_FUZZ_TARGET() {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  auto load = [](const std::string& Name) -> std::optional<std::vector<uint8_t>> {
    Check(qbx::IsPlainPictureName(Name), "the loader is asked for a plain file name");
    if (Name[0] != 'p') return std::nullopt;
    return std::vector<uint8_t>{1, 2, 3};
  };
  qbx::TNoteDocument doc;
  try {
    doc = qbx::ReadXml(text, load);
  } catch (const qbx::EXmlReadError&) {
    return 0;
  }
  Check(!doc.Blocks.empty(), "a document has a block");
  Bytes stream;
  try {
    stream = qbx::WriteNoteStream(doc);
  } catch (const qbx::ENoteStreamError& E) {
    qbxfuzz::Fail(E.what());  // a document that was read cannot be written
  }
  Check(qbx::ReadNoteStream(stream, qbx::TEditorDefaults{}) == doc, "a read document goes through the stream");
  return 0;
}

QBX_FUZZ_SEEDS(xml_reader) {
  auto seed = [&](std::string_view Name, std::string_view Xml) { Seeds.Add(Name, Bytes(Xml.begin(), Xml.end())); };
  const std::string styles =
      "<styles>\n<textstyle no=\"0\" fontname=\"Tahoma\" size=\"10\" bold=\"0\" italic=\"0\" underline=\"0\" "
      "strikeout=\"0\" overline=\"0\" color=\"#000000\" bgcolor=\"none\" vshift=\"normal\" jump=\"0\"/>\n"
      "<textstyle no=\"1\" fontname=\"DejaVu Sans\" size=\"24\" bold=\"1\" italic=\"1\" underline=\"1\" "
      "strikeout=\"1\" overline=\"1\" color=\"#ff0000\" bgcolor=\"#ffff00\" vshift=\"superscript\" jump=\"1\"/>\n"
      "<parastyle no=\"0\" align=\"left\" leftindent=\"0\" rightindent=\"0\" firstindent=\"0\" spacebefore=\"0\" "
      "spaceafter=\"0\" linespacing=\"100\" bgcolor=\"none\"/>\n"
      "<parastyle no=\"1\" align=\"justify\" leftindent=\"20\" rightindent=\"5\" firstindent=\"-10\" "
      "spacebefore=\"4\" spaceafter=\"6\" linespacing=\"150\" bgcolor=\"#102030\"/>\n"
      "<liststyle no=\"0\" kind=\"decimal\" level=\"1\" startfrom=\"1\" prefix=\"\" suffix=\".\"/>\n"
      "<liststyle no=\"1\" kind=\"upper-roman\" level=\"2\" startfrom=\"3\" prefix=\"(\" suffix=\")\"/>\n"
      "</styles>\n";
  auto note = [&](const std::string& Background, const std::string& Document) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rvxml>\n" + styles + Background + "<document>\n" + Document +
           "</document>\n</rvxml>\n";
  };
  const std::string plainBackground =
      "<background color=\"none\" style=\"none\" left=\"3\" top=\"3\" right=\"3\" bottom=\"3\"/>\n";
  seed("empty", "");
  seed("plain", note(plainBackground, "<p style=\"0\"><t style=\"0\">text</t></p>\n"));
  {
    // Tab stops with and without leaders on the second paragraph style.
    std::string tabbed = note(plainBackground, "<p style=\"1\"><t style=\"0\">a<tab/>b</t></p>\n");
    const std::string end = "bgcolor=\"#102030\"/>";
    tabbed.replace(tabbed.find(end), end.size(),
                   "bgcolor=\"#102030\" tabs=\"12:left:dots 40:center 90:right:equals 32767:decimal:thick\"/>");
    seed("tab-leaders", tabbed);
  }
  seed("runs",
       note(plainBackground,
            "<p style=\"1\"><anchor name=\"top\"/><t style=\"0\">a<tab/>b<br/>c &amp; &lt;d&gt; &#x416;</t>"
            "<t style=\"1\" link=\"https://example.org/?a=1&amp;b=2\">link</t></p>\n"
            "<p style=\"0\" pagebreak=\"1\"><hr style=\"0\" width=\"2\" linestyle=\"dashed\" color=\"#ff0000\"/></p>\n"
            "<p style=\"0\" list=\"0\" listno=\"0\"><t style=\"0\">one</t></p>\n"
            "<p style=\"0\"></p>\n<p style=\"0\" list=\"0\" listno=\"0\"><t style=\"0\">two</t></p>\n"
            "<p style=\"0\" list=\"1\"><t style=\"0\">other</t></p>\n"));
  seed("pictures",
       note("<background color=\"#ffffff\" style=\"tiled\" image=\"p_image1.png\" left=\"1\" top=\"2\" right=\"3\" "
            "bottom=\"4\"/>\n",
            "<p style=\"0\"><img style=\"0\" src=\"p_image2.png\" width=\"30\" height=\"20\" link=\"x\"/>"
            "<img style=\"0\" src=\"p_image2.png\" width=\"0\" height=\"0\"/>"
            "<img style=\"0\" src=\"p_image3.jpg\" width=\"1\" height=\"1\"/></p>\n"));
  seed("table",
       note(plainBackground,
            "<table rows=\"2\" cols=\"2\" border=\"1\" padding=\"2\" spacing=\"0\" width=\"-100\" bgcolor=\"none\" "
            "bordercolor=\"#000000\" cellborder=\"1\" headingrows=\"1\">\n<column width=\"40\"/>\n<column width=\"0\"/>\n"
            "<cell row=\"0\" col=\"0\" rowspan=\"1\" colspan=\"2\" bgcolor=\"#00ff00\" valign=\"2\" borders=\"15\">\n"
            "<p style=\"0\"><t style=\"0\">A</t></p>\n</cell>\n"
            "<cell row=\"1\" col=\"0\" rowspan=\"1\" colspan=\"1\" bgcolor=\"none\" valign=\"0\" borders=\"5\">\n"
            "<table rows=\"1\" cols=\"1\" border=\"0\" padding=\"0\" spacing=\"0\" width=\"0\" bgcolor=\"none\" "
            "bordercolor=\"none\" cellborder=\"1\" headingrows=\"0\">\n"
            "<cell row=\"0\" col=\"0\" rowspan=\"1\" colspan=\"1\" bgcolor=\"none\" valign=\"0\" borders=\"15\">\n"
            "<p style=\"0\"><t style=\"0\">in</t></p>\n</cell>\n</table>\n</cell>\n"
            "<cell row=\"1\" col=\"1\" rowspan=\"1\" colspan=\"1\" bgcolor=\"none\" valign=\"3\" borders=\"0\">\n"
            "<p style=\"0\"></p>\n</cell>\n</table>\n<p style=\"0\"></p>\n"));
  seed("damaged",
       note(plainBackground, "<p style=\"3\"><t style=\"0\">a</t><img src=\"../x.png\"/></p><table rows=\"0\">"));
  seed("doctype", "<!DOCTYPE rvxml [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><rvxml>&b;</rvxml>");
  seed("foreign", "{\\rtf1 note}");
}
