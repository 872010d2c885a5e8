// Speed of the SQL lexer: a statement script of growing size and parentheses
// nested ever deeper. Both must grow linearly (the reported complexity is O(N)).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/query/KDRLexer.h"

namespace {

// At least Units UTF-16 units of statements with words, bracketed names,
// quoted texts, numbers, operators and comments.
std::u16string Script(size_t Units) {
  const std::u16string statement =
      u"SELECT [Order Date], Name, 'It''s', 12.5 FROM notes WHERE Idx >= 10 AND Name <> 'x' -- note\n;";
  std::u16string text;
  text.reserve(Units + statement.size());
  while (text.size() < Units) text += statement;
  return text;
}

void BM_LexScript(benchmark::State& state) {
  const std::u16string text = Script(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    kdr::TKDRLexer lexer(text);
    benchmark::DoNotOptimize(lexer.NumCommands);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LexScript)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_LexNestedParentheses(benchmark::State& state) {
  const size_t depth = static_cast<size_t>(state.range(0));
  const std::u16string text = std::u16string(depth, u'(') + u"x" + std::u16string(depth, u')');
  for (auto _ : state) {
    kdr::TKDRLexer lexer(text);
    benchmark::DoNotOptimize(lexer.NumCommands);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LexNestedParentheses)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
