// Speed of the expression grammar: conditions and text values inside ever
// more parentheses, and conditions of ever more ORs. Each parse must grow
// with a small power of its length, never with a power of its depth: every
// production's outcome per position is kept, so no operand is parsed again
// for each alternative around it.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/query/KDRExpressionObject.h"
#include "platform/WideText.h"

namespace {

std::u16string Nested(size_t Depth, std::u16string_view Inner, std::u16string_view After = {}) {
  return std::u16string(Depth, u'(') + std::u16string(Inner) + std::u16string(Depth, u')') + std::u16string(After);
}

void Parse(benchmark::State& state, const std::u16string& Filter) {
  for (auto _ : state) {
    kdr::TKDRExpression expression;
    expression.ParseForFilter(nullptr, Filter, false, false);
    benchmark::DoNotOptimize(expression.GetRoot());
  }
  state.SetComplexityN(state.range(0));
}

void BM_ParseNestedCondition(benchmark::State& state) {
  Parse(state, Nested(static_cast<size_t>(state.range(0)), u"A = 1"));
}
BENCHMARK(BM_ParseNestedCondition)->RangeMultiplier(2)->Range(8, 64)->Unit(benchmark::kMicrosecond)->Complexity();

void BM_ParseNestedText(benchmark::State& state) {
  Parse(state, Nested(static_cast<size_t>(state.range(0)), u"'a' || Name", u" = 'ab'"));
}
BENCHMARK(BM_ParseNestedText)->RangeMultiplier(2)->Range(8, 64)->Unit(benchmark::kMicrosecond)->Complexity();

void BM_ParseOrChain(benchmark::State& state) {
  std::u16string filter = u"Idx = 0";
  for (int64_t i = 1; i < state.range(0); ++i) filter += u" OR Idx = " + plat::Utf8ToWide(std::to_string(i));
  Parse(state, filter);
}
BENCHMARK(BM_ParseOrChain)->RangeMultiplier(4)->Range(16, 512)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
