// TKDRDiskTableOpenCache: what opening a disk table reads and checks that
// stays the same while the database file does, kept per table by the
// database core between opens: the table's metadata content as decompressed
// from its metadata file, and that the stored record count was found to
// agree with the table's record pages.
//
// An entry is made and used only for a session without changes of its own,
// on a file this process holds alone (not multi-user): such a session reads
// what the file holds. It holds while the file's change
// count (every write, size change and new handle) is the one it was made
// under; a write of the table's metadata drops it, and so does the close of
// the file.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kdr {

class TKDRDiskTableOpenCache {
public:
  // Content becomes the metadata content kept for the table (its metadata
  // file at MetadataPageNo) under FileChanges; false when none is kept.
  bool CopyMetadata(int32_t TableID, int32_t MetadataPageNo, uint64_t FileChanges,
                    std::vector<uint8_t>& Content) const {
    std::lock_guard<std::mutex> guard(FMutex);
    const TEntry* entry = Find(TableID, MetadataPageNo, FileChanges);
    if (entry == nullptr || !entry->HasMetadata) return false;
    Content = entry->Metadata;
    return true;
  }
  void KeepMetadata(int32_t TableID, int32_t MetadataPageNo, uint64_t FileChanges, const void* Content,
                    int64_t Size) {
    std::lock_guard<std::mutex> guard(FMutex);
    TEntry& entry = Renewed(TableID, MetadataPageNo, FileChanges);
    const auto* bytes = static_cast<const uint8_t*>(Content);
    entry.Metadata.assign(bytes, bytes + Size);
    entry.HasMetadata = true;
  }
  // The table's record count was checked against its record pages under FileChanges.
  bool GetRecordCountChecked(int32_t TableID, int32_t MetadataPageNo, uint64_t FileChanges) const {
    std::lock_guard<std::mutex> guard(FMutex);
    const TEntry* entry = Find(TableID, MetadataPageNo, FileChanges);
    return entry != nullptr && entry->RecordCountChecked;
  }
  void NoteRecordCountChecked(int32_t TableID, int32_t MetadataPageNo, uint64_t FileChanges) {
    std::lock_guard<std::mutex> guard(FMutex);
    Renewed(TableID, MetadataPageNo, FileChanges).RecordCountChecked = true;
  }
  void Drop(int32_t TableID) {
    std::lock_guard<std::mutex> guard(FMutex);
    FEntries.erase(TableID);
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(FMutex);
    FEntries.clear();
  }

private:
  struct TEntry {
    int32_t MetadataPageNo = -1;
    uint64_t FileChanges = 0;
    bool HasMetadata = false;
    bool RecordCountChecked = false;
    std::vector<uint8_t> Metadata;
  };

  const TEntry* Find(int32_t TableID, int32_t MetadataPageNo, uint64_t FileChanges) const {
    const auto it = FEntries.find(TableID);
    if (it == FEntries.end() || it->second.MetadataPageNo != MetadataPageNo || it->second.FileChanges != FileChanges)
      return nullptr;
    return &it->second;
  }
  // The table's entry for FileChanges, emptied first when it was made under
  // other changes or for another metadata file.
  TEntry& Renewed(int32_t TableID, int32_t MetadataPageNo, uint64_t FileChanges) {
    TEntry& entry = FEntries[TableID];
    if (entry.MetadataPageNo != MetadataPageNo || entry.FileChanges != FileChanges) {
      entry = TEntry();
      entry.MetadataPageNo = MetadataPageNo;
      entry.FileChanges = FileChanges;
    }
    return entry;
  }

  // Sessions of several threads open tables of one database core.
  mutable std::mutex FMutex;
  std::unordered_map<int32_t, TEntry> FEntries;
};

}  // namespace kdr
