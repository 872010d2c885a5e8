// CustomizerTexts: the toolbar customizer's texts, each in English and
// Russian and under its key 20001 to 20023 of a language file.
#pragma once

#include <cstdint>
#include <string>

namespace qbx {

class TLanguages;

inline constexpr int32_t CustCaption = 20001;
inline constexpr int32_t CustTabToolbars = 20002;
inline constexpr int32_t CustTabCommands = 20003;
inline constexpr int32_t CustTabShortcuts = 20004;
inline constexpr int32_t CustChange = 20005;
inline constexpr int32_t CustCommandsHelp = 20006;
inline constexpr int32_t CustOptions = 20007;
inline constexpr int32_t CustTextOptionFirst = 20008;  // 20008 .. 20011, the text options in order
inline constexpr int32_t CustIconOptionFirst = 20012;  // 20012 .. 20013, the icon options in order
inline constexpr int32_t CustTextLabel = 20014;
inline constexpr int32_t CustIconLabel = 20015;
inline constexpr int32_t CustVisible = 20016;
inline constexpr int32_t CustSkins = 20017;
inline constexpr int32_t CustClose = 20018;
inline constexpr int32_t CustReset = 20019;
inline constexpr int32_t CustShortcutInUse = 20020;  // two "%s": the holder's name, then the new one's
inline constexpr int32_t CustChangeShortcut = 20021;
inline constexpr int32_t CustSeparator = 20022;
inline constexpr int32_t CustBlankSeparator = 20023;

// Text Id in the current language; a language file's text of the two group
// captions gets one blank before and after. Empty for an unknown Id.
std::string CustomizerText(const TLanguages& Languages, int32_t Id);

}  // namespace qbx
