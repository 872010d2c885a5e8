// Schema definitions: copying and the stream forms given in KDRBaseDefs.h.
#include "engine/foundation/KDRBaseDefs.h"

#include "engine/foundation/KDRBaseStreamIO.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRExpressionServices.h"
#include "engine/foundation/KDRStrUtils.h"
#include "engine/foundation/KDRVariant.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace kdr {

using namespace defio;

namespace {

// Source as the class Target, or the platform's invalid-cast failure.
template <class Target>
const Target& CastDef(const TKDRMetaObjectDef& Source) {
  // The pointer form of the cast gives null on a mismatch, where the reference form would throw
  // std::bad_cast, so callers see the platform's own exception. A derived class passes: a primary
  // key is accepted as a TKDRConstraintDefUnique.
  const auto* result = dynamic_cast<const Target*>(&Source);
  if (result == nullptr) throw plat::EInvalidCast("Invalid class typecast");
  return *result;
}

}  // namespace

plat::AnsiString KDRToShortString(std::string_view Text) {
  // The conversion comes first because the limit applies to the code page form, not to the UTF-8
  // bytes. Longer text is cut without an error, unlike in StorableColumnName, which refuses it.
  plat::AnsiString result = plat::Utf8ToAnsi(Text);
  if (result.size() > KDRShortStringMaxLength) result.resize(KDRShortStringMaxLength);
  return result;
}

// The limit counts UTF-16 units, so 200 letters ö, which are 400 bytes in UTF-8, come back
// unchanged.
std::string KDRCutTo255(std::string_view Text) {
  std::u16string wide = plat::Utf8ToWide(Text);
  if (wide.size() <= KDRShortStringMaxLength) return std::string(Text);
  wide.resize(KDRShortStringMaxLength);
  return plat::WideToUtf8(wide);
}

// Both overloads go through upper-cased wide text, so a UTF-8 name and a code page name can be
// compared by their keys. Owner and OWNER give the same key.
std::u16string KDRNameKey(std::string_view Name) { return KDRWideUpperCase(plat::Utf8ToWide(Name)); }
std::u16string KDRNameKey(plat::AnsiStringView Name) { return KDRWideUpperCase(plat::AnsiToWide(Name)); }

// --- TKDRMetaObjectDef -------------------------------------------------------

TKDRMetaObjectDef::TKDRMetaObjectDef() : FObjectID(-1), FSchemaID(-1) {}
// The tag selects ids that start at 0 instead of -1. Index and column constraint definitions use
// it, while field, unique and primary key definitions start at -1.
TKDRMetaObjectDef::TKDRMetaObjectDef(ZeroIds) : FObjectID(0), FSchemaID(0) {}
TKDRMetaObjectDef::~TKDRMetaObjectDef() = default;

// The schema name and id are copied too, although the stream form leaves them out, so a copy
// carries more than a definition that was saved and loaded.
void TKDRMetaObjectDef::Assign(const TKDRMetaObjectDef& Source) {
  FName = Source.FName;
  FObjectID = Source.FObjectID;
  FSchemaName = Source.FSchemaName;
  FSchemaID = Source.FSchemaID;
}

// Reads a length byte, that many code page characters and the object id. The three reads have
// separate error codes, so a failure tells which item was missing. Derived definitions call this
// first because their own data follows.
void TKDRMetaObjectDef::LoadFromStream(plat::TStream& Stream) {
  const uint8_t length = ReadUInt8(Stream, 10166);
  FName = ReadAnsiChars(Stream, length, 10167);
  FObjectID = ReadInt32(Stream, 10169);
}

// Writes what LoadFromStream reads, under separate codes. Idx with id 1 takes 8 bytes: the length
// 3, three characters and the four-byte id.
void TKDRMetaObjectDef::SaveToStream(plat::TStream& Stream) const {
  // FName never holds more than 255 characters, so its length fits the byte.
  WriteUInt8(Stream, static_cast<uint8_t>(FName.size()), 10164);
  WriteAnsiChars(Stream, FName, 10165);
  WriteInt32(Stream, FObjectID, 10168);
}

