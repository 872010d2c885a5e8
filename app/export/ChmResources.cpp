// ChmResources: the fixed blocks of a compiled help file. All integers are
// 32-bit little-endian words.
//
// "D4003", 196 bytes: the "#WINDOWS" template, one window entry (fields in
//   ChmDocument.h): 1, 188, 188, 0, 1, 0x53E, 0x2B420, 9, 0x20000, 0x24218,
//   6, 8, 640, 480, 0, 24 zero bytes, 238, 16 zero bytes, 39, 45, 53, 61,
//   0x1C387E, 0, 0, 0, 28 zero bytes, 17, 28, 68, 76, 16 zero bytes.
// "D4005", 4,096 bytes ("#IDXHDR"): "T#SM", then 0x013F24B8, 1, 1, 0,
//   0xFFFFFFFF, 0, 1, eight times 0xFFFFFFFF, 0, 1; zeros to the end.
// "D4006", 16 bytes ("#TOPICS"): 4096, 84, 0, 4.
// "D4007", 17 bytes ("#URLSTR"): zeros.
// "D4008", 12 bytes ("#URLTBL"): 0x55A80A13, 0, 1.
// "D4009", 2,707 bytes ("$OBJINST"): 0x04000000, 1, 16, 2691; the class id
//   {4662DAAF-D393-11D0-9A56-00C04FB68BF7}; 0x04000000, 11, 1252, 1033, 0, 0,
//   0x00145555, 0xA0F; then the per-character table, all zero entries.
#include "app/export/ChmResources.h"

#include <initializer_list>

namespace qbx {
namespace {

void Words(std::vector<uint8_t>& B, std::initializer_list<uint32_t> Values) {
  for (uint32_t v : Values)
    for (int i = 0; i < 4; ++i) B.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Zeros(std::vector<uint8_t>& B, size_t n) { B.insert(B.end(), n, 0); }

std::vector<uint8_t> WindowTemplate() {
  std::vector<uint8_t> b;
  Words(b, {1, 188, 188, 0, 1, 0x53E, 0x2B420, 9, 0x20000, 0x24218, 6, 8, 640, 480, 0});
  Zeros(b, 24);
  Words(b, {238});
  Zeros(b, 16);
  Words(b, {39, 45, 53, 61, 0x1C387E, 0, 0, 0});
  Zeros(b, 28);
  Words(b, {17, 28, 68, 76});
  Zeros(b, 16);
  return b;
}

std::vector<uint8_t> IndexHeader() {
  std::vector<uint8_t> b = {'T', '#', 'S', 'M'};
  Words(b, {0x013F24B8, 1, 1, 0, 0xFFFFFFFF, 0, 1});
  for (int i = 0; i < 8; ++i) Words(b, {0xFFFFFFFF});
  Words(b, {0, 1});
  Zeros(b, 4096 - b.size());
  return b;
}

std::vector<uint8_t> ObjectInstance() {
  std::vector<uint8_t> b;
  Words(b, {0x04000000, 1, 16, 2691});
  const uint8_t classId[16] = {0xAF, 0xDA, 0x62, 0x46, 0x93, 0xD3, 0xD0, 0x11,
                               0x9A, 0x56, 0x00, 0xC0, 0x4F, 0xB6, 0x8B, 0xF7};
  b.insert(b.end(), classId, classId + 16);
  Words(b, {0x04000000, 11, 1252, 1033, 0, 0, 0x00145555, 0xA0F});
  Zeros(b, 2707 - b.size());
  return b;
}

}  // namespace

bool FindChmResource(std::string_view Section, std::string_view Name, std::vector<uint8_t>& Bytes) {
  Bytes.clear();
  if (Section != "CODE") return false;
  if (Name == "D4003") {
    Bytes = WindowTemplate();
  } else if (Name == "D4005") {
    Bytes = IndexHeader();
  } else if (Name == "D4006") {
    Words(Bytes, {4096, 84, 0, 4});
  } else if (Name == "D4007") {
    Zeros(Bytes, 17);
  } else if (Name == "D4008") {
    Words(Bytes, {0x55A80A13, 0, 1});
  } else if (Name == "D4009") {
    Bytes = ObjectInstance();
  } else {
    return false;
  }
  return true;
}

}  // namespace qbx
