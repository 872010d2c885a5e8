// FastIniFile: the program's INI file class. The whole file is kept in memory
// as a list of classified lines; a key line is split into name and value only
// when a lookup first passes over it, so comments, blank lines, duplicates and
// lines never looked at are written back exactly as read, in their order.
// Sections are found through 256 hash buckets and a one-entry cache; keys by
// line scan, or through per-section hashed key buckets when sections are large.
//
// INI text as read and written:
//   [name]          a section header; blanks inside the brackets are trimmed
//   name=value      a key line; blanks around name and value are trimmed
//   ;text           a comment line
//   (empty)         a blank line
//   anything else   kept as it is; never matches a key
// A ";" outside double quotes in a value starts an inline comment. Every line
// is written back followed by CR LF. The file is written only when something
// changed, through a temporary file that replaces it when complete.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace qbx {

// A file that exists but cannot be opened or read ("Cannot open file "%s". %s").
class EFOpenError : public plat::EOSError {
public:
  using plat::EOSError::EOSError;
};
// A file that cannot be created or written ("Cannot create file "%s". %s").
class EFCreateError : public plat::EOSError {
public:
  using plat::EOSError::EOSError;
};

// The whole content of a file; EFOpenError when it cannot be opened or read.
std::string ReadFileBytes(const std::string& FileName);

// Line kinds, one byte, in this order.
enum class TIniKeyType : uint8_t { ikIdent, ikEmptyIdent, ikRawIdent, ikSection, ikComment, ikBlank };

// The text encoding of a file. Default: read by byte-order mark, else in the
// ANSI code page; written in the ANSI code page without a mark.
enum class TIniEncoding : uint8_t { Default, UTF8, Unicode, BigEndianUnicode };

// One line of the file.
struct TIniItem {
  TIniKeyType FKeyType = TIniKeyType::ikBlank;
  uint32_t FIdentHash = 0;     // hash of the key name; ikIdent only
  std::u16string FIdentStr;    // key name, section name, or the whole line
  std::u16string FValueStr;    // the value of an ikIdent line (with any inline comment)
};

using TCompareFunc = bool (*)(std::u16string_view, std::u16string_view);
using THashOfFunc = uint32_t (*)(std::u16string_view);

// Line counts by kind. Raw lines count as idents.
class TStatistics {
public:
  int32_t GetBlankLines() const { return FBlankLines; }
  int32_t GetComments() const { return FComments; }
  int32_t GetIdents() const { return FIdents; }
  int32_t GetSections() const { return FSections; }
  void Clear() { FBlankLines = FComments = FIdents = FSections = 0; }
  void Count(TIniKeyType Kind, int32_t Delta);

private:
  int32_t FBlankLines = 0;
  int32_t FComments = 0;
  int32_t FIdents = 0;
  int32_t FSections = 0;
};

// The hashed key index of one section: line numbers of its ikIdent lines, in
// line order, by hash mod 256.
struct TIdentBuckets {
  std::array<std::vector<int32_t>, 256> Buckets;
};

struct TSectionItem {
  TSectionItem* FNext = nullptr;                 // next entry of the same bucket (owned by the index)
  std::unique_ptr<TIdentBuckets> FIdentBuckets;  // built on demand in hashed mode
  int32_t FIndex = 0;                            // the line after the section's header
  std::u16string FName;
};

// The section index: 256 buckets of chains, a new entry at the head of its chain.
class TSectionItems {
public:
  TSectionItems() = default;
  ~TSectionItems();
  TSectionItems(const TSectionItems&) = delete;
  TSectionItems& operator=(const TSectionItems&) = delete;

  TSectionItem* Add(std::u16string_view S, int32_t Index);
  void Clear();
  // Removes Item from its chain and frees it.
  void Delete(TSectionItem* Item);
  // The first entry of S's chain whose name compares equal (the one added last).
  TSectionItem* Find(std::u16string_view S) const;
  // Every entry; for shifting indexes.
  template <class F>
  void ForEach(F f) const {
    for (TSectionItem* head : FBuckets)
      for (TSectionItem* p = head; p; p = p->FNext) f(*p);
  }
  void SetFuncs(TCompareFunc Compare, THashOfFunc Hash) {
    FCompareFunc = Compare;
    FHashOfFunc = Hash;
  }

private:
  std::array<TSectionItem*, 256> FBuckets{};
  TCompareFunc FCompareFunc = nullptr;
  THashOfFunc FHashOfFunc = nullptr;
};