// --- TKDRFieldDef ------------------------------------------------------------

TKDRFieldDef::TKDRFieldDef() : FDefaultValue(std::make_unique<TKDRVariant>(bftUnknown)) {}
TKDRFieldDef::~TKDRFieldDef() = default;

// The two type fields are kept as a pair: the caller gives one and the other is looked up. The
// sizes are worked out last, as they depend on the base type and the field size. Offsets are not
// touched here, so the owning list has to recompute them.
void TKDRFieldDef::SetFieldDefDataType(TKDRAdvancedFieldType AdvancedFieldType, int32_t FieldSize) {
  FAdvancedFieldType = AdvancedFieldType;
  FBaseFieldType = AdvancedToBaseFieldType(AdvancedFieldType);
  if (FBaseFieldType == bftUnknown)
    throw EKDRException(30007, "Unsupported data type '%s'", {GetAdvancedFieldTypeName(AdvancedFieldType)});
  FFieldSize = FieldSize;
  RecalcDataSizes();
}

void TKDRFieldDef::SetFieldDefDataType(TKDRBaseFieldType BaseFieldType, int32_t FieldSize) {
  FBaseFieldType = BaseFieldType;
  FAdvancedFieldType = BaseToAdvancedFieldType(BaseFieldType);
  // The lookup runs the other way in this overload, so here it is the advanced type that tells
  // whether the type is supported.
  if (FAdvancedFieldType == aftUnknown)
    throw EKDRException(30008, "Unsupported data type '%s'", {GetBaseFieldTypeName(BaseFieldType)});
  FFieldSize = FieldSize;
  RecalcDataSizes();
}

void TKDRFieldDef::RecalcDataSizes() {
  // The memory size comes from type and length: a wide string of 10 takes 22 bytes, counting its
  // terminating zero.
  FMemoryDataSize = GetDataTypeSize(FBaseFieldType, FFieldSize);
  // On disk a BLOB field holds only the record ID of its stored BLOB.
  FDiskDataSize = IsBlobFieldType(FBaseFieldType) ? 6 : FMemoryDataSize;
}

void TKDRFieldDef::RebuildDefaultValueExpr() {
  // Dropping the old expression first means that a default which is a plain value leaves none
  // behind. Loading and copying rely on this, because the definition may have held a computed
  // default before.
  FDefaultValueExpr.reset();
  if (!IsComputedDefaultValue(*FDefaultValue)) return;
  FDefaultValueExpr = KDRCreateExpression();
  // A default that does not parse keeps the expression empty; the field
  // manager then evaluates nothing.
  FDefaultValueExpr->ParseForDefaultValueExpression(FDefaultValue->GetAsWideString());
}

void TKDRFieldDef::Assign(const TKDRMetaObjectDef& Source) {
  // The class is checked before a member changes, so a definition of another kind leaves this one
  // as it was.
  const auto& source = CastDef<TKDRFieldDef>(Source);
  TKDRMetaObjectDef::Assign(source);
  FBaseFieldType = source.FBaseFieldType;
  FAdvancedFieldType = source.FAdvancedFieldType;
  FFieldSize = source.FFieldSize;
  FDiskDataSize = source.FDiskDataSize;
  FMemoryDataSize = source.FMemoryDataSize;
  FDiskOffset = source.FDiskOffset;
  FMemoryOffset = source.FMemoryOffset;
  if (&source != this) FDefaultValue->Assign(*source.FDefaultValue, true);
  // The expression is parsed anew from the copied default instead of being shared, so source and
  // copy have one of their own.
  RebuildDefaultValueExpr();
  FBLOBCompressionAlgorithm = source.FBLOBCompressionAlgorithm;
  FBLOBCompressionMode = source.FBLOBCompressionMode;
  FBLOBBlockSize = source.FBLOBBlockSize;
  FAutoincIncrement = source.FAutoincIncrement;
  FAutoincInitialValue = source.FAutoincInitialValue;
  FAutoincMinValue = source.FAutoincMinValue;
  FAutoincMaxValue = source.FAutoincMaxValue;
  FAutoincCycled = source.FAutoincCycled;
}

