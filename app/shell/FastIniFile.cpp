// FastIniFile: the line store, the section index and the INI file class.
#include "app/shell/FastIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/AnsiText.h"
#include "platform/Files.h"
#include "platform/Locale.h"
#include "platform/NumText.h"
#include "platform/WideText.h"

namespace qbx {
namespace {

using plat::Utf8ToWide;
using plat::WideToUtf8;

// Blanks are the codes 1 to 32: line breaks and tabs count.
bool IsBlank(char16_t c) { return c >= 1 && c <= 32; }

// Returns a part of the caller's text without copying, so the result must not outlive it. withNul
// also strips zero characters, which IsBlank does not count; a text of blanks alone gives an empty
// view.
std::u16string_view TrimBlanks(std::u16string_view s, bool withNul) {
  auto blank = [withNul](char16_t c) { return (withNul && c == 0) || IsBlank(c); };
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Turns the 32 bits left by two, so the top bits come back in at the bottom instead of being lost
// in long names.
uint32_t Rotl2(uint32_t h) { return (h << 2) | (h >> 30); }

// For "ab" the hash goes from 0 to 97, then 97 rotated is 388, and 388 xor 98 is 486; the tables
// take it modulo 256, so the name lands in bucket 230. This hash belongs with SameExact.
uint32_t HashExact(std::u16string_view s) {
  uint32_t h = 0;
  for (char16_t u : s) h = Rotl2(h) ^ u;
  return h;
}
// Upper-cases each unit before mixing it in, so "Key" and "KEY" share a bucket. It must be used
// with SameUpper: with a looser comparison, equal names could lie in different buckets and not be
// found.
uint32_t HashUpper(std::u16string_view s) {
  uint32_t h = 0;
  for (char16_t u : s) h = Rotl2(h) ^ plat::WideCharUpper(u);
  return h;
}
// Touches a to z alone; accented and Cyrillic letters stay distinct by case under this comparison.
char16_t AsciiUpper(char16_t u) { return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u; }
uint32_t HashAsciiUpper(std::u16string_view s) {
  uint32_t h = 0;
  for (char16_t u : s) h = Rotl2(h) ^ AsciiUpper(u);
  return h;
}
bool SameExact(std::u16string_view a, std::u16string_view b) { return a == b; }
// Equal after upper-casing each unit: names that compare equal hash alike.
bool SameUpper(std::u16string_view a, std::u16string_view b) {
  // Upper-casing here goes unit by unit and keeps the length, so names of different length cannot
  // be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (plat::WideCharUpper(a[i]) != plat::WideCharUpper(b[i])) return false;
  return true;
}
// The partner of HashAsciiUpper.
bool SameAsciiUpper(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// Position of the inline-comment ";" of a value: outside double quotes, each
// double quote toggling; npos when there is none.
size_t InlineCommentPos(std::u16string_view v) {
  // In the value "a;b" ; c with its quotes, the first semicolon at position 2 is inside quotes and
  // the one at position 6 is returned. A quote that is not closed hides every semicolon after it.
  bool quoted = false;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == u'"') quoted = !quoted;
    else if (v[i] == u';' && !quoted) return i;
  }
  return std::u16string_view::npos;
}

// An empty comment becomes a lone ";", so the line still reads back as a comment and not as a
// blank line.
std::u16string CommentLine(std::u16string_view Comment) {
  if (!Comment.empty() && Comment[0] == u';') return std::u16string(Comment);
  return u";" + std::u16string(Comment);
}

// The public methods take UTF-8 while the lines are held as UTF-16, so names and values pass
// through here on the way in.
std::u16string W(std::string_view s) { return Utf8ToWide(s); }

// Throws in every case, which the attribute tells the compiler; callers need no return after it.
[[noreturn]] void ListIndexError(int32_t Index) {
  throw plat::EListError(plat::Format("List index out of bounds (%d)", {Index}));
}

std::string Decimal(int32_t v) { return std::to_string(v); }

}  // namespace

// ---------------------------------------------------------------- TStatistics

void TStatistics::Count(TIniKeyType Kind, int32_t Delta) {
  switch (Kind) {
    case TIniKeyType::ikSection: FSections += Delta; break;
    case TIniKeyType::ikComment: FComments += Delta; break;
    case TIniKeyType::ikBlank: FBlankLines += Delta; break;
    // Raw lines, lines without "=" and parsed keys all count as identifiers, so Parse can change a
    // line from one of these to another without touching the counts.
    default: FIdents += Delta; break;
  }
}

// -------------------------------------------------------------- TSectionItems

TSectionItems::~TSectionItems() { Clear(); }

// The new entry goes to the head of its chain, so of two sections with equal names the one added
// last is found. Index is the line after the header; the table owns the entry and the returned
// pointer is a loan.
TSectionItem* TSectionItems::Add(std::u16string_view S, int32_t Index) {
  auto* item = new TSectionItem;
  item->FName = std::u16string(S);
  item->FIndex = Index;
  uint32_t bucket = FHashOfFunc(S) % 256;
  item->FNext = FBuckets[bucket];
  FBuckets[bucket] = item;
  return item;
}

void TSectionItems::Clear() {
  // The loop variable is a reference to the bucket's head, so each head ends up null and the table
  // can be filled again.
  for (TSectionItem*& head : FBuckets) {
    while (head) {
      TSectionItem* next = head->FNext;
      delete head;
      head = next;
    }
  }
}

// Looks through all buckets for the pointer itself instead of hashing the name, so it removes
// exactly this entry even when another section has the same name.
void TSectionItems::Delete(TSectionItem* Item) {
  for (TSectionItem*& head : FBuckets) {
    // p points at the link that leads to the entry, which makes unlinking the first and a later
    // entry the same step.
    for (TSectionItem** p = &head; *p; p = &(*p)->FNext) {
      if (*p == Item) {
        *p = Item->FNext;
        delete Item;
        return;
      }
    }
  }
}

// Works only if the entries were added under the functions now set, since the bucket is chosen by
// the current hash.
TSectionItem* TSectionItems::Find(std::u16string_view S) const {
  for (TSectionItem* p = FBuckets[FHashOfFunc(S) % 256]; p; p = p->FNext)
    if (FCompareFunc(p->FName, S)) return p;
  return nullptr;
}

// ------------------------------------------------------------------ TIniItems

TIniItems::TIniItems() { SetFuncs(SameUpper, HashUpper); }

// The line store and the section table must use the same pair. Buckets and name hashes made before
// the call are not worked out again, so the pair has to be chosen before lines are loaded.
void TIniItems::SetFuncs(TCompareFunc Compare, THashOfFunc Hash) {
  FCompareFunc = Compare;
  FHashOfFunc = Hash;
  FSections.SetFuncs(Compare, Hash);
}

void TIniItems::CheckIndex(int32_t Index, int32_t Limit) const {
  if (Index < 0 || Index >= Limit) ListIndexError(Index);
}

// FCapacity is the store's own count, from which Grow works; the vector may hold more room. A
// value below the number of lines is raised to it, so no line can be lost, and a value equal to it
// gives spare memory back.
void TIniItems::SetCapacity(int32_t Value) {
  if (Value < GetCount()) Value = GetCount();
  FCapacity = Value;
  if (static_cast<size_t>(Value) > FList.capacity()) FList.reserve(Value);
  else if (static_cast<size_t>(Value) == FList.size()) FList.shrink_to_fit();
  FDirtyHash = true;
}

void TIniItems::Grow() {
  // Steps are 128 up to 256 lines, 512 up to 1024, then a quarter of the size. From 0 this gives
  // 128, 256, 384, 896, 1408 and 1760.
  int32_t delta = FCapacity > 1024 ? FCapacity / 4 : (FCapacity > 256 ? 512 : 128);
  SetCapacity(FCapacity + delta);
}

// Decides by the first and last characters alone, so S should come without outer blanks, as
// SetText supplies it. Key lines are kept whole as raw identifiers and are split later by Parse,
// which spares the work for sections that are never read.
TIniItem TIniItems::Classify(std::u16string_view S) {
  TIniItem item;
  if (S.empty()) {
    item.FKeyType = TIniKeyType::ikBlank;
  } else if (S[0] == u';') {
    item.FKeyType = TIniKeyType::ikComment;
    item.FIdentStr = std::u16string(S);
  } else if (S.size() >= 2 && S[0] == u'[' && S.back() == u']') {
    item.FKeyType = TIniKeyType::ikSection;
    // "[ Main ]" is stored as "Main", and Get writes it back as "[Main]".
    item.FIdentStr = std::u16string(TrimBlanks(S.substr(1, S.size() - 2), false));
  } else {
    item.FKeyType = TIniKeyType::ikRawIdent;
    item.FIdentStr = std::u16string(S);
  }
  return item;
}

void TIniItems::Shift(int32_t From, int32_t Delta) {
  // Entries whose header lies at or after From move by Delta lines.
  FSections.ForEach([&](TSectionItem& e) {
    // An entry holds the line after its header, so the header itself is at FIndex - 1. An
    // insertion just below a header therefore leaves that section's entry alone.
    if (e.FIndex - 1 >= From) e.FIndex += Delta;
  });
}

void TIniItems::InsertLine(int32_t Index, TIniItem Item) {
  // Index may equal the number of lines, which appends; other positions must be existing lines.
  if (Index < 0 || Index > GetCount()) ListIndexError(Index);
  if (GetCount() >= FCapacity) Grow();
  Shift(Index, 1);
  // The kind is noted here because the item is moved into the list before the section table is
  // updated.
  bool section = Item.FKeyType == TIniKeyType::ikSection;
  FStatistics.Count(Item.FKeyType, 1);
  FList.insert(FList.begin() + Index, std::move(Item));
  if (section) FSections.Add(FList[Index].FIdentStr, Index + 1);
  // Line numbers stored for hashed lookup are no longer right after an insertion;
  // IndexOfIdentHashed drops them when it sees this flag.
  FDirtyHash = true;
}

// Gives the number of the new line, which is the count before the call.
int32_t TIniItems::Add(std::u16string_view S) {
  int32_t index = GetCount();
  InsertLine(index, Classify(S));
  return index;
}

void TIniItems::Insert(int32_t Index, std::u16string_view S) { InsertLine(Index, Classify(S)); }

void TIniItems::Delete(int32_t Index, int32_t N) {
  if (N <= 0) return;
  CheckIndex(Index, GetCount());
  // Both ends are checked before anything changes, so a range reaching past the last line throws
  // with the store intact.
  CheckIndex(Index + N - 1, GetCount());
  for (int32_t i = Index; i < Index + N; ++i) {
    const TIniItem& item = FList[i];
    FStatistics.Count(item.FKeyType, -1);
    if (item.FKeyType == TIniKeyType::ikSection) {
      // The entry is found by its position, not by name, so a repeated section name cannot remove
      // the wrong one. It is deleted after the walk, because freeing it inside would break the
      // chain being followed.
      TSectionItem* entry = nullptr;
      FSections.ForEach([&](TSectionItem& e) {
        if (e.FIndex == i + 1) entry = &e;
      });
      if (entry) DeleteSectionEntry(entry);
    }
  }
  FList.erase(FList.begin() + Index, FList.begin() + Index + N);
  Shift(Index + N, -N);
  FDirtyHash = true;
}

void TIniItems::DeleteSectionEntry(TSectionItem* Item) {
  // The remembered last section may be this entry, so the cache is dealt with before the entry is
  // freed.
  DropCache(Item);
  FSections.Delete(Item);
}

void TIniItems::Clear() {
  FList.clear();
  FList.shrink_to_fit();
  FCapacity = 0;
  FSections.Clear();
  // The entries were just freed, so the remembered one must be forgotten or FindSection would read
  // it.
  FLastSectionItem = nullptr;
  FStatistics.Clear();
  FDirtyHash = true;
}

// Rebuilds a line from its parts. A key line not yet parsed comes back as it was read, for example
// "a = 1", while after parsing it is written as "a=1".
std::u16string TIniItems::Get(int32_t Index) const {
  CheckIndex(Index, GetCount());
  const TIniItem& item = FList[Index];
  switch (item.FKeyType) {
    case TIniKeyType::ikIdent: return item.FIdentStr + u"=" + item.FValueStr;
    case TIniKeyType::ikSection: return u"[" + item.FIdentStr + u"]";
    case TIniKeyType::ikBlank: return {};
    default: return item.FIdentStr;
  }
}

void TIniItems::Put(int32_t Index, std::u16string_view S) {
  CheckIndex(Index, GetCount());
  // Replaces the text but keeps the kind of the line, so it suits comments, raw lines and a
  // section's bare name; a new kind needs Delete and InsertLine.
  FList[Index].FIdentStr = std::u16string(S);
}

// Splits a raw key line once and does nothing for other kinds, so callers can run it freely. The
// first "=" divides: "a=b=c" gives the name "a" and the value "b=c".
void TIniItems::Parse(TIniItem& Item) {
  if (Item.FKeyType != TIniKeyType::ikRawIdent) return;
  std::u16string_view text = Item.FIdentStr;
  size_t b = 0;
  while (b < text.size() && IsBlank(text[b])) ++b;
  text = text.substr(b);
  size_t eq = text.find(u'=');
  if (eq == std::u16string_view::npos) {
    // A line without "=" keeps its text but is never matched as a key; AddIdent still counts it
    // when looking for the section's last entry.
    Item.FKeyType = TIniKeyType::ikEmptyIdent;
    Item.FIdentStr = std::u16string(text);
    return;
  }
  // text still looks into FIdentStr, so the name is held aside and the value copied out before
  // that string is overwritten.
  std::u16string name(TrimBlanks(text.substr(0, eq), false));
  Item.FValueStr = std::u16string(TrimBlanks(text.substr(eq + 1), true));
  Item.FIdentStr = std::move(name);
  // The hash is stored with the name, so searches can pass over most lines by comparing two
  // numbers.
  Item.FIdentHash = FHashOfFunc(Item.FIdentStr);
  Item.FKeyType = TIniKeyType::ikIdent;
}

// Parses the line on first use, which is why it cannot be const. The reference is good until lines
// are inserted or removed.
const TIniItem& TIniItems::GetItem(int32_t Index) {
  CheckIndex(Index, GetCount());
  Parse(FList[Index]);
  return FList[Index];
}

std::u16string TIniItems::GetName(int32_t Index) {
  const TIniItem& item = GetItem(Index);
  return item.FKeyType == TIniKeyType::ikIdent ? item.FIdentStr : std::u16string();
}

std::u16string TIniItems::GetValue(int32_t Index) { return GetItem(Index).FValueStr; }

// Does not parse, so the line must have been parsed already, as one found by IndexOfIdent or
// IndexOfIdentHashed has been; parsing it later would replace the value set here.
void TIniItems::SetValue(int32_t Index, std::u16string_view S) {
  CheckIndex(Index, GetCount());
  FList[Index].FValueStr = std::u16string(S);
}

TSectionItem* TIniItems::FindSection(std::u16string_view Section) {
  // Reads tend to stay in one section, so the last hit is tried before the table. A failed search
  // leaves the remembered section in place.
  if (FLastSectionItem && FCompareFunc(FLastSectionItem->FName, Section)) return FLastSectionItem;
  TSectionItem* found = FSections.Find(Section);
  if (found) FLastSectionItem = found;
  return found;
}

// Returns the first line after the header, or -1 when the section is absent. For an empty section
// at the end of the file this equals the number of lines, so callers must test it before reading.
int32_t TIniItems::IndexOfSection(std::u16string_view Section, bool Force) {
  TSectionItem* found = FindSection(Section);
  if (!found && Force) {
    if (GetCount() > 0 && FList.back().FKeyType != TIniKeyType::ikBlank) Add(u"");
    TIniItem header;
    header.FKeyType = TIniKeyType::ikSection;
    header.FIdentStr = std::u16string(Section);
    InsertLine(GetCount(), std::move(header));
    found = FSections.Find(Section);
    FLastSectionItem = found;
  }
  return found ? found->FIndex : -1;
}

// Gives the line of the next header, or the number of lines when the section is the last.
int32_t TIniItems::SectionEnd(int32_t Start) const {
  int32_t i = Start;
  while (i < GetCount() && FList[i].FKeyType != TIniKeyType::ikSection) ++i;
  return i;
}

int32_t TIniItems::AddIdent(int32_t SectionStart, std::u16string_view Ident) {
  int32_t pos = SectionStart;
  int32_t end = SectionEnd(SectionStart);
  for (int32_t i = SectionStart; i < end; ++i) {
    Parse(FList[i]);
    TIniKeyType k = FList[i].FKeyType;
    if (k == TIniKeyType::ikIdent || k == TIniKeyType::ikEmptyIdent) pos = i + 1;
  }
  TIniItem item;
  item.FKeyType = TIniKeyType::ikIdent;
  item.FIdentStr = std::u16string(TrimBlanks(Ident, false));
  item.FIdentHash = FHashOfFunc(item.FIdentStr);
  InsertLine(pos, std::move(item));
  return pos;
}

// Searches line by line and parses as it goes; the first key with the name wins. Force creates the
// section and the key as needed, so with it the result is a real line.
int32_t TIniItems::IndexOfIdent(std::u16string_view Section, std::u16string_view Ident, bool Force) {
  int32_t start = IndexOfSection(Section, Force);
  if (start < 0) return -1;
  uint32_t hash = FHashOfFunc(Ident);
  for (int32_t i = start; i < GetCount(); ++i) {
    TIniItem& item = FList[i];
    if (item.FKeyType == TIniKeyType::ikSection) break;
    Parse(item);
    // The hash is compared first because it is cheap; the names decide, since different names can
    // share a hash.
    if (item.FKeyType == TIniKeyType::ikIdent && item.FIdentHash == hash && FCompareFunc(item.FIdentStr, Ident))
      return i;
  }
  return Force ? AddIdent(start, Ident) : -1;
}

// Does the same search through a table of 256 buckets kept for each section, which is built on the
// first search there.
int32_t TIniItems::IndexOfIdentHashed(std::u16string_view Section, std::u16string_view Ident, bool Force) {
  int32_t start = IndexOfSection(Section, Force);
  if (start < 0) return -1;
  // The section is looked up again for its entry; IndexOfSection has already made it if Force
  // asked for that.
  TSectionItem* entry = FindSection(Section);
  // Any insertion or deletion can move lines in every section, so all tables are dropped together.
  // This stands after IndexOfSection, which may itself have added lines.
  if (FDirtyHash) {
    FSections.ForEach([](TSectionItem& e) { e.FIdentBuckets.reset(); });
    FDirtyHash = false;
  }
  if (!entry->FIdentBuckets) {
    entry->FIdentBuckets = std::make_unique<TIdentBuckets>();
    for (int32_t i = start; i < GetCount(); ++i) {
      TIniItem& item = FList[i];
      if (item.FKeyType == TIniKeyType::ikSection) break;
      Parse(item);
      if (item.FKeyType == TIniKeyType::ikIdent) entry->FIdentBuckets->Buckets[item.FIdentHash % 256].push_back(i);
    }
  }
  const std::vector<int32_t>& bucket = entry->FIdentBuckets->Buckets[FHashOfFunc(Ident) % 256];
  // The bucket is read from its end, so of several keys with one name the last is returned, where
  // IndexOfIdent returns the first.
  for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
    if (FCompareFunc(FList[*it].FIdentStr, Ident)) return *it;
  // AddIdent inserts a line and so marks the tables as stale; the next search builds them anew.
  return Force ? AddIdent(start, Ident) : -1;
}

// Makes all lines first to learn the total length, then joins them in one allocation. Every line
// gets "\r\n", the last one included.
std::u16string TIniItems::GetText() const {
  size_t length = 0;
  std::vector<std::u16string> lines;
  lines.reserve(FList.size());
  for (int32_t i = 0; i < GetCount(); ++i) {
    lines.push_back(Get(i));
    length += lines.back().size() + 2;
  }
  std::u16string text;
  text.reserve(length);
  for (const auto& line : lines) {
    text += line;
    text += u"\r\n";
  }
  return text;
}

void TIniItems::SetText(std::u16string_view Text) {
  Clear();
  // One line for each 16 characters is a first guess to save regrowth; the call at the end trims
  // it to the real count.
  SetCapacity(static_cast<int32_t>(Text.size() / 16));
  size_t n = Text.size();
  size_t cur = 0;
  // Gives a zero character past the end, so the loops need no separate length test. A zero inside
  // the text ends the reading there as well.
  auto at = [&](size_t i) -> char16_t { return i < n ? Text[i] : u'\0'; };
  while (at(cur) != u'\0') {
    size_t end = cur;
    while (end < n && Text[end] != u'\r' && Text[end] != u'\n' && Text[end] != u'\0') ++end;
    size_t first = cur;
    while (first < end && IsBlank(Text[first])) ++first;
    size_t last = end;
    while (last > first && IsBlank(Text[last - 1])) --last;
    // Outer blanks are removed before the line is classified, so an indented "[Main]" or ";" is
    // still recognised.
    Add(Text.substr(first, last - first));
    cur = end;
    // "\r\n" is taken as one break. A text that ends with a break gives no extra blank line, so
    // what GetText writes keeps its number of lines when read again.
    for (int k = 0; k < 2 && (at(cur) == u'\r' || at(cur) == u'\n'); ++k) ++cur;
  }
  SetCapacity(GetCount());
  // Hashed lookup pays off for large sections: 1000 keys in 4 sections average 250 and switch it
  // on, while 999 give 249 and do not. A file without sections skips the division.
  if (FStatistics.GetSections() > 0 && FStatistics.GetIdents() / FStatistics.GetSections() >= 250) FHashAll = true;
}

// --------------------------------------------------------------- TFastIniFile

TFastIniFile::TFastIniFile(std::string AFileName, TIniEncoding Encoding)
    : FFileName(std::move(AFileName)), FEncoding(Encoding) {
  // The file is not opened here; the comparison is set up first and the reading methods load the
  // lines through LoadFirst.
  InstallCompare();
}

TFastIniFile::~TFastIniFile() {
  try {
    // Pending changes are written when the object goes away, and a failure at this point is
    // dropped.
    SaveChanges();
  } catch (...) {
    // A destructor cannot report; callers that must know call UpdateFile first.
  }
  ClearItems();
}

// Case-sensitive comparison takes precedence over the other flag. Each branch installs a
// comparison with its matching hash; mixing them would make names impossible to find.
void TFastIniFile::InstallCompare() {
  if (FCaseSensitive) FIniItems.SetFuncs(SameExact, HashExact);
  else if (FUseAnsiCompare) FIniItems.SetFuncs(SameUpper, HashUpper);
  else FIniItems.SetFuncs(SameAsciiUpper, HashAsciiUpper);
}

void TFastIniFile::SetCaseSensitive(bool Value) {
  FCaseSensitive = Value;
  InstallCompare();
}

void TFastIniFile::SetUseAnsiCompare(bool Value) {
  FUseAnsiCompare = Value;
  InstallCompare();
}

// Discards the lines together with unsaved changes and marks the file as not loaded, so the next
// access reads it again.
void TFastIniFile::ClearItems() {
  FIniItems.Clear();
  FLoaded = false;
  FModified = false;
}

void TFastIniFile::Release() {
  // Saving comes first: if it throws, the lines and the modified mark are still there.
  SaveChanges();
  ClearItems();
}

// Without Reload the lines and the modified mark stay, so the next save writes them under the new
// name. With Reload the new file's content takes their place.
void TFastIniFile::Rename(const std::string& AFileName, bool Reload) {
  FFileName = AFileName;
  if (Reload) LoadItems();
}

int32_t TFastIniFile::GetCount() {
  LoadFirst();
  return FIniItems.GetCount();
}

const TStatistics& TFastIniFile::GetStatistics() {
  LoadFirst();
  return FIniItems.GetStatistics();
}

// A byte order mark chooses the encoding just when the caller gave Default. An encoding given
// outright is kept, and its own mark is skipped if present.
void TFastIniFile::LoadFromBytes(std::string_view Bytes, TIniEncoding Encoding) {
  auto starts = [&](std::string_view mark) { return Bytes.substr(0, mark.size()) == mark; };
  static constexpr std::string_view Utf8Mark("\xEF\xBB\xBF", 3), LeMark("\xFF\xFE", 2), BeMark("\xFE\xFF", 2);
  if (Encoding == TIniEncoding::Default) {
    if (starts(Utf8Mark)) Encoding = TIniEncoding::UTF8;
    else if (starts(LeMark)) Encoding = TIniEncoding::Unicode;
    else if (starts(BeMark)) Encoding = TIniEncoding::BigEndianUnicode;
  }
  std::u16string text;
  switch (Encoding) {
    case TIniEncoding::Default:
      text = plat::AnsiToWide(plat::AnsiFromBytes(Bytes.data(), Bytes.size()));
      break;
    case TIniEncoding::UTF8:
      if (starts(Utf8Mark)) Bytes.remove_prefix(3);
      text = Utf8ToWide(Bytes);
      break;
    case TIniEncoding::Unicode:
    case TIniEncoding::BigEndianUnicode: {
      bool le = Encoding == TIniEncoding::Unicode;
      if (starts(le ? LeMark : BeMark)) Bytes.remove_prefix(2);
      text.reserve(Bytes.size() / 2);
      // Takes the bytes in pairs and leaves out a last single byte. For little endian the pair 41
      // 00 gives 0x0041; for big endian the same character comes from 00 41.
      for (size_t i = 0; i + 1 < Bytes.size(); i += 2) {
        auto lo = static_cast<uint8_t>(Bytes[le ? i : i + 1]), hi = static_cast<uint8_t>(Bytes[le ? i + 1 : i]);
        text.push_back(static_cast<char16_t>(lo | (hi << 8)));
      }
      break;
    }
  }
  FIniItems.SetText(text);
  FLoaded = true;
  // Freshly read lines match their source, so there is nothing to save.
  FModified = false;
}

// The Unicode forms start with their byte order mark, by which LoadFromBytes recognises them under
// Default.
std::string TFastIniFile::SaveToBytes(TIniEncoding Encoding) const {
  std::u16string text = FIniItems.GetText();
  switch (Encoding) {
    case TIniEncoding::Default: return std::string(plat::AnsiBytes(plat::WideToAnsi(text)));
    case TIniEncoding::UTF8: return "\xEF\xBB\xBF" + WideToUtf8(text);
    case TIniEncoding::Unicode:
    case TIniEncoding::BigEndianUnicode: {
      bool le = Encoding == TIniEncoding::Unicode;
      std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
      out.reserve(2 + text.size() * 2);
      for (char16_t u : text) {
        // The two halves are worked out once and their order chosen by the encoding, mirroring the
        // reading loop.
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out.push_back(le ? lo : hi);
        out.push_back(le ? hi : lo);
      }
      return out;
    }
  }
  return {};
}

std::string ReadFileBytes(const std::string& FileName) {
  int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  // Closes the file if it is open and then throws. The error number is passed by value because
  // closing can change errno.
  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    throw EFOpenError(err, plat::Format("Cannot open file \"%s\". %s", {FileName, plat::SysErrorMessage(err)}));
  };
  if (fd < 0) fail(errno);
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      // A read interrupted by a signal is not an error and is tried again.
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (got == 0) break;
    bytes.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// A missing file or an empty name gives an empty set of lines and no error, so settings can start
// from nothing. A file that exists but cannot be read throws from ReadFileBytes.
void TFastIniFile::LoadItems() {
  struct stat st {};
  if (!FFileName.empty() && ::stat(FFileName.c_str(), &st) == 0) {
    LoadFromBytes(ReadFileBytes(FFileName), FEncoding);
    FModified = false;
  } else {
    ClearItems();
  }
  // ClearItems has just marked the file as not loaded; this puts the mark back, so an absent file
  // is not looked for at each access.
  FLoaded = true;
}

// Does nothing without changes. Each failure before the end throws and leaves FModified set, so
// the save can be repeated.
void TFastIniFile::SaveChanges() {
  if (!FModified) return;
  auto fail = [&](int err) -> void {
    throw EFCreateError(err, plat::Format("Cannot create file \"%s\". %s", {FFileName, plat::SysErrorMessage(err)}));
  };
  if (FFileName.empty()) fail(ENOENT);
  // The text goes to a temporary file beside the target, which replaces the
  // target only when completely written: a failed save leaves the old file.
  std::string target = FFileName;
  // Links are followed to the real file, because renaming onto a link would replace the link
  // itself. If the path cannot be resolved, as for a new file, the name is used as given.
  if (char* real = ::realpath(FFileName.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat old {};
  bool hadOld = ::stat(target.c_str(), &old) == 0;
  // The temporary file lies in the target's folder, since a rename cannot cross file systems.
  // mkstemp replaces the X characters in this string with the name it made.
  std::string tmp = target + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) fail(errno);
  // For failures while the file is still open: it closes and removes the temporary file before
  // throwing.
  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    fail(err);
  };
  std::string bytes = SaveToBytes(FEncoding);
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than offered, so the loop goes on from where it stopped.
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    done += static_cast<size_t>(put);
  }
  // mkstemp creates the file for its owner alone, so the old file's permissions are carried over
  // to it.
  if (hadOld && ::fchmod(fd, old.st_mode & 07777) != 0) abandon(errno);
  // The data is forced to disk before the rename, or a crash could leave the final name on a file
  // not yet written.
  if (::fsync(fd) != 0) abandon(errno);
  // Closing can report a late write error. The descriptor is not closed again after that, so this
  // branch removes the file itself instead of calling abandon.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    fail(err);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    fail(err);
  }
  // Reached just when the new file stands under the target name.
  FModified = false;
}

