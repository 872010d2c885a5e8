// PdfObjects: the objects of a PDF file (ISO 32000) as plain data, a reader
// of a whole file into them and a writer of them back into a file.
//
// A file as this code reads and writes it:
//   "%PDF-" version, then a comment line of four bytes above 127;
//   indirect objects "N G obj" value ["stream" EOL bytes EOL "endstream"] "endobj";
//   the cross-reference table "xref", one section "0 Size", 20 bytes an
//   entry: ten digits of offset, a blank, five digits of generation, a
//   blank, "n" or "f", CR LF;
//   "trailer" dictionary, "startxref", the table's offset, "%%EOF".
//
// The reader walks the file from its start and takes every indirect object
// and the last trailer it meets, so it needs no offsets of the table. A
// stream's length is its dictionary's direct /Length when the bytes after it
// end the stream, else the bytes up to the next "endstream". Every count,
// length and nesting depth is checked; malformed input raises TPdfError.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::pdf {

class TPdfError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum class TPdfKind : uint8_t { Null, Bool, Number, String, Name, Array, Dict, Ref };

struct TPdfObject {
  TPdfKind Kind = TPdfKind::Null;
  bool Bool = false;
  // Number: its token as written; String: its bytes; Name: without "/", with #XX resolved.
  std::string Text;
  bool Hex = false;  // a string written as <...>
  int32_t Num = 0, Gen = 0;  // Ref
  std::vector<TPdfObject> Items;  // Array
  std::vector<std::pair<std::string, TPdfObject>> Entries;  // Dict, in their order

  static TPdfObject MakeBool(bool Value);
  static TPdfObject MakeInt(int64_t Value);
  static TPdfObject MakeReal(double Value);
  static TPdfObject MakeString(std::string Bytes, bool Hex = false);
  static TPdfObject MakeName(std::string Name);
  static TPdfObject MakeRef(int32_t Num, int32_t Gen = 0);
  static TPdfObject MakeArray(std::vector<TPdfObject> Items = {});
  static TPdfObject MakeDict();

  bool IsName(std::string_view N) const { return Kind == TPdfKind::Name && Text == N; }
  // The integer of a Number whose token is one; nullopt else.
  std::optional<int64_t> AsInt() const;
  // A dictionary's entry; nullptr when absent or not a dictionary.
  const TPdfObject* Get(std::string_view Key) const;
  TPdfObject* Get(std::string_view Key);
  // Sets (replacing) or appends a dictionary's entry.
  void Set(std::string_view Key, TPdfObject Value);
  void Remove(std::string_view Key);
};

struct TPdfIndirect {
  TPdfObject Value;
  bool HasStream = false;
  std::string Stream;  // the bytes between "stream" EOL and EOL "endstream", as stored
};

// Text as a PDF text string: UTF-16BE with its byte order mark, or the
// bytes themselves when all are printable ASCII.
std::string PdfTextString(std::string_view Utf8);
// A PDF text string back to UTF-8 (UTF-16BE with its mark, else taken as Latin-1).
std::string PdfTextToUtf8(std::string_view Bytes);

class TPdfFile {
public:
  std::string Version = "1.7";
  std::map<int32_t, TPdfIndirect> Objects;
  TPdfObject Trailer = TPdfObject::MakeDict();

  // Value itself, or for a reference the object it names (nullptr when
  // the file has none), following at most a few references.
  const TPdfObject* Resolve(const TPdfObject& Value) const;
  const TPdfObject* Resolve(const TPdfObject* Value) const { return Value ? Resolve(*Value) : nullptr; }
  TPdfIndirect* Find(int32_t Num);
  const TPdfIndirect* Find(int32_t Num) const;
  // A number no object has yet.
  int32_t NextNumber() const;
  int32_t Add(TPdfObject Value);
  // The object numbers of the pages in their order, from the trailer's
  // Root through the page tree; raises when the tree is broken or loops.
  std::vector<int32_t> PageNumbers() const;
  // The catalog (Root) and the information dictionary (Info); nullptr when
  // the file has none.
  TPdfObject* Catalog();
  const TPdfObject* Catalog() const;
  TPdfObject* Info();
};

// Reads a whole file.
TPdfFile ParsePdf(std::string_view Bytes);

// Turns the plain bytes of a string or stream of object Num into the stored ones.
using TPdfEncrypt = std::function<std::string(int32_t Num, int32_t Gen, std::string_view Plain)>;

// Writes File. With Encrypt every string and stream is passed through it,
// except those of object SkipNum (the encryption dictionary) and of the
// trailer. Each stream's /Length is set to the bytes stored.
std::string WritePdf(const TPdfFile& File, const TPdfEncrypt& Encrypt = {}, int32_t SkipNum = 0);

// One value in the file's syntax (strings and streams as they stand).
std::string WriteObject(const TPdfObject& Value);

}  // namespace plat::pdf
