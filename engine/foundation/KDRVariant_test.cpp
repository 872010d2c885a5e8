/*
 * Exercises a typed value that holds its bytes in a buffer of its own or borrows someone else's.
 * The first writer gives the value its type and later writers convert into it, so the tests call
 * Clear or take a fresh variant when they need another type. The first part covers reading,
 * writing, null, borrowing, casting and the exchange with the platform's variant. The second part
 * covers the stream form: its exact bytes, a round trip through one shared stream, and the error
 * codes for damaged input.
 */
#include "engine/foundation/KDRVariant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {
namespace {

using plat::operator""_ansi;

// Returns the native error raised by f, or 0 when it raises none. Exceptions of other kinds pass
// through and fail the test, so they cannot be mistaken for an engine error.
int32_t ErrorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKDRException& e) {
    return e.NativeError;
  }
  return 0;
}

// Copies the stored data whole, including the terminator of a string. Meant for values that are
// not null, since a null value may have no buffer.
std::vector<uint8_t> Bytes(const TKDRVariant& v) {
  return std::vector<uint8_t>(v.GetPData(), v.GetPData() + v.GetDataSize());
}

// Reads from the start of the buffer to the stream's size, whatever the current position, so it
// can be used straight after saving.
std::vector<uint8_t> StreamBytes(TKDRMemoryStream& s) {
  const auto* p = static_cast<const uint8_t*>(s.GetBuffer());
  return std::vector<uint8_t>(p, p + s.GetSize());
}

std::unique_ptr<TKDRMemoryStream> StreamOf(const std::vector<uint8_t>& bytes) {
  auto s = std::make_unique<TKDRMemoryStream>();
  // An empty vector may have a null data pointer, so nothing is written for it.
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the position at the end; without this step a load would find nothing to read.
  s->SetPosition(0);
  return s;
}

TEST(TKDRVariant, FirstWriterFixesTheTypeAndLaterWritersConvert) {
  TKDRVariant v;
  EXPECT_EQ(v.GetDataType(), bftUnknown);
  EXPECT_TRUE(v.GetIsNull());
  v.SetAsInteger(7);
  EXPECT_EQ(v.GetDataType(), bftSignedInt32);
  EXPECT_EQ(v.GetDataSize(), 4);
  EXPECT_FALSE(v.GetIsNull());
  // The type stays a 32-bit integer and the text is parsed into it. Reading it back as text then
  // formats the number 12 and does not return the original string.
  v.SetAsAnsiString("12"_ansi);
  EXPECT_EQ(v.GetDataType(), bftSignedInt32);
  EXPECT_EQ(v.GetAsInteger(), 12);
  EXPECT_EQ(v.GetAsAnsiString(), "12"_ansi);
  EXPECT_EQ(v.GetAsDouble(), 12.0);
  // Text that is no number: the writer fails and leaves the value null of its type.
  EXPECT_EQ(ErrorCode([&] { v.SetAsAnsiString("12x"_ansi); }), 30051);
  EXPECT_TRUE(v.GetIsNull());
  EXPECT_EQ(v.GetDataType(), bftSignedInt32);
}

TEST(TKDRVariant, EmptyStringIsNull) {
  TKDRVariant v(bftVarchar);
  v.SetAsAnsiString("abc"_ansi);
  // Writing an empty string makes the value null but keeps its type. The text getters answer a
  // null value with an empty string, while the integer getter raises 30016.
  v.SetAsAnsiString(""_ansi);
  EXPECT_TRUE(v.GetIsNull());
  EXPECT_EQ(v.GetAsAnsiString(), ""_ansi);
  EXPECT_EQ(v.GetAsWideString(), u"");
  try {
    v.GetAsInteger();
    // Reached only if the getter did not throw. Without it a missing exception would let the test
    // pass.
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 30016);
    EXPECT_STREQ(e.what(), "Value is Null - Native error: 30016");
  }
  TKDRVariant w(bftWideVarchar);
  w.SetAsWideString(u"");
  EXPECT_TRUE(w.GetIsNull());
}

