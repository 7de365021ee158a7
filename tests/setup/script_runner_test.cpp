// The runner's walk over the script with the control-flow commands, its
// closing steps, and the thread that polls for a pass.
#include "script_runner.h"

#include <chrono>
#include <thread>

#include "exit_codes.h"
#include "runner_fixture.h"
#include "text_encoding.h"

namespace {

using SetupThreadTest = RunnerTest;

TEST_F(SetupThreadTest, OneLineScriptRunsNoCommandButTheClosingSteps) {
  UseScript({{ciCreateDirectory, {"$INSTDIR\\never"}}});
  RunPass();
  EXPECT_TRUE(system.FolderExists("C:\\Games\\X"));
  EXPECT_FALSE(system.FolderExists("C:\\Games\\X\\never"));
  EXPECT_EQ(process.InstallLog.Folders, (std::vector<std::string>{"C:\\Games\\", "C:\\Games\\X"}));
  EXPECT_FALSE(process.RunRequested);
  EXPECT_FALSE(system.FileExists("C:\\Games\\X\\install.log"));  // no uninstaller wanted
}

TEST_F(SetupThreadTest, GotoLoopRepeatsUntilAJumpLeavesIt) {
  ASSERT_TRUE(Write("C:\\src.txt", "source"));
  ForceDirectoriesLogged(process, "C:\\Games\\X");
  ASSERT_TRUE(Write("C:\\Games\\X\\a.txt", "a"));
  UseScript({{0, {}},
             {0, {"top"}},
             {ciCopyFile, {"C:\\src.txt", "$INSTDIR\\copy.txt"}},
             {ciIfFileExists, {"$INSTDIR\\b.txt", "7", "-1"}},
             {ciRename, {"$INSTDIR\\a.txt", "$INSTDIR\\b.txt"}},
             {ciGoto, {"1"}},
             {ciCreateDirectory, {"$INSTDIR\\never"}},
             {0, {"end"}},
             {ciCreateDirectory, {"$INSTDIR\\after"}}});
  // A copy of the lines taken before the pass, to check afterwards that expanding variables left
  // every line's stored parameters unchanged.
  const auto original = process.Script.Lines;
  RunPass();
  EXPECT_TRUE(system.FileExists("C:\\Games\\X\\b.txt"));
  EXPECT_EQ(Read("C:\\Games\\X\\copy.txt"), "source");
  EXPECT_FALSE(system.FolderExists("C:\\Games\\X\\never"));
  EXPECT_TRUE(system.FolderExists("C:\\Games\\X\\after"));
  // Copied on both rounds, recorded once.
  EXPECT_EQ(process.InstallLog.Files, std::vector<std::string>{"$INSTDIR\\copy.txt"});
  // The loaded script keeps its text: a line run again sees its parameters.
  for (size_t i = 0; i < original.size(); ++i) EXPECT_EQ(process.Script.Lines[i].Params, original[i].Params) << i;
}

TEST_F(SetupThreadTest, GotoTargets) {
  struct {
    const char* target;
    int32_t lineAfter;  // CurrentLine after the step
  } cases[] = {{"5", 5}, {"0", 0}, {"-1", 2}, {"x", 2}, {"", 2}};
  UseScript({{0, {}}, {0, {}}, {ciGoto, {"5"}}});
  for (const auto& c : cases) {
    // Each case rewrites the Goto's parameter and puts CurrentLine back on it, so the cases do not
    // depend on each other.
    process.Script.Lines[2].Params = {c.target};
    process.CurrentLine = 2;
    RunLine(2);
    EXPECT_EQ(process.CurrentLine, c.lineAfter) << c.target;
  }
  // Fewer parameters than the minimum: no jump.
  process.Script.Lines[2].Params.clear();
  // The same line with no parameters at all, checked once after the table.
  process.CurrentLine = 2;
  RunLine(2);
  EXPECT_EQ(process.CurrentLine, 2);
}

TEST_F(SetupThreadTest, GotoBeyondTheLastLineEndsThePass) {
  UseScript({{0, {}}, {ciGoto, {"40"}}, {ciCreateDirectory, {"$INSTDIR\\never"}}});
  RunPass();
  EXPECT_FALSE(system.FolderExists("C:\\Games\\X\\never"));
  EXPECT_TRUE(system.FolderExists("C:\\Games\\X"));
}

// A folder counts as missing. A target of -1 or one that is not a number means no jump on that
// branch. The last case shows that the variable's case, a doubled backslash and the file name's
// case do not stop the match, and that 0 is a valid target here.
TEST_F(SetupThreadTest, IfFileExistsTakesTheExistsTargetOnlyForAFile) {
  ForceDirectoriesLogged(process, "C:\\Games\\X\\folder");
  ASSERT_TRUE(Write("C:\\Games\\X\\file.txt", "x"));
  struct {
    const char* path;
    const char* exists;
    const char* missing;
    int32_t lineAfter;
  } cases[] = {
      {"$INSTDIR\\file.txt", "10", "20", 10}, {"$INSTDIR\\folder", "10", "20", 20},
      {"$INSTDIR\\none.txt", "10", "20", 20}, {"$INSTDIR\\file.txt", "-1", "-1", 3},
      {"$INSTDIR\\none.txt", "-1", "-1", 3},  {"$INSTDIR\\file.txt", "x", "20", 3},
      {"$instdir\\\\FILE.TXT", "0", "20", 0},
  };
  UseScript({{0, {}}, {0, {}}, {0, {}}, {ciIfFileExists, {}}});
  for (const auto& c : cases) {
    process.Script.Lines[3].Params = {c.path, c.exists, c.missing};
    process.CurrentLine = 3;
    RunLine(3);
    EXPECT_EQ(process.CurrentLine, c.lineAfter) << c.path << " " << c.exists << " " << c.missing;
  }
}

// CDDriveRoot names D:, but the file is only on E:, and it is still found, so $CDDRIVE is tried on
// each CD drive and not only on the recorded one.
TEST_F(SetupThreadTest, IfFileExistsLooksOnEveryCDDrive) {
  system.AddDrive('D', DriveType::CDRom);
  system.AddDrive('E', DriveType::CDRom);
  ASSERT_TRUE(system.CreateFolder("E:\\disk2"));
  ASSERT_TRUE(Write("E:\\disk2\\data.cab", "x"));
  process.CDDriveRoot = "D:\\";
  UseScript({{0, {}}, {ciIfFileExists, {"$CDDRIVE\\disk2\\data.cab", "7", "9"}}});
  process.CurrentLine = 1;
  RunLine(1);
  EXPECT_EQ(process.CurrentLine, 7);
}

class MessageBoxTest : public RunnerTest {
 protected:
  // Gives $LANGUAGESELECTION a value, so the test can check that the box's text and caption are
  // both expanded.
  MessageBoxTest() { process.LanguageSelection = "Deutsch"; }
  // A script whose OK path makes "ok", whose Cancel path makes "cancel";
  // without a jump the line after the box makes "through" and both follow.
  // The box's targets name the line that runs next (4 and 7 here: the lines
  // right after the labels, so that running from the label would show).
  void RunWith(const char* okTarget, const char* cancelTarget, MessageAnswer answer) {
    UseScript({{0, {}},
               {ciMessageBox, {"Install in $INSTDIR ($LANGUAGESELECTION)?", "Setup $LANGUAGESELECTION", okTarget,
                               cancelTarget}},
               {ciCreateDirectory, {"$INSTDIR\\through"}},
               {0, {"ok"}},
               {ciCreateDirectory, {"$INSTDIR\\ok"}},
               {ciGoto, {"8"}},
               {0, {"cancel"}},
               {ciCreateDirectory, {"$INSTDIR\\cancel"}},
               {0, {"end"}}});
    // The host answers the next box shown with this button, so RunPass does not wait on a user.
    system.QueueAnswer(answer);
    RunPass();
  }
  // Lists the folders that exist, in the fixed order through, ok, cancel, joined with "+", so ""
  // means none was made.
  std::string Made() {
    std::string made;
    for (const char* name : {"through", "ok", "cancel"})
      if (system.FolderExists(std::string("C:\\Games\\X\\") + name)) made += std::string(made.empty() ? "" : "+") + name;
    return made;
  }
};

TEST_F(MessageBoxTest, OkTakesTheOkTarget) {
  RunWith("4", "7", MessageAnswer::Ok);
  EXPECT_EQ(Made(), "ok");
  auto boxes = system.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, u"Install in C:\\Games\\X (Deutsch)?");
  EXPECT_EQ(boxes[0].Caption, u"Setup Deutsch");
  EXPECT_EQ(boxes[0].Buttons, MessageButtons::OkCancel);
  EXPECT_EQ(boxes[0].Icon, MessageIcon::Question);
}

