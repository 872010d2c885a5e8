// PdfDocument: a PDF document built page by page, TPDFDocument. Pages are
// drawn through a QPainter on Qt's PDF writer at the document's resolution
// (one unit a pixel, the origin at the page's top left corner); when the
// document ends, the file Qt made gets what it lacks, in our own writing
// (PdfObjects): the outline with its go-to-page actions, the opening view
// and page layout, the keywords, and encryption with 256-bit AES under the
// security settings (PdfSecurity). Links drawn with the text of a text
// document become link annotations through Qt's writer.
//
// BeginDoc opens the file, so that a file that cannot be written fails at
// once; nothing is in it until EndDoc. Each page takes its size and
// orientation until something is drawn on it or the next page begins.
#pragma once

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QBuffer;
class QFile;
class QPainter;
class QPdfWriter;

namespace plat::pdf {

// The page sizes, in the order of their numbers.
enum class TPDFPageSize : uint8_t {
  psLetter, psA4, psA3, psLegal, psB5, psC5, ps8x11, psB4, psA5, psFolio, psExecutive, psEnvB4, psEnvB5, psEnvC6,
  psEnvDL, psEnvMonarch, psEnv9, psEnv10, psEnv11
};
inline constexpr int32_t kPDFPageSizeCount = 19;
// Width and height of a page size in points, portrait.
QSizeF PDFPageSizePoints(TPDFPageSize Size);

enum class TPDFPageOrientation : uint8_t { poPagePortrait, poPageLandscape };
// How a viewer opens the document.
enum class TPDFViewerMode : uint8_t { pmUseNone, pmUseThumbs, pmUseOutlines, pmFullScreen };
enum class TPDFSecurityState : uint8_t { ssNone, ss256AES };
// What a reader may do without the owner password.
enum TPDFCryptoOption : uint32_t {
  coPrint = 1u << 0, coModifyStructure = 1u << 1, coCopyInformation = 1u << 2, coModifyAnnotation = 1u << 3,
  coFillAnnotation = 1u << 4, coExtractInfo = 1u << 5, coAssemble = 1u << 6, coPrintHi = 1u << 7,
};

struct TPDFSecurity {
  TPDFSecurityState State = TPDFSecurityState::ssNone;
  std::string OwnerPassword, UserPassword;  // UTF-8
  uint32_t CryptoOptions = 0;               // TPDFCryptoOption bits
};

struct TPDFDocumentInfo {
  QString Title, Creator, Keywords;
};

class TPDFOutlineNode {
public:
  const QString& Title() const { return FTitle; }
  int32_t PageIndex() const { return FPageIndex; }  // from 0
  bool Expanded = false;
  TPDFOutlineNode* Parent() const { return FParent; }
  const std::vector<std::unique_ptr<TPDFOutlineNode>>& Children() const { return FChildren; }

private:
  friend class TPDFOutlines;
  QString FTitle;
  int32_t FPageIndex = 0;
  TPDFOutlineNode* FParent = nullptr;  // nullptr at the top; not owned
  std::vector<std::unique_ptr<TPDFOutlineNode>> FChildren;
};

// The outline: a tree of entries, each going to a page.
class TPDFOutlines {
public:
  // A new entry after the last one beside Sibling (at the top for nullptr).
  TPDFOutlineNode* Add(TPDFOutlineNode* Sibling, const QString& Title, int32_t PageIndex);
  // A new last child of Parent.
  TPDFOutlineNode* AddChild(TPDFOutlineNode* Parent, const QString& Title, int32_t PageIndex);
  const std::vector<std::unique_ptr<TPDFOutlineNode>>& Top() const { return FTop.FChildren; }
  void Clear() { FTop.FChildren.clear(); }

private:
  TPDFOutlineNode FTop;
};

class TPDFDocument;

class TPDFPage {
public:
  void SetSize(TPDFPageSize Size);
  void SetOrientation(TPDFPageOrientation Orientation);
  // In pixels of the document's resolution.
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  // 0 fill, 1 stroke, 2 fill and stroke.
  void SetTextRenderingMode(int32_t Mode) { FRenderingMode = Mode; }
  void SetActiveFont(const QString& Name, double Points);
  double GetTextWidth(const QString& Text) const;
  // Text whose box's top left corner is (X, Y).
  void TextOut(double X, double Y, const QString& Text);
  // Image Index of the document's images into the box at (X, Y).
  void ShowImage(int32_t Index, double X, double Y, double Width, double Height);

private:
  friend class TPDFDocument;
  explicit TPDFPage(TPDFDocument& Doc) : FDoc(Doc) {}
  TPDFDocument& FDoc;  // the owner
  TPDFPageSize FSize = TPDFPageSize::psA4;
  TPDFPageOrientation FOrientation = TPDFPageOrientation::poPagePortrait;
  int32_t FRenderingMode = 0;
  QFont FFont;
};

class TPDFDocument {
public:
  TPDFDocument();
  ~TPDFDocument();
  TPDFDocument(const TPDFDocument&) = delete;
  TPDFDocument& operator=(const TPDFDocument&) = delete;

  std::string FileName;
  int32_t Resolution = 96;  // pixels per inch of the drawing units
  TPDFDocumentInfo DocumentInfo;
  TPDFSecurity Security;
  TPDFViewerMode ViewerMode = TPDFViewerMode::pmUseNone;

  // Opens FileName and makes the first page; raises std::runtime_error
  // when the file cannot be written.
  void BeginDoc();
  void NewPage();
  // Writes the file and closes it; raises when that fails.
  void EndDoc();
  bool Printing() const { return static_cast<bool>(FWriter); }

  int32_t PageCount() const { return static_cast<int32_t>(FPages.size()); }
  // The current page's number, from 1.
  int32_t GetPageNumber() const { return PageCount(); }
  TPDFPage& GetPage(int32_t Index) { return *FPages.at(static_cast<size_t>(Index)); }
  TPDFPage& GetCurrentPage() { return *FPages.back(); }
  // The painter of the current page.
  QPainter& GetCanvas();
  // The document's images; an index for ShowImage.
  int32_t AddImage(const QImage& Image);
  TPDFOutlines& Outlines() { return FOutlines; }

private:
  friend class TPDFPage;
  QPageLayout LayoutOf(const TPDFPage& Page) const;
  // The current page begun on Qt's writer.
  void Materialize();
  // Qt's file with the outline, view, keywords and encryption added.
  std::string Finish(const std::string& Qt) const;

  std::unique_ptr<QFile> FFile;
  std::unique_ptr<QBuffer> FBuffer;
  std::unique_ptr<QPdfWriter> FWriter;
  std::unique_ptr<QPainter> FPainter;
  std::vector<std::unique_ptr<TPDFPage>> FPages;
  int32_t FMaterialized = 0;  // pages begun on the writer
  std::vector<QImage> FImages;
  TPDFOutlines FOutlines;
};

}  // namespace plat::pdf
