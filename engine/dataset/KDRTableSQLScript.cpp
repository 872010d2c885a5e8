// TKDRTable::ExportToSQL: one table as a script of the engine's SQL dialect.
// The structure section is a DROP TABLE and a CREATE TABLE with every column
// and index of the advanced definitions; the data section an INSERT for
// every record. Lines end in "\r\n"; the script ends with one more.
//
//   DROP TABLE <table>;
//   CREATE TABLE <table> (
//     <column> <type>[(<size>)][ BLOBBlockSize n BLOBCompressionAlgorithm w
//       BLOBCompressionMode n][ DEFAULT v][ NOT NULL][ MINVALUE v][ MAXVALUE v],
//     ... ,
//     [PRIMARY KEY | UNIQUE INDEX | INDEX][ <name>] (<field>[ DESC][ NOCASE], ...)
//   );
//   INSERT INTO <table> [(<column>, ...) ]values (<value>, ...);
//
// Text literals double their quotes; floats are written in the shortest
// form that reads back to the same double; BLOBs, memos other than MEMO,
// and bytes go in base64 through MimeToBin('...'), so that no byte is lost.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/codecs/KDRDecUtil.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRExpressionServices.h"
#include "engine/foundation/KDRTypes.h"
#include "platform/AnsiText.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/NumText.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace kdr {

namespace {

using plat::TField;

// Where the script goes. What names the field, table or index a piece of
// text belongs to, for the error of a piece that cannot be written.
class TScriptSink {
public:
  virtual ~TScriptSink() = default;
  virtual void Put(std::string_view Text, const std::string& What) = 0;
};

// The script as UTF-8 text.
class TTextSink : public TScriptSink {
public:
  explicit TTextSink(std::string& Text) : FText(Text) {}
  void Put(std::string_view Text, const std::string&) override { FText += Text; }

private:
  std::string& FText;  // not owned
};

// The script as ANSI bytes, each piece handed to a writer. A character the
// code page has no byte for stops the script with 20067 instead of turning
// into "?".
class TAnsiSink : public TScriptSink {
public:
  void Put(std::string_view Text, const std::string& What) override {
    bool ascii = true;
    for (char c : Text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      WriteBytes(Text);
      return;
    }
    std::string bytes;
    for (char16_t c : plat::Utf8ToWide(Text)) {
      plat::AnsiChar a;
      if (!plat::TryWideToAnsiChar(c, a))
        throw EKDRException(20067, "Cannot write %s as ANSI text: it holds a character that the code page has not",
                            {What});
      bytes.push_back(static_cast<char>(plat::AnsiByte(a)));
    }
    WriteBytes(bytes);
  }

protected:
  virtual void WriteBytes(std::string_view Bytes) = 0;
};

class TStreamSink : public TAnsiSink {
public:
  explicit TStreamSink(plat::TStream& Stream) : FStream(Stream) {}

protected:
  void WriteBytes(std::string_view Bytes) override {
    const int32_t count = static_cast<int32_t>(Bytes.size());
    if (count > 0 && FStream.Write(Bytes.data(), count) != count)
      throw EKDRException(20072, "Cannot write the SQL script: the stream took fewer bytes than given");
  }

private:
  plat::TStream& FStream;  // not owned
};

class TFileSink : public TAnsiSink {
public:
  explicit TFileSink(plat::File& File) : FFile(File) {}

protected:
  void WriteBytes(std::string_view Bytes) override {
    if (!Bytes.empty() && FFile.Write(Bytes.data(), Bytes.size()) != static_cast<int64_t>(Bytes.size()))
      throw EKDRException(20072, "Cannot write the SQL script file '%s'", {FFile.GetFileName()});
  }

private:
  plat::File& FFile;  // not owned
};

using plat::QuotedStr;

// A table, column or index name: quoted when it holds a blank or a "-" or is
// a reserved word.
std::string SQLName(const std::string& Name) {
  if (Name.find_first_of(" -") != std::string::npos || KDRIsSQLReservedWord(Name)) return QuotedStr(Name);
  return Name;
}

bool IsStringLike(TKDRAdvancedFieldType T) {
  return T == aftChar || T == aftString || T == aftWideChar || T == aftWideString || T == aftGuid;
}
bool IsSized(TKDRAdvancedFieldType T) {
  return T == aftChar || T == aftString || T == aftWideChar || T == aftWideString || T == aftBytes ||
         T == aftVarBytes;
}
bool IsBlob(TKDRAdvancedFieldType T) {
  return T == aftBlob || T == aftGraphic || T == aftMemo || T == aftFormattedMemo || T == aftWideMemo;
}
bool IsFloat(TKDRAdvancedFieldType T) { return T == aftSingle || T == aftDouble || T == aftExtended; }

std::string TypeWord(TKDRAdvancedFieldType T) {
  if (T == aftString) return "VARCHAR";
  return GetAdvancedFieldTypeName(T);
}

std::string CompressionWord(TCompressionAlgorithm Algorithm) {
  static constexpr const char* Words[] = {"NONE", "ZLIB", "BZIP", "PPM"};
  const auto i = static_cast<size_t>(Algorithm);
  return i < 4 ? Words[i] : "NONE";
}

// The shortest text that reads back to the same double; the fixed locale
// writes "." and the special values keep their general text.
std::string FloatText(double Value) {
  if (!std::isfinite(Value)) return plat::FloatToStr(Value, '.');
  char buffer[32];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, Value);
  return std::string(buffer, r.ptr);
}

