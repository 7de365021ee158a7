// The file commands' run steps: the three forms of "file" with the registry
// condition, and copyfile, delete, rename, rmdir and createdirectory.
#include "folder_helpers.h"
#include "pak_archive.h"
#include "runner_fixture.h"
#include "text_encoding.h"

namespace {

// Each test gets a package whose group 1 holds two files, readme.txt and maps\m1.map, and a fixed
// drive D, so that absolute destinations outside drive C can be checked.
class FileCommandsTest : public RunnerTest {
 protected:
  FileCommandsTest() {
    UsePackage({{"readme.txt", "hello", 1}, {"maps\\m1.map", "map", 1}});
    system.AddDrive('D', DriveType::Fixed);
  }
  void RunOne(int32_t command, std::vector<std::string> params) {
    UseScript({{command, {}}});
    for (std::string& param : params) process.Script.Lines[0].AddParam(std::move(param));
    RunLine(0);
  }
};

// The two-parameter form extracts into the install folder (C:\Games\X here). The three-parameter
// form puts a relative destination below that folder, and a $INSTDIR path may climb to a sibling
// folder. An absolute path on another drive is used as it stands, with or without a trailing
// backslash.
TEST_F(FileCommandsTest, FileDestinationByForm) {
  struct {
    std::vector<std::string> params;
    const char* readme;  // where readme.txt lands
  } cases[] = {
      {{"src", "1"}, "C:\\Games\\X\\readme.txt"},
      {{"src", "data\\maps", "1"}, "C:\\Games\\X\\data\\maps\\readme.txt"},
      {{"src", "$INSTDIR\\..\\Y", "1"}, "C:\\Games\\Y\\readme.txt"},
      {{"src", "D:\\Other", "1"}, "D:\\Other\\readme.txt"},
      {{"src", "D:\\Other\\", "1"}, "D:\\Other\\readme.txt"},
  };
  for (const auto& c : cases) {
    // The log is cleared for each case, so the count of two below covers this run alone.
    process.InstallLog.Clear();
    RunOne(ciFile, c.params);
    EXPECT_EQ(Read(c.readme), "hello") << c.readme;
    // The 10 characters cut off are "readme.txt", so "D:\Other\readme.txt" gives "D:\Other\" plus
    // "maps\m1.map"; the map keeps its package subfolder below the same destination.
    std::string map = std::string(c.readme).substr(0, std::string(c.readme).size() - 10) + "maps\\m1.map";
    EXPECT_EQ(Read(map), "map") << map;
    // One log entry for each of the two package files.
    EXPECT_EQ(process.InstallLog.Files.size(), 2u);
  }
}

// A bare drive root is no absolute destination: it is taken as a folder
// name below the install folder, and nothing lands in the root of D:.
TEST_F(FileCommandsTest, FileToABareDriveRootStaysBelowTheInstallFolder) {
  // The checks after the catch hold whether or not the write to a folder named "D:" succeeded.
  try {
    RunOne(ciFile, {"src", "D:\\", "1"});
  } catch (const ESetupFileError&) {
    // "D:" cannot be a folder name on every file system; where it cannot,
    // the write fails, which is no concern here.
  }
  // The log keeps the $INSTDIR form of the path, not the expanded one.
  ASSERT_FALSE(process.InstallLog.Files.empty());
  EXPECT_EQ(process.InstallLog.Files.front(), "$INSTDIR\\D:\\readme.txt");
  EXPECT_FALSE(system.FileExists("D:\\readme.txt"));
  EXPECT_FALSE(system.FileExists("D:\\maps\\m1.map"));
}

// Five parameters match none of the forms used in these tests (two, three and eight), so the line
// shows one OK box with this exact text.
TEST_F(FileCommandsTest, FileWithABadParameterCountShowsTheBoxAndExtractsNothing) {
  RunOne(ciFile, {"a", "b", "c", "d", "1"});
  auto boxes = system.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, u"TFileCommand.SFXProcess - Param Count Invalid!!!");
  EXPECT_EQ(boxes[0].Caption, u"Error");
  EXPECT_EQ(boxes[0].Buttons, MessageButtons::Ok);
  // No group number at all: nothing, silently.
  RunOne(ciFile, {"1"});
  // With one parameter or none there is no group number, and the box count stays at one.
  RunOne(ciFile, {});
  EXPECT_EQ(system.Boxes().size(), 1u);
  EXPECT_TRUE(process.InstallLog.Files.empty());
  // Nothing was extracted, and the install folder was not even created.
  EXPECT_FALSE(system.FolderExists("C:\\Games\\X"));
}

