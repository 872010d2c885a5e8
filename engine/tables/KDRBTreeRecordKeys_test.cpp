// Tests of the record key reference: key layout from an index definition,
// short and full keys of records, cut columns decided by full keys, nulls,
// descending and case-insensitive columns, prefix compares.
#include <gtest/gtest.h>

#include "engine/tables/KDRBTreeKeys.h"
#include "engine/tables/KDRBTreeRecordTestUtil.h"
#include "engine/tables/KDRBTreeTestUtil.h"

namespace kdr {
namespace {

using testutil::AddIndexColumn;
using testutil::NativeCode;
using testutil::ReferenceOf;
using testutil::TRecordTable;

// Checks how key bytes are built from records and compared, without a tree around them. KeyRef
// makes a key reference from a few index columns, Make turns a record into a short key with the
// reference it would have in a leaf, and Compare hands two of these to CompareShortKeys. The table
// matters because a short key may hold only the start of a text, and the rest is then read from
// the record its reference names. Tests therefore choose whether a record is stored, to show when
// such a read takes place.
enum { fId, fName, fNum, fWide, fData };

class KDRRecordKeyRefTest : public ::testing::Test {
protected:
  KDRRecordKeyRefTest()
      : table({{"Id", aftInteger}, {"Name", aftString, 100}, {"Num", aftInteger}, {"Wide", aftWideString, 30},
               {"Data", aftBlob}}) {}

  // A key reference over the given columns of table R.
  std::unique_ptr<TKDRRecordKeyRef> KeyRef(const std::function<void(TKDRIndexDef&)>& Columns) {
    // The definition ends with this call, so the tests work with what Assign has taken from it.
    // The reference size is set by hand, as there is no index here to do it.
    TKDRIndexDef def;
    Columns(def);
    auto keyRef = std::make_unique<TKDRRecordKeyRef>();
    keyRef->Assign(def, table.Table);
    keyRef->SetReferenceSize(6);
    return keyRef;
  }
  struct TKeyOf {
    std::vector<uint8_t> Key;
    std::vector<uint8_t> Reference;
    std::vector<uint8_t> Record;
  };
  // The short key of a record that is stored (or only built, when not Stored).
  TKeyOf Make(TKDRRecordKeyRef& KeyRef, const std::vector<uint8_t>& Record, bool Stored = true) {
    // The key buffer starts zeroed, with its size taken from the key reference, and the record is
    // kept beside the key so that a test can make the key again later.
    TKeyOf k{std::vector<uint8_t>(static_cast<size_t>(KeyRef.GetShortKeySize()), 0), {}, Record};
    KeyRef.MakeShortKeyFromRecordBuffer(k.Record.data(), k.Key.data());
    // A record that is not stored gets a reference to page 9999, which the table does not have. A
    // compare that needs its full value then fails.
    k.Reference = ReferenceOf(Stored ? table.Store(Record) : TKDRPageItemID{9999, 0});
    return k;
  }
  std::vector<uint8_t> Named(const std::string& Name) {
    auto r = table.NewRecord();
    table.SetText(r, fName, Name);
    return r;
  }
  // The keys are passed as changeable because a compare may write to them for a moment: a sentinel
  // byte is set in the key and put back afterwards.
  int Compare(TKDRRecordKeyRef& KeyRef, TKeyOf& A, TKeyOf& B, bool MayUseFullKeys) {
    return KeyRef.CompareShortKeys(A.Key.data(), B.Key.data(), MayUseFullKeys, 0, A.Reference.data(),
                                   B.Reference.data());
  }