void TKDRFieldDef::LoadFromStream(plat::TStream& Stream) {
  TKDRMetaObjectDef::LoadFromStream(Stream);
  FBaseFieldType = static_cast<TKDRBaseFieldType>(ReadUInt8(Stream, 10187));
  FAdvancedFieldType = static_cast<TKDRAdvancedFieldType>(ReadUInt8(Stream, 10188));
  FFieldSize = ReadInt32(Stream, 10189);
  FDefaultValue->Clear(FBaseFieldType);
  // The six BLOB bytes are present for BLOB types alone, so the base type must already be known
  // here, and the test must agree with the one in SaveToStream. For other types the BLOB members
  // keep their former values.
  if (IsBlobFieldType(FBaseFieldType)) {
    FBLOBCompressionAlgorithm = static_cast<TKDRCompressionAlgorithm>(ReadUInt8(Stream, 10192));
    FBLOBCompressionMode = ReadUInt8(Stream, 10193);
    FBLOBBlockSize = ReadInt32(Stream, 10194);
  }
  // Four 64-bit numbers and a flag byte, 33 bytes together, are stored whatever the field's type
  // is.
  FAutoincIncrement = ReadInt64(Stream, 30407);
  FAutoincInitialValue = ReadInt64(Stream, 30408);
  FAutoincMinValue = ReadInt64(Stream, 30409);
  FAutoincMaxValue = ReadInt64(Stream, 30410);
  FAutoincCycled = ReadUInt8(Stream, 30411);
  FDefaultValue->LoadFromStream(Stream);
  RebuildDefaultValueExpr();
  // The data sizes are not in the stream; they are derived from the type and size just read.
  // Offsets depend on the neighbouring fields and are not set here.
  RecalcDataSizes();
}

void TKDRFieldDef::SaveToStream(plat::TStream& Stream) const {
  // Must stay in step with LoadFromStream, item by item: nothing in the stream labels the members,
  // so a change of order or width on one side misreads what comes after it.
  TKDRMetaObjectDef::SaveToStream(Stream);
  WriteUInt8(Stream, FBaseFieldType, 10170);
  WriteUInt8(Stream, FAdvancedFieldType, 10171);
  WriteInt32(Stream, FFieldSize, 10172);
  if (IsBlobFieldType(FBaseFieldType)) {
    WriteUInt8(Stream, FBLOBCompressionAlgorithm, 10175);
    WriteUInt8(Stream, FBLOBCompressionMode, 10176);
    WriteInt32(Stream, FBLOBBlockSize, 10177);
  }
  WriteInt64(Stream, FAutoincIncrement, 30412);
  WriteInt64(Stream, FAutoincInitialValue, 30413);
  WriteInt64(Stream, FAutoincMinValue, 30414);
  WriteInt64(Stream, FAutoincMaxValue, 30415);
  WriteUInt8(Stream, FAutoincCycled, 30416);
  // The length of the default value varies: an unset one takes 2 bytes, and the wide string none
  // takes 16 with its type, flag and length.
  FDefaultValue->SaveToStream(Stream);
}

// --- TKDRIndexColumn ---------------------------------------------------------

void TKDRIndexColumn::LoadFromStream(plat::TStream& Stream) {
  // The name is held as UTF-8 in memory but stored in the code page, so the length byte counts the
  // code page form.
  const uint8_t length = ReadUInt8(Stream, 10358);
  FFieldName = plat::AnsiToUtf8(ReadAnsiChars(Stream, length, 10359));
  FDescending = ReadUInt8(Stream, 10360);
  FCaseInsensitive = ReadUInt8(Stream, 10361);
  FMaxIndexedSize = ReadInt32(Stream, 20168);
}

