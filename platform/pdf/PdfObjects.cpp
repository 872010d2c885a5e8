// PdfObjects: reading and writing the objects of a PDF file.
#include "platform/pdf/PdfObjects.h"

#include "platform/WideText.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace plat::pdf {
namespace {

// Nesting of arrays and dictionaries beyond this is refused.
constexpr int kMaxDepth = 64;
// Object numbers beyond this are refused (the table would be huge).
constexpr int64_t kMaxObjectNumber = 1'000'000;

bool IsWhite(char C) { return C == ' ' || C == '\n' || C == '\r' || C == '\t' || C == '\f' || C == '\0'; }
bool IsDelimiter(char C) {
  return C == '(' || C == ')' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{' || C == '}' || C == '/' ||
         C == '%';
}
// What is neither white space nor a delimiter can stand in a token, so "/Kids[" ends the name at
// the bracket with no blank between.
bool IsRegular(char C) { return !IsWhite(C) && !IsDelimiter(C); }
// Gives -1 for anything but a hex digit; callers test the sign.
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}
// An optional sign, then digits with at most one point, and at least one digit. "-.5" and "4."
// pass; "+", "." and "1e5" do not.
bool IsNumberToken(std::string_view T) {
  if (T.empty()) return false;
  size_t i = (T[0] == '+' || T[0] == '-') ? 1 : 0;
  bool digit = false, dot = false;
  for (; i < T.size(); ++i) {
    if (T[i] >= '0' && T[i] <= '9') {
      digit = true;
    } else if (T[i] == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  return digit;
}

// A cursor over bytes it does not own: the buffer has to outlive the lexer and the words it
// returns, which are views into it. Reading moves forward, except where RefOrValue steps back or
// SetPos jumps.
class TLexer {
public:
  explicit TLexer(std::string_view Bytes) : FBytes(Bytes) {}

  size_t Pos() const { return FPos; }
  void SetPos(size_t Pos) { FPos = Pos; }
  bool AtEnd() {
    SkipWhite();
    return FPos >= FBytes.size();
  }
  std::string_view Bytes() const { return FBytes; }

  // A comment is skipped up to its line end, which the next round takes as white space. This is
  // also how the binary marker line and "%%EOF" are passed over.
  void SkipWhite() {
    while (FPos < FBytes.size()) {
      if (IsWhite(FBytes[FPos])) {
        ++FPos;
      } else if (FBytes[FPos] == '%') {
        while (FPos < FBytes.size() && FBytes[FPos] != '\n' && FBytes[FPos] != '\r') ++FPos;
      } else {
        break;
      }
    }
  }

  // The next regular token (a keyword or a number) without moving; empty at
  // a delimiter or the end.
  std::string_view PeekWord() {
    // White space and comments before the token are passed for good; only the token itself stays
    // unread.
    SkipWhite();
    size_t end = FPos;
    while (end < FBytes.size() && IsRegular(FBytes[end])) ++end;
    return FBytes.substr(FPos, end - FPos);
  }
  // At a delimiter or the end this returns an empty word and consumes no token, so a loop over
  // words has to stop on an empty one.
  std::string_view Word() {
    std::string_view w = PeekWord();
    FPos += w.size();
    return w;
  }

  // Chooses the kind of value by its first character. Arrays and dictionaries read their contents
  // one level deeper and the depth is checked on each entry, so nested input cannot exhaust the
  // stack.
  TPdfObject Value(int Depth) {
    if (Depth > kMaxDepth) throw TPdfError("PDF objects nested too deeply");
    SkipWhite();
    if (FPos >= FBytes.size()) throw TPdfError("PDF value missing at the end of the file");
    const char c = FBytes[FPos];
    if (c == '/') return NameValue();
    if (c == '(') return LiteralString();
    if (c == '<') {
      // "<<" opens a dictionary and a single "<" a hex string, so the second character decides.
      if (FPos + 1 < FBytes.size() && FBytes[FPos + 1] == '<') return DictValue(Depth);
      return HexString();
    }
    if (c == '[') {
      ++FPos;
      TPdfObject a = TPdfObject::MakeArray();
      for (;;) {
        SkipWhite();
        if (FPos >= FBytes.size()) throw TPdfError("PDF array not closed");
        if (FBytes[FPos] == ']') {
          ++FPos;
          return a;
        }
        // Items go through RefOrValue because a reference looks like two numbers at first: "[1 0 R
        // 5]" is a reference and a number, two items.
        a.Items.push_back(RefOrValue(Depth + 1));
      }
    }
    std::string_view w = Word();
    if (w.empty()) throw TPdfError("PDF value expected");
    if (w == "null") return {};
    if (w == "true" || w == "false") return TPdfObject::MakeBool(w == "true");
    if (!IsNumberToken(w)) throw TPdfError("PDF value expected");
    TPdfObject n;
    n.Kind = TPdfKind::Number;
    // The token is kept as written, so a number such as 0.50 goes back into a file unchanged.
    n.Text = std::string(w);
    return n;
  }

  // A value, or "N G R" as a reference.
  TPdfObject RefOrValue(int Depth) {
    TPdfObject v = Value(Depth);
    if (v.Kind != TPdfKind::Number || !v.AsInt()) return v;
    // The place after the first number, to return to when no reference follows. In "[7 8 9]" the 8
    // is tried as a generation, 9 is not "R", and reading resumes before the 8.
    const size_t back = FPos;
    std::string_view gen = Word();
    if (IsNumberToken(gen) && gen.find('.') == std::string_view::npos && PeekWord() == "R") {
      Word();
      const int64_t num = *v.AsInt();
      const int64_t g = std::strtoll(std::string(gen).c_str(), nullptr, 10);
      // The range is checked before the casts to 32 bits. strtoll stops at its largest value on
      // overflow, so an overlong generation is refused here too.
      if (num < 0 || num > kMaxObjectNumber || g < 0 || g > 65535) throw TPdfError("PDF reference out of range");
      return TPdfObject::MakeRef(static_cast<int32_t>(num), static_cast<int32_t>(g));
    }
    FPos = back;
    return v;
  }

private:
  TPdfObject NameValue() {
    ++FPos;
    std::string name;
    while (FPos < FBytes.size() && IsRegular(FBytes[FPos])) {
      char c = FBytes[FPos++];
      // "A#20B" becomes "A B". A "#" without two hex digits after it stays as an ordinary
      // character.
      if (c == '#' && FPos + 1 < FBytes.size() && HexValue(FBytes[FPos]) >= 0 && HexValue(FBytes[FPos + 1]) >= 0) {
        c = static_cast<char>(HexValue(FBytes[FPos]) * 16 + HexValue(FBytes[FPos + 1]));
        FPos += 2;
      }
      name += c;
    }
    return TPdfObject::MakeName(std::move(name));
  }

  TPdfObject LiteralString() {
    ++FPos;
    std::string s;
    // Balanced parentheses belong to the text: "(a(b)c)" gives "a(b)c", and only the one that
    // brings the depth to 0 ends the string.
    int depth = 1;
    for (;;) {
      if (FPos >= FBytes.size()) throw TPdfError("PDF string not closed");
      char c = FBytes[FPos++];
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0) break;
      } else if (c == '\\') {
        if (FPos >= FBytes.size()) throw TPdfError("PDF string not closed");
        c = FBytes[FPos++];
        switch (c) {
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          // A backslash before a line end joins the lines: nothing is added, and CR LF counts as
          // one line end. The continue goes on with the outer loop, past the append below.
          case '\r':
            if (FPos < FBytes.size() && FBytes[FPos] == '\n') ++FPos;
            continue;
          case '\n': continue;
          default:
            if (c >= '0' && c <= '7') {
              int v = c - '0';
              // One to three octal digits make a byte: "\053" is 43, a plus sign, while "\0053" is
              // byte 5 followed by "3". Only the low eight bits are kept. Any other escaped
              // character, such as a parenthesis or a backslash, stands for itself.
              for (int i = 0; i < 2 && FPos < FBytes.size() && FBytes[FPos] >= '0' && FBytes[FPos] <= '7'; ++i)
                v = v * 8 + (FBytes[FPos++] - '0');
              c = static_cast<char>(v & 0xFF);
            }
            break;
        }
      }
      s += c;
    }
    return TPdfObject::MakeString(std::move(s));
  }

  TPdfObject HexString() {
    ++FPos;
    std::string s;
    // The first digit of a pair waits here; -1 means none is waiting.
    int high = -1;
    for (;;) {
      if (FPos >= FBytes.size()) throw TPdfError("PDF hex string not closed");
      const char c = FBytes[FPos++];
      if (c == '>') break;
      if (IsWhite(c)) continue;
      const int v = HexValue(c);
      if (v < 0) throw TPdfError("PDF hex string holds a non-hex character");
      if (high < 0) {
        high = v;
      } else {
        s += static_cast<char>(high * 16 + v);
        high = -1;
      }
    }
    // With an odd number of digits the last one counts as followed by 0, so "<901FA>" gives the
    // bytes 90, 1F and A0.
    if (high >= 0) s += static_cast<char>(high * 16);
    return TPdfObject::MakeString(std::move(s), true);
  }

  TPdfObject DictValue(int Depth) {
    FPos += 2;
    TPdfObject d = TPdfObject::MakeDict();
    for (;;) {
      SkipWhite();
      if (FPos + 1 < FBytes.size() && FBytes[FPos] == '>' && FBytes[FPos + 1] == '>') {
        FPos += 2;
        return d;
      }
      if (FPos >= FBytes.size()) throw TPdfError("PDF dictionary not closed");
      if (FBytes[FPos] != '/') throw TPdfError("PDF dictionary key is not a name");
      TPdfObject key = NameValue();
      // Set replaces an entry that exists, so of a repeated key the last value is kept, in the
      // place of the first.
      d.Set(key.Text, RefOrValue(Depth + 1));
    }
  }

  std::string_view FBytes;
  size_t FPos = 0;
};

