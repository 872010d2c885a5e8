// Fuzz target: a stored node icon's bitmap and a PNG file's header read from
// arbitrary bytes. A bitmap either reads or raises the icon error; one that
// reads writes again and reads back to the same pixels, and fits into an
// icon. The PNG probe either tells a kind of transparency or raises.
//
// Input layout:
//   0   1  which reader: bit 0 clear the bitmap, set the PNG probe
//   1   .. the bytes
#include "FuzzTarget.h"
#include "app/notebase/NodeIconImage.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

QBX_FUZZ_TARGET() {
  qbxfuzz::TFuzzReader in(Data, Size);
  const uint8_t which = in.U8();
  const Bytes bytes = in.Rest();
  if (which & 1) {
    try {
      const qbx::TPngInfo info = qbx::ProbePng(bytes.data(), bytes.size());
      Check(info.Transparency != qbx::TPngTransparency::ptPartial || info.ColorType == 3 || info.ColorType == 4 ||
                info.ColorType == 6,
            "partial transparency only for a palette or an alpha channel");
    } catch (const qbx::ENodeIconError&) {
    }
    return 0;
  }
  qbx::TIconPixels pixels;
  try {
    pixels = qbx::ReadIconBitmap(bytes);
  } catch (const qbx::ENodeIconError&) {
    return 0;
  }
  Check(pixels.Width >= 1 && pixels.Height >= 1, "a bitmap read has pixels");
  Check(qbx::ReadIconBitmap(qbx::WriteIconBitmap(pixels)) == pixels, "a bitmap read writes back the same");
  const qbx::TIconPixels icon = qbx::FitIcon(pixels);
  Check(icon.Width == qbx::kNodeIconSize && icon.Height == qbx::kNodeIconSize, "an icon is 16 x 16");
  return 0;
}

QBX_FUZZ_SEEDS(node_icon) {
  auto seed = [&](std::string_view Name, uint8_t Which, const Bytes& B) {
    Seeds.Add(Name, qbxfuzz::TFuzzWriter().U8(Which).Append(B).Result());
  };
  seed("empty", 0, {});
  for (int32_t side : {1, 16, 40}) {
    qbx::TIconPixels p(side, side / 2 + 1);
    for (size_t i = 0; i < p.Argb.size(); ++i) p.Argb[i] = static_cast<uint32_t>(i * 2654435761u);
    seed("bitmap-" + std::to_string(side), 0, qbx::WriteIconBitmap(p));
  }
  auto chunk = [](Bytes& B, const char* Type, const Bytes& Body) {
    const auto n = static_cast<uint32_t>(Body.size());
    for (int i = 3; i >= 0; --i) B.push_back(static_cast<uint8_t>(n >> (8 * i)));
    B.insert(B.end(), Type, Type + 4);
    B.insert(B.end(), Body.begin(), Body.end());
    B.insert(B.end(), 4, 0);
  };
  for (uint8_t type : {0, 2, 3, 4, 6}) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(png, "IHDR", {0, 0, 0, 4, 0, 0, 0, 4, 8, type, 0, 0, 0});
    if (type < 4) chunk(png, "tRNS", {0, 9, 255, 0});
    chunk(png, "IDAT", {1, 2});
    chunk(png, "IEND", {});
    seed("png-" + std::to_string(type), 1, png);
  }
}
