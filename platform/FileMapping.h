// FileMapping: a read-only shared mapping of the start of an open file, from
// which reads copy bytes without a system call. The mapping sees every write
// made to the file through any descriptor (one page cache), so it never holds
// stale bytes.
//
// A file that someone shortens behind the mapping's back would make a copy
// from the lost part raise SIGBUS. Copies run under a guard: a bus error
// inside a copy from a mapping ends that copy with false, and the caller reads
// through the descriptor instead, which tells the truth about the file's end.
// A caller may also work on the mapped bytes in place under the same guard.
// Bus errors anywhere else go to the handler that was installed before.
//
// A mapping is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

class FileMapping {
public:
  FileMapping() = default;
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Maps the first Length bytes of the file open on Fd for reading, in place
  // of what was mapped before (the part both cover keeps its page tables).
  // Length may reach beyond the file's end; only bytes inside the file may be
  // read. False, with the error set and nothing mapped, on failure.
  bool Map(int Fd, int64_t Length);
  void Unmap();

  bool IsMapped() const { return FBase != nullptr; }
  int64_t GetLength() const { return FLength; }

  // Copies Count bytes at Offset, which must lie inside the mapped length;
  // false when the file no longer holds them (it was shortened) or the range
  // is outside the mapping.
  bool Read(void* Buffer, size_t Count, int64_t Offset) const;
  // Calls Use with the Count bytes at Offset as they lie in the mapping,
  // under the same guard as a copy: false when the range is outside the
  // mapping, or when the file no longer holds the bytes, Use then ended at
  // the fault. Use reads those bytes and writes plain memory only; a bus
  // error ends it at any point without unwinding, so it must hold nothing
  // that needs a destructor or a release (it may call code that holds such
  // things between its reads of the bytes).
  bool Use(int64_t Offset, size_t Count, void (*Use)(const uint8_t* Bytes, void* Context), void* Context) const;
  // Asks the processor to start loading the Count bytes at Offset into its
  // cache, for a read soon after. A prefetch never faults: bytes outside the
  // mapping, or cut from the file, are left alone.
  void Prefetch(int64_t Offset, size_t Count) const;

private:
  uint8_t* FBase = nullptr;
  int64_t FLength = 0;
};

}  // namespace plat
