// The mistakes a publisher makes that used to ship a broken setup without a
// word: each one is caught while compiling, with the file and line. The
// project is tests/compiler/data/publisher, copied into a fresh folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "compiled_script_text.h"
#include "file_stream.h"
#include "package_file.h"
#include "package_inspector.h"
#include "setup_info.h"
#include "setup_compiler.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Each instance copies the project into its own temporary folder, so each test or case that makes
// one starts from an untouched copy. diagnostics collects messages from every Compile on the same
// instance.
struct Publisher {
  TempDir dir;
  TDiagnostics diagnostics;
  Publisher() {
    // Copies recursively; u8path reads the path as UTF-8.
    fs::copy(fs::u8path(std::string(TARN_SOURCE_DIR) + "/tests/compiler/data/publisher"), fs::u8path(dir.Path()),
             fs::copy_options::recursive);
  }
  // Writes the script over setup.tss on each call and builds only the package, out.pkg, with the
  // project folder as the resource folder.
  TCompileResult Compile(const std::string& script) {
    const std::string path = dir.File("setup.tss");
    EXPECT_TRUE(WriteWholeFile(path, script.data(), script.size()));
    TCompileOptions options;
    options.Script = path;
    options.OutFile = dir.File("out.pkg");
    options.PackageOnly = true;
    options.ResourceFolder = dir.Path();
    return CompileSetup(options, diagnostics);
  }
  // Every message as mksetup prints it, with the project folder as "P".
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const TDiagnostic& d : diagnostics.Items) {
      std::string text = FormatDiagnostic(d);
      // Replaces each occurrence of the temporary path with "P", so the expected messages do not
      // depend on where the folder was made.
      for (size_t at; (at = text.find(dir.Path())) != std::string::npos;) text.replace(at, dir.Path().size(), "P");
      // This also turns backslashes that came from the script text into slashes, which is why
      // expected messages show paths such as Games/Tarn.
      std::replace(text.begin(), text.end(), '\\', '/');
      out.push_back(text);
    }
    return out;
  }
  std::string All() const {
    std::string all;
    // One message per line; an empty string means the compile said nothing.
    for (const std::string& m : Messages()) all += m + "\n";
    return all;
  }
  bool Has(const std::string& message) const {
    const auto m = Messages();
    return std::find(m.begin(), m.end(), message) != m.end();
  }
};

const std::string Head = "name Game\ninstalldir \"$PROGRAMFILES\\Game\"\npages Good\nlanguage English\n";

}  // namespace

TEST(PublisherChecks, TheGoodProjectCompilesWithoutAWord) {
  Publisher p;
  // A plain-text licence with line feeds, shown in a rich-text box, is fine.
  EXPECT_TRUE(p.Compile(Head + "file payload\\\n").Ok) << p.All();
  // Not even a warning.
  EXPECT_EQ(p.All(), "");
}

TEST(PublisherChecks, FileLinesThatPackNothingAreErrors) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"file payload\n",
       "P/setup.tss:5: error: Folder without a trailing backslash packs no file - P/payload (write it with a backslash "
       "at the end to pack the files below it)"},
      {"file empty\\\n", "P/setup.tss:5: error: \"file\" packs no file - P/empty/"},
  };
  for (const Case& c : cases) {
    Publisher p;
    // Made in each case's fresh copy, since every case builds its own Publisher.
    fs::create_directories(fs::u8path(p.dir.File("empty")));
    EXPECT_FALSE(p.Compile(Head + c.line).Ok) << c.line;
    EXPECT_EQ(p.Messages(), std::vector<std::string>{c.message}) << p.All();
  }
}

#ifndef _WIN32
// Uses symbolic links and mkfifo, so it is built only off Windows.
TEST(PublisherChecks, SourcesThatCannotBeReadAreErrorsNamingTheFile) {
  Publisher p;
  fs::create_symlink("/nonexistent/font.ttf", fs::u8path(p.dir.File("payload/font.ttf")));
  fs::create_directory_symlink(p.dir.File("payload/data"), fs::u8path(p.dir.File("payload/data-link")));
  ASSERT_EQ(mkfifo(p.dir.File("payload/pipe").c_str(), 0600), 0);
  fs::create_symlink("/nonexistent/single.bin", fs::u8path(p.dir.File("single.bin")));
  EXPECT_FALSE(p.Compile(Head + "file payload\\\nfile single.bin\n").Ok);
  const std::string give = " (give --allow-missing to build without it)";
  EXPECT_EQ(p.Messages(), (std::vector<std::string>{
                              "P/setup.tss:5: error: Link to a folder, not followed - P/payload/data-link" + give,
                              "P/setup.tss:5: error: Link to a file that does not exist - P/payload/font.ttf" + give,
                              "P/setup.tss:5: error: Not a regular file - P/payload/pipe" + give,
                              "P/setup.tss:6: error: Link to a file that does not exist - P/single.bin" + give,
                          }))
      << p.All();
}
#endif