// The stream's bytes starting at Start (after "stream" and its EOL): by
// Length when the stream ends there, else up to the next "endstream".
size_t StreamEnd(std::string_view Bytes, size_t Start, std::optional<int64_t> Length, size_t& Resume) {
  // The length is compared with the bytes left rather than added to Start, so a huge value cannot
  // overflow. Start must not lie past the end of Bytes.
  if (Length && *Length >= 0 && static_cast<uint64_t>(*Length) <= Bytes.size() - Start) {
    size_t p = Start + static_cast<size_t>(*Length);
    // The stated length counts only when nothing but white space stands between it and
    // "endstream". The end returned is still exactly at that length; Resume lies past the keyword.
    size_t q = p;
    while (q < Bytes.size() && IsWhite(Bytes[q])) ++q;
    if (Bytes.substr(q, 9) == "endstream") {
      Resume = q + 9;
      return p;
    }
  }
  const size_t found = Bytes.find("endstream", Start);
  if (found == std::string_view::npos) throw TPdfError("PDF stream not ended");
  Resume = found + 9;
  size_t end = found;
  // Takes off the one line end that belongs to the keyword: LF first, then a CR before it. "A",
  // CR, LF gives "A", and the end never falls below Start.
  if (end > Start && Bytes[end - 1] == '\n') --end;
  if (end > Start && Bytes[end - 1] == '\r') --end;
  return end;
}

