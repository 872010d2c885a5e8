// ChmLanguages: the languages a compiled help file can be marked with, as
// the CHM Parameters dialog lists them: item 0 "None" (no language), then
// 188 languages with their Windows language identifiers (CHMLanguageIDs),
// and the ANSI code page that each language's texts use.
#pragma once

#include <cstdint>
#include <string>

namespace qbx {

inline constexpr int32_t kChmLanguageCount = 189;

struct TChmLanguage {
  const char* Name;
  uint32_t Id;  // the language identifier (LCID); 0 for "None"
};

// Item Index of the list (0 .. kChmLanguageCount - 1).
const TChmLanguage& ChmLanguage(int32_t Index);

// The default ANSI code page of the language LanguageId; the system's ANSI
// code page when the language has none of its own or is not known.
uint16_t ChmLanguageCodePage(uint32_t LanguageId);

}  // namespace qbx
