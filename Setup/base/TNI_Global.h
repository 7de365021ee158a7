// Text helpers shared by every format: the digit-key cipher, ReplaceAll and the
// registry root table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tarn_error.h"

// Raised for a digit key that holds a character other than 0-9 or is empty
// while there is text to encipher.
class EDigitKeyError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

// Adds (encode) or subtracts (decode) the value of the key's digits to the
// text's bytes, modulo 256, the key restarting after its last digit. The
// result has the text's length.
std::string DigitKeyEncode(std::string_view key, std::string_view text);
std::string DigitKeyDecode(std::string_view key, std::string_view text);

// Replaces every occurrence of search (ASCII letters compared without case,
// every other character exactly) by replacement, looking again from the start
// after each replacement, so a run like "\\\\" replaced by "\" collapses to
// one. When the replacement itself contains the search text that rule would
// never end; the search then resumes after the inserted text instead.
std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view search,
                          std::u16string_view replacement);

// Registry roots as stored in records: 0 HKLM, 1 HKCU, 2 HKCR, 3 HKU, 4 HKCC.
uint8_t RegRootIndex(std::string_view shortName);  // unknown names give 0
std::string RegRootName(unsigned index);           // "!ERROR!" above 4
uint32_t RegRootKey(unsigned index);               // predefined key value, 0 above 4
