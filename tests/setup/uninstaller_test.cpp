// The uninstaller: the program's own bytes plus exactly the "UNINSTALL_"
// entries and a copy of the setup information marked as uninstaller; written
// completely before it is registered, registered with a quoted path.
#include "registry_entries.h"
#include "script_runner.h"
#include "setup_info.h"
#include "uninstall_fixture.h"
#include "uninstaller.h"

namespace {

const std::string Stub = std::string("MZ setup program\0\x01\x02", 19);

std::string IconFile() {
  // One 4-byte image at offset 22.
  std::string icon("\0\0\1\0\1\0", 6);
  std::string entry(16, '\0');
  entry[0] = 16, entry[1] = 16, entry[4] = 1, entry[6] = 32;
  entry[8] = 4, entry[12] = 22;
  return icon + entry + "IMG!";
}

class UninstallerTest : public UninstallTest {
 protected:
  std::vector<TEntry> SetupEntries() {
    TSetupInfoFile record = process.SetupInfoFile;
    TBytes stored = record.SaveToBuffer();
    return {{"SetupInfo", std::string(stored.begin(), stored.end())},
            {"CompiledLines", "lines"},
            {"UNINSTALL_LANGUAGE-English", "english strings"},
            {"Pages.txt", "install pages"},
            {"uninstall_readme.txt", "read me"},
            {"UNINSTALL_ICON.ICO", IconFile()},
            {"UNINSTALL_FINALISE.EXE", "finaliser"},
            {"UNINSTALL_data.bin", "a file of group 1", 1},
            {"UNINSTALL_empty", ""}};
  }

