// The script source syntax.
#include <gtest/gtest.h>

#include "script_source.h"

TEST(ScriptSource, SplittingWords) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"file data\\", {"file", "data\\"}},
      {"  name\t\"Tarn  Demo\"  ", {"name", "Tarn  Demo"}},
      {"x \"\" y", {"x", "", "y"}},
      {"x \"say \"\"hi\"\"\"", {"x", "say \"hi\""}},
      {"x a\"b", {"x", "a\"b"}},
      {"message <LANG30>", {"message", "<LANG30>"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    std::string error;
    EXPECT_TRUE(SplitSourceWords(c.line, words, error)) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
  }
  std::vector<std::string> words;
  std::string error;
  EXPECT_FALSE(SplitSourceWords("x \"open", words, error));
  EXPECT_EQ(error, "Missing closing quote");
  EXPECT_FALSE(SplitSourceWords("x \"a\"b", words, error));
}

TEST(ScriptSource, LinesLabelsAndComments) {
  TDiagnostics d;
  const TParsedScript s = ParseScriptSource(
      "\xEF\xBB\xBF# comment\r\n\r\n; also a comment\r\n:Start\r\nNAME \"A B\"\r\n  goto start\r\n: \"two words\"\n", "s",
      d);
  EXPECT_TRUE(d.Items.empty());
  ASSERT_EQ(s.Lines.Lines.size(), 4u);
  EXPECT_EQ(s.Lines.Lines[0].CommandIndex, 0);
  EXPECT_EQ(s.Lines.Lines[0].Params, std::vector<std::string>{"Start"});
  EXPECT_EQ(s.Lines.Lines[1].CommandIndex, 2);
  EXPECT_EQ(s.Lines.Lines[1].Params, std::vector<std::string>{"A B"});
  EXPECT_EQ(s.Lines.Lines[2].CommandIndex, 1);
  EXPECT_EQ(s.Lines.Lines[3].Params, std::vector<std::string>{"two words"});
  EXPECT_EQ(s.SourceLines, (std::vector<int>{4, 5, 6, 7}));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s.Lines.Lines[i].LineIndex, static_cast<int32_t>(i));
}

TEST(ScriptSource, Diagnostics) {
  struct Case {
    const char* text;
    TSeverity severity;
    const char* message;
  };
  const Case cases[] = {
      {"bogus 1 2", TSeverity::Error, "s:1: error: Unknown command - bogus"},
      {"\n\nname \"x", TSeverity::Error, "s:3: error: Missing closing quote"},
      {":", TSeverity::Error, "s:1: error: Label without a name"},
      {"writeregstr HKLM a b", TSeverity::Warning,
       "s:1: warning: Too few parameters - \"writeregstr\" needs at least 4 (root key-path value-name value), 3 "
       "given; the line is compiled unchanged"},
      {"file a b c d", TSeverity::Warning, "s:1: warning: \"file\" takes 1, 2 or 7 parameters, 4 given"},
  };
  for (const Case& c : cases) {
    TDiagnostics d;
    ParseScriptSource(c.text, "s", d);
    ASSERT_EQ(d.Items.size(), 1u) << c.text;
    EXPECT_EQ(d.Items[0].Severity, c.severity);
    EXPECT_EQ(FormatDiagnostic(d.Items[0]), c.message);
  }
}
