// AnsiForm: the single-byte form of a text in a given code page, for files
// whose readers expect the text of one language's code page (the CHM index and
// contents).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

// W in CodePage: a base letter with combining marks is first joined into its
// precomposed letter where one exists and the marks left over are dropped;
// each character the page cannot hold becomes "?". Empty for an empty W and
// for a code page this system does not know.
std::string UA(std::u16string_view W, uint16_t CodePage);

}  // namespace qbx
