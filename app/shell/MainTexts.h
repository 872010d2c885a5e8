// MainTexts: the main window's own texts (menu items, toolbar buttons,
// submenus, toolbar and panel captions, hints) in English and Russian, each
// under the key a language file gives it by (block 2001-2294 of section
// Data), and the few texts that no language file can give.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qbx {

// What of a component a text sets.
enum TTextProperty : uint8_t {
  tpCaption,      // a menu item's or button's caption, a submenu's title
  tpHint,         // the tool tip
  tpText,         // a toolbar's or panel's title, a label's text
  tpChevronHint,  // the tool tip of a toolbar's button for the buttons that do not fit
  tpFooter,       // a calendar's footer
};

// The widget property that carries a footer's text (tpFooter): the calendar
// shows it before today's date.
inline constexpr const char* kFooterProperty = "qbxFooter";

// How a language file's text is treated beyond the fixed suffix.
enum TTextFlag : uint8_t {
  tfNone,
  tfFileBlank,       // one blank is appended to the file's text
  tfFileLineBreaks,  // "<BR>" (any case) in the file's text stands for LF CR
};

// One text of the main window. Suffix is a fixed part that follows the
// text in every language (a TAB and an extension, a TAB and a function's
// name); English and Russian are given without it.
struct TMainText {
  int32_t Key;
  const char* Component;
  TTextProperty Property;
  const char* English;
  const char* Russian;
  const char* Suffix;
  TTextFlag Flag;
};
// In ascending key order; where several keys set the same component the
// later key's text is the one that shows.
extern const TMainText kMainTexts[];
extern const size_t kMainTextCount;

// Texts without a key: with a language file in use they keep what they
// show, except the captions of editor actions, which take the editor
// actions' language then. (The search bar's own such texts are the bar's.)
struct TKeylessText {
  const char* Component;
  TTextProperty Property;
  const char* English;
  const char* Russian;
  bool EditorAction = false;
};
extern const TKeylessText kKeylessTexts[];
extern const size_t kKeylessTextCount;

}  // namespace qbx
