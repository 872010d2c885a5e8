// Tests of the compiled help writer: the internal files byte for byte with
// the export's values, the window entry as Create and the setters leave it,
// the fixed blocks, and the messages of failures, read back through the
// container reader.
#include "app/export/ChmDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/export/ChmResources.h"
#include "app/export/ChmTestUtil.h"
#include "engine/foundation/KDRTestUtil.h"
#include "platform/ChmContainer.h"
#include "platform/SysUtils.h"

namespace qbx {
namespace {

using kdr::testutil::TempDir;
using Bytes = std::vector<uint8_t>;

// Writes help files into a temporary directory and compares what comes back with fixed bytes,
// offsets and messages. A case that checks file contents fills a document inside an inner block,
// so the document is gone before the file is read into a map from stream name to bytes; Word and
// Text then decode pieces of those bytes. Cases on the window entry look at the document's fields
// without writing, and failure cases go through FailureOf, which turns an exception into a text to
// compare. The last two tests call StgErrorText and FindChmResource directly, without a document.
std::map<std::string, Bytes> ReadChm(const std::string& file) {
  std::map<std::string, Bytes> result;
  for (const auto& [name, data] : test::ReadChmFile(file)) result[name] = test::StreamBytes(data);
  return result;
}

// Reads four bytes as a little-endian number: BC 00 00 00 gives 188. Each byte is widened to
// uint32_t before its shift, because a byte promoted to int could be shifted into the sign bit.
// Nothing checks at + 3 against the size, so a caller must know that the stream is long enough.
uint32_t Word(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Built from iterators and not from a C string, so zero bytes within the data are kept and count
// towards the length.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The document as the export fills it, with a title of five letters.
void FillAsExport(TChmDocument& doc) {
  // Replaces the "Pradlix 3.0" that Create leaves. With its closing zero the text takes the 14
  // bytes expected under code 9. WndName is not set here, so Create's "Pradlix" reaches the file.
  doc.FSysHeader.Compiler = ChmText("Vorn Quillbox");
  doc.FTitle = ChmText("Notes");
  // This one call accounts for two texts in #STRINGS: "01.htm" is stored once for the topic and
  // once for the home page, at separate offsets.
  doc.SetDefaultFile(ChmText("01.htm"));
  doc.FTocFile = ChmText("index.hhc");
  doc.FIndexFile = ChmText("index.hhk");
  // The flag decides whether the window entry points at the contents file; with it off, TocOffset
  // is 0 even though FTocFile is set.
  doc.FPaneTocTab = true;
  doc.FPaneIndexTab = true;
}

// Runs f and gives back the message of a plat::Exception. A call that unexpectedly succeeds yields
// a marker text, so the comparison fails and shows why; exceptions of other types pass through to
// the test framework.
std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const plat::Exception& e) {
    return e.GetMessage();
  }
  return "<no failure>";
}

TEST(ChmDocument, InternalFilesWithTheExportsValues) {
  TempDir dir;
  const std::string file = dir / "a.chm";
  // Taken before the document exists, so it is a lower bound for the time stamp checked further
  // down.
  const auto before = std::chrono::system_clock::now();
  {
    TChmDocument doc(file, TChmOpenMode::omCreateReadWrite);
    FillAsExport(doc);
    doc.Write();
  }
  const std::map<std::string, Bytes> s = ReadChm(file);
  const Bytes& strings = s.at("#STRINGS");
  // An assertion that ends the test, as the offsets below make sense only for this exact layout.
  ASSERT_EQ(strings.size(), 49u);
  // The explicit length 49 is needed because the text starts with a zero byte and would otherwise
  // end there. The literal is split before 01.htm because "\0" followed by "01" would be read as
  // the single octal escape \001.
  EXPECT_EQ(Text(strings), std::string("\0Pradlix\0Notes\0index.hhc\0index.hhk\0" "01.htm\0" "01.htm\0", 49));

  const Bytes& win = s.at("#WINDOWS");
  ASSERT_EQ(win.size(), 196u);
  const TChmWindowsHeader h = TChmWindowsHeader::Read(win.data());
  // Offsets count bytes from the start of #STRINGS. The leading zero takes 1 and "Pradlix" with
  // its zero 8, so the title starts at 9; "Notes" with its zero takes 6, so the contents file
  // starts at 15.
  EXPECT_EQ(h.TitleOffset, 9u);
  EXPECT_EQ(h.TocOffset, 15u);
  EXPECT_EQ(h.IndexOffset, 25u);
  EXPECT_EQ(h.TopicOffset, 35u);
  EXPECT_EQ(h.HomeOffset, 42u);
  // The OR is zero only if all four offsets are, so one check covers them. Offset 0 points at the
  // leading zero byte and so stands for an empty text.
  EXPECT_EQ(h.Button1Offset | h.Button2Offset | h.Jump1Offset | h.Jump2Offset, 0u);
  EXPECT_EQ(Word(win, 0), 1u);
  // 196 bytes are a header of two words, the entry count and the entry size, followed by one entry
  // of 188 bytes. The entry then repeats its own size at byte 8, and the word at 16 is the offset
  // of the window name.
  EXPECT_EQ(Word(win, 4), 188u);
  EXPECT_EQ(Word(win, 8), 188u);
  EXPECT_EQ(Word(win, 16), 1u);

  const Bytes& sys = s.at("#SYSTEM");
  // One leading word of 4 bytes, seven entry heads of 4 bytes, and 83 bytes of data: 4 + 28 + 83 =
  // 115.
  ASSERT_EQ(sys.size(), 115u);
  EXPECT_EQ(Word(sys, 0), 2u);
  // Codes and lengths in order: 9/14, 4/28, 2/7, 3/6, 5/8, 0/10, 1/10.
  const std::pair<int, int> expected[] = {{9, 14}, {4, 28}, {2, 7}, {3, 6}, {5, 8}, {0, 10}, {1, 10}};
  // Entries start after the leading word. Each has a 16-bit code and a 16-bit length, so the next
  // one lies 4 + length further: the entry of code 9 starts at 4, that of code 4 at 4 + 4 + 14 =
  // 22.
  size_t at = 4;
  for (const auto& [code, length] : expected) {
    ASSERT_LE(at + 4, sys.size());
    EXPECT_EQ(sys[at] | sys[at + 1] << 8, code);
    EXPECT_EQ(sys[at + 2] | sys[at + 3] << 8, length);
    at += 4 + static_cast<size_t>(length);
  }
  EXPECT_EQ(at, sys.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sys.data()) + 8, 14), std::string("Vorn Quillbox\0", 14));
  // Code 4: the language in the first word, then the time stamp of the write.
  EXPECT_EQ(Word(sys, 26), 1033u);
  uint64_t stamp = 0;
  // Goes from the highest byte down to build a little-endian 64-bit number from the last 8 of the
  // entry's 28 bytes.
  for (int i = 7; i >= 0; --i) stamp = stamp << 8 | sys[26 + 20 + static_cast<size_t>(i)];
  // Converts to units of 100 ns counted from 1601: microseconds times 10, plus the distance
  // between 1601 and 1970.
  const auto since1601 = [](std::chrono::system_clock::time_point t) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count()) *
               10 + 116444736000000000ull;
  };
  // The slack of 10 units is one microsecond, which covers rounding in the conversion on either
  // side.
  EXPECT_GE(stamp + 10, since1601(before));
  EXPECT_LE(stamp, since1601(std::chrono::system_clock::now()) + 10);

  // The fixed blocks, always of the same size.
  const std::pair<const char*, size_t> blocks[] = {
      {"#IDXHDR", 4096}, {"#TOPICS", 16}, {"#URLSTR", 17}, {"#URLTBL", 12}, {"$OBJINST", 2707}};
  for (const auto& [name, size] : blocks) {
    ASSERT_TRUE(s.count(name)) << name;
    EXPECT_EQ(s.at(name).size(), size) << name;
  }
  // The five fixed blocks plus #STRINGS, #WINDOWS and #SYSTEM; a stray internal file would show up
  // here.
  EXPECT_EQ(s.size(), 8u);
  const Bytes& idx = s.at("#IDXHDR");
  EXPECT_EQ(Text(Bytes(idx.begin(), idx.begin() + 4)), "T#SM");
  EXPECT_EQ(Word(idx, 4), 0x013F24B8u);
  // After the 4-byte mark come seven words and then eight words of 0xFFFFFFFF, 4 + 28 + 32 = 64
  // bytes, so this is the first word behind them.
  EXPECT_EQ(Word(idx, 64), 0u);
  EXPECT_EQ(Word(idx, 68), 1u);
  EXPECT_EQ(Word(s.at("#TOPICS"), 0), 4096u);
  EXPECT_EQ(Word(s.at("#TOPICS"), 4), 84u);
  EXPECT_EQ(Word(s.at("#URLTBL"), 0), 0x55A80A13u);
  const Bytes& obj = s.at("$OBJINST");
  // The number of bytes that follow the first four words: 2707 - 16.
  EXPECT_EQ(Word(obj, 12), 2691u);
  EXPECT_EQ(Word(obj, 16), 0x4662DAAFu);
  EXPECT_EQ(Word(obj, 40), 1252u);
  EXPECT_EQ(Word(obj, 44), 1033u);
  EXPECT_EQ(Word(obj, 60), 0xA0Fu);
}