namespace {
// The field name of a column in the code page, refused with 10354 when its
// length does not fit the length byte.
plat::AnsiString StorableColumnName(const std::string& FieldName) {
  // The length is judged after the conversion: Größe has 7 bytes in UTF-8 but 5 in a single-byte
  // Western code page.
  plat::AnsiString name = plat::Utf8ToAnsi(FieldName);
  if (name.size() > KDRShortStringMaxLength)
    throw EKDRException(10354, "Name '%s' is too long to be stored: %d characters, at most %d allowed",
                        {FieldName, static_cast<int64_t>(name.size()), static_cast<int64_t>(KDRShortStringMaxLength)});
  return name;
}
}  // namespace

void TKDRIndexColumn::SaveToStream(plat::TStream& Stream) const {
  // A column named Idx takes 10 bytes: the length, three characters, two flags and the four-byte
  // size.
  const plat::AnsiString name = StorableColumnName(FFieldName);
  WriteUInt8(Stream, static_cast<uint8_t>(name.size()), 10354);
  WriteAnsiChars(Stream, name, 10355);
  WriteUInt8(Stream, FDescending, 10356);
  WriteUInt8(Stream, FCaseInsensitive, 10357);
  WriteInt32(Stream, FMaxIndexedSize, 20169);
}

// --- TKDRIndexDef ------------------------------------------------------------

// The smallest stored index column: empty name, two flags, the size.
static constexpr int64_t MinStoredIndexColumnSize = 1 + 1 + 1 + 4;

TKDRIndexDef::TKDRIndexDef() : TKDRMetaObjectDef(ZeroIds{}) {}
TKDRIndexDef::~TKDRIndexDef() { SetColumnCount(0); }

// Columns that remain keep their values and addresses. Growing adds default columns; shrinking
// destroys those at the end, and pointers to them from GetIndexColumn become invalid. No slot is
// left null, which the loops over the columns depend on.
void TKDRIndexDef::SetColumnCount(int32_t Value) {
  if (Value < 0) throw plat::EListError(plat::Format("List count out of bounds (%d)", {Value}));
  const auto count = static_cast<size_t>(Value);
  if (count < FIndexColumns.size()) {
    FIndexColumns.resize(count);
    return;
  }
  FIndexColumns.reserve(count);
  while (FIndexColumns.size() < count) FIndexColumns.push_back(std::make_unique<TKDRIndexColumn>());
}

// Valid positions run from 0 to the count less one. The definition keeps ownership, so the pointer
// lasts until the column is dropped or the definition is destroyed.
TKDRIndexColumn* TKDRIndexDef::GetIndexColumn(int32_t Index) const {
  if (Index < 0 || Index >= GetColumnCount())
    throw plat::EListError(plat::Format("List index out of bounds (%d)", {Index}));
  return FIndexColumns[static_cast<size_t>(Index)].get();
}

void TKDRIndexDef::Assign(const TKDRMetaObjectDef& Source) {
  const auto& source = CastDef<TKDRIndexDef>(Source);
  TKDRMetaObjectDef::Assign(source);
  FIndexType = source.FIndexType;
  FUnique = source.FUnique;
  FPrimary = source.FPrimary;
  FRootPageNo = source.FRootPageNo;
  // The number of columns has to match before the loop below, which walks both lists by one index.
  // Values are copied into this definition's own columns, so later changes to the source do not
  // reach the copy.
  SetColumnCount(source.GetColumnCount());
  FTemporary = source.FTemporary;
  FSessionID = source.FSessionID;
  FTableState = source.FTableState;
  FNeedRebuild = source.FNeedRebuild;
  for (size_t i = 0; i < FIndexColumns.size(); ++i) {
    const TKDRIndexColumn& from = *source.FIndexColumns[i];
    TKDRIndexColumn& to = *FIndexColumns[i];
    to.FFieldName = from.FFieldName;
    to.FDescending = from.FDescending;
    to.FCaseInsensitive = from.FCaseInsensitive;
    to.FMaxIndexedSize = from.FMaxIndexedSize;
  }
}

