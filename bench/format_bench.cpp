// Cost of building engine failure messages.
#include <benchmark/benchmark.h>

#include "engine/foundation/KDRExcept.h"

// Each pass formats the %d argument into the message, reads it through what() and destroys the
// exception, without throwing it.
static void BM_ExceptionMessage(benchmark::State& state) {
  for (auto _ : state) {
    kdr::EKDRException e(30004, "Memory limit exceeded (Limit = %d bytes)", {1048576});
    benchmark::DoNotOptimize(e.what());
  }
}
BENCHMARK(BM_ExceptionMessage);