// The counterpart of NameValue: "A B" is written "/A#20B". A "#" is escaped as well, or it could
// be read back as the start of an escape.
void WriteName(std::string& Out, std::string_view Name) {
  Out += '/';
  for (unsigned char c : Name) {
    if (c < 0x21 || c > 0x7E || c == '#' || IsDelimiter(static_cast<char>(c))) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "#%02X", c);
      Out += buf;
    } else {
      Out += static_cast<char>(c);
    }
  }
}

void WriteString(std::string& Out, std::string_view Bytes, bool Hex) {
  // One byte outside printable ASCII puts the whole string in hex, so the literal form below never
  // has to deal with line ends or control characters.
  bool printable = !Hex;
  for (unsigned char c : Bytes)
    if (c < 0x20 || c > 0x7E) printable = false;
  if (!printable) {
    static const char* kDigits = "0123456789ABCDEF";
    Out += '<';
    for (unsigned char c : Bytes) {
      Out += kDigits[c >> 4];
      Out += kDigits[c & 15];
    }
    Out += '>';
    return;
  }
  Out += '(';
  for (char c : Bytes) {
    if (c == '(' || c == ')' || c == '\\') Out += '\\';
    Out += c;
  }
  Out += ')';
}

// Writes a value and all it contains. Crypt reaches only the strings, at any depth; keys, names,
// numbers and references stay readable, so the structure can be parsed before anything is
// decrypted.
void Write(std::string& Out, const TPdfObject& V, const std::function<std::string(std::string_view)>* Crypt) {
  switch (V.Kind) {
    case TPdfKind::Null: Out += "null"; break;
    case TPdfKind::Bool: Out += V.Bool ? "true" : "false"; break;
    case TPdfKind::Number: Out += V.Text; break;
    case TPdfKind::String:
      // Encrypted text can be any bytes, so it goes out in hex whatever form the string had
      // before.
      if (Crypt)
        WriteString(Out, (*Crypt)(V.Text), true);
      else
        WriteString(Out, V.Text, V.Hex);
      break;
    case TPdfKind::Name: WriteName(Out, V.Text); break;
    case TPdfKind::Ref: Out += std::to_string(V.Num) + " " + std::to_string(V.Gen) + " R"; break;
    case TPdfKind::Array:
      Out += '[';
      for (size_t i = 0; i < V.Items.size(); ++i) {
        // Without the blank, neighbouring numbers would run together: 1 and 2 would read back as
        // 12.
        if (i) Out += ' ';
        Write(Out, V.Items[i], Crypt);
      }
      Out += ']';
      break;
    case TPdfKind::Dict:
      Out += "<<";
      for (const auto& [key, value] : V.Entries) {
        WriteName(Out, key);
        Out += ' ';
        Write(Out, value, Crypt);
        Out += '\n';
      }
      Out += ">>";
      break;
  }
}

}  // namespace

