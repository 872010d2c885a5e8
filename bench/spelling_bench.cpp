// The phonetic suggestions over the system's word lists: reading a list's
// words into the index of sound keys (done once, at the first suggestion
// from that list) and one search of the index by a misspelt word.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/SpellPhonetic.h"

namespace {

const char* const kLists[] = {"/usr/share/hunspell/en_US.dic", "/usr/share/hunspell/ru_RU.dic"};
const char* const kWords[] = {"fonetik", "\xD0\xBC\xD0\xB0\xD0\xBB\xD0\xB0\xD0\xBA\xD0\xBE"};  // "малако"
const plat::TPhoneticLanguage kLanguages[] = {plat::TPhoneticLanguage::English, plat::TPhoneticLanguage::Russian};

std::string ReadList(int64_t I) {
  std::ifstream in(kLists[I], std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_PhoneticIndexOfAList(benchmark::State& State) {
  const std::string text = ReadList(State.range(0));
  if (text.empty()) {
    State.SkipWithError("word list not installed");
    return;
  }
  size_t words = 0;
  for (auto _ : State) {
    plat::TPhoneticIndex index(kLanguages[State.range(0)]);
    index.AddWordFile(text);
    words = index.Size();
    benchmark::DoNotOptimize(words);
  }
  State.counters["words"] = static_cast<double>(words);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PhoneticIndexOfAList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PhoneticSearch(benchmark::State& State) {
  const std::string text = ReadList(State.range(0));
  if (text.empty()) {
    State.SkipWithError("word list not installed");
    return;
  }
  plat::TPhoneticIndex index(kLanguages[State.range(0)]);
  index.AddWordFile(text);
  const plat::TPhoneticSettings settings;
  // The first search also sorts the index by key prefix.
  index.Matches(kWords[State.range(0)], settings, 70);
  for (auto _ : State) benchmark::DoNotOptimize(index.Matches(kWords[State.range(0)], settings, 70));
}
BENCHMARK(BM_PhoneticSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
