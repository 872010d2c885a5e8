// Synchronisation stand-ins: a re-entrant critical section and sleeping.
#pragma once

#include <cstdint>
#include <mutex>

namespace plat {

// A re-entrant critical section: the owning thread may enter it again, and
// must leave it as often as it entered. Also a standard Lockable, so it works
// with std::lock_guard and std::unique_lock.
class TCriticalSection {
public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  bool TryEnter() { return FMutex.try_lock(); }

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

private:
  std::recursive_mutex FMutex;
};

// Suspends the calling thread for the given number of milliseconds; 0 yields.
void Sleep(uint32_t Milliseconds);

}  // namespace plat
