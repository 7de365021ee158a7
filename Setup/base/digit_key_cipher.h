// The digit-key cipher of the install log's lines and the update parameters:
// each byte shifted by the next digit of a key.
#pragma once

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