TEST_F(MessageBoxTest, CancelTakesTheCancelTarget) {
  RunWith("4", "7", MessageAnswer::Cancel);
  EXPECT_EQ(Made(), "cancel");
}

TEST_F(MessageBoxTest, CancelWithoutTargetContinues) {
  RunWith("4", "-1", MessageAnswer::Cancel);
  EXPECT_EQ(Made(), "through+ok");
}

// Unlike Goto and IfFileExists, an OK target of 0 is not taken: the walk goes on as though no
// target were given.
TEST_F(MessageBoxTest, TargetZeroIsNotTaken) {
  RunWith("0", "7", MessageAnswer::Ok);
  EXPECT_EQ(Made(), "through+ok");
}

// UninstallerEnabled with a prefix makes the closing steps save the install log as
// "Tarn_install.log", which the last check relies on.
TEST_F(SetupThreadTest, FailureStopsTheWalkAndTheClosingStepsStillRun) {
  process.SetupInfoFile.Info.UninstallerEnabled = 1;
  process.SetupInfoFile.Info.UninstallPrefix = "Tarn_";
  UseScript({{0, {}},
             {ciCreateDirectory, {"$INSTDIR\\before"}},
             {ciFailure, {}},
             {ciCreateDirectory, {"$INSTDIR\\after"}}});
  RunPass();
  EXPECT_TRUE(system.FolderExists("C:\\Games\\X\\before"));
  EXPECT_FALSE(system.FolderExists("C:\\Games\\X\\after"));
  EXPECT_TRUE(process.StopRequested);
  EXPECT_TRUE(process.ScriptFailed);
  EXPECT_FALSE(process.RunRequested);
  {
    // The mailbox is shared with the wizard's side, so its fields are read under its lock.
    TLock hold(process.Mailbox.Lock);
    EXPECT_EQ(process.Mailbox.FinishText, u"The installation has failed.");
    EXPECT_TRUE(process.Mailbox.FinishChanged);
  }
  // The log of what was created is saved, so it stays removable.
  EXPECT_TRUE(system.FileExists("C:\\Games\\X\\Tarn_install.log"));
}

