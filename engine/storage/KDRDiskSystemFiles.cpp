// TKDRSystemDirectory and TKDRTableListFile: the system directory and the
// table list, each the whole content of a transacted internal file, read and
// written as the engine's own session. The stored items are given in
// KDRDiskSystemFiles.h.
#include "engine/storage/KDRDiskSystemFiles.h"

#include <cstring>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRStrUtils.h"

namespace kdr {

namespace {

// The engine's own session: all catalog access runs as it.
constexpr int32_t EngineSession = -2;

// The whole content of a transacted file.
std::vector<uint8_t> ReadWhole(TKDRInternalDBTransactedAccessFile& File, TKDRDiskPageManager& PageManager) {
  // The size is compared with the capacity while still signed, so a negative size passes this test
  // and is dealt with when the buffer is made.
  const int32_t size = File.GetSize(EngineSession);
  // The catalogs are stored uncompressed, so their content fits the pages of
  // the file; a header that claims more is damage, refused before a buffer of
  // that size is taken.
  if (size > detail::KDRInternalFileCapacity(PageManager))
    throw EKDRException(30388, "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d",
                        {size, 0, size});
  // A negative size becomes an empty buffer, because the cast to size_t would otherwise ask for an
  // enormous one. An empty catalog therefore comes back as an empty vector, which both loaders
  // turn into an empty list.
  std::vector<uint8_t> bytes(static_cast<size_t>(size < 0 ? 0 : size));
  File.ReadFile(EngineSession, bytes.data(), static_cast<int32_t>(bytes.size()), true);
  return bytes;
}

// The name as compared: its wide form upper-cased by the locale's rules.
std::u16string NameKey(const plat::AnsiString& Name) { return KDRWideUpperCase(plat::AnsiToWide(Name)); }

// Names are cut, not refused: a 300-character name keeps its first 255 characters, the most that a
// single length byte can describe.
plat::AnsiString CutName(const plat::AnsiString& Name) {
  return Name.size() > KDRMaxTableNameLength ? Name.substr(0, KDRMaxTableNameLength) : Name;
}

// Names are held as ANSI text and converted to UTF-8 only on the way out, for error messages and
// for GetTablesList.
std::string NameText(const plat::AnsiString& Name) { return plat::AnsiToUtf8(Name); }

}  // namespace

// ---------------------------------------------------------------------------
// TKDRSystemDirectory

TKDRSystemDirectory::TKDRSystemDirectory(TKDRDiskPageManager* PageManager)
    : LPageManager(PageManager),
      FHandle(std::make_unique<TKDRInternalDBTransactedAccessFile>(PageManager, ptFileSystemDirectory)) {}

// The start page is known only once the file has been created, so the check follows the creation.
// It matters because LoadDirectory opens the constant page and has no other way to find the
// directory.
void TKDRSystemDirectory::CreateDirectory() {
  FHandle->CreateFile(EngineSession);
  if (FHandle->GetStartPageNo() != KDRSystemDirectoryPageNo)
    throw EKDRException(30392, "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
                        {FHandle->GetStartPageNo(), KDRSystemDirectoryPageNo});
}

// Memory is replaced only after the read has succeeded, so a read that throws leaves the previous
// items in FFileList.
void TKDRSystemDirectory::LoadDirectory() {
  FHandle->OpenFile(KDRSystemDirectoryPageNo);
  const std::vector<uint8_t> bytes = ReadWhole(*FHandle, *LPageManager);
  FFileList.clear();
  // Only whole items are taken: 12 bytes give items at offsets 0 and 5, and the last 2 bytes are
  // ignored.
  for (size_t at = 0; at + KDRSystemDirectoryListItemSize <= bytes.size(); at += KDRSystemDirectoryListItemSize) {
    TKDRSystemDirectoryListItem item;
    item.FileID = bytes[at];
    item.FirstPageNo = le::LoadI32(bytes.data() + at + 1);
    FFileList.push_back(item);
  }
}

// Items are packed field by field because the struct in memory may have padding after FileID,
// while the stored item is exactly 5 bytes. Item 2, for example, has its type at byte 10 and its
// page number at bytes 11 to 14.
void TKDRSystemDirectory::SaveDirectory() {
  std::vector<uint8_t> bytes(FFileList.size() * KDRSystemDirectoryListItemSize);
  for (size_t i = 0; i < FFileList.size(); ++i) {
    uint8_t* at = bytes.data() + i * KDRSystemDirectoryListItemSize;
    at[0] = FFileList[i].FileID;
    le::StoreI32(at + 1, FFileList[i].FirstPageNo);
  }
  FHandle->WriteFile(EngineSession, bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0);
}

// Duplicates are not checked here. A second item of the same type would be saved too, but
// GetFileFirstPageNo would still return the earlier one.
void TKDRSystemDirectory::CreateFile(TKDRDBFileType FileType, int32_t FirstPageNo) {
  FFileList.push_back({static_cast<uint8_t>(FileType), FirstPageNo});
}

int32_t TKDRSystemDirectory::GetFileFirstPageNo(TKDRDBFileType FileType) const {
  for (const TKDRSystemDirectoryListItem& item : FFileList)
    if (item.FileID == FileType) return item.FirstPageNo;
  return -1;
}

// ---------------------------------------------------------------------------
// TKDRTableListFile

TKDRTableListFile::TKDRTableListFile(TKDRDiskPageManager* PageManager) : LPageManager(PageManager) {}

// Works through a local file object and leaves FHandle alone, so the returned page must be passed
// to OpenFile before Load or Save can be used.
int32_t TKDRTableListFile::CreateFile() {
  TKDRInternalDBTransactedAccessFile file(LPageManager, ptTableList);
  file.CreateFile(EngineSession);
  return file.GetStartPageNo();
}

// An open list must be closed with CloseFile before another can be opened; the check keeps the
// current handle from being silently replaced.
void TKDRTableListFile::OpenFile(int32_t aStartPageNo) {
  if (FHandle) throw EKDRException(30393, "Table list file already opened.");
  FHandle = std::make_unique<TKDRInternalDBTransactedAccessFile>(LPageManager, ptTableList);
  FHandle->OpenFile(aStartPageNo);
}

// Only the handle is dropped. FTableList stays, so lookups by name still answer from the items
// last held in memory.
void TKDRTableListFile::CloseFile() { FHandle.reset(); }

int32_t TKDRTableListFile::GetStartPageNo() const { return FHandle ? FHandle->GetStartPageNo() : -1; }

// Load and Save get the file through this check, so on a closed list they throw before touching
// any data. Operation only names the attempted action in the message.
TKDRInternalDBTransactedAccessFile& TKDRTableListFile::Handle(const char* Operation) const {
  if (!FHandle) throw EKDRException(30389, "Cannot perform this operation (%s) on closed internal file", {Operation});
  return *FHandle;
}

// The items are built in a local list and moved in at the end, so a failure on the way leaves
// FTableList as it was.
void TKDRTableListFile::Load() {
  const std::vector<uint8_t> bytes = ReadWhole(Handle("ReadFile"), *LPageManager);
  std::vector<TKDRTableListItem> list;
  for (size_t at = 0; at + KDRTableListItemSize <= bytes.size(); at += KDRTableListItemSize) {
    const uint8_t* p = bytes.data() + at;
    TKDRTableListItem item;
    // The length byte can never run past the 256-byte name field.
    item.TableName = plat::AnsiFromBytes(p + 1, p[0]);
    item.TableID = le::LoadI32(p + 256);
    item.MetaDataFilePageNo = le::LoadI32(p + 260);
    item.MostUpdatedFilePageNo = le::LoadI32(p + 264);
    item.LocksFilePageNo = le::LoadI32(p + 268);
    list.push_back(std::move(item));
  }
  FTableList = std::move(list);
}

void TKDRTableListFile::Save() {
  TKDRInternalDBTransactedAccessFile& file = Handle("WriteFile");
  // Zero filling gives the unused tail of each name field a fixed content. For the name "abc",
  // byte 0 holds 3, bytes 1 to 3 the letters, and bytes 4 to 255 stay zero.
  std::vector<uint8_t> bytes(FTableList.size() * KDRTableListItemSize, 0);
  for (size_t i = 0; i < FTableList.size(); ++i) {
    uint8_t* p = bytes.data() + i * KDRTableListItemSize;
    // The cut guards the copy below: at most 255 characters after the length byte end at byte 255,
    // just before TableID at 256.
    const plat::AnsiString name = CutName(FTableList[i].TableName);
    p[0] = static_cast<uint8_t>(name.size());
    std::memcpy(p + 1, name.data(), name.size());
    le::StoreI32(p + 256, FTableList[i].TableID);
    le::StoreI32(p + 260, FTableList[i].MetaDataFilePageNo);
    le::StoreI32(p + 264, FTableList[i].MostUpdatedFilePageNo);
    le::StoreI32(p + 268, FTableList[i].LocksFilePageNo);
  }
  file.WriteFile(EngineSession, bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0);
}

// A linear search that converts the wanted name once and each stored name as it goes, so "Orders"
// finds "ORDERS". The position it returns holds only until an item is removed.
int32_t TKDRTableListFile::Find(const plat::AnsiString& TableName) const {
  const std::u16string key = NameKey(TableName);
  for (size_t i = 0; i < FTableList.size(); ++i)
    if (NameKey(FTableList[i].TableName) == key) return static_cast<int32_t>(i);
  return -1;
}

void TKDRTableListFile::AddTable(int32_t TableID, const plat::AnsiString& TableName, int32_t MetadataFilePageNo,
                                 int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo) {
  // The name is checked before anything is added, so a refused table leaves the list unchanged.
  // The ID and page numbers are stored as given.
  if (Find(TableName) >= 0)
    throw EKDRException(30395, "Cannot create table. Table '%s' already exists", {NameText(TableName)});
  TKDRTableListItem item;
  item.TableName = CutName(TableName);
  item.TableID = TableID;
  item.MetaDataFilePageNo = MetadataFilePageNo;
  item.MostUpdatedFilePageNo = MostUpdatedFilePageNo;
  item.LocksFilePageNo = LocksFilePageNo;
  FTableList.push_back(std::move(item));
}

void TKDRTableListFile::OpenTable(const plat::AnsiString& TableName, int32_t& TableID, int32_t& MetadataFilePageNo,
                                  int32_t& MostUpdatedFilePageNo, int32_t& LocksFilePageNo) const {
  // The lookup comes before any assignment, so the output arguments keep their values when the
  // table is not found.
  const int32_t found = Find(TableName);
  if (found < 0) throw EKDRException(30396, "Table '%s' not exists.", {NameText(TableName)});
  const TKDRTableListItem& item = FTableList[static_cast<size_t>(found)];
  TableID = item.TableID;
  MetadataFilePageNo = item.MetaDataFilePageNo;
  MostUpdatedFilePageNo = item.MostUpdatedFilePageNo;
  LocksFilePageNo = item.LocksFilePageNo;
}

void TKDRTableListFile::RemoveTable(const plat::AnsiString& TableName) {
  const int32_t found = Find(TableName);
  if (found < 0) throw EKDRException(30405, "Table '%s' not exists.", {NameText(TableName)});
  // Later items move down one place and keep their creation order. Only the list entry goes; the
  // table's own files are not touched here.
  FTableList.erase(FTableList.begin() + found);
}

void TKDRTableListFile::RenameTable(const plat::AnsiString& TableName, const plat::AnsiString& NewTableName) {
  const int32_t found = Find(TableName);
  if (found < 0) throw EKDRException(30397, "Table '%s' not exists.", {NameText(TableName)});
  // Only the name changes; the item keeps its position, ID and page numbers.
  FTableList[static_cast<size_t>(found)].TableName = CutName(NewTableName);
}

bool TKDRTableListFile::TableExists(const plat::AnsiString& TableName) const { return Find(TableName) >= 0; }

// Loading replaces the list in memory, so additions, removals and renames not yet saved are lost.
// The list must be open, and List is cleared only after the load succeeds.
void TKDRTableListFile::GetTablesList(std::vector<std::string>& List) {
  Load();
  List.clear();
  for (const TKDRTableListItem& item : FTableList) List.push_back(NameText(item.TableName));
}

}  // namespace kdr
