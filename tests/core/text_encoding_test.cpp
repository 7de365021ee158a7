#include "text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every byte survives the trip through the program's text, so a stored
// string of any bytes (an enciphered password, say) reads back as written.
TEST(TextEncoding, CodePageRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string back;
  EXPECT_TRUE(Utf8ToCodePage(CodePageToUtf8(all), back));
  EXPECT_EQ(back, all);
  EXPECT_TRUE(TextToStored(StoredToText(all, TStoredText::CodePage), TStoredText::CodePage, back));
  EXPECT_EQ(back, all);
  EXPECT_EQ(Utf8ToUtf16(CodePageToUtf8(all)), CodePageToUtf16(all));
}

TEST(TextEncoding, KnownCharacters) {
  struct Case { const char* ansi; const char* utf8; };
  const Case cases[] = {
      {"caf\xE9.txt", "caf\xC3\xA9.txt"},
      {"\x80 \x9F \xFF", "\xE2\x82\xAC \xC5\xB8 \xC3\xBF"},
      {"Jos\xE9\\Spiele", "Jos\xC3\xA9\\Spiele"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageToUtf8(c.ansi), c.utf8);
    std::string ansi;
    EXPECT_TRUE(Utf8ToCodePage(c.utf8, ansi));
    EXPECT_EQ(ansi, c.ansi);
    EXPECT_TRUE(FitsCodePage(c.utf8));
    EXPECT_EQ(Utf8ToUtf16(c.utf8), CodePageToUtf16(c.ansi));
  }
}

TEST(TextEncoding, CharactersOutsideTheCodePageAreReported) {
  std::string out;
  EXPECT_FALSE(Utf8ToCodePage("\xE4\xB8\xAD.txt", out));  // a CJK character
  EXPECT_EQ(out, "?.txt");
  EXPECT_FALSE(FitsCodePage("\xE4\xB8\xAD.txt"));
  EXPECT_FALSE(Utf8ToCodePage("a\xC3", out));             // cut sequence
  EXPECT_FALSE(Utf8ToCodePage("\xC0\xAF", out));          // overlong form
  EXPECT_FALSE(FitsCodePage("\xC0\xAF"));
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // unpaired surrogate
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
    EXPECT_EQ(CodePageToUtf16(byte), std::u16string(1, published[i]));
    std::string back;
    EXPECT_TRUE(Utf8ToCodePage(Utf16ToUtf8(std::u16string(1, published[i])), back));
    EXPECT_EQ(back, byte);
    EXPECT_EQ(Utf8ToUtf16(CodePageToUtf8(byte)), std::u16string(1, published[i]));
  }
}

// A writer keeps the code page while it holds every text, and only then.
TEST(TextEncoding, StoredFormIsTheCodePageWhileItHoldsEveryText) {
  struct Case { std::vector<std::string> texts; TStoredText form; };
  const Case cases[] = {
      {{}, TStoredText::CodePage},
      {{"C:\\Games\\Tarn", "caf\xC3\xA9 \xE2\x82\xAC"}, TStoredText::CodePage},
      {{"C:\\Games", "C:\\\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B"}, TStoredText::Utf8},  // Cyrillic
      {{"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"}, TStoredText::Utf8},                  // Japanese
      {{"\xCE\x95\xCE\xBB"}, TStoredText::Utf8},                                        // Greek
      {{"save \xF0\x9F\x8E\xAE.dat"}, TStoredText::Utf8},                                // emoji
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredFormFor(c.texts), c.form);
    for (const std::string& t : c.texts) {
      std::string stored;
      EXPECT_TRUE(TextToStored(t, c.form, stored));
      EXPECT_EQ(StoredToText(stored, c.form), t);
    }
  }
  std::string stored;
  EXPECT_FALSE(TextToStored("\xCE\x95", TStoredText::CodePage, stored));
  // A UTF-8 package with damaged bytes reads as text, never as bytes the
  // system would take for something else.
  EXPECT_EQ(StoredToText("a\xFF" "b", TStoredText::Utf8), "a\xEF\xBF\xBD" "b");
}

TEST(TextEncoding, PublisherFilesAreUtf8OrTheCodePage) {
  struct Case { const char* bytes; const char* text; };
  const Case cases[] = {
      {"caption=Caf\xE9", "caption=Caf\xC3\xA9"},                 // Windows-1252
      {"caption=Caf\xC3\xA9", "caption=Caf\xC3\xA9"},            // UTF-8
      {"\xEF\xBB\xBF" "caption=\xD0\x98", "caption=\xD0\x98"},  // UTF-8 with its mark
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(PublisherTextToUtf8(c.bytes), c.text) << c.bytes;
  size_t mark = 0;
  EXPECT_EQ(DetectTextFileEncoding("name \"Caf\xE9\"", mark), TTextFileEncoding::CodePage);
  EXPECT_EQ(DetectTextFileEncoding("name \"Caf\xC3\xA9\"", mark), TTextFileEncoding::Utf8);
  EXPECT_EQ(mark, 0u);
}

// Letters of the code page fold as they always did; other letters compare as
// they are, in every form (same length in UTF-8, so no text grows).
TEST(TextEncoding, CaseFoldingKeepsTheCodePageRules) {
  struct Case { const char* a; const char* b; bool same; };
  const Case cases[] = {
      {"SETUPINFO", "SetupInfo", true},
      {"CAF\xC3\x89", "caf\xC3\xA9", true},          // É é
      {"\xC5\xB8", "\xC3\xBF", true},                  // Ÿ ÿ
      {"\xC5\xA0\xC5\x92\xC5\xBD", "\xC5\xA1\xC5\x93\xC5\xBE", true},  // Š Œ Ž
      {"\xC3\x97", "\xC3\xB7", false},                 // × is no letter
      {"\xD0\x98", "\xD0\xB8", false},                 // Cyrillic И и: exact
      {"a[", "A{", false},
      {"abc", "abcd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TextSameText(c.a, c.b), c.same) << c.a << " " << c.b;
  EXPECT_EQ(TextLowerCase("M\xC3\x9CNCHEN \xD0\x98"), "m\xC3\xBCnchen \xD0\x98");
}
