// Fuzz target: the stream form of the engine value (TKDRVariant) loaded from
// arbitrary bytes, two values in a row as definitions embed them. A load
// either works or raises an engine error; a loaded value saves as it was read
// and loads back to the same value, and every typed reader, cast, comparison and
// arithmetic step on loaded values either works or raises a run-time library
// error (conversion, overflow, the engine's own), never anything else.
//
// Input layout:
//   0   1  type for the cast, taken modulo 26 (bftUnknown .. bftBFile)
//   1   .. the stream forms of two values
#include <algorithm>
#include <string>

#include "FuzzTarget.h"
#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRVariant.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::Check;
using qbxfuzz::EngineAccepts;
using qbxfuzz::LibraryAccepts;

namespace {

constexpr int kTypeCount = 26;

Bytes SavedForm(const TKDRVariant& Value) {
  TKDRMemoryStream s;
  Check(EngineAccepts([&] { Value.SaveToStream(s); }), "a loaded value saves");
  Bytes b(static_cast<size_t>(s.GetSize()));
  s.SetPosition(0);
  if (!b.empty()) s.Read(b.data(), static_cast<int32_t>(b.size()));
  return b;
}

void ReadEveryWay(const TKDRVariant& v) {
  LibraryAccepts([&] { (void)v.GetAsAnsiString(); });
  LibraryAccepts([&] { (void)v.GetAsWideString(); });
  LibraryAccepts([&] { (void)v.GetAsInt64(); });
  LibraryAccepts([&] { (void)v.GetAsInteger(); });
  LibraryAccepts([&] { (void)v.GetAsCardinal(); });
  LibraryAccepts([&] { (void)v.GetAsDouble(); });
  LibraryAccepts([&] { (void)v.GetAsSingle(); });
  LibraryAccepts([&] { (void)v.GetAsCurrency(); });
  LibraryAccepts([&] { (void)v.GetAsBoolean(); });
  LibraryAccepts([&] { (void)v.GetAsKDRDateTime(); });
  LibraryAccepts([&] { (void)v.GetAsTDateTime(); });
  LibraryAccepts([&] { (void)v.GetAsVariant(); });
  (void)v.StrLen();
  // Copying into a room of the value's own size, and into one too small.
  if (!v.GetIsNull()) {
    Bytes room(static_cast<size_t>(v.GetDataSize()) + 1);
    LibraryAccepts([&] { (void)v.CopyDataToAddress(room.data(), static_cast<int32_t>(room.size())); });
    if (v.GetDataSize() > 1) LibraryAccepts([&] { (void)v.CopyDataToAddress(room.data(), 1); });
  }
}

}  // namespace

QBX_FUZZ_TARGET() {
  if (Size == 0) return 0;
  const auto castType = static_cast<TKDRBaseFieldType>(Data[0] % kTypeCount);
  TKDRMemoryStream in;
  if (Size > 1) in.Write(Data + 1, static_cast<int32_t>(Size - 1));
  in.SetPosition(0);

  TKDRVariant first, second;
  const int64_t start = in.GetPosition();
  if (!EngineAccepts([&] { first.LoadFromStream(in); })) return 0;
  const int64_t consumed = in.GetPosition() - start;
  Check(consumed >= 2 && consumed <= static_cast<int64_t>(Size - 1), "a load stays within the stream");

  // A loaded value saves exactly as it was read (its null byte included),
  // and that form loads back to a value that saves the same.
  const Bytes saved = SavedForm(first);
  Check(saved == Bytes(Data + 1, Data + 1 + consumed), "a loaded value saves as it was read");
  {
    TKDRMemoryStream again;
    again.Write(saved.data(), static_cast<int32_t>(saved.size()));
    again.SetPosition(0);
    TKDRVariant copy;
    Check(EngineAccepts([&] { copy.LoadFromStream(again); }), "a saved value loads");
    Check(SavedForm(copy) == saved, "loaded again, the value saves the same");
    Check(copy.GetDataType() == first.GetDataType() && copy.GetIsNull() == first.GetIsNull(), "same type and null");
  }

  ReadEveryWay(first);
  const bool haveSecond = EngineAccepts([&] { second.LoadFromStream(in); });
  if (haveSecond) {
    ReadEveryWay(second);
    for (const bool caseInsensitive : {false, true})
      LibraryAccepts([&] { (void)first.Compare(second, true, caseInsensitive, false); });
    TKDRVariant result;
    result.Assign(first, true);
    LibraryAccepts([&] { result.Add(second); });
    result.Assign(first, true);
    LibraryAccepts([&] { result.Sub(second); });
    result.Assign(first, true);
    LibraryAccepts([&] { result.Mul(second); });
    result.Assign(first, true);
    LibraryAccepts([&] { result.Division(second); });
  }
  TKDRVariant cast;
  cast.Assign(first, true);
  if (LibraryAccepts([&] { cast.Cast(castType); })) {
    Check(cast.GetDataType() == castType || first.GetIsNull(), "a cast gives the asked type");
    ReadEveryWay(cast);
  }
  TKDRVariant inverted;
  inverted.Assign(first, true);
  LibraryAccepts([&] { inverted.InvertValue(); });
  return 0;
}

QBX_FUZZ_SEEDS(value_stream) {
  auto form = [](const TKDRVariant& v) {
    TKDRMemoryStream s;
    v.SaveToStream(s);
    Bytes b(static_cast<size_t>(s.GetSize()));
    s.SetPosition(0);
    s.Read(b.data(), static_cast<int32_t>(b.size()));
    return b;
  };
  auto add = [&](const std::string& Name, TKDRBaseFieldType CastTo, const TKDRVariant& a, const TKDRVariant& b) {
    qbxfuzz::TFuzzWriter w;
    w.U8(CastTo).Append(form(a)).Append(form(b));
    Seeds.Add(Name, w.Result());
  };
  TKDRVariant i32(bftSignedInt32), i64(bftSignedInt64), dbl(bftDouble), text(bftVarchar), wide(bftWideVarchar);
  TKDRVariant date(bftDate), stamp(bftDateTime), logical(bftLogical), money(bftCurrency), bytes(bftVarBytes);
  TKDRVariant nul(bftSignedInt16), u8(bftUnsignedInt8), single(bftSingle), fixed(bftChar);
  i32.SetAsInteger(-123456);
  i64.SetAsInt64(9007199254740993LL);
  dbl.SetAsDouble(3.25);
  text.SetAsAnsiString(plat::Utf8ToAnsi("Größe 12.5"));
  wide.SetAsWideString(u"note \u20AC 7");
  date.SetAsKDRDate(730000);
  stamp.SetAsTDateTime(45000.75);
  logical.SetAsBoolean(true);
  money.SetAsCurrency(19.99);
  const uint8_t raw[] = {0, 1, 2, 254, 255};
  bytes.SetData(raw, sizeof raw, bftVarBytes, true);
  u8.SetAsByte(200);
  single.SetAsSingle(-0.5f);
  fixed.SetAsAnsiString(plat::Utf8ToAnsi("A"));
  add("int32-int64", bftDouble, i32, i64);
  add("double-text", bftVarchar, dbl, text);
  add("text-wide", bftWideVarchar, text, wide);
  add("date-datetime", bftDateTime, date, stamp);
  add("logical-currency", bftSignedInt32, logical, money);
  add("bytes-null", bftVarchar, bytes, nul);
  add("byte-single", bftSignedInt8, u8, single);
  add("char-text", bftChar, fixed, text);
  add("text-as-number", bftSignedInt64, text, dbl);
}
