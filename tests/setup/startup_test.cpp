// Start-up from the command line to the hand-over to the wizard, over the
// host stand-in: every failure of the start-up table with its text, title and
// exit code, and the figures start-up leaves for the wizard.
#include <gtest/gtest.h>

#include <filesystem>

#include "command_line.h"
#include "command_list.h"
#include "exit_codes.h"
#include "host_system.h"
#include "number_format.h"
#include "path_variables.h"
#include "repaint_limiter.h"
#include "setup_startup.h"
#include "temp_dir.h"
#include "text_encoding.h"
#include "ui_hooks.h"

namespace {

// One package entry to write: its name, bytes and group, which is 0 unless given.
struct TEntry {
  std::string Name;
  std::string Content;
  uint16_t Group = 0;
};

// Builds a language file as UTF-16 little-endian with the FF FE byte-order mark, low byte of each
// code unit first.
std::string LanguageFile(const std::u16string& text) {
  std::string bytes("\xFF\xFE", 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::string Bytes(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// LineIndex is left at its default here; the rig numbers its lines by position.
TCompLine Line(int32_t command, std::vector<std::string> params) {
  TCompLine line;
  line.CommandIndex = command;
  for (auto& p : params) line.AddParam(p);
  return line;
}

// The headers of a signed program: a PE32+ image whose security directory
// points at a certificate table at its end.
std::string SignedProgramHeaders() {
  // A 0x400-byte image; the offsets that follow come from the PE format.
  std::string program(0x400, '\0');
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) program[at + i] = static_cast<char>(value >> (8 * i));
  };
  program[0] = 'M';
  program[1] = 'Z';
  // Offset 0x3C holds the position of the "PE\0\0" signature, put at 0x40.
  put32(0x3C, 0x40);
  program.replace(0x40, 4, std::string("PE\0\0", 4));
  const size_t optional = 0x40 + 24;
  // The COFF header's optional-header size (20 bytes past the signature) is set to 240, the size
  // of a PE32+ optional header with 16 directories; that header starts 24 bytes past the
  // signature.
  program[0x40 + 20] = static_cast<char>(240);
  // Magic bytes 0x0B 0x02, read little-endian as 0x20B, mark PE32+.
  program[optional] = 0x0B;
  program[optional + 1] = 0x02;
  // At 108 the directory count is 16; directories start at 112, 8 bytes each, and entry 4, the
  // security directory, gets offset 0x200 and size 0x200, so the certificate table runs to the
  // image's end.
  put32(optional + 108, 16);
  put32(optional + 112 + 4 * 8, 0x200);
  put32(optional + 112 + 4 * 8 + 4, 0x200);
  return program;
}

// One process over its own host stand-in, with a package of the standard
// entries a test may change first.
class TStartupRig {
 public:
  TempDir dir;
  THostSystem system{dir.Path()};
  // The process is built over the rig's host system, which is rooted in the temporary folder, so
  // every Windows path a test uses lands inside that folder.
  TSetupProcess process{system};
  TSetupInfo info;
  TCompLines script;
  // Set only by the RunWizard hook, so it stays false whenever start-up ends before the hand-over.
  bool wizardRan = false;
  // What the wizard found: start-up releases the package after it.
  std::unique_ptr<TPak> package;
  // Taken inside the wizard hook, while the process still holds the package and record the debug
  // view lists.
  std::vector<std::string> debugLines;
  std::vector<std::u16string> verifyStatus;

  TStartupRig() {
    info.SetupName = "Game 1.0";
    info.SetupShortName = "Game";
    info.InstallDir = "C:\\Games\\Game";
    info.UninstallPrefix = "Game_";
    // A File line, an update line naming data\a.pak and a Goto with target -1, saved as the
    // CompiledLines entry.
    script.Lines = {Line(ciFile, {"group"}), Line(ciTNPUpdate, {"u", "", "data\\a.pak"}),
                    Line(ciGoto, {"-1"})};
    for (size_t i = 0; i < script.Lines.size(); ++i) script.Lines[i].LineIndex = static_cast<int32_t>(i);
  }
  TStartupRig(const TStartupRig&) = delete;
  // The message handler is global, so it is reset to null here so that the next rig does not start
  // with one set during this rig's run.
  virtual ~TStartupRig() { SetMessageHandler(nullptr); }

  // Built from info and script as they are at the call, so a test changes them first. The order
  // fixes the indexes other tests use: 3 is game.exe (1000 bytes, group 1) and 4 is update.bin
  // (5000 bytes, group 2).
  std::vector<TEntry> StandardEntries() {
    TSetupInfoFile record;
    record.Info = info;
    return {{"SetupInfo", Bytes(record.SaveToBuffer())},
            {"CompiledLines", Bytes(script.SaveToBuffer())},
            {"LANGUAGE-English", Bytes({}) + LanguageFile(u"English\r\n0409\r\n12 < Back\r\n")},
            {"game.exe", std::string(1000, 'g'), 1},
            {"update.bin", std::string(5000, 'u'), 2}};
  }

  // Writes the package as a stand-alone file and names it as the first
  // argument; returns its Windows path.
  std::string WritePackage(const std::vector<TEntry>& entries, const std::string& path = "C:\\Setup\\game.tnp") {
    TPak writer(system.HostPath(path), false, true);
    for (const TEntry& entry : entries) {
      // Each entry is added and its bytes written before the next one; the directory is written
      // once, after all entries, and then the file is closed.
      const int index = writer.AddEntry(entry.Name, "", entry.Group);
      writer.WriteEntryFromBuffer(index, entry.Content.data(), entry.Content.size());
    }
    writer.WriteDirectory();
    writer.Close();
    return path;
  }

  void UseArguments(std::vector<std::string> arguments) {
    // File checks go through the host system, so the first argument counts as the package only if
    // it exists there.
    process.CommandLine = ParseCommandLine(arguments, system.ProgramPath(),
                                           [this](const std::string& p) { return system.FileExists(p); });
  }

  // Runs start-up to its end; returns the exit code.
  int RunStartup() {
    // A start-up that succeeds also ends by throwing EProcessExit, with ExitSuccess after the
    // wizard returns, so -1 means RunSetup returned without ending the process.
    PrepareSetupProcess(process);
    TStartupHooks hooks;
    // A verify view that records each status text and ignores the bar, for checks on the counts
    // shown.
    hooks.ShowVerifyView = [this] {
      struct TView : TVerifyView {
        std::vector<std::u16string>* Log;
        void SetStatus(const std::u16string& text) override { Log->push_back(text); }
        void SetBar(int32_t, int32_t) override {}
      };
      auto view = std::make_unique<TView>();
      view->Log = &verifyStatus;
      return view;
    };
    hooks.RunWizard = [this](TSetupProcess&) {
      wizardRan = true;
      debugLines = DebugViewLines(process);
      package = std::move(process.Package);
      return 0;
    };
    try {
      RunSetup(process, hooks);
    } catch (const EProcessExit& exit) {
      return exit.ExitCode;
    }
    return -1;
  }

  std::vector<std::pair<std::string, std::string>> Boxes() {
    std::vector<std::pair<std::string, std::string>> boxes;
    // Box text and caption are converted from UTF-16 to UTF-8 so that tests can compare them with
    // plain strings.
    for (const TMessageRecord& box : system.Boxes())
      boxes.emplace_back(Utf16ToUtf8(box.Text), Utf16ToUtf8(box.Caption));
    return boxes;
  }
};

class StartupTest : public ::testing::Test, public TStartupRig {};

using Box = std::pair<std::string, std::string>;

TEST(CommandLineTest, SwitchesAndPackageChoice) {
  // Only this path exists, so only this argument can be taken as the package.
  auto exists = [](const std::string& path) { return path == "C:\\pkg.tnp"; };
  struct TCase {
    std::vector<std::string> Arguments;
    bool Silent, Suppress;
    std::string InstallDir, Log, Package;
  } cases[] = {
      {{}, false, false, "", "", "C:\\Setup\\setup.exe"},
      {{"-id"}, false, false, "", "", "C:\\Setup\\setup.exe"},
      {{"-id", "-silent"}, true, false, "-silent", "", "C:\\Setup\\setup.exe"},
      {{"-SILENT"}, true, false, "", "", "C:\\Setup\\setup.exe"},
      {{"--silent"}, false, false, "", "", "C:\\Setup\\setup.exe"},
      {{"C:\\pkg.tnp", "-silent"}, true, false, "", "", "C:\\pkg.tnp"},
      {{"-silent", "C:\\pkg.tnp"}, true, false, "", "", "C:\\Setup\\setup.exe"},
      {{"-id", "C:\\A", "-id", "C:\\B"}, false, false, "C:\\B", "", "C:\\Setup\\setup.exe"},
      {{"-SuppressMsgBoxes", "-log", "C:\\run.log"}, false, true, "", "C:\\run.log", "C:\\Setup\\setup.exe"},
      // The log's name is not examined again as a switch.
      {{"-log", "-silent"}, false, false, "", "-silent", "C:\\Setup\\setup.exe"},
      {{"-log"}, false, false, "", "", "C:\\Setup\\setup.exe"},
  };
  // Switches match without regard to case but need exactly one dash; a switch with no value leaves
  // it empty; the last -id wins; the first argument becomes the package only if it exists,
  // otherwise the program itself is used; Arguments keeps the list as given. "-id -silent" both
  // takes "-silent" as the folder and turns on silent mode, while "-log -silent" does not.
  for (const TCase& c : cases) {
    const TCommandLine line = ParseCommandLine(c.Arguments, "C:\\Setup\\setup.exe", exists);
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    EXPECT_EQ(line.SilentMode, c.Silent);
    EXPECT_EQ(line.SuppressMessageBoxes, c.Suppress);
    EXPECT_EQ(line.CommandLineInstallDir, c.InstallDir);
    EXPECT_EQ(line.LogFile, c.Log);
    EXPECT_EQ(line.PackageFile, c.Package);
    EXPECT_EQ(line.Arguments, c.Arguments);
  }
}

TEST_F(StartupTest, InstallModeHandsOverWithTheFigures) {
  UseArguments({WritePackage(StandardEntries())});
  EXPECT_EQ(RunStartup(), ExitSuccess);
  EXPECT_TRUE(wizardRan);
  EXPECT_TRUE(Boxes().empty());
  // Group 2 is the one marked true here. The total counts game.exe (group 1) at its original 1000
  // bytes and update.bin (group 2) at its stored size.
  EXPECT_EQ(process.GroupTable, (std::vector<bool>{false, false, true}));
  ASSERT_TRUE(package);
  const int64_t stored = package->Files[4].StoredSize;
  EXPECT_EQ(process.RequiredBytes, 1000 + stored);
  EXPECT_EQ(process.SpaceRequiredText, SizeText(1000 + stored));
  EXPECT_EQ(process.Languages.Items.size(), 1u);
  EXPECT_EQ(process.Languages.Current, 0);
  // The free space, the special folders and the temp folder are the defaults of the test host.
  EXPECT_EQ(process.FreeBytes, 100ll << 30);
  EXPECT_EQ(process.SpaceAvailableText, SizeText(100ll << 30));
  EXPECT_EQ(process.ProgramFilesDir, "C:\\Program Files\\");
  EXPECT_EQ(process.DesktopDir, "C:\\Users\\Player\\Desktop\\");
  EXPECT_EQ(process.CommonStartMenuProgramsDir, "C:\\ProgramData\\Start Menu\\Programs\\");
  EXPECT_EQ(process.CommonDesktopDir, "C:\\Users\\Public\\Desktop\\");
  EXPECT_EQ(process.TempFolder, "C:\\Temp\\");
  EXPECT_EQ(verifyStatus.front(), u"Loading Header");
  // The status starts with zero out of the five entries and ends with all five; the texts are
  // compared exactly as the program writes them.
  EXPECT_EQ(verifyStatus[1], u"Status: 0 out of 5 files verifyed");
  EXPECT_EQ(verifyStatus.back(), u"Status: 5 out of 5 files verifyed");
}

// The window shows the count at a steady rate, not once per entry, always
// the last count, and handles its messages meanwhile; the pause with the
// final count stays.
TEST_F(StartupTest, VerificationRepaintsAtASteadyRate) {
  const struct {
    uint32_t MsPerClockReading;
    size_t MinCounts, MaxCounts;
  } cases[] = {{0, 2, 2}, {1, 5, 8}, {kRepaintIntervalMs, 201, 201}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.MsPerClockReading);
    TStartupRig rig;
    std::vector<TEntry> entries = rig.StandardEntries();
    // 196 one-byte entries on top of the five standard ones give 201 entries to verify.
    for (int i = 0; i < 196; ++i) entries.push_back({"small" + std::to_string(i) + ".txt", "x", 1});
    rig.process.CommandLine = ParseCommandLine({rig.WritePackage(entries)}, rig.system.ProgramPath(),
                                               [&](const std::string& p) { return rig.system.FileExists(p); });
    int pumps = 0;
    PrepareSetupProcess(rig.process);
    TStartupHooks hooks;
    hooks.ShowVerifyView = [&] {
      struct TView : TVerifyView {
        std::vector<std::u16string>* Log;
        int* Pumps;
        void SetStatus(const std::u16string& text) override { Log->push_back(text); }
        void SetBar(int32_t, int32_t) override {}
        void PumpMessages() override { ++*Pumps; }
      };
      auto view = std::make_unique<TView>();
      view->Log = &rig.verifyStatus;
      view->Pumps = &pumps;
      return view;
    };
    hooks.RunWizard = [](TSetupProcess&) { return 0; };
    // Each reading of the host clock moves it on by this many milliseconds, which decides how
    // often a repaint falls due.
    rig.system.AdvanceClockOnRead(c.MsPerClockReading);
    const uint64_t start = rig.system.TickCount();
    try {
      RunSetup(rig.process, hooks);
    } catch (const EProcessExit&) {
    }
    std::vector<std::u16string> counts;
    for (const std::u16string& text : rig.verifyStatus)
      if (text.find(u" out of 201 ") != std::u16string::npos && text != u"Status: 0 out of 201 files verifyed")
        counts.push_back(text);
    EXPECT_GE(counts.size(), c.MinCounts);
    EXPECT_LE(counts.size(), c.MaxCounts);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), u"Status: 1 out of 201 files verifyed");
    EXPECT_EQ(counts.back(), u"Status: 201 out of 201 files verifyed");
    EXPECT_GE(pumps, static_cast<int>(counts.size()) + 1);  // the pause handles messages too
    // Whatever the clock rate, at least 500 ms pass on the host clock by the end of the run.
    EXPECT_GE(rig.system.TickCount() - start, 500u);
  }
}