TEST(ChmDocument, CreatePreparesTheWindowEntry) {
  TempDir dir;
  TChmDocument doc(dir / "a.chm", TChmOpenMode::omCreateWrite);
  const TChmWindowsHeader& h = doc.FWinHeader;
  // Differs from the template's 0x53E: Create overwrites the display fields, while the text
  // offsets stay as the template has them.
  EXPECT_EQ(h.ValidOptions, 0x277Eu);
  EXPECT_EQ(h.Props, 0x120u);
  EXPECT_EQ(h.Left, 1u);
  EXPECT_EQ(h.Top, 1u);
  EXPECT_EQ(h.Width, 400u);
  EXPECT_EQ(h.Height, 300u);
  EXPECT_EQ(h.ShowState, 1u);
  EXPECT_EQ(h.Style | h.ExStyle | h.Buttons | h.DefaultTab | h.TabPos | h.PaneClosed, 0u);
  EXPECT_EQ(h.PaneWidth, 238u);
  EXPECT_EQ(h.TocOffset, 39u);  // the template's until Write
  EXPECT_EQ(doc.FSysHeader.LangID, 1033);
  EXPECT_EQ(plat::AnsiToUtf8(doc.FSysHeader.Compiler), "Pradlix 3.0");
  EXPECT_EQ(plat::AnsiToUtf8(doc.FSysHeader.WndName), "Pradlix");
  EXPECT_TRUE(doc.FTitle.empty());
  EXPECT_FALSE(doc.FPaneTocTab);
}