void TKDRIndexDef::AssignByNames(const std::vector<std::string>& FieldNames,
                                 const std::vector<std::string>& AscDescList,
                                 const std::vector<std::string>& CaseSensitivityList) {
  const auto count = static_cast<int64_t>(FieldNames.size());
  // Both lengths are checked before the columns change, and the code tells which list is wrong:
  // 10278 for the order list, 10279 for the case list.
  if (AscDescList.size() != FieldNames.size())
    throw EKDRException(10278, "Error - different list lengths. L1 = %d, L2 = %d",
                        {count, static_cast<int64_t>(AscDescList.size())});
  if (CaseSensitivityList.size() != FieldNames.size())
    throw EKDRException(10279, "Error - different list lengths. L1 = %d, L2 = %d",
                        {count, static_cast<int64_t>(CaseSensitivityList.size())});
  SetColumnCount(static_cast<int32_t>(count));
  for (size_t i = 0; i < FieldNames.size(); ++i) {
    TKDRIndexColumn& column = *FIndexColumns[i];
    column.FFieldName = FieldNames[i];
    // The texts are compared exactly. A blank, ASC or a lower-case desc gives an ascending column,
    // and the next line likewise takes anything but NO_CASE as case-sensitive.
    column.SetDescending(AscDescList[i] == "DESC");
    column.SetCaseInsensitive(CaseSensitivityList[i] == "NO_CASE");
    column.FMaxIndexedSize = 20;
  }
}

void TKDRIndexDef::LoadFromStream(plat::TStream& Stream) {
  // Temporary indexes are left out when a list is saved, so a definition read from a stream is a
  // permanent one, whatever this object was before.
  FTemporary = 0;
  TKDRMetaObjectDef::LoadFromStream(Stream);
  FIndexType = static_cast<TKDRIndexType>(ReadUInt8(Stream, 10349));
  FUnique = ReadUInt8(Stream, 10350);
  FPrimary = ReadUInt8(Stream, 10351);
  // The count is checked against the bytes left before columns are created, so a damaged one
  // cannot cause a huge allocation. With 32 bytes left, at most (32 - 4) / 7 = 4 columns are
  // accepted. With none left the division gives 0, so a count of 0 passes and the root page read
  // then fails with 10353.
  const int32_t count = ReadInt32(Stream, 10352);
  // The root page number and every column must still follow.
  if (count < 0 || count > (RemainingBytes(Stream) - 4) / MinStoredIndexColumnSize)
    throw EKDRException(10352, "Damaged index definition: invalid column count %d", {count});
  SetColumnCount(count);
  FRootPageNo = ReadInt32(Stream, 10353);
  for (auto& column : FIndexColumns) column->LoadFromStream(Stream);
}

void TKDRIndexDef::SaveToStream(plat::TStream& Stream) const {
  // A column that cannot be stored is refused before any byte is written.
  for (const auto& column : FIndexColumns) StorableColumnName(column->FFieldName);
  // The temporary flag, session, table state and rebuild mark are not written. Loading clears the
  // first and leaves the other three as they were.
  TKDRMetaObjectDef::SaveToStream(Stream);
  WriteUInt8(Stream, FIndexType, 10344);
  WriteUInt8(Stream, FUnique, 10345);
  WriteUInt8(Stream, FPrimary, 10346);
  WriteInt32(Stream, GetColumnCount(), 10347);
  WriteInt32(Stream, FRootPageNo, 10348);
  for (const auto& column : FIndexColumns) column->SaveToStream(Stream);
}

// --- TKDRConstraintDef -------------------------------------------------------

TKDRConstraintDef::TKDRConstraintDef(TKDRConstraintType ConstraintType) : FConstraintType(ConstraintType) {}
TKDRConstraintDef::TKDRConstraintDef(TKDRConstraintType ConstraintType, ZeroIds)
    : TKDRMetaObjectDef(ZeroIds{}), FConstraintType(ConstraintType) {}

