// Metafile pictures played onto pixels: a picture of filled rectangles at
// growing sizes drawn straight (copying the brush) and through a raster
// operation that mixes with what is under it (each pixel read and written),
// and a repaint at one size taken from the plays kept by size.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QImage>

#include <vector>

#include "platform/metafile/MetafileCache.h"
#include "platform/metafile/MetafileImage.h"
#include "platform/metafile/MetafileTestUtil.h"

namespace {

// Sixteen rectangles over a 100 x 100 window, in the mix mode Mode.
QByteArray Rectangles(int Mode) {
  plat::test::TWmfBuilder b;
  b.Placeable(0, 0, 100, 100, 96).Window(0, 0, 100, 100).Pen(0, 0, 5).Select(0).Brush(0x0000FF).Select(1);
  b.Rectangle(0, 0, 100, 100).Brush(0x00FF00).Select(2).Rec(0x0104, {Mode});
  for (int i = 0; i < 16; ++i) b.Rectangle(i * 5, i * 5, 100 - i * 3, 100 - i * 2);
  const std::vector<uint8_t> bytes = b.Build();
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

void Play(benchmark::State& State, int Mode) {
  const QByteArray wmf = Rectangles(Mode);
  const int side = static_cast<int>(State.range(0));
  for (auto _ : State) {
    QImage image = plat::RenderMetafile(wmf, QSize(side, side));
    benchmark::DoNotOptimize(image.constBits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{side} * side);
}

void BM_MetafilePlayCopy(benchmark::State& State) { Play(State, 13); }
void BM_MetafilePlayXor(benchmark::State& State) { Play(State, 7); }
BENCHMARK(BM_MetafilePlayCopy)->Arg(96)->Arg(400)->Arg(1600);
BENCHMARK(BM_MetafilePlayXor)->Arg(96)->Arg(400)->Arg(1600);

void BM_MetafileRepaintFromCache(benchmark::State& State) {
  const QByteArray wmf = Rectangles(13);
  plat::TMetafileCache cache;
  for (auto _ : State) {
    QImage image = cache.Image(QStringLiteral("qbxpic:1"), wmf, QSize(400, 400));
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_MetafileRepaintFromCache);

}  // namespace