TEST(ChmDocument, SettersChangeTheWindowEntry) {
  TempDir dir;
  TChmDocument doc(dir / "a.chm", TChmOpenMode::omCreateReadWrite);
  struct TCase {
    void (TChmDocument::*Setter)(bool);
    uint32_t Bit;
    bool SetWhen;
  };
  // SetWhen is false where the bit means the opposite of the setter's argument: SetToolbar(true)
  // must clear 0x8000, and SetToolbar(false) must set it.
  const TCase cases[] = {
      {&TChmDocument::SetMenu, 0x10000, true},           {&TChmDocument::SetToolbar, 0x8000, false},
      {&TChmDocument::SetToolbarCaptions, 0x40, false}, {&TChmDocument::SetPaneFavTab, 0x1000, true},
      {&TChmDocument::SetOnTop, 0x2, true},              {&TChmDocument::SetRemember, 0x40000, true},
  };
  for (const TCase& c : cases) {
    for (bool v : {true, false}) {
      // Taken before the call, so that the last check shows the setter leaves the other bits of
      // Props alone.
      const uint32_t others = doc.FWinHeader.Props & ~c.Bit;
      (doc.*c.Setter)(v);
      EXPECT_EQ((doc.FWinHeader.Props & c.Bit) != 0, v == c.SetWhen) << std::hex << c.Bit << " " << v;
      EXPECT_EQ(doc.FWinHeader.Props & ~c.Bit, others);
    }
  }
  doc.SetMaximized(true);
  EXPECT_EQ(doc.FWinHeader.ShowState, 3u);
  doc.SetMaximized(false);
  EXPECT_EQ(doc.FWinHeader.ShowState, 1u);
  doc.SetBorder(true);
  EXPECT_EQ(doc.FWinHeader.ExStyle, 0x200u);
  doc.SetBorder(false);
  EXPECT_EQ(doc.FWinHeader.ExStyle, 0u);

  doc.SetButtons(TChmButtons());
  EXPECT_EQ(doc.FWinHeader.Buttons, 0u);
  doc.SetButtons(TChmButtons().Include(TChmButton::cbPrint).Include(TChmButton::cbOptions));
  // The enum's order is not the bit order of the window entry; these two members map to bits 12
  // and 13.
  EXPECT_EQ(doc.FWinHeader.Buttons, 0x3000u);
  TChmButtons all;
  for (int b = 0; b <= static_cast<int>(TChmButton::cbJump2); ++b) all.Include(static_cast<TChmButton>(b));
  doc.SetButtons(all);
  // Eleven bits for eleven members: 1 to 6, 12, 13, and 18 to 20.
  EXPECT_EQ(doc.FWinHeader.Buttons, 0x1C307Eu);
  EXPECT_EQ(doc.GetButtons(), all);
  // Members past the eleven are not buttons.
  TChmButtons stray;
  // Bits 11 to 15, just above the last member, cbJump2 at 10.
  stray.Bits = 0xF800;
  doc.SetButtons(stray);
  EXPECT_EQ(doc.FWinHeader.Buttons, 0u);
}

