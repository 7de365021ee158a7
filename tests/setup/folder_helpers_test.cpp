// Folder creation with logging, complete-or-nothing file writes, the tree
// removal's refusals and its handling of read-only items and links, and the
// progress mailbox.
#include "folder_helpers.h"

#include <filesystem>

#include "engine_fixture.h"
#include "progress.h"

namespace {

// Each fault pairs a label for the failure messages with a lambda that arms it on the test system.
// Disarm undoes all three kinds, with a capacity of -1 lifting the write limit.
class FolderHelpersTest : public EngineTest {
 protected:
  struct TFault {
    const char* what;
    std::function<void()> arm;
  };
  // The ways writing a file's new content can fail.
  std::vector<TFault> WriteFaults() {
    return {
        {"disk full", [this] { system.SetWriteCapacity(100); }},
        {"create refused", [this] { system.FailAt(FaultKind::OpenForWrite, 1); }},
        {"write refused", [this] { system.FailAt(FaultKind::FileWrite, 1); }},
    };
  }
  void Disarm() {
    system.SetWriteCapacity(-1);
    system.Disarm();
  }
};

// C:\Games is made without logging, so only the folders below it are recorded. Intermediate
// folders carry a trailing backslash and the last one does not. A second call finds every folder
// already there and records nothing.
TEST_F(FolderHelpersTest, ForceDirectoriesRecordsEachCreatedFolder) {
  ASSERT_TRUE(system.CreateFolder("C:\\Games"));
  ForceDirectoriesLogged(process, "C:\\Games\\X\\data\\maps");
  EXPECT_TRUE(system.FolderExists("C:\\Games\\X\\data\\maps"));
  EXPECT_EQ(process.InstallLog.Folders,
            (std::vector<std::string>{"C:\\Games\\X\\", "C:\\Games\\X\\data\\", "C:\\Games\\X\\data\\maps"}));
  ForceDirectoriesLogged(process, "C:\\Games\\X\\data\\maps");
  EXPECT_EQ(process.InstallLog.Folders.size(), 3u);
}

// A root, a drive-relative path, a relative path, a UNC path and an empty path each leave the
// folder log empty.
TEST_F(FolderHelpersTest, ForceDirectoriesLeavesOtherFormsAlone) {
  for (const char* path : {"C:\\", "C:", "relative\\folder", "\\\\server\\share\\x", ""})
    ForceDirectoriesLogged(process, path);
  EXPECT_TRUE(process.InstallLog.Folders.empty());
}

// A null buffer with length 0 gives an empty file. Two items in the folder, a.txt and empty.txt,
// show that no temporary file remains.
TEST_F(FolderHelpersTest, WriteBufferCreatesFoldersAndReplacesTheFile) {
  WriteBufferToFile(process, "C:\\Games\\X\\sub\\a.txt", "first", 5);
  EXPECT_EQ(Read("C:\\Games\\X\\sub\\a.txt"), "first");
  WriteBufferToFile(process, "C:\\Games\\X\\sub\\a.txt", "2nd", 3);
  EXPECT_EQ(Read("C:\\Games\\X\\sub\\a.txt"), "2nd");
  WriteBufferToFile(process, "C:\\Games\\X\\sub\\empty.txt", nullptr, 0);
  EXPECT_EQ(Read("C:\\Games\\X\\sub\\empty.txt"), "");
  std::vector<TFolderItem> items;
  ASSERT_TRUE(system.ListFolder("C:\\Games\\X\\sub", items));
  EXPECT_EQ(items.size(), 2u);  // no temporary file left behind
}

// For each fault, the old file keeps its content, the error quotes the path followed by ": ", and
// the folder holds only a.txt.
TEST_F(FolderHelpersTest, FailedWriteKeepsTheOldFileAndNamesTheReason) {
  WriteBufferToFile(process, "C:\\Games\\X\\a.txt", "old content", 11);
  const std::string big(4096, 'n');
  std::vector<TFault> faults = WriteFaults();
  // A refusal that waiting cannot mend (held files: file_retry_test.cpp).
  faults.push_back({"rename refused", [this] { system.FailAt(FaultKind::Move, 1, false, FileFailure::Other); }});
  for (auto& fault : faults) {
    fault.arm();
    try {
      WriteBufferToFile(process, "C:\\Games\\X\\a.txt", big.data(), big.size());
      ADD_FAILURE() << fault.what << ": no error";
    } catch (const ESetupFileError& e) {
      EXPECT_NE(std::string(e.what()).find("\"C:\\Games\\X\\a.txt\": "), std::string::npos) << e.what();
    }
    // Faults are disarmed before reading back, so the checks see the real content.
    Disarm();
    EXPECT_EQ(Read("C:\\Games\\X\\a.txt"), "old content") << fault.what;
    std::vector<TFolderItem> items;
    system.ListFolder("C:\\Games\\X", items);
    EXPECT_EQ(items.size(), 1u) << fault.what;
  }
}

// With no earlier file, a failed write leaves the folder completely empty.
TEST_F(FolderHelpersTest, FailedWriteOfANewFileLeavesNothing) {
  ForceDirectoriesLogged(process, "C:\\Games\\X");
  const std::string big(4096, 'n');
  for (auto& fault : WriteFaults()) {
    fault.arm();
    EXPECT_THROW(WriteBufferToFile(process, "C:\\Games\\X\\new.bin", big.data(), big.size()), ESetupFileError)
        << fault.what;
    Disarm();
    std::vector<TFolderItem> items;
    system.ListFolder("C:\\Games\\X", items);
    EXPECT_TRUE(items.empty()) << fault.what;
  }
}

// A capacity of 10 bytes cannot hold 100, and the message ends with the system's own reason text.
TEST_F(FolderHelpersTest, DiskFullMessageCarriesTheSystemsReason) {
  system.SetWriteCapacity(10);
  const std::string big(100, 'n');
  try {
    WriteBufferToFile(process, "C:\\b.bin", big.data(), big.size());
    FAIL();
  } catch (const ESetupFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not write the file \"C:\\b.bin\": There is not enough space on the disk.");
  }
}