  struct TUninstallerView {
    std::string HostBytes;
    std::vector<std::string> Names;
    std::vector<std::string> Contents;
    TSetupInfo Record;
  };
  TUninstallerView Inspect(const std::string& path = UninstallerFile) {
    TUninstallerView view;
    TPak pak(system.HostPath(path));
    EXPECT_TRUE(pak.Header.HasMagic());
    view.HostBytes = Read(path).substr(0, pak.Header.HostSize);
    for (size_t i = 0; i < pak.Files.size(); ++i) {
      TBytes data;
      pak.ReadEntryData(static_cast<int>(i), data);
      EXPECT_EQ(pak.Files[i].Group, 0);
      view.Names.push_back(pak.Files[i].Name);
      view.Contents.emplace_back(data.begin(), data.end());
      if (pak.Files[i].Name == "SetupInfo") {
        TSetupInfoFile record;
        EXPECT_TRUE(record.LoadFromBuffer(data.data(), static_cast<int32_t>(data.size())));
        view.Record = record.Info;
      }
    }
    return view;
  }
  bool Registered() { return system.RegKeyExists(RegRoot::LocalMachine, RegistrationKey); }
};

TEST_F(UninstallerTest, HoldsTheProgramTheUninstallEntriesAndAnUninstallerRecord) {
  WriteProgram(ProgramFile, Stub, SetupEntries());
  UsePackageOf(ProgramFile);
  const TSetupInfo installer = process.SetupInfoFile.Info;

  ASSERT_TRUE(CreateUninstaller(process));
  TUninstallerView view = Inspect();
  EXPECT_EQ(view.HostBytes, Stub);
  EXPECT_EQ(view.Names, (std::vector<std::string>{"LANGUAGE-English", "readme.txt", "FINALISE.EXE", "empty",
                                                  "SetupInfo"}));
  EXPECT_EQ(view.Contents[0], "english strings");
  EXPECT_EQ(view.Contents[1], "read me");
  EXPECT_EQ(view.Contents[3], "");
  TSetupInfo expected = installer;
  expected.IsUninstaller = 1;
  expected.InstallLanguage = "Test";  // the language this run speaks
  EXPECT_EQ(view.Record, expected);
  // The running installer stays an installer (its finish page starts no
  // finaliser).
  EXPECT_EQ(process.SetupInfoFile.Info, installer);
  EXPECT_EQ(process.SetupInfoFile.Info.IsUninstaller, 0);

  EXPECT_EQ(system.RegValue(RegRoot::LocalMachine, RegistrationKey, "DisplayName"), "Game");
  EXPECT_EQ(system.RegValue(RegRoot::LocalMachine, RegistrationKey, "UninstallString"),
            "\"C:\\Games\\X\\Game_Uninstall.exe\"");
  EXPECT_FALSE(system.FileExists(std::string(UninstallerFile) + ".tmp"));
  EXPECT_TRUE(system.Boxes().empty());
  // The install folder it had to create is logged; the uninstaller is not.
  EXPECT_EQ(process.InstallLog.Folders, (std::vector<std::string>{"C:\\Games\\X"}));
  EXPECT_TRUE(process.InstallLog.Files.empty());
}

// The values Add/Remove Programs and deployment tools read; the optional
// ones only when the script gives them. All go with the key.
TEST_F(UninstallerTest, RegistersACompleteUninstallEntry) {
  for (bool settings : {false, true}) {
    SCOPED_TRACE(settings);
    if (settings) {
      TSetupInfo& info = process.SetupInfoFile.Info;
      info.DisplayVersion = "1.2";
      info.Publisher = "Tarn Games";
      info.Website = "https://tarn.example/";
      info.DisplayIcon = "$INSTDIR\\game.exe";
    }
    WriteProgram(ProgramFile, Stub, SetupEntries());
    UsePackageOf(ProgramFile);
    process.RequiredBytes = 5 * 1024 + 1;
    ASSERT_TRUE(CreateUninstaller(process));
    const std::string exe = "C:\\Games\\X\\Game_Uninstall.exe";
    auto value = [&](const char* name) { return system.RegValue(RegRoot::LocalMachine, RegistrationKey, name); };
    auto number = [&](const char* name) { return system.RegDWord(RegRoot::LocalMachine, RegistrationKey, name); };
    EXPECT_EQ(value("DisplayName"), "Game");
    EXPECT_EQ(value("UninstallString"), "\"" + exe + "\"");
    EXPECT_EQ(value("QuietUninstallString"), "\"" + exe + "\" -silent -suppressmsgboxes");
    EXPECT_EQ(value("InstallLocation"), "C:\\Games\\X");
    EXPECT_EQ(value("DisplayIcon"), settings ? "C:\\Games\\X\\game.exe" : exe);
    EXPECT_EQ(value("DisplayVersion"), settings ? std::optional<std::string>("1.2") : std::nullopt);
    EXPECT_EQ(value("Publisher"), settings ? std::optional<std::string>("Tarn Games") : std::nullopt);
    EXPECT_EQ(value("URLInfoAbout"), settings ? std::optional<std::string>("https://tarn.example/") : std::nullopt);
    EXPECT_EQ(number("EstimatedSize"), 6u);
    EXPECT_EQ(number("NoModify"), 1u);
    EXPECT_EQ(number("NoRepair"), 1u);
    ASSERT_TRUE(RemoveUninstallRegistration(process));
    EXPECT_FALSE(Registered());
    EXPECT_EQ(system.RegDump().find("Uninstall\\Game"), std::string::npos) << system.RegDump();
  }
}

TEST_F(UninstallerTest, TheIconGoesIntoTheProgramBeforeItsPackage) {
  WriteProgram(ProgramFile, Stub, SetupEntries());
  UsePackageOf(ProgramFile);
  ASSERT_TRUE(CreateUninstaller(process));
  std::vector<TIconReplacement> icons = system.IconReplacements();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].ExeFile, std::string(UninstallerFile) + ".tmp");
  // In a folder made for it (TarnIcon- and eight hex digits), removed after.
  const std::string& icon = icons[0].IconFile;
  EXPECT_EQ(icon.rfind(system.TempFolder() + "TarnIcon-", 0), 0u) << icon;
  EXPECT_EQ(icon.size(), (system.TempFolder() + "TarnIcon-12345678\\icon.ico").size()) << icon;
  EXPECT_FALSE(system.FileExists(icon));
  EXPECT_FALSE(system.FolderExists(icon.substr(0, icon.rfind('\\'))));
}

TEST_F(UninstallerTest, FilesOfTheUserThatHoldTheWorkingNamesStayUntouched) {
  WriteProgram(ProgramFile, Stub, SetupEntries());
  UsePackageOf(ProgramFile);
  system.CreateFolder("C:\\Games");
  system.CreateFolder("C:\\Games\\X");
  const std::string mine[] = {system.TempFolder() + "icon.ico", std::string(UninstallerFile) + ".tmp"};
  for (const std::string& path : mine) ASSERT_TRUE(Write(path, "the user's own"));
  ASSERT_TRUE(CreateUninstaller(process));
  std::vector<TIconReplacement> icons = system.IconReplacements();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_NE(icons[0].IconFile, mine[0]);
  EXPECT_EQ(icons[0].ExeFile, std::string(UninstallerFile) + ".tmp1");
  for (const std::string& path : mine) EXPECT_EQ(Read(path), "the user's own") << path;
  EXPECT_TRUE(system.FileExists(UninstallerFile));
}