TEST(ChmDocument, EmptyBlankAndPathTexts) {
  TempDir dir;
  struct TCase {
    const char* Title;
    const char* WndName;
    const char* Toc;
    bool TocTab;
  };
  const TCase cases[] = {
      {"", "Pradlix", "index.hhc", true},
      {"   ", "Pradlix", "index.hhc", true},
      {"Notes", "", "pages\\a.hhc", true},
      {"Notes", "Pradlix", "index.hhc", false},
  };
  for (const TCase& c : cases) {
    // The same name serves every case, so creating a file must replace the one before.
    const std::string file = dir / "t.chm";
    {
      TChmDocument doc(file, TChmOpenMode::omCreateReadWrite);
      doc.FTitle = ChmText(c.Title);
      doc.FSysHeader.WndName = ChmText(c.WndName);
      doc.FTocFile = ChmText(c.Toc);
      doc.FPaneTocTab = c.TocTab;
      doc.Write();
    }
    const std::map<std::string, Bytes> s = ReadChm(file);
    const Bytes& strings = s.at("#STRINGS");
    const TChmWindowsHeader h = TChmWindowsHeader::Read(s.at("#WINDOWS").data());
    const Bytes& sys = s.at("#SYSTEM");
    std::map<int, std::string> entries;
    // Collects the entries by code, as which ones are present depends on the case. The data keeps
    // its closing zero.
    for (size_t at = 4; at + 4 <= sys.size();) {
      const int code = sys[at] | sys[at + 1] << 8;
      const size_t length = static_cast<size_t>(sys[at + 2] | sys[at + 3] << 8);
      entries[code] = std::string(sys.begin() + static_cast<long>(at) + 4, sys.begin() + static_cast<long>(at + 4 + length));
      at += 4 + length;
    }
    const std::string title = c.Title;
    // A title of blanks alone gets no entry in #SYSTEM, although its text is still stored in
    // #STRINGS.
    EXPECT_EQ(entries.count(3), title.find_first_not_of(' ') != std::string::npos ? 1u : 0u) << title;
    if (title.empty()) {
      EXPECT_EQ(h.TitleOffset, 0u);
    }
    if (title == "   ") {
      EXPECT_EQ(Text(strings).substr(h.TitleOffset, 4), std::string("   \0", 4));
    }
    if (std::string(c.WndName).empty()) {
      // The leading zero is followed by the empty name's own zero, so the name's offset stays 1
      // while the entry of code 5 is left out.
      EXPECT_EQ(strings[0], 0);
      EXPECT_EQ(strings[1], 0);
      EXPECT_EQ(Word(s.at("#WINDOWS"), 16), 1u);
      EXPECT_EQ(entries.count(5), 0u);
    }
    const std::string toc = c.Toc == std::string("pages\\a.hhc") ? "pages/a.hhc" : c.Toc;
    // Holds with TocTab false as well: the flag affects only the window entry. The backslash of
    // the third case has become a slash.
    EXPECT_EQ(entries[0], toc + std::string(1, '\0'));
    if (c.TocTab)
      EXPECT_EQ(Text(strings).substr(h.TocOffset, toc.size() + 1), toc + std::string(1, '\0'));
    else
      EXPECT_EQ(h.TocOffset, 0u);
  }
}

