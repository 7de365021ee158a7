// The example project compiled end to end, read back by the independent
// reader and checked against the rules of the compiled-script format.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "build_settings.h"
#include "compiled_script_reader.h"
#include "setup_compiler.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using independent::Line;

namespace {

// The demo project's folder in the source tree. Every test here compiles from it or from a copy of
// it.
const std::string Demo = std::string(TARN_SOURCE_DIR) + "/examples/demo";

// The command numbers, written out here from the format's table rather than
// taken from the compiler.
const std::map<std::string, int> Numbers = {
    {"goto", 1},           {"name", 2},           {"outfile", 3},           {"installdir", 4},
    {"installdirregkey", 5}, {"iffileexists", 6}, {"file", 7},              {"delete", 8},
    {"writeregstr", 9},    {"changelog", 10},     {"tnpupdate", 11},        {"rmdir", 12},
    {"createdirectory", 13}, {"createshortcut", 14}, {"message", 15},      {"messagebox", 16},
    {"copyfile", 17},      {"language", 18},      {"failure", 19},          {"pages", 20},
    {"shortname", 21},     {"uninstallpages", 22}, {"uninstalllanguage", 23}, {"prefix", 24},
    {"uninstalllogload", 25}, {"uninstalllogsave", 26}, {"tnpofficial", 27}, {"duplicateentry", 28},
    {"writeregstr_url", 29}, {"vfsupdate", 30},   {"rename", 31},           {"execute", 32}};

// A second, deliberately simple reading of the example's source: words split
// at blanks, quotes grouping (the example has no doubled quotes).
struct SourceLine {
  // Set for a line starting with ':'. The label's name is then the only entry of Params, and
  // Keyword stays empty.
  bool Label = false;
  // First word of a command line. Numbers.at throws for a keyword missing from the table, so a
  // keyword spelled differently from the table stops the test where it is looked up.
  std::string Keyword;
  // The remaining words, with quotes removed. A quoted word keeps its inner spaces: `file "a b" c`
  // gives Params {"a b", "c"}.
  std::vector<std::string> Params;
};

// Returns one entry for each compiled line the compiler should emit, in source order, so entry k
// here is compared with compiled line k.
std::vector<SourceLine> ReadSource(const std::string& path) {
  std::vector<SourceLine> out;
  std::string text = independent::ReadFile(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(start, end - start);
    // The next line starts after the newline. A final line without a newline ends the loop,
    // because end is then text.size().
    start = end + 1;
    while (!raw.empty() && (raw.back() == '\r' || raw.back() == ' ')) raw.pop_back();
    // Leading blanks and tabs are skipped. A blank line, or a line whose first visible character
    // is '#', gives no entry.
    size_t b = raw.find_first_not_of(" \t");
    if (b == std::string::npos || raw[b] == '#') continue;
    raw = raw.substr(b);
    SourceLine s;
    // The label name is everything after the colon, with trailing blanks already trimmed.
    if (raw[0] == ':') {
      s.Label = true;
      s.Params.push_back(raw.substr(1));
      out.push_back(s);
      continue;
    }
    // Words are split at single spaces only. Each extra space is skipped on its own, so a run of
    // spaces produces no empty words.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < raw.size()) {
      if (raw[i] == ' ') { ++i; continue; }
      std::string w;
      // A quoted word runs to the next quote, and reading resumes just after it. So `"x y"z`
      // yields "x y" and then "z".
      if (raw[i] == '"') {
        size_t q = raw.find('"', i + 1);
        w = raw.substr(i + 1, q - i - 1);
        i = q + 1;
      } else {
        size_t q = raw.find(' ', i);
        if (q == std::string::npos) q = raw.size();
        w = raw.substr(i, q - i);
        i = q;
      }
      words.push_back(w);
    }
    // A non-blank, non-comment line always has at least one word here, since it starts with a
    // non-blank character.
    s.Keyword = words[0];
    s.Params.assign(words.begin() + 1, words.end());
    // Settings of the setup information make no compiled line.
    if (s.Keyword == "version" || s.Keyword == "publisher" || s.Keyword == "website" || s.Keyword == "displayicon")
      continue;
    // Only lines that compile to a command reach this point, keeping indices aligned with the
    // compiled lines.
    out.push_back(s);
  }
  return out;
}

