// Index pages of the B-trees (page type 12): TKDRBTreePage reads and writes
// the bytes of one page taken from the page cache, offers the raw entry
// operations (copy, insert, delete, capacity tests) and hands every tree
// operation to its leaf or node controller.
//
// Page data layout (offsets from the start of the page data, behind the
// 40-byte page header; little-endian):
//   0   1  IsRoot          1 on the root page of a tree
//   1   1  IsLeaf          1 on a leaf page, 0 on a node page
//   2   4  LeftPageNo      left neighbour on the same level, -1 for none
//   6   4  RightPageNo     right neighbour on the same level, -1 for none
//   10  1  HasKeys         1 written by InitAsRoot, 0 by Init; never read
//   11  1  HasSuffixes     1: every entry carries a 6-byte suffix pointer
//   12  2  KeyPrefixSize   bytes of the key in each entry
//   14  2  EntryCount      entries on the page (unsigned)
//   16  2  PagePrefixSize  bytes of a prefix stored once at offset 18
//   18  PagePrefixSize     page prefix (empty in every page written)
//   18 + PagePrefixSize    EntryCount entries, packed, in key order
// Entry: KeyPrefixSize key bytes, then the reference (leaf: the key
// reference's ReferenceSize bytes; node: the child's page number, int32),
// then a 6-byte suffix pointer when HasSuffixes is 1.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/KDRBaseConditions.h"
#include "engine/storage/KDRPage.h"
#include "engine/storage/KDRPageManager.h"
#include "engine/tables/KDRBTreeControllers.h"
#include "engine/tables/KDRBTreeKeys.h"

namespace kdr {

class TKDRBTreePage : public TKDRPageController {
public:
  static constexpr int32_t IndexHeaderSize = 18;
  static constexpr int32_t SuffixPtrSize = 6;
  static constexpr int32_t NodeReferenceSize = 4;

  // Wraps aPage (taken from PageManager; neither is owned) with KeyRef, the
  // tree's key reference (not owned).
  TKDRBTreePage(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef, TKDRPage* aPage);
  ~TKDRBTreePage() override;
  TKDRBTreePage(const TKDRBTreePage&) = delete;
  TKDRBTreePage& operator=(const TKDRBTreePage&) = delete;

  // Page life. AddIndexPage adds a page of type 12 and runs Init on it;
  // GetIndexPage takes page PageNo of type 12 and checks that its entries lie
  // inside the page (a damaged page raises 20028). Both give a page that is
  // handed back when the pointer is reset or PutIndexPage is called.
  static TKDRBTreePagePtr AddIndexPage(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef, int32_t SessionID);
  static TKDRBTreePagePtr GetIndexPage(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef, int32_t SessionID,
                                       int32_t PageNo);
  TKDRBTreePagePtr AddIndexPage(int32_t SessionID) const { return AddIndexPage(LPageManager, LKeyRef, SessionID); }
  TKDRBTreePagePtr GetIndexPage(int32_t SessionID, int32_t PageNo) const {
    return GetIndexPage(LPageManager, LKeyRef, SessionID, PageNo);
  }
  static void PutIndexPage(TKDRBTreePagePtr& Page) { Page.reset(); }
  void RemoveIndexPage(int32_t SessionID, int32_t PageNo) const;

  void Init();
  void InitAsRoot();

  // The page manager the tree's pages come from and the tree's key reference.
  TKDRPageManager* GetIndexPageManager() const { return LPageManager; }
  TKDRBTreeKeyRef* GetKeyRef() const { return LKeyRef; }

  // Header fields, read and written in place.
  bool GetIsRoot() const { return GetPageData()[0] != 0; }
  void SetIsRoot(bool Value) { GetPageData()[0] = Value ? 1 : 0; }
  bool GetIsLeaf() const { return GetPageData()[1] != 0; }
  void SetIsLeaf(bool Value) { GetPageData()[1] = Value ? 1 : 0; }
  int32_t GetLeftPageNo() const { return le::LoadI32(GetPageData() + 2); }
  void SetLeftPageNo(int32_t Value) { le::StoreI32(GetPageData() + 2, Value); }
  int32_t GetRightPageNo() const { return le::LoadI32(GetPageData() + 6); }
  void SetRightPageNo(int32_t Value) { le::StoreI32(GetPageData() + 6, Value); }
  bool GetHasKeys() const { return GetPageData()[10] != 0; }
  void SetHasKeys(bool Value) { GetPageData()[10] = Value ? 1 : 0; }
  bool GetHasSuffixes() const { return GetPageData()[11] != 0; }
  void SetHasSuffixes(bool Value) { GetPageData()[11] = Value ? 1 : 0; }
  int32_t GetKeyPrefixSize() const { return le::Load16(GetPageData() + 12); }
  void SetKeyPrefixSize(int32_t Value) { le::Store16(GetPageData() + 12, static_cast<uint16_t>(Value)); }
  int32_t GetEntryCount() const { return le::Load16(GetPageData() + 14); }
  void SetEntryCount(int32_t Value) { le::Store16(GetPageData() + 14, static_cast<uint16_t>(Value)); }
  int32_t GetPagePrefixSize() const { return le::Load16(GetPageData() + 16); }
  void SetPagePrefixSize(int32_t Value) { le::Store16(GetPageData() + 16, static_cast<uint16_t>(Value)); }

  // Derived sizes.
  int32_t GetEntriesOffset() const { return GetPagePrefixSize() + IndexHeaderSize; }
  int32_t GetReferenceSize() const { return GetIsLeaf() ? LKeyRef->GetReferenceSize() : NodeReferenceSize; }
  int32_t GetSuffixPtrSize() const { return SuffixPtrSize; }
  int32_t GetEntrySize() const {
    return GetKeyPrefixSize() + GetReferenceSize() + (GetHasSuffixes() ? SuffixPtrSize : 0);
  }

