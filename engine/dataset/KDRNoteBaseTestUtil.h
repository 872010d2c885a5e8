// Test and benchmark utilities of the dataset components: a dataset that
// opens a local cursor on one table of its database component (the way the
// table component does, without its index choice), and a note base: table
// "data" with the application's 18 fields, index "Primary" on Idx and index
// "ByLevel" on Level, filled through the cursor.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRDefinitionConverters.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/foundation/KDRTypes.h"

namespace kdr::datasettest {


// A dataset over one table of its database component, optionally on an index.
class TCursorDataSet : public TKDRDataSet {
public:
  explicit TCursorDataSet(plat::TComponent* AOwner = nullptr) : TKDRDataSet(AOwner) {}
  ~TCursorDataSet() override {
    Destroying();
    Close();
  }
  std::string TableName;
  std::string IndexName;
  using TKDRDataSet::GetRecordSize;

protected:
  // A cursor handed in from outside (a projection's) is opened as it is.
  TKDRCursor* CreateCursorHandle() override {
    if (FExternalHandle != nullptr) return FExternalHandle;
    auto cursor = std::make_unique<TKDRLocalCursor>();
    cursor->FSession = GetDatabase()->GetHandle();
    cursor->FTableName = TableName;
    cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    if (!IndexName.empty()) cursor->SetIndexName(IndexName);
    FOwnedHandle = std::move(cursor);
    return FOwnedHandle.get();
  }
};

// Field numbers of table "data".
enum TNoteField : int32_t {
  nfIdx, nfLevel, nfPic, nfName, nfExp, nfType, nfTime, nfData, nfCP, nfSP,
  nfFName, nfFSize, nfFStyle, nfFColor, nfBColor, nfTag, nfAtt, nfPwd,
};

inline void AddNoteFields(TKDRFieldDefs& Fields) {
  localtest::AddFieldDef(Fields, "Idx", aftInteger);
  localtest::AddFieldDef(Fields, "Level", aftInteger);
  localtest::AddFieldDef(Fields, "Pic", aftInteger);
  localtest::AddFieldDef(Fields, "Name", aftWideString, 200);
  localtest::AddFieldDef(Fields, "Exp", aftBoolean);
  localtest::AddFieldDef(Fields, "Type", aftByte);
  localtest::AddFieldDef(Fields, "Time", aftDateTime);
  localtest::AddBlobFieldDef(Fields, "Data", acaBZIP, 7, 102400);
  localtest::AddFieldDef(Fields, "CP", aftInteger);
  localtest::AddFieldDef(Fields, "SP", aftInteger);
  localtest::AddFieldDef(Fields, "FName", aftString, 50);
  localtest::AddFieldDef(Fields, "FSize", aftInteger);
  localtest::AddFieldDef(Fields, "FStyle", aftByte);
  localtest::AddFieldDef(Fields, "FColor", aftInteger);
  localtest::AddFieldDef(Fields, "BColor", aftInteger);
  localtest::AddFieldDef(Fields, "Tag", aftInteger);
  localtest::AddFieldDef(Fields, "Att", aftBoolean);
  localtest::AddFieldDef(Fields, "Pwd", aftBoolean);
}

// The values note k is given.
inline std::u16string NoteName(int32_t K) {
  std::u16string s = u"Note ";
  for (char c : std::to_string(K)) s += static_cast<char16_t>(c);
  return s;
}
inline int32_t NoteLevel(int32_t K) { return 1 + K % 4; }
inline uint8_t NoteStyle(int32_t K) { return static_cast<uint8_t>(K % 16); }
// A creation time with milliseconds: day 738,000 plus K seconds and K mod 1000 ms.
inline TKDRDateTime NoteTime(int32_t K) { return TKDRDateTime{738'000 + K / 86'400, (K % 86'400) * 1000 + K % 1000}; }

// Creates table Name through a cursor of Session with the given definitions
// and the key constraints of its unique indexes.
inline void CreateTable(TKDRBaseSession* Session, const std::string& Name, TKDRFieldDefs& Fields,
                        TKDRIndexDefs& Indexes) {
  TKDRConstraintDefs constraints;
  for (int32_t i = 0; i < Indexes.GetCount(); ++i)
    KDRAddConstraintDefFromIndexDef(*Indexes.GetIndexDef(i), constraints);
  localtest::TTableCursor(Session, Name).CreateTable(&Fields, &Indexes, &constraints);
}

// Table "data" with Count notes, inserted from the last to the first so that
// the physical order is not the order of "Primary"; also index "ByLevel" on
// Level.
inline void CreateNotes(TKDRBaseSession* Session, int32_t Count) {
  TKDRFieldDefs fields;
  AddNoteFields(fields);
  TKDRIndexDefs indexes;
  localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  localtest::AddIndexDef(indexes, "ByLevel", "Level", 20);
  CreateTable(Session, "data", fields, indexes);
  localtest::TTableCursor cursor(Session, "data");
  cursor.Open();
  cursor.BeginBatchUpdate();
  for (int32_t k = Count; k >= 1; --k) {
    cursor.NewRecord();
    uint8_t* b = cursor.FCurrentRecordBuffer;
    const int32_t level = NoteLevel(k), bcolor = 0x1FFFFFFF;
    const uint8_t type = 1, style = NoteStyle(k);
    const TKDRDateTime time = NoteTime(k);
    const int16_t no = 0;
    cursor.SetFieldData(nfIdx, &k, b);
    cursor.SetFieldData(nfLevel, &level, b);
    cursor.SetWide(nfName, NoteName(k));
    cursor.SetFieldData(nfExp, &no, b);
    cursor.SetFieldData(nfType, &type, b);
    cursor.SetFieldData(nfTime, &time, b);
    cursor.SetFieldData(nfFStyle, &style, b);
    cursor.SetFieldData(nfBColor, &bcolor, b);
    cursor.SetFieldData(nfTag, &k, b);
    if (!cursor.Post(true)) throw std::runtime_error("posting note " + std::to_string(k) + " failed");
  }
  cursor.EndBatchUpdate();
}

}  // namespace kdr::datasettest