// Raises each byte by the digit of UpdateParamKey at the same position, wrapping both the key
// index and the byte value. For example, a key "31" turns "ab" into "dc". The expected second
// parameter of tnpupdate and tnpofficial is built this way.
std::string Encipher(const std::string& text) {
  const std::string key = BuildSettings::UpdateParamKey;
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(static_cast<uint8_t>(out[i]) + (key[i % key.size()] - '0'));
  return out;
}

// Case-insensitive comparison. The tests expect a jump to match a label regardless of case, so
// "Done" finds ":done".
bool SameText(std::string a, std::string b) {
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a == b;
}

// Compiles folder/setup.tss into out as a package only, with resources looked up under folder, and
// returns the written bytes. Every diagnostic is formatted into the failure message, so a failed
// or warning-producing compile shows its reasons. The file is read back even after a failed
// compile.
std::string CompileDemo(const std::string& folder, const std::string& out, unsigned threads) {
  TCompileOptions options;
  options.Script = folder + "/setup.tss";
  options.OutFile = out;
  options.PackageOnly = true;
  options.ResourceFolder = folder;
  options.Threads = threads;
  TDiagnostics diagnostics;
  const TCompileResult result = CompileSetup(options, diagnostics);
  std::string messages;
  for (const TDiagnostic& d : diagnostics.Items) messages += FormatDiagnostic(d) + "\n";
  EXPECT_TRUE(result.Ok) << messages;
  // Warnings count as failures: the example must compile without any.
  EXPECT_EQ(diagnostics.Count(TSeverity::Warning), 0) << messages;
  return independent::ReadFile(out);
}

// Compiles the demo afresh for each test with four threads. It keeps the package, its decoded
// compiled lines and the independently read source so the tests can compare them.
class ExampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CompileDemo(Demo, dir_.File("demo.pkg"), 4);
    package_ = independent::ReadPackage(dir_.File("demo.pkg"));
    // The compiled lines sit in group 0. Without them no test here can proceed, hence the ASSERT.
    const independent::Entry* lines = package_.Find("CompiledLines", 0);
    ASSERT_NE(lines, nullptr);
    lines_ = independent::ReadCompiledLines(lines->Data);
    source_ = ReadSource(Demo + "/setup.tss");
  }
  TempDir dir_;
  independent::Package package_;
  std::vector<Line> lines_;
  std::vector<SourceLine> source_;
};

}  // namespace

// Each command number in the table must appear at least once, so the demo exercises the whole
// command set. used[number] yields zero for an absent command, and the failure names its keyword.
TEST_F(ExampleTest, EveryCommandIsUsed) {
  std::map<int, int> used;
  for (const Line& l : lines_) used[l.Command]++;
  for (const auto& [keyword, number] : Numbers) EXPECT_GT(used[number], 0) << keyword;
}