// A group that does not parse as a number raises ETarnError, not the file error or the box.
TEST_F(FileCommandsTest, FileGroupThatIsNoNumberRaises) {
  EXPECT_THROW(RunOne(ciFile, {"src", "one"}), ETarnError);
}

// The file is extracted when whether the value equals the expected text matches the flag. "1" and
// "yes" count as true; "F", "false" and "0" count as false. With Gold and "1" it is extracted;
// with Silver and "false" it is extracted too. A missing key reads as empty, so an expected ""
// equals it. The root "BOGUS" is read under HKLM, where the value is absent.
TEST_F(FileCommandsTest, RegistryConditionOfTheEightParameterForm) {
  ASSERT_TRUE(system.RegWriteString(RegRoot::CurrentUser, "Software\\Tarn", "Edition", "Gold"));
  struct {
    const char* root;
    const char* key;
    const char* expected;
    const char* flag;
    bool extracted;
  } cases[] = {
      {"HKCU", "Software\\Tarn", "Gold", "1", true},
      {"HKCU", "Software\\Tarn", "Gold", "F", false},
      {"HKCU", "Software\\Tarn", "gold", "1", false},  // case-sensitive
      {"HKCU", "Software\\Tarn", "Silver", "false", true},
      {"HKCU", "Software\\Missing", "", "1", true},    // missing reads as empty
      {"HKCU", "Software\\Missing2", "Gold", "0", true},
      {"HKCU", "Software\\Missing3", "Gold", "yes", false},
      {"BOGUS", "Software\\Tarn", "Gold", "1", false},  // HKLM, where it is not
  };
  for (const auto& c : cases) {
    // The file is removed first, so its existence afterwards comes from this case alone.
    system.DeleteFile("C:\\Games\\X\\sub\\readme.txt");
    // Parameter order: source group name, destination, root, key, value name, expected value,
    // flag, group number.
    RunOne(ciFile, {"src", "sub", c.root, c.key, "Edition", c.expected, c.flag, "1"});
    EXPECT_EQ(system.FileExists("C:\\Games\\X\\sub\\readme.txt"), c.extracted)
        << c.root << " " << c.key << " " << c.expected << " " << c.flag;
  }
  // Opening with creation leaves the missing keys behind, empty.
  EXPECT_TRUE(system.RegKeyExists(RegRoot::CurrentUser, "Software\\Missing2"));
  // The HKLM key exists only because the BOGUS case opened it with creation.
  EXPECT_TRUE(system.RegKeyExists(RegRoot::LocalMachine, "Software\\Tarn"));
}

// In the eight-parameter form the destination text is used as it is: $LANGUAGESELECTION becomes a
// literal folder name.
TEST_F(FileCommandsTest, RegistryConditionDestinationIsNotExpanded) {
  RunOne(ciFile, {"src", "$LANGUAGESELECTION", "HKCU", "Software\\T", "v", "", "1", "1"});
  EXPECT_TRUE(system.FileExists("C:\\Games\\X\\$LANGUAGESELECTION\\readme.txt"));
}