TEST_F(StartupTest, SilentRunShowsNoVerificationWindow) {
  UseArguments({WritePackage(StandardEntries()), "-silent"});
  EXPECT_EQ(RunStartup(), ExitSuccess);
  // In silent mode the verify view is never created, so no status text is recorded.
  EXPECT_TRUE(verifyStatus.empty());
}

TEST_F(StartupTest, EveryFailureOfTheTableShowsItsTextAndEndsWithItsCode) {
  const std::string invalidHeader = "Invalid Setup Header. No Contents or Corrupted Contents.";
  struct TCase {
    const char* What;
    std::function<void(TStartupRig&)> Arrange;
    Box Expected;
    int Code;
  } cases[] = {
      {"no package in the program", [](TStartupRig& t) {
         // A program file holding only "MZ" carries no package, and with no package argument the
         // program itself is the package.
         t.system.OpenFile("C:\\Setup\\setup.exe", FileMode::Create)->Write("MZ", 2);
         t.UseArguments({"-silent"});
       }, {invalidHeader, "Error"}, ExitCannotStart},
      {"program file missing", [](TStartupRig& t) { t.UseArguments({"-silent"}); },
       {invalidHeader, "Error"}, ExitCannotStart},
      {"no SetupInfo", [](TStartupRig& t) {
         auto entries = t.StandardEntries();
         // Removes SetupInfo, entry 0; in the next case CompiledLines is removed instead.
         entries.erase(entries.begin());
         t.UseArguments({t.WritePackage(entries)});
       }, {"Error: Setup Information Missing. Setup is corrupt", "Verification Error"}, ExitCannotStart},
      {"no entries at all", [](TStartupRig& t) { t.UseArguments({t.WritePackage({})}); },
       {"Error: Setup Information Missing. Setup is corrupt", "Verification Error"}, ExitCannotStart},
      {"no CompiledLines", [](TStartupRig& t) {
         auto entries = t.StandardEntries();
         entries.erase(entries.begin() + 1);
         t.UseArguments({t.WritePackage(entries)});
       }, {"Error: Compiled Lines Missing. Setup is corrupt", "Verification Error"}, ExitCannotStart},
      {"uninstaller without its log", [](TStartupRig& t) {
         // Set before StandardEntries builds the record, and no Game_install.log exists in the
         // install folder.
         t.info.IsUninstaller = 1;
         t.UseArguments({t.WritePackage(t.StandardEntries())});
       }, {"Error: install log is missing", "Setup Error"}, ExitCannotStart},
      {"no install folder", [](TStartupRig& t) {
         // With no install folder and no registry keys in the record, start-up ends with
         // ExitInstallFolderNotFound instead of ExitCannotStart.
         t.info.InstallDir.clear();
         t.UseArguments({t.WritePackage(t.StandardEntries())});
       }, {"Error: Registry Key Not Found. Please Install Software", "Error"}, ExitInstallFolderNotFound},
      // A signed program vouches for its own package only.
      {"signed program with a package file", [](TStartupRig& t) {
         t.system.CreateFolder("C:\\Setup");
         const std::string program = SignedProgramHeaders();
         t.system.OpenFile("C:\\Setup\\setup.exe", FileMode::Create)->Write(program.data(), program.size());
         t.UseArguments({t.WritePackage(t.StandardEntries()), "-silent"});
       }, {"Error: this setup is signed and installs only the package it carries, not C:\\Setup\\game.tnp", "Error"},
       ExitCannotStart},
      // Resolved against the elevated program's working folder, these would
      // name a folder nobody chose.
      {"relative install folder", [](TStartupRig& t) {
         t.UseArguments({t.WritePackage(t.StandardEntries()), "-id", "game"});
       }, {"Error: the install folder must be a full path, such as C:\\Games\\Tarn, not game", "Error"},
       ExitInstallFolderNotFound},
      {"install folder relative to a drive", [](TStartupRig& t) {
         t.UseArguments({t.WritePackage(t.StandardEntries()), "-id", "C:game"});
       }, {"Error: the install folder must be a full path, such as C:\\Games\\Tarn, not C:game", "Error"},
       ExitInstallFolderNotFound},
      {"uninstaller whose log is larger than any log", [](TStartupRig& t) {
         t.info.IsUninstaller = 1;
         t.system.CreateFolder("C:\\Games");
         t.system.CreateFolder("C:\\Games\\Game");
         t.system.OpenFile("C:\\Games\\Game\\Game_install.log", FileMode::Create);
         // Grows the log in the host folder to one byte over MaxInstallLogBytes, so its size alone
         // triggers the error.
         std::filesystem::resize_file(t.system.HostPath("C:\\Games\\Game\\Game_install.log"),
                                      static_cast<uintmax_t>(MaxInstallLogBytes) + 1);
         t.UseArguments({t.WritePackage(t.StandardEntries())});
       }, {"Error: install log is damaged (larger than any install log)", "Setup Error"}, ExitCannotStart},
  };
  // Each case gets a fresh rig, must show exactly its one box, end with its code and never reach
  // the wizard.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TStartupRig one;
    c.Arrange(one);
    EXPECT_EQ(one.RunStartup(), c.Code);
    EXPECT_EQ(one.Boxes(), std::vector<Box>{c.Expected});
    EXPECT_FALSE(one.wizardRan);
  }
}