TEST_F(ExampleTest, LinesFollowTheSource) {
  // The counts must agree first, because the loop indexes both vectors with the same i.
  ASSERT_EQ(lines_.size(), source_.size());
  int group = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    const SourceLine& s = source_[i];
    // Each compiled line records its own position in the list.
    EXPECT_EQ(l.Index, static_cast<int32_t>(i));
    if (s.Label) {
      // A label compiles to command 0 carrying its name as the only parameter.
      EXPECT_EQ(l.Command, 0);
      EXPECT_EQ(l.Params, s.Params);
      continue;
    }
    ASSERT_EQ(l.Command, Numbers.at(s.Keyword)) << "line " << i;
    // These three commands get one extra parameter: the number of the package group holding their
    // files, counted 1, 2, 3… in source order. The check after the loop expects seven such lines.
    const bool ownsGroup = s.Keyword == "file" || s.Keyword == "tnpupdate" || s.Keyword == "vfsupdate";
    ASSERT_EQ(l.Params.size(), s.Params.size() + (ownsGroup ? 1 : 0)) << "line " << i;
    if (ownsGroup) {
      EXPECT_EQ(l.Params.back(), std::to_string(++group)) << "line " << i;
    }

    // Labels: "goto" takes the first label of the name, the others the last;
    // "0" means no jump.
    auto label = [&](const std::string& name, bool first) {
      // "0" means no jump and is expected as "-1". A name that matches no label also gives "-1",
      // because found stays -1.
      if (name == "0") return std::string("-1");
      int found = -1;
      for (size_t k = 0; k < source_.size(); ++k) {
        if (source_[k].Label && SameText(source_[k].Params[0], name)) {
          found = static_cast<int>(k);
          // With first set, the search stops at the earliest match. Otherwise it runs on and keeps
          // the last one. For example, labels "done" at 12 and 40 give "12" for goto and "40" for
          // iffileexists.
          if (first) break;
        }
      }
      return std::to_string(found);
    };
    for (size_t p = 0; p < s.Params.size(); ++p) {
      std::string expected = s.Params[p];
      if (s.Keyword == "goto" && p == 0) expected = label(s.Params[0], true);
      // iffileexists carries jump targets in its second and third parameters, and messagebox in
      // its third and fourth.
      if (s.Keyword == "iffileexists" && (p == 1 || p == 2)) expected = label(s.Params[p], false);
      if (s.Keyword == "messagebox" && (p == 2 || p == 3)) expected = label(s.Params[p], false);
      // Only the second parameter is enciphered. The first is compared as written.
      if ((s.Keyword == "tnpupdate" || s.Keyword == "tnpofficial") && p == 1) expected = Encipher(s.Params[p]);
      EXPECT_EQ(l.Params[p], expected) << "line " << i << " parameter " << p + 1;
    }
  }
  // Seven group-owning lines in the demo, so group numbers 1 to 7 are used.
  EXPECT_EQ(group, 7);
}

TEST_F(ExampleTest, DuplicateLabelsResolveByCommand) {
  // "goto done" takes the first "done", "iffileexists ... done" the last.
  int firstDone = -1, lastDone = -1;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].Command == 0 && lines_[i].Params == std::vector<std::string>{"done"}) {
      if (firstDone < 0) firstDone = static_cast<int>(i);
      lastDone = static_cast<int>(i);
    }
  // The demo must define "done" twice. Otherwise first and last would coincide and the checks
  // below would prove nothing.
  ASSERT_NE(firstDone, lastDone);
  bool sawGoto = false, sawIf = false;
  for (const Line& l : lines_) {
    // Command 1 is goto and command 6 is iffileexists, per Numbers.
    if (l.Command == 1 && l.Params[0] == std::to_string(firstDone)) sawGoto = true;
    if (l.Command == 6 && l.Params[1] == std::to_string(lastDone)) {
      sawIf = true;
      // The iffileexists line that jumps to the last "done" must have no jump ("-1") as its third
      // parameter.
      EXPECT_EQ(l.Params[2], "-1");
    }
  }
  EXPECT_TRUE(sawGoto);
  EXPECT_TRUE(sawIf);
}