TPdfObject TPdfObject::MakeBool(bool Value) {
  TPdfObject o;
  o.Kind = TPdfKind::Bool;
  o.Bool = Value;
  return o;
}
TPdfObject TPdfObject::MakeInt(int64_t Value) {
  TPdfObject o;
  o.Kind = TPdfKind::Number;
  o.Text = std::to_string(Value);
  return o;
}
TPdfObject TPdfObject::MakeReal(double Value) {
  TPdfObject o;
  o.Kind = TPdfKind::Number;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", Value);
  o.Text = buf;
  return o;
}
TPdfObject TPdfObject::MakeString(std::string Bytes, bool Hex) {
  TPdfObject o;
  o.Kind = TPdfKind::String;
  o.Text = std::move(Bytes);
  o.Hex = Hex;
  return o;
}
TPdfObject TPdfObject::MakeName(std::string Name) {
  TPdfObject o;
  o.Kind = TPdfKind::Name;
  o.Text = std::move(Name);
  return o;
}
TPdfObject TPdfObject::MakeRef(int32_t Num, int32_t Gen) {
  TPdfObject o;
  o.Kind = TPdfKind::Ref;
  o.Num = Num;
  o.Gen = Gen;
  return o;
}
TPdfObject TPdfObject::MakeArray(std::vector<TPdfObject> Items) {
  TPdfObject o;
  o.Kind = TPdfKind::Array;
  o.Items = std::move(Items);
  return o;
}
TPdfObject TPdfObject::MakeDict() {
  TPdfObject o;
  o.Kind = TPdfKind::Dict;
  return o;
}

std::optional<int64_t> TPdfObject::AsInt() const {
  // Eighteen characters at most, sign included, always fit in 64 bits, so strtoll cannot overflow.
  if (Kind != TPdfKind::Number || Text.find('.') != std::string::npos || Text.size() > 18) return std::nullopt;
  return std::strtoll(Text.c_str(), nullptr, 10);
}

// The pointer leads into Entries: a Set that appends, or a Remove, may leave it dangling.
const TPdfObject* TPdfObject::Get(std::string_view Key) const {
  if (Kind != TPdfKind::Dict) return nullptr;
  for (const auto& [k, v] : Entries)
    if (k == Key) return &v;
  return nullptr;
}
TPdfObject* TPdfObject::Get(std::string_view Key) {
  return const_cast<TPdfObject*>(static_cast<const TPdfObject*>(this)->Get(Key));
}
// The object must already be a dictionary: Kind is not changed here, and Get and Write look at
// entries only for that kind. A replaced entry keeps its place in the order.
void TPdfObject::Set(std::string_view Key, TPdfObject Value) {
  if (TPdfObject* v = Get(Key)) {
    *v = std::move(Value);
    return;
  }
  Entries.emplace_back(std::string(Key), std::move(Value));
}
void TPdfObject::Remove(std::string_view Key) {
  for (auto it = Entries.begin(); it != Entries.end(); ++it) {
    if (it->first == Key) {
      Entries.erase(it);
      // Erasing invalidates the iterator, so the loop has to end here. Set adds no duplicates, so
      // one match is enough.
      return;
    }
  }
}

