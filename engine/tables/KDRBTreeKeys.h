// B-tree keys and key paths: the key references that lay out and compare the
// keys of a tree (the base TKDRBTreeKeyRef, TKDRPageKeyRef for the page-number
// indexes) and TKDRKeyPath, the page and entry per level, root first, that
// names a position in a tree.
//
// A key buffer holds the index columns one after the other without padding:
//   offset of the column  1 byte   null flag (1 = null, 0 = not null)
//   + 1                   n bytes  the value in the memory record form
// A column cut in the short key holds MaxIndexedSize value bytes followed by
// 2 bytes that stay zero. The key of a page-number index is one signed 32-bit
// page number (4 bytes, no flag).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/foundation/KDRTypes.h"
#include "engine/storage/KDRPage.h"
#include "engine/tables/KDRBaseIndex.h"

namespace kdr {

class TKDRIndexDef;
class TKDRTableData;

// Layout of one index column inside the short and the full key.
struct TKDRKeyPart {
  int32_t OffsetInShortKeyBuffer = 0;
  int32_t OffsetInFullKeyBuffer = 0;
  int32_t OffsetInRecordBuffer = 0;
  int32_t FieldNo = 0;
  int32_t ShortSize = 0;
  int32_t FullSize = 0;
  int32_t AddedSize = 0;  // 2 when the column is cut in the short key
  TKDRBaseFieldType DataType = bftUnknown;
  bool Descending = false;
  bool CaseInsensitive = false;
};

// Told of every index page of a tree that is taken from the page cache,
// added or removed while it watches the tree (TKDRBTreeKeyRef's page
// observer): a change of the tree learns so which pages it touched.
class TKDRBTreePageObserver {
public:
  virtual void PageTouched(int32_t PageNo) = 0;

protected:
  ~TKDRBTreePageObserver() = default;
};

// Key layout of one tree and the order of its keys.
class TKDRBTreeKeyRef {
public:
  TKDRBTreeKeyRef() = default;
  virtual ~TKDRBTreeKeyRef() = default;
  TKDRBTreeKeyRef(const TKDRBTreeKeyRef&) = delete;
  TKDRBTreeKeyRef& operator=(const TKDRBTreeKeyRef&) = delete;

  int32_t GetPartCount() const { return static_cast<int32_t>(Parts.size()); }
  virtual void SetPartCount(int32_t Value);
  int32_t GetShortKeySize() const { return FShortKeySize; }
  int32_t GetFullKeySize() const { return FFullKeySize; }
  uint16_t GetReferenceSize() const { return FReferenceSize; }
  void SetReferenceSize(uint16_t Value) { FReferenceSize = Value; }
  bool GetKeyIsReference() const { return FKeyIsReference; }
  int32_t GetCompareFieldCount() const { return FCompareFieldCount; }
  void SetCompareFieldCount(int32_t Value) { FCompareFieldCount = Value; }
  // The observer told of the tree's pages as they are taken; nullptr for none.
  TKDRBTreePageObserver* GetPageObserver() const { return LPageObserver; }
  void SetPageObserver(TKDRBTreePageObserver* Value) { LPageObserver = Value; }

  // Compares two short keys: -1, 0 or 1. KeyBuffer1 may be written to for
  // the duration of the call (and is restored). References are optional.
  virtual int CompareShortKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys, int32_t SessionID,
                               const uint8_t* Reference1, const uint8_t* Reference2) = 0;
  // Compares two full keys: -1, 0 or 1.
  virtual int CompareFullKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) = 0;

  // Zero-filled key buffers of the engine memory manager.
  uint8_t* AllocShortKeyBuffer() const;
  uint8_t* AllocFullKeyBuffer() const;
  static void FreeAndNilKeyBuffer(uint8_t*& Buffer);

  // References of Size bytes: a 6-byte record ID by page number (signed),
  // then item number (unsigned); any other size byte by byte, unsigned, in
  // storage order. -1, 0 or 1.
  static int CompareReferences(const uint8_t* Reference1, const uint8_t* Reference2, int32_t Size);

  std::vector<TKDRKeyPart> Parts;

protected:
  TKDRBTreePageObserver* LPageObserver = nullptr;  // not owned
  int32_t FShortKeySize = 0;
  int32_t FFullKeySize = 0;
  uint16_t FReferenceSize = 0;
  bool FKeyIsReference = false;
  int32_t FCompareFieldCount = 0;
};

// Keys of a record index: the index columns of a record. Short keys, kept in
// index pages, may cut long columns; full keys always hold whole values and
// are made from the records when cut columns cannot decide.
class TKDRRecordKeyRef : public TKDRBTreeKeyRef {
public:
  TKDRRecordKeyRef() = default;

  // Lays out the parts of IndexDef's columns over aTableData's fields; 20044
  // and 20045 "Pointer is nil" without a field manager or field
  // definitions, 20043 for a column without a field, 20295 for a BLOB, CLOB
  // or wide CLOB field.
  void Assign(const TKDRIndexDef& IndexDef, TKDRTableData* aTableData);
  void SetPartCount(int32_t Value) override;

