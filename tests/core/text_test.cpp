/*
 * Runs fixed-value tests of small text and number helpers. CRC-32 is checked against known values
 * and against zlib's crc32. The other tests cover the digit-key byte shifter, case-folding
 * ReplaceAll over narrow and UTF-16 strings, the registry root table, and the size, float and hex
 * formatters. Each test is a table of inputs with their exact expected output.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <vector>

#include "crc32.h"
#include "digit_key_cipher.h"
#include "number_format.h"
#include "registry_roots.h"
#include "text_replace.h"

TEST(Crc32, KnownValues) {
  struct Case {
    const char* text;
    uint32_t crc;
  } cases[] = {{"123456789", 0xCBF43926u}, {"abc", 0x352441C2u}, {"a", 0xE8B7BE43u}};
  for (const Case& c : cases) {
    uint32_t crc = 0;
    EXPECT_TRUE(CRC32(c.text, std::strlen(c.text), crc));
    EXPECT_EQ(crc, c.crc) << c.text;
  }
  // A zero length leaves the crc argument untouched instead of writing the crc of nothing, and
  // still reports success.
  uint32_t untouched = 0xDEADBEEF;
  EXPECT_TRUE(CRC32("x", 0, untouched));
  EXPECT_EQ(untouched, 0xDEADBEEFu);
}

TEST(Crc32, RunningUpdateEqualsWhole) {
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 131 + 7);
  // Chaining CRC32Update from 0 over two pieces must equal CRC32Of over the whole, so data can be
  // hashed in parts.
  uint32_t running = CRC32Update(0, data.data(), 33333);
  running = CRC32Update(running, data.data() + 33333, data.size() - 33333);
  EXPECT_EQ(running, CRC32Of(data.data(), data.size()));
}

TEST(Crc32, AgreesWithZlibForEveryLengthAndAlignment) {
  std::vector<uint8_t> data(300);
  uint32_t state = 12345;
  // A fixed linear congruential sequence, taking the top byte of each state, gives repeatable
  // bytes without a random library.
  for (uint8_t& b : data) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  // Starts 0 to 8 with every length up to the end cover each alignment of the data. The non-zero
  // starting value checks that it is carried in.
  for (size_t start = 0; start < 9; ++start)
    for (size_t length = 0; start + length <= data.size(); ++length)
      ASSERT_EQ(CRC32Update(0x1234567u, data.data() + start, length),
                crc32(0x1234567u, data.data() + start, static_cast<uInt>(length)))
          << "start " << start << ", length " << length;
}

TEST(DigitKey, ShiftsEachByteByItsDigit) {
  // Bytes wrap modulo 256: encoding 0xFF with 3 gives 0x02, and decoding 0x01 with 3 gives 0xFE.
  EXPECT_EQ(DigitKeyEncode("3", "\xFF"), "\x02");
  EXPECT_EQ(DigitKeyDecode("3", "\x01"), "\xFE");
  // A key shorter than the text is reused from its first digit.
  EXPECT_EQ(DigitKeyEncode("120", "aaaa"), "bcab");
  EXPECT_EQ(DigitKeyEncode("5", ""), "");
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  const std::string key = "9081726354";
  // Decoding undoes encoding for all 256 byte values with a ten-digit key.
  EXPECT_EQ(DigitKeyDecode(key, DigitKeyEncode(key, all)), all);
}

TEST(DigitKey, RejectsKeysThatAreNotDigits) {
  EXPECT_THROW(DigitKeyEncode("12a", "abc"), EDigitKeyError);
  EXPECT_THROW(DigitKeyDecode("", "abc"), EDigitKeyError);
  // An empty key throws on non-empty text but gives an empty result for empty text.
  EXPECT_EQ(DigitKeyEncode("", ""), "");
}

TEST(ReplaceAll, Cases) {
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"a\\\\\\\\b", "\\\\", "\\", "a\\b"},                  // runs collapse completely
      {"$instDir\\x", "$INSTDIR", "C:\\G", "C:\\G\\x"},      // ASCII case folded
      {"<BR>one<br>two", "<br>", "\n", "\none\ntwo"},
      {"abc", "", "x", "abc"},                               // empty search: unchanged
      {"aaa", "a", "", ""},
      {"xAAb", "ab", "b", "xb"},                             // re-searched from the start: AAb -> Ab -> b
      {"no match", "zz", "y", "no match"},
      {"$INSTDIR", "$INSTDIR", "D:\\$instdir\\", "D:\\$instdir\\"},  // replacement holds the search: terminates
      {"\xC4\xE4", "\xE4", "a", "\xC4" "a"},                 // non-ASCII compared exactly
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.expected) << c.text << " / " << c.search;
}

TEST(ReplaceAll, Utf16) {
  // ASCII letters fold, so '$instdir' finds '$INSTDIR'. The doubled backslashes stay because they
  // are not the search text.
  EXPECT_EQ(ReplaceAll(u"x$INSTDIR\\\\y", u"$instdir", u"C:\u00e9"), u"xC:\u00e9\\\\y");
  // Non-ASCII code units compare exactly, so É is left and only é becomes e.
  EXPECT_EQ(ReplaceAll(u"\u00c9\u00e9", u"\u00e9", u"e"), u"\u00c9e");
}

TEST(RegRoot, Table) {
  EXPECT_EQ(RegRootIndex("HKLM"), 0);
  EXPECT_EQ(RegRootIndex("hkcu"), 1);
  EXPECT_EQ(RegRootIndex("HkCr"), 2);
  EXPECT_EQ(RegRootIndex("hku"), 3);
  EXPECT_EQ(RegRootIndex("HKCC"), 4);
  // Unknown, long and empty names give 0, the same index as HKLM, so 0 alone does not tell a match
  // from a miss.
  EXPECT_EQ(RegRootIndex("HKEY_CURRENT_USER"), 0);  // long names are not accepted
  EXPECT_EQ(RegRootIndex(""), 0);
  EXPECT_EQ(RegRootName(1), "HKEY_CURRENT_USER");
  // An out-of-range index gives a marker name and a key of 0. Index 4 maps to 0x80000005, the
  // Windows HKEY_CURRENT_CONFIG handle value.
  EXPECT_EQ(RegRootName(7), "!ERROR!");
  EXPECT_EQ(RegRootKey(4), 0x80000005u);
  EXPECT_EQ(RegRootKey(5), 0u);
}

// 1152/1024 = 1.125 rounds to 1.12 and 1408/1024 = 1.375 rounds to 1.38. 10995116277760000 is
// exactly 10240000 GB, eight integer digits, so it switches to e-notation.
TEST(SizeText, Cases) {
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.00 Bytes"},         {1023, "1023.00 Bytes"},     {1024, "1.00 KB"},
      {1536, "1.50 KB"},         {-1, "-1.00 Bytes"},         {1048576, "1.00 MB"},
      {5LL << 40, "5120.00 GB"}, {3LL << 30, "3.00 GB"},      {1048575, "1024.00 KB"},
      // Exact halves round to the even neighbour; a carry adds a digit.
      {1152, "1.12 KB"},         {1408, "1.38 KB"},           {10239, "10.00 KB"},
      {10737418239999, "10000.00 GB"},
      // Eight integer digits and more: scientific notation, 7 digits.
      {10995116277760000, "1.024000e+07 GB"},
      {INT64_MAX, "8.589935e+09 GB"},
      {INT64_MIN, "-8.589935e+09 GB"},
  };
  // Values are divided by 1024 per unit up to GB, the largest unit, so 5 TB shows as 5120.00 GB.
  // The unit is picked before rounding: 1048575 is 1023.999 KB and shows as 1024.00 KB, and
  // 10737418239999 is 9999.99999 GB, which carries to 10000.00.
  for (const Case& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(FloatText, Cases) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1, "1.0"},
      {0.5, "0.5"},
      {0, "0.0"},
      {-2.25, "-2.25"},
      {0.8414709848078965, "0.841470984807897"},  // sin(1) to 15 digits
      {-0.7568024953079282, "-0.756802495307928"},
      {123456789012345.0, "123456789012345.0"},
      {1e15, "1E15.0"},
      {0.0001, "0.0001"},
      {0.00001234, "1.234E-5"},
      {0.1 + 0.2, "0.3"},
      {999999999999999.4, "999999999999999.0"},
      {9.9999999999999995e14, "1E15.0"},  // rounding carries into a new digit
      {0.125, "0.125"},
      {5e-324, "4.94065645841247E-324"},
      {1.7976931348623157e308, "1.79769313486232E308"},
  };
  // Output keeps fifteen significant digits, so 0.1 + 0.2 prints as 0.3. The text always carries a
  // decimal point, added after an exponent too, as in 1E15.0, and 9.9999999999999995e14 rounds at
  // fifteen digits to that same 1E15.0.
  for (const Case& c : cases) EXPECT_EQ(FloatText(c.value), c.text) << c.value;
}

TEST(NumberFormat, Hex8IsEightLowerCaseDigits) {
  EXPECT_EQ(Hex8(0), "00000000");
  EXPECT_EQ(Hex8(0x1f), "0000001f");
  // Output is always eight digits, zero padded and lower case, whatever the case of the constant
  // in the source.
  EXPECT_EQ(Hex8(0xDEADBEEF), "deadbeef");
}
