// LanguageChange: the main window's texts in the current language. The
// texts of the window's own components are first worked out by component
// name: each text of the list in English, Russian or as the language file
// gives it (with its fixed parts), then the captions made from others: the
// popup items that show their shortcut after a TAB, the items that repeat
// another item's caption, the style box's hint, the panels' titles without
// their accelerator mark and the toolbars' chevron hints. They are then set
// on every object of the window that carries the component's name, or the
// name this window gives that component. Controls with texts of their own
// join the change with a texts function (TLanguageChange::Add); those run
// after the window's own texts, in the order they were added.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/Languages.h"
#include "app/shell/MainTexts.h"

class QAbstractItemView;
class QObject;

namespace qbx {

class TMainTextState {
public:
  using TKey = std::pair<std::string, TTextProperty>;

  // The texts in the language of Languages; none when the language sets
  // nothing (a language file in use but none chosen, or an unknown value).
  static std::optional<TMainTextState> Compute(const TLanguages& Languages);

  // The text of Component's Property; nullptr when the language sets none.
  const std::string* Get(const std::string& Component, TTextProperty Property) const;
  void Set(const std::string& Component, TTextProperty Property, std::string Text);
  const std::map<TKey, std::string>& Texts() const { return FTexts; }

private:
  // The captions and hints made from other components' texts.
  void Derive();
  // Component's caption; empty when it has none.
  std::string Caption(const std::string& Component) const;

  std::map<TKey, std::string> FTexts;
};

// The names of the objects of the main window that show Component's texts:
// the component's own name, and the name this window gives it where that
// differs (only that one where an object of another role has the name).
std::vector<std::string> ObjectNamesOf(const std::string& Component);

// Sets every text of State on the objects below Window that carry the
// component's name (ObjectNamesOf): actions, submenus, toolbars, panels,
// labels and other widgets. A component the window does not have is left out.
void ApplyMainTexts(QObject& Window, const TMainTextState& State);

// The column titles of the attachments list, in column order: the shared
// texts 1081 to 1089 in the current language.
void SetAttachmentColumnTitles(QAbstractItemView& List, const TLanguages& Languages);

class TLanguageChange {
public:
  using TTextsFunction = std::function<void(const TLanguages&)>;

  // Texts runs at every language change, after the window's own texts.
  void Add(TTextsFunction Texts) { FTexts.push_back(std::move(Texts)); }

  // Sets UICodePage to the language's code page, applies the language to
  // Window and runs the texts functions; false, with nothing changed, when
  // the language sets nothing.
  bool Run(QObject& Window, TLanguages& Languages) const;

private:
  std::vector<TTextsFunction> FTexts;
};

}  // namespace qbx