// A copy over an existing file replaces its content. The second copy of the same destination adds
// no second log entry. The status text names only the file, not its folder.
TEST_F(FileCommandsTest, CopyFileReplacesAndIsRecordedOnce) {
  ASSERT_TRUE(Write("C:\\src.txt", "one"));
  RunOne(ciCopyFile, {"C:\\src.txt", "$INSTDIR\\sub\\copy.txt"});
  EXPECT_EQ(Read("C:\\Games\\X\\sub\\copy.txt"), "one");
  EXPECT_EQ(StatusText(), u"Copying src.txt");
  ASSERT_TRUE(Write("C:\\src.txt", "two"));
  RunOne(ciCopyFile, {"C:\\src.txt", "$INSTDIR\\sub\\copy.txt"});
  EXPECT_EQ(Read("C:\\Games\\X\\sub\\copy.txt"), "two");
  EXPECT_EQ(process.InstallLog.Files, std::vector<std::string>{"$INSTDIR\\sub\\copy.txt"});
}

// A copy that fails writes nothing, so it records nothing: the user's own
// file at the destination is not removed by the uninstaller later.
TEST_F(FileCommandsTest, AFailedCopyIsNotRecorded) {
  // The folders are made directly, not through ForceDirectoriesLogged, so the logged folders are
  // left as they were.
  system.CreateFolder("C:\\Games");
  system.CreateFolder("C:\\Games\\X");
  ASSERT_TRUE(Write("C:\\Games\\X\\mine.cfg", "the user's"));
  RunOne(ciCopyFile, {"C:\\missing.txt", "$INSTDIR\\mine.cfg"});
  // A missing source both over an existing file and to a new name: neither attempt may touch the
  // destination or the log.
  RunOne(ciCopyFile, {"C:\\missing.txt", "$INSTDIR\\nothing.txt"});
  EXPECT_TRUE(process.InstallLog.Files.empty());
  EXPECT_EQ(Read("C:\\Games\\X\\mine.cfg"), "the user's");
}

// CDDriveRoot names E:, but the file is only on F:. The copy still succeeds, so $CDDRIVE resolves
// to the CD drive that holds the path, not only to the recorded root.
TEST_F(FileCommandsTest, CopyFileFromTheCDDriveThatHoldsIt) {
  system.AddDrive('E', DriveType::CDRom);
  system.AddDrive('F', DriveType::CDRom);
  ASSERT_TRUE(system.CreateFolder("F:\\extras"));
  ASSERT_TRUE(Write("F:\\extras\\bonus.map", "bonus"));
  process.CDDriveRoot = "E:\\";
  RunOne(ciCopyFile, {"$CDDRIVE\\extras\\bonus.map", "$INSTDIR\\bonus.map"});
  EXPECT_EQ(Read("C:\\Games\\X\\bonus.map"), "bonus");
}

// Expanding $INSTDIR must not write the expanded path back into the script line. Deleting or
// renaming a file that is not there raises nothing and creates nothing, and neither command logs a
// file.
TEST_F(FileCommandsTest, DeleteAndRenameKeepTheScriptText) {
  ForceDirectoriesLogged(process, "C:\\Games\\X");
  ASSERT_TRUE(Write("C:\\Games\\X\\old.txt", "o"));
  ASSERT_TRUE(Write("C:\\Games\\X\\gone.txt", "g"));
  RunOne(ciRename, {"$INSTDIR\\old.txt", "$INSTDIR\\new.txt"});
  EXPECT_EQ(Read("C:\\Games\\X\\new.txt"), "o");
  EXPECT_EQ(process.Script.Lines[0].Params, (std::vector<std::string>{"$INSTDIR\\old.txt", "$INSTDIR\\new.txt"}));
  RunOne(ciDelete, {"$INSTDIR\\gone.txt"});
  EXPECT_FALSE(system.FileExists("C:\\Games\\X\\gone.txt"));
  EXPECT_EQ(process.Script.Lines[0].Params, std::vector<std::string>{"$INSTDIR\\gone.txt"});
  RunOne(ciDelete, {"$INSTDIR\\never-there.txt"});
  RunOne(ciRename, {"$INSTDIR\\never-there.txt", "$INSTDIR\\x.txt"});
  EXPECT_FALSE(system.FileExists("C:\\Games\\X\\x.txt"));
  EXPECT_TRUE(process.InstallLog.Files.empty());
}

