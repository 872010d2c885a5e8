// Sleeping (see Sync.h).
#include "platform/Sync.h"

#include <chrono>
#include <thread>

namespace plat {

void Sleep(uint32_t Milliseconds) {
  // Zero has its own branch because a sleep of no length need not yield.
  if (Milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

}  // namespace plat