TEST_F(UninstallerTest, ADamagedIconLeavesTheProgramsOwn) {
  std::vector<TEntry> entries = SetupEntries();
  for (TEntry& entry : entries)
    if (entry.Name == "UNINSTALL_ICON.ICO") entry.Content = IconFile().substr(0, 24);  // image cut short
  WriteProgram(ProgramFile, Stub, entries);
  UsePackageOf(ProgramFile);
  ASSERT_TRUE(CreateUninstaller(process));
  EXPECT_TRUE(system.IconReplacements().empty());
}

// A package named on the command line: the uninstaller is made of the
// running program, never of the package file's bytes.
TEST_F(UninstallerTest, APackageFromASeparateFileTakesTheRunningProgramsBytes) {
  struct TCase {
    const char* Name;
    std::string PackageHost;   // what stands before the package in its file
    bool ProgramHasPackage;    // the running program carries a package too
  };
  const TCase cases[] = {{"plain package file", "", false},
                         {"package file that is another setup", "MZ another program, much longer", false},
                         {"program with a package of its own", "MZ another program", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteProgram(ProgramFile, Stub, c.ProgramHasPackage ? std::vector<TEntry>{{"SetupInfo", "x"}} : std::vector<TEntry>{});
    WriteProgram("C:\\Setup\\game.pak", c.PackageHost, SetupEntries());
    UsePackageOf("C:\\Setup\\game.pak");
    ASSERT_TRUE(CreateUninstaller(process));
    TUninstallerView view = Inspect();
    EXPECT_EQ(view.HostBytes, Stub);
    EXPECT_EQ(view.Names.size(), 5u);
  }
}

// Windows lets a running program be renamed: another program put at its name
// while the setup runs must not become the uninstaller. The copy comes from
// the file start-up opened, whatever the name holds later.
TEST_F(UninstallerTest, TheProgramIsCopiedFromTheFileStartUpOpenedNotFromItsName) {
  struct TCase {
    const char* Name;
    const char* PackageFile;  // where start-up read the package
  };
  const TCase cases[] = {{"the program's own package", ProgramFile}, {"a package file", "C:\\Setup\\game.pak"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    system.DeleteFile("C:\\Setup\\renamed.exe");
    WriteProgram(ProgramFile, Stub, std::string(c.PackageFile) == ProgramFile ? SetupEntries() : std::vector<TEntry>{});
    if (std::string(c.PackageFile) != ProgramFile) WriteProgram(c.PackageFile, "", SetupEntries());
    UsePackageOf(c.PackageFile);
    // Where the system keeps an open file from being renamed (Windows, for
    // this test's files) there is nothing more to check.
    if (!system.MoveFile(ProgramFile, "C:\\Setup\\renamed.exe", false)) continue;
    ASSERT_TRUE(Write(ProgramFile, "MZ a program put in the setup's place"));
    ASSERT_TRUE(CreateUninstaller(process));
    EXPECT_EQ(Inspect().HostBytes, Stub);
  }
}

TEST_F(UninstallerTest, AProgramWhosePackageSaysItStartsAtZeroIsRefused) {
  WriteProgram(ProgramFile, Stub, {{"SetupInfo", "x"}});
  std::string bytes = Read(ProgramFile);
  uint32_t table = LoadU32(reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size() - 4));
  bytes.replace(table + 2 + 9 + 4, 4, std::string(4, '\0'));  // first entry's Offset
  ASSERT_TRUE(Write(ProgramFile, bytes));
  WriteProgram("C:\\Setup\\game.pak", "", SetupEntries());
  UsePackageOf("C:\\Setup\\game.pak");
  EXPECT_FALSE(CreateUninstaller(process));
  EXPECT_FALSE(system.FileExists(UninstallerFile));
  EXPECT_FALSE(Registered());
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_NE(BoxTexts()[0].find(u"setup.exe is damaged"), std::u16string::npos);
}

TEST_F(UninstallerTest, WithoutUninstallEntriesOnlyTheRecordIsPacked) {
  WriteProgram(ProgramFile, Stub, {{"SetupInfo", "x"}, {"CompiledLines", "y"}});
  UsePackageOf(ProgramFile);
  ASSERT_TRUE(CreateUninstaller(process));
  EXPECT_EQ(Inspect().Names, (std::vector<std::string>{"SetupInfo"}));
}

TEST_F(UninstallerTest, ASecondInstallReplacesTheUninstaller) {
  WriteProgram(ProgramFile, Stub, SetupEntries());
  UsePackageOf(ProgramFile);
  system.CreateFolder(InstallFolder);
  ASSERT_TRUE(Write(UninstallerFile, std::string(100000, 'o')));
  ASSERT_TRUE(CreateUninstaller(process));
  ASSERT_TRUE(CreateUninstaller(process));
  EXPECT_EQ(Inspect().HostBytes, Stub);
}

// Each write, open and rename of a build is made to fail in turn: either the
// user is told and the uninstaller is neither there (nor half there) nor
// registered, or (the icon's temporary file) the build goes on without the
// icon and ends complete and registered.
TEST_F(UninstallerTest, NothingIsRegisteredUnlessTheUninstallerWasWrittenCompletely) {
  WriteProgram(ProgramFile, Stub, SetupEntries());
  UsePackageOf(ProgramFile);
  system.CreateFolder(InstallFolder);
  for (FaultKind fault : {FaultKind::OpenForWrite, FaultKind::FileWrite, FaultKind::Move}) {
    system.FailAt(fault, 1000000);
    ASSERT_TRUE(CreateUninstaller(process));
    const long calls = system.Calls(fault);
    system.Disarm();
    ASSERT_TRUE(RemoveUninstallRegistration(process));
    ASSERT_TRUE(system.DeleteFile(UninstallerFile));
    int failures = 0;
    for (long call = 1; call <= calls; ++call) {
      SCOPED_TRACE(std::to_string(static_cast<int>(fault)) + " call " + std::to_string(call));
      system.FailAt(fault, call);
      size_t boxes = system.Boxes().size();
      bool made = CreateUninstaller(process);
      system.Disarm();
      EXPECT_FALSE(system.FileExists(std::string(UninstallerFile) + ".tmp"));
      if (made) {
        EXPECT_TRUE(Registered());
        EXPECT_EQ(Inspect().Names.size(), 5u);
        ASSERT_TRUE(RemoveUninstallRegistration(process));
        ASSERT_TRUE(system.DeleteFile(UninstallerFile));
        continue;
      }
      ++failures;
      EXPECT_FALSE(Registered());
      EXPECT_FALSE(system.FileExists(UninstallerFile));
      ASSERT_EQ(system.Boxes().size(), boxes + 1);
      EXPECT_EQ(system.Boxes().back().Text.rfind(u"Unable to create the uninstaller: ", 0), 0u);
    }
    EXPECT_GE(failures, 1);
  }
}

// The registration is the last step: when it fails, the uninstaller is
// already there whole, and no half registration stays behind.
TEST_F(UninstallerTest, TheRegistrationComesAfterTheCompleteFileAndNeverHalf) {
  WriteProgram(ProgramFile, Stub, SetupEntries());
  UsePackageOf(ProgramFile);
  for (long call : {1, 2}) {
    SCOPED_TRACE(call);
    system.FailAt(FaultKind::RegistryWrite, call);
    EXPECT_FALSE(CreateUninstaller(process));
    system.Disarm();
    EXPECT_FALSE(Registered());
    EXPECT_EQ(Inspect().Names.size(), 5u);
    EXPECT_EQ(system.Boxes().size(), static_cast<size_t>(call));
  }
}

// The runner's closing steps: without a saved log nothing could be removed,
// so no uninstaller is made or registered; with one, both are there.
TEST_F(UninstallerTest, TheClosingStepsMakeNoUninstallerWhenTheLogCannotBeSaved) {
  WriteProgram(ProgramFile, Stub, SetupEntries());
  UsePackageOf(ProgramFile);
  process.InstallLog.AddFolder(InstallFolder);
  TSetupThread runner(process, nullptr);
  system.FailAt(FaultKind::OpenForWrite, 1);
  runner.Run();
  system.Disarm();
  EXPECT_FALSE(system.FileExists(LogFile));
  EXPECT_FALSE(system.FileExists(UninstallerFile));
  EXPECT_FALSE(Registered());
  ASSERT_EQ(system.Boxes().size(), 1u);
  EXPECT_EQ(system.Boxes()[0].Text.rfind(u"Unable to save the install log C:\\Games\\X\\Game_install.log", 0), 0u);
  EXPECT_TRUE(process.UninstallerFailed);  // the run ends with its own exit code

  runner.Run();
  EXPECT_FALSE(process.UninstallerFailed);
  EXPECT_TRUE(system.FileExists(LogFile));
  EXPECT_TRUE(system.FileExists(UninstallerFile));
  EXPECT_TRUE(Registered());
}

TEST_F(UninstallerTest, WithoutAnUninstallerNameNothingIsWrittenOrRegistered) {
  WriteProgram(ProgramFile, Stub, SetupEntries());
  UsePackageOf(ProgramFile);
  process.SetupInfoFile.Info.UninstallExeName.clear();
  EXPECT_FALSE(CreateUninstaller(process));
  EXPECT_FALSE(Registered());
  EXPECT_FALSE(system.FolderExists(InstallFolder));
}

TEST_F(UninstallerTest, TheUninstallRunRemovesTheRegistrationAndTheLoggedValues) {
  WriteProgram(ProgramFile, Stub, SetupEntries());
  UsePackageOf(ProgramFile);
  ASSERT_TRUE(CreateUninstaller(process));
  ASSERT_TRUE(system.RegWriteString(RegRoot::CurrentUser, "Software\\My Game", "Path", "C:\\Games\\X"));
  ASSERT_TRUE(system.RegWriteString(RegRoot::CurrentUser, "Software\\My Game", "Other", "kept"));
  ASSERT_TRUE(system.RegWriteString(RegRoot::ClassesRoot, "game\\shell\\open\\command", "", "\"x.exe\" \"%1\""));

  EXPECT_TRUE(DeleteLoggedRegistryValue(process, "\"HKCU\" \"Software\\My Game\" \"Path\" \"$INSTDIR\""));
  EXPECT_TRUE(DeleteLoggedRegistryValue(process, "\"HKCR\" \"game\\shell\\open\\command\\\" \"\" \"\""));
  EXPECT_FALSE(DeleteLoggedRegistryValue(process, "\"HKCU\" \"Software\\Missing\" \"Path\" \"\""));
  EXPECT_FALSE(system.RegKeyExists(RegRoot::CurrentUser, "Software\\Missing"));  // never created
  EXPECT_EQ(system.RegValue(RegRoot::CurrentUser, "Software\\My Game", "Path"), std::nullopt);
  EXPECT_EQ(system.RegValue(RegRoot::CurrentUser, "Software\\My Game", "Other"), "kept");
  EXPECT_EQ(system.RegValue(RegRoot::ClassesRoot, "game\\shell\\open\\command", ""), std::nullopt);

  ASSERT_TRUE(RemoveUninstallRegistration(process));
  EXPECT_FALSE(Registered());
  EXPECT_TRUE(RemoveUninstallRegistration(process));  // nothing left to remove
}

}  // namespace

