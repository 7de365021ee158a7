// The compiler objects and compile steps, and the driver's failure rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "build_settings.h"
#include "command_list.h"
#include "compiled_script_text.h"
#include "digit_key_cipher.h"
#include "file_stream.h"
#include "fixture_keys.h"
#include "package_file.h"
#include "script_compiler.h"
#include "script_source.h"
#include "setup_info.h"
#include "setup_compiler.h"
#include "temp_dir.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace {

// Parent folders are created first, and u8path keeps UTF-8 names such as the accented ones in
// later tests intact on every host.
void Write(const std::string& path, const std::string& data) {
  fs::create_directories(fs::u8path(path).parent_path());
  ASSERT_TRUE(WriteWholeFile(path, data.data(), data.size())) << path;
}

// Writes a little-endian UTF-16 file with a byte order mark, turning each byte into the code unit
// of the same value, so it only fits text below 0x80.
std::string Utf16File(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// A compiler over script text, with the source in a temp folder.
struct Fixture {
  TempDir dir;
  TCompiler compiler;
  TCommandList commands;
  std::vector<std::string> messages, warnings;
  TDiagnostics diagnostics;

  Fixture() {
    RegisterCommands(commands);
    // Relative script paths resolve against the temp folder, and resource lookups (languages, page
    // sets) resolve under its "res" folder.
    compiler.BaseFolder = dir.Path();
    compiler.ResourceFolder = dir.Path() + "/res";
    compiler.OnMessage = [this](const std::string& m) { messages.push_back(m); };
    // Only the message text of a warning is kept; the file and line are dropped.
    compiler.OnWarning = [this](const std::string&, const std::string& m, int32_t) { warnings.push_back(m); };
  }
  // Parse problems go to diagnostics, while CompileLines' result and compiler.Errors cover only
  // the compile step, so a test can pass here while diagnostics hold errors.
  bool Compile(const std::string& script) {
    TParsedScript parsed = ParseScriptSource(script, "test.tss", diagnostics);
    compiler.CompLines = std::move(parsed.Lines);
    return compiler.CompileLines(commands);
  }
  // Uses at(), so asking for a line past the end throws instead of reading garbage.
  const std::vector<std::string>& Params(size_t line) const { return compiler.CompLines.Lines.at(line).Params; }
  std::vector<std::string> Entries(uint16_t group) const {
    std::vector<std::string> out;
    // A group number past the list gives an empty result, so tests can ask for groups that were
    // never made.
    if (group < compiler.FileList.Groups.size())
      for (const TFile& f : compiler.FileList.Groups[group].GroupFiles) out.push_back(f.EntryName);
    return out;
  }
};

using P = std::vector<std::string>;

}  // namespace

TEST(CompileSteps, GotoTakesTheFirstLabelOthersTheLast) {
  Fixture f;
  ASSERT_TRUE(f.Compile(":a\n:A\ngoto a\niffileexists x a a\nmessagebox t c a a\n"));
  EXPECT_EQ(f.Params(2), P{"0"});
  EXPECT_EQ(f.Params(3), (P{"x", "1", "1"}));
  EXPECT_EQ(f.Params(4), (P{"t", "c", "1", "1"}));
}

TEST(CompileSteps, LabelTargetsEdgeCases) {
  Fixture f;
  ASSERT_TRUE(f.Compile("goto 12\niffileexists x 0 0\nmessagebox t c 0 end\n:END\n"));
  EXPECT_EQ(f.Params(0), P{"12"});
  EXPECT_EQ(f.Params(1), (P{"x", "-1", "-1"}));
  EXPECT_EQ(f.Params(2), (P{"t", "c", "-1", "3"}));
}

TEST(CompileSteps, UnresolvedLabelsAreErrorsWithTheirLine) {
  Fixture f;
  EXPECT_FALSE(f.Compile("name x\ngoto nowhere\niffileexists x 0 missing\n"));
  // Errors carry zero-based line numbers: "goto nowhere" is the second script line and reports 1.
  // LastError holds the later error.
  ASSERT_EQ(f.compiler.Errors.size(), 2u);
  EXPECT_EQ(f.compiler.Errors[0].Message, "Label not found - nowhere");
  EXPECT_EQ(f.compiler.Errors[0].Line, 1);
  EXPECT_EQ(f.compiler.LastError.Message, "Label not found - missing");
  EXPECT_EQ(f.compiler.LastError.Line, 2);
}

