// EditorPaste: the paste rules of the note editor.
#include "app/shell/EditorPaste.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <exception>

#include "app/editing/GraphicToPng.h"
#include "app/editing/HtmlImport.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteInsert.h"
#include "app/editing/PasteRules.h"
#include "app/shell/Settings.h"
#include "app/shell/WebPictures.h"
#include "platform/AnsiText.h"

namespace qbx {

TEditorPaste::TEditorPaste(TNoteEditor& Editor, const TSettings& Settings, TWebPictures& WebPictures, THooks Hooks)
    : FEditor(Editor), FSettings(Settings), FWeb(WebPictures), FHooks(std::move(Hooks)) {}

void TEditorPaste::RichViewEdit1Paste(const QMimeData& Data, bool& DoDefault) {
  TPasteInputs in;
  in.PlainPaste = FSettings.PlainPaste;
  in.PasteHTMLasText = FSettings.PasteHTMLasText;
  in.PasteBMPasPNG = FSettings.PasteBMPasPNG;
  in.HasHtml = Data.hasFormat(CF_HTML);
  in.HasBitmap = Data.hasImage();
  // Only HTML asks who put it there.
  if (in.HasHtml && !in.PlainPaste && FHooks.ClipboardOwnerExe) in.OwnerExe = FHooks.ClipboardOwnerExe();
  switch (PasteRule(in)) {
    case TPasteRule::Default:
      DoDefault = true;
      return;
    case TPasteRule::PlainText:
      DoDefault = false;
      InsertText(FEditor, Data.text());
      return;
    case TPasteRule::Html:
      DoDefault = false;
      PasteHtml(Data.html());
      return;
    case TPasteRule::BitmapAsPng:
      DoDefault = false;
      PasteBitmapAsPng(Data);
      return;
  }
}

void TEditorPaste::PasteHtml(const QString& Html) {
  if (FHooks.ClearEscWhileDisabled) FHooks.ClearEscWhileDisabled();
  try {
    TScratchDocument scratch;
    ImportHtml(Html, scratch, [this](const QString& Location, int32_t Width, int32_t Height) {
      return FWeb.RichViewEdit1ImportPicture(Location, Width, Height);
    });
    InsertTextDocument(FEditor, scratch, nullptr);
  } catch (const std::exception&) {
    // A paste that fails inserts nothing and says nothing.
  }
}

void TEditorPaste::PasteBitmapAsPng(const QMimeData& Data) {
  TGraphicSource source;
  if (Data.hasFormat("image/png")) {
    source.Kind = TGraphicSource::TKind::Png;
    source.Image = QImage::fromData(Data.data("image/png"), "PNG");
  } else {
    source.Image = qvariant_cast<QImage>(Data.imageData());
  }
  if (source.Image.isNull()) return;
  QImage png;
  GraphicToPng32(source, png);
  InsertPicture(FEditor, PngPicture(png), QTextCharFormat::AlignBottom, QString());
}

void TEditorPaste::PasteAsSubmenuItem2Popup(const std::vector<QAction*>& Items) {
  const std::vector<int> tags = PasteAsTags(QGuiApplication::clipboard()->mimeData());
  for (QAction* item : Items)
    item->setVisible(std::find(tags.begin(), tags.end(), item->data().toInt()) != tags.end());
}

void TEditorPaste::SpTBXItem6Click(int Tag) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || FEditor.isReadOnly()) return;
  switch (Tag) {
    case 1:
      FEditor.PasteOwnFormat(*data);
      break;
    case 2:
      FEditor.PasteRtf(*data);
      break;
    case 3: {
      // Through the code page: what it cannot hold is lost as it would be.
      const QString text = data->text();
      const plat::AnsiString ansi = plat::WideToAnsi(std::u16string_view(
          reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
      const std::u16string wide = plat::AnsiToWide(ansi);
      InsertText(FEditor, QString::fromStdU16String(wide));
      break;
    }
    case 4:
      InsertText(FEditor, data->text());
      break;
    case 5: {
      QMimeData bitmap;
      bitmap.setImageData(data->imageData());
      FEditor.PasteDefault(bitmap);
      break;
    }
    case 6:
      FEditor.PasteMetafile(*data);
      break;
    case 7:
      PasteHtml(data->html());
      break;
    default:
      break;
  }
  if (FHooks.UpdateEditorUI) FHooks.UpdateEditorUI();
}

void TEditorPaste::SpTBXItem5Click() {
  QGuiApplication::clipboard()->clear();
  if (FHooks.UpdateEditorUI) FHooks.UpdateEditorUI();
}

}  // namespace qbx
