// CustomizerTexts: the built-in texts of the toolbar customizer, UTF-8.
#include "app/shell/CustomizerTexts.h"

#include <iterator>

#include "app/shell/Languages.h"

namespace qbx {
namespace {

// Holds the customizer's built-in texts in English and Russian and looks one up by its id. The
// table decides which ids exist; CustomizerText then takes the words from the language file when
// UILanguage is LangFile, from the Russian column when it is LangRussian, and from the English
// column otherwise.
struct TCustomizerText {
  int32_t Id;
  const char* English;
  const char* Russian;
};

// Two-line texts break with LF CR, as every built-in text of the program.
constexpr TCustomizerText kTexts[] = {
    {20001, "Toolbar Customization", "Настройка панелей инструментов"},
    {20002, "Toolbars", "Панели"},
    {20003, "Commands", "Команды"},
    {20004, "Shortcuts", "Сочетания клавиш"},
    {20005, "Change", "Изменить"},
    {20006,
     "To add command buttons, drag and drop commands onto a toolbar. To remove command buttons, drag them off the "
     "toolbar and drop them on the commands list.",
     "Чтобы добавить кнопку, перетащите команду на панель. Чтобы убрать кнопку, перетащите её с панели в список "
     "команд."},
    {20007, " options ", " параметры "},
    {20008, "Icons + Selective Text", "Значки и избранный текст"},
    {20009, "Icons", "Значки"},
    {20010, "Icons + Text", "Значки и текст"},
    {20011, "Text", "Текст"},
    {20012, "Large images", "Крупные значки"},
    {20013, "Small images", "Мелкие значки"},
    {20014, "Text Options:", "Текст:"},
    {20015, "Icon Options:", "Значки:"},
    {20016, "Visible", "Видимая"},
    {20017, " skins ", " скины "},
    {20018, "Close", "Закрыть"},
    {20019, "Default Options", "По умолчанию"},
    {20020, "The shortcut is already being used by the \"%s\" command.\n\rDo you want to reassign it to the \"%s\" command?",
     "Это сочетание уже назначено команде \"%s\".\n\rНазначить его команде \"%s\"?"},
    {20021, "Change Shortcut", "Изменить сочетание клавиш"},
    {20022, "[ Separator ]", "[ Разделитель ]"},
    {20023, "[ Blank Separator ]", "[ Пустой разделитель ]"},
};

}  // namespace

std::string CustomizerText(const TLanguages& Languages, int32_t Id) {
  for (const TCustomizerText& t : kTexts) {
    if (t.Id != Id) continue;
    // The table's own columns are no fallback here: whatever the language file gives for the id is
    // returned.
    if (Languages.UILanguage == LangFile) {
      std::string text = Languages.LangStrings.Get(Id);
      // The built-in group titles carry a space on each side, and a title from a language file
      // gets the same, so "options" becomes " options ".
      if (Id == CustOptions || Id == CustSkins) text = " " + text + " ";
      return text;
    }
    return Languages.UILanguage == LangRussian ? t.Russian : t.English;
  }
  // An id that is not in the table gives an empty text, even when a language file is in use.
  return {};
}

}  // namespace qbx