  // Fill a key from a memory record buffer; a null column gets flag 1 and
  // keeps its value bytes. The short form remembers RecordBuffer.
  void MakeShortKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer);
  void MakeFullKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer) const;

  // Compares the first CompareFieldCount columns, nulls first, each column
  // negated when descending. A cut column that is equal on the cut decides
  // nothing without MayUseFullKeys; with it and Reference2, the full keys of
  // both records decide when both values fill the cut (record 1 from
  // Reference1, else from the buffer the last short key was made from). 20170
  // when a record cannot be read.
  int CompareShortKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys, int32_t SessionID,
                       const uint8_t* Reference1, const uint8_t* Reference2) override;
  int CompareFullKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) override;

  // With PartialCompare, string columns of a non-null value in RecordBuffer
  // compare only as many characters as that value has (prefix search);
  // without it every column compares whole.
  void SetPartialCompare(const uint8_t* RecordBuffer, bool PartialCompare);

  TKDRTableData* GetTableData() const { return LTableData; }
  const std::vector<int32_t>& GetCompareLengths() const { return FCompareLengths; }

private:
  // The record's full key, read through the table's record manager (20170
  // "Cannot retrieve record for index" when it cannot be).
  void MakeFullKeyFromRecordID(const uint8_t* RecordID, uint8_t* KeyBuffer, int32_t SessionID);
  // Compares column i of two key buffers at the given offsets, the texts
  // limited to Length characters and never past Available value bytes.
  int ComparePart(int32_t i, const uint8_t* Key1, const uint8_t* Key2, int32_t Offset, int32_t Length,
                  int32_t Available) const;

  const uint8_t* LRecordBuffer = nullptr;  // the buffer of the last short key, not owned
  TKDRTableData* LTableData = nullptr;     // the table served, not owned
  std::vector<int32_t> FCompareLengths;    // per part: -1 whole values, n the first n characters
};

// Key of the record-page and BLOB-page indexes: one page number.
class TKDRPageKeyRef : public TKDRBTreeKeyRef {
public:
  TKDRPageKeyRef();

  // The two 4-byte keys as signed 32-bit integers; the rest is ignored.
  int CompareShortKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys, int32_t SessionID,
                       const uint8_t* Reference1, const uint8_t* Reference2) override;
  int CompareFullKeys(uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) override;
};

enum TKDRKeyPathPosition : uint8_t { kppUnknown, kppOnKey, kppBeforeKey, kppAfterKey, kppBOF, kppEOF };

struct TKDRKeyPathItem {
  int32_t PageNo = 0;
  int32_t EntryNo = 0;
  int32_t EntryCount = 0;
};

// Where a position lies in a tree: one page and entry per level, root first.
// The positions a B-tree index hands out are key paths.
class TKDRKeyPath : public TKDRIndexPosition {
public:
  static constexpr int32_t MaxLevels = 32;

  TKDRKeyPath() = default;
  TKDRKeyPath(const TKDRKeyPath&) = delete;
  TKDRKeyPath& operator=(const TKDRKeyPath&) = delete;

  void Clear();
  // Copies Count, ItemNo, PositionType, IndexState and the items in use.
  void Assign(const TKDRKeyPath& KeyPath);
  // Writes item ItemNo, then advances ItemNo and Count. A level past the
  // 32nd is refused with 20051 "Invalid index key path".
  void AddItem(int32_t aPageNo, int32_t aEntryNo, int32_t aEntryCount);
  void DeleteLastItem();
  void IncLevel() { ++ItemNo; }
  void DecLevel() { --ItemNo; }
  bool PageExists(int32_t aPageNo) const;
  // Orders two paths of one tree like the entries they name; paths of other
  // shapes raise 20051 (levels) or 20052 (pages) "Invalid index key path".
  int Compare(const TKDRKeyPath& aKeyPath) const;
  // The position as a fraction from 0 (first entry) towards 1.
  double GetApproxRecNoInPercents() const;
  // Distinct, ordered position numbers with digits in base MaxEntriesPerPage + 1.
  int64_t GetBitmapRecNoByIndexPosition(int32_t MaxEntriesPerPage) const;
  void FillItemsByBitmapRecNo(int64_t RecordNo, int32_t MaxEntriesPerPage);

  // PageNo of item ItemNo (20051 when ItemNo is outside 0..MaxLevels - 1).
  int32_t GetCurrentPageNo() const;
  void SetCurrentPageNo(int32_t Value);
  // The item of the current level (ItemNo) and of the last level in use.
  TKDRKeyPathItem& CurrentItem();
  TKDRKeyPathItem& LastItem();
  const TKDRKeyPathItem& LastItem() const;

  std::array<TKDRKeyPathItem, MaxLevels> Items{};
  int32_t Count = 0;
  int32_t ItemNo = 0;
  TKDRKeyPathPosition PositionType = kppUnknown;
  int32_t IndexState = 0;
};

}  // namespace kdr