// The single place that chooses between the hashed and the plain search, by the flag SetText sets
// for files with large sections.
int32_t TFastIniFile::FindIdent(std::u16string_view Section, std::u16string_view Ident, bool Force) {
  return FIniItems.GetHashAll() ? FIniItems.IndexOfIdentHashed(Section, Ident, Force)
                                : FIniItems.IndexOfIdent(Section, Ident, Force);
}

// Found separates a missing key from one with an empty value, which both give an empty text.
std::u16string TFastIniFile::ReadValue(std::u16string_view Section, std::u16string_view Ident, bool& Found) {
  LoadFirst();
  int32_t i = FindIdent(Section, Ident, false);
  Found = i >= 0;
  return Found ? FIniItems.GetValue(i) : std::u16string();
}

// A key that exists with an empty value returns an empty text, not Default; Default is for a
// missing key.
std::string TFastIniFile::ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) {
  bool found;
  std::u16string value = ReadValue(W(Section), W(Ident), found);
  if (!found) return std::string(Default);
  std::u16string_view result = value;
  if (FInlineCommentsEnabled) {
    size_t p = InlineCommentPos(result);
    // The comment is cut before the quotes are stripped. With both options on, the value "a;b" ;
    // note loses its comment first, then ends in a quote and becomes a;b.
    if (p != std::u16string_view::npos) result = TrimBlanks(result.substr(0, p), true);
  }
  // Both ends must carry the same kind of quote, and the length test keeps a single quote
  // character from being taken as a pair.
  if (FStripQuotes && result.size() >= 2 && (result[0] == u'"' || result[0] == u'\'') && result.back() == result[0])
    result = result.substr(1, result.size() - 2);
  return WideToUtf8(result);
}

void TFastIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  LoadFirst();
  // An empty key name makes this a command: with an empty value it saves when the section is empty
  // too, and otherwise erases the section. A value without a key name is ignored.
  if (Ident.empty()) {
    if (Value.empty()) {
      if (Section.empty()) SaveChanges();
      else EraseSection(Section, false);
    }
    return;
  }
  std::u16string value = W(Value);
  int32_t i = FindIdent(W(Section), W(Ident), true);
  // The text is copied because SetValue below replaces the string that old and comment are cut
  // from.
  std::u16string raw = FIniItems.GetValue(i);
  std::u16string_view old = raw;
  std::u16string comment;
  size_t p = std::u16string_view::npos;
  if (FInlineCommentsEnabled) {
    p = InlineCommentPos(old);
    if (p != std::u16string_view::npos) {
      // The comment is kept with its ";" and up to 255 characters in all, to be put back behind
      // the new value.
      comment = std::u16string(old.substr(p, 255));
      old = TrimBlanks(old.substr(0, p), true);
    }
  }
  // The comparison leaves the comment out, so writing the same value again does not mark the file
  // as changed.
  if (old == value) return;
  if (p == std::u16string_view::npos) {
    FIniItems.SetValue(i, value);
  } else if (value.size() < p) {
    FIniItems.SetValue(i, value + std::u16string(p - value.size(), u' ') + comment);
  } else {
    FIniItems.SetValue(i, value + u" " + comment);
  }
  FModified = true;
}

