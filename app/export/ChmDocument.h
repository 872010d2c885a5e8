// ChmDocument: the writer of a compiled help file. It drives the help
// system's storage object (platform/ChmStorage.h): every added file becomes a
// stream of the file's root storage, and Write adds the internal system
// files "#STRINGS", "#SYSTEM" and "#WINDOWS" (their bytes are described in
// ChmDocument.cpp) and the fixed blocks of ChmResources. The file is complete
// once the document is destroyed.
//
// Every failure raises plat::Exception; its message names each operation it
// passed through, outermost first, joined by ": ", with the cause last.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "app/export/ChmUtils.h"
#include "platform/ChmStorage.h"

namespace qbx {

enum class TChmOpenMode : uint8_t { omCreateWrite, omCreateReadWrite, omOpenRead, omOpenReadWrite };

enum class TChmButton : uint8_t {
  cbExpand, cbBack, cbForward, cbStop, cbRefresh, cbHome, cbZoom, cbOptions, cbPrint, cbJump1, cbJump2,
};

// A set of TChmButton, bit n for member n.
struct TChmButtons {
  uint16_t Bits = 0;
  TChmButtons& Include(TChmButton B) {
    Bits = static_cast<uint16_t>(Bits | 1u << static_cast<unsigned>(B));
    return *this;
  }
  bool Has(TChmButton B) const { return (Bits >> static_cast<unsigned>(B)) & 1u; }
  bool operator==(const TChmButtons&) const = default;
};

enum class TChmTab : uint32_t { ctTOC, ctIndex, ctSearch, ctFavorites };
enum class TChmTabPos : uint32_t { ctpTop, ctpLeft, ctpBottom };

// "#WINDOWS": an 8-byte header and the one window entry, 196 bytes in all;
// the fields in file order, each 32 bits unless an array.
struct TChmWindowsHeader {
  static constexpr size_t kSize = 196;
  uint8_t U1[20] = {};  // entries, entry size twice, wide strings, type name offset
  uint32_t ValidOptions = 0;
  uint32_t Props = 0;
  uint32_t TitleOffset = 0;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  uint32_t Left = 0;
  uint32_t Top = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t ShowState = 0;
  uint8_t U2[24] = {};
  uint32_t PaneWidth = 0;
  uint8_t U3[16] = {};
  uint32_t TocOffset = 0;
  uint32_t IndexOffset = 0;
  uint32_t TopicOffset = 0;
  uint32_t HomeOffset = 0;
  uint32_t Buttons = 0;
  uint32_t PaneClosed = 0;
  uint32_t DefaultTab = 0;  // TChmTab
  uint32_t TabPos = 0;      // TChmTabPos
  uint8_t U5[28] = {};
  uint32_t Button1Offset = 0;
  uint32_t Button2Offset = 0;
  uint32_t Jump1Offset = 0;
  uint32_t Jump2Offset = 0;
  uint8_t U6[16] = {};

  // The record from at least kSize bytes, and back.
  static TChmWindowsHeader Read(const uint8_t* Bytes);
  std::vector<uint8_t> Bytes() const;
};

// The values of "#SYSTEM" that the document keeps.
struct TChmSystemHeader {
  TChmText Compiler;
  uint16_t LangID = 0;
  uint64_t TimeStamp = 0;  // FILETIME: 100 ns units since 1601-01-01 UTC
  TChmText WndName;
};

class TChmDocument {
public:
  // Creates or opens FileName and prepares the window entry and the system values.
  TChmDocument(const std::string& FileName, TChmOpenMode Mode);
  // Releases the root storage, then the storage object: the file is complete.
  ~TChmDocument();
  TChmDocument(const TChmDocument&) = delete;
  TChmDocument& operator=(const TChmDocument&) = delete;

  void AddFile(const std::string& InternalFile, const std::string& ExternalFile);
  void AddStream(const std::string& InternalFile, std::istream& ExternalStream);
  void AddBuf(const std::string& InternalFile, const void* Buffer, int32_t BufLen);
  void AddRes(const std::string& InternalFile, const std::string& ResSection, const std::string& ResName);

  void SetDefaultFile(const TChmText& Value);
  void SetMenu(bool Value);
  void SetToolbar(bool Value);
  void SetToolbarCaptions(bool Value);
  void SetPaneFavTab(bool Value);
  void SetOnTop(bool Value);
  void SetRemember(bool Value);
  void SetMaximized(bool Value);
  void SetBorder(bool Value);
  void SetButtons(TChmButtons Value);
  TChmButtons GetButtons() const { return FButtons; }

  // Adds the internal files; once, after the files and settings.
  void Write();

  const std::string& GetFileName() const { return FFileName; }

  // The plain values of the document, read only by Write.
  TChmWindowsHeader FWinHeader;
  TChmSystemHeader FSysHeader;
  bool FPaneTocTab = false;
  bool FPaneIndexTab = false;
  TChmText FTopicFile;
  TChmText FTocFile;
  TChmText FIndexFile;
  TChmText FHomeFile;
  TChmText FTitle;

private:
  using TReader = int64_t (*)(void* Source, void* Buffer, size_t Count);
  void CopyIntoStream(const std::string& InternalFile, int64_t Size, void* Source, TReader Read);
  void SetProperty(uint32_t Bit, bool Value);
  void WriteStringsFile();
  void WriteSystemFile();

  std::string FFileName;
  std::unique_ptr<plat::TChmStorage> FStorage;
  std::unique_ptr<plat::TChmRootStorage> FRoot;  // released before FStorage
  TChmButtons FButtons;
};

// The text of a storage result code.
std::string StgErrorText(int32_t Code);

}  // namespace qbx
