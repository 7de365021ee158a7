/*
 * Shifts each byte of a text up (encode) or down (decode) by the next digit of a cycling key,
 * modulo 256; for example, key "12" on "ABC" encodes to "BDD".
 */
#include "digit_key_cipher.h"

#include <cstdint>

namespace {
std::string DigitKeyApply(std::string_view key, std::string_view text, int sign) {
  std::string out(text.size(), '\0');
  // An empty text returns before the key is checked, so any key is accepted for it.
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
}  // namespace

std::string DigitKeyEncode(std::string_view key, std::string_view text) { return DigitKeyApply(key, text, 1); }
std::string DigitKeyDecode(std::string_view key, std::string_view text) { return DigitKeyApply(key, text, -1); }
