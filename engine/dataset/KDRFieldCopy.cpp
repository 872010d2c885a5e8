// Copying a field value between field objects of possibly different types.
//
// A BLOB may begin with the platform's graphic header, which the copy drops
// when its size matches the data:
//   offset 0  uint16  count, 1
//   offset 2  uint16  type, 0x0100
//   offset 4  uint32  size of the data after the header
#include "engine/dataset/KDRFieldCopy.h"

#include <cstring>
#include <vector>

#include "engine/dataset/KDRDBDataSet.h"
#include "engine/dataset/KDRDBVariantConvert.h"
#include "engine/dataset/KDRDataSetBLOBStream.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

using namespace plat;

bool IsGraphicHeader(const uint8_t* p, int64_t DataSize) {
  uint16_t Count, Type;
  uint32_t Size;
  std::memcpy(&Count, p, 2);
  std::memcpy(&Type, p + 2, 2);
  std::memcpy(&Size, p + 4, 4);
  return Count == 1 && Type == 0x0100 && int64_t(Size) + 8 == DataSize;
}

std::unique_ptr<TStream> OpenBlob(const TField& Field, TBlobStreamMode Mode) {
  std::unique_ptr<TStream> s = Field.GetDataSet()->CreateBlobStream(const_cast<TField*>(&Field), Mode);
  if (!s) DatabaseErrorFmt("Cannot open the BLOB of field '%s'", {Field.GetDisplayName()});
  return s;
}

void WriteAllOf(TStream& Out, const uint8_t* Data, int32_t Count, const TField& Dest) {
  if (Out.Write(Data, Count) != Count) DatabaseErrorFmt("Cannot write field '%s'", {Dest.GetDisplayName()});
}

// An engine dataset takes a written value into its record when the stream
// closes; closed here, a refusal fails the copy instead of leaving the field
// empty.
void CloseWritten(TStream& Out) {
  if (auto* engine = dynamic_cast<kdr::TKDRBLOBStream*>(&Out)) engine->Close();
}

// The source's BLOB stream into the destination's, block by block.
void CopyBlobStreams(const TField& Source, TField& Dest) {
  std::unique_ptr<TStream> In = OpenBlob(Source, TBlobStreamMode::bmRead);
  const int64_t Size = In->GetSize();
  In->SetPosition(0);
  std::unique_ptr<TStream> Out = OpenBlob(Dest, TBlobStreamMode::bmWrite);
  std::vector<uint8_t> Block(static_cast<size_t>(KDRFieldCopyBlockSize));
  bool FirstBlock = true;
  for (;;) {
    const int32_t n = In->Read(Block.data(), KDRFieldCopyBlockSize);
    if (n <= 0) break;
    int32_t Skip = 0;
    if (FirstBlock && n >= 8 && IsGraphicHeader(Block.data(), Size)) Skip = 8;
    FirstBlock = false;
    if (n > Skip) WriteAllOf(*Out, Block.data() + Skip, n - Skip, Dest);
  }
  CloseWritten(*Out);
}

}  // namespace

void KDRCopyTFieldValue(const TField& Source, TField& Dest) {
  if (Source.IsNull()) {
    Dest.Clear();
    return;
  }
  const TFieldType SourceType = Source.GetDataType();
  const TFieldType DestType = Dest.GetDataType();
  if (SourceType == ftVarBytes) {
    if (!VariantsIdentical(Source.GetAsVariant(), Dest.GetAsVariant())) Dest.SetAsBytes(Source.GetAsBytes());
    return;
  }
  if (SourceType == ftLargeint) {
    if (auto* Large = dynamic_cast<TLargeintField*>(&Dest)) Large->SetAsLargeInt(Source.GetAsLargeInt());
    else Dest.Assign(Source);
    return;
  }
  if (SourceType == ftWideMemo) {
    Dest.SetAsVariant(Variant::FromUString(Source.GetAsWideString()));
    return;
  }
  if (Source.IsBlob() && Dest.IsBlob()) {
    if (DestType == ftWideMemo) Dest.SetAsWideString(Source.GetAsWideString());
    else CopyBlobStreams(Source, Dest);
    return;
  }
  if (SourceType == ftWideString && Dest.IsBlob()) {
    const std::u16string Text = Source.GetAsWideString();
    std::unique_ptr<TStream> Out = OpenBlob(Dest, TBlobStreamMode::bmWrite);
    WriteAllOf(*Out, reinterpret_cast<const uint8_t*>(Text.data()), int32_t(Text.size() * 2), Dest);
    CloseWritten(*Out);
    return;
  }
  if (DestType == ftWideString && Source.IsBlob()) {
    const TBytes Bytes = Source.GetAsBytes();
    std::u16string Text(Bytes.size() / 2, u'\0');
    std::memcpy(Text.data(), Bytes.data(), Text.size() * 2);
    Dest.SetAsVariant(Variant::FromUString(Text));
    return;
  }
  if (auto* Large = dynamic_cast<TLargeintField*>(&Dest)) {
    Large->SetAsLargeInt(Source.GetAsInteger());
    return;
  }
  Dest.Assign(Source);
}

}  // namespace kdr
