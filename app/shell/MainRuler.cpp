// MainRuler: the ruler above the editor, its colour from the skin hook, the
// Paragraph... command it opens on a right click, and ChangeUnits, which
// puts the setting Units on the ruler, the paragraph dialog and page setup.
#include <QAction>
#include <QPageLayout>
#include <QPrinter>
#include <QVBoxLayout>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteRuler.h"
#include "app/editing/ParagraphEdits.h"
#include "app/shell/Main.h"
#include "app/shell/ParaForm.h"

namespace qbx {
void TVornQuillbox::BuildRuler(QVBoxLayout& Layout) {
  FRuler = new TNoteRuler(*FEditor, FPanel1);
  FRuler->hide();
  FRuler->OnParagraphCommand = [this] { RVRuler1MouseDown(); };
  // The skin's colour, at start and whenever a skin is picked, unless the
  // window was given a hook of its own before it was built.
  if (!OnRulerSkinColor) OnRulerSkinColor = [this](const QColor& Color) { FRuler->SetRulerColor(Color); };
  Layout.addWidget(FRuler);
  connect(Action("TBXItem90"), &QAction::triggered, this, &TVornQuillbox::ParagraphClick);
}

void TVornQuillbox::RVRuler1MouseDown() {
  // A disabled command (no note, a read-only base) does nothing.
  if (QAction* paragraph = Action("TBXItem90")) paragraph->trigger();
}

void TVornQuillbox::ParagraphClick() {
  if (!FEditor->NoteShown() || FEditor->isReadOnly()) return;
  if (!FParaForm) FParaForm = new TParaForm(FLanguages, this);
  const TParaStyle before = CaretParaStyle(*FEditor);
  FParaForm->Fill(before, DisplayUnit());
  const bool ok = OnExecuteParaForm ? OnExecuteParaForm(*FParaForm) : FParaForm->exec() == QDialog::Accepted;
  if (ok) ApplyParagraphChange(*FEditor, before, FParaForm->Choice());
}

void TVornQuillbox::ChangeUnits(int32_t Units) {
  FUnits = static_cast<int32_t>(MeasureUnitOf(Units));
  if (FRuler) FRuler->SetUnits(DisplayUnit());
  if (FPrinter) ApplyPageSetupUnits();
}

void TVornQuillbox::ApplyPageSetupUnits() {
  // Millimetres for the metric units and pixels, inches for the others.
  const TMeasureUnit u = DisplayUnit();
  const bool metric =
      u == TMeasureUnit::Centimetres || u == TMeasureUnit::Millimetres || u == TMeasureUnit::Pixels;
  QPageLayout layout = FPrinter->pageLayout();
  layout.setUnits(metric ? QPageLayout::Millimeter : QPageLayout::Inch);
  FPrinter->setPageLayout(layout);
}

}  // namespace qbx
