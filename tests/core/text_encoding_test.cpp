#include "text_encoding.h"

#include <gtest/gtest.h>

TEST(TextEncoding, AnsiRoundTripsThroughUtf16AndUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string back;
  EXPECT_TRUE(Utf16ToAnsi(AnsiToUtf16(all), back));
  EXPECT_EQ(back, all);
  EXPECT_TRUE(Utf8ToAnsi(AnsiToUtf8(all), back));
  EXPECT_EQ(back, all);
}

TEST(TextEncoding, KnownCharacters) {
  struct Case { const char* ansi; const char* utf8; };
  const Case cases[] = {
      {"caf\xE9.txt", "caf\xC3\xA9.txt"},
      {"\x80 \x9F \xFF", "\xE2\x82\xAC \xC5\xB8 \xC3\xBF"},
      {"Jos\xE9\\Spiele", "Jos\xC3\xA9\\Spiele"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
    std::string ansi;
    EXPECT_TRUE(Utf8ToAnsi(c.utf8, ansi));
    EXPECT_EQ(ansi, c.ansi);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), AnsiToUtf16(c.ansi));
  }
}

TEST(TextEncoding, CharactersOutsideTheCodePageAreReported) {
  std::string out;
  EXPECT_FALSE(Utf8ToAnsi("\xE4\xB8\xAD.txt", out));  // a CJK character
  EXPECT_EQ(out, "?.txt");
  EXPECT_FALSE(Utf8ToAnsi("a\xC3", out));             // cut sequence
  EXPECT_FALSE(Utf8ToAnsi("\xC0\xAF", out));          // overlong form
  EXPECT_FALSE(Utf16ToAnsi(u"\xD800x", out));         // unpaired surrogate
  EXPECT_EQ(out, "?x");
}

TEST(TextEncoding, Utf16AndUtf8AgreeBeyondTheBasicPlane) {
  const std::string utf8 = "\xF0\x9F\x8E\xAE game";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(utf8)), utf8);
  EXPECT_EQ(Utf8ToUtf16(utf8).size(), 7u);
}

// Bytes 0x80 to 0x9F are where Windows-1252 differs from Latin-1: each one
// against the published code page table (the five it leaves undefined keep
// their own number, as the system's conversion does). Both directions.
TEST(TextEncoding, EveryByteFrom80To9FMatchesThePublishedTable) {
  const char16_t published[32] = {
      u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',  // 80-87
      u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',  // 88-8F
      u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',  // 90-97
      u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'}; // 98-9F
  for (int i = 0; i < 32; ++i) {
    const std::string byte(1, static_cast<char>(0x80 + i));
    SCOPED_TRACE(0x80 + i);
    EXPECT_EQ(AnsiToUtf16(byte), std::u16string(1, published[i]));
    std::string back;
    EXPECT_TRUE(Utf16ToAnsi(std::u16string(1, published[i]), back));
    EXPECT_EQ(back, byte);
    EXPECT_EQ(Utf8ToUtf16(AnsiToUtf8(byte)), std::u16string(1, published[i]));
  }
}