TEST(TKDRVariant, StrLen) {
  TKDRVariant w;
  w.SetAsWideString(u"abc");
  EXPECT_EQ(w.GetDataType(), bftWideVarchar);
  EXPECT_EQ(w.GetDataSize(), 8);
  // Counts characters without the terminator: 8 bytes are four code units, less one for the
  // terminator, which gives 3. A null string and a value that is not a string both give -1.
  EXPECT_EQ(w.StrLen(), 3);
  TKDRVariant a;
  a.SetAsAnsiString("abcd"_ansi);
  EXPECT_EQ(a.StrLen(), 4);
  EXPECT_EQ(TKDRVariant(bftVarchar).StrLen(), -1);
  TKDRVariant i;
  i.SetAsInteger(1);
  EXPECT_EQ(i.StrLen(), -1);
}

TEST(TKDRVariant, AssignBorrowsOrCopies) {
  // Held by pointer so that the source can be destroyed before the copy is read.
  auto source = std::make_unique<TKDRVariant>();
  source->SetAsAnsiString("hello"_ansi);
  {
    TKDRVariant borrowed;
    // With false the two variants share one buffer, so the source has to outlive the borrower. The
    // inner block ends the borrower first.
    borrowed.Assign(*source, false);
    EXPECT_TRUE(borrowed.GetIsDataLinked());
    EXPECT_EQ(borrowed.GetPData(), source->GetPData());
    EXPECT_EQ(borrowed.GetAsAnsiString(), "hello"_ansi);
  }  // freeing the borrower leaves the source's buffer alone
  EXPECT_EQ(source->GetAsAnsiString(), "hello"_ansi);
  TKDRVariant copy;
  copy.Assign(*source, true);
  EXPECT_FALSE(copy.GetIsDataLinked());
  EXPECT_NE(copy.GetPData(), source->GetPData());
  // With the source gone, the read below succeeds only if the copy has a buffer of its own.
  source.reset();
  EXPECT_EQ(copy.GetAsAnsiString(), "hello"_ansi);
  TKDRVariant null(bftDate);
  // Assign takes over the type as well, unlike a typed writer: the former string becomes a null
  // date and its buffer is dropped.
  copy.Assign(null, true);
  EXPECT_TRUE(copy.GetIsNull());
  EXPECT_EQ(copy.GetDataType(), bftDate);
  EXPECT_EQ(copy.GetPData(), nullptr);
}

TEST(TKDRVariant, SetDataBorrowsARecordSlotOrCopiesIt) {
  uint8_t slot[4];
  const int32_t n = 1234567;
  std::memcpy(slot, &n, 4);
  TKDRVariant v;
  // The variant now points into the slot itself, so the slot has to stay alive while it is linked.
  v.SetData(slot, 4, bftSignedInt32, false);
  EXPECT_TRUE(v.GetIsDataLinked());
  EXPECT_EQ(v.GetAsInteger(), 1234567);
  // A writer never writes into a borrowed buffer: it takes a buffer of its own.
  v.SetAsInteger(5);
  EXPECT_FALSE(v.GetIsDataLinked());
  // Read back from the slot, not through the variant, to show that the borrowed bytes were left
  // untouched.
  int32_t still;
  std::memcpy(&still, slot, 4);
  EXPECT_EQ(still, 1234567);
  v.SetData(slot, 4, bftSignedInt32, true);
  uint8_t* own = v.GetPData();
  v.SetData(slot, 4, bftUnsignedInt32, true);  // same size: the own buffer is reused
  EXPECT_EQ(v.GetPData(), own);
  EXPECT_EQ(v.GetAsCardinal(), 1234567u);
  // Data shorter than its type is read without going past it.
  v.SetData(slot, 2, bftSignedInt32, true);
  // 1234567 is 12D687 in hex, and the two bytes stored first are its low half, D687, or 54919. The
  // missing upper bytes are read as zero.
  EXPECT_EQ(v.GetAsInteger(), 1234567 & 0xFFFF);
}