TEST_F(StartupTest, DamagedEntryNamesItsIndexAndStopsVerifying) {
  const std::string path = WritePackage(StandardEntries());
  {
    // The reader gives the entry's offset; the block closes both files before start-up reads the
    // package.
    TPak reader(system.HostPath(path));
    auto file = system.OpenFile(path, FileMode::ReadWrite);
    // Overwrites one byte inside game.exe's data (entry 3), so verifying stops at that entry and
    // the box names it by index and name.
    file->Seek(reader.Files[3].Offset + 2);
    file->Write("X", 1);
  }
  UseArguments({path});
  system.AdvanceClockOnRead(kRepaintIntervalMs);  // every count is due for a repaint
  EXPECT_EQ(RunStartup(), ExitCannotStart);
  const Box expected{"Error: Verification Failed. Setup is corrupt.\rID: 3 Filename: game.exe",
                     "Verification Error"};
  EXPECT_EQ(Boxes(), std::vector<Box>{expected});
  EXPECT_EQ(verifyStatus.back(), u"Status: 3 out of 5 files verifyed");
}

TEST_F(StartupTest, RegistryGivesTheInstallFolderReadOnly) {
  // Tried in order: root 0's key is missing, root 1's value is empty and skipped, and the third
  // gives the folder. Its drive D reports 12345 free bytes, and the registry dump taken before is
  // unchanged afterwards.
  info.InstallDirRegKey[0] = {0, "SOFTWARE\\Missing", "Path"};
  info.InstallDirRegKey[1] = {1, "Software\\Game", "Empty"};
  info.InstallDirRegKey[2] = {1, "Software\\Game", "Path"};
  system.RegWriteString(RegRoot::CurrentUser, "Software\\Game", "Empty", "");
  system.RegWriteString(RegRoot::CurrentUser, "Software\\Game", "Path", "D:\\Old\\Game");
  system.AddDrive('D', DriveType::Fixed, 12345);
  const std::string before = system.RegDump();
  UseArguments({WritePackage(StandardEntries())});
  EXPECT_EQ(RunStartup(), ExitSuccess);
  EXPECT_EQ(process.SetupInfoFile.Info.InstallDir, "D:\\Old\\Game");
  EXPECT_EQ(process.FreeBytes, 12345);
  EXPECT_EQ(system.RegDump(), before);  // nothing created
}

