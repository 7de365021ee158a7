// How script text reaches the compiler: encodings, line ends, defines and
// included files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "file_stream.h"
#include "script_source.h"
#include "temp_dir.h"

namespace {

std::string Utf16(const std::u16string& text, bool bigEndian, bool mark) {
  // The mark FE FF means big-endian and FF FE little-endian. Each UTF-16 code unit is then written
  // in that order, high byte first for big-endian.
  std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char16_t c : text) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// Paths in messages use the host's separator.
std::string Slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// at() throws on a missing line, so callers check the line count first.
std::vector<std::string> Params(const TParsedScript& s, size_t line) { return s.Lines.Lines.at(line).Params; }

void Write(const std::string& path, const std::string& data) {
  // Creates the parent folders, so files in nested include folders can be written.
  std::filesystem::create_directories(std::filesystem::u8path(path).parent_path());
  ASSERT_TRUE(WriteWholeFile(path, data.data(), data.size())) << path;
}

}  // namespace

// Whatever the file's encoding, compiled lines hold the same text (UTF-8).
TEST(ScriptInput, EveryEncodingGivesTheSameText) {
  const std::string expected = "Caf\xC3\xA9 \xE2\x82\xAC";  // "Café €"
  struct Case {
    const char* what;
    std::string text;
  };
  const std::u16string title = u"name \"Caf\u00E9 \u20AC\"\r\nname x\r\n";
  // Both lines of each case are the same text; the second, name x, only lets the line count be
  // checked.
  const Case cases[] = {
      {"Windows-1252", "name \"Caf\xE9 \x80\"\r\nname x\r\n"},
      {"UTF-8 with mark", "\xEF\xBB\xBFname \"Caf\xC3\xA9 \xE2\x82\xAC\"\r\nname x\r\n"},
      {"UTF-8 without mark", "name \"Caf\xC3\xA9 \xE2\x82\xAC\"\r\nname x\r\n"},
      {"UTF-16 LE with mark", Utf16(title, false, true)},
      {"UTF-16 BE with mark", Utf16(title, true, true)},
      {"UTF-16 LE without mark", Utf16(title, false, false)},
  };
  for (const Case& c : cases) {
    TDiagnostics d;
    const TParsedScript s = ParseScriptSource(c.text, "s", d);
    EXPECT_TRUE(d.Items.empty()) << c.what << ": " << (d.Items.empty() ? "" : FormatDiagnostic(d.Items[0]));
    ASSERT_EQ(s.Lines.Lines.size(), 2u) << c.what;
    EXPECT_EQ(Params(s, 0), std::vector<std::string>{expected}) << c.what;
    // Source line numbers count from 1.
    EXPECT_EQ(s.SourceLines, (std::vector<int>{1, 2})) << c.what;
  }
}

// Any character may be written; errors quote the line as it was written.
TEST(ScriptInput, CharactersOutsideTheCodePageAreTakenAndQuotedAsWritten) {
  TDiagnostics d;
  const TParsedScript s = ParseScriptSource("\xEF\xBB\xBF# \xE5\x90\x8D\nname \"\xE5\x90\x8D\"\nnosuch \xD0\x98\n", "s", d);
  ASSERT_EQ(d.Items.size(), 1u);
  EXPECT_EQ(FormatDiagnostic(d.Items[0]), "s:3: error: Unknown command - nosuch");
  ASSERT_GE(s.Lines.Lines.size(), 1u);
  EXPECT_EQ(Params(s, 0), std::vector<std::string>{"\xE5\x90\x8D"});
}