void TKDRConstraintDef::Assign(const TKDRMetaObjectDef& Source) {
  const auto& source = CastDef<TKDRConstraintDef>(Source);
  TKDRMetaObjectDef::Assign(source);
  // The type is copied as data; the class of the object does not change with it.
  FConstraintType = source.FConstraintType;
}

// --- TKDRColumnConstraintDef -------------------------------------------------

TKDRColumnConstraintDef::TKDRColumnConstraintDef(TKDRConstraintType ConstraintType)
    : TKDRConstraintDef(ConstraintType, ZeroIds{}) {}

// The schema name goes to the constraint's own FSchemaName. FTableSchemaName, which SaveColumnPart
// stores, is not touched here.
void TKDRColumnConstraintDef::SetNames(std::string_view ColumnName, std::string_view TableName,
                                       std::string_view SchemaName) {
  FColumnName = KDRToShortString(ColumnName);
  FTableName = KDRToShortString(TableName);
  FSchemaName = KDRCutTo255(SchemaName);
}

void TKDRColumnConstraintDef::AssignColumnPart(const TKDRColumnConstraintDef& Source) {
  TKDRConstraintDef::Assign(Source);
  FTableSchemaName = Source.FTableSchemaName;
  FTableName = Source.FTableName;
  FColumnName = Source.FColumnName;
  FTableSchemaObjectID = Source.FTableSchemaObjectID;
  FTableObjectID = Source.FTableObjectID;
  FColumnObjectID = Source.FColumnObjectID;
}

// Shared by the NOT NULL and CHECK definitions, which pass their own error codes. In a code pair,
// position 1 is for reading and 0 for writing. The 1 passed with the names is the width of the
// count in bytes: notes is stored as a count of 6, a length of 5 and five characters, 7 bytes in
// all.
void TKDRColumnConstraintDef::LoadColumnPart(plat::TStream& Stream, const TStreamCodes& Codes) {
  TKDRMetaObjectDef::LoadFromStream(Stream);
  FTableSchemaObjectID = ReadInt32(Stream, Codes.SchemaObjectID[1]);
  FTableObjectID = ReadInt32(Stream, Codes.TableObjectID[1]);
  FColumnObjectID = ReadInt32(Stream, Codes.ColumnObjectID[1]);
  FTableSchemaName = ReadCountedName(Stream, 1, Codes.SchemaCount[1], Codes.SchemaName[1]);
  FTableName = ReadCountedName(Stream, 1, Codes.TableCount[1], Codes.TableName[1]);
  FColumnName = ReadCountedName(Stream, 1, Codes.ColumnCount[1], Codes.ColumnName[1]);
}

void TKDRColumnConstraintDef::SaveColumnPart(plat::TStream& Stream, const TStreamCodes& Codes) const {
  // Refuse a name that cannot be stored before any byte of the definition is
  // written, so that the stream is not left with half a definition.
  CheckCountedName(FTableSchemaName, 1, Codes.SchemaCount[0]);
  CheckCountedName(FTableName, 1, Codes.TableCount[0]);
  CheckCountedName(FColumnName, 1, Codes.ColumnCount[0]);
  TKDRMetaObjectDef::SaveToStream(Stream);
  WriteInt32(Stream, FTableSchemaObjectID, Codes.SchemaObjectID[0]);
  WriteInt32(Stream, FTableObjectID, Codes.TableObjectID[0]);
  WriteInt32(Stream, FColumnObjectID, Codes.ColumnObjectID[0]);
  WriteCountedName(Stream, FTableSchemaName, 1, Codes.SchemaCount[0], Codes.SchemaName[0]);
  WriteCountedName(Stream, FTableName, 1, Codes.TableCount[0], Codes.TableName[0]);
  WriteCountedName(Stream, FColumnName, 1, Codes.ColumnCount[0], Codes.ColumnName[0]);
}