  TRecordTable table;
};

TEST_F(KDRRecordKeyRefTest, LayoutOfCutAndWholeColumns) {
  auto keyRef = KeyRef([](TKDRIndexDef& d) {
    AddIndexColumn(d, "Name", false, false, 20);
    AddIndexColumn(d, "num", true);  // names are found without regard to case
    AddIndexColumn(d, "Wide", false, true, 62);
  });
  ASSERT_EQ(keyRef->GetPartCount(), 3);
  EXPECT_EQ(keyRef->GetCompareFieldCount(), 3);
  const TKDRKeyPart& name = keyRef->Parts[0];
  // A part begins with one null flag byte. The cut Name takes 1 + 20 + 2 added bytes = 23 in the
  // short key and 1 + 100 + 1 for the closing zero = 102 in the full key.
  EXPECT_EQ(name.ShortSize, 23);
  EXPECT_EQ(name.AddedSize, 2);
  EXPECT_EQ(name.FullSize, 102);
  EXPECT_EQ(name.FieldNo, fName);
  EXPECT_EQ(name.OffsetInRecordBuffer, table.Fields().GetDef(fName)->GetMemoryOffset());
  EXPECT_EQ(name.DataType, bftVarchar);
  const TKDRKeyPart& num = keyRef->Parts[1];
  // Each part starts where the one before it ends, so Num follows the 23 bytes of Name in the
  // short key and its 102 bytes in the full key.
  EXPECT_EQ(num.OffsetInShortKeyBuffer, 23);
  EXPECT_EQ(num.OffsetInFullKeyBuffer, 102);
  EXPECT_EQ(num.ShortSize, 5);
  EXPECT_EQ(num.AddedSize, 0);
  EXPECT_TRUE(num.Descending);
  const TKDRKeyPart& wide = keyRef->Parts[2];
  EXPECT_EQ(wide.ShortSize, 63);  // 62 bytes is the whole wide string of 30 characters
  // The cut covers the whole column, so nothing can be missing from the short key and no bytes are
  // added for it.
  EXPECT_EQ(wide.AddedSize, 0);
  EXPECT_TRUE(wide.CaseInsensitive);
  EXPECT_EQ(keyRef->GetShortKeySize(), 23 + 5 + 63);
  EXPECT_EQ(keyRef->GetFullKeySize(), 102 + 5 + 63);
}

TEST_F(KDRRecordKeyRefTest, DefinitionErrors) {
  EXPECT_EQ(NativeCode([&] { KeyRef([](TKDRIndexDef& d) { AddIndexColumn(d, "Missing"); }); }), 20043);
  // The column exists, but a blob cannot be part of a key. That has a code of its own, apart from
  // the one for an unknown name.
  EXPECT_EQ(NativeCode([&] { KeyRef([](TKDRIndexDef& d) { AddIndexColumn(d, "Data"); }); }), 20295);
  TKDRIndexDef def;
  AddIndexColumn(def, "Id");
  TKDRRecordKeyRef keyRef;
  EXPECT_EQ(NativeCode([&] { keyRef.Assign(def, nullptr); }), 20044);
}

TEST_F(KDRRecordKeyRefTest, ACutColumnIsDecidedByTheFullValuesOnlyWhenAllowed) {
  auto keyRef = KeyRef([](TKDRIndexDef& d) { AddIndexColumn(d, "Name", false, false, 20); });
  const std::string prefix(20, 'p');
  TKeyOf later = Make(*keyRef, Named(prefix + "XYZ"));
  TKeyOf earlier = Make(*keyRef, Named(prefix + "ABC"));
  // Both short keys hold the same 20 letters, so without the full values the compare can only call
  // them equal. XYZ and ABC behind the cut decide once reading is allowed.
  EXPECT_EQ(Compare(*keyRef, later, earlier, false), 0);
  EXPECT_EQ(Compare(*keyRef, later, earlier, true), 1);
  EXPECT_EQ(Compare(*keyRef, earlier, later, true), -1);
  // Without a first reference the first full key comes from the buffer the
  // last short key was made from.
  keyRef->MakeShortKeyFromRecordBuffer(earlier.Record.data(), earlier.Key.data());
  EXPECT_EQ(keyRef->CompareShortKeys(earlier.Key.data(), later.Key.data(), true, 0, nullptr, later.Reference.data()),
            -1);
  // A value exactly as long as the cut against a longer one.
  TKeyOf exact = Make(*keyRef, Named(prefix));
  // The 20 letters fill the cut, so the short key alone cannot tell whether the value goes on. The
  // full values show that the shorter one sorts first.
  EXPECT_EQ(Compare(*keyRef, exact, earlier, true), -1);
  EXPECT_EQ(Compare(*keyRef, earlier, exact, true), 1);
}

TEST_F(KDRRecordKeyRefTest, ValuesShorterThanTheCutNeverReadRecords) {
  auto keyRef = KeyRef([](TKDRIndexDef& d) { AddIndexColumn(d, "Name", false, false, 20); });
  // Neither record is stored: a read would fail with 20170.
  TKeyOf a = Make(*keyRef, Named("short"), false);
  TKeyOf b = Make(*keyRef, Named("short"), false);
  EXPECT_EQ(Compare(*keyRef, a, b, true), 0);
  TKeyOf c = Make(*keyRef, Named("shorter"), false);
  EXPECT_EQ(Compare(*keyRef, a, c, true), -1);
  // Values that fill the cut must be read, and cannot be.
  const std::string prefix(25, 'q');
  TKeyOf d = Make(*keyRef, Named(prefix + "1"), false);
  TKeyOf e = Make(*keyRef, Named(prefix + "2"), false);
  // A copy is taken because the compare works directly on the bytes of d.Key.
  const std::vector<uint8_t> before = d.Key;
  EXPECT_EQ(NativeCode([&] { Compare(*keyRef, d, e, true); }), 20170);
  EXPECT_EQ(d.Key, before);  // the sentinel byte is restored after the failure
  // The same two keys compare without an error when full values are not allowed, since no record
  // is read.
  EXPECT_EQ(Compare(*keyRef, d, e, false), 0);
}

TEST_F(KDRRecordKeyRefTest, NullsSortFirstAscendingAndLastDescending) {
  auto ascending = KeyRef([](TKDRIndexDef& d) { AddIndexColumn(d, "Num"); });
  auto descending = KeyRef([](TKDRIndexDef& d) { AddIndexColumn(d, "Num", true); });
  auto nullRecord = table.NewRecord();
  auto five = table.NewRecord();
  table.SetInt(five, fNum, 5);
  auto seven = table.NewRecord();
  table.SetInt(seven, fNum, 7);
  for (auto* keyRef : {ascending.get(), descending.get()}) {
    // Each expectation is written for ascending order and multiplied by sign. Null before 5 gives
    // -1 ascending and 1 descending, so one loop covers both.
    const int sign = keyRef == ascending.get() ? 1 : -1;
    TKeyOf n = Make(*keyRef, nullRecord), f = Make(*keyRef, five), s = Make(*keyRef, seven);
    TKeyOf n2 = Make(*keyRef, nullRecord);
    EXPECT_EQ(Compare(*keyRef, n, f, true), -sign);
    EXPECT_EQ(Compare(*keyRef, f, s, true), -sign);
    EXPECT_EQ(Compare(*keyRef, n, n2, true), 0);
    // The first byte of a part is the null flag, 1 for null and 0 for a value.
    EXPECT_EQ(n.Key[0], 1);
    EXPECT_EQ(f.Key[0], 0);
    // A single integer column is not cut, so its short and full keys have the same layout and the
    // short key can be passed as a full one.
    EXPECT_EQ(keyRef->CompareFullKeys(s.Key.data(), f.Key.data()), sign);  // whole columns: short = full
  }
}

TEST_F(KDRRecordKeyRefTest, CaseInsensitiveColumnsAndLaterColumns) {
  auto keyRef = KeyRef([](TKDRIndexDef& d) {
    AddIndexColumn(d, "Wide", false, true);
    AddIndexColumn(d, "Num");
  });
  auto record = [&](const std::u16string& w, int32_t n) {
    auto r = table.NewRecord();
    table.SetWide(r, fWide, w);
    table.SetInt(r, fNum, n);
    return r;
  };
  TKeyOf a = Make(*keyRef, record(u"Ärger", 1));
  TKeyOf c = Make(*keyRef, record(u"äRGER", 2));
  EXPECT_EQ(Compare(*keyRef, a, c, true), -1);  // equal without case, then by Num
  // With one column to compare, Num no longer counts, and what is left are two names that differ
  // only in case.
  keyRef->SetCompareFieldCount(1);
  EXPECT_EQ(Compare(*keyRef, a, c, true), 0);
  auto sensitive = KeyRef([](TKDRIndexDef& d) { AddIndexColumn(d, "Wide"); });
  TKeyOf x = Make(*sensitive, record(u"abc", 0)), y = Make(*sensitive, record(u"ABC", 0));
  EXPECT_NE(Compare(*sensitive, x, y, true), 0);
  auto insensitive = KeyRef([](TKDRIndexDef& d) { AddIndexColumn(d, "Wide", false, true); });
  TKeyOf x2 = Make(*insensitive, record(u"abc", 0)), y2 = Make(*insensitive, record(u"ABC", 0));
  EXPECT_EQ(Compare(*insensitive, x2, y2, true), 0);
}

TEST_F(KDRRecordKeyRefTest, PartialCompareLimitsTextsToTheSearchedValue) {
  auto keyRef = KeyRef([](TKDRIndexDef& d) {
    AddIndexColumn(d, "Name");
    AddIndexColumn(d, "Wide");
  });
  auto search = table.NewRecord();
  table.SetText(search, fName, "ab");
  table.SetWide(search, fWide, u"x");
  auto stored = table.NewRecord();
  table.SetText(stored, fName, "abc");
  table.SetWide(stored, fWide, u"xyz");
  TKeyOf s = Make(*keyRef, search), t = Make(*keyRef, stored);
  EXPECT_EQ(Compare(*keyRef, s, t, true), -1);
  keyRef->SetPartialCompare(search.data(), true);
  // The lengths come from the search record, 2 for ab and 1 for x. The stored abc and xyz are then
  // compared only that far and match.
  EXPECT_EQ(keyRef->GetCompareLengths(), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(Compare(*keyRef, s, t, true), 0);
  keyRef->SetPartialCompare(search.data(), false);
  // -1 stands for a column compared over its whole length. Switching the partial compare off must
  // bring it back for both columns, or the next search would still match prefixes.
  EXPECT_EQ(keyRef->GetCompareLengths(), (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(Compare(*keyRef, s, t, true), -1);
  // A null value keeps its column whole.
  table.SetNull(search, fName);
  keyRef->SetPartialCompare(search.data(), true);
  // A null has no length to limit the compare by, so Name goes back to -1 while Wide keeps its 1.
  EXPECT_EQ(keyRef->GetCompareLengths(), (std::vector<int32_t>{-1, 1}));
}

TEST_F(KDRRecordKeyRefTest, FullKeysHoldWholeValues) {
  auto keyRef = KeyRef([](TKDRIndexDef& d) {
    AddIndexColumn(d, "Name", false, false, 20);
    AddIndexColumn(d, "Num");
  });
  auto r = Named(std::string(30, 'z'));
  table.SetInt(r, fNum, 77);
  // The buffer is filled with 0xEE so that a byte the method fails to write shows up. The closing
  // zero behind the 30 letters, for example, must come from the method itself.
  std::vector<uint8_t> full(static_cast<size_t>(keyRef->GetFullKeySize()), 0xEE);
  keyRef->MakeFullKeyFromRecordBuffer(r.data(), full.data());
  EXPECT_EQ(full[0], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&full[1])), std::string(30, 'z'));
  // Name takes bytes 0 to 101 of the full key, so the null flag of Num is at 102 and its value
  // starts at 103.
  EXPECT_EQ(full[102], 0);
  EXPECT_EQ(le::LoadI32(&full[103]), 77);
  std::vector<uint8_t> shortKey(static_cast<size_t>(keyRef->GetShortKeySize()), 0);
  keyRef->MakeShortKeyFromRecordBuffer(r.data(), shortKey.data());
  // The length is given because the cut text fills its 20 bytes. In the short key Num follows at
  // 23, with its value from 24 on.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&shortKey[1]), 20), std::string(20, 'z'));
  EXPECT_EQ(shortKey[21], 0);  // the added bytes stay zero
  EXPECT_EQ(shortKey[22], 0);
  EXPECT_EQ(le::LoadI32(&shortKey[24]), 77);
}

}  // namespace
}  // namespace kdr
