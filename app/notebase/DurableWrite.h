// DurableWrite: writes that a flush must make durable, made one transaction
// that the database commits with a flush. A commit that is not flushed
// writes its pages and its clean mark with no sync, and the flush after it
// syncs them all at once: a power loss during or before that sync can leave
// torn pages under a clean mark. A flushed commit syncs its "writing" mark
// before the first page, the pages before the clean mark and the clean mark
// before it returns, so the file holds all of the writes, none of them, or
// a mark that asks for repair.
#pragma once

#include <functional>

#include "engine/dataset/KDRMainDatabase.h"

namespace qbx {

// Runs Writes in a transaction on Database and commits it with a flush; on
// any failure the transaction is rolled back and the failure passes on.
// Inside a transaction someone else started the writes are that
// transaction's: they are run and the buffers flushed, as without one.
void WriteDurably(kdr::TKDRDatabase& Database, const std::function<void()>& Writes);

}  // namespace qbx
