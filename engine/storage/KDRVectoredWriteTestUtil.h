// For tests that observe a program's writes by standing in for write() and
// pwrite(): a vectored write passed on as its pieces, written one after the
// other through the observed positioned write. The system makes no promise
// that the pieces reach the file together, so each is seen as a write of its
// own.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstddef>

namespace kdr::testutil {

template <class WriteAtFn>
ssize_t WritePiecesInTurn(const struct iovec* Pieces, int Count, off_t Offset, WriteAtFn WriteAt) {
  if (Offset < 0 || Count < 0) {
    errno = EINVAL;
    return -1;
  }
  ssize_t total = 0;
  for (int i = 0; i < Count; ++i) {
    const ssize_t n = WriteAt(Pieces[i].iov_base, Pieces[i].iov_len, Offset + total);
    if (n < 0) return total > 0 ? total : -1;
    total += n;
    if (static_cast<size_t>(n) < Pieces[i].iov_len) break;
  }
  return total;
}

}  // namespace kdr::testutil
