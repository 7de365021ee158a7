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
