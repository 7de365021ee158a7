/*
 * Maps short registry root names to indexes in a five-entry table, and maps indexes back to long
 * names and predefined key values.
 */
#include "registry_roots.h"

#include <algorithm>

namespace {
struct RegRoot {
  const char* shortName;
  const char* longName;
  uint32_t key;
};
constexpr RegRoot kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", 0x80000002u}, {"HKCU", "HKEY_CURRENT_USER", 0x80000001u},
    {"HKCR", "HKEY_CLASSES_ROOT", 0x80000000u},  {"HKU", "HKEY_USERS", 0x80000003u},
    {"HKCC", "HKEY_CURRENT_CONFIG", 0x80000005u},
};
}  // namespace

uint8_t RegRootIndex(std::string_view shortName) {
  std::string upper(shortName.data(), shortName.size());
  // Only ASCII letters are upper-cased, so "hkcu" gives 1; a name matching no entry gives 0, the
  // same index as HKLM.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; });
  for (uint8_t i = 0; i < 5; ++i)
    if (upper == kRoots[i].shortName) return i;
  return 0;
}

std::string RegRootName(unsigned index) { return index < 5 ? kRoots[index].longName : "!ERROR!"; }
uint32_t RegRootKey(unsigned index) { return index < 5 ? kRoots[index].key : 0; }
