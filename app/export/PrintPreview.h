// PrintPreview: the print preview window TPreview: the current note's
// printer pages with a toolbar to print, set up the page, zoom (a percent,
// 100 %, the whole page, the page width) and go through the pages.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QTextDocument;
class QToolBar;

namespace qbx {

class TLanguages;
class TNotePrint;

// The zoom a text asks for: its digits in order as a number (100 when it
// has none), within 10 to 500.
int32_t ZoomFromText(const QString& Text);
// The page a text asks for: its digits as a number (1 when none), within 1
// and Count.
int32_t PageFromText(const QString& Text, int32_t Count);

class TPreview : public QDialog {
  Q_OBJECT
public:
  // Print, Printer and Languages: the window's (not owned; they outlive the preview).
  TPreview(TNotePrint& Print, QPrinter& Printer, const TLanguages& Languages, QWidget* Parent);

  // The document shown (the editor's); the print command; the page
  // set-up, true when confirmed.
  std::function<const QTextDocument*()> Source;
  std::function<void()> OnPrint;
  std::function<bool()> OnPageSetup;
  // The source has just been laid out into pages (the editor shows where
  // they begin).
  std::function<void()> OnPagesLaid;

  // Lays the source out again and shows the first page.
  void Reformat();
  void UpdateControls();
  void FormShow();
  void ZoomComboBox1Change();
  void PageEdit1AcceptText();
  void SpTBXItem2Click();
  void GoToPage(int32_t Page);

  int32_t PageCount() const;
  int32_t CurrentPage() const;
  int32_t ZoomPercent() const;
  QPrintPreviewWidget* RVPrintPreview1() const { return FPreview; }
  QComboBox* ZoomComboBox1() const { return FZoom; }
  QLineEdit* PageEdit1() const { return FPageEdit; }
  QLabel* LabelItem3() const { return FOfLabel; }
  // SpTBXItem1 .. SpTBXItem10 by their number.
  QAction* Item(int N) const;

protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void done(int Result) override;

private:
  TNotePrint& FPrint;           // not owned
  QPrinter& FPrinter;           // not owned
  const TLanguages& FLanguages;  // not owned
  QToolBar* FBar;
  QPrintPreviewWidget* FPreview;
  QComboBox* FZoom;
  QLineEdit* FPageEdit;
  QLabel *FZoomLabel, *FPagesLabel, *FOfLabel;
  QAction* FItems[10] = {};
};

}  // namespace qbx