TEST(ChmDocument, AddedFilesAndBuffers) {
  TempDir dir;
  const std::string file = dir / "a.chm";
  // An empty source must still give a stream, with no bytes in it.
  std::ofstream(dir / "empty.htm").close();
  std::ofstream(dir / "page.htm") << "<html>page</html>";
  {
    TChmDocument doc(file, TChmOpenMode::omCreateReadWrite);
    doc.AddFile("empty.htm", dir / "empty.htm");
    doc.AddFile("page.htm", dir / "page.htm");
    doc.AddBuf("buf", "abc", 3);
    std::istringstream in("streamed");
    // Moves the read position to show that AddStream stores the whole text and not just the rest
    // from there.
    in.seekg(4);
    doc.AddStream("stream", in);
    doc.Write();
  }
  const std::map<std::string, Bytes> s = ReadChm(file);
  EXPECT_TRUE(s.at("empty.htm").empty());
  EXPECT_EQ(Text(s.at("page.htm")), "<html>page</html>");
  EXPECT_EQ(Text(s.at("buf")), "abc");
  EXPECT_EQ(Text(s.at("stream")), "streamed");
}

TEST(ChmDocument, FailuresNameEachContext) {
  TempDir dir;
  const std::string file = dir / "a.chm";
  std::ofstream(dir / "page.htm") << "x";
  TChmDocument doc(file, TChmOpenMode::omCreateReadWrite);
  doc.AddFile("page.htm", dir / "page.htm");
  const std::string in = "\"" + file + "\\page.htm\"";
  // Each layer puts its own context in front of the message, so the outermost action comes first
  // and the storage error last.
  EXPECT_EQ(FailureOf([&] { doc.AddFile("page.htm", dir / "page.htm"); }),
            "Add file \"" + (dir / "page.htm") + "\" to " + in + ": Write stream " + in + ": Create stream " + in +
                ": The name specified for the storage object already exists");
  const std::string missing = FailureOf([&] { doc.AddFile("other.htm", dir / "missing.htm"); });
  // rfind with position 0 tests for a prefix; what follows "Cannot open file" is left open.
  EXPECT_EQ(missing.rfind("Add file \"" + (dir / "missing.htm") + "\" to \"" + file + "\\other.htm\": Cannot open file", 0),
            0u)
      << missing;
  EXPECT_EQ(FailureOf([&] { doc.AddRes("x", "CODE", "D4010"); }),
            "Add resource \"CODE\\D4010\" to \"" + file + "\\x\": Resource D4010 not found");
  // A step of Write names the internal file it was writing.
  doc.AddBuf("#SYSTEM", "", 0);
  // The stream added just before occupies the name, which makes the header step of Write fail.
  const std::string sys = "\"" + file + "\\#SYSTEM\"";
  EXPECT_EQ(FailureOf([&] { doc.Write(); }),
            "Write header to " + sys + ": Add buffer to " + sys + ": Write stream " + sys + ": Create stream " + sys +
                ": The name specified for the storage object already exists");

  EXPECT_EQ(FailureOf([&] { TChmDocument bad(dir / "no/such.chm", TChmOpenMode::omCreateWrite); }),
            "Create storage \"" + (dir / "no/such.chm") + "\": The object with the specified name does not exist");
  EXPECT_EQ(FailureOf([&] { TChmDocument bad(dir / "none.chm", TChmOpenMode::omOpenRead); }),
            "Open storage \"" + (dir / "none.chm") + "\": The object with the specified name does not exist");
  // A context is cut after 255 bytes; the message within it is not.
  const std::string longName(plat::kChmMaxNameLength, 'n');
  const std::string cut = FailureOf([&] { doc.AddBuf(longName, "a", 1); });
  // The context ends at the first ": ", so this measures only the cut part.
  EXPECT_EQ(cut.substr(0, cut.find(": ")).size(), 255u);
  EXPECT_NE(cut.find(": Not a valid name value"), std::string::npos);
}

