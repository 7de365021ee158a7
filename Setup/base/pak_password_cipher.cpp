#include "pak_password_cipher.h"

namespace {
// The keys are fixed by the exact values of sine and cosine; a maths library
// may round the 15th digit of some seeds the other way (double precision does
// for seeds 91, 114, 142 and 218), so they come from a table computed with
// far more digits: per seed the sine's key, then the cosine's, each packed
// as the generator describes.
constexpr uint64_t kMarskKeys[256][2] = {
#include "marsk_key_table.inc"
};

std::string Unpacked(uint64_t key) {
  std::string digits(static_cast<size_t>(key & 0xF), '\0');
  for (char& digit : digits) {
    key >>= 4;
    digit = static_cast<char>('0' + (key & 0xF));
  }
  return digits;
}
}  // namespace

std::string TMarskEncryptionType::Key1() const { return Unpacked(kMarskKeys[Seed1][0]); }
std::string TMarskEncryptionType::Key2() const { return Unpacked(kMarskKeys[Seed2][1]); }
bool TMarskEncryptionType::HasKeys() const { return (kMarskKeys[Seed1][0] & 0xF) && (kMarskKeys[Seed2][1] & 0xF); }

namespace {
void RequireKey(const std::string& key, const char* which, unsigned seed) {
  if (key.empty())
    Raise(ECipherKeyError(std::string("cipher ") + which + " from seed " + std::to_string(seed) +
                          " has no digits"));
}
uint8_t Digit(const std::string& key, size_t i) { return static_cast<uint8_t>(key[i % key.size()] - '0'); }
}  // namespace

std::string TMarskEncryptionType::Encrypt(const std::string& plain) {
  if (plain.empty()) return std::string();
  const std::string k1 = Key1(), k2 = Key2();
  RequireKey(k1, "key 1", Seed1);
  RequireKey(k2, "key 2", Seed2);
  const size_t n = plain.size();
  std::string first(n, '\0'), out(n, '\0');
  for (size_t i = 0; i < n; ++i) first[i] = char(uint8_t(uint8_t(plain[i]) + Digit(k1, i)));
  for (size_t i = 0; i < n; ++i) out[i] = char(uint8_t(uint8_t(first[n - 1 - i]) + Digit(k2, i)));
  return out;
}

std::string TMarskEncryptionType::Decrypt(const std::string& cipher) {
  if (cipher.empty()) return std::string();
  const std::string k1 = Key1(), k2 = Key2();
  RequireKey(k1, "key 1", Seed1);
  RequireKey(k2, "key 2", Seed2);
  const size_t n = cipher.size();
  // Removing key 2 and prepending restores the intermediate byte order.
  std::string middle(n, '\0'), out(n, '\0');
  for (size_t i = 0; i < n; ++i) middle[n - 1 - i] = char(uint8_t(uint8_t(cipher[i]) - Digit(k2, i)));
  for (size_t i = 0; i < n; ++i) out[i] = char(uint8_t(uint8_t(middle[i]) - Digit(k1, i)));
  return out;
}