// The last of the five roots (HKCC) holds an install folder like the others.
TEST_F(StartupTest, InstallFolderFromTheCurrentConfigRoot) {
  info.InstallDirRegKey[0] = {4, "Software\\Game", "Path"};
  system.RegWriteString(RegRoot::CurrentConfig, "Software\\Game", "Path", "D:\\Config\\Game");
  // The same value under LocalMachine holds a different folder, so reading it in place of root 4
  // would fail the check.
  system.RegWriteString(RegRoot::LocalMachine, "Software\\Game", "Path", "D:\\Machine\\Game");
  system.AddDrive('D', DriveType::Fixed, 4321);
  UseArguments({WritePackage(StandardEntries())});
  EXPECT_EQ(RunStartup(), ExitSuccess);
  EXPECT_EQ(process.SetupInfoFile.Info.InstallDir, "D:\\Config\\Game");
  EXPECT_EQ(process.FreeBytes, 4321);
}

TEST_F(StartupTest, NonStringRegistryValueEndsInTheErrorReport) {
  info.InstallDirRegKey[0] = {1, "Software\\Game", "Path"};
  system.RegSetNonString(RegRoot::CurrentUser, "Software\\Game", "Path");
  // Even with message boxes suppressed, the error report still shows one box and writes
  // ErrorLog0000.TXT to the temp folder.
  UseArguments({WritePackage(StandardEntries()), "-suppressmsgboxes"});
  EXPECT_EQ(RunStartup(), ExitErrorReport);
  ASSERT_EQ(system.Boxes().size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(system.Boxes()[0].Caption), "Error Report");
  EXPECT_TRUE(system.FileExists("C:\\Temp\\ErrorLog0000.TXT"));
}

