// The two small ciphers of stored texts. Neither is strong protection; both
// must be reproduced exactly because other copies of the program read what
// they write.
#pragma once

#include <cstdint>
#include <string>

#include "tarn_error.h"

class TEncryptionType {
 public:
  virtual ~TEncryptionType() = default;
  virtual std::string Encrypt(const std::string& plain) = 0;
  virtual std::string Decrypt(const std::string& cipher) = 0;
};

// Raised when a seed yields a key without digits (a Seed1 of 0, for example);
// ciphering with an empty key is refused rather than guessed.
class ECipherKeyError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

// The pak password cipher: key 1 is made of the digits 1-9 of the sine of
// Seed1, key 2 of the cosine of Seed2 (the exact values rounded to 15
// significant digits; see scripts/gen-marsk-keys.py). Encrypt
// adds key 1 in order, then key 2 reading the intermediate text backwards.
class TMarskEncryptionType : public TEncryptionType {
 public:
  uint8_t Seed1 = 3;
  uint8_t Seed2 = 4;

  std::string Encrypt(const std::string& plain) override;
  std::string Decrypt(const std::string& cipher) override;

  // The keys for the current seeds (exposed for checking and tools).
  std::string Key1() const;
  std::string Key2() const;
  // Whether both keys have digits; ciphering raises ECipherKeyError without.
  bool HasKeys() const;
};