// Asks for an empty text when the key is missing, which does not convert, so missing and malformed
// values both end at Default.
int32_t TFastIniFile::ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) {
  std::string text = ReadString(Section, Ident, "");
  int32_t v;
  return plat::TryStrToInt(text, v) ? v : Default;
}

void TFastIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
  WriteString(Section, Ident, Decimal(Value));
}

// Any number but 0 is true. A word such as "true" is no number and gives Default.
bool TFastIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TFastIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

// The date layout is that of the plat functions, used in pairs for reading and writing;
// ReadFixedDate and WriteFixedDate have a fixed layout instead.
plat::TDateTime TFastIniFile::ReadDate(std::string_view Section, std::string_view Ident, plat::TDateTime Default) {
  plat::TDateTime v;
  return plat::TryStrToDate(ReadString(Section, Ident, ""), v) ? v : Default;
}
void TFastIniFile::WriteDate(std::string_view Section, std::string_view Ident, plat::TDateTime Value) {
  WriteString(Section, Ident, plat::DateToStr(Value));
}
plat::TDateTime TFastIniFile::ReadDateTime(std::string_view Section, std::string_view Ident,
                                           plat::TDateTime Default) {
  plat::TDateTime v;
  return plat::TryStrToDateTime(ReadString(Section, Ident, ""), v) ? v : Default;
}
void TFastIniFile::WriteDateTime(std::string_view Section, std::string_view Ident, plat::TDateTime Value) {
  WriteString(Section, Ident, plat::DateTimeToStr(Value));
}
plat::TDateTime TFastIniFile::ReadTime(std::string_view Section, std::string_view Ident, plat::TDateTime Default) {
  plat::TDateTime v;
  return plat::TryStrToTime(ReadString(Section, Ident, ""), v) ? v : Default;
}
void TFastIniFile::WriteTime(std::string_view Section, std::string_view Ident, plat::TDateTime Value) {
  WriteString(Section, Ident, plat::TimeToStr(Value));
}
// Expects the decimal separator of the format settings, unlike ReadReal, which takes a point
// whatever the settings say.
double TFastIniFile::ReadFloat(std::string_view Section, std::string_view Ident, double Default) {
  double v;
  return plat::TryStrToFloat(ReadString(Section, Ident, ""), v, plat::FormatSettings().DecimalSeparator) ? v
                                                                                                        : Default;
}
void TFastIniFile::WriteFloat(std::string_view Section, std::string_view Ident, double Value) {
  WriteString(Section, Ident, plat::FloatToStr(Value));
}