// --- TKDRConstraintDefNotNull ------------------------------------------------

namespace {
// Pairs are matched to the members of TStreamCodes by position, the write code first and the read
// code second. A stream that ends before the table object id, for example, gives 10250 from the
// second pair.
constexpr TKDRColumnConstraintDef::TStreamCodes NotNullCodes = {
    {10240, 10249}, {10241, 10250}, {10242, 10251}, {10243, 10252}, {10244, 10253},
    {10245, 10254}, {10246, 10255}, {10247, 10256}, {10248, 10257}};
}  // namespace

TKDRConstraintDefNotNull::TKDRConstraintDefNotNull() : TKDRColumnConstraintDef(ctNotNull) {}

void TKDRConstraintDefNotNull::Assign(const TKDRMetaObjectDef& Source) {
  // The cast refuses a CHECK definition, although the part copied is common to both classes.
  AssignColumnPart(CastDef<TKDRConstraintDefNotNull>(Source));
}

void TKDRConstraintDefNotNull::LoadFromStream(plat::TStream& Stream) { LoadColumnPart(Stream, NotNullCodes); }
void TKDRConstraintDefNotNull::SaveToStream(plat::TStream& Stream) const { SaveColumnPart(Stream, NotNullCodes); }

// --- TKDRConstraintDefCheck --------------------------------------------------

namespace {
// The write codes do not rise from pair to pair here: the ids have 10227 to 10229 and the names
// 10221 to 10226. Sorting them would attach codes to the wrong items.
constexpr TKDRColumnConstraintDef::TStreamCodes CheckCodes = {
    {10227, 10230}, {10228, 10231}, {10229, 10232}, {10221, 10233}, {10222, 10234},
    {10223, 10235}, {10224, 10236}, {10225, 10237}, {10226, 10238}};
}  // namespace

// Both bounds exist from the start with an unknown type, so loading, copying and saving need no
// null test.
TKDRConstraintDefCheck::TKDRConstraintDefCheck()
    : TKDRColumnConstraintDef(ctCheck),
      FMinValue(std::make_unique<TKDRVariant>(bftUnknown)),
      FMaxValue(std::make_unique<TKDRVariant>(bftUnknown)) {}
TKDRConstraintDefCheck::~TKDRConstraintDefCheck() = default;

void TKDRConstraintDefCheck::Assign(const TKDRMetaObjectDef& Source) {
  const auto& source = CastDef<TKDRConstraintDefCheck>(Source);
  AssignColumnPart(source);
  // Self-assignment stops here so that neither variant is assigned to itself; otherwise the bounds
  // are copied into the variants this object owns.
  if (&source == this) return;
  FMinValue->Assign(*source.FMinValue, true);
  FMaxValue->Assign(*source.FMaxValue, true);
}

void TKDRConstraintDefCheck::LoadFromStream(plat::TStream& Stream) {
  // The bounds have no label in the stream; the lower one simply comes first. Their lengths
  // differ: a lower bound of integer 0 takes 10 bytes and an unset upper one 2.
  LoadColumnPart(Stream, CheckCodes);
  FMinValue->LoadFromStream(Stream);
  FMaxValue->LoadFromStream(Stream);
}

void TKDRConstraintDefCheck::SaveToStream(plat::TStream& Stream) const {
  SaveColumnPart(Stream, CheckCodes);
  FMinValue->SaveToStream(Stream);
  FMaxValue->SaveToStream(Stream);
}

// --- TKDRConstraintDefUnique -------------------------------------------------

// The smallest stored constraint column: id, count, length byte.
static constexpr int64_t MinStoredConstraintColumnSize = 4 + 4 + 1;

TKDRConstraintDefUnique::TKDRConstraintDefUnique() : TKDRConstraintDef(ctUnique) {}
// Lets a derived class reuse the whole layout under another type.
TKDRConstraintDefUnique::TKDRConstraintDefUnique(TKDRConstraintType ConstraintType)
    : TKDRConstraintDef(ConstraintType) {}

