// The "CompiledLines" entry: stored form, loading, damaged entries.
#include <gtest/gtest.h>

#include "compiled_lines.h"

namespace {
// Each value is cast to uint8_t, so the tables can write bytes as small ints, and 0xff stays 255
// rather than becoming a sign-extended value.
TBytes Bytes(std::initializer_list<int> values) {
  TBytes out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Parameters go in one at a time through AddParam; the round-trip test later expects ParamCount to
// equal Params.size() after loading.
TCompLine MakeLine(int32_t command, int32_t index, std::vector<std::string> params) {
  TCompLine l;
  l.CommandIndex = command;
  l.LineIndex = index;
  for (auto& p : params) l.AddParam(p);
  return l;
}
}  // namespace

TEST(CompLines, StoredFieldOrderIsCommandIndexCount) {
  TCompLines script;
  script.Lines.push_back(MakeLine(7, 0, {"ab", ""}));
  // The stored form is little-endian: a 2-byte line count (1, 0), then per line the 4-byte command
  // (7), 4-byte line index (0) and 4-byte parameter count (2), then each parameter as a 2-byte
  // length and its bytes. "ab" gives 2, 0, 'a', 'b', and the empty string gives only 0, 0, which
  // makes 20 bytes in all.
  EXPECT_EQ(script.SaveToBuffer(), Bytes({1, 0, 7, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 'a', 'b', 0, 0}));
}

TEST(CompLines, RoundTripKeepsEverything) {
  TCompLines script;
  script.Lines.push_back(MakeLine(0, 0, {"label"}));
  script.Lines.push_back(MakeLine(0, 1, {}));
  script.Lines.push_back(MakeLine(32, 2, {"x", std::string(300, 'y'), std::string("\0\xC3\xBF", 3)}));
  for (TStoredText form : {TStoredText::CodePage, TStoredText::Utf8}) {
    const TBytes stored = script.SaveToBuffer(form);
    TCompLines back;
    ASSERT_TRUE(back.LoadFromBuffer(stored.data(), static_cast<int32_t>(stored.size()), form));
    ASSERT_EQ(back.Lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(back.Lines[i].CommandIndex, script.Lines[i].CommandIndex);
      EXPECT_EQ(back.Lines[i].LineIndex, script.Lines[i].LineIndex);
      EXPECT_EQ(back.Lines[i].Params, script.Lines[i].Params);
      EXPECT_EQ(back.Lines[i].ParamCount, static_cast<int32_t>(script.Lines[i].Params.size()));
    }
  }
  // The code page form holds the code page's bytes; a text it cannot hold is
  // refused rather than stored as something else.
  const TBytes stored = script.SaveToBuffer(TStoredText::CodePage);
  // In the code page form the 3-byte UTF-8 text becomes two bytes, 0x00 and 0xFF, so its stored
  // length is 2.
  EXPECT_NE(std::string(stored.begin(), stored.end()).find(std::string("\x02\x00\0\xFF", 4)), std::string::npos);
  script.Lines.push_back(MakeLine(32, 3, {"\xCE\xA9"}));
  // The added parameter is a UTF-8 character that the code page cannot hold, so the code page form
  // throws. The same script still saves and reloads in the UTF-8 form below.
  EXPECT_THROW(script.SaveToBuffer(TStoredText::CodePage), EFormatLimit);
  const TBytes utf8 = script.SaveToBuffer(TStoredText::Utf8);
  TCompLines back;
  ASSERT_TRUE(back.LoadFromBuffer(utf8.data(), static_cast<int32_t>(utf8.size()), TStoredText::Utf8));
  EXPECT_EQ(back.Lines.back().Params, std::vector<std::string>{"\xCE\xA9"});
}

TEST(CompLines, LoadingCases) {
  struct Case {
    const char* what;
    TBytes data;
    bool complete;
    size_t lines;
  };
  const Case cases[] = {
      {"count 0", Bytes({0, 0}), true, 0},
      {"count 0 with trailing bytes", Bytes({0, 0, 9, 9, 9}), true, 0},
      {"empty buffer", Bytes({}), false, 0},
      {"one byte", Bytes({1}), false, 0},
      {"line without parameters", Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true, 1},
      {"count larger than the lines", Bytes({2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false, 1},
      {"negative parameter count", Bytes({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}), false, 0},
      {"huge parameter count", Bytes({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f}), false, 0},
      {"string cut short", Bytes({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 'a'}), false, 0},
  };
  for (const Case& c : cases) {
    TCompLines script;
    // Four stale lines are placed in Lines before each load, so the expected line counts show that
    // loading discards earlier content, even when the load fails.
    script.Lines.resize(4);
    // A count larger than the lines present returns false but keeps the one complete line. A bad
    // parameter count (0xffffffff or 0x7fffffff) or a string shorter than its length keeps none.
    // Bytes after a complete count-0 record are ignored.
    EXPECT_EQ(script.LoadFromBuffer(c.data.data(), static_cast<int32_t>(c.data.size())), c.complete) << c.what;
    EXPECT_EQ(script.Lines.size(), c.lines) << c.what;
  }
}

TEST(CompLines, LineIndexIsKeptAsStored) {
  // One line holding command 3, stored index 9 and no parameters. The stored index differs from
  // its position 0, so a loader that renumbered by position would fail this test.
  const TBytes data = Bytes({1, 0, 3, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0});
  TCompLines script;
  ASSERT_TRUE(script.LoadFromBuffer(data.data(), static_cast<int32_t>(data.size())));
  EXPECT_EQ(script.Lines[0].LineIndex, 9);
  EXPECT_EQ(script.Lines[0].CommandIndex, 3);
}

TEST(CompLines, TooManyLinesIsRefused) {
  TCompLines script;
  // The line count is stored in 2 bytes, so 65535 is the most a buffer can hold, and 65536 lines
  // must throw EFormatLimit.
  script.Lines.resize(65536);
  EXPECT_THROW(script.SaveToBuffer(), EFormatLimit);
}