TEST(PublisherChecks, UnknownPathVariablesAreNamedWithTheKnownOnes) {
  Publisher p;
  EXPECT_TRUE(p.Compile(Head + "createshortcut \"$SMPROGRAM\\Game.lnk\" \"$INSTIDR\\game.exe\" \"\"\n"
                               "writeregstr HKCU Software\\Game Path \"$INSTDIR\\bin\"\n"
                               "message \"Costs $5 and $instdirX is fine\"\n"
                               "tnpupdate payload\\ pa$$word game.pak\n")
                  .Ok);
  const std::string known =
      " (known: $INSTDIR, $INSTALLDIR, $SMPROGRAMS, $PROGRAMFILES, $APPDATA, $DESKTOP, $CDDRIVE, $LANGUAGESELECTION, "
      "$COMMONSMPROGRAMS, $COMMONDESKTOP); the setup program leaves it as written [W106]";
  EXPECT_EQ(p.Messages(), (std::vector<std::string>{
                              "P/setup.tss:5: warning: Unknown path variable - $SMPROGRAM" + known,
                              "P/setup.tss:5: warning: Unknown path variable - $INSTIDR" + known,
                              // tnpupdate: the pak's progress strings
                              "P/setup.tss:4: warning: Language \"English\" lacks string(s) 20 (the wizard would "
                              "show \"NOT FOUND 20\") [W304]",
                          }))
      << p.All();
}

TEST(PublisherChecks, RelativeInstallFoldersAreRefused) {
  struct Case {
    const char* folder;
    bool ok;
  };
  // Refused: a bare relative folder and one starting with a single backslash. Accepted: a path
  // variable, a drive letter with either slash, a share path and an environment variable.
  const Case cases[] = {{"Games\\Tarn", false},       {"\"$PROGRAMFILES\\Tarn\"", true}, {"C:\\Games\\Tarn", true},
                        {"d:/Games", true},            {"\\\\server\\games", true},      {"%ProgramFiles%\\Tarn", true},
                        {"\\Games\\Tarn", false}};
  for (const Case& c : cases) {
    Publisher p;
    const bool ok = p.Compile("name Game\npages Good\nlanguage English\ninstalldir " + std::string(c.folder) + "\n").Ok;
    EXPECT_EQ(ok, c.ok) << c.folder << "\n" << p.All();
    if (c.ok) continue;
    std::string shown = c.folder;
    // Mirrors the slash change that Messages makes.
    std::replace(shown.begin(), shown.end(), '\\', '/');
    EXPECT_EQ(p.Messages(), std::vector<std::string>{"P/setup.tss:4: error: Relative install folder - " + shown +
                                                     " (begin it with a path variable such as $PROGRAMFILES, or "
                                                     "with a drive such as C:/)"});
  }
}

TEST(PublisherChecks, LanguagesLackingStringsAreNamedPerLanguage) {
  Publisher p;
  // The warning lists all missing strings but quotes only the first, 13, as the wizard would show
  // it.
  EXPECT_TRUE(p.Compile(Head + "language Short\nfile payload\\\n").Ok);
  EXPECT_EQ(p.Messages(), std::vector<std::string>{"P/setup.tss:5: warning: Language \"Short\" lacks string(s) 13, 27 "
                                                   "(the wizard would show \"NOT FOUND 13\") [W304]"})
      << p.All();
}

TEST(PublisherChecks, UninstallerLanguagesNeedTheUninstallStrings) {
  Publisher p;
  // English has 19, 24, 25 and 26; Short lacks 13 and 27 as well.
  EXPECT_TRUE(p.Compile(Head + "uninstallpages Good\nuninstalllanguage English\nuninstalllanguage Short\n").Ok);
  EXPECT_EQ(p.Messages(), std::vector<std::string>{"P/setup.tss:7: warning: Uninstaller language \"Short\" lacks "
                                                   "string(s) 13, 27 (the wizard would show \"NOT FOUND 13\") [W304]"})
      << p.All();
}

