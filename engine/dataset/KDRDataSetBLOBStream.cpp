// TKDRBLOBStream: opening through the dataset, forwarding to the engine
// stream, and closing with the field-change notice.
#include "engine/dataset/KDRDataSetBLOBStream.h"

#include "engine/dataset/KDRDataSet.h"
#include "engine/dataset/KDRUIHooks.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {

// Wraps the cursor's engine stream for one field. The constructor gets it from the dataset and
// links the two both ways, reads, writes and seeks pass straight through, and Close undoes the
// link and has the dataset close the engine stream. FBLOBStream carries the state: once it is
// null, the forwarding calls return 0 or do nothing.
TKDRBLOBStream::TKDRBLOBStream(plat::TField* Field, plat::TBlobStreamMode Mode) {
  auto* dataSet = dynamic_cast<TKDRDataSet*>(Field->GetDataSet());
  if (dataSet == nullptr) throw plat::EInvalidCast("Invalid class typecast");
  if (Mode != plat::TBlobStreamMode::bmRead && dataSet->GetReadOnly())
    throw EKDRException(10106, "Dataset is in read only mode");
  plat::TField* field = dataSet->FieldByName(Field->GetFieldName());
  TKDRStream* engine = dataSet->CreateCursorBlobStream(field, Mode);
  if (engine == nullptr) return;
  auto* local = dynamic_cast<TKDRLocalBLOBStream*>(engine);
  if (local == nullptr) throw EKDRException(10108, "Nil pointer occured");
  FBlockSize = local->GetBlockSize();
  local->SetUserBLOBStream(this);
  FBLOBStream = local;
  FField = field;
  FDataSet = dataSet;
  if (Mode != plat::TBlobStreamMode::bmWrite) return;
  // A constructor that throws never runs its destructor, so Close would not be reached and the
  // handler must unlink and close the engine stream itself.
  try {
    // This goes through SetSize, which marks the engine stream modified, so a bmWrite stream
    // closed without a single Write still stores an empty value and reports a field change.
    Truncate();
  } catch (...) {
    // The half-made stream goes: the engine stream is closed again.
    local->SetUserBLOBStream(nullptr);
    FBLOBStream = nullptr;
    try {
      dataSet->CloseBlob(field);
    } catch (const std::exception&) {
      // The truncation's error is the one the caller hears of.
    }
    throw;
  }
}

TKDRBLOBStream::~TKDRBLOBStream() {
  try {
    // An exception leaving a destructor would end the program, so a failure goes to the handler
    // instead.
    Close();
  } catch (const std::exception& E) {
    KDRHandleException(E, FDataSet);
  }
}

void TKDRBLOBStream::Close() {
  if (FBLOBStream == nullptr) return;
  FModified = FBLOBStream->GetModified();
  // Both links are cut before CloseBlob; if that throws, a second Close from the destructor
  // returns at once and no change notice is sent.
  FBLOBStream->SetUserBLOBStream(nullptr);
  FBLOBStream = nullptr;
  FDataSet->CloseBlob(FField);
  if (FModified) {
    FField->SetModified(true);
    FDataSet->DataEvent(plat::TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(FField));
  }
}

int32_t TKDRBLOBStream::Read(void* Buffer, int32_t Count) {
  return FBLOBStream != nullptr ? FBLOBStream->Read(Buffer, Count) : 0;
}

int32_t TKDRBLOBStream::Write(const void* Buffer, int32_t Count) {
  if (FBLOBStream == nullptr) return 0;
  const int32_t written = FBLOBStream->Write(Buffer, Count);
  if (written > 0) FBLOBStream->SetModified(true);
  return written;
}

int32_t TKDRBLOBStream::Seek(int32_t Offset, uint16_t Origin) {
  return FBLOBStream != nullptr ? FBLOBStream->Seek(Offset, Origin) : 0;
}

int64_t TKDRBLOBStream::Seek(int64_t Offset, plat::TSeekOrigin Origin) {
  return FBLOBStream != nullptr ? FBLOBStream->Seek(Offset, Origin) : 0;
}

void TKDRBLOBStream::SetSize(int32_t NewSize) { SetSize(static_cast<int64_t>(NewSize)); }

void TKDRBLOBStream::SetSize(int64_t NewSize) {
  if (FBLOBStream == nullptr) return;
  FBLOBStream->SetSize(NewSize);
  if (FBLOBStream->GetSize() == NewSize) FBLOBStream->SetModified(true);
}

void TKDRBLOBStream::Truncate() { SetSize(GetPosition()); }

int64_t TKDRBLOBStream::GetCompressedSize() {
  if (FBLOBStream == nullptr || FBLOBStream->GetTemporaryStream() == nullptr) return 0;
  return FBLOBStream->GetTemporaryStream()->GetCompressedSize();
}

}  // namespace kdr
