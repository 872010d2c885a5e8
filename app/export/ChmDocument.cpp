// ChmDocument: the compiled help writer and its internal system files. All
// integers are little-endian; a text written into a file is its bytes and a
// zero byte.
//
// "#STRINGS": zero-terminated strings; an offset is a string's first byte.
//   0   a zero byte (offset 0 is the empty string)
//   1   the window type name and its zero (two zeros when it is empty)
//   then the title, the contents file, the index file, the default topic and
//   the Home page, each only when it is not empty, file names with slashes.
// "#SYSTEM":
//   0   4  version 2
//   4   .. entries: code (2), length of the data (2), the data; in the order
//          9 compiler text, 4 language (28 bytes: LangID (2), 18 zero bytes,
//          the FILETIME (8)), 2 default topic, 3 title, 5 window type name,
//          0 contents file, 1 index file. A text entry is its text and a
//          zero byte, left out when the text is blank; file names have
//          slashes.
// "#WINDOWS", 196 bytes, fields of TChmWindowsHeader in order:
//   0  20  entries (1), entry size (188) twice, wide strings (0), offset of
//          the window type name (1)
//   20  4  ValidOptions      24 4 Props        28 4 TitleOffset
//   32  4  Style             36 4 ExStyle      40 4 Left, 44 Top, 48 Width,
//   52  4  Height            56 4 ShowState    60 24 zeros
//   84  4  PaneWidth         88 16 zeros       104 4 TocOffset, 108 IndexOffset,
//  112  4  TopicOffset      116 4 HomeOffset   120 4 Buttons
//  124  4  PaneClosed       128 4 DefaultTab   132 4 TabPos    136 28 zeros
//  164  4  Button1Offset, 168 Button2Offset, 172 Jump1Offset, 176 Jump2Offset
//  180 16  zeros
#include "app/export/ChmDocument.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>

#include "app/export/ChmResources.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"

