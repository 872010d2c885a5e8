// PrefsTexts: the Preferences dialog's texts, each with its English and
// Russian form and the key (3001 to 3090) under which a language file gives
// it; texts without a key keep their English form while a file is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qbx {

class TLanguages;

struct TPrefsText {
  int32_t Id;        // language-file key; 0 for none
  const char* Name;  // the control that shows it; "" for a text set by code
  const char* English;
  const char* Russian;
};

extern const TPrefsText kPrefsTexts[];
extern const size_t kPrefsTextCount;

// Texts that the dialog's code places itself.
inline constexpr int32_t PrefsCaption = 3001;
inline constexpr int32_t PrefsPageFirst = 3002;  // 3002 .. 3007, see kPageKeys
inline constexpr int32_t PrefsSpellFirst = 3050;  // 3050 .. 3060 in Tag order
inline constexpr int32_t PrefsDoubleClickFirst = 3063;  // 3063 .. 3066
inline constexpr int32_t PrefsDoNotChangeFont = 3067;
inline constexpr int32_t PrefsEditHint = 3080;
inline constexpr int32_t PrefsExeFilter = 3085;
inline constexpr int32_t PrefsFolderTitle = 3086;
inline constexpr int32_t PrefsFolderHeadline = 3087;
// Texts without a key, named by numbers outside the key range.
inline constexpr int32_t PrefsUnitsFirst = -10;  // -10 .. -5: the six units
inline constexpr int32_t PrefsCreate = -20;
inline constexpr int32_t PrefsDoYouWantToDelete = -21;

// The form of text Id in the current language; empty for an unknown Id.
std::string PrefsText(const TLanguages& Languages, int32_t Id);

}  // namespace qbx