std::string PdfTextString(std::string_view Utf8) {
  bool ascii = true;
  // Tabs and line ends are outside this range, so text with them takes the UTF-16 form even if it
  // is otherwise ASCII.
  for (unsigned char c : Utf8)
    if (c < 0x20 || c > 0x7E) ascii = false;
  if (ascii) return std::string(Utf8);
  std::string out = "\xFE\xFF";
  for (char16_t u : plat::Utf8ToWide(Utf8)) {
    // High byte first, as the mark announces: U+0417 becomes 04 17.
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  }
  return out;
}

std::string PdfTextToUtf8(std::string_view Bytes) {
  // The size is tested first, so short strings are not read past their end. Without the mark each
  // byte becomes the character of the same value: E9 is "é".
  if (Bytes.size() < 2 || static_cast<unsigned char>(Bytes[0]) != 0xFE || static_cast<unsigned char>(Bytes[1]) != 0xFF) {
    std::u16string latin;
    for (unsigned char c : Bytes) latin += static_cast<char16_t>(c);
    return plat::WideToUtf8(latin);
  }
  std::u16string units;
  // An odd byte at the end has no partner and is dropped.
  for (size_t i = 2; i + 1 < Bytes.size(); i += 2)
    units += static_cast<char16_t>((static_cast<unsigned char>(Bytes[i]) << 8) | static_cast<unsigned char>(Bytes[i + 1]));
  return plat::WideToUtf8(units);
}

const TPdfObject* TPdfFile::Resolve(const TPdfObject& Value) const {
  const TPdfObject* v = &Value;
  // Eight steps at most, so references that name each other end in nullptr instead of an endless
  // loop. The result points into Objects or at Value itself and lives only as long as that does.
  for (int i = 0; i < 8 && v->Kind == TPdfKind::Ref; ++i) {
    const TPdfIndirect* o = Find(v->Num);
    if (!o) return nullptr;
    v = &o->Value;
  }
  return v->Kind == TPdfKind::Ref ? nullptr : v;
}

TPdfIndirect* TPdfFile::Find(int32_t Num) {
  auto it = Objects.find(Num);
  return it == Objects.end() ? nullptr : &it->second;
}
const TPdfIndirect* TPdfFile::Find(int32_t Num) const {
  auto it = Objects.find(Num);
  return it == Objects.end() ? nullptr : &it->second;
}

// The map is sorted, so its last key is the highest. Gaps are not filled, and an empty file starts
// at 1 because number 0 heads the table's list of free entries.
int32_t TPdfFile::NextNumber() const { return Objects.empty() ? 1 : Objects.rbegin()->first + 1; }

int32_t TPdfFile::Add(TPdfObject Value) {
  const int32_t n = NextNumber();
  // Inserting into a std::map moves no other element, so pointers from Find stay valid after an
  // Add.
  Objects[n].Value = std::move(Value);
  return n;
}

const TPdfObject* TPdfFile::Catalog() const {
  const TPdfObject* root = Trailer.Get("Root");
  const TPdfObject* c = root ? Resolve(*root) : nullptr;
  return c && c->Kind == TPdfKind::Dict ? c : nullptr;
}
TPdfObject* TPdfFile::Catalog() { return const_cast<TPdfObject*>(static_cast<const TPdfFile*>(this)->Catalog()); }

TPdfObject* TPdfFile::Info() {
  const TPdfObject* info = Trailer.Get("Info");
  const TPdfObject* i = info ? Resolve(*info) : nullptr;
  return i && i->Kind == TPdfKind::Dict ? const_cast<TPdfObject*>(i) : nullptr;
}