TEST(PublisherChecks, LanguageFilesWithLineFeedsAlone) {
  Publisher p;
  // Saved with LF alone: accepted, and packed with CR LF as the program reads it.
  EXPECT_TRUE(p.Compile("name Game\ninstalldir C:\\Game\npages Good\nlanguage Unix\nlanguage Stray\n").Ok);
  EXPECT_EQ(p.Messages(),
            (std::vector<std::string>{
                "P/setup.tss:5: warning: Line feed without a carriage return in line 5 of P/languages/Stray.wri: the "
                "setup program drops the text before it (save the file with CR LF line ends) [W303]",
                "P/setup.tss:5: warning: Language \"Stray\" lacks string(s) 13 (the wizard would show \"NOT FOUND 13\") "
                "[W304]"}))
      << p.All();
  TPak pak(p.dir.File("out.pkg"));
  TBytes data;
  uint32_t size = 0;
  // The packed Unix file must equal English.wri byte for byte.
  ASSERT_TRUE(pak.ReadFileByName("LANGUAGE-Unix", 0, data, size));
  std::string english;
  ASSERT_TRUE(ReadWholeFile(p.dir.File("languages/English.wri"), english));
  EXPECT_EQ(std::string(data.begin(), data.end()), english);
}

TEST(PublisherChecks, PageSetsAreReadWithTheProgramsParser) {
  Publisher p;
  // The messages cite the layout files and lines where each fault is, except the last, which cites
  // the pages line of setup.tss.
  EXPECT_FALSE(p.Compile("name Game\ninstalldir C:\\Game\npages Broken\nlanguage English\n").Ok);
  EXPECT_EQ(p.Messages(),
            (std::vector<std::string>{
                "P/layout/Broken/welcome.txt:7: warning: Picture not in the package - logo.bmp (the image stays "
                "empty) [W305]",
                "P/layout/Broken/Pages.txt:3: error: Layout file not found - missing.txt (the page would be empty, "
                "after the box \"Error File Missing: |missing.txt|\")",
                "P/layout/Broken/numbers.txt:4: error: 'x10' is not a valid integer value",
                "P/layout/Broken/numbers.txt:8: error: The page would show the box \"Error: File \"notes.rtf\" "
                "Missing\"",
                "P/layout/Broken/again.txt:4: error: A component named title already exists",
                "P/layout/Broken/Pages.txt:8: error: 'white' is not a valid integer value",
                "P/layout/Broken/Pages.txt:12: warning: Unknown page type - patchng (known: welcome, changelog, "
                "installdir, patch, patching, finish, mainlayout, uninstall, languageselection); the page keeps its "
                "type [W306]",
                "P/setup.tss:3: warning: Layout file without carriage returns (read as one line) - "
                "P/layout/Broken/unix.txt [W301]",
            }))
      << p.All();
}

TEST(PublisherChecks, ConditionalFileDestinationIsTakenAsWritten) {
  struct Case {
    const char* destination;
    bool warned;
  };
  // Relative destinations are taken quietly; those starting with a path variable, a drive or an
  // environment variable are warned about.
  const Case cases[] = {{"maps", false},         {"data\\maps", false}, {"$INSTDIR\\maps", true},
                        {"$appdata\\Game", true}, {"D:\\Maps", true},    {"%TEMP%\\x", true}};
  for (const Case& c : cases) {
    Publisher p;
    // The seven-value form: source, destination, root, key path, value name, expected value and
    // condition.
    EXPECT_TRUE(p.Compile(Head + "file payload\\ " + c.destination + " HKCU Software\\Game Edition full 1\n").Ok);
    std::string shown = c.destination;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    const std::vector<std::string> expected = {
        "P/setup.tss:5: warning: \"file\" with a registry condition puts its files below the install folder and does "
        "not expand its destination - " +
        shown + " would become folders of that name there (write the path below the install folder) [W107]"};
    EXPECT_EQ(p.Messages(), c.warned ? expected : std::vector<std::string>{}) << c.destination;
  }
}

