// Key references and key paths of the B-trees.
#include "engine/tables/KDRBTreeKeys.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRCursor.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRVariantCompare.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseTable.h"

namespace kdr {

namespace {

// Bytes of one character of a text type; 0 for types that are not text.
int32_t CharSize(TKDRBaseFieldType DataType) {
  switch (DataType) {
    case bftChar:
    case bftVarchar:
    // Byte strings count as text here, so that ComparePart limits their length too;
    // SetPartialCompare takes them out again.
    case bftBytes:
      return 1;
    case bftWideChar:
    case bftWideVarchar:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

// A negative count is taken as zero. Parts that remain keep their contents.
void TKDRBTreeKeyRef::SetPartCount(int32_t Value) { Parts.resize(static_cast<size_t>(Value < 0 ? 0 : Value)); }

// The size is known only once the layout is set, by Assign or by the constructor of a fixed
// layout. The caller owns the buffer.
uint8_t* TKDRBTreeKeyRef::AllocShortKeyBuffer() const {
  return static_cast<uint8_t*>(KDRMemoryManager->AllocMem(FShortKeySize));
}

uint8_t* TKDRBTreeKeyRef::AllocFullKeyBuffer() const {
  return static_cast<uint8_t*>(KDRMemoryManager->AllocMem(FFullKeySize));
}

void TKDRBTreeKeyRef::FreeAndNilKeyBuffer(uint8_t*& Buffer) {
  if (Buffer) KDRMemoryManager->FreeAndNillMem(Buffer);
}

int TKDRBTreeKeyRef::CompareReferences(const uint8_t* Reference1, const uint8_t* Reference2, int32_t Size) {
  // A six-byte reference is a 32-bit page number followed by a 16-bit item number, both
  // little-endian. Comparing its bytes would put page 256 (00 01 00 00) before page 1 (01 00 00
  // 00), so the numbers are loaded first.
  if (Size == 6) {
    const int32_t page1 = le::LoadI32(Reference1), page2 = le::LoadI32(Reference2);
    if (page1 != page2) return page1 < page2 ? -1 : 1;
    const uint16_t item1 = le::Load16(Reference1 + 4), item2 = le::Load16(Reference2 + 4);
    if (item1 != item2) return item1 < item2 ? -1 : 1;
    return 0;
  }
  // Other sizes are ordered by their bytes as they lie in memory, the first differing one
  // deciding.
  for (int32_t i = 0; i < Size; ++i)
    if (Reference1[i] != Reference2[i]) return Reference1[i] < Reference2[i] ? -1 : 1;
  return 0;
}

void TKDRRecordKeyRef::SetPartCount(int32_t Value) {
  TKDRBTreeKeyRef::SetPartCount(Value);
  // Kept as long as Parts, since the comparisons index both with the same number. -1 means no
  // limit on the compared length.
  FCompareLengths.assign(Parts.size(), -1);
}

// Lays out both key forms column by column, each column starting with a flag byte that is 1 for
// null. The full key holds whole values, the short key may hold only their first bytes. An
// exception leaves the layout partly filled, so the reference is usable only after a normal
// return.
void TKDRRecordKeyRef::Assign(const TKDRIndexDef& IndexDef, TKDRTableData* aTableData) {
  LTableData = aTableData;
  const int32_t columns = IndexDef.GetColumnCount();
  SetPartCount(columns);
  FCompareFieldCount = columns;
  FShortKeySize = 0;
  FFullKeySize = 0;
  if (!aTableData || !aTableData->GetFieldManager()) throw EKDRException(20044, "Pointer is nil");
  const TKDRFieldDefs* fields = aTableData->GetFieldManager()->GetFieldDefs();
  if (!fields) throw EKDRException(20045, "Pointer is nil");
  int32_t shortOffset = 0, fullOffset = 0;
  for (int32_t i = 0; i < columns; ++i) {
    const TKDRIndexColumn* column = IndexDef.GetIndexColumn(i);
    TKDRKeyPart& part = Parts[static_cast<size_t>(i)];
    part.OffsetInShortKeyBuffer = shortOffset;
    part.OffsetInFullKeyBuffer = fullOffset;
    const int32_t fieldNo = fields->GetDefNumberByName(column->GetFieldName());
    if (fieldNo < 0) throw EKDRException(20043, "Cannot find index field '%s'", {column->GetFieldName()});
    const TKDRFieldDef* field = fields->GetDef(fieldNo);
    if (IsBlobFieldType(field->GetBaseFieldType()))
      throw EKDRException(20295,
                          "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, please "
                          "use CAST(blob_field, string) function to convert BLOB field to a string expression before "
                          "indexing.",
                          {field->GetName()});
    part.OffsetInRecordBuffer = field->GetMemoryOffset();
    part.FieldNo = fieldNo;
    part.AddedSize = 0;
    const int32_t dataSize = field->GetMemoryDataSize();
    // A column of 100 bytes indexed up to 20 gets ShortSize 23: flag, 20 bytes of value and 2
    // added bytes; its FullSize is 101. A column of 10 bytes under the same limit is not cut: 11
    // in both forms and AddedSize 0. A nonzero AddedSize is how CompareShortKeys recognizes a cut
    // column.
    if (column->GetMaxIndexedSize() < dataSize) {
      part.AddedSize = 2;
      part.ShortSize = column->GetMaxIndexedSize() + 3;
    } else {
      part.ShortSize = dataSize + 1;
    }
    shortOffset += part.ShortSize;
    FShortKeySize += part.ShortSize;
    part.FullSize = dataSize + 1;
    fullOffset += part.FullSize;
    FFullKeySize += part.FullSize;
    part.DataType = field->GetBaseFieldType();
    part.Descending = column->GetDescending();
    part.CaseInsensitive = column->GetCaseInsensitive();
  }
}

void TKDRRecordKeyRef::MakeShortKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer) {
  // Remembered for CompareShortKeys, which makes the full key from it when the searched key has no
  // reference. The record buffer must therefore outlive the comparisons made with this key.
  LRecordBuffer = RecordBuffer;
  for (const TKDRKeyPart& part : Parts) {
    uint8_t* column = KeyBuffer + part.OffsetInShortKeyBuffer;
    if (KDRGetBit(part.FieldNo, RecordBuffer)) {
      // Only the flag is written for a null; the value bytes keep what the buffer held, so a
      // comparison has to look at the flag first.
      column[0] = 1;
    } else {
      column[0] = 0;
      // The added bytes of a cut column are not written: with ShortSize 23 and AddedSize 2, 20
      // bytes are copied.
      std::memcpy(column + 1, RecordBuffer + part.OffsetInRecordBuffer,
                  static_cast<size_t>(part.ShortSize - part.AddedSize - 1));
    }
  }
}

// Unlike the short form it leaves LRecordBuffer alone, so making full keys during a comparison
// does not replace the record being searched for.
void TKDRRecordKeyRef::MakeFullKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer) const {
  for (const TKDRKeyPart& part : Parts) {
    uint8_t* column = KeyBuffer + part.OffsetInFullKeyBuffer;
    if (KDRGetBit(part.FieldNo, RecordBuffer)) {
      column[0] = 1;
    } else {
      column[0] = 0;
      std::memcpy(column + 1, RecordBuffer + part.OffsetInRecordBuffer, static_cast<size_t>(part.FullSize - 1));
    }
  }
}

// Offset is the column's flag byte and the value follows it. Length is a limit in characters,
// negative for none; Available is the room for the value in bytes. The result is ascending, and
// the callers turn it round for descending columns.
int TKDRRecordKeyRef::ComparePart(int32_t i, const uint8_t* Key1, const uint8_t* Key2, int32_t Offset,
                                  int32_t Length, int32_t Available) const {
  const TKDRKeyPart& part = Parts[static_cast<size_t>(i)];
  // The commonest key column, a 32-bit integer set on both sides, is compared
  // in place: the general comparison costs several times more, and every
  // step of a B-tree search makes one.
  if (part.DataType == bftSignedInt32 && Key1[Offset] == 0 && Key2[Offset] == 0) {
    int32_t left, right;
    // Copied because a value behind a flag byte need not be aligned for an integer.
    std::memcpy(&left, Key1 + Offset + 1, sizeof left);
    std::memcpy(&right, Key2 + Offset + 1, sizeof right);
    // A plain subtraction could overflow for values far apart, such as the smallest integer and 1.
    return (left > right) - (left < right);
  }
  // Texts end at their terminator; the limit keeps a damaged key without
  // one inside its column.
  if (const int32_t charSize = CharSize(part.DataType)) {
    // 22 bytes available hold 22 single-byte characters or 11 wide ones.
    const int32_t limit = Available / charSize;
    Length = Length < 0 ? limit : std::min(Length, limit);
  }
  return CompareValuesOrder(Key1 + Offset + 1, Key2 + Offset + 1, part.DataType, part.DataType, Key1[Offset] == 1,
                            Key2[Offset] == 1, Length, part.CaseInsensitive);
}

// Compares by short keys as long as they can decide and reads whole records only when two cut
// values look equal. KeyBuffer1 is written to for a moment, so it must not be shared with another
// comparison running at the same time.
int TKDRRecordKeyRef::CompareShortKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys,
                                       int32_t SessionID, const uint8_t* Reference1, const uint8_t* Reference2) {
  // A smaller FCompareFieldCount compares by the leading columns only; a larger one is capped at
  // the parts there are.
  const int32_t count = std::min(FCompareFieldCount, GetPartCount());
  for (int32_t i = 0; i < count; ++i) {
    const TKDRKeyPart& part = Parts[static_cast<size_t>(i)];
    const int32_t offset = part.OffsetInShortKeyBuffer;
    // The cap lies one past the value bytes of a cut column. With 20 bytes kept, a prefix of 30
    // characters becomes 21 and still reaches the first added byte, where the sentinel shows that
    // the short key cannot decide; a prefix of 3 ends before it and needs no record.
    const int32_t length = std::min(FCompareLengths[static_cast<size_t>(i)], part.ShortSize - part.AddedSize);
    int r = ComparePart(i, KeyBuffer1, KeyBuffer2, offset, length, part.ShortSize - 1);
    if (r == 0 && part.AddedSize != 0) {
      // Equal beginnings do not prove equal values, so the later columns must not decide and the
      // keys count as equal.
      if (!MayUseFullKeys) return 0;
      if (Reference2) {
        // The sentinel: a value shorter than the cut ends before the first
        // added byte and still compares equal; one that fills the cut does not.
        uint8_t* sentinel = KeyBuffer1 + offset + part.ShortSize - part.AddedSize;
        const uint8_t saved = *sentinel;
        *sentinel = 1;
        int again;
        // KeyBuffer1 belongs to the caller, so the byte is put back even when the comparison
        // throws.
        try {
          again = ComparePart(i, KeyBuffer1, KeyBuffer2, offset, length, part.ShortSize - 1);
        } catch (...) {
          *sentinel = saved;
          throw;
        }
        *sentinel = saved;
        if (again != 0) {
          TKDRMemBlock<uint8_t> full1(AllocFullKeyBuffer()), full2(AllocFullKeyBuffer());
          // Without a reference the first key is one being searched for or inserted, and its
          // values come from the record last given to MakeShortKeyFromRecordBuffer.
          if (Reference1) {
            MakeFullKeyFromRecordID(Reference1, full1.Get(), SessionID);
          } else {
            if (!LRecordBuffer) throw EKDRException(20170, "Cannot retrieve record for index");
            MakeFullKeyFromRecordBuffer(LRecordBuffer, full1.Get());
          }
          MakeFullKeyFromRecordID(Reference2, full2.Get(), SessionID);
          // Covers all compared columns and already allows for descending ones, so the result is
          // returned without another change of sign.
          return CompareFullKeys(full1.Get(), full2.Get());
        }
      }
    }
    // Nulls are turned round together with the values.
    if (part.Descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

int TKDRRecordKeyRef::CompareFullKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) {
  const int32_t count = std::min(FCompareFieldCount, GetPartCount());
  for (int32_t i = 0; i < count; ++i) {
    const TKDRKeyPart& part = Parts[static_cast<size_t>(i)];
    // Full keys have no cut columns, so an equal part is really equal and the next column may
    // decide.
    int r = ComparePart(i, KeyBuffer1, KeyBuffer2, part.OffsetInFullKeyBuffer, FCompareLengths[static_cast<size_t>(i)],
                        part.FullSize - 1);
    if (part.Descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

void TKDRRecordKeyRef::SetPartialCompare(const uint8_t* RecordBuffer, bool PartialCompare) {
  // Resetting first lets a call with PartialCompare false bring back whole comparisons. The
  // lengths stay in force until the next call or a new part count.
  FCompareLengths.assign(Parts.size(), -1);
  if (!PartialCompare) return;
  for (size_t i = 0; i < Parts.size(); ++i) {
    const TKDRKeyPart& part = Parts[i];
    const int32_t charSize = part.DataType == bftBytes ? 0 : CharSize(part.DataType);
    // Nulls, byte strings and types that are not text keep -1 and are compared whole.
    if (charSize == 0 || KDRGetBit(part.FieldNo, RecordBuffer)) continue;
    // The value's length in characters, never past its field.
    const uint8_t* value = RecordBuffer + part.OffsetInRecordBuffer;
    const int32_t chars = (part.FullSize - 1) / charSize;
    // A wide character ends the text only when both its bytes are zero, since a plain letter has
    // one zero byte of its own. The text abc gives 3, so any value beginning with abc compares
    // equal in this column.
    int32_t n = 0;
    while (n < chars && (value[n * charSize] != 0 || (charSize == 2 && value[n * charSize + 1] != 0))) ++n;
    FCompareLengths[i] = n;
  }
}

// Reads the record as the given session sees it, so each call costs a record read. RecordID has
// the six-byte layout of CompareReferences.
void TKDRRecordKeyRef::MakeFullKeyFromRecordID(const uint8_t* RecordID, uint8_t* KeyBuffer, int32_t SessionID) {
  if (!LTableData || !LTableData->GetFieldManager() || !LTableData->GetRecordManager())
    throw EKDRException(20170, "Cannot retrieve record for index");
  const TKDRFieldDefs* fields = LTableData->GetFieldManager()->GetFieldDefs();
  auto record = TKDRMemBlock<uint8_t>::Zeroed(fields->GetMemoryRecordBufferSize());
  TKDRNavigationInfo info;
  info.GetRecordMode = grmCurrent;
  info.RecordID = {le::LoadI32(RecordID), le::Load16(RecordID + 4)};
  info.RecordBuffer = record.Get();
  LTableData->GetRecordManager()->GetRecordBuffer(SessionID, info);
  // Without the record the order of the two keys is unknown, and going on could send a search down
  // the wrong branch.
  if (info.GetRecordResult != grrOK) throw EKDRException(20170, "Cannot retrieve record for index");
  MakeFullKeyFromRecordBuffer(record.Get(), KeyBuffer);
}

TKDRPageKeyRef::TKDRPageKeyRef() {
  SetPartCount(1);
  TKDRKeyPart& part = Parts[0];
  // Four bytes and no more: this key has no null flag, so the column comparison of record keys
  // does not fit it.
  part.ShortSize = 4;
  part.FullSize = 4;
  part.DataType = bftSignedInt32;
  FShortKeySize = 4;
  FFullKeySize = 4;
  FReferenceSize = 2;
  FCompareFieldCount = 1;
}

int TKDRPageKeyRef::CompareShortKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool, int32_t, const uint8_t*,
                                     const uint8_t*) {
  // The short key already is the whole key, so no reference, session or full key is needed to
  // decide.
  const int32_t a = le::LoadI32(KeyBuffer1), b = le::LoadI32(KeyBuffer2);
  return a < b ? -1 : (a > b ? 1 : 0);
}

int TKDRPageKeyRef::CompareFullKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) {
  return CompareShortKeys(KeyBuffer1, KeyBuffer2, false, 0, nullptr, nullptr);
}

void TKDRKeyPath::Clear() {
  // The items, PositionType and IndexState keep their old values; loops over the path stop at
  // Count.
  Count = 0;
  ItemNo = 0;
}

void TKDRKeyPath::Assign(const TKDRKeyPath& KeyPath) {
  Count = KeyPath.Count;
  ItemNo = KeyPath.ItemNo;
  PositionType = KeyPath.PositionType;
  IndexState = KeyPath.IndexState;
  // Only the levels in use are copied; slots beyond Count keep what they held.
  for (int32_t i = 0; i < Count && i < MaxLevels; ++i) Items[i] = KeyPath.Items[i];
}

void TKDRKeyPath::AddItem(int32_t aPageNo, int32_t aEntryNo, int32_t aEntryCount) {
  if (ItemNo < 0 || ItemNo >= MaxLevels) throw EKDRException(20051, "Invalid index key path");
  // Written at ItemNo, which then stands one past the new item. A path built from empty has ItemNo
  // equal to Count: both are 3 after three calls.
  Items[ItemNo] = {aPageNo, aEntryNo, aEntryCount};
  ++ItemNo;
  ++Count;
}

// The path must hold an item, since neither number is checked here. The slot itself is not wiped.
void TKDRKeyPath::DeleteLastItem() {
  --ItemNo;
  --Count;
}

bool TKDRKeyPath::PageExists(int32_t aPageNo) const {
  for (int32_t i = 0; i < Count && i < MaxLevels; ++i)
    if (Items[i].PageNo == aPageNo) return true;
  return false;
}

// Both paths must come from the same tree and have the same depth. The first level with different
// entries decides: entries 2, 5 lie before 2, 7. Where the entries are equal the next pages must
// be equal too, or the paths do not belong together and an exception is raised.
int TKDRKeyPath::Compare(const TKDRKeyPath& aKeyPath) const {
  if (Count != aKeyPath.Count) throw EKDRException(20051, "Invalid index key path");
  for (int32_t i = 0; i < Count && i < MaxLevels; ++i) {
    if (Items[i].PageNo != aKeyPath.Items[i].PageNo) throw EKDRException(20052, "Invalid index key path");
    if (Items[i].EntryNo < aKeyPath.Items[i].EntryNo) return -1;
    if (Items[i].EntryNo > aKeyPath.Items[i].EntryNo) return 1;
  }
  return 0;
}

// Gives a fraction, not a percentage, as if the pages of a level were equally full. Going up from
// the leaf, entry 5 of 10 below root entry 1 of 4 gives b = 5 + 10 * 1 = 15 and a = 40, so 0.375.
// An empty path, or a page with an entry count of 0, gives 0.
double TKDRKeyPath::GetApproxRecNoInPercents() const {
  double a = 1, b = 0;
  for (int32_t i = (Count < MaxLevels ? Count : MaxLevels) - 1; i >= 0; --i) {
    b += a * Items[i].EntryNo;
    a *= Items[i].EntryCount;
  }
  return a == 0 ? 0 : b / a;
}

int64_t TKDRKeyPath::GetBitmapRecNoByIndexPosition(int32_t MaxEntriesPerPage) const {
  // Unsigned arithmetic: a number past the 64-bit range wraps instead of
  // being undefined.
  const uint64_t base = static_cast<uint64_t>(static_cast<int64_t>(MaxEntriesPerPage) + 1);
  // The entry numbers become digits, root first, each raised by one so that entry 0 still counts
  // as a level. With 9 entries per page the base is 10, and entries 1 and 4 give 25.
  uint64_t result = 0;
  for (int32_t k = 0; k < Count && k < MaxLevels; ++k)
    result = result * base + static_cast<uint64_t>(static_cast<int64_t>(Items[k].EntryNo) + 1);
  return static_cast<int64_t>(result);
}

// Turns the number back into entries: 25 with 9 entries per page gives 4 on level 1 and 1 on level
// 0. Page numbers are set to -1 and entry counts to 0, since the number does not carry them. Zero
// or a negative number gives an empty path, and ItemNo is left at the root.
void TKDRKeyPath::FillItemsByBitmapRecNo(int64_t RecordNo, int32_t MaxEntriesPerPage) {
  Clear();
  const int64_t base = static_cast<int64_t>(MaxEntriesPerPage) + 1;
  // A base of 1 would never bring the number down in the loop below, and a base of 0 would divide
  // by zero.
  if (base < 2) throw EKDRException(20051, "Invalid index key path");
  int32_t digits = 0;
  for (int64_t n = RecordNo; n > 0; n /= base) ++digits;
  if (digits > MaxLevels) throw EKDRException(20051, "Invalid index key path");
  Count = digits;
  for (int32_t level = digits - 1; level >= 0 && RecordNo > 0; --level) {
    Items[level] = {-1, static_cast<int32_t>(RecordNo % base) - 1, 0};
    RecordNo /= base;
  }
}

int32_t TKDRKeyPath::GetCurrentPageNo() const {
  // Checked against the capacity, not against Count, so the caller must have put ItemNo on a
  // filled level; right after AddItem it stands one past the last.
  if (ItemNo < 0 || ItemNo >= MaxLevels) throw EKDRException(20051, "Invalid index key path");
  return Items[ItemNo].PageNo;
}

void TKDRKeyPath::SetCurrentPageNo(int32_t Value) { CurrentItem().PageNo = Value; }

// The reference points into Items, so changes made through it change the path itself.
TKDRKeyPathItem& TKDRKeyPath::CurrentItem() {
  if (ItemNo < 0 || ItemNo >= MaxLevels) throw EKDRException(20051, "Invalid index key path");
  return Items[ItemNo];
}

TKDRKeyPathItem& TKDRKeyPath::LastItem() {
  // Goes by Count and not by ItemNo, so it gives the deepest level wherever the current one is. An
  // empty path throws.
  if (Count < 1 || Count > MaxLevels) throw EKDRException(20051, "Invalid index key path");
  return Items[Count - 1];
}

const TKDRKeyPathItem& TKDRKeyPath::LastItem() const {
  if (Count < 1 || Count > MaxLevels) throw EKDRException(20051, "Invalid index key path");
  return Items[Count - 1];
}

}  // namespace kdr
