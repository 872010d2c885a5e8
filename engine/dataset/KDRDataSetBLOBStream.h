// TKDRBLOBStream: the stream an engine dataset's CreateBlobStream returns,
// through which field objects and the application read and write BLOB, memo
// and wide-memo values (note bodies, attachments). It wraps the local BLOB
// stream that the cursor opens on the field of the state buffer's record and
// adds the read-only check, the link back from the engine stream and, when
// it goes, the closing of the engine stream (the cursor takes a written value
// into the record buffer) and the field-change notice.
#pragma once

#include <cstdint>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/dataset/KDRDBFields.h"
#include "engine/dataset/KDRLocalEngineBLOBStream.h"

namespace kdr {

class TKDRDataSet;

class TKDRBLOBStream : public TKDRStream, public TKDRAttachedBLOBStream {
public:
  // Opens the engine stream on Field of its dataset's state buffer. A
  // writing mode on a read-only dataset fails with 10106 "Dataset is in read
  // only mode"; the dataset refuses writing outside edit and insert (10111).
  // Write mode starts from an empty value. When the cursor gives no engine
  // stream the wrapper stays empty: it reads and writes nothing.
  TKDRBLOBStream(plat::TField* Field, plat::TBlobStreamMode Mode);
  // Closes the engine stream through the dataset; a modified value marks the
  // field modified and tells the dataset of the field change (an error of
  // that notice goes to the application's handler).
  ~TKDRBLOBStream() override;
  // Does now what the destructor does, but passes a failure on: a written
  // value that the cursor cannot take into the record is then not lost
  // unseen. Afterwards the stream reads and writes nothing.
  void Close();

  using TKDRStream::Read;
  using TKDRStream::Seek;
  using TKDRStream::SetSize;
  using TKDRStream::Write;

  int32_t Read(void* Buffer, int32_t Count) override;
  // A write of any bytes marks the engine stream modified.
  int32_t Write(const void* Buffer, int32_t Count) override;
  int32_t Seek(int32_t Offset, uint16_t Origin) override;
  int64_t Seek(int64_t Offset, plat::TSeekOrigin Origin) override;
  // The engine stream's size; it counts as modified when it then has NewSize.
  void SetSize(int32_t NewSize) override;
  void SetSize(int64_t NewSize) override;
  // Cuts the value at the position.
  void Truncate();
  // Bytes of the compressed value behind the engine stream; 0 without one.
  int64_t GetCompressedSize();

  // Whether the cursor gave an engine stream (and has not closed it since).
  bool HasEngineStream() const { return FBLOBStream != nullptr; }

  // The cursor closed the engine stream on its own (post, cancel, close).
  void DetachEngineStream() override { FBLOBStream = nullptr; }

private:
  plat::TField* FField = nullptr;         // not owned: the field the stream was opened for
  TKDRDataSet* FDataSet = nullptr;        // not owned: that field's dataset
  TKDRLocalBLOBStream* FBLOBStream = nullptr;  // not owned: the cursor's engine stream, nil without one
};

}  // namespace kdr
