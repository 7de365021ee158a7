// The script source syntax.
#include <gtest/gtest.h>

#include "compile_warnings.h"
#include "file_stream.h"
#include "script_source.h"

TEST(ScriptSource, SplittingWords) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Quotes keep spaces and may enclose nothing; a doubled quote inside quotes gives one quote. A
  // quote inside a word and angle brackets stay literal, and backslashes are kept.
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
  // A word may not continue straight after a closing quote; only the failure is checked, not the
  // message.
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
  // NAME gives the same command index as name, so command words ignore case; the label keeps its
  // written case "Start".
  EXPECT_EQ(s.Lines.Lines[1].CommandIndex, 2);
  EXPECT_EQ(s.Lines.Lines[1].Params, std::vector<std::string>{"A B"});
  EXPECT_EQ(s.Lines.Lines[2].CommandIndex, 1);
  EXPECT_EQ(s.Lines.Lines[3].Params, std::vector<std::string>{"two words"});
  // The three dropped lines at the top shift the kept lines to 4 to 7.
  EXPECT_EQ(s.SourceLines, (std::vector<int>{4, 5, 6, 7}));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s.Lines.Lines[i].LineIndex, static_cast<int32_t>(i));
}

TEST(ScriptSource, Diagnostics) {
  struct Case {
    const char* text;
    TSeverity severity;
    const char* message;
  };
  // Each case gives exactly one diagnostic: warnings carry a code in brackets, errors none. A #
  // after words is not a comment, so the name line counts four parameters.
  const Case cases[] = {
      {"bogus 1 2", TSeverity::Error, "s:1: error: Unknown command - bogus"},
      {"\n\nname \"x", TSeverity::Error, "s:3: error: Missing closing quote"},
      {":", TSeverity::Error, "s:1: error: Label without a name"},
      {"writeregstr HKLM a b", TSeverity::Warning,
       "s:1: warning: Too few parameters - \"writeregstr\" needs at least 4 (root key-path value-name value), 3 "
       "given; the line is compiled unchanged [W101]"},
      {"file a b c d", TSeverity::Warning, "s:1: warning: \"file\" takes 1, 2 or 7 parameters, 4 given [W102]"},
      {"file a b c", TSeverity::Warning, "s:1: warning: \"file\" takes 1, 2 or 7 parameters, 3 given [W102]"},
      {"file a b HKLM k v x", TSeverity::Warning,
       "s:1: warning: \"file\" takes 1, 2 or 7 parameters, 6 given [W102]"},
      {"file", TSeverity::Error,
       "s:1: error: Too few parameters - \"file\" needs at least 1 (source [destination [root key-path value-name "
       "expected-value condition]]), 0 given"},
      {"tnpupdate src\\ pw", TSeverity::Error,
       "s:1: error: Too few parameters - \"tnpupdate\" needs at least 3 (source password pak-file), 2 given"},
      {"vfsupdate src\\", TSeverity::Error,
       "s:1: error: Too few parameters - \"vfsupdate\" needs at least 2 (source archive [finish]), 1 given"},
      {"name \"My Setup\" # the title", TSeverity::Warning,
       "s:1: warning: Extra parameters ignored - \"name\" takes at most 1 (title), 4 given [W103]"},
      {"file a b HKLM d e f g h", TSeverity::Warning,
       "s:1: warning: Extra parameters ignored - \"file\" takes at most 7 (source [destination [root key-path "
       "value-name expected-value condition]]), 8 given [W103]"},
      {"writeregstr HKEY_LOCAL_MACHINE k v x", TSeverity::Warning,
       "s:1: warning: Unknown registry root - HKEY_LOCAL_MACHINE (known: HKLM, HKCU, HKCR, HKU, HKCC); HKLM is "
       "used [W104]"},
      {"installdirregkey HKMU k v", TSeverity::Warning,
       "s:1: warning: Unknown registry root - HKMU (known: HKLM, HKCU, HKCR, HKU, HKCC); HKLM is used [W104]"},
      {"file a b HKLOCAL k v x 1", TSeverity::Warning,
       "s:1: warning: Unknown registry root - HKLOCAL (known: HKLM, HKCU, HKCR, HKU, HKCC); HKLM is used [W104]"},
      {"name ${VERSION}", TSeverity::Error, "s:1: error: Undefined name - ${VERSION}"},
      {"name ${VERSION", TSeverity::Error, "s:1: error: \"${\" without a closing \"}\""},
      {"define 1.0", TSeverity::Error,
       "s:1: error: \"define\" takes a name (letters, digits and _) and a value - define NAME VALUE"},
      {"define V 1\ndefine V 2", TSeverity::Warning, "s:2: warning: \"V\" redefined - was \"1\" [W105]"},
      {"include", TSeverity::Error, "s:1: error: \"include\" takes one file name"},
  };
  for (const Case& c : cases) {
    TDiagnostics d;
    ParseScriptSource(c.text, "s", d);
    ASSERT_EQ(d.Items.size(), 1u) << c.text;
    EXPECT_EQ(d.Items[0].Severity, c.severity);
    EXPECT_EQ(FormatDiagnostic(d.Items[0]), c.message);
  }
}

// The forms of "file" the setup program extracts compile without a word.
TEST(ScriptSource, FileFormsThatTheSetupExtractsGiveNoDiagnostic) {
  // The one-, two- and seven-value forms of "file", the only counts the cases above leave without
  // a message.
  for (const char* text : {"file a", "file a b", "file a b HKLM k v x 1"}) {
    TDiagnostics d;
    ParseScriptSource(text, "s", d);
    EXPECT_TRUE(d.Items.empty()) << text << ": " << (d.Items.empty() ? "" : FormatDiagnostic(d.Items[0]));
  }
}

// A publisher looks a warning's code up in the syntax page.
TEST(ScriptSource, EveryWarningCodeIsDocumented) {
  std::string doc;
  ASSERT_TRUE(ReadWholeFile(std::string(TARN_SOURCE_DIR) + "/docs/script-syntax.md", doc));
  for (const char* code : {WarnTooFewParameters, WarnFileForm, WarnExtraParameters, WarnRegistryRoot, WarnRedefined,
                           WarnMissingSource, WarnFolderWithoutBackslash, WarnLayoutLineEnds, WarnNoPages,
                           WarnUnknownPathVariable, WarnLanguageLineEnds, WarnMissingStrings, WarnMissingPicture,
                           WarnUnknownPageType, WarnConditionalDestination})
    EXPECT_NE(doc.find(std::string("| ") + code + " |"), std::string::npos) << code;
}
