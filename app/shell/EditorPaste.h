// EditorPaste: what a paste into the note editor does (RichViewEdit1Paste):
// plain text when PlainPaste is set; HTML through the HTML importer, or as
// plain text with PasteHTMLasText, except Word's, which the editor takes by
// its own rules; a bitmap as a PNG picture with PasteBMPasPNG; everything
// else by the editor's own rules. Also the Paste As submenu's items by the
// clipboard's formats and their paste, and the clearing of the clipboard.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMimeData;

namespace qbx {

class TNoteEditor;
class TWebPictures;
struct TSettings;

class TEditorPaste {
public:
  struct THooks {
    // The upper-cased executable name of the clipboard's owner.
    std::function<std::string()> ClipboardOwnerExe;
    // EscWhileDisabled := false before an import.
    std::function<void()> ClearEscWhileDisabled;
    std::function<void()> UpdateEditorUI;
  };
  // All not owned; they outlive this object.
  TEditorPaste(TNoteEditor& Editor, const TSettings& Settings, TWebPictures& WebPictures, THooks Hooks);

  void RichViewEdit1Paste(const QMimeData& Data, bool& DoDefault);
  // Inserts Html through the HTML importer as one undo step; its pictures
  // come from RichViewEdit1ImportPicture.
  void PasteHtml(const QString& Html);
  void PasteBitmapAsPng(const QMimeData& Data);
  // Shows each of Items (Tags 1 to 7 in data()) exactly when the clipboard
  // holds its format.
  void PasteAsSubmenuItem2Popup(const std::vector<QAction*>& Items);
  // Pastes the clipboard in the format of Tag.
  void SpTBXItem6Click(int Tag);
  // Empties the clipboard.
  void SpTBXItem5Click();

private:
  TNoteEditor& FEditor;
  const TSettings& FSettings;
  TWebPictures& FWeb;
  THooks FHooks;
};

}  // namespace qbx