// A program header whose certificate pointer (the fifth data directory) says
// where a signature would be.
std::string ProgramWithCertificatePointer(uint32_t offset, uint32_t length) {
  std::string program(0x200, '\0');
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) program[at + i] = static_cast<char>(value >> (8 * i));
  };
  program[0] = 'M';
  program[1] = 'Z';
  put32(0x3C, 0x40);
  program.replace(0x40, 4, std::string("PE\0\0", 4));
  const size_t optional = 0x40 + 24;
  program[0x40 + 20] = static_cast<char>(240);  // optional header size: all 16 directories
  program[optional] = 0x0B;  // PE32+
  program[optional + 1] = 0x02;
  put32(optional + 108, 16);
  put32(optional + 112 + 4 * 8, offset);
  put32(optional + 112 + 4 * 8 + 4, length);
  return program;
}

TEST_F(UninstallerTest, TheCopyOfASignedProgramDropsItsCertificatePointer) {
  struct {
    const char* Name;
    uint32_t Offset, Length;
    bool Dropped;
    bool Starts;  // a package lies before the table
  } cases[] = {{"a certificate after the package", 0x200 + 5000, 800, true, true},
               {"no certificate", 0, 0, false, true},
               // The package is only looked for before the table: none there.
               {"a table inside the program's own bytes", 0x100, 0x80, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string program = ProgramWithCertificatePointer(c.Offset, c.Length);
    WriteProgram(ProgramFile, program, SetupEntries());
    if (!c.Starts) {
      EXPECT_THROW(UsePackageOf(ProgramFile), EProcessExit);
      continue;
    }
    UsePackageOf(ProgramFile);
    ASSERT_TRUE(CreateUninstaller(process));
    std::string expected = program;
    if (c.Dropped) expected.replace(0x40 + 24 + 112 + 32, 8, std::string(8, '\0'));
    EXPECT_EQ(Inspect().HostBytes, expected);
  }
}