// Walks the tree depth first, taking the kids in order, which gives the pages in reading order.
std::vector<int32_t> TPdfFile::PageNumbers() const {
  const TPdfObject* catalog = Catalog();
  if (!catalog) throw TPdfError("PDF file has no catalog");
  const TPdfObject* pages = catalog->Get("Pages");
  if (!pages || pages->Kind != TPdfKind::Ref) throw TPdfError("PDF catalog names no page tree");
  std::vector<int32_t> result;
  std::set<int32_t> seen;
  std::function<void(int32_t, int)> walk = [&](int32_t Num, int Depth) {
    // Each number may be met only once, so a page listed twice is refused just like a real loop.
    // The depth limit bounds the recursion.
    if (Depth > kMaxDepth || !seen.insert(Num).second) throw TPdfError("PDF page tree loops");
    const TPdfIndirect* node = Find(Num);
    if (!node || node->Value.Kind != TPdfKind::Dict) throw TPdfError("PDF page tree names a missing object");
    const TPdfObject* type = node->Value.Get("Type");
    // Only a node that says it is a Page is a leaf; any other one must have Kids.
    if (type && type->IsName("Page")) {
      result.push_back(Num);
      return;
    }
    // Kids may itself be a reference to an array, so it is resolved; the kids inside must be
    // references, since the result is made of their object numbers.
    const TPdfObject* kids = Resolve(node->Value.Get("Kids"));
    if (!kids || kids->Kind != TPdfKind::Array) throw TPdfError("PDF page tree node has no kids");
    for (const TPdfObject& kid : kids->Items) {
      if (kid.Kind != TPdfKind::Ref) throw TPdfError("PDF page tree kid is not a reference");
      walk(kid.Num, Depth + 1);
    }
  };
  walk(pages->Num, 0);
  return result;
}

TPdfFile ParsePdf(std::string_view Bytes) {
  if (Bytes.substr(0, 5) != "%PDF-") throw TPdfError("not a PDF file");
  TPdfFile file;
  // The version runs to the line end but no further than byte 16, so a file without line ends
  // yields a short string. "%PDF-1.7" gives "1.7".
  size_t eol = 5;
  while (eol < Bytes.size() && eol < 16 && Bytes[eol] != '\n' && Bytes[eol] != '\r') ++eol;
  file.Version = std::string(Bytes.substr(5, eol - 5));
  TLexer lex(Bytes);
  lex.SetPos(eol);
  bool trailer = false;
  // Each round takes one item of the top level: a trailer, a table, a startxref or an object.
  while (!lex.AtEnd()) {
    const size_t start = lex.Pos();
    std::string_view w = lex.PeekWord();
    if (w == "trailer") {
      lex.Word();
      TPdfObject t = lex.Value(0);
      if (t.Kind != TPdfKind::Dict) throw TPdfError("PDF trailer is not a dictionary");
      // A later trailer replaces an earlier one, so in a file with updates appended the newest
      // counts.
      file.Trailer = std::move(t);
      trailer = true;
      continue;
    }
    if (w == "xref") {
      // The table's entries are numbers and keywords; the walk passes over them.
      lex.Word();
      while (!lex.AtEnd() && lex.PeekWord() != "trailer") {
        // A delimiter gives an empty word and no movement, so without this the loop would never
        // end.
        if (lex.Word().empty()) throw TPdfError("PDF cross-reference table malformed");
      }
      continue;
    }
    if (w == "startxref") {
      lex.Word();
      // The offset is read and dropped, as objects are found by walking the file.
      lex.Word();
      continue;
    }
    if (!IsNumberToken(w)) throw TPdfError("PDF object expected");
    lex.Word();
    std::string_view gen = lex.Word();
    if (!IsNumberToken(gen) || lex.Word() != "obj") throw TPdfError("PDF object header malformed");
    // Wrapped as a Number so that AsInt applies its own checks: a fraction or an overlong token
    // gives no value and is refused below. Number 0 is refused too, being reserved for the table.
    TPdfObject n;
    n.Kind = TPdfKind::Number;
    n.Text = std::string(w);
    const std::optional<int64_t> num = n.AsInt();
    if (!num || *num < 1 || *num > kMaxObjectNumber) throw TPdfError("PDF object number out of range");
    TPdfIndirect obj;
    obj.Value = lex.RefOrValue(0);
    if (lex.PeekWord() == "stream") {
      if (obj.Value.Kind != TPdfKind::Dict) throw TPdfError("PDF stream without a dictionary");
      lex.Word();
      size_t p = lex.Pos();
      // Exactly one line end is passed, not all white space: the stream's own bytes may begin with
      // blanks or line ends, and they have to be kept.
      if (p < Bytes.size() && Bytes[p] == '\r') ++p;
      if (p < Bytes.size() && Bytes[p] == '\n') ++p;
      std::optional<int64_t> length;
      if (const TPdfObject* l = obj.Value.Get("Length")) {
        // A Length given by reference is found only when its object came earlier in the file, as
        // later ones are not read yet. Otherwise length stays empty and StreamEnd searches for the
        // keyword.
        const TPdfObject* r = file.Resolve(*l);
        if (r) length = r->AsInt();
      }
      size_t resume = 0;
      const size_t end = StreamEnd(Bytes, p, length, resume);
      obj.HasStream = true;
      obj.Stream = std::string(Bytes.substr(p, end - p));
      // Stream bytes are no PDF syntax, so the lexer is set past them instead of reading through.
      lex.SetPos(resume);
    }
    if (lex.Word() != "endobj") throw TPdfError("PDF object not ended");
    // An object met again under the same number replaces the earlier one, as an appended update
    // expects.
    file.Objects[static_cast<int32_t>(*num)] = std::move(obj);
    if (lex.Pos() == start) throw TPdfError("PDF reader made no progress");
  }
  if (!trailer) throw TPdfError("PDF file has no trailer");
  return file;
}