TEST(ScriptInput, EveryKindOfLineEnd) {
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    const std::string e = eol;
    TDiagnostics d;
    // The blank line and the comment are dropped but still counted, so the kept lines are 1, 4 and
    // 5, whichever line end is used, "\r" alone included.
    const TParsedScript s = ParseScriptSource("name a" + e + e + "# c" + e + "outfile b" + e + "pages c", "s", d);
    EXPECT_TRUE(d.Items.empty());
    ASSERT_EQ(s.Lines.Lines.size(), 3u) << "line end " << static_cast<int>(e.back());
    EXPECT_EQ(s.SourceLines, (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(Params(s, 1), std::vector<std::string>{"b"});
  }
}

TEST(ScriptInput, Defines) {
  struct Case {
    const char* text;
    TDefines given;
    std::vector<std::string> params;
  };
  // A define, a value given from outside overriding it, one define built from another, values
  // given without any define, $$ as a literal $ with a lone $ left alone, and an empty define.
  const Case cases[] = {
      {"define V 1.2\nname \"Game ${V}\"", {}, {"Game 1.2"}},
      {"define V 1.2\nname \"Game ${V}\"", {{"V", "2.0"}}, {"Game 2.0"}},
      {"define N \"My Game\"\ndefine F \"${N}-setup.exe\"\noutfile \"${F}\"", {}, {"My Game-setup.exe"}},
      {"name ${A}${B}", {{"A", "x"}, {"B", "y"}}, {"xy"}},
      {"name \"$${V} costs $5\"", {}, {"${V} costs $5"}},
      {"define E\nname \"[${E}]\"", {}, {"[]"}},
  };
  for (const Case& c : cases) {
    TDiagnostics d;
    const TParsedScript s = ParseScriptSource(c.text, "s", d, c.given);
    EXPECT_TRUE(d.Items.empty()) << c.text;
    ASSERT_EQ(s.Lines.Lines.size(), 1u) << c.text;
    EXPECT_EQ(Params(s, 0), c.params) << c.text;
  }
}

TEST(ScriptInput, IncludedFilesKeepTheirNamesAndLines) {
  TempDir dir;
  // common.tss uses CR LF and extra.tss LF alone; its include path more\extra.tss is found
  // relative to parts/, the including file's folder.
  Write(dir.File("parts/common.tss"), "define V 3\r\n\r\ninclude \"more\\extra.tss\"\r\nname \"v${V}\"\r\n");
  Write(dir.File("parts/more/extra.tss"), "# extra\nbogus\nshortname s\n");
  const std::string main = dir.File("setup.tss");
  TDiagnostics d;
  const TParsedScript s = ParseScriptSource("outfile o.exe\ninclude parts\\common.tss\npages ${V}\n", main, d);
  ASSERT_EQ(d.Items.size(), 1u);
  EXPECT_EQ(Slashes(FormatDiagnostic(d.Items[0])),
            Slashes(dir.File("parts/more/extra.tss") + ":2: error: Unknown command - bogus"));
  ASSERT_EQ(s.Lines.Lines.size(), 4u);
  EXPECT_EQ(s.SourceLines, (std::vector<int>{1, 3, 4, 3}));
  ASSERT_EQ(s.SourceFiles.size(), 4u);
  const std::string files[4] = {main, dir.File("parts/more/extra.tss"), dir.File("parts/common.tss"), main};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Slashes(s.SourceFiles[i]), Slashes(files[i])) << i;
  EXPECT_EQ(Params(s, 2), std::vector<std::string>{"v3"});
  EXPECT_EQ(Params(s, 3), std::vector<std::string>{"3"});
  // Compiled lines are numbered 0 to 3 in order, whichever file each came from.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s.Lines.Lines[i].LineIndex, static_cast<int32_t>(i));
}

TEST(ScriptInput, IncludeCyclesAndMissingFilesAreErrors) {
  TempDir dir;
  Write(dir.File("a.tss"), "name a\ninclude b.tss\n");
  Write(dir.File("b.tss"), "include a.tss\n");
  TDiagnostics d;
  ParseScriptSource("include a.tss\ninclude gone.tss\n", dir.File("setup.tss"), d);
  ASSERT_EQ(d.Items.size(), 2u);
  EXPECT_EQ(Slashes(FormatDiagnostic(d.Items[0])),
            Slashes(dir.File("b.tss") + ":1: error: Include cycle - " + dir.File("a.tss") + " is already being read"));
  // rfind at 0 checks that the message starts with this text; the system's reason that follows ":
  // " is not compared.
  EXPECT_EQ(Slashes(FormatDiagnostic(d.Items[1]))
                .rfind(Slashes(dir.File("setup.tss") + ":2: error: Cannot read include file " + dir.File("gone.tss")) +
                           ": ",
                       0),
            0u)
      << FormatDiagnostic(d.Items[1]);
  // A file including itself.
  Write(dir.File("self.tss"), "include self.tss\n");
  TDiagnostics d2;
  std::string text;
  ASSERT_TRUE(ReadWholeFile(dir.File("self.tss"), text));
  // Parsing self.tss under its own path counts it as being read, so its include of itself is a
  // cycle.
  ParseScriptSource(text, dir.File("self.tss"), d2);
  ASSERT_EQ(d2.Items.size(), 1u);
  EXPECT_NE(d2.Items[0].Message.find("Include cycle"), std::string::npos);
}
