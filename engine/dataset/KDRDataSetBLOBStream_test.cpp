// Tests of the dataset BLOB stream on the note bodies of a note base:
// writing starts from an empty value, read-write appends, reading works in
// every state, the refusals outside edit and on read-only datasets, the
// field-change notice, the compressed size, and a record whose stream the
// cursor cannot open (reading gives an empty stream and one refresh, writing
// is refused so that no body is dropped unseen).
#include "engine/dataset/KDRDataSetBLOBStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {
namespace {

using localtest::RaisedCode;
using plat::TBlobStreamMode;

std::string Body(int32_t Size, char Seed) {
  std::string s(static_cast<size_t>(Size), '\0');
  for (int32_t i = 0; i < Size; ++i) s[static_cast<size_t>(i)] = static_cast<char>(Seed + i % 23 + i / 701);
  return s;
}

std::string ReadAll(plat::TStream& Stream) {
  std::string bytes;
  char chunk[4096];
  int32_t n;
  while ((n = Stream.Read(chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
  return bytes;
}

void WriteAll(plat::TStream& Stream, const std::string& Bytes) {
  ASSERT_EQ(Stream.Write(Bytes.data(), static_cast<int32_t>(Bytes.size())), static_cast<int32_t>(Bytes.size()));
}

// A cursor that can be told to open no BLOB stream, as when another
// connection has deleted or changed the record.
class TRefusingCursor : public TKDRLocalCursor {
public:
  bool Refuse = false;
  TKDRStream* InternalCreateBlobStream(bool ToInsert, bool ToEdit, int32_t FieldNo, TKDRBLOBOpenMode OpenMode,
                                       bool CanDoGetRecordBuffer) override {
    if (Refuse) return nullptr;
    return TKDRLocalCursor::InternalCreateBlobStream(ToInsert, ToEdit, FieldNo, OpenMode, CanDoGetRecordBuffer);
  }
};

class TRefusingDataSet : public TKDRDataSet {
public:
  ~TRefusingDataSet() override {
    Destroying();
    Close();
  }
  TRefusingCursor* Cursor = nullptr;

protected:
  TKDRCursor* CreateCursorHandle() override {
    auto cursor = std::make_unique<TRefusingCursor>();
    cursor->FSession = GetDatabase()->GetHandle();
    cursor->FTableName = "data";
    cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    cursor->SetIndexName("Primary");
    Cursor = cursor.get();
    FOwnedHandle = std::move(cursor);
    return FOwnedHandle.get();
  }
};

struct DataSetBLOBStream : datasettest::TNoteBaseFixture {
  void SetUp() override {
    datasettest::TNoteBaseFixture::SetUp();
    MakeNotes(3);
    Ds = NewDataSet("data", "Primary");
    Ds->Open();
    Data = Ds->FieldByName("Data");
    // Note 2 gets a body.
    Ds->SetRecNo(2);
    Ds->Edit();
    SetBody(Body(5000, 'a'));
    Ds->Post();
  }
  void SetBody(const std::string& Bytes, TBlobStreamMode Mode = TBlobStreamMode::bmWrite) {
    auto s = Ds->CreateBlobStream(Data, Mode);
    if (Mode == TBlobStreamMode::bmReadWrite) s->Seek(int64_t(0), plat::TSeekOrigin::soEnd);
    WriteAll(*s, Bytes);
  }
  std::string GetBody() { return ReadAll(*Ds->CreateBlobStream(Data, TBlobStreamMode::bmRead)); }

  std::unique_ptr<datasettest::TCursorDataSet> Ds;
  plat::TField* Data = nullptr;
};

TEST_F(DataSetBLOBStream, WritingStartsFromAnEmptyValueAndMarksTheField) {
  Ds->SetRecNo(2);
  ASSERT_EQ(GetBody(), Body(5000, 'a'));
  Ds->Edit();
  int32_t changes = 0;
  Data->OnChange = [&](plat::TField*) { ++changes; };
  { auto s = Ds->CreateBlobStream(Data, TBlobStreamMode::bmWrite); }
  EXPECT_TRUE(Data->GetModified());
  EXPECT_EQ(changes, 1);
  Ds->Post();
  EXPECT_EQ(GetBody(), "");
}

TEST_F(DataSetBLOBStream, ReadWriteKeepsTheValueAndWritingAtTheEndAppends) {
  Ds->SetRecNo(2);
  Ds->Edit();
  SetBody("tail", TBlobStreamMode::bmReadWrite);
  Ds->Post();
  Ds->Close();
  Ds->Open();
  Data = Ds->FieldByName("Data");
  Ds->SetRecNo(2);
  EXPECT_EQ(GetBody(), Body(5000, 'a') + "tail");
}

TEST_F(DataSetBLOBStream, ReadingWorksInBrowseEditAndInsert) {
  Ds->SetRecNo(2);
  EXPECT_EQ(GetBody(), Body(5000, 'a'));
  Ds->Edit();
  EXPECT_EQ(GetBody(), Body(5000, 'a'));
  // What was written and not yet posted reads back.
  SetBody("draft");
  EXPECT_EQ(GetBody(), "draft");
  Ds->Cancel();
  EXPECT_EQ(GetBody(), Body(5000, 'a'));
  Ds->Append();
  EXPECT_EQ(GetBody(), "");
  Ds->FieldByName("Idx")->SetAsInteger(4);
  SetBody(Body(300 * 1024, 'k'));
  EXPECT_EQ(GetBody(), Body(300 * 1024, 'k'));
  Ds->Post();
  EXPECT_EQ(GetBody(), Body(300 * 1024, 'k'));
}

TEST_F(DataSetBLOBStream, WritingNeedsEditOrInsertAndAWritableDataset) {
  Ds->SetRecNo(2);
  EXPECT_EQ(RaisedCode([&] { Ds->CreateBlobStream(Data, TBlobStreamMode::bmWrite); }), 10111);
  EXPECT_EQ(RaisedCode([&] { Ds->CreateBlobStream(Data, TBlobStreamMode::bmReadWrite); }), 10111);
  Ds->Edit();
  Ds->SetReadOnly(true);
  EXPECT_EQ(RaisedCode([&] { Ds->CreateBlobStream(Data, TBlobStreamMode::bmWrite); }), 10107);
  EXPECT_EQ(RaisedCode([&] { TKDRBLOBStream s(Data, TBlobStreamMode::bmReadWrite); }), 10106);
  // Reading stays open to a read-only dataset.
  EXPECT_EQ(GetBody(), Body(5000, 'a'));
  Ds->SetReadOnly(false);
  Ds->Cancel();
  EXPECT_EQ(GetBody(), Body(5000, 'a'));
}

TEST_F(DataSetBLOBStream, AStreamReadAndFreedSendsNoFieldChange) {
  Ds->SetRecNo(2);
  Ds->Edit();
  int32_t changes = 0;
  Data->OnChange = [&](plat::TField*) { ++changes; };
  Data->SetModified(false);
  GetBody();
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(Data->GetModified());
  {
    auto s = Ds->CreateBlobStream(Data, TBlobStreamMode::bmReadWrite);
    char byte;
    EXPECT_EQ(s->Read(&byte, 1), 1);
  }
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(Ds->GetModified());
  Ds->Cancel();
}

TEST_F(DataSetBLOBStream, SizesAndTheCompressedSize) {
  Ds->SetRecNo(2);
  {
    TKDRBLOBStream s(Data, TBlobStreamMode::bmRead);
    EXPECT_EQ(s.GetSize(), 5000);
    // bzip2 of a repetitive body: fewer bytes than the body.
    EXPECT_GT(s.GetCompressedSize(), 0);
    EXPECT_LT(s.GetCompressedSize(), 5000);
  }
  Ds->Edit();
  {
    TKDRBLOBStream s(Data, TBlobStreamMode::bmReadWrite);
    s.SetSize(int64_t(0));
    EXPECT_EQ(s.GetSize(), 0);
  }
  EXPECT_TRUE(Data->GetModified());
  Ds->Post();
  EXPECT_EQ(GetBody(), "");
}

// The compressed size of a value being written grows with what is written,
// and the posted value reads back with the size the writer saw.
TEST_F(DataSetBLOBStream, TheCompressedSizeOfAWrittenStream) {
  Ds->SetRecNo(1);
  Ds->Edit();
  int64_t written = 0;
  {
    TKDRBLOBStream s(Data, TBlobStreamMode::bmWrite);
    EXPECT_EQ(s.GetCompressedSize(), 0);
    WriteAll(s, Body(200000, 'q'));
    written = s.GetCompressedSize();
    // A repetitive body: bzip2 gives far fewer bytes than were written.
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 200000 / 4);
  }
  Ds->Post();
  Ds->SetRecNo(1);
  TKDRBLOBStream s(Data, TBlobStreamMode::bmRead);
  EXPECT_EQ(s.GetSize(), 200000);
  EXPECT_EQ(s.GetCompressedSize(), written);
  EXPECT_EQ(ReadAll(s), Body(200000, 'q'));
}

TEST_F(DataSetBLOBStream, WithoutAnEngineStreamReadingIsEmptyAndRefreshesOnce) {
  Ds.reset();
  TRefusingDataSet ds;
  ds.SetDatabaseName("Notes");
  ds.Open();
  plat::TField* data = ds.FieldByName("Data");
  ds.SetRecNo(2);
  int32_t refreshes = 0;
  ds.BeforeRefresh = [&](plat::TDataSet*) { ++refreshes; };
  ds.Cursor->Refuse = true;
  {
    auto s = ds.CreateBlobStream(data, TBlobStreamMode::bmRead);
    EXPECT_EQ(ReadAll(*s), "");
    auto* stream = dynamic_cast<TKDRBLOBStream*>(s.get());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetCompressedSize(), 0);
    EXPECT_EQ(stream->Write("x", 1), 0);
  }
  EXPECT_EQ(refreshes, 1);

  // Writing the body of a record whose stream cannot be had is refused,
  // before the post could store the record without it.
  ds.Edit();
  EXPECT_EQ(RaisedCode([&] { ds.CreateBlobStream(data, TBlobStreamMode::bmWrite); }), 10109);
  EXPECT_EQ(RaisedCode([&] { ds.CreateBlobStream(data, TBlobStreamMode::bmReadWrite); }), 10109);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(ds.GetState(), plat::TDataSetState::dsEdit);
  ds.Cancel();
  ds.Cursor->Refuse = false;
  EXPECT_EQ(ReadAll(*ds.CreateBlobStream(data, TBlobStreamMode::bmRead)), Body(5000, 'a'));
}

}  // namespace
}  // namespace kdr