// Reads from the stream's present position to its end and stores two digits for each byte, high
// half first: the byte 47 becomes "2F".
void TFastIniFile::WriteBinaryStream(std::string_view Section, std::string_view Ident, plat::TStream& Value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  uint8_t buf[4096];
  for (int32_t n; (n = Value.Read(buf, sizeof buf)) > 0;)
    for (int32_t i = 0; i < n; ++i) {
      text += kDigits[buf[i] >> 4];
      text += kDigits[buf[i] & 15];
    }
  WriteString(Section, Ident, text);
}

// The inverse of WriteBinaryStream, taking small letters too. It returns the number of bytes
// written to the stream, or 0 without touching it when the text gives none.
int32_t TFastIniFile::ReadBinaryStream(std::string_view Section, std::string_view Ident, plat::TStream& Value) {
  std::string text = ReadString(Section, Ident, "");
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // The bytes up to the first pair that is not two hexadecimal digits.
  std::vector<uint8_t> bytes;
  // The condition leaves out a last single digit, as it makes no whole byte.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  if (bytes.empty()) return 0;
  int64_t start = Value.GetPosition();
  int32_t written = Value.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // The stream goes back to where it stood, so the caller can read the data at once.
  Value.SetPosition(start);
  return written;
}

// Lists the names in file order, including repeated ones. Lines without "=" are left out.
void TFastIniFile::ReadSection(std::string_view Section, std::vector<std::string>& Strings) {
  Strings.clear();
  LoadFirst();
  int32_t start = FIniItems.IndexOfSection(W(Section), false);
  if (start < 0) return;
  for (int32_t i = start; i < FIniItems.GetCount(); ++i) {
    const TIniItem& item = FIniItems.GetItem(i);
    if (item.FKeyType == TIniKeyType::ikSection) break;
    if (item.FKeyType == TIniKeyType::ikIdent) Strings.push_back(WideToUtf8(item.FIdentStr));
  }
}

// Follows the lines and not the section table, so the order is the file's and a repeated header is
// listed twice.
void TFastIniFile::ReadSections(std::vector<std::string>& Strings) {
  Strings.clear();
  LoadFirst();
  for (int32_t i = 0; i < FIniItems.GetCount(); ++i) {
    const TIniItem& item = FIniItems.GetItem(i);
    if (item.FKeyType == TIniKeyType::ikSection) Strings.push_back(WideToUtf8(item.FIdentStr));
  }
}

void TFastIniFile::ReadSections(std::string_view Section, std::vector<std::string>& Strings) {
  std::vector<std::string> all;
  ReadSections(all);
  Strings.clear();
  // The backslash is part of the prefix, so for "Net" the section "Net\\Proxy" is listed but
  // "Network" and "Net" itself are not. An empty Section lists all.
  std::u16string prefix = W(Section) + u"\\";
  TCompareFunc same = FIniItems.GetCompareFunc();
  for (auto& name : all) {
    std::u16string wide = W(name);
    if (Section.empty() || (wide.size() > prefix.size() && same(std::u16string_view(wide).substr(0, prefix.size()), prefix)))
      Strings.push_back(std::move(name));
  }
}

// Gives the names below Section without its prefix. For "Net\\A\\B" and "Net\\A\\C" under "Net"
// the result is "A" alone, or "A\\B" and "A\\C" with Recurse.
void TFastIniFile::ReadSubSections(std::string_view Section, std::vector<std::string>& Strings, bool Recurse) {
  std::vector<std::string> below;
  ReadSections(Section, below);
  Strings.clear();
  TCompareFunc same = FIniItems.GetCompareFunc();
  std::vector<std::u16string> seen;
  for (const auto& name : below) {
    // The extra one is the backslash behind the section's name; with an empty Section there is no
    // prefix to remove.
    std::u16string sub = W(name).substr(Section.empty() ? 0 : W(Section).size() + 1);
    // Without a further backslash, find gives npos and the name stays whole.
    if (!Recurse) sub = sub.substr(0, sub.find(u'\\'));
    if (sub.empty()) continue;
    bool known = false;
    // Names are compared by the file's own rule, so spellings it treats as equal are listed once,
    // in the first spelling.
    for (const auto& s : seen) known = known || same(s, sub);
    if (known) continue;
    seen.push_back(sub);
    Strings.push_back(WideToUtf8(sub));
  }
}

void TFastIniFile::ReadSectionValues(std::string_view Section, std::vector<std::string>& Strings) {
  std::vector<std::string> names;
  ReadSection(Section, names);
  Strings.clear();
  // Each value is read again by name through ReadString, so the comment and quote options apply to
  // it.
  for (const auto& name : names) Strings.push_back(name + "=" + ReadString(Section, name, ""));
}

bool TFastIniFile::ValueExist(std::string_view Section, std::string_view Ident) {
  LoadFirst();
  return FIniItems.IndexOfIdent(W(Section), W(Ident), false) >= 0;
}

bool TFastIniFile::ValueExists(std::string_view Section, std::string_view Ident) {
  std::vector<std::string> names;
  ReadSection(Section, names);
  std::u16string ident = W(Ident);
  // Compares by SameUpper whatever rule is set for the file, while ValueExist goes by the file's
  // rule.
  for (const auto& name : names)
    if (SameUpper(W(name), ident)) return true;
  return false;
}

bool TFastIniFile::SectionExists(std::string_view Section) {
  LoadFirst();
  return FIniItems.IndexOfSection(W(Section), false) >= 0;
}

// Counts what ReadSection lists, so comments, blanks and lines without "=" do not add to it.
int32_t TFastIniFile::GetSectionItemCount(std::string_view Section) {
  std::vector<std::string> names;
  ReadSection(Section, names);
  return static_cast<int32_t>(names.size());
}

// Adds to List without clearing it first; SetStrings passes an empty one.
void TFastIniFile::GetStrings(std::vector<std::string>& List) {
  LoadFirst();
  for (int32_t i = 0; i < FIniItems.GetCount(); ++i) List.push_back(WideToUtf8(FIniItems.Get(i)));
}

