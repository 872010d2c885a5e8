// PdfDocument: pages on Qt's PDF writer, finished by our own object writer.
#include "platform/pdf/PdfDocument.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <openssl/rand.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "platform/pdf/PdfObjects.h"
#include "platform/pdf/PdfSecurity.h"

namespace plat::pdf {
namespace {

// Width and height in points of each page size, in the order of TPDFPageSize.
constexpr double kPageSizes[kPDFPageSizeCount][2] = {
    {612, 792},   // Letter
    {595, 842},   // A4
    {842, 1191},  // A3
    {612, 1008},  // Legal
    {516, 729},   // B5
    {459, 649},   // C5
    {576, 792},   // 8x11
    {729, 1032},  // B4
    {420, 595},   // A5
    {612, 936},   // Folio
    {522, 756},   // Executive
    {709, 1001},  // Envelope B4
    {499, 709},   // Envelope B5
    {323, 459},   // Envelope C6
    {312, 624},   // Envelope DL
    {279, 540},   // Envelope Monarch
    {279, 639},   // Envelope #9
    {297, 684},   // Envelope #10
    {324, 747},   // Envelope #11
};

// Translates the document's option bits into the file's permission bits through a table, since the
// two sets number their flags independently. Options 0x41 (coPrint and coAssemble) give pdfPrint |
// pdfAssemble; zero gives zero, and a bit missing from the table is dropped.
uint32_t PermissionBits(uint32_t Options) {
  struct TMap {
    uint32_t Option, Bit;
  };
  constexpr TMap kMap[] = {
      {coPrint, pdfPrint},           {coModifyStructure, pdfModifyContents}, {coCopyInformation, pdfCopy},
      {coModifyAnnotation, pdfModifyAnnotations}, {coFillAnnotation, pdfFillForms}, {coExtractInfo, pdfExtract},
      {coAssemble, pdfAssemble},     {coPrintHi, pdfPrintHigh},
  };
  uint32_t bits = 0;
  for (const TMap& m : kMap)
    if (Options & m.Option) bits |= m.Bit;
  return bits;
}

// RAND_bytes reports success only with 1, so any other result throws instead of letting the
// zero-filled string pass as random.
std::string RandomBytes(size_t Count) {
  std::string out(Count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(Count)) != 1)
    throw std::runtime_error("no random bytes for the PDF file");
  return out;
}

// Two lowercase digits per byte, high half first: 0xAF becomes "af". The loop variable is unsigned
// because a byte above 127 in a signed char would shift to a negative index.
std::string Hex(std::string_view Bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : Bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The entries of an outline as objects of File below Parent (object
// ParentNum); gives the count of entries that show while the tree is
// opened as Expanded says.
int32_t WriteOutline(TPdfFile& File, const std::vector<std::unique_ptr<TPDFOutlineNode>>& Nodes, int32_t ParentNum,
                     TPdfObject& Parent, const std::vector<int32_t>& Pages) {
  if (Nodes.empty()) return 0;
  std::vector<int32_t> nums;
  // All siblings get their object numbers before any is filled in, because Next refers to an entry
  // that is written later.
  for (size_t i = 0; i < Nodes.size(); ++i) nums.push_back(File.Add(TPdfObject::MakeDict()));
  int32_t visible = 0;
  for (size_t i = 0; i < Nodes.size(); ++i) {
    const TPDFOutlineNode& node = *Nodes[i];
    TPdfObject item = TPdfObject::MakeDict();
    item.Set("Title", TPdfObject::MakeString(PdfTextString(node.Title().toStdString())));
    item.Set("Parent", TPdfObject::MakeRef(ParentNum));
    if (i > 0) item.Set("Prev", TPdfObject::MakeRef(nums[i - 1]));
    if (i + 1 < Nodes.size()) item.Set("Next", TPdfObject::MakeRef(nums[i + 1]));
    // A page index outside the document lands on the nearest page: with 3 pages, 7 becomes 2 and
    // -1 becomes 0. Pages must not be empty, or the upper bound would fall below the lower; Finish
    // checks that before calling.
    const int32_t page = std::clamp<int32_t>(node.PageIndex(), 0, static_cast<int32_t>(Pages.size()) - 1);
    TPdfObject action = TPdfObject::MakeDict();
    action.Set("S", TPdfObject::MakeName("GoTo"));
    action.Set("D", TPdfObject::MakeArray({TPdfObject::MakeRef(Pages[static_cast<size_t>(page)]),
                                           TPdfObject::MakeName("XYZ"), {}, {}, {}}));
    item.Set("A", std::move(action));
    // The recursion puts First and Last into item, so it has to run before item is moved into its
    // object.
    const int32_t below = WriteOutline(File, node.Children(), nums[i], item, Pages);
    // The sign of Count tells a viewer whether the entry starts open. With two leaf children, an
    // expanded entry gets 2 and adds 3 to visible; a collapsed one gets -2 and adds only itself.
    if (!node.Children().empty()) item.Set("Count", TPdfObject::MakeInt(node.Expanded ? below : -below));
    File.Find(nums[i])->Value = std::move(item);
    visible += 1 + (node.Expanded ? below : 0);
  }
  Parent.Set("First", TPdfObject::MakeRef(nums.front()));
  Parent.Set("Last", TPdfObject::MakeRef(nums.back()));
  return visible;
}

}  // namespace

// A value beyond the table falls back to A4 instead of reading past its end.
QSizeF PDFPageSizePoints(TPDFPageSize Size) {
  const auto i = static_cast<size_t>(Size);
  return i < static_cast<size_t>(kPDFPageSizeCount) ? QSizeF(kPageSizes[i][0], kPageSizes[i][1]) : QSizeF(595, 842);
}

// A sibling at the top has no parent, so it leads to the same place as nullptr: the end of the top
// list.
TPDFOutlineNode* TPDFOutlines::Add(TPDFOutlineNode* Sibling, const QString& Title, int32_t PageIndex) {
  return AddChild(Sibling && Sibling->FParent ? Sibling->FParent : nullptr, Title, PageIndex);
}

// FTop only holds the top list and never appears as a parent: its children keep a null FParent,
// which Add relies on. Nodes are held by pointer, so the returned address survives later
// additions, until Clear or the end of the outline.
TPDFOutlineNode* TPDFOutlines::AddChild(TPDFOutlineNode* Parent, const QString& Title, int32_t PageIndex) {
  TPDFOutlineNode* owner = Parent ? Parent : &FTop;
  auto node = std::make_unique<TPDFOutlineNode>();
  node->FTitle = Title;
  node->FPageIndex = PageIndex;
  node->FParent = Parent;
  owner->FChildren.push_back(std::move(node));
  return owner->FChildren.back().get();
}

// Only stored here; Materialize hands it to the writer when the page begins, so it has to be set
// before the first drawing on the page.
void TPDFPage::SetSize(TPDFPageSize Size) { FSize = Size; }
void TPDFPage::SetOrientation(TPDFPageOrientation Orientation) { FOrientation = Orientation; }

// Points are 1/72 inch, so A4 at 96 pixels per inch is 595 * 96 / 72 = 793.3, rounded to 793.
// Landscape swaps the sides, as the table holds portrait sizes.
int32_t TPDFPage::GetWidth() const {
  const QSizeF s = PDFPageSizePoints(FSize);
  const double w = FOrientation == TPDFPageOrientation::poPageLandscape ? s.height() : s.width();
  return static_cast<int32_t>(std::lround(w * FDoc.Resolution / 72.0));
}

int32_t TPDFPage::GetHeight() const {
  const QSizeF s = PDFPageSizePoints(FSize);
  const double h = FOrientation == TPDFPageOrientation::poPageLandscape ? s.width() : s.height();
  return static_cast<int32_t>(std::lround(h * FDoc.Resolution / 72.0));
}

// An empty name selects the application's default font. The size must be above zero, as Qt
// requires.
void TPDFPage::SetActiveFont(const QString& Name, double Points) {
  FFont = Name.isEmpty() ? QFont() : QFont(Name);
  FFont.setPointSizeF(Points);
}

// Measured against the PDF writer instead of the screen, so the width is in the same units as the
// drawing coordinates.
double TPDFPage::GetTextWidth(const QString& Text) const {
  return QFontMetricsF(FFont, FDoc.FWriter.get()).horizontalAdvance(Text);
}

void TPDFPage::TextOut(double X, double Y, const QString& Text) {
  QPainter& p = FDoc.GetCanvas();
  p.save();
  p.setFont(FFont);
  // Qt places text by its baseline, so the font's ascent is added to the top edge: Y 100 with an
  // ascent of 12 draws at 112.
  const double baseline = Y + QFontMetricsF(FFont, FDoc.FWriter.get()).ascent();
  if (FRenderingMode != 1) p.drawText(QPointF(X, baseline), Text);
  // Mode 2 passes both tests and strokes over the fill already drawn. The outline takes the
  // painter's current pen colour, at a width of half a unit.
  if (FRenderingMode == 1 || FRenderingMode == 2) {
    QPainterPath path;
    path.addText(QPointF(X, baseline), FFont, Text);
    p.strokePath(path, QPen(p.pen().color(), 0.5));
  }
  p.restore();
}

// An unknown index draws nothing. The image is stretched to the box, whatever its proportions.
void TPDFPage::ShowImage(int32_t Index, double X, double Y, double Width, double Height) {
  if (Index < 0 || static_cast<size_t>(Index) >= FDoc.FImages.size()) return;
  FDoc.GetCanvas().drawImage(QRectF(X, Y, Width, Height), FDoc.FImages[static_cast<size_t>(Index)]);
}

TPDFDocument::TPDFDocument() = default;

// Covers a document dropped without EndDoc: the painter must end while its writer and buffer still
// exist. Nothing reaches the file in that case, and it stays empty as BeginDoc left it.
TPDFDocument::~TPDFDocument() {
  if (FPainter && FPainter->isActive()) FPainter->end();
}

// ExactMatch keeps Qt from substituting a standard size that is merely close, and zero margins put
// the drawing origin at the paper's corner. The size is given in portrait, and Qt turns it for
// landscape.
QPageLayout TPDFDocument::LayoutOf(const TPDFPage& Page) const {
  const QPageSize size(PDFPageSizePoints(Page.FSize), QPageSize::Point, QString(), QPageSize::ExactMatch);
  return QPageLayout(size,
                     Page.FOrientation == TPDFPageOrientation::poPageLandscape ? QPageLayout::Landscape
                                                                               : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0));
}

// FWriter marks the document as begun. The file is opened in a local first, so a failed open
// leaves the document unbegun and BeginDoc can be tried again. Qt writes to memory because Finish
// needs its complete output. Resolution has to be set before this call, and images added earlier
// are discarded.
void TPDFDocument::BeginDoc() {
  if (FWriter) throw std::logic_error("PDF document already begun");
  auto file = std::make_unique<QFile>(QString::fromStdString(FileName));
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error("cannot write " + FileName + ": " + file->errorString().toStdString());
  FFile = std::move(file);
  FBuffer = std::make_unique<QBuffer>();
  FBuffer->open(QIODevice::WriteOnly);
  FWriter = std::make_unique<QPdfWriter>(FBuffer.get());
  FWriter->setResolution(Resolution);
  FWriter->setTitle(DocumentInfo.Title);
  FWriter->setCreator(DocumentInfo.Creator);
  FPages.clear();
  FMaterialized = 0;
  FImages.clear();
  FPages.push_back(std::unique_ptr<TPDFPage>(new TPDFPage(*this)));
}

// Begins the pages not yet on the writer, as late as possible so their size can still change. The
// layout must be set first, since it applies to the page about to start. Starting the painter
// already opens page one; only later pages need newPage.
void TPDFDocument::Materialize() {
  while (FMaterialized < PageCount()) {
    FWriter->setPageLayout(LayoutOf(*FPages[static_cast<size_t>(FMaterialized)]));
    if (FMaterialized == 0) {
      FPainter = std::make_unique<QPainter>();
      if (!FPainter->begin(FWriter.get())) throw std::runtime_error("PDF writer could not begin");
    } else {
      FWriter->newPage();
    }
    ++FMaterialized;
  }
}

void TPDFDocument::NewPage() {
  if (!FWriter) throw std::logic_error("PDF document not begun");
  // Fixes the previous page's layout and keeps it in the file even if nothing was drawn on it. The
  // new page inherits size and orientation, but not the font or rendering mode.
  Materialize();
  auto page = std::unique_ptr<TPDFPage>(new TPDFPage(*this));
  page->FSize = FPages.back()->FSize;
  page->FOrientation = FPages.back()->FOrientation;
  FPages.push_back(std::move(page));
}

QPainter& TPDFDocument::GetCanvas() {
  if (!FWriter) throw std::logic_error("PDF document not begun");
  Materialize();
  return *FPainter;
}

int32_t TPDFDocument::AddImage(const QImage& Image) {
  FImages.push_back(Image);
  return static_cast<int32_t>(FImages.size()) - 1;
}

// Order matters: the last page is begun even if blank, ending the painter completes Qt's PDF, and
// only then is the buffer read. Resetting FWriter lets BeginDoc run again. The file moves to a
// local, so it is closed even when Finish or the write throws.
void TPDFDocument::EndDoc() {
  if (!FWriter) throw std::logic_error("PDF document not begun");
  Materialize();
  FPainter->end();
  FPainter.reset();
  FWriter.reset();
  const QByteArray qt = FBuffer->data();
  FBuffer.reset();
  std::unique_ptr<QFile> file = std::move(FFile);
  const std::string bytes = Finish(std::string(qt.constData(), static_cast<size_t>(qt.size())));
  if (file->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
      !file->flush())
    throw std::runtime_error("cannot write " + FileName + ": " + file->errorString().toStdString());
  file->close();
}

std::string TPDFDocument::Finish(const std::string& Qt) const {
  TPdfFile file = ParsePdf(Qt);
  const std::vector<int32_t> pages = file.PageNumbers();
  TPdfObject* catalog = file.Catalog();
  if (!catalog) throw TPdfError("PDF file has no catalog");
  constexpr const char* kModes[] = {"UseNone", "UseThumbs", "UseOutlines", "FullScreen"};
  // Edited as a copy and stored back through a fresh lookup at the end, so nothing depends on the
  // catalog pointer while objects are being added.
  TPdfObject cat = *catalog;
  cat.Set("PageMode", TPdfObject::MakeName(kModes[static_cast<size_t>(ViewerMode) & 3]));
  cat.Set("PageLayout", TPdfObject::MakeName("SinglePage"));
  if (!FOutlines.Top().empty() && !pages.empty()) {
    const int32_t root = file.Add(TPdfObject::MakeDict());
    TPdfObject outlines = TPdfObject::MakeDict();
    outlines.Set("Type", TPdfObject::MakeName("Outlines"));
    const int32_t count = WriteOutline(file, FOutlines.Top(), root, outlines, pages);
    outlines.Set("Count", TPdfObject::MakeInt(count));
    file.Find(root)->Value = std::move(outlines);
    cat.Set("Outlines", TPdfObject::MakeRef(root));
  }

  TPdfObject* info = file.Info();
  if (!info) {
    file.Trailer.Set("Info", TPdfObject::MakeRef(file.Add(TPdfObject::MakeDict())));
    // Looked up again, now that the trailer points to the new dictionary.
    info = file.Info();
  }
  // Title and creator were given to Qt in BeginDoc; setting them again picks up changes made since
  // then.
  info->Set("Title", TPdfObject::MakeString(PdfTextString(DocumentInfo.Title.toStdString())));
  info->Set("Creator", TPdfObject::MakeString(PdfTextString(DocumentInfo.Creator.toStdString())));
  if (!DocumentInfo.Keywords.isEmpty())
    info->Set("Keywords", TPdfObject::MakeString(PdfTextString(DocumentInfo.Keywords.toStdString())));
  if (!file.Trailer.Get("ID")) {
    // Both halves of the ID are equal, as is usual for a file that has not been updated since its
    // creation.
    const std::string id = RandomBytes(16);
    file.Trailer.Set("ID", TPdfObject::MakeArray({TPdfObject::MakeString(id, true), TPdfObject::MakeString(id, true)}));
  }

  // Encrypted with an owner password and the permissions; a document with
  // only a password to open it is encrypted too, under an owner password
  // nobody knows, with every permission.
  const bool owner = Security.State == TPDFSecurityState::ss256AES && !Security.OwnerPassword.empty();
  // A user password encrypts the file even when State is ssNone, while an owner password counts
  // only with ss256AES.
  const bool user = !Security.UserPassword.empty();
  std::optional<TPdfSecurity> security;
  int32_t encryptNum = 0;
  if (owner || user) {
    // Without an owner password, 32 random bytes become a 64-digit one that is not kept in the
    // document's settings.
    security = TPdfSecurity::Create(Security.UserPassword, owner ? Security.OwnerPassword : Hex(RandomBytes(32)),
                                    owner ? PermissionBits(Security.CryptoOptions) : kPdfAllPermissions);
    encryptNum = file.Add(security->Dictionary());
    file.Trailer.Set("Encrypt", TPdfObject::MakeRef(encryptNum));
    TPdfObject level = TPdfObject::MakeDict();
    level.Set("BaseVersion", TPdfObject::MakeName("1.7"));
    level.Set("ExtensionLevel", TPdfObject::MakeInt(8));
    TPdfObject extensions = TPdfObject::MakeDict();
    extensions.Set("ADBE", std::move(level));
    cat.Set("Extensions", std::move(extensions));
  }
  *file.Catalog() = std::move(cat);
  file.Version = "1.7";
  if (!security) return WritePdf(file);
  const TPdfSecurity& s = *security;
  // The object and generation numbers go unused, since 256-bit PDF encryption uses one key for the
  // whole file. The encryption dictionary's number is passed along because the PDF standard leaves
  // that dictionary's own strings unencrypted.
  return WritePdf(file, [&s](int32_t, int32_t, std::string_view Plain) { return s.Encrypt(Plain); }, encryptNum);
}

}  // namespace plat::pdf