TEST_F(StartupTest, CommandLineFolderWinsAndNetworkPathsHaveNoFreeSpace) {
  system.MapShare("\\\\server\\games");
  // The -id folder wins over the record's; a network path gets no free-space figure and an empty
  // space text.
  UseArguments({WritePackage(StandardEntries()), "-id", "\\\\server\\games\\Game"});
  EXPECT_EQ(RunStartup(), ExitSuccess);
  EXPECT_EQ(process.SetupInfoFile.Info.InstallDir, "\\\\server\\games\\Game");
  EXPECT_FALSE(process.FreeBytesKnown);
  EXPECT_EQ(process.SpaceAvailableText, "");
}

TEST_F(StartupTest, FolderOnAMissingDriveHasMinusOneFreeBytes) {
  // A folder on a drive the host does not have gets -1 free bytes, which is still formatted as
  // text.
  UseArguments({WritePackage(StandardEntries()), "-id", "Q:\\Game"});
  EXPECT_EQ(RunStartup(), ExitSuccess);
  EXPECT_EQ(process.FreeBytes, -1);
  EXPECT_EQ(process.SpaceAvailableText, "-1.00 Bytes");
}

TEST_F(StartupTest, UninstallerReadsTheLogOfTheCommandLineFolder) {
  info.IsUninstaller = 1;
  TUninstallList log;
  log.AddFile("$INSTDIR\\game.exe");
  system.CreateFolder("C:\\Elsewhere");
  const std::string content = log.Encode();
  system.OpenFile("C:\\Elsewhere\\Game_install.log", FileMode::Create)->Write(content.data(), content.size());
  // The log is read from the -id folder, and the install folder gains a trailing backslash. No
  // script is loaded and nothing is counted as required space.
  UseArguments({WritePackage(StandardEntries()), "-id", "C:\\Elsewhere"});
  EXPECT_EQ(RunStartup(), ExitSuccess);
  EXPECT_EQ(process.InstallLog.Files, std::vector<std::string>{"$INSTDIR\\game.exe"});
  EXPECT_EQ(process.SetupInfoFile.Info.InstallDir, "C:\\Elsewhere\\");
  // Names logged below the install folder as it was ("$INSTDIR" + name) are
  // found below the folder given without its closing backslash.
  EXPECT_EQ(ExpandPathVariables(process, "$INSTDIRgame.exe"), "C:\\Elsewhere\\game.exe");
  EXPECT_EQ(process.RequiredBytes, 0);
  EXPECT_TRUE(process.Script.Lines.empty());  // no script in uninstall mode
}

