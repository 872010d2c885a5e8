// FileMapping: read-only file mappings and the bus-error guard of their copies.
#include "platform/FileMapping.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/Files.h"

namespace plat {

namespace {

// The copy of this thread that is running from a mapping: where a bus error
// inside [tCopyBegin, tCopyEnd) jumps to. Null outside a copy.
thread_local sigjmp_buf* tCopyJump = nullptr;
thread_local const uint8_t* tCopyBegin = nullptr;
thread_local const uint8_t* tCopyEnd = nullptr;

struct sigaction gPreviousBusAction;

void OnBusError(int Signal, siginfo_t* Info, void* Context) {
  const auto* address = static_cast<const uint8_t*>(Info->si_addr);
  if (tCopyJump && address >= tCopyBegin && address < tCopyEnd) siglongjmp(*tCopyJump, 1);
  // Not a copy of ours: whoever handled bus errors before handles it.
  if ((gPreviousBusAction.sa_flags & SA_SIGINFO) != 0 && gPreviousBusAction.sa_sigaction) {
    gPreviousBusAction.sa_sigaction(Signal, Info, Context);
  } else if (gPreviousBusAction.sa_handler != SIG_DFL && gPreviousBusAction.sa_handler != SIG_IGN) {
    gPreviousBusAction.sa_handler(Signal);
  } else {
    // The default action: the faulting access runs again and ends the process.
    signal(SIGBUS, SIG_DFL);
  }
}

// Installed once, before the first mapping; it stays for the process.
void InstallBusGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: the jump out of the handler skips the return that would
    // unblock the signal, so it is never blocked while the handler runs.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigaction(SIGBUS, &action, &gPreviousBusAction);
  });
}

// Body, which works on the Count bytes at From, under the guard; nothing in
// here needs unwinding when the jump is taken, nor may Body.
template <class BodyT>
bool Guarded(const uint8_t* From, size_t Count, BodyT Body) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    tCopyJump = nullptr;
    return false;
  }
  tCopyBegin = From;
  tCopyEnd = From + Count;
  tCopyJump = &jump;
  Body();
  tCopyJump = nullptr;
  return true;
}

}  // namespace

FileMapping::~FileMapping() { Unmap(); }

bool FileMapping::Map(int Fd, int64_t Length) {
  if (Fd < 0 || Length <= 0) {
    Unmap();
    SetLastOSError(Fd < 0 ? ErrorInvalidHandle : EINVAL);
    return false;
  }
  InstallBusGuard();
  const auto length = static_cast<size_t>(Length);
  void* base = FBase ? mremap(FBase, static_cast<size_t>(FLength), length, MREMAP_MAYMOVE)
                     : mmap(nullptr, length, PROT_READ, MAP_SHARED, Fd, 0);
  if (base == MAP_FAILED) {
    const int error = errno;
    Unmap();
    SetLastOSError(error);
    return false;
  }
  FBase = static_cast<uint8_t*>(base);
  FLength = Length;
  return true;
}

void FileMapping::Unmap() {
  if (FBase) munmap(FBase, static_cast<size_t>(FLength));
  FBase = nullptr;
  FLength = 0;
}

bool FileMapping::Read(void* Buffer, size_t Count, int64_t Offset) const {
  if (!FBase || Offset < 0 || Offset > FLength || Count > static_cast<uint64_t>(FLength - Offset)) return false;
  const uint8_t* from = FBase + Offset;
  return Guarded(from, Count, [=] { std::memcpy(Buffer, from, Count); });
}

bool FileMapping::Use(int64_t Offset, size_t Count, void (*Use)(const uint8_t*, void*), void* Context) const {
  if (!FBase || Offset < 0 || Offset > FLength || Count > static_cast<uint64_t>(FLength - Offset)) return false;
  const uint8_t* from = FBase + Offset;
  return Guarded(from, Count, [=] { Use(from, Context); });
}

void FileMapping::Prefetch(int64_t Offset, size_t Count) const {
  if (!FBase || Offset < 0 || Offset > FLength || Count > static_cast<uint64_t>(FLength - Offset)) return;
  constexpr size_t Line = 64;
  const uint8_t* first = FBase + Offset;
  for (const uint8_t* p = first; p < first + Count; p += Line) __builtin_prefetch(p);
  if (Count > 0) __builtin_prefetch(first + Count - 1);
}

}  // namespace plat
