/*
 * Implements the shared text helpers: a byte-shifting cipher driven by a string of decimal digits,
 * a case-insensitive replace-all for 8-bit and 16-bit text, and lookups in a five-entry registry
 * root table. ReplaceAll builds on FindFolded, which folds only ASCII A-Z. The registry functions
 * all index the same kRoots array, so its order fixes the numbers stored in records.
 */
#include "TNI_Global.h"

#include <algorithm>

namespace {
// The output is sized first, so an empty text returns before the key is checked; a bad key only
// raises when there is text. Example: key "12" on text "ABC" encodes to "BDD" (A+1, B+2, C+1). The
// sum wraps through uint8_t, so 0xFF plus 1 gives 0x00.
std::string DigitKeyApply(std::string_view key, std::string_view text, int sign) {
  std::string out(text.size(), '\0');
  if (text.empty()) return out;
  if (key.empty()) Raise(EDigitKeyError("the digit key is empty"));
  for (char c : key)
    if (c < '0' || c > '9')
      Raise(EDigitKeyError(std::string("'") + c + "' is not a valid integer value"));
  size_t k = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int d = key[k] - '0';
    out[i] = static_cast<char>(static_cast<uint8_t>(static_cast<uint8_t>(text[i]) + sign * d));
    if (++k == key.size()) k = 0;
  }
  return out;
}

template <typename C>
C FoldAscii(C c) {
  return (c >= C('A') && c <= C('Z')) ? C(c + ('a' - 'A')) : c;
}

// First position at or after from where search occurs, or npos.
template <typename C>
size_t FindFolded(std::basic_string_view<C> text, std::basic_string_view<C> search, size_t from) {
  // An empty search never matches, so ReplaceAll returns its text unchanged for it.
  if (search.empty() || text.size() < search.size()) return std::basic_string_view<C>::npos;
  const C first = FoldAscii(search[0]);
  for (size_t i = from; i + search.size() <= text.size(); ++i) {
    if (FoldAscii(text[i]) != first) continue;
    size_t j = 1;
    while (j < search.size() && FoldAscii(text[i + j]) == FoldAscii(search[j])) ++j;
    if (j == search.size()) return i;
  }
  return std::basic_string_view<C>::npos;
}

template <typename C>
std::basic_string<C> ReplaceAllImpl(std::basic_string_view<C> text, std::basic_string_view<C> search,
                                    std::basic_string_view<C> replacement) {
  std::basic_string<C> s(text.data(), text.size());
  if (search.empty()) return s;
  // If the replacement itself contains a match, rescanning the inserted text would never end.
  // Example: search "a" with replacement "ab" turns "aa" into "abab", resuming at 2 and then at 4.
  const bool selfFeeding = FindFolded(replacement, search, 0) != std::basic_string_view<C>::npos;
  size_t from = 0;
  for (;;) {
    size_t at = FindFolded(std::basic_string_view<C>(s), search, from);
    if (at == std::basic_string_view<C>::npos) return s;
    s.replace(at, search.size(), replacement);
    // In the other branch, search "aa" with replacement "a" on "aaaa" restarts at 0 each time,
    // giving "aaa", then "aa", then "a".
    if (selfFeeding) {
      from = at + replacement.size();
    } else {
      // Nothing before the match changed and nothing matched there, so a new
      // match can only start where it overlaps the inserted text; starting
      // here gives the same result as searching from the beginning.
      from = at >= search.size() - 1 ? at - (search.size() - 1) : 0;
    }
  }
}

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

std::string DigitKeyEncode(std::string_view key, std::string_view text) { return DigitKeyApply(key, text, 1); }
std::string DigitKeyDecode(std::string_view key, std::string_view text) { return DigitKeyApply(key, text, -1); }

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
  return ReplaceAllImpl(text, search, replacement);
}
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view search, std::u16string_view replacement) {
  return ReplaceAllImpl(text, search, replacement);
}

uint8_t RegRootIndex(std::string_view shortName) {
  std::string upper(shortName.data(), shortName.size());
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; });
  // Names are upper-cased in ASCII first, so "hkcu" gives 1. An unknown name falls back to 0, the
  // same index as HKLM.
  for (uint8_t i = 0; i < 5; ++i)
    if (upper == kRoots[i].shortName) return i;
  return 0;
}

std::string RegRootName(unsigned index) { return index < 5 ? kRoots[index].longName : "!ERROR!"; }
uint32_t RegRootKey(unsigned index) { return index < 5 ? kRoots[index].key : 0; }