namespace qbx {
namespace {

// Builds a compiled help file by turning each added item into a stream of one root storage. The
// Add methods reduce files, streams, buffers and resources to a size and a read callback, and
// CopyIntoStream does the copying. Settings change only the window record in memory, which starts
// from a resource and reaches the file in Write. Write must come after the settings, and within it
// the string table goes first, because building that table fills in the offsets the window record
// carries. Failures gather one prefix per operation while the exception travels outwards.
constexpr uint32_t kStreamFlags = plat::StgmWrite | plat::StgmShareExclusive;  // 0x11
// Upper bound of the copy buffer, so memory use does not grow with the size of the added item.
constexpr size_t kCopyPiece = 65536;

// A context in the system's ANSI code page, cut after 255 bytes.
std::string Context(const std::string& Text) { return plat::AnsiToUtf8(ChmText(Text)); }

// Only this operation's own text goes through Context; Inner is appended as it came. In a nested
// chain each prefix is therefore cut on its own, and the cause at the end is not shortened here.
[[noreturn]] void Raise(const std::string& ContextText, const std::string& Inner) {
  throw plat::Exception(Context(ContextText) + ": " + Inner);
}

// Only negative codes count as failure; zero and positive results pass silently.
void CheckStgResult(const std::string& ContextText, int32_t Code) {
  if (Code < 0) Raise(ContextText, StgErrorText(Code));
}

// Runs Step; any exception becomes one with ContextText before its message.
template <class F>
void WithContext(const std::string& ContextText, F&& Step) {
  try {
    Step();
  } catch (const std::exception& e) {
    Raise(ContextText, e.what());
  }
}

std::string Quoted(const std::string& a) { return "\"" + a + "\""; }
std::string Quoted(const std::string& a, const std::string& b) { return "\"" + a + "\\" + b + "\""; }

// Keeps the low 16 bits of v, low byte first.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Each byte is widened before its shift, so a top byte of 0x80 or more never lands in a sign bit,
// and the result does not depend on the host's byte order.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The current time as a FILETIME.
uint64_t NowFileTime() {
  const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  // Nanoseconds divided by 100 give FILETIME units, and the constant is the distance from 1601 to
  // 1970 in those units. One second after the start of 1970 gives 10000000 plus the constant.
  return static_cast<uint64_t>(since1970 / 100) + 116444736000000000ull;
}

// Whether Text is empty once blanks and control characters are trimmed.
bool Blank(const TChmText& Text) {
  for (plat::AnsiChar c : Text)
    if (plat::AnsiByte(c) > ' ') return false;
  return true;
}

}  // namespace

std::string StgErrorText(int32_t Code) {
  // The cast is needed because the labels have the top bit set: -2147287038 arrives as 0x80030002
  // and matches its case.
  switch (static_cast<uint32_t>(Code)) {
    case 0x8000000Au: return "Part or all of the necessary data is currently unavailable";
    case 0x80030001u: return "The specified combination of mode flags is not supported";
    case 0x80030002u: return "The object with the specified name does not exist";
    case 0x80030004u: return "The storage object was not created because there are too many open files";
    case 0x80030005u: return "Access denied";
    case 0x80030008u: return "The storage object was not created due to a lack of memory";
    case 0x80030009u: return "The pointer specified for the storage object was not valid";
    case 0x80030020u:
    case 0x80030021u: return "Access denied because another caller has the file open and locked";
    case 0x80030050u: return "The name specified for the storage object already exists";
    case 0x80030057u: return "One of the parameters was not valid";
    case 0x800300FCu: return "Not a valid name value";
    case 0x800300FFu: return "The value specified for the mode flag is not a valid";
    case 0x80030102u: return "The storage object has been invalidated by a revert operation";
    default: break;
  }
  // Codes outside the table take the system's own text. The fallback keeps the result from being
  // empty, so a message never ends at its colon.
  const std::string text = plat::StgSystemMessage(Code);
  return text.empty() ? "Unknown error" : text;
}

// Fields are decoded one by one rather than by copying the whole struct, so padding and host byte
// order do not matter. B must hold kSize bytes, which the constructor checks first; nothing is
// checked here.
TChmWindowsHeader TChmWindowsHeader::Read(const uint8_t* B) {
  TChmWindowsHeader h;
  std::memcpy(h.U1, B, 20);
  // The pointer lists follow file order, and position alone decides which field gets which word.
  // These ten words fill bytes 20 to 59, so U2 starts at 60.
  uint32_t* words[] = {&h.ValidOptions, &h.Props, &h.TitleOffset, &h.Style, &h.ExStyle, &h.Left,
                       &h.Top,          &h.Width, &h.Height,      &h.ShowState};
  for (size_t i = 0; i < 10; ++i) *words[i] = Get32(B + 20 + 4 * i);
  std::memcpy(h.U2, B + 60, 24);
  h.PaneWidth = Get32(B + 84);
  std::memcpy(h.U3, B + 88, 16);
  uint32_t* more[] = {&h.TocOffset, &h.IndexOffset, &h.TopicOffset, &h.HomeOffset,
                      &h.Buttons,   &h.PaneClosed,  &h.DefaultTab,  &h.TabPos};
  for (size_t i = 0; i < 8; ++i) *more[i] = Get32(B + 104 + 4 * i);
  std::memcpy(h.U5, B + 136, 28);
  uint32_t* last[] = {&h.Button1Offset, &h.Button2Offset, &h.Jump1Offset, &h.Jump2Offset};
  for (size_t i = 0; i < 4; ++i) *last[i] = Get32(B + 164 + 4 * i);
  std::memcpy(h.U6, B + 180, 16);
  return h;
}

// Mirror of Read: the same fields in the same order, or offsets shift for everything behind. The
// sizes add up to 20 + 40 + 24 + 4 + 16 + 32 + 28 + 16 + 16 = 196. The U arrays go back out
// exactly as they were read.
std::vector<uint8_t> TChmWindowsHeader::Bytes() const {
  std::vector<uint8_t> b(U1, U1 + 20);
  for (uint32_t v : {ValidOptions, Props, TitleOffset, Style, ExStyle, Left, Top, Width, Height, ShowState})
    Put32(b, v);
  b.insert(b.end(), U2, U2 + 24);
  Put32(b, PaneWidth);
  b.insert(b.end(), U3, U3 + 16);
  for (uint32_t v : {TocOffset, IndexOffset, TopicOffset, HomeOffset, Buttons, PaneClosed, DefaultTab, TabPos})
    Put32(b, v);
  b.insert(b.end(), U5, U5 + 28);
  for (uint32_t v : {Button1Offset, Button2Offset, Jump1Offset, Jump2Offset}) Put32(b, v);
  b.insert(b.end(), U6, U6 + 16);
  return b;
}

// If a step throws, the destructor does not run, but the members already built are destroyed in
// reverse order of declaration, so FRoot still goes before FStorage.
TChmDocument::TChmDocument(const std::string& FileName, TChmOpenMode Mode) : FFileName(FileName) {
  uint32_t flags = 0;
  switch (Mode) {
    // Both create modes carry 0x1000, the storage flag that replaces an existing file. All four
    // modes carry 0x10, exclusive sharing, and the low digit is the access: 0 read, 1 write, 2
    // both.
    case TChmOpenMode::omCreateWrite: flags = 0x1011; break;
    case TChmOpenMode::omCreateReadWrite: flags = 0x1012; break;
    case TChmOpenMode::omOpenRead: flags = 0x10; break;
    case TChmOpenMode::omOpenReadWrite: flags = 0x12; break;
  }
  try {
    FStorage = std::make_unique<plat::TChmStorage>();
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported through the storage code, so it reads like any other
    // storage failure.
    CheckStgResult("Create instance", plat::StgEInsufficientMemory);
  }
  if (Mode == TChmOpenMode::omCreateWrite || Mode == TChmOpenMode::omCreateReadWrite)
    CheckStgResult("Create storage " + Quoted(FFileName), FStorage->StgCreateDocfile(FFileName, flags, FRoot));
  else
    CheckStgResult("Open storage " + Quoted(FFileName), FStorage->StgOpenStorage(FFileName, flags, FRoot));

  // The resource supplies a complete record and the lines below override selected fields. What
  // they leave alone, such as PaneWidth and the U arrays, keeps the resource's value unless a
  // caller changes the public record before Write.
  WithContext("Create header", [&] {
    std::vector<uint8_t> bytes;
    if (!FindChmResource("CODE", "D4003", bytes)) throw plat::Exception("Resource D4003 not found");
    if (bytes.size() < TChmWindowsHeader::kSize) throw plat::Exception("Read error");
    FWinHeader = TChmWindowsHeader::Read(bytes.data());
    FWinHeader.Left = 1;
    FWinHeader.Top = 1;
    FWinHeader.Width = 400;
    FWinHeader.Height = 300;
    FWinHeader.Props = 0x120;
    FWinHeader.Buttons = 0;
    FWinHeader.DefaultTab = static_cast<uint32_t>(TChmTab::ctTOC);
    FWinHeader.TabPos = static_cast<uint32_t>(TChmTabPos::ctpTop);
    FWinHeader.ShowState = 1;
    FWinHeader.PaneClosed = 0;
    FWinHeader.Style = 0;
    FWinHeader.ExStyle = 0;
    // The bits are added with OR, so options already marked in the resource stay marked.
    FWinHeader.ValidOptions |= 0x2240;
    FSysHeader.LangID = 1033;
    FSysHeader.Compiler = ChmText("Pradlix 3.0");
    FSysHeader.WndName = ChmText("Pradlix");
    // Must follow the assignment to Props, since it changes one bit of that word. Here the bit is
    // already clear, so Props stays 0x120.
    SetRemember(false);
  });
}

TChmDocument::~TChmDocument() {
  // The root storage came from the storage object, so it has to be released first.
  FRoot.reset();
  FStorage.reset();
}

// Copies exactly Size bytes from Source in pieces. Size must not be negative, and each caller
// rejects that beforehand. Size 0 still creates the stream but never calls Read, so an empty item
// becomes an empty stream.
void TChmDocument::CopyIntoStream(const std::string& InternalFile, int64_t Size, void* Source, TReader Read) {
  WithContext("Write stream " + Quoted(FFileName, InternalFile), [&] {
    std::unique_ptr<plat::TChmStream> stream;
    CheckStgResult("Create stream " + Quoted(FFileName, InternalFile),
                   FRoot->CreateStream(InternalFile, kStreamFlags, stream));
    // Allocates no more than the item needs: 10 bytes for a 10-byte item, 65536 for a large one.
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<int64_t>(Size, kCopyPiece)));
    for (int64_t left = Size; left > 0;) {
      // An item of 150000 bytes goes through as 65536, 65536 and 18928.
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, kCopyPiece));
      // A short read is an error and is not retried, so a source that ends before Size cannot
      // leave a silently truncated stream behind a successful return.
      if (Read(Source, piece.data(), n) != static_cast<int64_t>(n)) throw plat::Exception("Stream read error");
      size_t written = 0;
      const int32_t result = stream->Write(piece.data(), n, &written);
      // A success code is not enough: a write that took fewer bytes than offered also fails.
      if (result < 0 || written != n) throw plat::Exception("Stream write error");
      left -= static_cast<int64_t>(n);
    }
  });
}

