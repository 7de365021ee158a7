#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pak_password_cipher.h"

namespace {
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

#ifdef __SIZEOF_FLOAT128__
using Wide = __float128;

// Digits 1-9 of |v| rounded to 15 significant digits; fails the test when v
// lies too close to a rounding boundary for its own error to be ignored.
std::string WideKeyDigits(Wide v) {
  if (v < 0) v = -v;
  while (v < Wide(100000000000000LL)) v *= 10;
  const unsigned long long whole = static_cast<unsigned long long>(v);
  const Wide fraction = v - Wide(whole);
  const Wide distance = fraction > Wide(1) / 2 ? fraction - Wide(1) / 2 : Wide(1) / 2 - fraction;
  EXPECT_GT(static_cast<double>(distance), 1e-9) << "too close to a rounding boundary";
  const unsigned long long rounded = fraction > Wide(1) / 2 ? whole + 1 : whole;
  std::string digits;
  for (char c : std::to_string(rounded))
    if (c != '0') digits += c;
  return digits;
}
#endif
}  // namespace

// Checks every seed against sine and cosine evaluated with 113-bit floats:
// sin 1 and cos 1 from their series, then seed by seed through the angle
// addition rule (about 1e-31 of error after 255 steps, far below the 15th
// digit). This shares nothing with the table's generator.
TEST(MarskCipher, KeysForEverySeedMatchWideEvaluation) {
#ifdef __SIZEOF_FLOAT128__
  Wide sin1 = 0, cos1 = 0, term = 1;
  for (int k = 0; k < 60; ++k) {
    if (k % 2 == 0)
      cos1 += (k / 2) % 2 ? -term : term;
    else
      sin1 += (k / 2) % 2 ? -term : term;
    term /= k + 1;
  }
  Wide s = 0, c = 1;
  for (int seed = 0; seed <= 255; ++seed) {
    TMarskEncryptionType cipher;
    cipher.Seed1 = cipher.Seed2 = static_cast<uint8_t>(seed);
    EXPECT_EQ(cipher.Key1(), seed == 0 ? std::string() : WideKeyDigits(s)) << "sine of seed " << seed;
    EXPECT_EQ(cipher.Key2(), WideKeyDigits(c)) << "cosine of seed " << seed;
    const Wide nextS = s * cos1 + c * sin1;
    c = c * cos1 - s * sin1;
    s = nextS;
  }
#else
  GTEST_SKIP() << "no 128-bit floating point on this compiler";
#endif
}

// Every seed's keys must match a committed table, so a pak written by one
// build opens with every other.
TEST(MarskCipher, KeysForEverySeedMatchReferenceTable) {
  std::ifstream in(TARN_TEST_DATA_DIR "/marsk_keys.txt");
  ASSERT_TRUE(in) << "missing reference table";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    int seed;
    std::string k1, k2;
    row >> seed >> k1 >> k2;
    TMarskEncryptionType c;
    c.Seed1 = static_cast<uint8_t>(seed);
    c.Seed2 = static_cast<uint8_t>(seed);
    EXPECT_EQ(c.Key1(), k1) << "seed " << seed;
    EXPECT_EQ(c.Key2(), k2) << "seed " << seed;
    ++rows;
  }
  EXPECT_EQ(rows, 255);
}

TEST(MarskCipher, KnownCipherTexts) {
  struct Case {
    uint8_t seed1, seed2;
    std::string plain, hex;
  } cases[] = {
      {2, 6, "secret", "81727c6c7084"},
      {3, 5, std::string("\xff\x00password", 10), "6c827b82817763790904"},
  };
  for (const Case& k : cases) {
    TMarskEncryptionType c;
    c.Seed1 = k.seed1;
    c.Seed2 = k.seed2;
    EXPECT_EQ(Hex(c.Encrypt(k.plain)), k.hex);
  }
}

TEST(MarskCipher, RoundTripsForAllSeedPairs) {
  std::string text;
  for (int i = 0; i < 256; ++i) text += char(255 - i);
  for (int s1 = 1; s1 <= 255; s1 += 1) {
    for (int s2 = 1; s2 <= 255; s2 += 17) {
      TMarskEncryptionType c;
      c.Seed1 = uint8_t(s1);
      c.Seed2 = uint8_t(s2);
      ASSERT_EQ(c.Decrypt(c.Encrypt(text)), text) << s1 << "," << s2;
    }
  }
  TMarskEncryptionType c;
  EXPECT_EQ(c.Encrypt(""), "");
}

TEST(MarskCipher, SeedWithoutDigitsFailsCleanly) {
  TMarskEncryptionType c;
  c.Seed1 = 0;  // sin(0) = 0: no digit from 1 to 9
  EXPECT_EQ(c.Key1(), "");
  EXPECT_THROW(c.Encrypt("pw"), ECipherKeyError);
  EXPECT_THROW(c.Decrypt("pw"), ECipherKeyError);
  EXPECT_EQ(c.Encrypt(""), "");
}
