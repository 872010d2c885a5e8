// PdfExport: notes into one PDF file.
#include "app/export/PdfExport.h"

#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <stdexcept>

#include "app/editing/NoteTextDocument.h"
#include "app/export/NoteLayout.h"
#include "platform/pdf/PdfDocument.h"

namespace qbx {
namespace {

using namespace plat::pdf;

// The smallest printable width and height.
constexpr int32_t kMinPrintable = 50;
// The separator page: the icon's side, the caption's size in points.
constexpr int32_t kIconSide = 32;
constexpr double kCaptionPoints = 18;

// A box and its permission are matched by position alone, so kOptions, kAllowItems and the
// dialog's FAllow must keep one order. With only the first two boxes ticked the result is
// coCopyInformation | coPrint.
uint32_t CryptoOptions(const std::array<bool, 8>& Allow) {
  // In the order of the dialog's boxes.
  constexpr uint32_t kOptions[8] = {coCopyInformation, coPrint,          coPrintHi,     coModifyStructure,
                                    coModifyAnnotation, coFillAnnotation, coExtractInfo, coAssemble};
  uint32_t bits = 0;
  for (size_t i = 0; i < 8; ++i)
    if (Allow[i]) bits |= kOptions[i];
  return bits;
}

}  // namespace

TPdfExportResult ExportNotesToPdf(const TPdfExportJob& Job, const TPdfExportSource& Source) {
  const TPdfOptions& o = Job.Options;
  const int32_t left = MarginPixels(o.MarginLeft, Job.Ppi), top = MarginPixels(o.MarginTop, Job.Ppi);
  const int32_t right = MarginPixels(o.MarginRight, Job.Ppi), bottom = MarginPixels(o.MarginBottom, Job.Ppi);

  TPDFDocument doc;
  doc.FileName = Job.FileName;
  doc.Resolution = Job.Ppi;
  doc.DocumentInfo = {Job.Title, "Vorn Quillbox", "notes"};
  if (o.OwnerPasswordOn && !o.OwnerPassword.empty()) {
    doc.Security.State = TPDFSecurityState::ss256AES;
    doc.Security.OwnerPassword = o.OwnerPassword;
    doc.Security.CryptoOptions = CryptoOptions(o.Allow);
  }
  if (o.OpenPasswordOn && !o.OpenPassword.empty()) doc.Security.UserPassword = o.OpenPassword;
  doc.ViewerMode = static_cast<TPDFViewerMode>(std::clamp(o.View, 0, 3));

  const auto size = static_cast<TPDFPageSize>(std::clamp(o.PaperSize, 0, kPDFPageSizeCount - 1));
  const TPDFPageOrientation orientation =
      o.Landscape ? TPDFPageOrientation::poPageLandscape : TPDFPageOrientation::poPagePortrait;
  auto shape = [&](TPDFPage& Page) {
    Page.SetSize(size);
    Page.SetOrientation(orientation);
  };
  // Each further page gets the shape of the first, so the width and height measured once below
  // hold for the whole file.
  auto newPage = [&] {
    doc.NewPage();
    shape(doc.GetCurrentPage());
  };
  try {
    doc.BeginDoc();
  } catch (const std::runtime_error&) {
    return TPdfExportResult::NotBegun;
  }
  shape(doc.GetCurrentPage());
  const int32_t pageWidth = doc.GetCurrentPage().GetWidth(), pageHeight = doc.GetCurrentPage().GetHeight();
  // Margins that use up the page would make this negative: at 96 pixels an inch two margins of 150
  // mm take 567 pixels each, 1134 together, and the width becomes 50.
  const int32_t width = std::max(kMinPrintable, pageWidth - left - right);
  const int32_t height = std::max(kMinPrintable, pageHeight - top - bottom);

  TPDFOutlineNode* root = nullptr;
  if (Job.Several) {
    root = doc.Outlines().Add(nullptr, Job.BaseName, 0);
    root->Expanded = true;
  }
  // p decides when a page must be made. 0: no content page yet; 1: the page for the first content
  // is ready; above 1: make a page before drawing. Three one-page notes without separators take it
  // through 0, 1, 2, 3, 4.
  int32_t p = 0, previousLevel = 0;
  TPDFOutlineNode* current = root;
  for (int32_t r = Job.First; r <= Job.Last; ++r) {
    TExportNote note;
    TNoteLayout layout;
    // Reading comes before any page is made for the note, so a failure leaves neither a separator
    // page nor an outline entry for it.
    try {
      note = Source.ReadNote(r);
      BuildTextDocument(note.Doc, layout.Document(), Source.Palette);
    } catch (const std::exception&) {
      doc.EndDoc();
      return TPdfExportResult::NoteUnreadable;
    }
    layout.Init(doc.GetCanvas().device(), width);
    layout.Format(height);
    const QString name = QString::fromStdString(note.Name);

    if (Job.Several) {
      const QImage icon = Source.Icon ? Source.Icon(note.Pic) : QImage();
      const int32_t image = icon.isNull() ? -1 : doc.AddImage(icon);
      if (o.Separators) {
        if (p > 0) {
          newPage();
          ++p;
        }
        TPDFPage& page = doc.GetCurrentPage();
        page.SetTextRenderingMode(2);
        page.SetActiveFont(QString::fromStdString(note.FName), kCaptionPoints);
        page.ShowImage(image, (page.GetWidth() - kIconSide) / 2.0, page.GetHeight() / 2.0 - 50, kIconSide, kIconSide);
        // The text width depends on the font, so SetActiveFont has to come first.
        page.TextOut((page.GetWidth() - page.GetTextWidth(name)) / 2, page.GetHeight() / 2.0, name);
      }
      if (p == 0) {
        newPage();
        p = 1;
      }
      // The entry goes to the page on which the note's content begins.
      const int32_t level = note.Level;
      // A deeper note goes one step down however many levels it skips: level 3 after the initial 0
      // becomes a child of root. The page index counts from 0. For the first note the content page
      // exists already, hence the minus 1; for later ones GetPageNumber() is the index of the page
      // about to be made.
      if (level > previousLevel) {
        current = doc.Outlines().AddChild(current, name, p == 1 ? doc.GetPageNumber() - 1 : doc.GetPageNumber());
      } else {
        // Climbs one parent for each level lost, but not above root; Add then places the entry
        // beside the one reached. From level 5 to 4 that is one step.
        for (int32_t up = previousLevel - level; level < previousLevel && up > 0 && current != root; --up)
          current = current->Parent();
        current = doc.Outlines().Add(current, name, doc.GetPageNumber());
      }
      current->Expanded = note.Exp;
      previousLevel = level;
    }

    for (int32_t k = 0; k < layout.PageCount(); ++k) {
      if (k > 0 || p > 1) newPage();
      ++p;
      QPainter& canvas = doc.GetCanvas();
      // Without save and restore the shift by the margins would add up on a canvas that is used
      // again.
      canvas.save();
      canvas.translate(left, top);
      layout.DrawPage(k + 1, canvas);
      canvas.restore();
    }
  }
  doc.EndDoc();
  return TPdfExportResult::Written;
}

}  // namespace qbx