void TChmDocument::AddStream(const std::string& InternalFile, std::istream& ExternalStream) {
  // Clears flags left by earlier reading, since a set fail flag would make the seeks fail. The
  // copy covers the stream from its start, wherever the caller had left it.
  ExternalStream.clear();
  ExternalStream.seekg(0, std::ios::end);
  const std::streamoff end = ExternalStream.tellg();
  ExternalStream.seekg(0, std::ios::beg);
  // This check runs before CopyIntoStream, so it adds the "Write stream" prefix itself and the
  // message looks the same as for a failure during the copy.
  if (end < 0 || !ExternalStream) throw plat::Exception(Context("Write stream " + Quoted(FFileName, InternalFile)) +
                                                        ": Stream read error");
  auto read = [](void* Source, void* Buffer, size_t Count) -> int64_t {
    std::istream& in = *static_cast<std::istream*>(Source);
    in.read(static_cast<char*>(Buffer), static_cast<std::streamsize>(Count));
    // gcount tells how many bytes really arrived, which lets CopyIntoStream notice a short read.
    return in.gcount();
  };
  CopyIntoStream(InternalFile, static_cast<int64_t>(end), &ExternalStream, read);
}

void TChmDocument::AddFile(const std::string& InternalFile, const std::string& ExternalFile) {
  WithContext("Add file " + Quoted(ExternalFile) + " to " + Quoted(FFileName, InternalFile), [&] {
    plat::File file;
    // With sharing set to None, the file cannot be opened while another handle holds it in a
    // conflicting way.
    if (!file.Open(ExternalFile, plat::FileAccess::Read, plat::FileShare::None, plat::FileCreation::OpenExisting))
      throw plat::Exception("Cannot open file " + Quoted(ExternalFile) + ". " +
                            plat::SysErrorMessage(plat::GetLastOSError()));
    // The size is taken once, before copying. A file that shrinks afterwards fails as a short
    // read.
    const int64_t size = file.GetSize();
    if (size < 0) throw plat::Exception("Stream read error");
    auto read = [](void* Source, void* Buffer, size_t Count) -> int64_t {
      return static_cast<plat::File*>(Source)->Read(Buffer, Count);
    };
    CopyIntoStream(InternalFile, size, &file, read);
  });
}

