// The load of the tree of notes from its records, flat, deep and mixed, from
// 1,000 to 100,000 notes: it walks the records once, so its time grows
// linearly (the complexity report shows the fit).
#include <benchmark/benchmark.h>

#include <vector>

#include "app/notebase/NoteTree.h"

namespace {

using qbx::TNoteRow;

// Rows builds the records before timing starts, and LoadTree hands them to the loader one by one
// through a callback that returns false at the end. The timed loop therefore covers a copy of each
// row plus the building and freeing of the tree. The shape changes nothing but the Level values.
enum class TShape { Flat, Deep, Mixed };

std::vector<TNoteRow> Rows(int64_t N, TShape Shape) {
  std::vector<TNoteRow> rows(static_cast<size_t>(N));
  for (int64_t i = 0; i < N; ++i) {
    TNoteRow& r = rows[static_cast<size_t>(i)];
    r.Idx = static_cast<int32_t>(i) + 1;
    r.Tag = r.Idx;
    r.Name = "note";
    switch (Shape) {
      case TShape::Flat: r.Level = 1; break;
      // Each note lies one level below the one before it, so 1,000 notes reach level 1000.
      case TShape::Deep: r.Level = static_cast<int32_t>(i) + 1; break;
      // Levels climb from 1 to 7 and drop back: i = 6 gives 7, i = 7 gives 1.
      case TShape::Mixed: r.Level = 1 + static_cast<int32_t>(i % 7); break;
    }
  }
  return rows;
}

void LoadTree(benchmark::State& State, TShape Shape) {
  std::vector<TNoteRow> rows = Rows(State.range(0), Shape);
  qbx::TNoteItemStyle top;
  for (auto _ : State) {
    // Must restart at 0 in each iteration, or later ones would load no rows.
    size_t next = 0;
    qbx::TNoteTreeModel tree = qbx::LoadNoteTree(
        [&](TNoteRow& Row) {
          if (next >= rows.size()) return false;
          Row = rows[next++];
          return true;
        },
        top);
    benchmark::DoNotOptimize(tree.Items.data());
  }
  State.SetComplexityN(State.range(0));
}

void BM_LoadNoteTreeFlat(benchmark::State& State) { LoadTree(State, TShape::Flat); }
void BM_LoadNoteTreeDeep(benchmark::State& State) { LoadTree(State, TShape::Deep); }
void BM_LoadNoteTreeMixed(benchmark::State& State) { LoadTree(State, TShape::Mixed); }

BENCHMARK(BM_LoadNoteTreeFlat)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadNoteTreeDeep)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadNoteTreeMixed)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace
