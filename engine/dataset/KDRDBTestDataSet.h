// A dataset over a vector of rows, for the tests and benchmarks of the
// dataset framework: it overrides every store operation of TDataSet the way
// an engine dataset does (buffers, get record, post, delete, bookmarks,
// record numbers, field data, BLOB streams, filter callback, master link),
// with a few test controls (a post that fails a given number of times, a
// factory that replaces the BLOB streams).
//
// Record buffer layout:
//   offset 0   int64  row id (the bookmark); -1 for a row not yet posted
//   offset 8   uint8  bookmark flag
//   offset 9   per column: one byte, 1 when the value is set, then the
//              column's native bytes (none for BLOB columns)
//   then       the calculated area: per calculated field a flag byte and its value
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/dataset/KDRDBDataSet.h"
#include "engine/dataset/KDRDBDataSource.h"
#include "engine/dataset/KDRDBError.h"

namespace plat::testing {

// A stream over a byte vector it does not own.
class TVectorStream : public TStream {
public:
  // Data is kept by reference, so the vector must outlive the stream and shows each write at once.
  explicit TVectorStream(std::vector<uint8_t>& Data) : FData(Data) {}
  using TStream::Read;
  using TStream::Seek;
  using TStream::SetSize;
  using TStream::Write;
  // Shrinking pulls the position back to the new end; growing leaves it alone and fills the added
  // bytes with zeros.
  void SetSize(int64_t NewSize) override {
    FData.resize(size_t(NewSize));
    if (FPos > NewSize) FPos = NewSize;
  }
  int32_t Read(void* Buffer, int32_t Count) override {
    // Seek may leave the position past the end, which makes the difference negative; the outer max
    // turns that into a read of 0 bytes.
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(Count, int64_t(FData.size()) - FPos));
    if (n > 0) std::memcpy(Buffer, FData.data() + FPos, size_t(n));
    FPos += n;
    return int32_t(n);
  }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Count <= 0) return 0;
    // Grows the vector by just what the write needs: with 3 bytes and the position at 5, writing 2
    // bytes resizes to 7, and bytes 3 and 4 become zero.
    if (FPos + Count > int64_t(FData.size())) FData.resize(size_t(FPos + Count));
    std::memcpy(FData.data() + FPos, Buffer, size_t(Count));
    FPos += Count;
    return Count;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    const int64_t Base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPos : int64_t(FData.size());
    // Clamped at the start but not at the end, so a position past the data is allowed.
    FPos = std::max<int64_t>(0, Base + Offset);
    return FPos;
  }

private:
  std::vector<uint8_t>& FData;
  int64_t FPos = 0;
};

// The rows live in FRows, and FCursor is the store's own position, apart from the record buffers
// of the base class. GetRecord moves the cursor and copies a row into a buffer, GetFieldData and
// SetFieldData work on the buffer, and InternalPost copies it back with StoreBuffer. BLOB content
// bypasses the buffer: an edit keeps it in FPendingBlobs until a post takes it or a cancel drops
// it.
class TVectorDataSet : public TDataSet {
public:
  struct TRow {
    // Identifies the row wherever it stands in the vector; ids come from FNextId, which only
    // grows, so a deleted row's id does not come back.
    int64_t Id = 0;
    std::vector<std::optional<std::vector<uint8_t>>> Values;  // native bytes per column; BLOBs their content
  };

  // The master link reports through these two handlers: the first narrows the rows to the master's
  // key, the second lifts that restriction.
  explicit TVectorDataSet(TComponent* AOwner = nullptr) : TDataSet(AOwner), FColumns(nullptr), FMasterLink(this) {
    FMasterLink.OnMasterChange = [this](TMasterDataLink*) { MasterChanged(); };
    FMasterLink.OnMasterDisable = [this](TMasterDataLink*) { MasterDisabled(); };
  }
  // Closes here because a virtual call made from the base destructor would no longer reach
  // overrides of this class such as InternalClose.
  ~TVectorDataSet() override {
    Destroying();
    Close();
  }

  // The columns; define them before opening.
  TFieldDefs& Columns() { return FColumns; }
  // FIndexValid is not reset here, so a caller may change values but must not count on id lookups
  // after changing the number or order of rows.
  std::vector<TRow>& Rows() { return FRows; }

  // Appends a row directly, values as variants in column order (null or empty: unset).
  void AddRow(const std::vector<Variant>& Values) {
    TRow r;
    r.Id = FNextId++;
    r.Values.resize(size_t(FColumns.GetCount()));
    FRows.push_back(std::move(r));
    FIndexValid = false;
    // Fill through a scratch dataset state: write the native forms with field objects.
    if (Values.empty()) return;
    PendingRowValues(FRows.back(), Values);
  }

  // Test controls.
  int32_t FailPosts = 0;  // the next this many posts raise EDatabaseError "Post refused"
  int32_t PostCount = 0;  // successful posts
  std::function<std::unique_ptr<TStream>(TVectorDataSet& DataSet, TField* Field, TBlobStreamMode Mode)>
      BlobStreamFactory;

  // Master-detail: the rows shown are those whose DetailFields equal the master's MasterFields.
  void SetMasterSource(TDataSource* Value) {
    // Checked before the link is touched, so a refused source leaves the old one in place.
    if (IsLinkedTo(Value)) DatabaseError("Circular datalinks are not allowed", this);
    FMasterLink.SetDataSource(Value);
  }
  void SetMasterFields(const std::string& Value) { FMasterLink.SetFieldNames(Value); }
  std::string DetailFields;
  TDataSource* GetDataSource() override { return FMasterLink.GetDataSource(); }

  // TDataSet
  bool GetFieldData(const TField* Field, void* Buffer) override {
    // Null when there is no record to read, which is reported like an unset value.
    TRecordBuffer Rec = StateBuffer();
    if (!Rec) return false;
    if (Field->IsCalculated()) {
      // Calculated values stand behind the FRecordSize bytes of the stored columns, and GetOffset
      // counts from there.
      const uint8_t* p = Rec + FRecordSize + Field->GetOffset();
      if (!p[0]) return false;
      if (Buffer) std::memcpy(Buffer, p + 1, size_t(Field->GetDataSize()));
      return true;
    }
    // Field numbers start at 1, the column vectors at 0.
    const int32_t Col = Field->GetFieldNo() - 1;
    if (Col < 0 || Col >= int32_t(FOffsets.size())) DatabaseError("Invalid field number", this);
    const uint8_t* p = Rec + FOffsets[size_t(Col)];
    if (FIsBlob[size_t(Col)]) {
      // During an edit a pending BLOB decides over the flag byte, and an entry without a value
      // means null. The content is not copied here; it is read through CreateBlobStream.
      if (FState() == TDataSetState::dsEdit || FState() == TDataSetState::dsInsert) {
        auto It = FPendingBlobs.find(Col);
        if (It != FPendingBlobs.end()) return It->second.has_value();
      }
      return p[0] != 0;
    }
    if (!p[0]) return false;
    // A null Buffer only asks whether the value is set.
    if (Buffer) std::memcpy(Buffer, p + 1, size_t(FSizes[size_t(Col)]));
    return true;
  }

  void SetFieldData(TField* Field, const void* Buffer) override {
    const TDataSetState s = FState();
    // The calculation and filter states are let through as well, so that an event handler can
    // assign fields while no edit is open.
    if (s != TDataSetState::dsEdit && s != TDataSetState::dsInsert && s != TDataSetState::dsCalcFields &&
        s != TDataSetState::dsFilter && s != TDataSetState::dsInternalCalc)
      DatabaseError("Dataset not in edit or insert mode", this);
    TRecordBuffer Rec = StateBuffer();
    if (Field->IsCalculated()) {
      uint8_t* p = Rec + FRecordSize + Field->GetOffset();
      // A null Buffer clears the value: the flag goes to 0 and the value bytes are zeroed.
      p[0] = Buffer ? 1 : 0;
      if (Buffer) std::memcpy(p + 1, Buffer, size_t(Field->GetDataSize()));
      else std::memset(p + 1, 0, size_t(Field->GetDataSize()));
    } else {
      const int32_t Col = Field->GetFieldNo() - 1;
      uint8_t* p = Rec + FOffsets[size_t(Col)];
      if (FIsBlob[size_t(Col)]) {
        // Replaces content written earlier in the same edit, which StoreBuffer would otherwise
        // prefer to the cleared flag byte.
        if (!Buffer) FPendingBlobs[Col] = std::nullopt;
        p[0] = Buffer ? 1 : 0;
      } else {
        p[0] = Buffer ? 1 : 0;
        if (Buffer) std::memcpy(p + 1, Buffer, size_t(FSizes[size_t(Col)]));
        else std::memset(p + 1, 0, size_t(FSizes[size_t(Col)]));
      }
    }
    if (s != TDataSetState::dsCalcFields && s != TDataSetState::dsFilter)
      DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(Field));
  }

  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override {
    // The factory takes over completely, ahead of the state check and the pending values below.
    if (BlobStreamFactory) return BlobStreamFactory(*this, Field, Mode);
    const int32_t Col = Field->GetFieldNo() - 1;
    const TDataSetState s = FState();
    const bool Writing = Mode != TBlobStreamMode::bmRead;
    if (Writing && s != TDataSetState::dsEdit && s != TDataSetState::dsInsert)
      DatabaseError("Dataset not in edit or insert mode", this);
    if (s == TDataSetState::dsEdit || s == TDataSetState::dsInsert) {
      auto It = FPendingBlobs.find(Col);
      if (It == FPendingBlobs.end()) {
        std::optional<std::vector<uint8_t>> Current;
        // The first stream of an edit starts from the row's stored content, so modes other than
        // bmWrite see the old bytes; an inserted row has none to start from.
        if (s == TDataSetState::dsEdit)
          if (const TRow* r = RowOf(StateBuffer())) Current = r->Values[size_t(Col)];
        It = FPendingBlobs.emplace(Col, Current).first;
      }
      if (!It->second) It->second.emplace();
      if (Mode == TBlobStreamMode::bmWrite) It->second->clear();
      if (Writing) StateBuffer()[FOffsets[size_t(Col)]] = 1;
      // The stream refers to the vector inside the map entry. Entries of a std::map stay put when
      // other columns are added, but a post or cancel clears them, so the stream must be freed
      // before that.
      return std::make_unique<TBlobWriter>(*this, Field, *It->second, Writing);
    }
    // Outside an edit the stream reads a copy of the row's content. The copy is shared: the next
    // call refills it, also for a stream handed out earlier.
    FScratch.clear();
    if (const TRow* r = RowOf(StateBuffer()))
      if (r->Values[size_t(Col)]) FScratch = *r->Values[size_t(Col)];
    return std::make_unique<TVectorStream>(FScratch);
  }

  // Counts the rows the master link lets through; the filter event is not asked.
  int32_t GetRecordCount() override { return GetActive() ? int32_t(VisibleCount()) : 0; }

  int32_t GetRecNo() override {
    CheckActive();
    if (GetState() == TDataSetState::dsInsert) return -1;
    // While calculated fields are worked out, the record in question is in the calculation buffer,
    // not in the active one.
    TRecordBuffer b = GetState() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (!b || IsEmpty()) return -1;
    int64_t Id;
    std::memcpy(&Id, b, 8);
    // The number is the row's place among the visible rows, from 1: with ids 1, 2, 3 and row 2
    // hidden by the master link, id 3 gives 2.
    int32_t n = 0;
    for (size_t i = 0; i < FRows.size(); ++i) {
      if (!Visible(i)) continue;
      ++n;
      if (FRows[i].Id == Id) return n;
    }
    return -1;
  }

  void SetRecNo(int32_t Value) override {
    CheckBrowseMode();
    DoBeforeScroll();
    int32_t n = 0;
    for (size_t i = 0; i < FRows.size(); ++i) {
      if (!Visible(i)) continue;
      // Value counts visible rows like GetRecNo. A number out of range matches no row and leaves
      // the cursor where it was, though the buffers are still read anew and both scroll events
      // still run.
      if (++n == Value) {
        FCursor = int64_t(i);
        break;
      }
    }
    Resync(rmCenter);
    DoAfterScroll();
  }

  bool BookmarkValid(const TBookmark& Bookmark) override {
    if (Bookmark.size() != 8) return false;
    int64_t Id;
    std::memcpy(&Id, Bookmark.data(), 8);
    return IndexOfId(Id) >= 0;
  }

  // Orders by position, not by id: a row with id 4 inserted before the row with id 1 compares as
  // less. An id that no longer exists has index -1 and sorts before the existing rows.
  int32_t CompareBookmarks(const TBookmark& B1, const TBookmark& B2) override {
    if (B1.empty() || B2.empty()) return TDataSet::CompareBookmarks(B1, B2);
    int64_t a, b;
    std::memcpy(&a, B1.data(), 8);
    std::memcpy(&b, B2.data(), 8);
    const int64_t ia = IndexOfId(a), ib = IndexOfId(b);
    return ia < ib ? -1 : ia > ib ? 1 : 0;
  }

  // The position in FRows, hidden rows included: -1 stands before the first row, the row count
  // after the last.
  int64_t CursorIndex() const { return FCursor; }

  void SetFiltered(bool Value) override {
    TDataSet::SetFiltered(Value);
    // The buffers were filled under the old setting, so the records are fetched again from the
    // start.
    if (GetActive()) First();
  }

protected:
  TRecordBuffer AllocRecordBuffer() override {
    // FRecordSize and the calculated size must be settled before this runs, since every offset
    // into the buffer relies on them. Zeroed memory means that no value is set.
    auto* b = new uint8_t[size_t(FRecordSize + GetCalcFieldsSize())];
    std::memset(b, 0, size_t(FRecordSize + GetCalcFieldsSize()));
    return b;
  }
  void FreeRecordBuffer(TRecordBuffer& Buffer) override {
    delete[] Buffer;
    Buffer = nullptr;
  }
  int32_t GetRecordSize() override { return FRecordSize; }
  bool IsCursorOpen() const override { return FOpen; }

  void InternalInitFieldDefs() override { GetFieldDefs().Assign(FColumns); }

  void InternalOpen() override {
    // Marked as outdated first so that Update takes the definitions from FColumns again, even if
    // columns were added since the last open.
    GetFieldDefs().SetUpdated(false);
    GetFieldDefs().Update();
    FOffsets.clear();
    FSizes.clear();
    FIsBlob.clear();
    // Columns start behind the 8-byte id and the flag byte. A 4-byte column followed by an 8-byte
    // one gets offsets 9 and 14, and the record size becomes 23.
    int32_t Offset = 9;
    for (int32_t i = 0; i < GetFieldDefs().GetCount(); ++i) {
      const TFieldDef& d = GetFieldDefs()[i];
      // A temporary field object, made just to learn the size and kind of the column.
      std::unique_ptr<TField> f = d.CreateField();
      FOffsets.push_back(Offset);
      FSizes.push_back(f->GetDataSize());
      FIsBlob.push_back(f->IsBlob());
      Offset += 1 + f->GetDataSize();
    }
    FRecordSize = Offset;
    if (GetDefaultFields()) CreateFields();
    BindFields(true);
    FCursor = -1;
    FOpen = true;
  }

  void InternalClose() override {
    // The fields are unbound while they still exist, then destroyed. FRows is left alone, so a
    // later open shows the same rows.
    BindFields(false);
    if (GetDefaultFields()) DestroyFields();
    FOpen = false;
    FPendingBlobs.clear();
  }

  // The cursor goes before the first row, not onto it, so that the next gmNext lands on index 0;
  // InternalLast does the same for gmPrior at the other end.
  void InternalFirst() override { FCursor = -1; }
  void InternalLast() override { FCursor = int64_t(FRows.size()); }

  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override {
    // Repeats until a row passes both the master link and the filter. From index 0 with row 1
    // hidden, gmNext steps to 1, skips it and returns row 2.
    for (;;) {
      if (GetMode == TGetMode::gmNext) {
        if (FCursor + 1 >= int64_t(FRows.size())) {
          // Parked just behind the last row, so a following gmPrior returns to that row.
          FCursor = int64_t(FRows.size());
          return TGetResult::grEOF;
        }
        ++FCursor;
      } else if (GetMode == TGetMode::gmPrior) {
        if (FCursor - 1 < 0) {
          FCursor = -1;
          return TGetResult::grBOF;
        }
        --FCursor;
      } else if (FCursor < 0 || FCursor >= int64_t(FRows.size()) || !Visible(size_t(FCursor))) {
        if (DoCheck) DatabaseError("Cannot retrieve record", this);
        return TGetResult::grError;
      }
      if (!Visible(size_t(FCursor))) continue;
      FillBuffer(Buffer, FRows[size_t(FCursor)]);
      if (!AcceptRecord(Buffer)) {
        // The current record has no neighbour to move on to, so a rejection ends the call; going
        // round again would test the same row forever.
        if (GetMode == TGetMode::gmCurrent) return TGetResult::grError;
        continue;
      }
      // Done last, so calculated fields are worked out only for records that are really returned.
      ClearCalcFields(Buffer);
      GetCalcFields(Buffer);
      return TGetResult::grOK;
    }
  }

  void InternalInitRecord(TRecordBuffer Buffer) override {
    std::memset(Buffer, 0, size_t(FRecordSize));
    // Id -1 marks a record that is not in the store yet: RowOf finds no row for it and
    // InternalSetToRecord leaves the cursor alone.
    const int64_t Id = -1;
    std::memcpy(Buffer, &Id, 8);
  }
  void ClearCalcFields(TRecordBuffer Buffer) override {
    if (GetCalcFieldsSize() > 0) std::memset(Buffer + FRecordSize, 0, size_t(GetCalcFieldsSize()));
  }
  void InternalSetToRecord(TRecordBuffer Buffer) override {
    int64_t Id;
    std::memcpy(&Id, Buffer, 8);
    if (Id < 0) return;  // an inserted record: the store stays where it was
    GotoId(Id);
  }
  void InternalGotoBookmark(const TBookmark& Bookmark) override {
    int64_t Id;
    if (Bookmark.size() != 8) DatabaseError("Invalid bookmark", this);
    std::memcpy(&Id, Bookmark.data(), 8);
    GotoId(Id);
  }
  // A bookmark is the 8 bytes of the row id, so it still finds its row after others are inserted
  // or deleted.
  void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) override { Data.assign(Buffer, Buffer + 8); }
  void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override {
    if (Data.size() == 8) std::memcpy(Buffer, Data.data(), 8);
  }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override { return TBookmarkFlag(Buffer[8]); }
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override { Buffer[8] = uint8_t(Value); }

  void InternalInsert() override {
    FPendingBlobs.clear();
    // The place is remembered now and used at post instead of FCursor. Before the first row (-1)
    // it becomes 0, after the last one the row count.
    FInsertAt = std::clamp<int64_t>(FCursor, 0, int64_t(FRows.size()));
  }
  void InternalEdit() override { FPendingBlobs.clear(); }
  void InternalCancel() override { FPendingBlobs.clear(); }

  void InternalPost() override {
    TDataSet::InternalPost();
    // Raised before any row or pending BLOB is touched, so the same edit can be posted again.
    if (FailPosts > 0) {
      --FailPosts;
      DatabaseError("Post refused", this);
    }
    TRecordBuffer b = ActiveBuffer();
    if (GetState() == TDataSetState::dsInsert) {
      TRow r;
      r.Id = FNextId++;
      StoreBuffer(r, b);
      // A buffer flagged bfEOF stands for an appended record and goes to the end, whatever
      // FInsertAt says.
      const bool AtEnd = GetBookmarkFlag(b) == TBookmarkFlag::bfEOF;
      const int64_t At = AtEnd ? int64_t(FRows.size()) : FInsertAt;
      FRows.insert(FRows.begin() + At, std::move(r));
      FCursor = At;
      // The insertion shifts the rows behind it, so the positions kept in FIndex no longer hold.
      FIndexValid = false;
    } else {
      // The row is found by the id in the buffer, since the cursor may stand elsewhere by now.
      TRow* r = RowOf(b);
      if (!r) DatabaseError("Record not found", this);
      StoreBuffer(*r, b);
      FCursor = IndexOfId(r->Id);
    }
    FPendingBlobs.clear();
    ++PostCount;
  }

  // Adds a row straight from the given buffer, without the post controls: FailPosts is not
  // consulted and PostCount does not change.
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override {
    TRow r;
    r.Id = FNextId++;
    StoreBuffer(r, Buffer);
    const int64_t At = Append ? int64_t(FRows.size()) : std::clamp<int64_t>(FCursor, 0, int64_t(FRows.size()));
    FRows.insert(FRows.begin() + At, std::move(r));
    FCursor = At;
    FIndexValid = false;
    FPendingBlobs.clear();
  }

  void InternalDelete() override {
    const TRow* r = RowOf(ActiveBuffer());
    if (!r) DatabaseError("Record not found", this);
    // Taken before the erase, after which the id could not be found any more.
    const int64_t i = IndexOfId(r->Id);
    FRows.erase(FRows.begin() + i);
    FIndexValid = false;
    // The following row has moved into the gap: deleting index 1 of 3 leaves the cursor on the
    // former index 2. After deleting the last row it equals the row count.
    FCursor = i;
  }

  bool FindRecord(bool Restart, bool GoForward) override {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    UpdateCursorPos();
    CursorPosChanged();
    // Makes AcceptRecord ask the filter event even when Filtered is off. It must be reset on both
    // ways out, or later fetches would stay filtered.
    FSearching = true;
    // The search reads into its own buffer, so the active record keeps its content if nothing is
    // found.
    std::vector<uint8_t> Scratch(size_t(FRecordSize + GetCalcFieldsSize()));
    TGetResult r;
    try {
      if (GoForward) {
        if (Restart) InternalFirst();
        r = GetRecord(Scratch.data(), TGetMode::gmNext, false);
      } else {
        if (Restart) InternalLast();
        r = GetRecord(Scratch.data(), TGetMode::gmPrior, false);
      }
    } catch (...) {
      FSearching = false;
      throw;
    }
    FSearching = false;
    if (r == TGetResult::grOK) {
      // Runs after FSearching is reset, so the records around the match are fetched by the normal
      // rules and not by the search filter.
      Resync(rmExact | rmCenter);
      SetFound(true);
      DoAfterScroll();
    }
    return GetFound();
  }