void TChmDocument::AddBuf(const std::string& InternalFile, const void* Buffer, int32_t BufLen) {
  WithContext("Add buffer to " + Quoted(FFileName, InternalFile), [&] {
    // A null Buffer is accepted only with length 0, which is what an empty vector may pass.
    if (BufLen < 0 || (BufLen > 0 && !Buffer)) throw plat::Exception("Invalid buffer");
    // Read cursor over the caller's memory. It lives on this stack frame and is only used while
    // CopyIntoStream runs.
    struct TMemory {
      const uint8_t* At;
    } memory{static_cast<const uint8_t*>(Buffer)};
    auto read = [](void* Source, void* Out, size_t Count) -> int64_t {
      TMemory& m = *static_cast<TMemory*>(Source);
      // Needs no bounds check, because the counts CopyIntoStream asks for add up to exactly
      // BufLen.
      std::memcpy(Out, m.At, Count);
      m.At += Count;
      return static_cast<int64_t>(Count);
    };
    CopyIntoStream(InternalFile, BufLen, &memory, read);
  });
}

void TChmDocument::AddRes(const std::string& InternalFile, const std::string& ResSection, const std::string& ResName) {
  WithContext("Add resource " + Quoted(ResSection, ResName) + " to " + Quoted(FFileName, InternalFile), [&] {
    std::vector<uint8_t> bytes;
    if (!FindChmResource(ResSection, ResName, bytes)) throw plat::Exception("Resource " + ResName + " not found");
    AddBuf(InternalFile, bytes.data(), static_cast<int32_t>(bytes.size()));
  });
}