TEST(TKDRVariant, CopyDataToAddress) {
  TKDRVariant v(bftVarchar);
  uint8_t slot[8];
  EXPECT_FALSE(v.CopyDataToAddress(slot, 8));  // null
  v.SetAsAnsiString("abc"_ansi);
  // The text needs four bytes with its terminator, so a slot of three is refused with 20056 and
  // not filled with a shortened string.
  EXPECT_EQ(ErrorCode([&] { v.CopyDataToAddress(slot, 3); }), 20056);
  // Fills all eight bytes, so any byte the copy fails to overwrite shows up in the comparison.
  std::memcpy(slot, "secret!", 8);
  EXPECT_TRUE(v.CopyDataToAddress(slot, 8));
  // No byte of the longer text that was there before is left behind.
  EXPECT_EQ(std::vector<uint8_t>(slot, slot + 8), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0, 0}));
  // An empty, non-null text (one byte) copies nothing and reports false, and
  // still leaves an empty slot.
  const uint8_t empty = 0;
  // SetData is the way to get this state here, because SetAsAnsiString turns an empty text into
  // null.
  v.SetData(&empty, 1, bftVarchar, true);
  EXPECT_FALSE(v.GetIsNull());
  std::memcpy(slot, "secret!", 8);
  EXPECT_FALSE(v.CopyDataToAddress(slot, 8));
  EXPECT_EQ(std::vector<uint8_t>(slot, slot + 8), std::vector<uint8_t>(8, 0));
  // Other types copy exactly their bytes.
  TKDRVariant i;
  i.SetAsSmallint(-2);
  std::memset(slot, 0x55, 8);
  // The size -1 gives no limit to check against. Just the two bytes of the smallint are written,
  // FE FF for -2, and the 55 filler after them has to survive.
  EXPECT_TRUE(i.CopyDataToAddress(slot, -1));
  EXPECT_EQ(slot[0], 0xFE);
  EXPECT_EQ(slot[1], 0xFF);
  EXPECT_EQ(slot[2], 0x55);
}

