// The install log on disk: replaced only by a complete new file, failures
// told to the user, saved on the paths that end the process early, and
// merged (not dropped) when a script loads an earlier log.
#include <filesystem>

#include "text_encoding.h"
#include "uninstall_fixture.h"
#include "uninstaller.h"

namespace {

class InstallLogFileTest : public UninstallTest {
 protected:
  InstallLogFileTest() { system.CreateFolder(InstallFolder); }

  TUninstallList Saved(const std::string& path = LogFile) {
    TUninstallList list;
    EXPECT_TRUE(list.Decode(Read(path)));
    return list;
  }
  void RecordSome() {
    process.InstallLog.AddFolder(InstallFolder);
    process.InstallLog.AddFile("C:\\Games\\X\\a.txt");
    process.InstallLog.AddRegistryValue("\"HKCU\" \"Software\\Game\" \"\" \"$INSTDIR\"");
  }
};

TEST_F(InstallLogFileTest, SaveWritesTheListsAndLeavesNoTemporaryFile) {
  RecordSome();
  ASSERT_TRUE(SaveInstallLog(process));
  TUninstallList saved = Saved();
  EXPECT_EQ(saved.Files, (std::vector<std::string>{"$INSTDIR\\a.txt"}));
  EXPECT_EQ(saved.RegistryValues, process.InstallLog.RegistryValues);
  EXPECT_EQ(saved.Folders, (std::vector<std::string>{InstallFolder}));
  EXPECT_FALSE(system.FileExists(std::string(LogFile) + ".tmp"));
  EXPECT_TRUE(system.Boxes().empty());
}

// Every way the save can fail keeps the previous log whole and says which
// file could not be saved and why.
TEST_F(InstallLogFileTest, FailedSaveKeepsTheOldLogAndIsReported) {
  process.InstallLog.AddFile("C:\\Games\\X\\old.txt");
  ASSERT_TRUE(SaveInstallLog(process));
  const std::string old = Read(LogFile);
  RecordSome();
  for (FaultKind fault : {FaultKind::OpenForWrite, FaultKind::FileWrite, FaultKind::Move}) {
    SCOPED_TRACE(static_cast<int>(fault));
    system.FailAt(fault, 1);
    size_t boxes = system.Boxes().size();
    EXPECT_FALSE(SaveInstallLog(process));
    system.Disarm();
    EXPECT_EQ(Read(LogFile), old);
    EXPECT_FALSE(system.FileExists(std::string(LogFile) + ".tmp"));
    ASSERT_EQ(system.Boxes().size(), boxes + 1);
    const TMessageRecord box = system.Boxes().back();
    EXPECT_EQ(box.Caption, u"Setup Error");
    EXPECT_NE(box.Text.find(Utf8ToUtf16(LogFile)), std::u16string::npos);
    EXPECT_NE(box.Text.find(u"Access is denied."), std::u16string::npos);
  }
  ASSERT_TRUE(SaveInstallLog(process));
  EXPECT_EQ(Saved().Files, (std::vector<std::string>{"$INSTDIR\\old.txt", "$INSTDIR\\a.txt"}));
}

TEST_F(InstallLogFileTest, SaveOnExitOnlyWhenSomethingWasRecordedAndNeverThrows) {
  SaveInstallLogOnExit(process);
  EXPECT_FALSE(system.FileExists(LogFile));

  RecordSome();
  SaveInstallLogOnExit(process);
  EXPECT_EQ(Saved().Files, (std::vector<std::string>{"$INSTDIR\\a.txt"}));

  system.FailAt(FaultKind::OpenForWrite, 1, true);
  EXPECT_NO_THROW(SaveInstallLogOnExit(process));
  system.Disarm();

  process.SetupInfoFile.Info.InstallDir = "C:\\Games\\Missing";
  EXPECT_NO_THROW(SaveInstallLogOnExit(process));
  EXPECT_FALSE(system.FolderExists("C:\\Games\\Missing"));
}

TEST_F(InstallLogFileTest, LoadPutsTheLoadedEntriesInFrontOfThisRunsOwn) {
  // An earlier installation's log in another folder. (Its folders are ones
  // this installation's uninstaller may remove: a log naming anything else
  // is refused, see the test below.)
  ASSERT_TRUE(system.CreateFolder("C:\\Games\\Old"));
  TUninstallList earlier;
  earlier.Files = {"$INSTDIR\\base.dat", "$INSTDIR\\a.txt"};
  earlier.RegistryValues = {"\"HKCU\" \"Software\\Old\" \"\" \"\""};
  earlier.Folders = {"C:\\Games\\X\\Base"};
  ASSERT_TRUE(Write("C:\\Games\\Old\\Base_install.log", earlier.Encode()));

  RecordSome();
  process.InstallLog.AddFile("C:\\Games\\X\\b.txt");
  ASSERT_TRUE(LoadInstallLogMerged(process, "C:\\Games\\Old", "Base_"));
  const TUninstallList& log = process.InstallLog;
  EXPECT_EQ(log.Files, (std::vector<std::string>{"$INSTDIR\\base.dat", "$INSTDIR\\a.txt", "$INSTDIR\\b.txt"}));
  EXPECT_EQ(log.RegistryValues, (std::vector<std::string>{"\"HKCU\" \"Software\\Old\" \"\" \"\"",
                                                          "\"HKCU\" \"Software\\Game\" \"\" \"$INSTDIR\""}));
  EXPECT_EQ(log.Folders, (std::vector<std::string>{"C:\\Games\\X\\Base", InstallFolder}));

  // Later records still collapse and still ignore duplicates.
  process.InstallLog.AddFile("c:\\games\\x\\BASE.DAT");
  process.InstallLog.AddFile("C:\\Games\\X\\c.txt");
  EXPECT_EQ(log.Files.size(), 4u);
  EXPECT_EQ(log.Files.back(), "$INSTDIR\\c.txt");
}

// A log lying in the install folder before this installation may come from
// anyone: one that names anything an uninstall may not remove is not merged
// at all, and the user is told.
TEST_F(InstallLogFileTest, LoadRefusesALogNamingWhatAnUninstallMayNotRemove) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Files, Registry, Folders;
  };
  const TCase cases[] = {
      {"system file", {"$INSTDIR\\game.exe", "C:\\Windows\\System32\\kernel32.dll"}, {}, {}},
      {"up and out", {"$INSTDIR\\..\\..\\Windows\\win.ini"}, {}, {}},
      {"network path", {"\\\\server\\share\\x.dll"}, {}, {}},
      {"device name", {"$INSTDIR\\NUL.txt"}, {}, {}},
      {"folder elsewhere", {}, {}, {"C:\\Windows\\Temp"}},
      {"run key", {}, {"\"HKLM\" \"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\" \"x\" \"\""}, {}},
      {"outside the software keys", {}, {"\"HKLM\" \"SYSTEM\\CurrentControlSet\\Services\\x\" \"Start\" \"\""}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const size_t boxes = system.Boxes().size();
    process.InstallLog.Clear();
    RecordSome();
    const TUninstallList before = process.InstallLog;
    TUninstallList crafted;
    crafted.Files = c.Files;
    crafted.RegistryValues = c.Registry;
    crafted.Folders = c.Folders;
    ASSERT_TRUE(Write(LogFile, crafted.Encode()));
    EXPECT_FALSE(LoadInstallLogMerged(process, InstallFolder, "Game_"));
    EXPECT_EQ(process.InstallLog.Files, before.Files);
    EXPECT_EQ(process.InstallLog.RegistryValues, before.RegistryValues);
    EXPECT_EQ(process.InstallLog.Folders, before.Folders);
    ASSERT_EQ(system.Boxes().size(), boxes + 1);
    EXPECT_EQ(system.Boxes().back().Caption, u"Setup Error");
    EXPECT_NE(system.Boxes().back().Text.find(u"was not loaded"), std::u16string::npos);
  }
}

