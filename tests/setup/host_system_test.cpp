// The test stand-in of the system behaves as the setup program expects of
// Windows: names match without regard to case, writes can be cut short, the
// registry keeps keys and values apart, boxes are answered and recorded.
#include "host_system.h"

#include <gtest/gtest.h>

#include "exit_codes.h"
#include "temp_dir.h"

namespace {

// Each test gets a new temporary folder and a new THostSystem rooted in it, so files, registry
// keys, queued answers and injected faults never carry over between tests.
class HostSystemTest : public ::testing::Test {
 protected:
  TempDir dir;
  // dir is declared before sys, so it is constructed first and its path exists when sys takes it.
  THostSystem sys{dir.Path()};

  // Returns false when the open fails or when fewer bytes than requested are written.
  bool Write(const std::string& path, const std::string& bytes) {
    auto f = sys.OpenFile(path, FileMode::Create);
    return f && f->WriteExact(bytes.data(), bytes.size());
  }
  std::string Read(const std::string& path) {
    auto f = sys.OpenFile(path, FileMode::ReadShared);
    if (!f) return "<none>";
    std::string bytes(static_cast<size_t>(f->Size()), '\0');
    f->ReadExact(bytes.data(), bytes.size());
    return bytes;
  }
};

TEST_F(HostSystemTest, PathsMapUnderTheRootAndMatchWithoutCase) {
  ASSERT_TRUE(sys.CreateFolder("C:\\Game"));
  EXPECT_FALSE(sys.CreateFolder("c:\\GAME"));  // exists already
  ASSERT_TRUE(Write("C:\\Game\\Data.pak", "abc"));
  EXPECT_EQ(Read("c:\\game\\data.PAK"), "abc");
  // ".." steps cannot climb above the drive. Three of them from C:\Game stop at C:\, so the path
  // maps to <root>/C/Game/Data.pak, with the drive letter as a folder under the root.
  EXPECT_EQ(sys.HostPath("C:\\Game\\..\\..\\..\\Game\\Data.pak"), dir.Path() + "/C/Game/Data.pak");
  // Paths without a drive or share, and paths on drives that were never added, map to an empty
  // string.
  EXPECT_EQ(sys.HostPath("Game\\Data.pak"), "");
  EXPECT_EQ(sys.HostPath("Q:\\x"), "");  // no such drive
  // Creating a folder whose parent does not exist fails and sets the path-not-found text.
  EXPECT_FALSE(sys.CreateFolder("C:\\Missing\\Sub"));
  EXPECT_EQ(sys.LastErrorText(), "The system cannot find the path specified.");
}

// Share names match without regard to case, like drive paths. A share reports Remote, an added
// drive reports the type it was given, and an unknown letter reports NoRootDir. LogicalDriveRoots
// lists C and the added drives but not shares.
TEST_F(HostSystemTest, SharesAndDrivesFromTheTable) {
  sys.MapShare("\\\\server\\games");
  sys.AddDrive('D', DriveType::CDRom);
  EXPECT_TRUE(sys.CreateFolder("\\\\SERVER\\games\\Tarn"));
  EXPECT_TRUE(sys.FolderExists("\\\\server\\Games\\tarn"));
  EXPECT_EQ(sys.GetDriveType("\\\\server\\games\\"), DriveType::Remote);
  EXPECT_EQ(sys.GetDriveType("D:\\"), DriveType::CDRom);
  EXPECT_EQ(sys.GetDriveType("E:\\"), DriveType::NoRootDir);
  EXPECT_EQ(sys.LogicalDriveRoots(), (std::vector<std::string>{"C:\\", "D:\\"}));
}

TEST_F(HostSystemTest, ReadOnlyFilesRefuseDeleteUntilCleared) {
  ASSERT_TRUE(Write("C:\\ro.txt", "x"));
  ASSERT_TRUE(sys.SetReadOnly("C:\\ro.txt"));
  EXPECT_FALSE(sys.DeleteFile("C:\\ro.txt"));
  EXPECT_EQ(sys.LastErrorText(), "Access is denied.");
  std::vector<TFolderItem> items;
  ASSERT_TRUE(sys.ListFolder("C:\\", items));
  // ListFolder reports the read-only flag for each item.
  auto ro = std::find_if(items.begin(), items.end(), [](auto& i) { return i.Name == "ro.txt"; });
  ASSERT_NE(ro, items.end());
  EXPECT_TRUE(ro->ReadOnly);
  EXPECT_TRUE(sys.ClearReadOnly("C:\\ro.txt"));
  EXPECT_TRUE(sys.DeleteFile("C:\\ro.txt"));
}

TEST_F(HostSystemTest, MoveReplacesOnlyWhenAsked) {
  ASSERT_TRUE(Write("C:\\a", "new"));
  ASSERT_TRUE(Write("C:\\b", "old"));
  // With false as the last argument an existing target is not overwritten; with true it is
  // replaced and the source is gone.
  EXPECT_FALSE(sys.MoveFile("C:\\a", "C:\\b", false));
  EXPECT_TRUE(sys.MoveFile("C:\\a", "C:\\b", true));
  EXPECT_EQ(Read("C:\\b"), "new");
  EXPECT_FALSE(sys.FileExists("C:\\a"));
}

// FailAt(kind, n) fails only the nth call of that kind counted from when it was armed: here the
// second open fails and the first and third succeed. Calls counts every call of a kind, including
// the one that failed.
TEST_F(HostSystemTest, InjectedFaultsHitTheNthCallOnly) {
  sys.FailAt(FaultKind::OpenForWrite, 2);
  EXPECT_TRUE(sys.OpenFile("C:\\1", FileMode::Create));
  EXPECT_FALSE(sys.OpenFile("C:\\2", FileMode::Create));
  EXPECT_TRUE(sys.OpenFile("C:\\3", FileMode::Create));

  sys.FailAt(FaultKind::RegistryWrite, 1);
  EXPECT_FALSE(sys.RegWriteString(RegRoot::CurrentUser, "Software\\Tarn", "A", "1"));
  EXPECT_TRUE(sys.RegWriteString(RegRoot::CurrentUser, "Software\\Tarn", "A", "1"));

  sys.FailAt(FaultKind::Move, 1);
  EXPECT_FALSE(sys.MoveFile("C:\\1", "C:\\4", false));
  EXPECT_EQ(sys.Calls(FaultKind::Move), 1);
}

// With a capacity of 5, the 3 bytes fit and the next write of 4 is cut to the 2 that remain. That
// short write sets the disk-full text, and every later write returns 0.
TEST_F(HostSystemTest, CapacityCutsTheWriteThatCrossesIt) {
  sys.SetWriteCapacity(5);
  auto f = sys.OpenFile("C:\\big", FileMode::Create);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Write("abc", 3), 3u);
  EXPECT_EQ(f->Write("defg", 4), 2u);
  EXPECT_EQ(sys.LastErrorText(), "There is not enough space on the disk.");
  EXPECT_EQ(f->Write("h", 1), 0u);
}

