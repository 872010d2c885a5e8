// The process-wide pseudo-random generator (see Random.h).
#include "platform/Random.h"

#include <mutex>
#include <random>

namespace plat {

int32_t Random(int32_t Limit) {
  if (Limit <= 0) return 0;
  static std::mutex lock;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  return std::uniform_int_distribution<int32_t>(0, Limit - 1)(generator);
}

}  // namespace plat