// A DEFAULT, MINVALUE or MAXVALUE: quoted for the string-like types.
std::string BoundText(const TKDRVariant& Value, TKDRAdvancedFieldType T) {
  if (IsStringLike(T)) return QuotedStr(plat::WideToUtf8(Value.GetAsWideString()));
  return plat::AnsiToUtf8(Value.GetAsAnsiString());
}

std::string DateText(const plat::TDecodedDateTime& D) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "'%.4d-%.2d-%.2d'", D.Year, D.Month, D.Day);
  return buffer;
}
std::string TimeText(const plat::TDecodedDateTime& D) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "ToDate('%.2d:%.2d:%.2d','HH24:NN:SS')", D.Hour, D.Min, D.Sec);
  return buffer;
}
std::string DateTimeText(const plat::TDecodedDateTime& D) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "'%.4d-%.2d-%.2d %.2d:%.2d:%.2d'", D.Year, D.Month, D.Day, D.Hour, D.Min,
                D.Sec);
  return buffer;
}

class TSQLScriptWriter {
public:
  TSQLScriptWriter(TKDRTable& Table, const TKDRExportToSqlOptions& Options, TScriptSink& Sink)
      : FTable(Table), FOptions(Options), FSink(Sink), FTableWhat("table '" + Table.GetTableName() + "'") {}

  void Write() {
    if (FOptions.GetStructure()) WriteStructure();
    if (FOptions.GetData()) WriteData();
    Put("\r\n");
  }

private:
  void Put(std::string_view Text) { FSink.Put(Text, FTableWhat); }
  void PutFor(std::string_view Text, const std::string& What) { FSink.Put(Text, What); }
  static std::string FieldWhat(const std::string& Name) { return "field '" + Name + "'"; }

  void WriteStructure() {
    const std::string table = SQLName(FTable.GetTableName());
    if (FOptions.GetAddDropTable()) {
      Put("DROP TABLE ");
      Put(table);
      Put(";\r\n");
    }
    Put("CREATE TABLE ");
    Put(table);
    Put(" (\r\n");
    const TKDRAdvFieldDefs& fields = FTable.GetAdvFieldDefs();
    for (int32_t i = 0; i < fields.GetCount(); ++i) {
      if (i > 0) Put(",\r\n");
      WriteColumn(*fields.GetDef(i));
    }
    const TKDRAdvIndexDefs& indexes = FTable.GetAdvIndexDefs();
    for (int32_t i = 0; i < indexes.GetCount(); ++i) {
      Put(", \r\n");
      WriteIndex(*indexes.GetDef(i));
    }
    Put("\r\n);\r\n");
  }

