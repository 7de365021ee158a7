// Cutting UTF-16 buffers into lines.
#include <gtest/gtest.h>

#include "unicode_string_list.h"

namespace {
// Bytes of a file: a byte-order mark (or the given first two bytes), then the
// text as UTF-16 LE.
std::string File(const std::u16string& text, const char* bom = "\xFF\xFE") {
  std::string out(bom, 2);
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::vector<std::u16string> Lines(const std::string& bytes) {
  TUnicodeStringList list;
  list.LoadFromBuffer(bytes.data(), bytes.size());
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}
using L = std::vector<std::u16string>;
}  // namespace

TEST(UnicodeStringList, LineRules) {
  struct Case {
    const char* what;
    std::u16string text;
    L lines;
  };
  const Case cases[] = {
      {"CR LF", u"a\r\nb\r\n", {u"a", u"b"}},
      {"CR alone", u"a\rb", {u"a", u"b"}},
      {"no final line end", u"a\r\nb", {u"a", u"b"}},
      {"empty lines count", u"a\r\n\r\nb\r\n", {u"a", u"", u"b"}},
      {"LF only keeps the last line", u"a\nb\nc", {u"c"}},
      {"LF only with final LF keeps nothing", u"a\nb\n", {}},
      {"text before a bare LF is dropped", u"a\r\nxx\nb\r\n", {u"a", u"b"}},
      {"LF CR", u"a\n\rb", {u"", u"b"}},
      {"nothing", u"", {}},
      {"lone CR", u"\r", {u""}},
      {"non-ASCII", u"Deutsch \u00e4\u00f6\u00fc\r\n\u65e5\u672c", {u"Deutsch \u00e4\u00f6\u00fc", u"\u65e5\u672c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(File(c.text)), c.lines) << c.what;
}

TEST(UnicodeStringList, ByteOrderMarkAndOddBytes) {
  // The first two bytes are skipped unexamined: without a mark the first
  // character is lost.
  std::string noMark = File(u"b\r\n", "a\0");
  EXPECT_EQ(Lines(noMark), L{u"b"});
  EXPECT_EQ(Lines(File(u"ab") + "x"), L{u"ab"});  // trailing odd byte
  EXPECT_EQ(Lines(std::string("\xFF")), L{});
  TUnicodeStringList list;
  list.LoadFromBuffer(nullptr, 10);
  EXPECT_EQ(list.Count(), 0);
}

TEST(UnicodeStringList, IndexOutsideTheList) {
  TUnicodeStringList list;
  list.Add(u"x");
  EXPECT_EQ(list.Get(0), u"x");
  EXPECT_THROW(list.Get(1), EListIndexError);
  EXPECT_THROW(list.Get(-1), EListIndexError);
  try {
    list.Get(5);
  } catch (const EListIndexError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(UnicodeStringList, LineOfCountsLinesAsAnEditorDoes) {
  TUnicodeStringList list;
  const std::string bytes = File(u"a\r\nb\rc\n\nd\r\n\r\ne");
  list.LoadFromBuffer(bytes.data(), bytes.size());
  // Lines: a, b, (c dropped by its LF), d, "", e.
  ASSERT_EQ(list.Count(), 5);
  const int32_t expected[] = {1, 2, 5, 6, 7};
  for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.LineOf(i), expected[i]) << i;
  EXPECT_EQ(list.LineOf(5), 0);
  list.Add(u"added");
  EXPECT_EQ(list.LineOf(5), 0);
}
