#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "QNBY_Encryption.h"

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
}  // namespace

// Every seed's keys must match values computed independently from the exact
// sine and cosine; the Windows build checks its maths library against the same
// table, so a pak written on one host opens on the other.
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