TEST(TKDRVariant, CastAndDataType) {
  TKDRVariant v;
  v.SetAsAnsiString("xyz"_ansi);
  v.SetDataType(bftSignedInt32);  // the failed conversion is swallowed
  EXPECT_TRUE(v.GetIsNull());
  EXPECT_EQ(v.GetDataType(), bftSignedInt32);
  // The value is still an integer after the failed change of type, so this text is first parsed to
  // 42 and then turned into wide text by the next line. Three code units with the terminator make
  // the 6 bytes expected below.
  v.SetAsAnsiString("42"_ansi);
  v.SetDataType(bftWideVarchar);
  EXPECT_EQ(v.GetAsWideString(), u"42");
  EXPECT_EQ(v.GetDataSize(), 6);
  // Cast lets a failure through and leaves the value as it was.
  TKDRVariant t;
  t.SetAsAnsiString("abc"_ansi);
  EXPECT_EQ(ErrorCode([&] { t.Cast(bftDouble); }), 30051);
  EXPECT_EQ(t.GetDataType(), bftVarchar);
  EXPECT_EQ(t.GetAsAnsiString(), "abc"_ansi);

  const uint8_t clob[5] = {'h', 'e', 'l', 'l', 'o'};
  TKDRVariant c;
  // CLOB data has no terminator, so the cast to a string has to add one: 5 bytes become 6. The
  // source array has no room for it, so the result needs a buffer of its own.
  c.SetData(clob, 5, bftClob, false);
  c.Cast(bftVarchar);
  EXPECT_EQ(c.GetDataType(), bftVarchar);
  EXPECT_EQ(Bytes(c), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', 0}));
  EXPECT_FALSE(c.GetIsDataLinked());  // the borrowed CLOB bytes were copied, not resized

  TKDRVariant n(bftVarchar);
  // A null value has nothing to convert; only its type changes.
  n.Cast(bftDate);
  EXPECT_TRUE(n.GetIsNull());
  EXPECT_EQ(n.GetDataType(), bftDate);
}

TEST(TKDRVariant, TypedAccessorsOfEveryKind) {
  TKDRVariant v;
  v.SetAsShortint(-5);
  EXPECT_EQ(v.GetAsShortint(), -5);
  EXPECT_EQ(v.GetAsInt64(), -5);
  // Without Clear the next writer would convert into the type set before. The word below would
  // then end up in an 8-bit value, which cannot hold 65535.
  v.Clear();
  v.SetAsWord(65535);
  EXPECT_EQ(v.GetAsWord(), 65535);
  EXPECT_EQ(v.GetAsSmallint(), -1);  // cut to 16 signed bits
  v.Clear();
  v.SetAsLongWord(4000000000u);
  EXPECT_EQ(v.GetAsInt64(), 4000000000LL);
  v.Clear();
  v.SetAsSingle(1.5f);
  EXPECT_EQ(v.GetAsDouble(), 1.5);
  v.Clear();
  v.SetAsExtended(2.25);
  EXPECT_EQ(v.GetDataType(), bftExtended);
  EXPECT_EQ(v.GetAsCurrency(), 2.25);
  v.Clear();
  v.SetAsBoolean(true);
  EXPECT_EQ(Bytes(v), (std::vector<uint8_t>{0xFF, 0xFF}));  // true is all bits set
  EXPECT_TRUE(v.GetAsLogical());
  EXPECT_EQ(v.GetAsAnsiString(), "True"_ansi);
  v.Clear();
  // The platform counts days from 30 December 1899 and the engine from year 1, so the two numbers
  // differ by 693594: 45352 + 693594 = 738946.
  v.SetAsTDate(45352.0);  // 2024-03-01
  EXPECT_EQ(v.GetAsKDRDate(), 738946);
  EXPECT_EQ(v.GetAsTDate(), 45352.0);
  v.Clear();
  v.SetAsTTime(0.5);
  // Half a day is 0.5 * 86400000 = 43200000 milliseconds. In the same way the 0.75 in the date and
  // time below becomes 64800000.
  EXPECT_EQ(v.GetAsKDRTime(), 43200000);
  v.Clear();
  v.SetAsTDateTime(45352.75);
  EXPECT_EQ(v.GetAsKDRDateTime(), (TKDRDateTime{738946, 64800000}));
  EXPECT_EQ(v.GetAsTDateTime(), 45352.75);
  EXPECT_EQ(v.GetAsKDRDate(), 738946);
  EXPECT_EQ(v.GetAsKDRTime(), 64800000);
  v.Clear();
  v.SetAsWideString(u"\u20AC 5");  // the euro sign is in the code page
  // The euro sign takes one byte, 80 hex, in the code page, so the three wide characters become
  // three bytes.
  EXPECT_EQ(v.GetAsAnsiString(), plat::AnsiFromBytes("\x80 5", 3));
}

TEST(TKDRVariant, TryToReduceWideStringToAnsiString) {
  TKDRVariant v;
  v.SetAsWideString(u"caf\u00E9");
  v.TryToReduceWideStringToAnsiString();
  EXPECT_EQ(v.GetDataType(), bftVarchar);
  // Four characters and the terminator take 5 bytes in ANSI, where the wide form took 10.
  EXPECT_EQ(v.GetDataSize(), 5);
  TKDRVariant w;
  w.SetAsWideString(u"\u0416");  // Cyrillic: not in the code page
  // The reduction happens only when no character is lost. Here the value stays wide and no
  // question mark is put in the letter's place; a value that is not a string is left alone.
  w.TryToReduceWideStringToAnsiString();
  EXPECT_EQ(w.GetDataType(), bftWideVarchar);
  TKDRVariant i;
  i.SetAsInteger(3);
  i.TryToReduceWideStringToAnsiString();
  EXPECT_EQ(i.GetDataType(), bftSignedInt32);
}

TEST(TKDRVariant, PlatformVariant) {
  struct Case {
    plat::Variant in;
    TKDRBaseFieldType type;
    plat::TVarType out;
  };
  // The way back does not always return the kind that went in: single and currency come out as a
  // double, and both wide string kinds come out as varOleStr.
  const Case cases[] = {
      {plat::Variant::FromSmallint(-3), bftSignedInt16, plat::varSmallint},
      {plat::Variant::FromInteger(70000), bftSignedInt32, plat::varInteger},
      {plat::Variant::FromShortInt(-1), bftSignedInt8, plat::varShortInt},
      {plat::Variant::FromByte(200), bftUnsignedInt8, plat::varByte},
      {plat::Variant::FromWord(60000), bftUnsignedInt16, plat::varWord},
      {plat::Variant::FromLongWord(4000000000u), bftUnsignedInt32, plat::varLongWord},
      {plat::Variant::FromInt64(1LL << 40), bftSignedInt64, plat::varInt64},
      {plat::Variant::FromSingle(0.5f), bftSingle, plat::varDouble},
      {plat::Variant::FromDouble(0.25), bftDouble, plat::varDouble},
      {plat::Variant::FromCurrency(12345), bftCurrency, plat::varDouble},
      {plat::Variant::FromDate(45352.5), bftDateTime, plat::varDate},
      {plat::Variant::FromBoolean(true), bftLogical, plat::varBoolean},
      {plat::Variant::FromOleStr(u"wide"), bftWideVarchar, plat::varOleStr},
      {plat::Variant::FromUString(u"uni"), bftWideVarchar, plat::varOleStr},
      {plat::Variant::FromAnsi("ansi"_ansi), bftVarchar, plat::varString},
      {plat::Variant::FromAnsi("other"_ansi, 0x0110), bftVarchar, plat::varString},
  };
  for (const Case& c : cases) {
    // A fresh variant for each row, because a value that already had a type would convert the next
    // one into it.
    TKDRVariant v;
    v.SetAsVariant(c.in);
    EXPECT_EQ(v.GetDataType(), c.type) << c.in.GetVarType();
    const plat::Variant back = v.GetAsVariant();
    EXPECT_EQ(back.GetVarType(), c.out) << c.in.GetVarType();
  }
  TKDRVariant v;
  // The argument counts ten-thousandths, so 12345 stands for 1.2345.
  v.SetAsVariant(plat::Variant::FromCurrency(12345));
  EXPECT_EQ(v.GetAsCurrency(), 1.2345);
  v.SetAsVariant(plat::Variant::Null());
  EXPECT_TRUE(v.GetAsVariant().IsNull());
  try {
    v.SetAsVariant(plat::Variant::OfKind(plat::varDispatch));
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 30113);
    EXPECT_STREQ(e.what(), "Unsupported Variant Type 9 - Native error: 30113");
  }
  const uint8_t bytes[3] = {1, 2, 3};
  TKDRVariant b;
  // Variable bytes fail with 30114, which names the engine type. The BLOB further down fails with
  // 30052 instead, the code for a pair without a conversion rule, so callers cannot rely on one
  // code for both.
  b.SetData(bytes, 3, bftVarBytes, true);
  try {
    b.GetAsVariant();
    FAIL();
  } catch (const EKDRException& e) {
    EXPECT_EQ(e.NativeError, 30114);
    EXPECT_STREQ(e.what(), "Unsupported Variant Type VARBYTES - Native error: 30114");
  }
  TKDRVariant blob;
  blob.SetData(bytes, 3, bftBlob, true);
  EXPECT_EQ(ErrorCode([&] { blob.GetAsVariant(); }), 30052);
}