// The log is not read into memory when it is larger than any log can be.
TEST_F(InstallLogFileTest, ALogLargerThanAnyLogIsNotRead) {
  ASSERT_TRUE(Write(LogFile, ""));
  std::filesystem::resize_file(system.HostPath(LogFile), static_cast<uintmax_t>(MaxInstallLogBytes) + 1);
  RecordSome();
  EXPECT_FALSE(LoadInstallLogMerged(process, InstallFolder, "Game_"));
  EXPECT_EQ(process.InstallLog.Files, (std::vector<std::string>{"$INSTDIR\\a.txt"}));
  ASSERT_EQ(system.Boxes().size(), 1u);
}

TEST_F(InstallLogFileTest, LoadWithoutAFileChangesNothingAndADamagedOneGivesWhatItHolds) {
  RecordSome();
  const std::vector<std::string> files = process.InstallLog.Files;
  EXPECT_TRUE(LoadInstallLogMerged(process, "C:\\Games\\Nowhere", ""));
  EXPECT_EQ(process.InstallLog.Files, files);
  EXPECT_EQ(process.InstallLog.Folders.size(), 1u);

  TUninstallList earlier;
  earlier.Files = {"$INSTDIR\\one", "$INSTDIR\\two"};
  std::string content = earlier.Encode();
  content.resize(content.size() - 2);  // the second entry is cut
  ASSERT_TRUE(Write("C:\\Games\\X\\install.log", content));
  EXPECT_FALSE(LoadInstallLogMerged(process, InstallFolder, ""));
  EXPECT_EQ(process.InstallLog.Files, (std::vector<std::string>{"$INSTDIR\\one", "$INSTDIR\\a.txt"}));
}

}  // namespace