// The run log names folders as the run uses them: expanded, with single
// backslashes.
TEST(StartupLogTest, FoldersAreLoggedAsTheRunUsesThem) {
  for (bool uninstaller : {false, true}) {
    SCOPED_TRACE(uninstaller);
    TStartupRig rig;
    rig.info.IsUninstaller = uninstaller ? 1 : 0;
    // The installer's folder uses $PROGRAMFILES, so the run log must show it expanded; the
    // uninstaller's has a trailing backslash, and the log line shows it joined to the log name
    // without a doubled separator.
    rig.info.InstallDir = uninstaller ? "C:\\Games\\Game\\" : "$PROGRAMFILES\\Tarn";
    TUninstallList log;
    const std::string content = log.Encode();
    rig.system.CreateFolder("C:\\Games");
    rig.system.CreateFolder("C:\\Games\\Game");
    rig.system.OpenFile("C:\\Games\\Game\\Game_install.log", FileMode::Create)->Write(content.data(), content.size());
    rig.UseArguments({rig.WritePackage(rig.StandardEntries())});
    EXPECT_EQ(rig.RunStartup(), ExitSuccess);
    const std::vector<std::string> lines = rig.system.LogLines();
    const std::string expected = uninstaller ? "Install log: C:\\Games\\Game\\Game_install.log"
                                             : "Install folder: C:\\Program Files\\Tarn";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << ::testing::PrintToString(lines);
  }
}