// ---------------------------------------------------------------------------
// Stream form

TEST(TKDRVariantStream, GoldenBytes) {
  // The form is a type byte, a null byte, a four-byte size with the low byte first, then the data.
  // A null value ends after two bytes and is written here with 255. The size of a string includes
  // its terminator, hence 3 for "ab". Fixed bytes matter because a change made to saving and
  // loading alike would still pass the round trip.
  TKDRMemoryStream s;
  TKDRVariant(bftDate).SaveToStream(s);
  EXPECT_EQ(StreamBytes(s), (std::vector<uint8_t>{15, 255}));
  TKDRMemoryStream t;
  TKDRVariant v;
  v.SetAsAnsiString("ab"_ansi);
  v.SaveToStream(t);
  EXPECT_EQ(StreamBytes(t), (std::vector<uint8_t>{3, 0, 3, 0, 0, 0, 'a', 'b', 0}));
}

TEST(TKDRVariantStream, NullByteIsKeptAsRead) {
  // Any of these non-zero bytes means null on loading, and saving writes back the very byte that
  // was read. Loading and saving such a value therefore does not alter stored data.
  for (uint8_t nullByte : {1, 7, 128, 255}) {
    auto in = StreamOf({15, nullByte});
    TKDRVariant v;
    v.LoadFromStream(*in);
    EXPECT_TRUE(v.GetIsNull());
    TKDRMemoryStream out;
    v.SaveToStream(out);
    EXPECT_EQ(StreamBytes(out), (std::vector<uint8_t>{15, nullByte}));
  }
}

