// ChmResources: the program's resources of type "CODE" that the compiled
// help writer copies into every file: the window entry's template "D4003"
// and the fixed internal files "D4005" to "D4009" (their bytes are described
// in ChmResources.cpp).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qbx {

// The resource Name of type Section; false when the program has none.
bool FindChmResource(std::string_view Section, std::string_view Name, std::vector<uint8_t>& Bytes);

}  // namespace qbx