std::string WriteObject(const TPdfObject& Value) {
  std::string out;
  Write(out, Value, nullptr);
  return out;
}

std::string WritePdf(const TPdfFile& File, const TPdfEncrypt& Encrypt, int32_t SkipNum) {
  std::string out = "%PDF-" + File.Version + "\n%\xE2\xE3\xCF\xD3\n";
  const int32_t size = File.NextNumber();
  // Indexed by object number, from 0 to the highest. A 0 marks a number without an object, which
  // is unambiguous because the header takes up the start of the file.
  std::vector<size_t> offsets(static_cast<size_t>(size), 0);
  for (const auto& [num, obj] : File.Objects) {
    offsets[static_cast<size_t>(num)] = out.size();
    out += std::to_string(num) + " 0 obj\n";
    // A reader needs the encryption dictionary before it can decrypt anything, so that object
    // stays plain.
    const bool crypt = Encrypt && num != SkipNum;
    std::function<std::string(std::string_view)> f;
    // The number is copied under a name of its own, as C++17 lambdas cannot capture a structured
    // binding directly. Encryption gets it because each object's bytes may be treated differently.
    if (crypt) f = [&, n = num](std::string_view Plain) { return Encrypt(n, 0, Plain); };
    if (obj.HasStream) {
      // The data is encrypted before the dictionary is written, since encryption may change its
      // size and Length has to match the stored bytes. The dictionary is a copy, so File stays as
      // it was.
      const std::string data = crypt ? f(obj.Stream) : obj.Stream;
      TPdfObject dict = obj.Value;
      dict.Set("Length", TPdfObject::MakeInt(static_cast<int64_t>(data.size())));
      Write(out, dict, crypt ? &f : nullptr);
      out += "\nstream\n";
      out += data;
      out += "\nendstream";
    } else {
      Write(out, obj.Value, crypt ? &f : nullptr);
    }
    out += "\nendobj\n";
  }
  // Taken before the keyword is added, as startxref has to name the place where "xref" begins.
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n";
  char entry[48];
  for (int32_t i = 0; i < size; ++i) {
    // Unused numbers are written as free entries, and number 0 as the head of the free list with
    // generation 65535. An entry has to come to 10 + 1 + 5 + 1 + 1 + 2 = 20 bytes, because readers
    // reach entry n by multiplying.
    if (i == 0 || offsets[static_cast<size_t>(i)] == 0)
      std::snprintf(entry, sizeof entry, "%010d %05d f\r\n", 0, i == 0 ? 65535 : 0);
    else
      std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offsets[static_cast<size_t>(i)]);
    out += entry;
  }
  TPdfObject trailer = File.Trailer;
  // Size is the highest object number plus one, not the number of objects, so gaps count.
  trailer.Set("Size", TPdfObject::MakeInt(size));
  // Everything goes into one table, and an old Prev would send readers to an offset of the file
  // read before.
  trailer.Remove("Prev");
  out += "trailer\n";
  Write(out, trailer, nullptr);
  out += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace plat::pdf