// Sets the Home page and the default topic together. To make them differ, assign FHomeFile or
// FTopicFile after this call.
void TChmDocument::SetDefaultFile(const TChmText& Value) {
  FHomeFile = Value;
  FTopicFile = Value;
}

// Changes only the given bit, so the property setters can be called in any order without
// disturbing each other.
void TChmDocument::SetProperty(uint32_t Bit, bool Value) {
  if (Value)
    FWinHeader.Props |= Bit;
  else
    FWinHeader.Props &= ~Bit;
}

void TChmDocument::SetMenu(bool Value) { SetProperty(0x10000, Value); }
// The stored bit means "no toolbar", hence the negation; captions below work the same way.
void TChmDocument::SetToolbar(bool Value) { SetProperty(0x8000, !Value); }
void TChmDocument::SetToolbarCaptions(bool Value) { SetProperty(0x40, !Value); }
void TChmDocument::SetPaneFavTab(bool Value) { SetProperty(0x1000, Value); }
void TChmDocument::SetOnTop(bool Value) { SetProperty(0x2, Value); }
void TChmDocument::SetRemember(bool Value) { SetProperty(0x40000, Value); }
// Replaces the whole field instead of toggling a bit, as SetBorder does with ExStyle, so a value
// assigned directly beforehand is lost.
void TChmDocument::SetMaximized(bool Value) { FWinHeader.ShowState = Value ? 3 : 1; }
void TChmDocument::SetBorder(bool Value) { FWinHeader.ExStyle = Value ? 0x200 : 0; }

void TChmDocument::SetButtons(TChmButtons Value) {
  // Indexed by the TChmButton value. The flags are not in rising order, so a new member needs its
  // flag at the matching position and both limits of 11 raised.
  static const uint32_t kFlags[11] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x100000, 0x1000, 0x2000, 0x40000, 0x80000};
  // Keeps the set as given, so GetButtons returns it without decoding the flags.
  FButtons = Value;
  uint32_t flags = 0;
  // Back and Print are members 1 and 8, so Bits is 0x102 and the flags become 0x4 | 0x2000 =
  // 0x2004. Set bits from 11 up have no flag and are ignored.
  for (unsigned i = 0; i < 16; ++i)
    if (i < 11 && ((Value.Bits >> i) & 1u)) flags |= kFlags[i];
  FWinHeader.Buttons = flags;
}