TEST(TKDRVariantStream, EveryBaseTypeAndNullRoundTrip) {
  std::vector<std::unique_ptr<TKDRVariant>> values;
  // Creates the variant first and then lets the callback fill it, so each entry gets its type from
  // its own first writer.
  auto add = [&](const std::function<void(TKDRVariant&)>& set) {
    values.push_back(std::make_unique<TKDRVariant>());
    set(*values.back());
  };
  const uint8_t raw14[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  add([](TKDRVariant& v) { v.SetData("fix\0", 4, bftChar, true); });
  // Two wide characters and their terminator, six bytes in all; the size is passed because the
  // text contains zero bytes.
  add([](TKDRVariant& v) { v.SetData("w\0i\0\0\0", 6, bftWideChar, true); });
  add([](TKDRVariant& v) { v.SetAsAnsiString("varchar"_ansi); });
  add([](TKDRVariant& v) { v.SetAsWideString(u"wide \u0416"); });
  add([](TKDRVariant& v) { v.SetAsShortint(-100); });
  add([](TKDRVariant& v) { v.SetAsSmallint(-30000); });
  add([](TKDRVariant& v) { v.SetAsInteger(-2000000000); });
  add([](TKDRVariant& v) { v.SetAsInt64(-9000000000000000000LL); });
  add([](TKDRVariant& v) { v.SetAsByte(250); });
  add([](TKDRVariant& v) { v.SetAsWord(65000); });
  add([](TKDRVariant& v) { v.SetAsCardinal(4000000000u); });
  add([](TKDRVariant& v) { v.SetAsSingle(-1.25f); });
  add([](TKDRVariant& v) { v.SetAsDouble(3.141592653589793); });
  add([](TKDRVariant& v) { v.SetAsExtended(-2.5e300); });
  add([](TKDRVariant& v) { v.SetAsKDRDate(738946); });
  add([](TKDRVariant& v) { v.SetAsKDRTime(86399999); });
  add([](TKDRVariant& v) { v.SetAsKDRDateTime({738946, 1000}); });
  add([&](TKDRVariant& v) { v.SetData(raw14, 14, bftBlob, true); });
  add([](TKDRVariant& v) { v.SetData("clob", 4, bftClob, true); });
  add([](TKDRVariant& v) { v.SetData("c\0l\0", 4, bftWideClob, true); });
  add([](TKDRVariant& v) { v.SetAsBoolean(true); });
  add([](TKDRVariant& v) { v.SetAsCurrency(1234.5678); });
  add([](TKDRVariant& v) { v.SetData("\x01\x02\x00", 3, bftBytes, true); });
  add([](TKDRVariant& v) { v.SetData("\x03\x04", 2, bftVarBytes, true); });
  // Adds a null value of each type from bftUnknown to bftBFile, so types without a sample value
  // above go through the stream as well.
  for (int t = bftUnknown; t <= bftBFile; ++t) add([t](TKDRVariant& v) { v.Clear(static_cast<TKDRBaseFieldType>(t)); });

  // All of them one after the other in one stream, then read back in order.
  TKDRMemoryStream s;
  // The values are stored back to back with nothing between them, so a load that reads one byte
  // too many or too few spoils the value after it.
  for (const auto& v : values) v->SaveToStream(s);
  s.SetPosition(0);
  for (const auto& v : values) {
    TKDRVariant back;
    back.SetAsInteger(99);  // whatever it held before is cleared
    back.LoadFromStream(s);
    EXPECT_EQ(back.GetDataType(), v->GetDataType());
    EXPECT_EQ(back.GetIsNull(), v->GetIsNull());
    if (!v->GetIsNull()) {
      EXPECT_EQ(Bytes(back), Bytes(*v)) << int(v->GetDataType());
      // These two types are checked by their bytes alone; the others must also compare as equal.
      if (v->GetDataType() != bftBlob && v->GetDataType() != bftVarBytes) {
        EXPECT_EQ(back.Compare(*v, true, false, false), cmprEqual) << int(v->GetDataType());
      }
    }
  }
  // All bytes written have been read again, so no value left a remainder behind.
  EXPECT_EQ(s.GetPosition(), s.GetSize());
}

TEST(TKDRVariantStream, DamagedOrShortStreamsGiveTheirCodes) {
  // Six header bytes, then four bytes of data: 2A hex is 42. The loop below cuts this record at
  // every length short of the full ten.
  const std::vector<uint8_t> good = {7, 0, 4, 0, 0, 0, 0x2A, 0, 0, 0};  // bftSignedInt32 42
  {
    auto s = StreamOf(good);
    TKDRVariant v;
    v.LoadFromStream(*s);
    EXPECT_EQ(v.GetAsInteger(), 42);
  }
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  std::vector<Case> cases;
  // The code tells which part is missing. With no bytes the type fails with 10183, with one the
  // null byte fails with 10184, with two to five the size is incomplete and gives 10185, and with
  // six to nine the data is short and gives 10186.
  for (size_t cut = 0; cut < good.size(); ++cut)
    cases.push_back({std::vector<uint8_t>(good.begin(), good.begin() + cut),
                     cut == 0 ? 10183 : cut == 1 ? 10184 : cut < 6 ? 10185 : 10186});
  cases.push_back({{7, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 10185});        // negative size
  cases.push_back({{3, 0, 0, 0, 0, 0}, 10185});                    // a value without data
  cases.push_back({{7, 0, 2, 0, 0, 0, 1, 2}, 10185});              // too small for its type
  cases.push_back({{3, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}, 10186}); // far beyond the stream
  for (const Case& c : cases) {
    auto s = StreamOf(c.bytes);
    TKDRVariant v;
    // Gives the variant a value beforehand, so the check after the load shows that a failed load
    // leaves null and not the old text.
    v.SetAsAnsiString("old"_ansi);
    EXPECT_EQ(ErrorCode([&] { v.LoadFromStream(*s); }), c.code) << c.bytes.size();
    EXPECT_TRUE(v.GetIsNull());
  }
  // A text stored without its terminator is read without going past its bytes.
  auto s = StreamOf({3, 0, 2, 0, 0, 0, 'o', 'k'});
  TKDRVariant v;
  v.LoadFromStream(*s);
  EXPECT_EQ(v.GetAsAnsiString(), "ok"_ansi);
  // Converting to wide text has to respect the stored size as well, since no terminator marks the
  // end after the two bytes.
  EXPECT_EQ(v.GetAsWideString(), u"ok");
}

}  // namespace
}  // namespace kdr