TEST(CompileSteps, DefinitionCommandsFillSetupInfo) {
  Fixture f;
  // Traced through: the later name sets the short name too, and "prefix Game" gives "Game_" and
  // "Game_Uninstall.exe". Only the change log's file name is stored, while its source path is
  // joined to the base folder with a backslash.
  ASSERT_TRUE(f.Compile(
      "shortname early\nname Title\noutfile o.exe\ninstalldir $PROGRAMFILES\\X\nprefix Game\n"
      "uninstallpages U\npages P\nchangelog docs\\log.rtf\n"
      "installdirregkey hkcu a 1\ninstalldirregkey HKEY_CURRENT_USER b 2\ninstalldirregkey HKCR c 3\n"
      "installdirregkey HKU d 4\ninstalldirregkey HKCC e 5\ninstalldirregkey HKLM f 6\n"
      "installdirregkey HKLM g\n"));
  const TSetupInfo& s = f.compiler.SetupInfo.Info;
  EXPECT_EQ(s.SetupName, "Title");
  EXPECT_EQ(s.SetupShortName, "Title");
  EXPECT_EQ(s.SetupExeName, "o.exe");
  EXPECT_EQ(s.InstallDir, "$PROGRAMFILES\\X");
  EXPECT_EQ(s.UninstallPrefix, "Game_");
  EXPECT_EQ(s.UninstallExeName, "Game_Uninstall.exe");
  EXPECT_EQ(s.UninstallPages, "U");
  EXPECT_EQ(s.UninstallerEnabled, 1);
  EXPECT_EQ(s.Pages, "P");
  EXPECT_EQ(s.Changelog, "log.rtf");
  EXPECT_EQ(f.compiler.ChangelogSource, f.dir.Path() + "\\docs\\log.rtf");
  // The first line fills slot 0 with root 1, the long spelling HKEY_CURRENT_USER gives root 0,
  // HKCR gives 2 and HKU gives 3. The HKCC line fills no slot, so HKLM's "6" lands in slot 4 with
  // root 0, and the two-parameter HKLM line is skipped.
  const uint8_t roots[5] = {1, 0, 2, 3, 0};
  const char* keys[5] = {"1", "2", "3", "4", "6"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s.InstallDirRegKey[i].HKEY, roots[i]) << i;
    EXPECT_EQ(s.InstallDirRegKey[i].Key, keys[i]) << i;
  }
  EXPECT_EQ(f.compiler.FileList.RegKeyCount, 4);
}

TEST(CompileSteps, GotoIgnoresLetterCase) {
  Fixture f;
  ASSERT_TRUE(f.Compile("name x\n:Start\ngoto START\n"));
  EXPECT_EQ(f.Params(2), P{"1"});
}

TEST(CompileSteps, ShortRegKeyLineTakesNoSlot) {
  Fixture f;
  // The two-parameter line in the middle takes no slot, so the HKCR line moves up to slot 1 and
  // slot 2 stays empty.
  ASSERT_TRUE(f.Compile("installdirregkey HKCU a 1\ninstalldirregkey HKCU b\ninstalldirregkey HKCR c 3\n"));
  const TSetupInfo& s = f.compiler.SetupInfo.Info;
  EXPECT_EQ(s.InstallDirRegKey[0].Path, "a");
  EXPECT_EQ(s.InstallDirRegKey[1].Path, "c");
  EXPECT_EQ(s.InstallDirRegKey[1].HKEY, 2);
  EXPECT_EQ(s.InstallDirRegKey[2].Path, "");
  EXPECT_EQ(f.compiler.FileList.RegKeyCount, 2);
}

TEST(CompileSteps, ShortNameAfterNameWins) {
  Fixture f;
  ASSERT_TRUE(f.Compile("name Title\nshortname Short\n"));
  EXPECT_EQ(f.compiler.SetupInfo.Info.SetupShortName, "Short");
}

TEST(CompileSteps, GroupsAreNumberedInLineOrder) {
  Fixture f;
  Write(f.dir.File("a.txt"), "a");
  // Groups count from 1 in line order: file 1, vfsupdate 2, tnpofficial makes group 3 named
  // "p.pak" but keeps its own "1" parameter as written, tnpupdate's "P.PAK" joins group 3, and the
  // last file line gets 4. Passwords are enciphered, then held as UTF-8 text.
  ASSERT_TRUE(f.Compile("file a.txt\nvfsupdate a.txt arc.vfs\ntnpofficial p.pak secret 1\ntnpupdate a.txt pw P.PAK\nfile a.txt dest\n"));
  EXPECT_EQ(f.Params(0), (P{"a.txt", "1"}));
  EXPECT_EQ(f.Params(1), (P{"a.txt", "arc.vfs", "2"}));
  EXPECT_EQ(f.Params(2), (P{"p.pak", CodePageToUtf8(DigitKeyEncode(BuildSettings::UpdateParamKey, "secret")), "1"}));
  EXPECT_EQ(f.Params(3), (P{"a.txt", CodePageToUtf8(DigitKeyEncode(BuildSettings::UpdateParamKey, "pw")), "P.PAK", "3"}));
  EXPECT_EQ(f.Params(4), (P{"a.txt", "dest", "4"}));
  EXPECT_EQ(f.compiler.FileList.GroupCount, 4);
  EXPECT_EQ(f.compiler.FileList.Groups[2].GroupName, "arc.vfs");
  EXPECT_EQ(f.compiler.FileList.Groups[3].GroupName, "p.pak");
  EXPECT_EQ(f.Entries(1), P{"a.txt"});
}

