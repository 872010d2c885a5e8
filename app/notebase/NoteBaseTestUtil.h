// What the note base tests share: the records of "data" and "config" kept
// in memory, with failures to order, the main window's components on a real
// base, documents of one line of text, and the free disk space the
// database copies find.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/editing/NoteStream.h"
#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteSwitch.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"

namespace qbx::test {

struct TStoredNote {
  int32_t Tag = 0;
  std::vector<uint8_t> Data;
  int32_t CP = 0, SP = 0;
  bool Att = false;
  bool Exp = false;
};

class TMemoryRecords : public TNoteRecords {
public:
  std::map<int32_t, TStoredNote> Notes;
  int CaretWrites = 0, DataWrites = 0, Flushes = 0, StateWrites = 0, ExpWrites = 0, TagSearches = 0;
  bool FailCaret = false, FailData = false, FailFlush = false, FailRead = false, FailState = false, Exists = true;
  int32_t StateRecNo = -1, StateSplitter = -1;

  bool BaseFileExists() const override { return Exists; }
  TNote ReadNote(int32_t Position) override {
    if (FailRead) throw std::runtime_error("BLOB checksum");
    const TStoredNote& n = Notes.at(Position);
    return TNote{n.Tag, n.Data, n.CP, n.SP, n.Att};
  }
  void WriteCaret(int32_t Position, int32_t Tag, int32_t CP, int32_t SP) override {
    if (FailCaret) throw std::runtime_error("record lock timeout");
    TStoredNote& n = Own(Position, Tag);
    n.CP = CP;
    n.SP = SP;
    ++CaretWrites;
  }
  void WriteData(int32_t Position, int32_t Tag, const std::vector<uint8_t>& Data) override {
    if (FailData) throw std::runtime_error("disk full");
    Own(Position, Tag).Data = Data;
    ++DataWrites;
  }
  int32_t FindTag(int32_t Tag) override {
    ++TagSearches;
    for (const auto& [position, note] : Notes)
      if (note.Tag == Tag) return position;
    return 0;
  }
  void WriteExpanded(int32_t Position, int32_t Tag, bool Expanded) override {
    Own(Position, Tag).Exp = Expanded;
    ++ExpWrites;
  }
  // As one transaction: a failure leaves the notes and the state as they were.
  void WriteDurably(const std::function<void()>& Writes) override {
    const std::map<int32_t, TStoredNote> notes = Notes;
    const int32_t recNo = StateRecNo, splitter = StateSplitter;
    try {
      Writes();
      if (FailFlush) throw std::runtime_error("flush failed");
    } catch (...) {
      Notes = notes;
      StateRecNo = recNo;
      StateSplitter = splitter;
      throw;
    }
    ++Flushes;
  }
  void WriteBaseState(int32_t RecNo, int32_t Splitter) override {
    if (FailState) throw std::runtime_error("record lock timeout");
    StateRecNo = RecNo;
    StateSplitter = Splitter;
    ++StateWrites;
  }
  int Writes() const { return CaretWrites + DataWrites + StateWrites + ExpWrites; }

private:
  TStoredNote& Own(int32_t Position, int32_t Tag) {
    TStoredNote& n = Notes.at(Position);
    if (n.Tag != Tag) throw std::runtime_error("the record is another note's");
    return n;
  }
};

// The main window's components on one database.
struct TComponents {
  explicit TComponents(const std::string& DatabaseName, const std::string& FileName) {
    NameBaseComponents(Base(), DatabaseName);
    Database.SetDatabaseFileName(FileName);
  }
  ~TComponents() {
    for (kdr::TKDRTable* t : {&Icons, &Attach, &Config, &Data}) t->Close();
    Database.Close();
  }
  TNoteBaseComponents Base() { return {&Database, &Data, &Config, &Attach, &Icons}; }

  kdr::TKDRDatabase Database;
  kdr::TKDRTable Data, Config, Attach, Icons;
};

inline std::vector<uint8_t> Stream(const std::u16string& Text) {
  TNoteDocument doc = DefaultNoteDocument(TEditorDefaults{});
  TNoteItem item;
  item.Text = Text;
  std::get<TNoteParagraph>(doc.Blocks[0].Value).Items.push_back(item);
  return WriteNoteStream(doc);
}

// Appends a note with a document of one line of text Text to Data.
inline void AddNote(kdr::TKDRTable& Data, int32_t Idx, int32_t Level, int32_t Tag, const std::u16string& Text) {
  Data.Append();
  Data.FieldByName("Idx")->SetAsInteger(Idx);
  Data.FieldByName("Level")->SetAsInteger(Level);
  Data.FieldByName("Name")->SetAsWideString(u"Note");
  Data.FieldByName("Tag")->SetAsInteger(Tag);
  Data.FieldByName("CP")->SetAsInteger(0);
  Data.FieldByName("SP")->SetAsInteger(0);
  {
    const std::vector<uint8_t> body = Stream(Text);
    auto s = Data.CreateBlobStream(Data.FieldByName("Data"), plat::TBlobStreamMode::bmWrite);
    s->Write(body.data(), static_cast<int32_t>(body.size()));
  }
  Data.Post();
}

// Makes the base file FileName with two notes on the first level, "first
// note" (Idx 1, Tag 11) and "second note" (Idx 2, Tag 12).
inline void CreateTwoNoteBase(const std::string& FileName) {
  TComponents c("Maker", FileName);
  CreateBaseFile(c.Base(), FileName);
  AddNote(c.Data, 1, 1, 11, u"first note");
  AddNote(c.Data, 2, 1, 12, u"second note");
}

// Idx, Level and Tag of each note of Data in index order.
inline std::vector<std::vector<int32_t>> NoteNumbers(kdr::TKDRTable& Data) {
  std::vector<std::vector<int32_t>> notes;
  for (Data.First(); !Data.GetEOF(); Data.Next())
    notes.push_back({Data.FieldByName("Idx")->GetAsInteger(), Data.FieldByName("Level")->GetAsInteger(),
                     Data.FieldByName("Tag")->GetAsInteger()});
  return notes;
}

// The whole content of the file Path; empty when it cannot be read.
inline std::string ReadFileBytes(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::u16string TextOf(const std::vector<uint8_t>& Data) {
  TNoteDocument doc = ReadNoteStream(Data, TEditorDefaults{});
  std::u16string out;
  for (const TNoteBlock& b : doc.Blocks)
    if (const auto* p = std::get_if<TNoteParagraph>(&b.Value))
      for (const TNoteItem& i : p->Items) out += i.Text;
  return out;
}

// The free space the database copies find, for one test.
struct TFreeSpace {
  explicit TFreeSpace(kdr::TKDRDiskFreeSpaceQuery Query) { kdr::KDRSetDiskFreeSpaceQueryForTests(std::move(Query)); }
  ~TFreeSpace() { kdr::KDRSetDiskFreeSpaceQueryForTests(nullptr); }
  TFreeSpace(const TFreeSpace&) = delete;
  TFreeSpace& operator=(const TFreeSpace&) = delete;
};

}  // namespace qbx::test
