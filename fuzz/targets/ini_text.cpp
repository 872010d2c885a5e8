// Fuzz target: INI text of any bytes loaded by the program's INI engine, in the
// encoding the first byte picks. Loading never fails; lookups, writes,
// erasing and inserting on the loaded lines either work or raise a run-time
// library error; the text written back loads again into the same text, and
// a value written can be read back unchanged; every value reads as a font and
// as bytes, and bytes written read back unchanged.
//
// Input layout:
//   0   1  encoding (modulo 4: by mark / ANSI, UTF-8, UTF-16LE, UTF-16BE)
//   1   1  operation flags: bit 0 hashed lookups, bit 1 case-sensitive,
//          bit 2 no inline comments, bit 3 keep quotes, bit 4 sub-sections
//          of every level
//   2   .. the file's bytes
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "app/shell/FastIniFile.h"
#include "engine/dataset/KDRDBTestDataSet.h"

using qbx::TFastIniFile;
using qbx::TIniEncoding;
using qbxfuzz::Bytes;
using qbxfuzz::Check;

namespace {

template <class F>
void LibraryAccepts(F&& Action) {
  try {
    Action();
  } catch (const plat::Exception&) {
  }
}

}  // namespace

QBX_FUZZ_TARGET() {
  qbxfuzz::TFuzzReader in(Data, Size);
  auto encoding = static_cast<TIniEncoding>(in.U8() % 4);
  uint8_t flags = in.U8();
  std::string_view bytes(reinterpret_cast<const char*>(in.RestData()), in.RestSize());

  TFastIniFile ini("");
  ini.SetHashAll((flags & 1) != 0);
  ini.SetCaseSensitive((flags & 2) != 0);
  ini.SetInlineCommentsEnabled((flags & 4) == 0);
  ini.SetStripQuotes((flags & 8) == 0);
  ini.LoadFromBytes(bytes, encoding);

  std::vector<std::string> sections, names, values;
  ini.ReadSections(sections);
  for (size_t i = 0; i < sections.size() && i < 16; ++i) {
    ini.ReadSection(sections[i], names);
    ini.ReadSectionValues(sections[i], values);
    for (size_t k = 0; k < names.size() && k < 16; ++k) {
      (void)ini.ReadString(sections[i], names[k], "");
      (void)ini.ReadInteger(sections[i], names[k], 0);
      (void)ini.ReadInlineComment(sections[i], names[k], "");
      LibraryAccepts([&] { (void)ini.ReadRect(sections[i], names[k], {}); });
      LibraryAccepts([&] { (void)ini.ReadFixedDateTime(sections[i], names[k], 0); });
      plat::TFont font;
      ini.ReadFont(sections[i], names[k], font);
      std::vector<uint8_t> sink;
      plat::testing::TVectorStream out(sink);
      int32_t n = ini.ReadBinaryStream(sections[i], names[k], out);
      Check(n >= 0 && static_cast<size_t>(n) == sink.size(), "the bytes read are the bytes counted");
    }
  }
  std::vector<std::string> subs;
  ini.ReadSubSections(sections.empty() ? "" : sections[0], subs, (flags & 16) != 0);

  // Writing back: the text as saved loads into the same text.
  std::string saved = ini.SaveToBytes(TIniEncoding::UTF8);
  TFastIniFile again("");
  again.LoadFromBytes(saved, TIniEncoding::UTF8);
  Check(again.SaveToBytes(TIniEncoding::UTF8) == saved, "saved text loads into the same text");

  // Changes on the loaded lines.
  std::string section = sections.empty() ? "S" : sections[0];
  LibraryAccepts([&] {
    ini.WriteString(section, "fuzz", "v ; w");
    ini.InsertSection(section, "New", qbx::TInsertPosition::ipBeforeSection);
    ini.InsertComment(section, "fuzz", "c", qbx::TInsertPosition::ipAfterIdent, 0);
    ini.InlineComment(section, "fuzz", "x", 20, 2);
    if (sections.size() > 1) ini.EraseSection(sections[1], true);
    ini.ClearSection("New");
    ini.RenameSection("New", "Newer");
    ini.WriteString("Newer", "k", "value");
    Check(ini.ReadString("Newer", "k", "") == "value", "a written value reads back");
    std::vector<uint8_t> data(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64)), back;
    plat::testing::TVectorStream in(data), out(back);
    ini.WriteBinaryStream("Newer", "b", in);
    ini.ReadBinaryStream("Newer", "b", out);
    Check(back == data, "bytes written read back unchanged");
  });
  return 0;
}

QBX_FUZZ_SEEDS(ini_text) {
  auto seed = [&](const char* name, uint8_t enc, uint8_t flags, std::string_view text) {
    Bytes b{enc, flags};
    b.insert(b.end(), text.begin(), text.end());
    Seeds.Add(name, b);
  };
  seed("settings", 1, 0,
       "\xEF\xBB\xBF[Main]\r\nMainWindowSizeX=700\r\nOnlyOne=0\r\nLastDatabase=/home/u/n.vqx\r\n\r\n"
       "[Recent]\r\nFile1=a.vqx\r\n");
  seed("comments", 0, 0, "; top\r\n[A]\r\nk = v ; note\r\nq=\"a;b\"\r\n;c\r\n\r\n[B]\r\nodd\r\n=x\r\n");
  seed("duplicates-hashed", 0, 1, "[A]\nx=1\nx=2\n[A]\nx=3\n");
  seed("utf16", 2, 2, std::string_view("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0v\0", 18));
  seed("bare-breaks", 3, 12, "[A]\n\nk=1\r\r\n[B]");
  seed("fonts-and-bytes", 0, 16,
       "[A]\r\nf=Tahoma,8,[fsBold,fsItalic],clWindowText,0,1\r\ng=x,,[],$00FF,9\r\nb=0A1bFFz\r\n"
       "[A\\B]\r\n[A\\B\\C]\r\n[a\\D]\r\n");
}
