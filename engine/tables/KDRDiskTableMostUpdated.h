// TKDRMostUpdatedCopy: the content of a disk table's MostUpdated file (its
// layout is in KDRDiskTable.h) as one session last read or wrote it, kept in
// memory by a single-user table. Posting a record then takes the counters
// from memory instead of reading the file back, and a transaction writes the
// counters to the file once, as it commits, instead of after every record.
//
// The copy stands for the session's view of the file:
// - written (not pending), it holds while the page manager's count of
//   changes by others for the session is the one it was taken at: another
//   session's commit or a rollback of this one may have changed the view;
// - pending, it is newer than the session's file and holds until it is
//   written or dropped: every other session's use of the table's counters
//   writes it first, and the session's rollback drops it.
#pragma once

#include <cstdint>
#include <vector>

namespace kdr {

class TKDRMostUpdatedCopy {
public:
  // Takes Size bytes of content for SessionID; Pending: they are not in the
  // session's file yet. ForeignChanges: the page manager's count of changes
  // by others for the session now.
  void Keep(int32_t SessionID, const uint8_t* Content, int32_t Size, bool Pending, uint64_t ForeignChanges);
  // Forgets the copy and hands out Capacity zeroed bytes to write new
  // content into; Keep without Content then takes the first Size of them.
  uint8_t* Rewrite(int32_t Capacity);
  void Keep(int32_t SessionID, int32_t Size, bool Pending, uint64_t ForeignChanges);
  // Whether the copy is what SessionID would read from its file now.
  bool HoldsFor(int32_t SessionID, uint64_t ForeignChanges) const;
  // The session whose content waits to be written, -1 when none does.
  int32_t PendingSession() const { return FValid && FPending ? FSessionID : -1; }
  // The pending content went to the session's file.
  void MarkWritten(uint64_t ForeignChanges);
  // Forgets the copy: the next read goes to the file.
  void Clear() { FValid = false; }
  // Forgets the copy when it was taken for SessionID (its view of the file
  // went back to the committed one).
  void ClearFor(int32_t SessionID) {
    if (FSessionID == SessionID) Clear();
  }

  const uint8_t* Data() const { return FContent.data(); }
  int32_t Size() const { return static_cast<int32_t>(FContent.size()); }

private:
  std::vector<uint8_t> FContent;
  int32_t FSessionID = -1;
  uint64_t FForeignChanges = 0;
  bool FValid = false;
  bool FPending = false;
};

}  // namespace kdr