// The line store.
class TIniItems {
public:
  TIniItems();

  int32_t Add(std::u16string_view S);
  void Insert(int32_t Index, std::u16string_view S);
  void Delete(int32_t Index) { Delete(Index, 1); }
  void Delete(int32_t Index, int32_t N);
  void Clear();
  // The line as it is written back.
  std::u16string Get(int32_t Index) const;
  // Replaces the line's FIdentStr.
  void Put(int32_t Index, std::u16string_view S);
  // The line's record, a raw line parsed first.
  const TIniItem& GetItem(int32_t Index);
  std::u16string GetName(int32_t Index);
  std::u16string GetValue(int32_t Index);
  void SetValue(int32_t Index, std::u16string_view S);
  // The line after the section's header, or -1; Force appends a missing section.
  int32_t IndexOfSection(std::u16string_view Section, bool Force);
  // The first key line of the section with that name, or -1; Force adds a missing key.
  int32_t IndexOfIdent(std::u16string_view Section, std::u16string_view Ident, bool Force);
  // Through the hashed key index: the last key line of that name.
  int32_t IndexOfIdentHashed(std::u16string_view Section, std::u16string_view Ident, bool Force);

  int32_t GetCount() const { return static_cast<int32_t>(FList.size()); }
  int32_t GetCapacity() const { return FCapacity; }
  void SetCapacity(int32_t Value);
  bool GetHashAll() const { return FHashAll; }
  void SetHashAll(bool Value) { FHashAll = Value; }
  bool GetFlushFileBuffers() const { return FFlushFileBuffers; }
  void SetFlushFileBuffers(bool Value) { FFlushFileBuffers = Value; }
  const TStatistics& GetStatistics() const { return FStatistics; }
  std::u16string GetText() const;
  void SetText(std::u16string_view Text);
  void SetFuncs(TCompareFunc Compare, THashOfFunc Hash);
  THashOfFunc GetHashOfFunc() const { return FHashOfFunc; }
  TCompareFunc GetCompareFunc() const { return FCompareFunc; }

  // Section helpers for the file class.
  TSectionItem* FindSection(std::u16string_view Section);
  void DeleteSectionEntry(TSectionItem* Item);
  // The end of the section's lines (one past the last), that is the next header or the end.
  int32_t SectionEnd(int32_t Start) const;
  // Inserts a classified key line.
  int32_t AddIdent(int32_t SectionStart, std::u16string_view Ident);
  void InsertLine(int32_t Index, TIniItem Item);
  void DropCache(const TSectionItem* Item) {
    if (FLastSectionItem == Item) FLastSectionItem = nullptr;
  }

private:
  void CheckIndex(int32_t Index, int32_t Limit) const;
  void Grow();
  void Parse(TIniItem& Item);
  void Shift(int32_t From, int32_t Delta);
  TIniItem Classify(std::u16string_view S);

  std::vector<TIniItem> FList;
  int32_t FCapacity = 0;
  TCompareFunc FCompareFunc = nullptr;
  THashOfFunc FHashOfFunc = nullptr;
  bool FDirtyHash = false;
  bool FFlushFileBuffers = false;
  bool FHashAll = false;
  TSectionItem* FLastSectionItem = nullptr;  // cache of the section found last (owned by FSections)
  TSectionItems FSections;
  TStatistics FStatistics;
};