TEST_F(ExampleTest, UpdateGroupsOfOneArchiveAreMerged) {
  std::map<uint16_t, std::vector<std::string>> groups;
  // Names are collected per group in package order, so the comparisons below also check order.
  for (const auto& e : package_.Entries) groups[e.Group].push_back(e.Name);
  // Groups 4 and 5: the two "tnpupdate" lines for data\game.pak.
  EXPECT_EQ(groups[4], (std::vector<std::string>{"scripts\\ai.lua", "textures\\floor.tex", "textures\\wall.tex",
                                                 "scripts\\net.lua"}));
  // count is used rather than [] so group 5 is not created. The second update line adds no group
  // of its own.
  EXPECT_EQ(groups.count(5), 0u);
  const auto* wall = package_.Find("textures\\wall.tex", 4);
  ASSERT_NE(wall, nullptr);
  // The merged group's wall.tex must hold the bytes from the pak-hotfix folder.
  EXPECT_EQ(wall->Data, independent::ReadFile(Demo + "/updates/pak-hotfix/textures/wall.tex"));
  // Groups 6 and 7: the two "vfsupdate" lines for data\world.vfs.
  EXPECT_EQ(groups[6], (std::vector<std::string>{"models\\boat.mdl", "models\\crate.mdl", "ui\\menu.txt"}));
  EXPECT_EQ(groups.count(7), 0u);
  // Find is dereferenced without a null check; a missing entry crashes the test rather than
  // failing it.
  EXPECT_EQ(package_.Find("models\\boat.mdl", 6)->Data, independent::ReadFile(Demo + "/updates/vfs-extra/models/boat.mdl"));
  // Plain file groups keep their folder structure, sorted breadth-first.
  EXPECT_EQ(groups[1], (std::vector<std::string>{"TarnDemo.cfg", "maps\\harbour.map", "maps\\lighthouse.map",
                                                 "sound\\bell.wav"}));
  EXPECT_EQ(groups[3], (std::vector<std::string>{"extras.txt", "wallpaper\\harbour-1024.bmp"}));
}

TEST_F(ExampleTest, GroupZeroCarriesTheSetupsOwnFiles) {
  std::vector<std::string> names;
  for (const auto& e : package_.Entries)
    if (e.Group == 0) names.push_back(e.Name);
  // The first four names are read by index below.
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "SetupInfo");
  EXPECT_EQ(names[1], "CompiledLines");
  // Languages come first so no other group-0 entry can end the language walk.
  EXPECT_EQ(names[2], "LANGUAGE-English");
  EXPECT_EQ(names[3], "LANGUAGE-Deutsch");
  for (const char* n : {"UNINSTALL_LANGUAGE-English", "UNINSTALL_LANGUAGE-Deutsch", "Pages.txt", "welcome.txt",
                        "banner.bmp", "UNINSTALL_Pages.txt", "UNINSTALL_ubanner.bmp", "UNINSTALL_ICON.ICO",
                        "changes.rtf"})
    EXPECT_NE(package_.Find(n, 0), nullptr) << n;
  for (const auto& e : package_.Entries) {
    // Checked across every group, regardless of case.
    EXPECT_FALSE(SameText(e.Name, "icon.ico")) << "the install page set's icon is never packed";
    // No entry in any group may be empty.
    EXPECT_GT(e.Original, 0u) << e.Name;
  }
  // Entries compare against the source files' bytes, so ReadPackage must return them decoded.
  EXPECT_EQ(package_.Find("LANGUAGE-English", 0)->Data, independent::ReadFile(Demo + "/languages/English.wri"));
  EXPECT_EQ(package_.Find("UNINSTALL_ICON.ICO", 0)->Data,
            independent::ReadFile(Demo + "/layout/DemoUninstall/icon.ico"));
  // CompileDemo sets PackageOnly, and the package must have no host bytes in front of it.
  EXPECT_EQ(package_.HostSize, 0u);
}