// Length decides first, so a shorter list is smaller whatever it holds. Equal lengths go by the
// first different line, compared by code and with case.
int32_t TFastIniFile::CompareLists(const std::vector<std::string>& A, const std::vector<std::string>& B) {
  if (A.size() > B.size()) return 1;
  if (A.size() < B.size()) return -1;
  for (size_t i = 0; i < A.size(); ++i) {
    int c = W(A[i]).compare(W(B[i]));
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

void TFastIniFile::SetStrings(const std::vector<std::string>& List, bool ForceUpdate) {
  // The costly comparison is left out when the outcome is already known. Without a forced update
  // or earlier changes, equal lists end the call with the present lines kept.
  if (FModified || ForceUpdate) {
    FModified = true;
  } else {
    std::vector<std::string> current;
    GetStrings(current);
    FModified = CompareLists(current, List) != 0;
  }
  if (!FModified) return;
  std::string text;
  for (size_t i = 0; i < List.size(); ++i) {
    if (i) text += "\r\n";
    text += List[i];
  }
  FIniItems.SetText(W(text));
  // With a forced update the file may not have been read yet; this keeps a later access from
  // loading it over the new lines.
  FLoaded = true;
}

// Looks for the comment whether or not inline comments are enabled for reading values. The text
// comes without its ";", is not trimmed, and is limited to 255 characters; a value without a
// comment gives Default.
std::string TFastIniFile::ReadInlineComment(std::string_view Section, std::string_view Ident,
                                            std::string_view Default) {
  bool found;
  std::u16string value = ReadValue(W(Section), W(Ident), found);
  if (!found) return std::string(Default);
  size_t p = InlineCommentPos(value);
  if (p == std::u16string::npos) return std::string(Default);
  return WideToUtf8(std::u16string_view(value).substr(p + 1, 255));
}

void TFastIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  LoadFirst();
  int32_t i = FIniItems.IndexOfIdent(W(Section), W(Ident), false);
  if (i < 0) return;
  FIniItems.Delete(i);
  FModified = true;
}

// Finds the section's last line, leaving comments that stand above the next header to that header.
// With a header at 0, "a=1" at 1, a blank at 2, a comment at 3 and the next header at 4, the
// result is 2.
int32_t TFastIniFile::EraseEnd(int32_t Header) const {
  int32_t end = Header;
  int32_t n = 0;
  // Reading an item may parse it, which changes its stored form but not its meaning; the cast
  // permits this in a const method.
  TIniItems& items = const_cast<TIniItems&>(FIniItems);
  for (int32_t i = Header + 1; i < items.GetCount(); ++i) {
    TIniKeyType kind = items.GetItem(i).FKeyType;
    if (kind == TIniKeyType::ikSection) break;
    if (kind == TIniKeyType::ikComment) {
      // After a comment the first blank line brings n to 0 and is left out as well; a second one
      // brings it to 1 and moves the end. A key line resets the count and takes in all lines
      // before it.
      n = -1;
    } else if (kind == TIniKeyType::ikBlank) {
      if (++n > 0) end = i;
    } else {
      n = 0;
      end = i;
    }
  }
  return end;
}

void TFastIniFile::EraseSection(std::string_view Section, bool RemoveLeadingCommentLines) {
  LoadFirst();
  FModified = true;
  int32_t start = FIniItems.IndexOfSection(W(Section), false);
  if (start < 0) return;
  // IndexOfSection gives the line after the header, so the header is one above.
  int32_t header = start - 1;
  int32_t end = EraseEnd(header);
  int32_t first = header;
  // Takes along the comments directly above the header; a blank line stops the climb. With a
  // comment at 3, the header at 4 and the end at 7, five lines from 3 on are deleted.
  if (RemoveLeadingCommentLines)
    while (first > 0 && FIniItems.GetItem(first - 1).FKeyType == TIniKeyType::ikComment) --first;
  FIniItems.Delete(first, end - first + 1);
}

// Removes the content but keeps the header.
void TFastIniFile::ClearSection(std::string_view Section) {
  LoadFirst();
  int32_t start = FIniItems.IndexOfSection(W(Section), false);
  if (start < 0) return;
  int32_t end = EraseEnd(start - 1);
  if (end >= start && FIniItems.GetItem(end).FKeyType == TIniKeyType::ikBlank) --end;
  if (end >= start) FIniItems.Delete(start, end - start + 1);
  FModified = true;
}

// Returns false if the section exists, with nothing changed; otherwise the forced lookup adds the
// header at the end.
bool TFastIniFile::AppendSection(std::string_view Section) {
  LoadFirst();
  if (FIniItems.IndexOfSection(W(Section), false) >= 0) return false;
  FIniItems.IndexOfSection(W(Section), true);
  FModified = true;
  return true;
}

bool TFastIniFile::InsertSection(std::string_view Section, std::string_view NewSection, TInsertPosition Where) {
  LoadFirst();
  // A section that is already there counts as success and is not moved.
  if (SectionExists(NewSection)) return true;
  int32_t start = FIniItems.IndexOfSection(W(Section), false);
  // Without the section to stand beside, the new one goes to the end, and the target worked out
  // below is not used.
  if (start < 0) Where = TInsertPosition::ipAppend;
  int32_t target = start - 1;  // header of the section to insert before
  switch (Where) {
    case TInsertPosition::ipBeforeIdent:
    case TInsertPosition::ipAfterIdent: return false;
    case TInsertPosition::ipAppend: AppendSection(NewSection); return SectionExists(NewSection);
    case TInsertPosition::ipAfterSection: {
      int32_t next = FIniItems.SectionEnd(start);
      // After the last section there is no header to insert before, so this becomes an append,
      // which also takes care of the blank line between.
      if (next >= FIniItems.GetCount()) {
        AppendSection(NewSection);
        return SectionExists(NewSection);
      }
      target = next;
      break;
    }
    case TInsertPosition::ipBeforeSection: break;
  }
  int32_t point = target;
  while (point > 0 && FIniItems.GetItem(point - 1).FKeyType == TIniKeyType::ikComment) --point;
  FIniItems.Insert(point, u"[" + W(NewSection) + u"]");
  FIniItems.Insert(point + 1, u"");
  FModified = true;
  return SectionExists(NewSection);
}

bool TFastIniFile::InsertComment(std::string_view Section, std::string_view Ident, std::string_view Comment,
                                 TInsertPosition Where, uint8_t Mode) {
  LoadFirst();
  // An empty comment becomes a blank line just while InsertBlankLine has set the flag; otherwise
  // it becomes a lone ";".
  std::u16string line = (Comment.empty() && FAllowBlankLine) ? std::u16string() : CommentLine(W(Comment));
  bool create = HasMode(Mode, TInsertMode::imCanCreateKey);
  bool overwrite = HasMode(Mode, TInsertMode::imOverwriteExisting);
  int32_t point = 0, neighbour = -1;
  switch (Where) {
    case TInsertPosition::ipAppend: point = FIniItems.GetCount(); break;
    case TInsertPosition::ipBeforeSection:
    case TInsertPosition::ipAfterSection: {
      // The result is the line after the header, so inserting before the section means one line
      // higher.
      int32_t start = FIniItems.IndexOfSection(W(Section), create);
      if (start < 0) return false;
      point = Where == TInsertPosition::ipBeforeSection ? start - 1 : start;
      neighbour = Where == TInsertPosition::ipBeforeSection ? point - 1 : point;
      break;
    }
    case TInsertPosition::ipBeforeIdent:
    case TInsertPosition::ipAfterIdent: {
      int32_t key = FindIdent(W(Section), W(Ident), create);
      if (key < 0) return false;
      point = Where == TInsertPosition::ipBeforeIdent ? key : key + 1;
      neighbour = Where == TInsertPosition::ipBeforeIdent ? point - 1 : point;
      break;
    }
  }
  // Overwriting needs a comment as the neighbour and a text to put there. Appending leaves
  // neighbour at -1, so it adds a line in every case.
  if (overwrite && neighbour >= 0 && neighbour < FIniItems.GetCount() &&
      FIniItems.GetItem(neighbour).FKeyType == TIniKeyType::ikComment && !line.empty()) {
    FIniItems.Put(neighbour, line);
  } else {
    FIniItems.Insert(point, line);
  }
  FModified = true;
  return true;
}

bool TFastIniFile::InsertBlankLine(std::string_view Section, std::string_view Ident, TInsertPosition Where) {
  // The flag is meant for this one call; it is cleared on the normal path and before an exception
  // goes on, or later empty comments would turn into blank lines. Mode 0 means that nothing is
  // created or overwritten.
  FAllowBlankLine = true;
  bool result;
  try {
    result = InsertComment(Section, Ident, "", Where, 0);
  } catch (...) {
    FAllowBlankLine = false;
    throw;
  }
  FAllowBlankLine = false;
  return result;
}

// Puts a comment behind a key's value, aiming for column Where, counted from 1. It returns false
// with no change to the value when the key is missing, or when a comment is there and may not be
// overwritten.
bool TFastIniFile::InlineComment(std::string_view Section, std::string_view Ident, std::string_view Comment,
                                 int32_t Where, uint8_t Mode) {
  LoadFirst();
  int32_t key = FindIdent(W(Section), W(Ident), HasMode(Mode, TInsertMode::imCanCreateKey));
  if (key < 0) return false;
  std::u16string raw = FIniItems.GetValue(key);
  std::u16string_view value = raw;
  size_t p = InlineCommentPos(value);
  if (p != std::u16string_view::npos) {
    if (!HasMode(Mode, TInsertMode::imOverwriteExisting)) return false;
    value = value.substr(0, p);
  }
  value = TrimBlanks(value, true);
  std::u16string comment = CommentLine(W(Comment));
  // L is the column that follows the name, "=" and value, so it is also where a comment without
  // padding would start. For "a=10" it is 5; with Where 8 three blanks follow and the ";" stands
  // in column 8.
  int32_t L = static_cast<int32_t>(TrimBlanks(FIniItems.GetName(key), false).size() + value.size() + 2);
  std::u16string result(value);
  if (L < Where) result += std::u16string(Where - L, u' ') + comment;
  else result += u" " + comment;
  FIniItems.SetValue(key, result);
  FModified = true;
  return true;
}

bool TFastIniFile::RenameSection(std::string_view OldName, std::string_view NewName) {
  LoadFirst();
  // The new name must be free by the file's own comparison, so where case is ignored a mere change
  // of case is refused.
  if (SectionExists(NewName) || !SectionExists(OldName)) return false;
  TSectionItem* entry = FIniItems.FindSection(W(OldName));
  // The start is copied out before the entry is freed below.
  int32_t start = entry->FIndex;
  FIniItems.Put(start - 1, W(NewName));
  FIniItems.DeleteSectionEntry(entry);
  // A fresh entry under the new name, with the same start.
  FIniItems.Delete(start - 1);
  TIniItem header;
  header.FKeyType = TIniKeyType::ikSection;
  header.FIdentStr = W(NewName);
  // Deleting the header moved the later sections up by one line and this moves them down again, so
  // their entries end up right.
  FIniItems.InsertLine(start - 1, std::move(header));
  FModified = true;
  return true;
}

// --------------------------------------------------------------- typed values

namespace {
// The longest result is "$" with eight digits, well within the buffer.
std::string Hex(const char* fmt, uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// General format with Digits significant digits and "." as the separator.
std::string GeneralFloat(double v, int digits) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buf[64];
  // The G format drops trailing zeros and turns to an exponent for very large and very small
  // values, for example 1E+20.
  std::snprintf(buf, sizeof buf, "%.*G", digits, v);
  std::string s = buf;
  size_t e = s.find('E');
  if (e == std::string::npos) return s;
  // The exponent is rewritten without a plus sign and leading zeros: "1E+20" becomes "1E20" and
  // "1E-05" becomes "1E-5".
  std::string mant = s.substr(0, e), exp = s.substr(e + 1);
  bool neg = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  return mant + "E" + (neg ? "-" : "") + exp;
}

bool ReadInt(std::string_view s, int32_t& v) { return plat::TryStrToInt(s, v); }

// Takes bytes up to 32 as blanks, zero included; the bytes of multi-byte UTF-8 characters are all
// above that and stay.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

// Wants exactly ten characters in the order day, month, year with "-" between; whether they form a
// date is left to TryEncodeDate.
bool ParseFixedDate(std::string_view s, plat::TDateTime& out) {
  if (s.size() != 10 || s[2] != '-' || s[5] != '-') return false;
  int32_t d, m, y;
  if (!ReadInt(s.substr(0, 2), d) || !ReadInt(s.substr(3, 2), m) || !ReadInt(s.substr(6, 4), y)) return false;
  return plat::TryEncodeDate(y, m, d, out);
}

// Wants exactly eight characters with ":" between; the milliseconds are set to zero.
bool ParseFixedTime(std::string_view s, plat::TDateTime& out) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
  int32_t h, n, sec;
  if (!ReadInt(s.substr(0, 2), h) || !ReadInt(s.substr(3, 2), n) || !ReadInt(s.substr(6, 2), sec)) return false;
  return plat::TryEncodeTime(h, n, sec, 0, out);
}
}  // namespace