  // Entry access; positions are not checked here.
  uint8_t* GetPKey(int32_t KeyPosition) const {
    return GetPageData() + GetEntriesOffset() + KeyPosition * GetEntrySize();
  }
  uint8_t* GetPReference(int32_t RefPosition) const { return GetPKey(RefPosition) + GetKeyPrefixSize(); }
  // The child page number of a node entry.
  int32_t GetChildPageNo(int32_t Position) const { return le::LoadI32(GetPReference(Position)); }
  void UpdateKey(int32_t Position, const uint8_t* Key);
  void UpdateReference(int32_t Position, const uint8_t* Reference);
  // Header (and page prefix) of Source, then Count of its entries from StartNo.
  void CopyFrom(const TKDRBTreePage& Source, int32_t StartNo, int32_t Count);
  // Count entries of Source from StartNo behind the last entry.
  void AppendFrom(const TKDRBTreePage& Source, int32_t StartNo, int32_t Count);
  // Count entries of Source from StartNo in front of the first entry.
  void InsertFrom(const TKDRBTreePage& Source, int32_t StartNo, int32_t Count);

  // Raw entry operations; none sets the dirty flag.
  bool HasRoomForEntry() const;
  bool IsOverflow() const;
  bool IsUnderflow() const;
  // Whether this page's entries fit into Page together with Page's own.
  bool FitsForMerge(const TKDRBTreePage& Page) const;
  // Inserts at Pos (0 .. EntryCount) a zeroed key, overwritten by Key when
  // given, and the reference; a full page's buffer grows by one entry first.
  void InsertEntryAt(int32_t Pos, const uint8_t* Key, const uint8_t* Reference);
  // Deletes entry Pos; an empty page raises 20025.
  void DeleteEntryAt(int32_t Pos);
  // Key compare with entry Pos and reference compare with entry Pos.
  int CompareKeyAt(bool MayUseFullKeys, int32_t SessionID, uint8_t* Key, int32_t Pos) const;
  int CompareReferenceAt(const uint8_t* Reference, int32_t Pos) const;

  // Tree operations, handed to the leaf or the node controller.
  void InsertLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath);
  bool DeleteLeafEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath);
  bool FindEntry(int32_t SessionID, uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& Position);
  bool GetFirstPosition(int32_t SessionID, TKDRKeyPath& Position);
  bool GetLastPosition(int32_t SessionID, TKDRKeyPath& Position);
  // False at once on a page without entries.
  bool FindByCondition(int32_t SessionID, bool First, uint8_t* Key, TKDRSearchCondition Operator,
                       TKDRKeyPath& Position);
  void FreeAllPages(int32_t SessionID, bool KeepRootPage);
  void CheckIntegrity(int32_t SessionID, TKDRKeyPath& KeyPath);
  void GetFirstKey(int32_t SessionID, uint8_t* Key);
  void GetLastKey(int32_t SessionID, uint8_t* Key);
  void GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference);
  void GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference);
  // Node pages only (a leaf raises 20020 and 20024 "Internal index error").
  void InsertNodeEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, TKDRKeyPath& KeyPath);
  // MovedFirstKey: see TKDRBTreeNodeController::DeleteNodeEntry.
  void DeleteNodeEntry(int32_t SessionID, TKDRKeyPath& KeyPath, bool MergeWithLeft,
                       const uint8_t* MovedFirstKey = nullptr, bool EntriesMoved = true);

  // Raises 20028 "Index integrity error. PageNo=%d EntryNo=%d" unless the
  // header describes entries that lie inside the page data.
  void CheckPageLayout() const;

private:
  TKDRBTreePageController& Controller() const;

  TKDRBTreeKeyRef* LKeyRef;        // not owned
  TKDRPageManager* LPageManager;   // not owned
  // Both work on this page; the page's IsLeaf byte chooses one per call.
  mutable TKDRBTreeLeafController FLeafController;
  mutable TKDRBTreeNodeController FNodeController;
};

// The controllers' forwarders to their page.
inline TKDRBTreeKeyRef* TKDRBTreePageController::GetKeyRef() const { return FPage->GetKeyRef(); }
inline uint8_t* TKDRBTreePageController::GetPKey(int32_t Position) const { return FPage->GetPKey(Position); }
inline uint8_t* TKDRBTreePageController::GetPReference(int32_t Position) const {
  return FPage->GetPReference(Position);
}
inline int TKDRBTreePageController::CompareKeyAt(bool MayUseFullKeys, int32_t SessionID, uint8_t* Key,
                                                 int32_t Position) const {
  return FPage->CompareKeyAt(MayUseFullKeys, SessionID, Key, Position);
}
inline int TKDRBTreePageController::CompareReferenceAt(const uint8_t* Reference, int32_t Position) const {
  return FPage->CompareReferenceAt(Reference, Position);
}

// Moves a position (a key path ending at a leaf entry) to the next
// (Forward) or prior entry in index order: the deepest level that can move
// moves, every level below it goes to its page's right (left) neighbour on the
// same level. False when the position is at the last (first) entry. An empty
// path raises EmptyPathCode "Index error: invalid position", a missing
// neighbour BrokenLinkCode "Index error: invalid page number".
bool KDRMoveIndexPosition(TKDRPageManager* PageManager, TKDRBTreeKeyRef* KeyRef, int32_t SessionID,
                          TKDRKeyPath& Position, bool Forward, int32_t EmptyPathCode, int32_t BrokenLinkCode);

}  // namespace kdr