TEST_F(ExampleTest, SetupInfoHoldsTheDefinitions) {
  const auto* entry = package_.Find("SetupInfo", 0);
  ASSERT_NE(entry, nullptr);
  const independent::SetupInfo s = independent::ReadSetupInfo(entry->Data);
  EXPECT_EQ(s.Name, "Tarn Demo 1.0.1");
  EXPECT_EQ(s.ShortName, "Tarn Demo");
  EXPECT_EQ(s.ExeName, "TarnDemoSetup.exe");
  EXPECT_EQ(s.UninstallExe, "TarnDemo_Uninstall.exe");
  EXPECT_EQ(s.UninstallPrefix, "TarnDemo_");
  EXPECT_EQ(s.InstallDir, "$PROGRAMFILES\\Tarn Demo");
  EXPECT_EQ(s.Changelog, "changes.rtf");
  EXPECT_EQ(s.Keys[0].Root, 0);
  EXPECT_EQ(s.Keys[0].Path, "SOFTWARE\\Tarn\\Demo");
  EXPECT_EQ(s.Keys[0].Value, "InstallPath");
  EXPECT_EQ(s.Keys[1].Root, 1);  // "hkcu" in lower case
  EXPECT_EQ(s.Keys[1].Path, "Software\\Tarn\\Demo");
  // Only two keys are defined; slots 2 to 4 stay empty and add nothing to the size below.
  for (int k = 2; k < 5; ++k) EXPECT_EQ(s.Keys[k].Value, "");
  EXPECT_EQ(s.Pages, "DemoInstall");
  EXPECT_EQ(s.UninstallPages, "DemoUninstall");
  EXPECT_EQ(s.IsUninstaller, 0);
  EXPECT_EQ(s.UninstallerEnabled, 1);
  // Size of the record before the extension: 45 bytes plus the lengths of the thirteen strings
  // named here.
  const size_t fixed = 45u + s.Name.size() + s.ShortName.size() + s.ExeName.size() + s.UninstallExe.size() +
                       s.UninstallPrefix.size() + s.InstallDir.size() + s.Changelog.size() + s.Keys[0].Path.size() +
                       s.Keys[0].Value.size() + s.Keys[1].Path.size() + s.Keys[1].Value.size() + s.Pages.size() +
                       s.UninstallPages.size();
  // Then the extension with the uninstall entry's settings: "TSX1", tag 1
  // (version) and tag 2 (publisher) as stored strings, tag 0.
  const std::string extension = std::string("TSX1") + '\x01' + '\x05' + '\0' + "1.0.1" + '\x02' + '\x0E' + '\0' +
                                "Tarn Demo Team" + '\0';
  // In the extension, the byte after each tag equals its string's length (5 for "1.0.1", 0x0E = 14
  // for "Tarn Demo Team"), followed by a zero byte. The final zero is tag 0. The record must end
  // exactly there.
  ASSERT_EQ(entry->Data.size(), fixed + extension.size());
  EXPECT_EQ(entry->Data.substr(fixed), extension);
}

TEST(ExampleDeterminism, SameBytesFromTwoCheckoutsAndAnyThreadCount) {
  TempDir a, b;
  const fs::path copyA = fs::path(a.Path()) / "checkout-one" / "demo";
  // The second copy sits deeper, under a longer folder name, so any path text leaking into the
  // output would make the packages differ.
  const fs::path copyB = fs::path(b.Path()) / "x" / "a-much-longer-checkout-folder-name" / "demo";
  fs::create_directories(copyA.parent_path());
  fs::create_directories(copyB.parent_path());
  // The first copy uses a recursive copy; its listing order is whatever the file system gives.
  fs::copy(Demo, copyA, fs::copy_options::recursive);
  // The second copy is made file by file in reverse name order, so the two
  // folders are unlikely to list in the same order.
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(Demo))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), Demo));
  // Reverse iterators make the sort descending.
  std::sort(files.rbegin(), files.rend());
  for (const fs::path& f : files) {
    fs::create_directories((copyB / f).parent_path());
    fs::copy_file(fs::path(Demo) / f, copyB / f);
  }
  // Thread counts 1, 8 and 3, across two copies, must all give identical bytes.
  const std::string one = CompileDemo(copyA.generic_string(), a.File("one.pkg"), 1);
  const std::string many = CompileDemo(copyA.generic_string(), a.File("many.pkg"), 8);
  const std::string other = CompileDemo(copyB.generic_string(), b.File("other.pkg"), 3);
  EXPECT_EQ(one, many);
  EXPECT_EQ(one, other);
  // The package must not contain the temporary folder's path.
  EXPECT_EQ(one.find(a.Path()), std::string::npos);
}