void TKDRConstraintDefUnique::Assign(const TKDRMetaObjectDef& Source) {
  const auto& source = CastDef<TKDRConstraintDefUnique>(Source);
  // The source may also be a primary key, whose type is then copied by this call.
  TKDRConstraintDef::Assign(source);
  Columns = source.Columns;
  FTableSchemaName = source.FTableSchemaName;
  FTableName = source.FTableName;
  FIndexName = source.FIndexName;
  FTableSchemaObjectID = source.FTableSchemaObjectID;
  FTableObjectID = source.FTableObjectID;
  FIndexObjectID = source.FIndexObjectID;
}

void TKDRConstraintDefUnique::LoadFromStream(plat::TStream& Stream) {
  TKDRMetaObjectDef::LoadFromStream(Stream);
  FTableSchemaObjectID = ReadInt32(Stream, 30303);
  FTableObjectID = ReadInt32(Stream, 30304);
  FIndexObjectID = ReadInt32(Stream, 30317);
  // Unlike in column constraints, the name counts are four bytes wide: an empty name is a count of
  // 1 and a zero length byte, 5 bytes in all.
  FTableSchemaName = ReadCountedName(Stream, 4, 30305, 30306);
  FTableName = ReadCountedName(Stream, 4, 30307, 30308);
  FIndexName = ReadCountedName(Stream, 4, 30321, 30322);
  // The count is refused unless the columns could still fit, taking 9 bytes for one with an empty
  // name: with 20 bytes left, at most 2 are accepted. This keeps a damaged count away from the
  // allocation below.
  const int32_t count = ReadInt32(Stream, 30309);
  if (count < 0 || count > RemainingBytes(Stream) / MinStoredConstraintColumnSize)
    throw EKDRException(30309, "Damaged constraint definition: invalid column count %d", {count});
  Columns.assign(static_cast<size_t>(count), TKDRConstraintColumn{});
  for (auto& column : Columns) {
    column.ColumnObjectID = ReadInt32(Stream, 30310);
    column.ColumnName = ReadCountedName(Stream, 4, 30311, 30312);
  }
}

void TKDRConstraintDefUnique::SaveToStream(plat::TStream& Stream) const {
  // The names are short strings, but they are open to direct assignment: refuse
  // one that cannot be stored before any byte of the definition is written.
  CheckCountedName(FTableSchemaName, 4, 30315);
  CheckCountedName(FTableName, 4, 30317);
  CheckCountedName(FIndexName, 4, 30323);
  // Column names are checked here and not first in the writing loop, because a failure there would
  // come after the head of the definition had been written.
  for (const auto& column : Columns) CheckCountedName(column.ColumnName, 4, 30321);
  TKDRMetaObjectDef::SaveToStream(Stream);
  WriteInt32(Stream, FTableSchemaObjectID, 30313);
  WriteInt32(Stream, FTableObjectID, 30314);
  WriteInt32(Stream, FIndexObjectID, 30318);
  WriteCountedName(Stream, FTableSchemaName, 4, 30315, 30316);
  WriteCountedName(Stream, FTableName, 4, 30317, 30318);
  WriteCountedName(Stream, FIndexName, 4, 30323, 30324);
  // The loader needs this count to know where the definition ends. A column named Idx then takes
  // 12 bytes: the id, a four-byte count of 4, the length 3 and three characters.
  WriteInt32(Stream, static_cast<int32_t>(Columns.size()), 30319);
  for (const auto& column : Columns) {
    WriteInt32(Stream, column.ColumnObjectID, 30320);
    WriteCountedName(Stream, column.ColumnName, 4, 30321, 30322);
  }
}

// The constraint list stores this type ahead of the definition and goes by it to create the right
// class on loading.
TKDRConstraintDefPrimary::TKDRConstraintDefPrimary() : TKDRConstraintDefUnique(ctPK) {}

}  // namespace kdr