// "0" removes the whole tree below the install folder. The install folder is then cleared, so
// $INSTDIR expands toward the drive root, with or without a trailing backslash. The removal is
// refused and C:\keep.txt survives.
TEST_F(FileCommandsTest, RMDirRemovesTheTreeButNeverARoot) {
  ForceDirectoriesLogged(process, "C:\\Games\\X\\old\\deep");
  ASSERT_TRUE(Write("C:\\Games\\X\\old\\deep\\a.txt", "a"));
  ASSERT_TRUE(Write("C:\\Games\\X\\old\\b.txt", "b"));
  RunOne(ciRMDir, {"$INSTDIR\\old", "0"});
  EXPECT_FALSE(system.FolderExists("C:\\Games\\X\\old"));
  ASSERT_TRUE(Write("C:\\keep.txt", "k"));
  process.SetupInfoFile.Info.InstallDir.clear();
  RunOne(ciRMDir, {"$INSTDIR", "1"});
  RunOne(ciRMDir, {"$INSTDIR\\", "1"});
  EXPECT_EQ(Read("C:\\keep.txt"), "k");
}

// An existing folder is still logged. The nested case logs the intermediate folder with a trailing
// backslash and the final one twice: once as ForceDirectories creates it and once as the command
// records it. Duplicates are expected.
TEST_F(FileCommandsTest, CreateDirectoryRecordsTheFolderEvenWhenItExisted) {
  ForceDirectoriesLogged(process, "C:\\Games\\X\\saves");
  process.InstallLog.Clear();
  RunOne(ciCreateDirectory, {"$INSTDIR\\saves"});
  EXPECT_EQ(process.InstallLog.Folders, std::vector<std::string>{"C:\\Games\\X\\saves"});
  RunOne(ciCreateDirectory, {"$INSTDIR\\new\\inner"});
  EXPECT_TRUE(system.FolderExists("C:\\Games\\X\\new\\inner"));
  EXPECT_EQ(process.InstallLog.Folders,
            (std::vector<std::string>{"C:\\Games\\X\\saves", "C:\\Games\\X\\new\\", "C:\\Games\\X\\new\\inner",
                                      "C:\\Games\\X\\new\\inner"}));
}

// The pak holds four data bytes followed by a one-entry tail. The source name is matched
// regardless of case, and the new name is stored lowercased. The duplicate shares the original's
// offset and size, so no data is copied. A missing source name adds nothing, which leaves exactly
// two entries, and neither call logs a file.
TEST_F(FileCommandsTest, DuplicateEntryAddsASecondNameForTheSameData) {
  ForceDirectoriesLogged(process, "C:\\Games\\X");
  TPakEntry entry;
  entry.SetName("maps\\a.map");
  // Both sizes equal the four data bytes written before the tail.
  entry.StoredSize = entry.UnpackedSize = 4;
  TBytes pak = {'d', 'a', 't', 'a'};
  TBytes tail = EncodePakTail({&entry}, TExtraInfo{}, 3, 4);
  pak.insert(pak.end(), tail.begin(), tail.end());
  ASSERT_TRUE(Write("C:\\Games\\X\\game.pak", std::string(pak.begin(), pak.end())));

  RunOne(ciDuplicateEntry, {"game.pak", "MAPS\\A.MAP", "Maps\\B.Map"});
  RunOne(ciDuplicateEntry, {"game.pak", "maps\\missing.map", "maps\\c.map"});
  TPakLayout layout;
  auto stream = TFileStream::Open(system.HostPath("C:\\Games\\X\\game.pak"), FileMode::ReadShared);
  ASSERT_TRUE(stream && ReadPakLayout(*stream, layout) == PakReadStatus::Ok);
  ASSERT_EQ(layout.Entries.size(), 2u);
  EXPECT_EQ(layout.Entries[1].Name, "maps\\b.map");
  EXPECT_EQ(layout.Entries[1].Offset, layout.Entries[0].Offset);
  EXPECT_EQ(layout.Entries[1].StoredSize, 4);
  EXPECT_TRUE(process.InstallLog.Files.empty());
}

}  // namespace
