// Files another program holds for a while (a scanner, the indexer, the game
// itself) and read-only files: the retry policy over a stand-in that fails a
// given number of times, the installation's replace with its Retry/Cancel box
// and the cancelled run's saved log and uninstaller, and the uninstallation's
// deletes.
#include "file_retry.h"

#include "command_list.h"
#include "exit_codes.h"
#include "folder_helpers.h"
#include "group_extraction.h"
#include "run_steps.h"
#include "script_runner.h"
#include "text_encoding.h"
#include "uninstall_fixture.h"

namespace {

// Each test starts with the install folder present, the target holding "old" and a partial source
// file holding "new" beside it.
class FileRetryTest : public EngineTest {
 protected:
  const std::string target = "C:\\Games\\X\\game.exe";
  const std::string source = "C:\\Games\\X\\game.exe.~partial";
  void SetUp() override {
    ForceDirectoriesLogged(process, "C:\\Games\\X\\");
    ASSERT_TRUE(Write(target, "old"));
    ASSERT_TRUE(Write(source, "new"));
  }
};

// Each case holds the target for a set number of failures, either as a sharing violation or as
// access denied. The replace must succeed once the hold ends. The time taken is bounded by
// failures times the longest pause, and with no failures no time passes at all.
TEST_F(FileRetryTest, AHeldFileIsTriedAgainUntilItIsFree) {
  const struct {
    long Failures;
    bool Denied;
  } cases[] = {{0, false}, {1, false}, {5, false}, {3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Failures << (c.Denied ? " access denied" : " sharing violation"));
    // The source is written again so that each case starts with a fresh "new" source.
    ASSERT_TRUE(Write(source, "new"));
    system.HoldFile(target, c.Failures, c.Denied);
    const uint64_t start = system.TickCount();
    EXPECT_TRUE(ReplaceFileRetrying(system, source, target));
    EXPECT_EQ(Read(target), "new");
    // Each pause at most the longest one: a few failures never take the
    // whole time.
    EXPECT_LE(system.TickCount() - start, uint64_t(c.Failures) * kHeldFileLastPauseMs);
    if (c.Failures == 0) EXPECT_EQ(system.TickCount(), start);
    // The hold is released so the next case starts from a free target.
    system.Release(target);
  }
}

// A hold of -1 does not end, so the retries run out. The simulated time then equals
// kHeldFileRetryMs exactly, and the recorded failure tells a denial from an in-use file. At least
// ten pauses show that short waits come first. The target keeps its old content.
TEST_F(FileRetryTest, AFileHeldForGoodIsGivenUpAfterTheWholeTime) {
  for (bool denied : {false, true}) {
    system.HoldFile(target, -1, denied);
    const uint64_t start = system.TickCount();
    int waits = 0;
    uint64_t waited = 0;
    // The wait both counts the pauses and sleeps on the test system, so TickCount advances exactly
    // as the pauses add up.
    const TWaitFunction wait = [&](uint32_t ms) {
      ++waits;
      waited += ms;
      system.Sleep(ms);
    };
    EXPECT_FALSE(ReplaceFileRetrying(system, source, target, wait));
    EXPECT_EQ(system.LastFileFailure(), denied ? FileFailure::AccessDenied : FileFailure::InUse);
    EXPECT_EQ(system.TickCount() - start, kHeldFileRetryMs);
    EXPECT_EQ(waited, kHeldFileRetryMs);  // every pause went through the caller's wait
    EXPECT_GE(waits, 10);                 // short pauses first: a brief hold costs little
    EXPECT_EQ(Read(target), "old");
    system.Release(target);
  }
}

// A missing source, a missing file to delete and a move failure of kind Other all fail at once.
// There is a single move call and no time passes.
TEST_F(FileRetryTest, OtherFailuresAreNotWaitedFor) {
  const uint64_t start = system.TickCount();
  EXPECT_FALSE(ReplaceFileRetrying(system, "C:\\Games\\X\\missing", target));
  EXPECT_FALSE(DeleteFileRetrying(system, "C:\\Games\\X\\missing"));
  system.FailAt(FaultKind::Move, 1, true, FileFailure::Other);
  EXPECT_FALSE(ReplaceFileRetrying(system, source, target));
  EXPECT_EQ(system.Calls(FaultKind::Move), 1);
  EXPECT_EQ(system.TickCount(), start);
}

// A read-only target is cleared and then replaced or deleted without any pause.
TEST_F(FileRetryTest, ReadOnlyFilesAreClearedAndGoAtOnce) {
  const uint64_t start = system.TickCount();
  ASSERT_TRUE(system.SetReadOnly(target));
  EXPECT_TRUE(ReplaceFileRetrying(system, source, target));
  EXPECT_EQ(Read(target), "new");
  ASSERT_TRUE(system.SetReadOnly(target));
  EXPECT_TRUE(DeleteFileRetrying(system, target));
  EXPECT_FALSE(system.FileExists(target));
  EXPECT_EQ(system.TickCount(), start);
}

// The first box answers Retry from the queue and returns true. The second has no queued answer, so
// it gets Cancel and returns false. The text names the verb, the quoted path and the reason,
// followed by a fixed hint. The 26 characters are "Unable to delete the file ".
TEST_F(FileRetryTest, TheBoxNamesTheFileAndTheReason) {
  system.QueueAnswer(MessageAnswer::Retry);
  EXPECT_TRUE(AskAboutHeldFile(system, "replace", target, "Access is denied."));
  EXPECT_FALSE(AskAboutHeldFile(system, "delete", target, "Access is denied."));  // unattended: Cancel
  const auto boxes = system.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, u"Unable to replace the file \"C:\\Games\\X\\game.exe\": Access is denied.\n"
                           u"The file may be in use: close the game and retry.");
  EXPECT_EQ(boxes[0].Caption, u"Setup Error");
  EXPECT_EQ(boxes[0].Buttons, MessageButtons::RetryCancel);
  EXPECT_EQ(boxes[1].Text.substr(0, 26), u"Unable to delete the file ");
}