// The uninstaller speaks the language its installation ran in; without
// one recorded (an uninstaller of an older setup), or one it does not
// carry, the system's language decides as before.
TEST(StartupLanguageTest, UninstallerOpensInTheInstallationsLanguage) {
  struct TCase {
    uint8_t IsUninstaller;
    const char* InstallLanguage;
    int32_t Current;
  } cases[] = {{1, "Deutsch", 1}, {1, "", 0}, {1, "Klingon", 0}, {0, "Deutsch", 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.InstallLanguage) + " " + std::to_string(c.IsUninstaller));
    TStartupRig rig;
    rig.info.IsUninstaller = c.IsUninstaller;
    rig.info.InstallLanguage = c.InstallLanguage;
    TUninstallList log;
    const std::string content = log.Encode();
    rig.system.CreateFolder("C:\\Games");
    rig.system.CreateFolder("C:\\Games\\Game");
    rig.system.OpenFile("C:\\Games\\Game\\Game_install.log", FileMode::Create)->Write(content.data(), content.size());
    rig.system.SetLanguageID(0x0409);
    auto entries = rig.StandardEntries();
    entries.insert(entries.begin() + 3,
                   TEntry{"LANGUAGE-Deutsch", Bytes({}) + LanguageFile(u"Deutsch\r\n0407\r\n12 < Zur\u00fcck\r\n")});
    rig.UseArguments({rig.WritePackage(entries)});
    EXPECT_EQ(rig.RunStartup(), ExitSuccess);
    ASSERT_EQ(rig.process.Languages.Items.size(), 2u);
    EXPECT_EQ(rig.process.Languages.Current, c.Current);
  }
}