// The bytes a setup in the field deciphers: the second parameter enciphered
// with the default key (worked out outside this code base; "pw" wraps past
// 0x7F).
TEST(CompileSteps, UpdateParametersCarryTheBytesOfTheDefaultKey) {
  // The expected texts below hold only for the default update parameter key.
  if (!FixtureKeys::UpdateParamKeyIsDefault()) GTEST_SKIP() << "built with an update parameter key of its own";
  Fixture f;
  Write(f.dir.File("a.txt"), "a");
  ASSERT_TRUE(f.Compile("tnpofficial p.pak quarrel 1\ntnpupdate a.txt secret P.PAK\ntnpupdate a.txt pw Q.PAK\n"));
  EXPECT_EQ(f.Params(0), (P{"p.pak", "r~iszmt", "1"}));
  EXPECT_EQ(f.Params(1), (P{"a.txt", "tnksm|", "P.PAK", "1"}));
  // The line holds the enciphered bytes as the text whose code page form
  // they are; the stored line holds the bytes.
  EXPECT_EQ(f.Params(2), (P{"a.txt", "q\xE2\x82\xAC", "Q.PAK", "2"}));
  const TBytes stored = f.compiler.CompLines.SaveToBuffer(TStoredText::CodePage);
  const std::string bytes(stored.begin(), stored.end());
  // In the stored code page form the third parameter is the two bytes 'q' and 0x80, after a 2-byte
  // length of 2.
  EXPECT_NE(bytes.find(std::string("\x02\x00q\x80", 4)), std::string::npos);
}

TEST(CompileSteps, LinesBelowTheMinimumAreLeftAlone) {
  Fixture f;
  // Each line is short of its command's minimum and keeps its parameters as given: tnpupdate gets
  // no group number, goto gets no target, and no group is made. The two group-owning lines
  // (tnpupdate and file) are errors in the source, while goto and messagebox are warnings.
  ASSERT_TRUE(f.Compile("tnpupdate src\\ pw\ngoto\nfile\nmessagebox a b c\n"));
  EXPECT_EQ(f.Params(0), (P{"src\\", "pw"}));
  EXPECT_TRUE(f.Params(1).empty());
  EXPECT_EQ(f.compiler.FileList.GroupCount, 0);
  // A short line that owns a group would shift every later group number:
  // the source refuses it; other short lines are warnings.
  EXPECT_EQ(f.diagnostics.Count(TSeverity::Error), 2);
  EXPECT_EQ(f.diagnostics.Count(TSeverity::Warning), 2);
}