// Builds the table and, as it goes, stores each string's position in FWinHeader. It therefore has
// to run before the window record is turned into bytes.
void TChmDocument::WriteStringsFile() {
  std::vector<uint8_t> s;
  s.push_back(0);
  // The name must stay directly behind the leading zero, at offset 1. Its offset is not computed
  // here; it sits in U1, which keeps the resource's bytes.
  TStreamUtils::Write(s, FSysHeader.WndName);
  s.push_back(0);
  // With a 7-byte type name the table is 9 bytes long when the title is added, so the title's
  // offset is 9; a 4-byte title puts the next string at 14. An empty text adds nothing and points
  // to offset 0, the empty string.
  auto add = [&s](const TChmText& Text, uint32_t& Offset) {
    if (Text.empty()) {
      Offset = 0;
      return;
    }
    Offset = static_cast<uint32_t>(s.size());
    TStreamUtils::Write(s, Text);
    s.push_back(0);
  };
  add(FTitle, FWinHeader.TitleOffset);
  add(TFileUtils::PathToLink(FTocFile), FWinHeader.TocOffset);
  add(TFileUtils::PathToLink(FIndexFile), FWinHeader.IndexOffset);
  add(TFileUtils::PathToLink(FTopicFile), FWinHeader.TopicOffset);
  add(TFileUtils::PathToLink(FHomeFile), FWinHeader.HomeOffset);
  FWinHeader.Button1Offset = 0;
  FWinHeader.Button2Offset = 0;
  FWinHeader.Jump1Offset = 0;
  FWinHeader.Jump2Offset = 0;
  // Must come after the add calls, which would set the offset again. The file name stays in the
  // table; only the window's reference to it is dropped. WriteSystemFile does not look at these
  // switches and still lists the file.
  if (!FPaneTocTab) FWinHeader.TocOffset = 0;
  if (!FPaneIndexTab) FWinHeader.IndexOffset = 0;
  AddBuf("#STRINGS", s.data(), static_cast<int32_t>(s.size()));
}

void TChmDocument::WriteSystemFile() {
  // Stamped at writing, so any value put into TimeStamp earlier is overwritten.
  FSysHeader.TimeStamp = NowFileTime();
  std::vector<uint8_t> s;
  Put32(s, 2);
  auto text = [&s](uint16_t Code, const TChmText& Text) {
    if (Blank(Text)) return;
    Put16(s, Code);
    // The length includes the closing zero: a title of 4 bytes is stored with length 5 and takes 9
    // bytes with its code and length.
    Put16(s, static_cast<uint32_t>(Text.size() + 1));
    TStreamUtils::Write(s, Text);
    s.push_back(0);
  };
  text(9, FSysHeader.Compiler);
  // The language entry is binary and has no blank test, so it is always present. Its length of 28
  // is 2 + 18 + 8 and must change with the fields below.
  Put16(s, 4);
  Put16(s, 28);
  Put16(s, FSysHeader.LangID);
  s.insert(s.end(), 18, 0);
  // Low half first, which together with Put32 gives the eight bytes in little-endian order.
  Put32(s, static_cast<uint32_t>(FSysHeader.TimeStamp));
  Put32(s, static_cast<uint32_t>(FSysHeader.TimeStamp >> 32));
  text(2, TFileUtils::PathToLink(FTopicFile));
  text(3, FTitle);
  text(5, FSysHeader.WndName);
  text(0, TFileUtils::PathToLink(FTocFile));
  text(1, TFileUtils::PathToLink(FIndexFile));
  AddBuf("#SYSTEM", s.data(), static_cast<int32_t>(s.size()));
}

void TChmDocument::Write() {
  // Each step names the internal file it was writing when it failed.
  auto step = [this](const char* Internal, auto&& Body) {
    WithContext("Write header to " + Quoted(FFileName, Internal), Body);
  };
  step("#STRINGS", [this] { WriteStringsFile(); });
  step("#SYSTEM", [this] { WriteSystemFile(); });
  // Bytes is called inside the step, after "#STRINGS" has set the offsets. Taking the bytes
  // earlier would store the old offsets.
  step("#WINDOWS", [this] {
    const std::vector<uint8_t> bytes = FWinHeader.Bytes();
    AddBuf("#WINDOWS", bytes.data(), static_cast<int32_t>(bytes.size()));
  });
  static const struct {
    const char* Internal;
    const char* Resource;
  } kBlocks[] = {{"#IDXHDR", "D4005"}, {"#TOPICS", "D4006"}, {"#URLSTR", "D4007"}, {"#URLTBL", "D4008"},
                 {"$OBJINST", "D4009"}};
  // These blocks are copied from the resources unchanged, so no setting of the document affects
  // them.
  for (const auto& b : kBlocks) step(b.Internal, [&] { AddRes(b.Internal, "CODE", b.Resource); });
}

}  // namespace qbx