// ---- The installation ----

class HeldFileInstallTest : public UninstallTest {
 protected:
  // steps is declared before thread, so it is built first; thread is given its address.
  TRunSteps steps{process};
  TSetupThread thread{process, &steps};
  const std::string held = "C:\\Games\\X\\game.exe";

  HeldFileInstallTest() {
    RegisterCommands(CommandRegistry);
    SetCommandRuntime(&steps);
    process.InstallLog.CollapsePath = nullptr;
  }
  // The program file carries the setup record, the finaliser and group 1 with game.exe and
  // data.pak. The script is an empty line, then "file" of group 1, then a folder made after it.
  // That last line shows whether the walk went on past the extraction.
  void SetUp() override {
    TBytes record = process.SetupInfoFile.SaveToBuffer();
    WriteProgram(ProgramFile, "MZ setup program",
                 {{"SetupInfo", std::string(record.begin(), record.end())},
                  {"UNINSTALL_FINALISE.EXE", "finaliser"},
                  {"game.exe", "new game", 1},
                  {"data.pak", "new data", 1}});
    UsePackageOf(ProgramFile);
    ForceDirectoriesLogged(process, "C:\\Games\\X\\");
    ASSERT_TRUE(Write(held, "old game"));
    // "file" of group 1 into the install folder, then a folder made after it.
    TCompLine first, file, after;
    file.CommandIndex = ciFile;
    file.AddParam("game\\");
    file.AddParam("1");
    after.CommandIndex = ciCreateDirectory;
    after.AddParam("$INSTDIR\\after");
    process.Script.Lines = {first, file, after};
    // Each line's LineIndex is set to its position in the script.
    for (size_t i = 0; i < process.Script.Lines.size(); ++i) process.Script.Lines[i].LineIndex = int32_t(i);
  }
  // CurrentLine -1 together with RunRequested makes the thread start from the first line. Run
  // returns when the pass ends.
  void RunPass() {
    process.CurrentLine = -1;
    process.RunRequested = true;
    thread.Run();
  }
};

// Four failures stay within the retry time, and the read-only data.pak is cleared. Both files are
// replaced, no box appears, and the walk reaches the folder line.
TEST_F(HeldFileInstallTest, ABriefHoldOrAReadOnlyTargetIsReplacedWithoutAQuestion) {
  system.HoldFile(held, 4);
  ASSERT_TRUE(Write("C:\\Games\\X\\data.pak", "old data"));
  ASSERT_TRUE(system.SetReadOnly("C:\\Games\\X\\data.pak"));  // copied from a disc
  RunPass();
  EXPECT_EQ(Read(held), "new game");
  EXPECT_EQ(Read("C:\\Games\\X\\data.pak"), "new data");
  EXPECT_FALSE(process.Cancelled);
  EXPECT_TRUE(system.FolderExists("C:\\Games\\X\\after"));
  EXPECT_TRUE(BoxTexts().empty());
}

// The box handler frees the file before answering Retry, so the next attempt succeeds after
// exactly one box.
TEST_F(HeldFileInstallTest, RetryInTheBoxTriesAgain) {
  system.HoldFile(held, -1);
  system.OnMessageBox = [&](const TMessageRecord&) {
    system.Release(held);  // the user closed the game
    return MessageAnswer::Retry;
  };
  RunPass();
  EXPECT_EQ(Read(held), "new game");
  EXPECT_FALSE(process.Cancelled);
  EXPECT_EQ(BoxTexts().size(), 1u);
}

// The unattended Cancel stops the group at the held file, and the rest of the script with it. No
// partial file is left behind. The log, the uninstaller and the registration key are still
// written, and the box quotes the held path.
TEST_F(HeldFileInstallTest, CancelStopsTheRunAndSavesTheLogAndTheUninstaller) {
  system.HoldFile(held, -1);  // unattended: the box answers Cancel
  RunPass();
  EXPECT_TRUE(process.Cancelled);
  EXPECT_EQ(Read(held), "old game");
  EXPECT_FALSE(system.FileExists("C:\\Games\\X\\data.pak"));  // the group ended at the held file
  EXPECT_FALSE(system.FolderExists("C:\\Games\\X\\after"));  // and the walk with it
  std::vector<TFolderItem> items;
  ASSERT_TRUE(system.ListFolder("C:\\Games\\X", items));
  for (const TFolderItem& item : items) EXPECT_EQ(item.Name.find(".~partial"), std::string::npos) << item.Name;
  // What was installed stays removable.
  EXPECT_TRUE(system.FileExists(LogFile));
  EXPECT_TRUE(system.FileExists(UninstallerFile));
  EXPECT_TRUE(system.RegKeyExists(RegRoot::LocalMachine, RegistrationKey));
  const auto boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(Utf8ToUtf16("\"" + held + "\"")), std::u16string::npos);
}

// A move failure of kind Other raises ESetupFileError straight away, with no box and no cancel.
TEST_F(HeldFileInstallTest, AnUnmendableFailureStillEndsInTheErrorPath) {
  system.FailAt(FaultKind::Move, 1, true, FileFailure::Other);
  ASSERT_TRUE(Write("C:\\Games\\X\\game.exe", "old game"));
  EXPECT_THROW(WriteBufferToFile(process, held, "x", 1), ESetupFileError);
  EXPECT_FALSE(process.Cancelled);
  EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