// A trailing backslash is accepted, and hidden and read-only items inside the tree are removed.
// Removing a tree that is already gone reports success.
TEST_F(FolderHelpersTest, DeleteTreeRemovesNestedHiddenAndReadOnlyItems) {
  ForceDirectoriesLogged(process, "C:\\Games\\X\\a\\b\\c");
  ASSERT_TRUE(Write("C:\\Games\\X\\a\\one.txt", "1"));
  ASSERT_TRUE(Write("C:\\Games\\X\\a\\b\\.hidden", "h"));
  ASSERT_TRUE(Write("C:\\Games\\X\\a\\b\\c\\ro.txt", "r"));
  ASSERT_TRUE(system.SetReadOnly("C:\\Games\\X\\a\\b\\c\\ro.txt"));
  EXPECT_TRUE(DeleteFolderTree(process, "C:\\Games\\X\\a\\"));
  EXPECT_FALSE(system.FolderExists("C:\\Games\\X\\a"));
  EXPECT_TRUE(system.FolderExists("C:\\Games\\X"));
  EXPECT_TRUE(DeleteFolderTree(process, "C:\\Games\\X\\a"));  // already gone
}

// The tree holds a folder link and a file link, and toplink is a link directly below the install
// folder. The test is skipped where links cannot be made. Only the links go; their targets
// survive.
TEST_F(FolderHelpersTest, DeleteTreeRemovesLinksButNotWhatTheyPointAt) {
  ForceDirectoriesLogged(process, "C:\\Outside\\deep");
  ASSERT_TRUE(Write("C:\\Outside\\precious.txt", "keep me"));
  ForceDirectoriesLogged(process, "C:\\Games\\X\\tree");
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directory_symlink(system.HostPath("C:\\Outside"), system.HostPath("C:\\Games\\X\\tree") + "/link", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  fs::create_symlink(system.HostPath("C:\\Outside\\precious.txt"), system.HostPath("C:\\Games\\X\\tree") + "/f");
  fs::create_directory_symlink(system.HostPath("C:\\Outside"), system.HostPath("C:\\Games\\X") + "/toplink");

  EXPECT_TRUE(DeleteFolderTree(process, "C:\\Games\\X\\tree"));
  // Named in another case than on disk, the link is still known as one.
  EXPECT_TRUE(DeleteFolderTree(process, "C:\\Games\\X\\TopLink"));
  EXPECT_FALSE(system.FolderExists("C:\\Games\\X\\tree"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(system.HostPath("C:\\Games\\X") + "/toplink")));
  EXPECT_EQ(Read("C:\\Outside\\precious.txt"), "keep me");
  EXPECT_TRUE(system.FolderExists("C:\\Outside\\deep"));
}

// Each of these is refused: empty, drive-relative, root, doubled separator, relative, rooted
// without a drive, containing "." or "..", a bare share and a drive-relative path on another
// drive. Nothing on the root, the share or the install folder is touched.
TEST_F(FolderHelpersTest, DeleteTreeRefusesRootsAndUnsafePaths) {
  ASSERT_TRUE(Write("C:\\root-file.txt", "x"));
  system.MapShare("\\\\server\\share");
  ASSERT_TRUE(Write("\\\\server\\share\\s.txt", "x"));
  ForceDirectoriesLogged(process, "C:\\Games\\X");
  for (const char* path : {"", "C:", "C:\\", "c:\\\\", "Games\\X", "\\Games", "C:\\Games\\X\\..",
                           "C:\\Games\\.\\X", "C:\\..\\", "\\\\server\\share", "\\\\server\\share\\", "X:relative"}) {
    EXPECT_FALSE(DeleteFolderTree(process, path)) << '"' << path << '"';
  }
  EXPECT_EQ(Read("C:\\root-file.txt"), "x");
  EXPECT_EQ(Read("\\\\server\\share\\s.txt"), "x");
  EXPECT_TRUE(system.FolderExists("C:\\Games\\X"));
}

// A part holding "/" could climb out through the system's other separator
// ("sub/.." is the parent), one holding ":" names a stream or another drive:
// either is refused, and the parent tree stays whole.
TEST_F(FolderHelpersTest, DeleteTreeRefusesPartsWithSlashOrColon) {
  // The tree includes a deeper folder, so a climb through "/.." would reach files that must
  // survive.
  ForceDirectoriesLogged(process, "C:\\Games\\X\\sub\\deeper");
  ASSERT_TRUE(Write("C:\\Games\\X\\keep.txt", "k"));
  ASSERT_TRUE(Write("C:\\Games\\other.txt", "o"));
  for (const char* path : {"C:\\Games\\X\\sub/..", "C:\\Games\\X\\sub/../", "C:\\Games\\X\\sub/../..",
                           "C:\\Games\\X\\sub\\deeper/../..", "C:\\Games/X", "C:\\Games\\X\\sub:",
                           "C:\\Games\\X\\sub::$INDEX_ALLOCATION", "C:\\Games\\X\\D:\\sub"}) {
    EXPECT_FALSE(DeleteFolderTree(process, path)) << '"' << path << '"';
  }
  EXPECT_EQ(Read("C:\\Games\\X\\keep.txt"), "k");
  EXPECT_EQ(Read("C:\\Games\\other.txt"), "o");
  EXPECT_TRUE(system.FolderExists("C:\\Games\\X\\sub\\deeper"));
}

TEST_F(FolderHelpersTest, EmptyInstallFolderNeverMeansTheDriveRoot) {
  process.SetupInfoFile.Info.InstallDir.clear();
  ASSERT_TRUE(Write("C:\\root-file.txt", "x"));
  EXPECT_FALSE(DeleteFolderTree(process, ExpandPathVariables(process, std::string("$INSTDIR\\"))));
  EXPECT_EQ(Read("C:\\root-file.txt"), "x");
}

// The locked file is tried exactly once, not retried. The removal reports failure but still
// deletes every other file in the tree.
TEST_F(FolderHelpersTest, DeleteTreeGivesUpOnWhatCannotBeRemovedAndEnds) {
  int lockedAttempts = 0;
  // The hook marks every path containing "locked" as in use and counts how often such a path is
  // tried.
  system.InUse = [&](const std::string& path) {
    bool locked = path.find("locked") != std::string::npos;
    lockedAttempts += locked;
    return locked;
  };
  TTestSystem& busy = system;
  ForceDirectoriesLogged(process, "C:\\Games\\X\\busy\\inner");
  for (const char* file : {"C:\\Games\\X\\busy\\inner\\locked.bin", "C:\\Games\\X\\busy\\free.bin",
                           "C:\\Games\\X\\busy\\inner\\free2.bin"})
    ASSERT_TRUE(busy.OpenFile(file, FileMode::Create));
  EXPECT_FALSE(DeleteFolderTree(process, "C:\\Games\\X\\busy"));
  EXPECT_EQ(lockedAttempts, 1);
  EXPECT_FALSE(busy.FileExists("C:\\Games\\X\\busy\\free.bin"));
  EXPECT_FALSE(busy.FileExists("C:\\Games\\X\\busy\\inner\\free2.bin"));
  EXPECT_TRUE(busy.FileExists("C:\\Games\\X\\busy\\inner\\locked.bin"));
}

// The working folder is the target's folder with a trailing backslash. The simple form sets no
// icon. The link's folder chain is logged, and both entries end with a backslash.
TEST_F(FolderHelpersTest, ShortcutsCreateTheirFolderAndSetOnlyAForeignIcon) {
  CreateShortcutSimple(process, "C:\\Menu\\Tarn\\Play.lnk", "C:\\Games\\X\\game.exe", "-full");
  CreateShortcutWithIcon(process, "C:\\Menu\\Tarn\\Help.lnk", "C:\\Games\\X\\help.exe", "", "C:\\Games\\X\\h.ico");
  auto links = system.Shortcuts();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].Target, "C:\\Games\\X\\game.exe");
  EXPECT_EQ(links[0].Arguments, "-full");
  EXPECT_EQ(links[0].WorkingFolder, "C:\\Games\\X\\");
  EXPECT_EQ(links[0].IconFile, "");
  EXPECT_EQ(links[1].IconFile, "C:\\Games\\X\\h.ico");
  EXPECT_EQ(process.InstallLog.Folders, (std::vector<std::string>{"C:\\Menu\\", "C:\\Menu\\Tarn\\"}));
}