TEST(CompileSteps, ListingKnowsShortLinesTookNoGroup) {
  Fixture f;
  Write(f.dir.File("a.txt"), "a");
  // The tnpupdate without an archive and the first vfsupdate are short, so they take no group, and
  // the later vfsupdate gets group 2 after the file line's group 1. The listing must agree and
  // report no missing group.
  ASSERT_TRUE(f.Compile("file a.txt\ntnpupdate a.txt pw\nvfsupdate a.txt\nvfsupdate a.txt arc.vfs\n"));
  std::ostringstream text;
  EXPECT_TRUE(DescribeCompiledLines(f.compiler.CompLines.SaveToBuffer(), TStoredText::CodePage, text)) << text.str();
  EXPECT_EQ(text.str().find("expected group"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\"arc.vfs\" \"2\"  [group 2]"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("\"pw\"  [group"), std::string::npos) << text.str();
}

TEST(CompileSteps, SameArchiveMergesIntoTheFirstGroup) {
  Fixture f;
  Write(f.dir.File("one/data/a.bin"), "first");
  Write(f.dir.File("one/data/b.bin"), "b");
  Write(f.dir.File("two/data/a.bin"), "second");
  Write(f.dir.File("two/c.bin"), "c");
  // "Game.pak" and "game.PAK" name one archive, so both folders pack into group 1. The second
  // folder's data\a.bin replaces the first one's in its original position, with a message, giving
  // three files and leaving group 2 empty.
  ASSERT_TRUE(f.Compile("tnpupdate one\\ x Game.pak\ntnpupdate two\\ y game.PAK\n"));
  EXPECT_EQ(f.Entries(1), (P{"data\\a.bin", "data\\b.bin", "c.bin"}));
  EXPECT_TRUE(f.Entries(2).empty());
  EXPECT_EQ(f.compiler.FileList.Groups[1].GroupFiles[0].Source, f.dir.Path() + "\\two\\data\\a.bin");
  EXPECT_EQ(f.compiler.FileList.Groups[1].GroupFiles[2].Group, 1);
  EXPECT_EQ(f.messages, P{"Replacing Previous Instance of data\\a.bin"});
  EXPECT_EQ(f.compiler.FileList.FileCount, 3);
}

TEST(CompileSteps, FolderWalkIsBreadthFirstAndSorted) {
  Fixture f;
  for (const char* p : {"src/z.txt", "src/a.txt", "src/sub2/deep/x.txt", "src/sub1/y.txt", "src/sub2/b.txt"})
    Write(f.dir.File(p), p);
  // Each folder's own files come first in sorted order, then its subfolders one level at a time,
  // so sub2\deep\x.txt comes last.
  ASSERT_TRUE(f.Compile("file src\\\n"));
  EXPECT_EQ(f.Entries(1), (P{"a.txt", "z.txt", "sub1\\y.txt", "sub2\\b.txt", "sub2\\deep\\x.txt"}));
}

TEST(CompileSteps, FolderWithoutTrailingBackslashAddsNothingAndIsAnError) {
  Fixture f;
  Write(f.dir.File("src/a.txt"), "a");
  f.compiler.AllowMissingSources = true;
  EXPECT_FALSE(f.Compile("file src\nfile missing.txt\n"));
  EXPECT_TRUE(f.Entries(1).empty());
  EXPECT_TRUE(f.Entries(2).empty());
  ASSERT_EQ(f.compiler.Errors.size(), 1u);
  EXPECT_EQ(f.compiler.Errors[0].Line, 0);
  // rfind(prefix, 0) == 0 is a starts-with check.
  EXPECT_EQ(f.compiler.Errors[0].Message.rfind("Folder without a trailing backslash packs no file - ", 0), 0u)
      << f.compiler.Errors[0].Message;
  // The missing file is allowed here: a warning, and not a second message
  // for the line that packs nothing because of it.
  EXPECT_EQ(f.warnings.size(), 1u);
}

TEST(CompileSteps, MissingSourcesAreErrorsUnlessAllowed) {
  for (bool allow : {false, true}) {
    Fixture f;
    f.compiler.AllowMissingSources = allow;
    // A missing file, a missing language and a missing tnpupdate folder each give one error, or
    // one warning when allowed, and the compile succeeds only when allowed.
    EXPECT_EQ(f.Compile("name x\nfile missing.txt\nlanguage Nowhere\ntnpupdate gone\\ pw a.pak\n"), allow);
    EXPECT_EQ(f.compiler.Errors.size(), allow ? 0u : 3u);
    EXPECT_EQ(f.warnings.size(), allow ? 3u : 0u);
    if (!allow) {
      EXPECT_EQ(f.compiler.Errors[0].Line, 1);
      EXPECT_EQ(f.compiler.Errors[0].Message.rfind("File not found - ", 0), 0u) << f.compiler.Errors[0].Message;
      EXPECT_EQ(f.compiler.Errors[1].Line, 2);
    }
  }
}

TEST(CompileSteps, PageSetIconIsNeverWalked) {
  Fixture f;
  Write(f.dir.File("res/layout/Main/icon.ico"), "icon");
  Write(f.dir.File("res/layout/Main/Pages.txt"), "[pages]\r\n");
  Write(f.dir.File("res/layout/Other/icon.ico"), "other");
  // The folder walk comes before the "pages" line here.
  ASSERT_TRUE(f.Compile("file res\\layout\\\npages Main\n"));
  EXPECT_EQ(f.Entries(1), (P{"Main\\Pages.txt", "Other\\icon.ico"}));
}

TEST(CompileSteps, LanguagesGoToGroupZero) {
  Fixture f;
  Write(f.dir.File("res/languages/English.wri"), Utf16File("English\r\n0409\r\n"));
  f.compiler.AllowMissingSources = true;
  ASSERT_TRUE(f.Compile("language English\nuninstalllanguage English\nlanguage Missing\n"));
  // Language files are packed in group 0 under prefixed entry names. The missing one is allowed
  // and gives one warning.
  EXPECT_EQ(f.Entries(0), (P{"LANGUAGE-English", "UNINSTALL_LANGUAGE-English"}));
  EXPECT_EQ(f.warnings.size(), 1u);
}

// ---- The driver ------------------------------------------------------------

namespace {
// Every string the wizard's buttons, its quit question and the extraction
// status ask for.
const char* const EnglishStrings =
    "English\r\n0409;\r\n12 < Back\r\n13 Next\r\n14 Cancel\r\n18 Extracting <%FILENAME%>\r\n"
    "27 Quit?\r\n28 Setup\r\n";

// A minimal project: a language, page set P with one layout file, and a payload folder. It builds
// a package only, so no stub is needed.
struct Project {
  TempDir dir;
  Project() {
    Write(dir.File("res/languages/English.wri"), Utf16File(EnglishStrings));
    Write(dir.File("res/layout/P/Pages.txt"), "[pages]\r\nwelcome.txt\r\n");
    Write(dir.File("res/layout/P/welcome.txt"), "[Title]\r\ntype=tlabel\r\n");
    Write(dir.File("payload/readme.txt"), "hello");
  }
  TCompileResult Compile(const std::string& body, TDiagnostics& diagnostics, bool werror = false) {
    Write(dir.File("setup.tss"), "name T\npages P\nlanguage English\nfile payload\\\n" + body);
    TCompileOptions options;
    options.Script = dir.File("setup.tss");
    options.OutFile = dir.File("out.exe");
    options.PackageOnly = true;
    options.ResourceFolder = dir.File("res");
    options.WarningsAsErrors = werror;
    return CompileSetup(options, diagnostics);
  }
  bool OutputExists() const {
    for (const auto& e : fs::directory_iterator(dir.Path()))
      if (e.path().filename().string().rfind("out.exe", 0) == 0) return true;
    return false;
  }
};
}  // namespace

TEST(Driver, WritesAPackageWhenAllIsWell) {
  Project p;
  TDiagnostics d;
  EXPECT_TRUE(p.Compile("", d).Ok);
  EXPECT_EQ(d.Items.size(), 0u);
  EXPECT_TRUE(p.OutputExists());
}

TEST(Driver, UnknownKeywordStopsWithFileAndLine) {
  Project p;
  TDiagnostics d;
  // The blank line is 5, the comment is 6, and frobnicate is 7.
  EXPECT_FALSE(p.Compile("\n# comment\nfrobnicate now\n", d).Ok);
  ASSERT_EQ(d.Count(TSeverity::Error), 1);
  EXPECT_EQ(FormatDiagnostic(d.Items[0]), p.dir.File("setup.tss") + ":7: error: Unknown command - frobnicate");
  EXPECT_FALSE(p.OutputExists());
}

TEST(Driver, UnresolvedLabelStopsWithFileAndLine) {
  Project p;
  TDiagnostics d;
  EXPECT_FALSE(p.Compile("goto foo\n", d).Ok);
  ASSERT_EQ(d.Count(TSeverity::Error), 1);
  EXPECT_EQ(FormatDiagnostic(d.Items[0]), p.dir.File("setup.tss") + ":5: error: Label not found - foo");
  EXPECT_FALSE(p.OutputExists());
}

TEST(Driver, BrokenLanguageFileIsNamed) {
  Project p;
  // A blank line among the strings: an empty id.
  Write(p.dir.File("res/languages/English.wri"), Utf16File("English\r\n0409;\r\n13 Next\r\n\r\n14 Cancel\r\n"));
  TDiagnostics d;
  EXPECT_FALSE(p.Compile("", d).Ok);
  ASSERT_EQ(d.Count(TSeverity::Error), 1);
  const std::string text = FormatDiagnostic(d.Items[0]);
  EXPECT_NE(text.find(":3: error: Broken language file "), std::string::npos) << text;
  EXPECT_NE(text.find("English.wri - '' is not a valid integer value"), std::string::npos) << text;
  EXPECT_FALSE(p.OutputExists());
}

TEST(Driver, FailedCompileKeepsAnEarlierOutput) {
  Project p;
  // Output goes to a temporary file first, so a failed compile must leave the earlier out.exe as
  // it was.
  Write(p.dir.File("out.exe"), "earlier");
  TDiagnostics d;
  EXPECT_FALSE(p.Compile("goto foo\n", d).Ok);
  std::string kept;
  ASSERT_TRUE(ReadWholeFile(p.dir.File("out.exe"), kept));
  EXPECT_EQ(kept, "earlier");
}

TEST(Driver, WarningsBecomeErrorsOnRequest) {
  Project p;
  TDiagnostics d1;
  EXPECT_TRUE(p.Compile("writeregstr HKLM key\n", d1).Ok);
  EXPECT_EQ(d1.Count(TSeverity::Warning), 1);
  // The first build's output is removed, so OutputExists below reflects only the second build.
  fs::remove(p.dir.File("out.exe"));
  TDiagnostics d2;
  EXPECT_FALSE(p.Compile("writeregstr HKLM key\n", d2, true).Ok);
  EXPECT_EQ(d2.Count(TSeverity::Error), 1);
  EXPECT_FALSE(p.OutputExists());
}

TEST(Driver, MissingStubIsAnError) {
  Project p;
  // The package is not requested alone (PackageOnly stays false) and no stub is given, so the
  // build must fail.
  Write(p.dir.File("setup.tss"), "name T\npages P\n");
  TCompileOptions options;
  options.Script = p.dir.File("setup.tss");
  options.OutFile = p.dir.File("out.exe");
  options.ResourceFolder = p.dir.File("res");
  TDiagnostics d;
  EXPECT_FALSE(CompileSetup(options, d).Ok);
  EXPECT_FALSE(p.OutputExists());
}

TEST(Driver, StubIsCopiedBeforeThePackage) {
  Project p;
  Write(p.dir.File("stub.exe"), "MZ-stub-bytes");
  // With no OutFile in the options, the script's outfile names the result.
  Write(p.dir.File("setup.tss"), "name T\npages P\noutfile built.exe\n");
  TCompileOptions options;
  options.Script = p.dir.File("setup.tss");
  options.Stub = p.dir.File("stub.exe");
  options.ResourceFolder = p.dir.File("res");
  TDiagnostics d;
  const TCompileResult r = CompileSetup(options, d);
  ASSERT_TRUE(r.Ok);
  std::string built;
  ASSERT_TRUE(ReadWholeFile(p.dir.File("built.exe"), built));
  EXPECT_EQ(built.substr(0, 13), "MZ-stub-bytes");
  EXPECT_EQ(built.substr(built.size() - 16, 4), "TNPF");
  // The trailer starts 16 bytes from the end, and the host size sits 8 bytes from the end: 13, the
  // length of "MZ-stub-bytes".
  EXPECT_EQ(static_cast<uint8_t>(built[built.size() - 8]), 13);  // HostSize
}

TEST(Driver, UninstallerPageSetEntries) {
  Project p;
  // The same page set for both: its icon is still the uninstaller's.
  Write(p.dir.File("res/layout/P/icon.ico"), "icon-bytes");
  Write(p.dir.File("res/layout/P/finalise.exe"), "MZ");
  Write(p.dir.File("res/layout/P/sub/picture.bmp"), "BM");
  TDiagnostics d;
  ASSERT_TRUE(p.Compile("uninstallpages P\nuninstalllanguage English\n", d).Ok);
  TPak pak(p.dir.File("out.exe"));
  std::vector<std::string> names;
  for (const TPakFile& f : pak.Files) names.push_back(f.Name);
  // SetupInfo and CompiledLines come first, then the languages. Page set files follow in byte
  // order ("Pages.txt" sorts before "finalise.exe"), then their UNINSTALL_ copies, where
  // finalise.exe and the icon get upper-case names and only the uninstaller gets the icon, then
  // the payload.
  const std::vector<std::string> expected = {
      "SetupInfo", "CompiledLines", "LANGUAGE-English", "UNINSTALL_LANGUAGE-English", "Pages.txt", "finalise.exe",
      "welcome.txt", "sub\\picture.bmp", "UNINSTALL_Pages.txt", "UNINSTALL_FINALISE.EXE", "UNINSTALL_welcome.txt",
      "UNINSTALL_sub\\picture.bmp", "UNINSTALL_ICON.ICO", "readme.txt"};
  EXPECT_EQ(names, expected);
}

TEST(Driver, LayoutFilesWithoutCarriageReturnsAreReported) {
  Project p;
  Write(p.dir.File("res/layout/P/welcome.txt"), "[Title]\ntype=tlabel\n");
  TDiagnostics d;
  // The layout file uses LF-only line ends: the build still succeeds, with one warning.
  EXPECT_TRUE(p.Compile("", d).Ok);
  ASSERT_EQ(d.Count(TSeverity::Warning), 1);
  EXPECT_NE(d.Items[0].Message.find("Layout file without carriage returns"), std::string::npos);
  EXPECT_EQ(d.Items[0].Line, 2);
}

// Paths in messages use the host's separator.
std::string Slashes(std::string text) {
  // Messages and expected paths are compared with one separator, so the checks hold on every host.
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Host names and the script's text are UTF-8 inside the compiler; a package
// whose names all fit Windows-1252 holds them in the code page (version 1),
// as every package of old.
TEST(Driver, CodePageNamesKeepThePackageOfOld) {
  Project p;
  Write(p.dir.File("payload/caf\xC3\xA9.txt"), "coffee");         // café.txt
  Write(p.dir.File("Jos\xC3\xA9/notes.txt"), "notes");             // José/notes.txt
  TDiagnostics d;
  // The script is Windows-1252 text, as scripts of old.
  ASSERT_TRUE(p.Compile("file \"Jos\xE9\\notes.txt\"\nfile \"Jos\xE9\\\"\n", d).Ok)
      << (d.Items.empty() ? "" : FormatDiagnostic(d.Items[0]));
  TPak pak(p.dir.File("out.exe"));
  EXPECT_EQ(pak.Header.Version, PakVersionCodePage);
  std::vector<std::string> names;
  for (const TPakFile& f : pak.Files) names.push_back(f.Name);
  EXPECT_NE(std::find(names.begin(), names.end(), "caf\xC3\xA9.txt"), names.end());
  // notes.txt is packed twice, once by the file line and once by the folder walk.
  EXPECT_EQ(std::count(names.begin(), names.end(), "notes.txt"), 2);
}

// A name outside the code page makes every text of the package UTF-8, marked
// by the header's version.
TEST(Driver, NamesOutsideTheCodePageMakeAUtf8Package) {
  Project p;
  Write(p.dir.File("payload/\xE5\x90\x8D.txt"), "name");  // 名.txt
  TDiagnostics d;
  // The name line is UTF-8 text outside the code page, and the payload also holds a file whose
  // name is outside it.
  ASSERT_TRUE(p.Compile("name \"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC\"\n", d).Ok)
      << (d.Items.empty() ? "" : FormatDiagnostic(d.Items[0]));
  TPak pak(p.dir.File("out.exe"));
  EXPECT_EQ(pak.Header.Version, PakVersionUtf8);
  EXPECT_EQ(pak.TextForm, TStoredText::Utf8);
  std::vector<std::string> names;
  for (const TPakFile& f : pak.Files) names.push_back(f.Name);
  EXPECT_NE(std::find(names.begin(), names.end(), "\xE5\x90\x8D.txt"), names.end());
  TBytes data;
  uint32_t size = 0;
  ASSERT_TRUE(pak.ReadFileByName("SetupInfo", 0, data, size));
  TSetupInfoFile info;
  // The SetupInfo entry must be read in the package's text form to give back the UTF-8 name.
  ASSERT_TRUE(info.LoadFromBuffer(data.data(), static_cast<int32_t>(data.size()), pak.TextForm));
  EXPECT_EQ(info.Info.SetupName, "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC");  // Ελληνικά
}

// Windows opens the device for a name like NUL.txt (the file's content is
// lost) and drops a trailing dot or blank: the setup would refuse to install
// such a file, so the compiler refuses to pack it and names it.
TEST(Driver, FileNamesWindowsTakesAsDevicesAreErrorsNamingTheFile) {
#ifdef _WIN32
  GTEST_SKIP() << "such files cannot be made on Windows";
#endif
  struct TCase {
    const char* File;  // below the project folder
    const char* Part;  // the part named in the message
    const char* Problem;
  };
  // Each case names the path part at fault: a device name with or without an extension, in a
  // folder name, or with a trailing blank before the dot, or a part ending in a dot or blank.
  const TCase cases[] = {{"payload/NUL.txt", "NUL.txt", "names the device NUL"},
                         {"payload/aux", "aux", "names the device AUX"},
                         {"payload/sub/com1.log", "com1.log", "names the device COM1"},
                         {"payload/Lpt3 .dat", "Lpt3 .dat", "names the device LPT3"},
                         {"payload/con/readme.txt", "con", "names the device CON"},
                         {"payload/notes.", "notes.", "ends in a dot or blank"},
                         {"payload/folder /a.txt", "folder ", "ends in a dot or blank"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    Project p;
    Write(p.dir.File(c.File), "data");
    // console.txt only starts like the device CON and must be accepted, so each case has exactly
    // one error.
    Write(p.dir.File("payload/console.txt"), "a name that only starts like a device");
    TDiagnostics d;
    EXPECT_FALSE(p.Compile("", d).Ok);
    ASSERT_EQ(d.Count(TSeverity::Error), 1);
    EXPECT_EQ(Slashes(FormatDiagnostic(d.Items[0])),
              Slashes(p.dir.File("setup.tss") + ":4: error: File name Windows does not take as written - " +
                      p.dir.File(c.File) + " (\"" + c.Part + "\" " + c.Problem + ")"));
    EXPECT_FALSE(p.OutputExists());
  }
}

TEST(Driver, ChangeLogNamedLikeAPageSetFileIsRefused) {
  Project p;
  Write(p.dir.File("res/layout/P/changelog.txt"), "layout's own\r\n");
  Write(p.dir.File("changelog.txt"), "1.1: fixes");
  TDiagnostics d;
  EXPECT_FALSE(p.Compile("changelog changelog.txt\n", d).Ok);
  ASSERT_EQ(d.Count(TSeverity::Error), 1);
  // The change log and the page set file map to one entry, "changelog.txt" in group 0. The page
  // set's file is named first.
  EXPECT_EQ(Slashes(d.Items[0].Message), Slashes("Two files for the package entry \"changelog.txt\" (group 0) - " +
                                                    p.dir.File("res/layout/P/changelog.txt") + " and " +
                                                    p.dir.File("changelog.txt")));
  EXPECT_FALSE(p.OutputExists());
}

// A clash is reported as file:line of the line that packs the second file,
// like every other error.
TEST(Driver, EntryClashesNameTheLineThatPacksTheSecondFile) {
  struct Case {
    const char* Label;
    const char* Body;  // after the four fixed lines
    const char* Extra;  // a file that clashes
    int Line;
  };
  const Case cases[] = {
      {"change log after the page set", "changelog welcome.txt\n", "welcome.txt", 5},
      // The page set is packed first wherever its line stands.
      {"change log before the pages line", "changelog welcome.txt\npages P\n", "welcome.txt", 5},
      {"page set file named like a language's entry", "", "res/layout/P/LANGUAGE-English", 2},
  };
  for (const Case& c : cases) {
    Project p;
    Write(p.dir.File(c.Extra), "other");
    TDiagnostics d;
    EXPECT_FALSE(p.Compile(c.Body, d).Ok) << c.Label;
    ASSERT_EQ(d.Count(TSeverity::Error), 1) << c.Label;
    EXPECT_EQ(d.Items[0].File, p.dir.File("setup.tss")) << c.Label;
    EXPECT_EQ(d.Items[0].Line, c.Line) << c.Label;
    EXPECT_FALSE(p.OutputExists()) << c.Label;
  }
}

TEST(Driver, MissingSourcesFailTheBuildUnlessAllowed) {
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"file gone.txt\n", "File not found - "},
      {"language Klingon\n", "Language file not found - "},
      {"changelog gone.txt\n", "Change log not found - "},
  };
  for (const Case& c : cases) {
    for (bool allow : {false, true}) {
      Project p;
      TCompileOptions options;
      Write(p.dir.File("setup.tss"), std::string("name T\npages P\nlanguage English\n") + c.body);
      options.Script = p.dir.File("setup.tss");
      options.OutFile = p.dir.File("out.exe");
      options.PackageOnly = true;
      options.ResourceFolder = p.dir.File("res");
      options.AllowMissing = allow;
      TDiagnostics d;
      EXPECT_EQ(CompileSetup(options, d).Ok, allow) << c.body;
      ASSERT_EQ(d.Items.size(), 1u) << c.body;
      EXPECT_EQ(d.Items[0].Severity, allow ? TSeverity::Warning : TSeverity::Error) << c.body;
      EXPECT_EQ(d.Items[0].Line, 4) << c.body;
      EXPECT_EQ(d.Items[0].Message.rfind(c.message, 0), 0u) << d.Items[0].Message;
      EXPECT_EQ(d.Items[0].Code, allow ? "W201" : "") << c.body;
      EXPECT_EQ(p.OutputExists(), allow) << c.body;
    }
  }
}

TEST(Driver, OutputThatCannotBeWrittenIsNamed) {
  Project p;
  Write(p.dir.File("setup.tss"), "name T\npages P\n");
  TCompileOptions options;
  options.Script = p.dir.File("setup.tss");
  options.PackageOnly = true;
  options.ResourceFolder = p.dir.File("res");
  // A mistyped folder is named as such, not as the temporary file in it.
  options.OutFile = p.dir.File("no/such/folder/out.exe");
  TDiagnostics d;
  EXPECT_FALSE(CompileSetup(options, d).Ok);
  ASSERT_EQ(d.Items.size(), 1u);
  EXPECT_EQ(d.Items[0].Message, "Output folder not found - " + p.dir.File("no/such/folder"));
  // A file that cannot be created: the system's reason.
  std::filesystem::create_directories(p.dir.File("out.exe.mksetup-part"));
  options.OutFile = p.dir.File("out.exe");
  TDiagnostics e;
  EXPECT_FALSE(CompileSetup(options, e).Ok);
  ASSERT_EQ(e.Items.size(), 1u);
  const std::string prefix = "cannot create " + p.dir.File("out.exe") + ".mksetup-part: ";
  EXPECT_EQ(e.Items[0].Message.substr(0, prefix.size()), prefix);
  // The system's reason must follow the prefix.
  EXPECT_GT(e.Items[0].Message.size(), prefix.size());
}

TEST(Driver, DefinesFromTheCommandLineAndIncludedFiles) {
  Project p;
  Write(p.dir.File("inc/version.tss"), "define VERSION 1.0\r\noutfile \"game-${VERSION}.pkg\"\r\n");
  Write(p.dir.File("setup.tss"), "include inc\\version.tss\nname \"Game ${VERSION}\"\npages P\nbogus\n");
  TCompileOptions options;
  options.Script = p.dir.File("setup.tss");
  options.PackageOnly = true;
  options.ResourceFolder = p.dir.File("res");
  // The command-line define wins over the include file's "define VERSION 1.0", as the output name
  // below shows.
  options.Defines["VERSION"] = "2.0 \xE2\x82\xAC";  // "2.0 €", UTF-8 on the command line
  TDiagnostics d;
  EXPECT_FALSE(CompileSetup(options, d).Ok);
  ASSERT_EQ(d.Items.size(), 1u);
  EXPECT_EQ(FormatDiagnostic(d.Items[0]), p.dir.File("setup.tss") + ":4: error: Unknown command - bogus");
  Write(p.dir.File("setup.tss"), "include inc\\version.tss\nname \"Game ${VERSION}\"\npages P\n");
  TDiagnostics d2;
  ASSERT_TRUE(CompileSetup(options, d2).Ok);
  TPak pak(p.dir.File("game-2.0 \xE2\x82\xAC.pkg"));
  TBytes info;
  uint32_t size = 0;
  ASSERT_TRUE(pak.ReadFileByName("SetupInfo", 0, info, size));
  const std::string bytes(info.begin(), info.end());
  // All texts fit the code page, so SetupInfo holds the name in code page bytes, with the euro
  // sign stored as the single byte 0x80.
  EXPECT_NE(bytes.find("Game 2.0 \x80"), std::string::npos);
}