void TFastIniFile::WriteIntHex2(std::string_view Section, std::string_view Ident, int32_t Value) {
  // The width is a minimum, and the value is cut to 16 bits: 5 gives "$05", 0x1234 gives "$1234"
  // and -1 gives "$FFFF".
  WriteString(Section, Ident, Hex("$%.2X", static_cast<uint32_t>(Value) & 0xFFFF));
}
void TFastIniFile::WriteIntHex3(std::string_view Section, std::string_view Ident, int32_t Value) {
  // As above with at least three digits, so 5 gives "$005".
  WriteString(Section, Ident, Hex("$%.3X", static_cast<uint32_t>(Value) & 0xFFFF));
}
void TFastIniFile::WriteIntHex4(std::string_view Section, std::string_view Ident, int32_t Value) {
  // Four digits hold any 16-bit value, so the texts all have one length: 5 gives "$0005".
  WriteString(Section, Ident, Hex("$%.4X", static_cast<uint32_t>(Value) & 0xFFFF));
}
void TFastIniFile::WriteIntHex8(std::string_view Section, std::string_view Ident, int32_t Value) {
  // All 32 bits are kept, so -1 gives "$FFFFFFFF".
  WriteString(Section, Ident, Hex("$%.8X", static_cast<uint32_t>(Value)));
}

double TFastIniFile::ReadReal(std::string_view Section, std::string_view Ident, double Default) {
  // The question mark marks a missing key; it is no number either, so a stored "?" also leads to
  // Default.
  std::string s = ReadString(Section, Ident, "?");
  double v;
  if (s == "?" || !plat::TryStrToFloat(s, v, '.')) return Default;
  return v;
}

void TFastIniFile::WriteReal(std::string_view Section, std::string_view Ident, double Value) {
  // Nine significant digits are kept, so a third is stored as 0.333333333, and the separator is
  // the point ReadReal expects.
  WriteString(Section, Ident, GeneralFloat(Value, 9));
}

// MinDecimals pads and does not round: 2.5 with 3 becomes "2.500" and 3 with 2 becomes "3.00",
// while digits beyond the minimum stay.
void TFastIniFile::WriteRealF(std::string_view Section, std::string_view Ident, double Value, int32_t MinDecimals) {
  std::string s = GeneralFloat(Value, 9);
  if (MinDecimals > 0) {
    size_t dot = s.find('.');
    if (dot == std::string::npos) {
      s += '.';
      dot = s.size() - 1;
    }
    while (static_cast<int32_t>(s.size() - dot - 1) < MinDecimals) s += '0';
  }
  WriteString(Section, Ident, s);
}

// Each coordinate falls back to Default by itself. "10" sets X and leaves Y, and "x,7" sets Y and
// leaves X.
TIniPoint TFastIniFile::ReadPoint(std::string_view Section, std::string_view Ident, TIniPoint Default) {
  std::string s = ReadString(Section, Ident, "");
  TIniPoint p = Default;
  size_t comma = s.find(',');
  int32_t v;
  if (comma == std::string::npos) {
    if (ReadInt(s, v)) p.X = v;
    return p;
  }
  if (ReadInt(std::string_view(s).substr(0, comma), v)) p.X = v;
  if (ReadInt(std::string_view(s).substr(comma + 1), v)) p.Y = v;
  return p;
}

void TFastIniFile::WritePoint(std::string_view Section, std::string_view Ident, TIniPoint Value) {
  WriteString(Section, Ident, Decimal(Value.X) + "," + Decimal(Value.Y));
}