  void WriteColumn(const TKDRAdvFieldDef& Def) {
    const TKDRAdvancedFieldType type = Def.GetDataType();
    std::string line = "  " + SQLName(Def.GetName()) + " " + TypeWord(type);
    if (IsSized(type)) line += "(" + std::to_string(Def.GetSize()) + ")";
    if (FOptions.GetBlobSettings() && IsBlob(type)) {
      line += " BLOBBlockSize " + std::to_string(Def.GetBLOBBlockSize());
      line += " BLOBCompressionAlgorithm " + CompressionWord(Def.GetBLOBCompressionAlgorithm());
      line += " BLOBCompressionMode " + std::to_string(Def.GetBLOBCompressionMode());
    }
    if (!Def.GetDefaultValue()->GetIsNull()) line += " DEFAULT " + BoundText(*Def.GetDefaultValue(), type);
    if (Def.GetRequired()) line += " NOT NULL";
    if (!Def.GetMinValue()->GetIsNull()) line += " MINVALUE " + BoundText(*Def.GetMinValue(), type);
    if (!Def.GetMaxValue()->GetIsNull()) line += " MAXVALUE " + BoundText(*Def.GetMaxValue(), type);
    PutFor(line, FieldWhat(Def.GetName()));
  }

  void WriteIndex(const TKDRAdvIndexDef& Def) {
    const plat::TIndexOptions options = Def.GetOptions();
    std::string line;
    if (plat::HasOption(options, plat::TIndexOption::ixPrimary)) line = "  PRIMARY KEY";
    else if (plat::HasOption(options, plat::TIndexOption::ixUnique)) line = "  UNIQUE INDEX";
    else line = "  INDEX";
    if (!Def.GetName().empty()) line += " " + SQLName(Def.GetName());
    line += " (";
    bool first = true;
    for (const std::string& field : plat::SplitFieldNames(Def.GetFields())) {
      if (!first) line += ", ";
      first = false;
      // A field of the index is named as its column is, so that a name
      // with a blank or a reserved word reads back.
      line += SQLName(field);
      if (plat::NameInList(field, Def.GetDescFields())) line += " DESC";
      if (plat::NameInList(field, Def.GetCaseInsFields())) line += " NOCASE";
    }
    line += ")";
    PutFor(line, "index '" + Def.GetName() + "'");
  }

  void WriteData() {
    const TKDRAdvFieldDefs& defs = FTable.GetAdvFieldDefs();
    std::vector<TField*> fields;
    std::string head = "INSERT INTO " + SQLName(FTable.GetTableName()) + " ";
    if (FOptions.GetFieldNamesInInserts()) {
      head += "(";
      for (int32_t i = 0; i < defs.GetCount(); ++i) head += (i > 0 ? ", " : "") + SQLName(defs.GetDef(i)->GetName());
      head += ") values (";
    } else {
      head += "values (";
    }
    for (int32_t i = 0; i < defs.GetCount(); ++i) fields.push_back(FTable.FieldByName(defs.GetDef(i)->GetName()));
    for (FTable.First(); !FTable.GetEOF(); FTable.Next()) {
      Put(head);
      for (int32_t i = 0; i < defs.GetCount(); ++i) {
        if (i > 0) Put(", ");
        WriteValue(*fields[static_cast<size_t>(i)], defs.GetDef(i)->GetDataType());
      }
      Put(");\r\n");
    }
  }