// The settings of the uninstall entry fill the setup information; a script
// without them compiles to the record it always had.
TEST(PublisherChecks, UninstallEntrySettingsGoIntoTheSetupInformation) {
  // Reads the SetupInfo entry of the package, loads it, and returns the loaded record together
  // with the raw bytes.
  auto setupInfo = [](Publisher& p) {
    TPak pak(p.dir.File("out.pkg"));
    TBytes data;
    uint32_t size = 0;
    EXPECT_TRUE(pak.ReadFileByName("SetupInfo", 0, data, size));
    TSetupInfoFile record;
    EXPECT_TRUE(record.LoadFromBuffer(data.data(), int32_t(data.size())));
    return std::make_pair(record, data);
  };
  Publisher plain;
  ASSERT_TRUE(plain.Compile(Head + "file payload\\\n").Ok) << plain.All();
  const auto [plainRecord, plainBytes] = setupInfo(plain);
  // Saving the loaded record must give back the stored bytes exactly.
  EXPECT_EQ(plainRecord.SaveToBuffer(), plainBytes);
  // The plain record's last four bytes must not contain "TSX".
  EXPECT_EQ(std::string(plainBytes.end() - 4, plainBytes.end()).find("TSX"), std::string::npos);

  Publisher p;
  ASSERT_TRUE(p.Compile(Head + "version 1.0\nfile payload\\\nversion \"1.2 beta\"\npublisher \"Tarn Games\"\n"
                               "website https://tarn.example/\ndisplayicon \"$INSTDIR\\game.exe\"\n")
                  .Ok)
      << p.All();
  const auto [record, bytes] = setupInfo(p);
  EXPECT_EQ(record.Info.DisplayVersion, "1.2 beta");
  EXPECT_EQ(record.Info.Publisher, "Tarn Games");
  EXPECT_EQ(record.Info.Website, "https://tarn.example/");
  EXPECT_EQ(record.Info.DisplayIcon, "$INSTDIR\\game.exe");
  // The fixed part is what the plain script gave; the settings follow it.
  EXPECT_TRUE(std::equal(plainBytes.begin(), plainBytes.end(), bytes.begin()));
  // The settings make no compiled line: the scripts' lines are the same.
  TPak a(plain.dir.File("out.pkg")), b(p.dir.File("out.pkg"));
  TBytes la, lb;
  uint32_t size = 0;
  ASSERT_TRUE(a.ReadFileByName("CompiledLines", 0, la, size));
  ASSERT_TRUE(b.ReadFileByName("CompiledLines", 0, lb, size));
  // Both scripts have the same command lines apart from the settings, so the compiled lines must
  // be identical.
  EXPECT_EQ(la, lb);

  Publisher bad;
  EXPECT_FALSE(bad.Compile(Head + "publisher\n").Ok);
  // With no value the line fails, and the message shows the expected form.
  EXPECT_EQ(bad.Messages(), std::vector<std::string>{"P/setup.tss:5: error: \"publisher\" takes one value - publisher VALUE"});
}

// Names in a package are Windows-1252; the listings print them as UTF-8.
TEST(PublisherChecks, ListingsPrintNamesAsUtf8) {
  Publisher p;
  // The file name is UTF-8 on disk (the é is C3 A9), while the script below is in Windows-1252,
  // with E9 for é and 0x80 for €.
  const std::string cafe = p.dir.File("payload/caf\xC3\xA9.txt");
  ASSERT_TRUE(WriteWholeFile(cafe, "coffee", 6));
  ASSERT_TRUE(p.Compile("name \"Caf\xE9 Tarn\"\ninstalldir C:\\Game\npages Good\nlanguage English\nfile payload\\\n"
                        "message \"Caf\xE9\"\nversion \"1.0 \x80\"\n")
                  .Ok)
      << p.All();
  std::ostringstream listing;
  InspectOptions options;
  // Lists only the compiled lines, decoded with the package's own text form.
  options.sections.push_back([](TPak& package, std::ostream& out) {
    TBytes data;
    uint32_t size = 0;
    return package.ReadFileByName("CompiledLines", 0, data, size) && DescribeCompiledLines(data, package.TextForm, out);
  });
  EXPECT_EQ(InspectPackage(p.dir.File("out.pkg"), listing, options), 0);
  const std::string text = listing.str();
  EXPECT_NE(text.find("\"caf\xC3\xA9.txt\" Group: 1"), std::string::npos) << text;
  EXPECT_NE(text.find("SetupName: Caf\xC3\xA9 Tarn\n"), std::string::npos) << text;
  EXPECT_NE(text.find("message \"Caf\xC3\xA9\""), std::string::npos) << text;
  // The 1252 byte 0x80 has to come out as the UTF-8 euro sign.
  EXPECT_NE(text.find("DisplayVersion: 1.0 \xE2\x82\xAC\n"), std::string::npos) << text;
  // No 1252 byte of a name may be left raw.
  EXPECT_EQ(text.find("caf\xE9"), std::string::npos) << text;
}

// A page set that shows the change log, in a script without a "changelog"
// line: the error says what to do.
TEST(PublisherChecks, AChangeLogPageWithoutAChangeLogSaysWhatToDo) {
  Publisher p;
  EXPECT_FALSE(p.Compile("name Game\ninstalldir C:\\Game\npages Changelog\nlanguage English\n").Ok);
  const std::string all = p.All();
  // Only this message is looked for, as a substring of everything reported.
  EXPECT_NE(all.find("log.txt:7: error: The page would show the box \"Error: File \"\" Missing\" (the page shows the "
                     "change log: give the script a \"changelog FILE\" line, or take the page out of Pages.txt)"),
            std::string::npos)
      << all;
}