TIniRect TFastIniFile::ReadRect(std::string_view Section, std::string_view Ident, TIniRect Default) {
  std::string s = ReadString(Section, Ident, "");
  TIniRect r = Default;
  // The pointers follow the order in which WriteRect stores the sides, so one loop can fill them.
  int32_t* fields[4] = {&r.Left, &r.Top, &r.Right, &r.Bottom};
  std::string_view rest = s;
  for (int k = 0; k < 4; ++k) {
    std::string_view part;
    // The first three sides need a comma behind them, and reading stops where one is missing; the
    // last takes the rest of the text. Sides not read, or not numbers, keep the default.
    if (k < 3) {
      size_t comma = rest.find(',');
      if (comma == std::string_view::npos) break;
      part = rest.substr(0, comma);
      rest = rest.substr(comma + 1);
    } else {
      part = rest;
    }
    int32_t v;
    if (ReadInt(Trim(part), v)) *fields[k] = v;
  }
  return r;
}

void TFastIniFile::WriteRect(std::string_view Section, std::string_view Ident, TIniRect Value) {
  WriteString(Section, Ident,
              Decimal(Value.Left) + "," + Decimal(Value.Top) + "," + Decimal(Value.Right) + "," + Decimal(Value.Bottom));
}

namespace {
// The order is that of the style bits: the name at place i stands for bit i, for writing and
// reading alike.
const char* const kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

std::string FontStyleText(uint8_t Style) {
  std::string s = "[";
  for (int i = 0; i < 4; ++i)
    if (Style & (1 << i)) {
      // The opening bracket is one character, so a longer text already holds a name and needs a
      // comma. Style 5 gives "[fsBold,fsUnderline]".
      if (s.size() > 1) s += ',';
      s += kFontStyleNames[i];
    }
  return s + "]";
}

// "[" names "]"; names that are no style are skipped. "[]" is no style.
bool ParseFontStyle(std::string_view s, uint8_t& Style) {
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
  // The bits are gathered aside and handed over at the end, so a text without brackets leaves
  // Style as it was.
  uint8_t style = 0;
  std::string_view rest = s.substr(1, s.size() - 2);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string name = Trim(rest.substr(0, comma));
    for (int i = 0; i < 4; ++i)
      if (SameAsciiUpper(W(name), W(kFontStyleNames[i]))) style |= static_cast<uint8_t>(1 << i);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  Style = style;
  return true;
}
}  // namespace

// Reads name, size, styles, colour, pitch and character set in the order WriteFont stores them. It
// changes Font as it goes and stops at the first missing part, so whatever follows keeps the
// caller's values.
plat::TFont& TFastIniFile::ReadFont(std::string_view Section, std::string_view Ident, plat::TFont& Font) {
  std::string s = ReadString(Section, Ident, "");
  std::string_view rest = s;
  // The text up to the next ","; false when there is none.
  auto field = [&rest](std::string_view& part) {
    size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return false;
    part = rest.substr(0, comma);
    rest = rest.substr(comma + 1);
    return true;
  };
  std::string_view part;
  int32_t v;
  if (!field(part)) return Font;
  Font.Name = Trim(part);
  if (!field(part)) return Font;
  if (ReadInt(part, v)) Font.Size = v;
  // The style list holds commas of its own, so its end is found by the bracket and not by field().
  size_t bracket = rest.find(']');
  if (bracket == std::string_view::npos) return Font;
  ParseFontStyle(Trim(rest.substr(0, bracket + 1)), Font.Style);
  // Skips the bracket and the comma behind it; the limit keeps the start within the text when
  // nothing follows.
  rest = rest.substr(std::min(rest.size(), bracket + 2));
  if (!field(part)) return Font;
  if (auto c = plat::StringToColor(Trim(part))) Font.Color = *c;
  if (!field(part)) return Font;
  // Numbers outside the range are ignored, so the cast cannot make a pitch beyond these three; the
  // character set must likewise fit its byte.
  if (ReadInt(part, v) && v >= 0 && v <= 2) Font.Pitch = static_cast<plat::TFontPitch>(v);
  if (ReadInt(rest, v) && v >= 0 && v <= 255) Font.Charset = static_cast<uint8_t>(v);
  return Font;
}

void TFastIniFile::WriteFont(std::string_view Section, std::string_view Ident, const plat::TFont& Font) {
  WriteString(Section, Ident,
              Font.Name + "," + Decimal(Font.Size) + "," + FontStyleText(Font.Style) + "," +
                  plat::ColorToString(Font.Color) + "," + Decimal(static_cast<int32_t>(Font.Pitch)) + "," +
                  Decimal(Font.Charset));
}

// The list is stored as separate keys: for "File" these are FileCount, File0, File1 and so on. A
// numbered key that is missing gives an empty entry, so the length matches the stored count.
void TFastIniFile::ReadStrings(std::string_view Section, std::string_view Ident, std::vector<std::string>& S) {
  S.clear();
  std::string ident(Ident);
  int32_t count = ReadInteger(Section, ident + "Count", 0);
  for (int32_t i = 0; i < count; ++i) S.push_back(ReadString(Section, ident + Decimal(i), ""));
}

// Deletes the old numbered keys before writing the new ones. When three entries are replaced by
// one, the keys numbered 1 and 2 would otherwise stay in the file.
void TFastIniFile::WriteStrings(std::string_view Section, std::string_view Ident, const std::vector<std::string>& S) {
  std::vector<std::string> old;
  ReadStrings(Section, Ident, old);
  // Noted before the deletions, which mark the file as modified even if the same list is written
  // back.
  bool wasModified = FModified;
  std::string ident(Ident);
  for (size_t i = 0; i < old.size(); ++i) DeleteKey(Section, ident + Decimal(static_cast<int32_t>(i)));
  WriteInteger(Section, ident + "Count", static_cast<int32_t>(S.size()));
  for (size_t i = 0; i < S.size(); ++i) WriteString(Section, ident + Decimal(static_cast<int32_t>(i)), S[i]);
  // An unchanged list puts the mark back to false, so no save follows. Changes pending from before
  // must still be saved, so then the mark is left alone.
  if (!wasModified) FModified = CompareLists(old, S) != 0;
}

// The text must match the fixed layout exactly; a missing key, another length or an impossible
// date gives Default.
plat::TDateTime TFastIniFile::ReadFixedDate(std::string_view Section, std::string_view Ident,
                                            plat::TDateTime Default) {
  plat::TDateTime v;
  return ParseFixedDate(ReadString(Section, Ident, ""), v) ? v : Default;
}
void TFastIniFile::WriteFixedDate(std::string_view Section, std::string_view Ident, plat::TDateTime Value) {
  // The dashes stand in quotes as literal text, giving the ten characters that ParseFixedDate
  // checks for.
  WriteString(Section, Ident, plat::FormatDateTime("dd\"-\"mm\"-\"yyyy", Value));
}
plat::TDateTime TFastIniFile::ReadFixedTime(std::string_view Section, std::string_view Ident,
                                            plat::TDateTime Default) {
  plat::TDateTime v;
  return ParseFixedTime(ReadString(Section, Ident, ""), v) ? v : Default;
}
void TFastIniFile::WriteFixedTime(std::string_view Section, std::string_view Ident, plat::TDateTime Value) {
  // Two digits for each part make the eight characters ParseFixedTime needs; fractions of a second
  // are not stored.
  WriteString(Section, Ident, plat::FormatDateTime("hh\":\"nn\":\"ss", Value));
}
// The date must fill the first ten characters, and the time is the eight after the first blank. If
// either part fails, the whole value is Default, so a date is not returned with a wrong time.
plat::TDateTime TFastIniFile::ReadFixedDateTime(std::string_view Section, std::string_view Ident,
                                                plat::TDateTime Default) {
  std::string s = ReadString(Section, Ident, "");
  size_t blank = s.find(' ');
  if (blank == std::string::npos) return Default;
  plat::TDateTime d, t;
  if (!ParseFixedDate(std::string_view(s).substr(0, 10), d) ||
      !ParseFixedTime(std::string_view(s).substr(blank + 1, 8), t))
    return Default;
  return plat::ComposeDateTime(d, t);
}
void TFastIniFile::WriteFixedDateTime(std::string_view Section, std::string_view Ident, plat::TDateTime Value) {
  // Joins the two fixed layouts with one blank, the character the reader looks for to divide them.
  WriteString(Section, Ident, plat::FormatDateTime("dd\"-\"mm\"-\"yyyy hh\":\"nn\":\"ss", Value));
}

}  // namespace qbx