  void WriteValue(TField& Field, TKDRAdvancedFieldType T) {
    const std::string what = FieldWhat(Field.GetFieldName());
    if (Field.IsNull()) {
      Put("NULL");
      return;
    }
    if (IsStringLike(T) || T == aftMemo) {
      PutFor(QuotedStr(Field.GetAsString()), what);
    } else if (IsFloat(T)) {
      Put(FloatText(Field.GetAsFloat()));
    } else if (T == aftCurrency) {
      Put(plat::CurrToStr(Field.GetAsCurrency()));
    } else if (IsNumericAdvancedFieldType(T)) {
      Put(Field.GetAsString());
    } else if (T == aftDate) {
      Put(DateText(plat::DecodeDateTime(Field.GetAsDateTime())));
    } else if (T == aftTime) {
      Put(TimeText(plat::DecodeDateTime(Field.GetAsDateTime())));
    } else if (T == aftDateTime || T == aftTimeStamp) {
      Put(DateTimeText(plat::DecodeDateTime(Field.GetAsDateTime())));
    } else if (T == aftBoolean) {
      Put(Field.GetAsBoolean() ? "True" : "False");
    } else if (T == aftBytes || T == aftVarBytes) {
      const plat::TBytes bytes = Field.GetAsBytes();
      Put("MimeToBin('");
      Put(TStringFormat_MIME64::Class()->StrTo(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<int32_t>(bytes.size())));
      Put("')");
    } else if (IsBlob(T)) {
      WriteBlob(Field);
    } else {
      PutFor(QuotedStr(Field.GetAsString()), what);
    }
  }

  // The BLOB's bytes in base64, a block at a time; blocks of a multiple of
  // three bytes encode without padding, so their texts join into one.
  void WriteBlob(TField& Field) {
    std::unique_ptr<plat::TStream> in = FTable.CreateBlobStream(&Field, plat::TBlobStreamMode::bmRead);
    Put("MimeToBin('");
    if (in) {
      in->SetPosition(0);
      constexpr int32_t Block = 3 * 16 * 1024;
      std::vector<char> buffer(Block);
      for (;;) {
        int32_t filled = 0;
        while (filled < Block) {
          const int32_t n = in->Read(buffer.data() + filled, Block - filled);
          if (n <= 0) break;
          filled += n;
        }
        if (filled == 0) break;
        Put(TStringFormat_MIME64::Class()->StrTo(buffer.data(), filled));
        if (filled < Block) break;
      }
    }
    Put("')");
  }

  TKDRTable& FTable;                        // not owned: the open table
  const TKDRExportToSqlOptions& FOptions;   // not owned
  TScriptSink& FSink;                       // not owned
  std::string FTableWhat;
};

// Opens the table, writes the script and closes the table again, also on failure.
void WriteScript(TKDRTable& Table, TScriptSink& Sink) {
  Table.Open();
  try {
    TSQLScriptWriter(Table, Table.GetExportToSqlOptions(), Sink).Write();
  } catch (...) {
    Table.Close();
    throw;
  }
  Table.Close();
}

}  // namespace

void TKDRTable::ExportToSQL(plat::TStream& Stream) {
  CheckInactive();
  TStreamSink sink(Stream);
  WriteScript(*this, sink);
}

void TKDRTable::ExportToSQL(const std::string& FileName) {
  CheckInactive();
  plat::File file;
  if (!file.Open(FileName, plat::FileAccess::Write, plat::FileShare::Read, plat::FileCreation::CreateAlways))
    throw EKDRException(20073, "Cannot create the SQL script file '%s'", {FileName});
  TFileSink sink(file);
  WriteScript(*this, sink);
  if (!file.Close()) throw EKDRException(20072, "Cannot write the SQL script file '%s'", {FileName});
}

std::string TKDRTable::ExportToSQL() {
  CheckInactive();
  std::string text;
  TTextSink sink(text);
  WriteScript(*this, sink);
  return text;
}

}  // namespace kdr
