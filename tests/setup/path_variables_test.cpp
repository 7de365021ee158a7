// Path variables as scripts and page texts use them, and their collapse for
// the install log.
#include "path_variables.h"

#include "engine_fixture.h"
#include "text_encoding.h"

namespace {

class PathVariablesTest : public EngineTest {
 protected:
  PathVariablesTest() {
    process.ProgramFilesDir = "C:\\Program Files\\";
    process.StartMenuProgramsDir = "C:\\Menu\\Programs\\";
    process.DesktopDir = "C:\\Desktop\\";
    process.CommonStartMenuProgramsDir = "C:\\All\\Programs\\";
    process.CommonDesktopDir = "C:\\Public\\Desktop\\";
    process.CDDriveRoot = "D:\\";
    process.LanguageSelection = "Deutsch";
    system.SetShellFolder(ShellFolder::AppData, "C:\\Users\\P\\AppData");
    system.SetEnvironment({"=::=::\\", "TEMP=C:\\Temp", "=C:=C:\\Work", "GAME=Tarn"});
    LoadEnvironmentTable(process);
  }
};

struct TExpandCase {
  const char* text;
  const char* expanded;
};

TEST_F(PathVariablesTest, ExpandsEveryVariableIgnoringCase) {
  const TExpandCase cases[] = {
      {"$INSTDIR\\game.exe", "C:\\Games\\X\\game.exe"},
      {"$instdir\\game.exe", "C:\\Games\\X\\game.exe"},
      {"$INSTALLDIR", "C:\\Games\\X"},
      {"$SMPROGRAMS\\Tarn\\Play.lnk", "C:\\Menu\\Programs\\Tarn\\Play.lnk"},
      {"$PROGRAMFILES\\Tarn", "C:\\Program Files\\Tarn"},
      {"$APPDATA\\Tarn\\cfg", "C:\\Users\\P\\AppData\\Tarn\\cfg"},
      {"$DESKTOP\\Tarn.lnk", "C:\\Desktop\\Tarn.lnk"},
      {"$CDDRIVE\\setup\\a.bin", "D:\\setup\\a.bin"},
      {"$LANGUAGESELECTION.txt", "Deutsch.txt"},
      {"$COMMONSMPROGRAMS\\Tarn\\Play.lnk", "C:\\All\\Programs\\Tarn\\Play.lnk"},
      {"$commondesktop\\Tarn.lnk", "C:\\Public\\Desktop\\Tarn.lnk"},
      // Each per-user variable stays itself beside the all-users ones.
      {"$SMPROGRAMS|$COMMONSMPROGRAMS|$DESKTOP|$COMMONDESKTOP",
       "C:\\Menu\\Programs\\|C:\\All\\Programs\\|C:\\Desktop\\|C:\\Public\\Desktop\\"},
      {"%TEMP%\\x", "C:\\Temp\\x"},
      {"%game%-%GAME%", "Tarn-Tarn"},
      {"100% sure", "100% sure"},
      {"no variables at all", "no variables at all"},
      // Runs of backslashes become one; a network path keeps its leading pair.
      {"C:\\\\a\\\\\\b", "C:\\a\\b"},
      {"\\\\server\\share\\\\game", "\\\\server\\share\\game"},
      {"\\\\\\server\\share", "\\\\server\\share"},
  };
  for (const TExpandCase& c : cases) {
    EXPECT_EQ(ExpandPathVariables(process, std::string(c.text)), c.expanded) << c.text;
    EXPECT_EQ(ExpandPathVariables(process, Utf8ToUtf16(c.text)), Utf8ToUtf16(c.expanded)) << c.text;
  }
}

TEST_F(PathVariablesTest, InstallFolderWithOrWithoutTrailingBackslash) {
  for (const char* folder : {"C:\\Games\\X", "C:\\Games\\X\\"}) {
    process.SetupInfoFile.Info.InstallDir = folder;
    EXPECT_EQ(ExpandPathVariables(process, std::string("$INSTDIR\\a.txt")), "C:\\Games\\X\\a.txt");
  }
}

TEST_F(PathVariablesTest, NetworkInstallFolderKeepsItsPrefix) {
  process.SetupInfoFile.Info.InstallDir = "\\\\server\\games\\Tarn\\";
  EXPECT_EQ(ExpandPathVariables(process, std::string("$INSTDIR\\data\\a.pak")), "\\\\server\\games\\Tarn\\data\\a.pak");
}

TEST_F(PathVariablesTest, ValueHoldingItsOwnVariableTerminates) {
  process.SetupInfoFile.Info.InstallDir = "C:\\$INSTDIR";
  EXPECT_EQ(ExpandPathVariables(process, std::string("$INSTDIR\\a")), "C:\\$INSTDIR\\a");
}

TEST_F(PathVariablesTest, FirstEnvironmentEntryIsNotRecorded) {
  system.SetEnvironment({"TEMP=C:\\Temp", "GAME=Tarn"});
  LoadEnvironmentTable(process);
  EXPECT_EQ(ExpandEnvironmentTokens(process, "%TEMP%|%GAME%"), "%TEMP%|Tarn");
  ASSERT_EQ(process.EnvironmentTable.size(), 1u);
  // A drive's current-folder entry has an empty name; it is recorded but
  // matches nothing, so a literal "%%" stays as written.
  system.SetEnvironment({"X=1", "=C:=C:\\Work", "GAME=Tarn"});
  LoadEnvironmentTable(process);
  EXPECT_EQ(process.EnvironmentTable[0].Name, "");
  const std::pair<const char*, const char*> cases[] = {
      {"%%", "%%"}, {"100%% done", "100%% done"}, {"%GAME%%%", "Tarn%%"}, {"%%GAME%", "%Tarn"}};
  for (const auto& [text, expanded] : cases) EXPECT_EQ(ExpandEnvironmentTokens(process, text), expanded) << text;
  EXPECT_EQ(ExpandPathVariables(process, std::string("100%% done")), "100%% done");
}

TEST_F(PathVariablesTest, CollapseRoundTripsBelowTheFolders) {
  const TExpandCase cases[] = {
      {"C:\\Games\\X\\data\\a.pak", "$INSTDIR\\data\\a.pak"},
      // These folder values end in "\\", which goes into the variable.
      {"C:\\Menu\\Programs\\Tarn\\Play.lnk", "$SMPROGRAMSTarn\\Play.lnk"},
      {"C:\\Program Files\\Other\\b", "$PROGRAMFILESOther\\b"},
      {"C:\\Desktop\\Tarn.lnk", "$DESKTOPTarn.lnk"},
      // The application-data folder is recorded literally.
      {"C:\\Users\\P\\AppData\\Tarn", "C:\\Users\\P\\AppData\\Tarn"},
      {"$APPDATA\\Tarn", "C:\\Users\\P\\AppData\\\\Tarn"},
      {"E:\\Elsewhere", "E:\\Elsewhere"},
  };
  for (const TExpandCase& c : cases) {
    EXPECT_EQ(CollapsePathVariables(process, c.text), c.expanded) << c.text;
    if (c.text[0] != '$') {
      EXPECT_EQ(ExpandPathVariables(process, std::string(c.expanded)), c.text);
    }
  }
}

// The usual case: the install folder lies below Program Files (and a folder
// of the start menu or the desktop may lie below it too). A file of the game
// is logged against the install folder, so it goes wherever the game goes.
TEST_F(PathVariablesTest, InstallFolderWinsOverTheFoldersAboveIt) {
  process.SetupInfoFile.Info.InstallDir = "C:\\Program Files\\Tarn";
  process.StartMenuProgramsDir = "C:\\Program Files\\Tarn\\Menu\\";
  process.DesktopDir = "C:\\Program Files\\Tarn\\Menu\\Desktop\\";
  const TExpandCase cases[] = {
      {"C:\\Program Files\\Tarn\\game.exe", "$INSTDIR\\game.exe"},
      {"C:\\Program Files\\Tarn\\Menu\\Play.lnk", "$INSTDIR\\Menu\\Play.lnk"},
      {"C:\\Program Files\\Tarn\\Menu\\Desktop\\Tarn.lnk", "$INSTDIR\\Menu\\Desktop\\Tarn.lnk"},
      {"C:\\Program Files\\Other\\x", "$PROGRAMFILESOther\\x"},
  };
  for (const TExpandCase& c : cases) EXPECT_EQ(CollapsePathVariables(process, c.text), c.expanded) << c.text;
  // The start menu below Program Files is still the start menu.
  process.SetupInfoFile.Info.InstallDir = "D:\\Games\\Tarn";
  process.StartMenuProgramsDir = "C:\\Program Files\\Menu\\";
  EXPECT_EQ(CollapsePathVariables(process, "C:\\Program Files\\Menu\\Tarn\\Play.lnk"), "$SMPROGRAMSTarn\\Play.lnk");
}

TEST_F(PathVariablesTest, EmptyFolderValuesCollapseNothing) {
  process.SetupInfoFile.Info.InstallDir.clear();
  process.DesktopDir.clear();
  EXPECT_EQ(CollapsePathVariables(process, "C:\\Desktop\\x"), "C:\\Desktop\\x");
}

TEST_F(PathVariablesTest, CDDriveResolvesToTheDriveHoldingTheFile) {
  system.AddDrive('E', DriveType::CDRom);
  system.AddDrive('F', DriveType::CDRom);
  system.AddDrive('G', DriveType::Fixed);
  ASSERT_TRUE(system.CreateFolder("F:\\setup"));
  ASSERT_TRUE(Write("F:\\setup\\data.bin", "x"));
  ASSERT_TRUE(system.CreateFolder("G:\\setup"));
  ASSERT_TRUE(Write("G:\\setup\\other.bin", "x"));
  EXPECT_EQ(ResolveCDDrive(process, "$cddrive\\setup\\data.bin"), "F:\\\\setup\\data.bin");
  // Not on any CD-ROM drive (a fixed disk does not count): left for the
  // expansion, which puts in the first CD-ROM drive.
  EXPECT_EQ(ResolveCDDrive(process, "$CDDRIVE\\setup\\other.bin"), "$CDDRIVE\\setup\\other.bin");
  EXPECT_EQ(ResolveCDDrive(process, "C:\\plain"), "C:\\plain");
}

TEST(PathHelpers, IntOrMinusOne) {
  const std::pair<const char*, int32_t> cases[] = {
      {"0", 0},   {"17", 17},  {"-1", -1},          {"+5", 5},   {"", -1},  {"abc", -1},
      {"5x", -1}, {" 5", -1},  {"99999999999", -1}, {"+-5", -1}, {"-", -1},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(IntOrMinusOne(text), value) << text;
}

TEST(PathHelpers, SmallTextHelpers) {
  EXPECT_EQ(AddTrailingBackslash(""), "");
  EXPECT_EQ(AddTrailingBackslash("C:\\a"), "C:\\a\\");
  EXPECT_EQ(AddTrailingBackslash("C:\\a\\"), "C:\\a\\");
  EXPECT_EQ(FileNamePart("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(FolderPart("C:\\a\\b.txt"), "C:\\a\\");
  EXPECT_EQ(FolderPart("b.txt"), "");
  EXPECT_EQ(SplitKeyValue(u"Caption=a=b"), std::make_pair(std::u16string(u"Caption"), std::u16string(u"a=b")));
  EXPECT_EQ(SplitKeyValue(u"plain"), std::make_pair(std::u16string(), std::u16string(u"plain")));
}

}  // namespace