TEST_F(StartupTest, AnEmptyEntryDoesNotHideTheLanguagesAfterIt) {
  auto entries = StandardEntries();
  // An entry with no bytes placed before the language entry must not stop the language scan.
  entries.insert(entries.begin() + 2, TEntry{"empty.txt", "", 0});
  UseArguments({WritePackage(entries)});
  EXPECT_EQ(RunStartup(), ExitSuccess);
  EXPECT_EQ(process.Languages.Items.size(), 1u);
}

TEST(RequiredBytesTest, SumsBeyondFourGigabytes) {
  TPak package(std::make_unique<TMemoryStream>(), false);
  TPakFile big;
  big.Group = 1;
  big.OriginalSize = 0xF0000000u;
  package.Files = {big, big};
  TPakFile update;
  update.Group = 2;
  update.OriginalSize = 100;
  update.StoredSize = 40;
  TPakFile raw = update;
  raw.StoredSize = 0;
  TPakFile outside = big;
  outside.Group = 3;
  TPakFile own = big;
  own.Group = 0;
  package.Files.insert(package.Files.end(), {update, raw, outside, own});
  // Group 1 counts each file's original size; group 2, marked true, counts the stored size, or the
  // original when the stored size is 0. Group 0 and group 3, past the table's end, add nothing.
  // Twice 0xF0000000 overflows 32 bits, so the sum must be 64-bit.
  EXPECT_EQ(ComputeRequiredBytes(package, {false, false, true}), 2 * int64_t{0xF0000000u} + 40 + 100);
}

TEST_F(StartupTest, DebugViewListsHeaderEntriesAndRecord) {
  info.InstallDirRegKey[0] = {1, "Software\\Game", "Path"};
  UseArguments({WritePackage(StandardEntries())});
  ASSERT_EQ(RunStartup(), ExitSuccess);
  const std::vector<std::string>& lines = debugLines;
  const std::vector<std::string> head(lines.begin(), lines.begin() + 7);
  // Header lines come first, then one line per file in package order, so lines[10] is the fifth
  // file, update.bin. The record follows; an unset key shows HKEY_LOCAL_MACHINE, and the empty
  // Changelog is the last line.
  EXPECT_EQ(head, (std::vector<std::string>{"Header", "ID: TNPF", "Version: 1", "File Count: 5", "", "Files:",
                                            "\"SetupInfo\" Group: 0"}));
  EXPECT_EQ(lines[10], "\"update.bin\" Group: 2");
  EXPECT_EQ(lines[13], "SetupName: Game 1.0");
  EXPECT_EQ(lines[16], "InstallDirRegKey.HKEY: HKEY_CURRENT_USER");
  EXPECT_EQ(lines[17], "InstallDirRegKey.Path: Software\\Game");
  EXPECT_EQ(lines[19], "InstallDirRegKey.HKEY: HKEY_LOCAL_MACHINE");
  EXPECT_EQ(lines.back(), "Changelog: ");
}

}  // namespace