// A Goto that does not jump still ends the pass normally; each hook runs exactly once, begin
// before end.
TEST_F(SetupThreadTest, PassHooksPairUp) {
  std::string calls;
  thread.OnPassBegin = [&] { calls += "begin;"; };
  thread.OnPassEnd = [&] { calls += "end;"; };
  UseScript({{0, {}}, {ciGoto, {"x"}}});
  RunPass();
  EXPECT_EQ(calls, "begin;end;");
}

TEST_F(SetupThreadTest, DefaultPassHooksReachNewRunners) {
  std::string calls;
  SetDefaultPassHooks([&] { calls += "begin;"; }, [&] { calls += "end;"; });
  TSetupThread runner(process, &steps);
  // The hooks are cleared before the runner is used, yet both still fire, so a runner keeps the
  // defaults it was given when it was constructed.
  SetDefaultPassHooks(nullptr, nullptr);
  UseScript({{0, {}}, {ciFailure, {}}});
  process.RunRequested = true;
  runner.Run();
  EXPECT_EQ(calls, "begin;end;");
}

TEST_F(SetupThreadTest, ErrorInAPassEndsInTheErrorReport) {
  // A "file" line whose group number is not a number.
  UseScript({{0, {}}, {ciFile, {"data", "many"}}, {ciCreateDirectory, {"$INSTDIR\\after"}}});
  process.CurrentLine = -1;
  process.RunRequested = true;
  try {
    // RunReporting turns the error raised by the bad group number into an EProcessExit carrying
    // ExitErrorReport, and the line after the failing one never runs.
    thread.RunReporting();
    FAIL() << "the process did not end";
  } catch (const EProcessExit& exit) {
    EXPECT_EQ(exit.ExitCode, ExitErrorReport);
  }
  EXPECT_FALSE(system.FolderExists("C:\\Games\\X\\after"));
}

TEST_F(SetupThreadTest, ThreadRunsAPassWhenAskedAndEndsOnStop) {
  UseScript({{0, {}}, {ciCreateDirectory, {"$INSTDIR\\made"}}});
  thread.Start();
  process.CurrentLine = -1;
  process.RunRequested = true;
  // Waits for the thread to clear RunRequested at the end of the pass, giving up after 20 seconds
  // so that a hung thread fails the test instead of blocking it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (process.RunRequested && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(process.RunRequested);
  thread.Join();
  EXPECT_TRUE(system.FolderExists("C:\\Games\\X\\made"));
}

}  // namespace