// Two progress steps give a count of two, and each change sets its flag. The flags are reset while
// the lock is held, so the second half starts from clean flags.
TEST_F(FolderHelpersTest, ProgressGoesThroughTheMailbox) {
  SetStatusText(process, u"Extracting a");
  StepProgress(process, false);
  StepProgress(process, true);
  SetFinishText(process, u"Done");
  {
    // The mailbox is shared between threads, so it is read only under its lock.
    TLock hold(process.Mailbox.Lock);
    EXPECT_EQ(process.Mailbox.StatusText, u"Extracting a");
    EXPECT_TRUE(process.Mailbox.StatusChanged);
    EXPECT_EQ(process.Mailbox.ProgressCount, 2);
    EXPECT_TRUE(process.Mailbox.ProgressChanged);
    EXPECT_EQ(process.Mailbox.FinishText, u"Done");
    EXPECT_TRUE(process.Mailbox.FinishChanged);
    process.Mailbox.StatusChanged = process.Mailbox.ProgressChanged = process.Mailbox.FinishChanged = false;
  }
  // Without the controls on any page nothing is published or counted.
  process.HasStatusLabel = process.HasProgressBar = process.HasFinishText = false;
  SetStatusText(process, u"other");
  StepProgress(process, true);
  SetFinishText(process, u"other");
  TLock hold(process.Mailbox.Lock);
  EXPECT_FALSE(process.Mailbox.StatusChanged || process.Mailbox.ProgressChanged || process.Mailbox.FinishChanged);
  EXPECT_EQ(process.StepCounter, 2);
}

}  // namespace

// Only symbolic links and junctions are links to the tree removal; cloud file
// placeholders and deduplicated files are content to delete.
TEST(ReparseTags, OnlyLinksAndJunctionsAreLinks) {
  EXPECT_TRUE(IsLinkReparseTag(0xA000000Cu));   // symbolic link
  EXPECT_TRUE(IsLinkReparseTag(0xA0000003u));   // junction (mount point)
  EXPECT_FALSE(IsLinkReparseTag(0x9000001Au));  // cloud file placeholder
  EXPECT_FALSE(IsLinkReparseTag(0x80000013u));  // deduplicated file
  EXPECT_FALSE(IsLinkReparseTag(0));
}
