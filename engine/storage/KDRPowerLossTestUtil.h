// What power-loss tests share: the events a program asked of a file (its
// writes, syncs and size changes, as recorded by a test that stands in for
// those calls), the file a power loss leaves of them, and the subsets of a
// stretch of writes between two syncs worth trying.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace kdr::testutil {

// What the file system was asked to do with the recorded file.
struct TFileEvent {
  enum TKind { Write, Sync, Resize } Kind;
  int64_t Offset = 0;  // Write: where; Resize: the new size
  std::vector<uint8_t> Bytes;
};

// The file as a power loss would leave it: Base, then those of Pending whose
// flag in Kept is set, in their order.
inline std::vector<uint8_t> Survivor(std::vector<uint8_t> Base, const std::vector<const TFileEvent*>& Pending,
                                     const std::vector<bool>& Kept) {
  for (size_t i = 0; i < Pending.size(); ++i) {
    if (!Kept[i]) continue;
    const TFileEvent& e = *Pending[i];
    if (e.Kind == TFileEvent::Resize) {
      Base.resize(static_cast<size_t>(e.Offset));
    } else {
      const size_t end = static_cast<size_t>(e.Offset) + e.Bytes.size();
      if (Base.size() < end) Base.resize(end);
      std::copy(e.Bytes.begin(), e.Bytes.end(), Base.begin() + e.Offset);
    }
  }
  return Base;
}

// The subsets of n writes tried: none, all, each alone, all but each, each
// first part, each last part, and Randoms pseudo-random ones from Seed.
inline std::vector<std::vector<bool>> Subsets(size_t n, uint32_t Seed, int Randoms) {
  std::vector<std::vector<bool>> subsets{std::vector<bool>(n, false), std::vector<bool>(n, true)};
  for (size_t i = 0; i < n; ++i) {
    std::vector<bool> alone(n, false), allBut(n, true), first(n, false), last(n, false);
    alone[i] = true;
    allBut[i] = false;
    for (size_t j = 0; j <= i; ++j) first[j] = true;
    for (size_t j = i; j < n; ++j) last[j] = true;
    for (auto* subset : {&alone, &allBut, &first, &last}) subsets.push_back(*subset);
  }
  std::mt19937 random(Seed);
  for (int k = 0; k < Randoms; ++k) {
    std::vector<bool> subset(n);
    for (size_t i = 0; i < n; ++i) subset[i] = random() % 2 == 0;
    subsets.push_back(subset);
  }
  return subsets;
}

}  // namespace kdr::testutil