// Reading a missing key reports NoKey and creates nothing, while writing a deep key creates each
// parent key. Key paths and value names match without regard to case. A missing value reports
// NoValue, and a non-string value reports NotAString. RegDeleteKey refuses a key that still has a
// subkey.
TEST_F(HostSystemTest, RegistryKeysAndValues) {
  std::string value;
  EXPECT_EQ(sys.RegReadString(RegRoot::LocalMachine, "Software\\Tarn", "Path", value), RegReadResult::NoKey);
  EXPECT_FALSE(sys.RegKeyExists(RegRoot::LocalMachine, "Software\\Tarn"));  // reading made nothing
  ASSERT_TRUE(sys.RegWriteString(RegRoot::LocalMachine, "Software\\Tarn\\Game", "Path", "C:\\Game"));
  EXPECT_TRUE(sys.RegKeyExists(RegRoot::LocalMachine, "software\\tarn"));
  EXPECT_EQ(sys.RegValue(RegRoot::LocalMachine, "SOFTWARE\\TARN\\GAME", "path"), "C:\\Game");
  EXPECT_EQ(sys.RegReadString(RegRoot::LocalMachine, "Software\\Tarn\\Game", "Other", value), RegReadResult::NoValue);
  sys.RegSetNonString(RegRoot::LocalMachine, "Software\\Tarn\\Game", "Size");
  EXPECT_EQ(sys.RegReadString(RegRoot::LocalMachine, "Software\\Tarn\\Game", "Size", value),
            RegReadResult::NotAString);
  EXPECT_FALSE(sys.RegDeleteKey(RegRoot::LocalMachine, "Software\\Tarn"));  // has a subkey
  // RegDump gives one line per key, parents first. Each value follows under its key's path with
  // its name in brackets, and a non-string value is shown as <not a string>.
  EXPECT_EQ(sys.RegDump(),
            "HKLM\\Software\nHKLM\\Software\\Tarn\nHKLM\\Software\\Tarn\\Game\n"
            "HKLM\\Software\\Tarn\\Game\\[Path]=C:\\Game\nHKLM\\Software\\Tarn\\Game\\[Size]=<not a string>\n");
  EXPECT_TRUE(sys.RegDeleteKey(RegRoot::LocalMachine, "Software\\Tarn\\Game"));
  EXPECT_TRUE(sys.RegDeleteKey(RegRoot::LocalMachine, "Software\\Tarn"));
}

