// The whole wizard with the real runner thread and run steps: a silent
// installation of a small script from the demo's pages to the exit code.
#include <gtest/gtest.h>

#include "command_list.h"
#include "exit_codes.h"
#include "wizard_fixture.h"
#include "wizard_session.h"

namespace {

class WizardSession : public ::testing::Test, public WizardFixture {
 protected:
  WizardSession() {
    RegisterCommands();
    AddDemo("DemoInstall");
    Process.CommandLine.SilentMode = true;
    Process.CommandLine.CommandLineInstallDir = "C:\\Games\\Tarn";
    Process.SetupInfoFile.Info.InstallDir = "C:\\Games\\Tarn";
    Line(0, {});  // the walk starts after the first line
  }
  void Line(int32_t command, std::initializer_list<std::string> params) {
    TCompLine line;
    line.CommandIndex = command;
    line.LineIndex = static_cast<int32_t>(Process.Script.Lines.size());
    for (const std::string& p : params) line.AddParam(p);
    Process.Script.Lines.push_back(line);
  }
  int RunSilently() {
    LoadLanguages();
    return ExitCodeOf([&] { RunSilentWizard(Process); });
  }
};

TEST_F(WizardSession, SilentInstallRunsTheScriptAndEnds) {
  Line(ciCreateDirectory, {"$INSTDIR\\saves"});
  EXPECT_EQ(RunSilently(), ExitSuccess);
  EXPECT_TRUE(System.FolderExists("C:\\Games\\Tarn\\saves"));
  EXPECT_FALSE(Process.RunRequested);
  EXPECT_TRUE(System.Boxes().empty());
}

TEST_F(WizardSession, FailureEndsWithItsExitCode) {
  Line(ciFailure, {});
  Line(ciCreateDirectory, {"$INSTDIR\\never"});
  EXPECT_EQ(RunSilently(), ExitScriptFailure);
  EXPECT_FALSE(System.FolderExists("C:\\Games\\Tarn\\never"));
}

}  // namespace
