// The registry root table: how records and script lines name a root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Registry roots as stored in records: 0 HKLM, 1 HKCU, 2 HKCR, 3 HKU, 4 HKCC.
uint8_t RegRootIndex(std::string_view shortName);  // unknown names give 0
std::string RegRootName(unsigned index);           // "!ERROR!" above 4
uint32_t RegRootKey(unsigned index);               // predefined key value, 0 above 4