// A queued answer is used first. Once the queue is empty each box gets a default that depends on
// its buttons: Cancel for RetryCancel, No for YesNo and Ok for OkCancel. Every box is recorded
// with its text and the answer it got.
TEST_F(HostSystemTest, BoxesAreAnsweredFromTheQueueThenByDefault) {
  sys.QueueAnswer(MessageAnswer::Retry);
  EXPECT_EQ(sys.MessageBox(u"disk?", u"Setup", MessageButtons::RetryCancel, MessageIcon::Error), MessageAnswer::Retry);
  EXPECT_EQ(sys.MessageBox(u"disk?", u"Setup", MessageButtons::RetryCancel, MessageIcon::Error), MessageAnswer::Cancel);
  EXPECT_EQ(sys.MessageBox(u"sure?", u"Setup", MessageButtons::YesNo, MessageIcon::Question), MessageAnswer::No);
  EXPECT_EQ(sys.MessageBox(u"go", u"Setup", MessageButtons::OkCancel, MessageIcon::None), MessageAnswer::Ok);
  auto boxes = sys.Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].Text, u"disk?");
  EXPECT_EQ(boxes[1].Answer, MessageAnswer::Cancel);
}

TEST_F(HostSystemTest, ShellStartsShortcutsAndExitsAreRecorded) {
  // ShellResult is the canned result that ShellStart hands back, here with exit code 3. Called
  // with the wait argument false, the result still comes back with Waited false. Every call is
  // recorded.
  sys.ShellResult = {true, true, false, 3};
  TProcessResult r = sys.ShellStart("C:\\tool.exe", "/x", true, nullptr);
  EXPECT_TRUE(r.Waited);
  EXPECT_EQ(r.ExitCode, 3u);
  EXPECT_FALSE(sys.ShellStart("C:\\tool.exe", "", false, nullptr).Waited);
  EXPECT_EQ(sys.ShellCalls().size(), 2u);

  TShortcut link;
  link.LinkPath = "C:\\Users\\Player\\Desktop\\Game.lnk";
  link.Target = "C:\\Game\\game.exe";
  ASSERT_TRUE(sys.CreateShortcut(link));
  // The shortcut becomes a file at its link path, found regardless of case, and its details are
  // kept for Shortcuts.
  EXPECT_TRUE(sys.FileExists("C:\\Users\\Player\\Desktop\\game.LNK"));
  EXPECT_EQ(sys.Shortcuts().at(0).Target, "C:\\Game\\game.exe");

  // FatalExit throws EProcessExit carrying the exit code instead of ending the test process, and
  // it keeps the text for FatalText. ExitProcess throws the same exception.
  try {
    sys.FatalExit(u"Archive broken", ExitFatalArchive);
    FAIL();
  } catch (const EProcessExit& e) {
    EXPECT_EQ(e.ExitCode, ExitFatalArchive);
  }
  EXPECT_EQ(sys.FatalText(), u"Archive broken");
  EXPECT_THROW(sys.ExitProcess(ExitSuccess), EProcessExit);
}

}  // namespace