private:
  // The row writer of a BLOB stream in the edit or insert state: its content
  // is the field's pending value, taken into the row at post.
  class TBlobWriter : public TVectorStream {
  public:
    TBlobWriter(TVectorDataSet& Owner, TField* Field, std::vector<uint8_t>& Data, bool Writing)
        : TVectorStream(Data), FOwner(Owner), FField(Field), FWriting(Writing) {}
    // The change is announced once, when the stream is freed and the content is complete, not at
    // each write. A stream opened for reading announces nothing.
    ~TBlobWriter() override {
      if (!FWriting) return;
      FField->SetModified(true);
      FOwner.CallHandled(
          [this] { FOwner.DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(FField)); });
    }

  private:
    TVectorDataSet& FOwner;  // not owned
    TField* FField;          // not owned
    bool FWriting;
  };

  TDataSetState FState() const { return GetState(); }

  // Picks the buffer that field access works on. While the filter event runs this is the record
  // being judged, so the handler's field reads see it and not the active record.
  TRecordBuffer StateBuffer() const {
    if (GetState() == TDataSetState::dsFilter) return FFilterBuffer;
    return GetActiveRecBuf();
  }

  // DetailFields is looked up as the name of one column. Native bytes are compared, length
  // included, so a 4-byte key does not match an 8-byte column, and a null key matches rows where
  // the column is null.
  bool Visible(size_t Index) const {
    if (!FMasterKey) return true;
    const TFieldDef* d = FColumns.FindDef(DetailFields);
    if (!d) return true;
    const auto& v = FRows[Index].Values[size_t(d->FieldNo - 1)];
    return v == *FMasterKey;
  }

  size_t VisibleCount() const {
    size_t n = 0;
    for (size_t i = 0; i < FRows.size(); ++i) n += Visible(i);
    return n;
  }

  // Without a handler each record passes. With one, Accept starts as true, so a handler that
  // leaves it alone keeps the record.
  bool AcceptRecord(TRecordBuffer Buffer) {
    const bool UseFilter = (GetFiltered() || FSearching) && GetOnFilterRecord();
    if (!UseFilter) return true;
    bool Accept = true;
    // The temporary state is what makes StateBuffer return FFilterBuffer; both are set back after
    // the event.
    const TDataSetState Save = SetTempState(TDataSetState::dsFilter);
    FFilterBuffer = Buffer;
    CallHandled([&] { GetOnFilterRecord()(this, Accept); });
    FFilterBuffer = nullptr;
    RestoreState(Save);
    return Accept;
  }

  // Leaves the calculated area behind FRecordSize untouched; GetRecord clears that separately.
  void FillBuffer(TRecordBuffer Buffer, const TRow& r) {
    std::memset(Buffer, 0, size_t(FRecordSize));
    std::memcpy(Buffer, &r.Id, 8);
    Buffer[8] = uint8_t(TBookmarkFlag::bfCurrent);
    for (size_t c = 0; c < FOffsets.size(); ++c) {
      const auto& v = r.Values[c];
      uint8_t* p = Buffer + FOffsets[c];
      p[0] = v ? 1 : 0;
      // BLOB content stays in the row and only the flag goes into the buffer. The min guards
      // against values shorter than the column.
      if (v && !FIsBlob[c]) std::memcpy(p + 1, v->data(), std::min(v->size(), size_t(FSizes[c])));
    }
  }

  void StoreBuffer(TRow& r, TRecordBuffer Buffer) {
    r.Values.resize(FOffsets.size());
    for (size_t c = 0; c < FOffsets.size(); ++c) {
      const uint8_t* p = Buffer + FOffsets[c];
      if (FIsBlob[c]) {
        // Three cases: a pending entry replaces the row's BLOB, with null if it holds no value; no
        // entry and a cleared flag gives null; otherwise the row keeps what it has.
        auto It = FPendingBlobs.find(int32_t(c));
        if (It != FPendingBlobs.end()) r.Values[c] = It->second;
        else if (!p[0]) r.Values[c] = std::nullopt;
        continue;
      }
      if (p[0]) r.Values[c] = std::vector<uint8_t>(p + 1, p + 1 + FSizes[c]);
      else r.Values[c] = std::nullopt;
    }
  }

  // Surplus values are ignored, and columns without a value stay unset.
  void PendingRowValues(TRow& Row, const std::vector<Variant>& Values) {
    // Native forms through field objects bound to a one-record scratch dataset.
    TVectorDataSet Scratch;
    Scratch.Columns().Assign(FColumns);
    Scratch.Open();
    Scratch.Append();
    for (size_t i = 0; i < Values.size() && int32_t(i) < Scratch.GetFieldCount(); ++i)
      if (!Values[i].IsNull() && !Values[i].IsEmpty()) Scratch.GetFields()[int32_t(i)]->SetAsVariant(Values[i]);
    Scratch.Post();
    TRow& Made = Scratch.FRows.front();
    // Only the values are taken over; the id given by AddRow stays.
    Row.Values = std::move(Made.Values);
  }

  // Forwards to the other overload because a lookup may rebuild the index, which changes members.
  const TRow* RowOf(TRecordBuffer Buffer) const { return const_cast<TVectorDataSet*>(this)->RowOf(Buffer); }
  // The pointer goes into FRows and holds only until a row is inserted or erased.
  TRow* RowOf(TRecordBuffer Buffer) {
    if (!Buffer) return nullptr;
    int64_t Id;
    std::memcpy(&Id, Buffer, 8);
    const int64_t i = IndexOfId(Id);
    return i < 0 ? nullptr : &FRows[size_t(i)];
  }

  // The index is rebuilt on the first lookup after a change, so a run of inserts costs one
  // rebuild. Code that adds, removes or moves rows must reset FIndexValid. An unknown id gives -1.
  int64_t IndexOfId(int64_t Id) {
    if (!FIndexValid) {
      FIndex.clear();
      for (size_t i = 0; i < FRows.size(); ++i) FIndex[FRows[i].Id] = int64_t(i);
      FIndexValid = true;
    }
    auto It = FIndex.find(Id);
    return It == FIndex.end() ? -1 : It->second;
  }

  void GotoId(int64_t Id) {
    const int64_t i = IndexOfId(Id);
    if (i < 0) DatabaseError("Record not found", this);
    FCursor = i;
  }

  void MasterChanged() {
    CheckBrowseMode();
    const TFieldDef* d = FColumns.FindDef(DetailFields);
    // The first master field alone supplies the key.
    TField* m = FMasterLink.GetFields().front();
    FMasterKey.reset();
    if (d && !m->IsNull()) {
      // The buffer has two bytes more than the value and is then cut back, so that its length
      // equals that of a stored value, as the comparison in Visible needs.
      std::vector<uint8_t> b(size_t(m->GetDataSize()) + 2);
      m->GetData(b.data());
      b.resize(size_t(m->GetDataSize()));
      FMasterKey = std::optional<std::vector<uint8_t>>(std::move(b));
    } else {
      // The inner optional is spelled out because assigning a plain nullopt would empty the outer
      // one, which means no master link and shows all rows.
      FMasterKey = std::optional<std::vector<uint8_t>>(std::nullopt);
    }
    First();
  }

  void MasterDisabled() {
    FMasterKey.reset();
    // With the key gone all rows are visible again, so an open dataset starts over from the first.
    if (GetActive()) First();
  }

  TFieldDefs FColumns;
  std::vector<TRow> FRows;
  // Row id to position in FRows, valid while FIndexValid is true.
  std::unordered_map<int64_t, int64_t> FIndex;
  bool FIndexValid = false;
  int64_t FNextId = 1;
  int64_t FCursor = -1;
  int64_t FInsertAt = 0;
  bool FOpen = false;
  bool FSearching = false;
  int32_t FRecordSize = 9;
  std::vector<int32_t> FOffsets, FSizes;
  std::vector<bool> FIsBlob;
  // Keyed by column index from 0. No entry: untouched in this edit; an entry without a value: set
  // to null.
  std::map<int32_t, std::optional<std::vector<uint8_t>>> FPendingBlobs;
  std::vector<uint8_t> FScratch;
  TRecordBuffer FFilterBuffer = nullptr;  // not owned: the buffer the filter event judges
  TMasterDataLink FMasterLink;
  // The master's key while a master link is active; nullopt inside: a null key.
  std::optional<std::optional<std::vector<uint8_t>>> FMasterKey;
};

}  // namespace plat::testing
