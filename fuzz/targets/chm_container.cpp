// Fuzz target: a compiled help file read from arbitrary bytes. The reader
// either refuses it with a reason or gives its streams; streams read are
// written into a new container, which reads back to the same streams.
//
// Input layout: the file's bytes.
#include "FuzzTarget.h"
#include "platform/ChmContainer.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

QBX_FUZZ_TARGET() {
  std::vector<plat::TChmEntry> streams;
  std::string error;
  if (!plat::ReadChmContainer(Data, Size, streams, error)) {
    Check(!error.empty(), "a refused file says why");
    return 0;
  }
  // Another tool's file may hold names our writer cannot, or twice.
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].Name.size() >= plat::kChmMaxNameLength) return 0;
    for (size_t j = 0; j < i; ++j)
      if (plat::ChmSameName(streams[i].Name, streams[j].Name)) return 0;
  }
  const Bytes again = plat::BuildChmContainer(streams);
  std::vector<plat::TChmEntry> back;
  Check(plat::ReadChmContainer(again.data(), again.size(), back, error), "a written file reads");
  Check(back.size() == streams.size(), "every stream is written");
  for (const plat::TChmEntry& s : back) {
    bool same = false;
    for (const plat::TChmEntry& t : streams)
      if (t.Name == s.Name) same = t.Data == s.Data;
    Check(same, "a stream reads back as it was");
  }
  return 0;
}

QBX_FUZZ_SEEDS(chm_container) {
  Seeds.Add("empty", plat::BuildChmContainer({}));
  Seeds.Add("two", plat::BuildChmContainer({{"/#SYSTEM", {2, 0, 0, 0}}, {"/01.htm", Bytes(300, 'x')}}));
  Bytes big(70001);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  Seeds.Add("frames", plat::BuildChmContainer({{"/big.bin", big}, {"/a.htm", {'a'}}}));
  // Pages that compress into verbatim blocks, and a picture that stays stored.
  std::string page;
  for (int i = 0; i < 400; ++i) page += "<p class=\"ps" + std::to_string(i % 5) + "\">note " + std::to_string(i) + "</p>\r\n";
  Bytes noise(5000);
  uint32_t seed = 7;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  Seeds.Add("pages", plat::BuildChmContainer({{"/01.htm", Bytes(page.begin(), page.end())}, {"/img1_1.png", noise}}));
  std::vector<plat::TChmEntry> many;
  for (int i = 0; i < 400; ++i) many.push_back({"/page" + std::to_string(i) + ".htm", Bytes(3, 'p')});
  Seeds.Add("index", plat::BuildChmContainer(many));
}