enum class TInsertPosition : uint8_t { ipAppend, ipBeforeSection, ipAfterSection, ipBeforeIdent, ipAfterIdent };
enum class TInsertMode : uint8_t { imCanCreateKey = 1, imOverwriteExisting = 2 };
inline TInsertMode operator|(TInsertMode a, TInsertMode b) {
  return static_cast<TInsertMode>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
inline bool HasMode(uint8_t Mode, TInsertMode m) { return (Mode & static_cast<uint8_t>(m)) != 0; }

struct TIniPoint {
  int32_t X = 0, Y = 0;
};
struct TIniRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The INI file. Every name and value crosses the interface as UTF-8.
class TFastIniFile {
public:
  explicit TFastIniFile(std::string AFileName, TIniEncoding Encoding = TIniEncoding::Default);
  // Saves changes; a failing save is swallowed here (call UpdateFile to see it).
  ~TFastIniFile();
  TFastIniFile(const TFastIniFile&) = delete;
  TFastIniFile& operator=(const TFastIniFile&) = delete;

  const std::string& GetFileName() const { return FFileName; }
  void UpdateFile() { SaveChanges(); }
  void Release();
  void Rename(const std::string& AFileName, bool Reload);

  // The contract.
  std::string ReadString(std::string_view Section, std::string_view Ident, std::string_view Default);
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
  int32_t ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default);
  void WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value);
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default);
  void WriteBool(std::string_view Section, std::string_view Ident, bool Value);
  plat::TDateTime ReadDate(std::string_view Section, std::string_view Ident, plat::TDateTime Default);
  void WriteDate(std::string_view Section, std::string_view Ident, plat::TDateTime Value);
  plat::TDateTime ReadDateTime(std::string_view Section, std::string_view Ident, plat::TDateTime Default);
  void WriteDateTime(std::string_view Section, std::string_view Ident, plat::TDateTime Value);
  plat::TDateTime ReadTime(std::string_view Section, std::string_view Ident, plat::TDateTime Default);
  void WriteTime(std::string_view Section, std::string_view Ident, plat::TDateTime Value);
  double ReadFloat(std::string_view Section, std::string_view Ident, double Default);
  void WriteFloat(std::string_view Section, std::string_view Ident, double Value);
  // Bytes as hexadecimal text, two upper-case digits a byte: WriteBinaryStream
  // writes the bytes of Value from its position to its end; ReadBinaryStream
  // writes the bytes of the value's leading digit pairs into Value at its
  // position, puts the position back to where they start and returns their
  // number (0 for a missing key).
  void WriteBinaryStream(std::string_view Section, std::string_view Ident, plat::TStream& Value);
  int32_t ReadBinaryStream(std::string_view Section, std::string_view Ident, plat::TStream& Value);
  void ReadSection(std::string_view Section, std::vector<std::string>& Strings);
  void ReadSections(std::vector<std::string>& Strings);
  // The sections below Section: those named Section, "\" and more (every
  // section when Section is empty), full names in file order.
  void ReadSections(std::string_view Section, std::vector<std::string>& Strings);
  // The names below Section with Section and its "\" cut off, each once; only
  // the next level (up to the next "\") unless Recurse.
  void ReadSubSections(std::string_view Section, std::vector<std::string>& Strings, bool Recurse = false);
  void ReadSectionValues(std::string_view Section, std::vector<std::string>& Strings);
  void EraseSection(std::string_view Section) { EraseSection(Section, false); }
  void EraseSection(std::string_view Section, bool RemoveLeadingCommentLines);
  void DeleteKey(std::string_view Section, std::string_view Ident);
  // Through ReadSection, ignoring case.
  bool ValueExists(std::string_view Section, std::string_view Ident);
  // Through the line scan.
  bool ValueExist(std::string_view Section, std::string_view Ident);
  bool SectionExists(std::string_view Section);

  // Further operations.
  int32_t GetSectionItemCount(std::string_view Section);
  void GetStrings(std::vector<std::string>& List);
  void SetStrings(const std::vector<std::string>& List, bool ForceUpdate);
  std::string ReadInlineComment(std::string_view Section, std::string_view Ident, std::string_view Default);
  void ClearSection(std::string_view Section);
  bool AppendSection(std::string_view Section);
  bool InsertSection(std::string_view Section, std::string_view NewSection, TInsertPosition Where);
  bool InsertComment(std::string_view Section, std::string_view Ident, std::string_view Comment,
                     TInsertPosition Where, uint8_t Mode);
  bool InsertBlankLine(std::string_view Section, std::string_view Ident, TInsertPosition Where);
  bool InlineComment(std::string_view Section, std::string_view Ident, std::string_view Comment,
                     int32_t Where, uint8_t Mode);
  bool RenameSection(std::string_view OldName, std::string_view NewName);

  // Typed values of fixed text forms.
  bool ReadBoolean(std::string_view Section, std::string_view Ident, bool Default) {
    return ReadBool(Section, Ident, Default);
  }
  void WriteBoolean(std::string_view Section, std::string_view Ident, bool Value) { WriteBool(Section, Ident, Value); }
  void WriteIntHex2(std::string_view Section, std::string_view Ident, int32_t Value);
  void WriteIntHex3(std::string_view Section, std::string_view Ident, int32_t Value);
  void WriteIntHex4(std::string_view Section, std::string_view Ident, int32_t Value);
  void WriteIntHex8(std::string_view Section, std::string_view Ident, int32_t Value);
  double ReadReal(std::string_view Section, std::string_view Ident, double Default);
  void WriteReal(std::string_view Section, std::string_view Ident, double Value);
  void WriteRealF(std::string_view Section, std::string_view Ident, double Value, int32_t MinDecimals);
  TIniPoint ReadPoint(std::string_view Section, std::string_view Ident, TIniPoint Default);
  void WritePoint(std::string_view Section, std::string_view Ident, TIniPoint Value);
  TIniRect ReadRect(std::string_view Section, std::string_view Ident, TIniRect Default);
  void WriteRect(std::string_view Section, std::string_view Ident, TIniRect Value);
  // "name,size,[styles],colour,pitch,charset", e.g. "Tahoma,8,[fsBold],clWindowText,0,1".
  // Reading fills Font from the fields it finds, in order, and returns it;
  // it stops where a "," (or the "]" of the styles) is missing, and a field
  // that does not convert leaves that property as it was.
  plat::TFont& ReadFont(std::string_view Section, std::string_view Ident, plat::TFont& Font);
  void WriteFont(std::string_view Section, std::string_view Ident, const plat::TFont& Font);
  void ReadStrings(std::string_view Section, std::string_view Ident, std::vector<std::string>& S);
  void WriteStrings(std::string_view Section, std::string_view Ident, const std::vector<std::string>& S);
  plat::TDateTime ReadFixedDate(std::string_view Section, std::string_view Ident, plat::TDateTime Default);
  void WriteFixedDate(std::string_view Section, std::string_view Ident, plat::TDateTime Value);
  plat::TDateTime ReadFixedTime(std::string_view Section, std::string_view Ident, plat::TDateTime Default);
  void WriteFixedTime(std::string_view Section, std::string_view Ident, plat::TDateTime Value);
  plat::TDateTime ReadFixedDateTime(std::string_view Section, std::string_view Ident, plat::TDateTime Default);
  void WriteFixedDateTime(std::string_view Section, std::string_view Ident, plat::TDateTime Value);

  // Properties.
  int32_t GetCount();
  const TStatistics& GetStatistics();
  bool GetHashAll() const { return FIniItems.GetHashAll(); }
  void SetHashAll(bool Value) { FIniItems.SetHashAll(Value); }
  bool GetFlushFileBuffers() const { return FIniItems.GetFlushFileBuffers(); }
  void SetFlushFileBuffers(bool Value) { FIniItems.SetFlushFileBuffers(Value); }
  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  bool GetUseAnsiCompare() const { return FUseAnsiCompare; }
  void SetUseAnsiCompare(bool Value);
  bool GetInlineCommentsEnabled() const { return FInlineCommentsEnabled; }
  void SetInlineCommentsEnabled(bool Value) { FInlineCommentsEnabled = Value; }
  bool GetStripQuotes() const { return FStripQuotes; }
  void SetStripQuotes(bool Value) { FStripQuotes = Value; }
  TIniEncoding GetEncoding() const { return FEncoding; }
  void SetEncoding(TIniEncoding Value) { FEncoding = Value; }
  bool GetModified() const { return FModified; }
  bool GetLoaded() const { return FLoaded; }
  TIniItems& Items() { return FIniItems; }

  void ClearItems();
  // 1 when A has more lines than B, -1 when fewer, else the first non-zero
  // ordinal comparison of two lines, else 0.
  static int32_t CompareLists(const std::vector<std::string>& A, const std::vector<std::string>& B);
  void SaveChanges();
  void LoadItems();

  // The whole text in and out, as the file would be written and read.
  void LoadFromBytes(std::string_view Bytes, TIniEncoding Encoding);
  std::string SaveToBytes(TIniEncoding Encoding) const;

private:
  void LoadFirst() {
    if (!FLoaded) LoadItems();
  }
  int32_t FindIdent(std::u16string_view Section, std::u16string_view Ident, bool Force);
  std::u16string ReadValue(std::u16string_view Section, std::u16string_view Ident, bool& Found);
  void InstallCompare();
  // Start and end (inclusive) of a section's lines for erasing; End < Start when none.
  int32_t EraseEnd(int32_t Header) const;

  std::string FFileName;
  bool FAllowBlankLine = false;
  bool FCaseSensitive = false;
  TIniEncoding FEncoding;
  TIniItems FIniItems;
  bool FInlineCommentsEnabled = true;
  bool FLoaded = false;
  bool FModified = false;
  bool FUseAnsiCompare = true;
  bool FStripQuotes = true;
};

}  // namespace qbx