TEST(ChmDocument, OpenModesReadOrAdd) {
  TempDir dir;
  const std::string file = dir / "a.chm";
  {
    TChmDocument doc(file, TChmOpenMode::omCreateReadWrite);
    // There is no call of Write here: an added buffer reaches the file without it.
    doc.AddBuf("one", "1", 1);
  }
  {
    TChmDocument doc(file, TChmOpenMode::omOpenRead);
    EXPECT_NE(FailureOf([&] { doc.AddBuf("two", "2", 1); }).find(": Access denied"), std::string::npos);
  }
  {
    TChmDocument doc(file, TChmOpenMode::omOpenReadWrite);
    // Succeeds only because the refused attempt above stored nothing, since a name that exists is
    // an error.
    doc.AddBuf("two", "2", 1);
  }
  const std::map<std::string, Bytes> s = ReadChm(file);
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(Text(s.at("two")), "2");
}

TEST(ChmDocument, ErrorTexts) {
  // The codes do not fit a positive int32_t, hence the casts.
  EXPECT_EQ(StgErrorText(static_cast<int32_t>(0x80030021u)),
            "Access denied because another caller has the file open and locked");
  EXPECT_EQ(StgErrorText(static_cast<int32_t>(0x800300FBu)), "The file is not a valid compiled help file");
  EXPECT_EQ(StgErrorText(static_cast<int32_t>(0x80031234u)), "Unknown error");
}

TEST(ChmDocument, ResourcesAreTheFixedBlocks) {
  Bytes b;
  ASSERT_TRUE(FindChmResource("CODE", "D4003", b));
  ASSERT_EQ(b.size(), 196u);
  const TChmWindowsHeader t = TChmWindowsHeader::Read(b.data());
  EXPECT_EQ(t.ValidOptions, 0x53Eu);
  EXPECT_EQ(t.Props, 0x2B420u);
  EXPECT_EQ(t.ExStyle, 0x24218u);
  EXPECT_EQ(t.Buttons, 0x1C387Eu);
  EXPECT_EQ(t.Jump2Offset, 76u);
  // Read and Bytes must be inverse to each other, so that no byte of the template is lost on the
  // way through the struct.
  EXPECT_EQ(t.Bytes(), b);
  // D4005 exists under "CODE", so this shows that the section is compared too.
  EXPECT_FALSE(FindChmResource("DATA", "D4005", b));
}

}  // namespace
}  // namespace qbx
