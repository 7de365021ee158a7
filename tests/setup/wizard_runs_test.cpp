// The installation and uninstallation runs over the demo's page sets, with
// the runner played by the test, and the finaliser start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "exit_codes.h"
#include "progress.h"
#include "repaint_limiter.h"
#include "text_encoding.h"
#include "wizard_fixture.h"
#include "wizard_runs.h"

namespace {

class WizardRuns : public ::testing::Test, public WizardFixture {
 protected:
  // The runner: publishes a few steps, then ends the pass.
  void PlayRunner(bool fail) {
    View.OnPump = [this, fail] {
      if (!Process.RunRequested) return;
      EXPECT_EQ(Process.CurrentLine, -1);
      EXPECT_TRUE(Model->Working);
      SetStatusText(Process, u"Extracting a.txt");
      StepProgress(Process, true);
      StepProgress(Process, true);
      if (fail) {
        SetFinishText(Process, u"Setup did not complete.");
        Process.ScriptFailed = true;
      }
      Process.RunRequested = false;
    };
  }
  void AddGroupedFiles(int n) {
    for (int i = 0; i < n; ++i) AddEntry("file" + std::to_string(i), "data", 1);
  }
  int32_t Page() const { return Model->PageControl.CurrentPage; }
  void Write(const std::string& path) { WriteEmpty(*this, path); }
  static void WriteEmpty(WizardFixture& f, const std::string& path) {
    auto file = f.System.OpenFile(path, FileMode::Create);
    ASSERT_TRUE(file);
  }
};

TEST_F(WizardRuns, DemoInstallInteractive) {
  AddDemo("DemoInstall");
  AddGroupedFiles(3);
  TWizardModel& m = Build();
  ASSERT_NE(m.PatchingStatusLabel, nullptr) << "the demo names its status label patching_statuslabel";
  ASSERT_NE(m.PatchingProgressBar, nullptr);
  ASSERT_NE(m.InstallDirEdit, nullptr);
  ASSERT_NE(m.InstallDirTree, nullptr);
  ASSERT_NE(m.SpaceLabel, nullptr);
  ASSERT_NE(m.FinishText, nullptr);
  EXPECT_TRUE(m.Buttons.Language.Visible);
  PlayRunner(false);
  m.NextButtonClick();  // change log
  EXPECT_EQ(m.PageControl.PageList[1]->Controls[1]->RichTextEntry, "changes.rtf");
  m.NextButtonClick();  // install folder
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "C:\\Program Files\\Tarn Demo\\");
  m.NextButtonClick();  // ready
  EXPECT_EQ(m.Buttons.Next.Caption, u"&Install");
  EXPECT_EQ(m.SpaceLabel->Caption.substr(0, 15), u"Space required:");
  m.NextButtonClick();  // installs, then shows the finish page
  EXPECT_EQ(Page(), 5);
  EXPECT_FALSE(m.Working);
  ASSERT_GE(View.StatusCaptions.size(), 2u);
  EXPECT_EQ(View.StatusCaptions[0], u"Status: 0 of 3 files extracted");
  EXPECT_EQ(View.StatusCaptions[1], u"Extracting a.txt");
  EXPECT_EQ(m.PatchingProgressBar->Gauge.Max(), 3);
  EXPECT_EQ(m.PatchingProgressBar->Gauge.Progress(), 2);
  EXPECT_EQ(Process.InstallLog.Folders.front(), "C:\\Program Files\\Tarn Demo\\");
  EXPECT_FALSE(m.Buttons.Next.Visible);
  EXPECT_FALSE(m.Buttons.Back.Visible);
  EXPECT_FALSE(m.Buttons.Language.Visible);
  EXPECT_EQ(m.Buttons.Cancel.Caption, u"&Finish");
  EXPECT_FALSE(m.Closed);  // the finish page waits for its button
  m.CancelButtonClick();
  EXPECT_TRUE(m.Closed);
  EXPECT_EQ(m.ExitCode(), ExitSuccess);
  EXPECT_TRUE(System.Boxes().empty());
}

TEST_F(WizardRuns, FinishTextOfAFailureReachesThePage) {
  AddDemo("DemoInstall");
  AddGroupedFiles(1);
  TWizardModel& m = Build();
  PlayRunner(true);
  for (int i = 0; i < 4; ++i) m.NextButtonClick();
  EXPECT_EQ(m.FinishText->Caption, u"Setup did not complete.");
  m.CancelButtonClick();
  EXPECT_EQ(m.ExitCode(), ExitScriptFailure);
}

TEST_F(WizardRuns, DemoInstallSilent) {
  AddDemo("DemoInstall");
  AddGroupedFiles(2);
  Process.CommandLine.SilentMode = true;
  TWizardModel& m = Build();
  PlayRunner(false);
  EXPECT_EQ(ExitCodeOf([&] { m.RunSilently(); }), ExitSuccess);
  EXPECT_EQ(Page(), 5);
  auto boxes = System.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, u"Completed");
  EXPECT_EQ(boxes[0].Caption, u"Information");
}

TEST_F(WizardRuns, SilentWithInstallFolderShowsNoBoxAndReportsFailure) {
  AddDemo("DemoInstall");
  Process.CommandLine.SilentMode = true;
  Process.CommandLine.CommandLineInstallDir = "C:\\Games\\Tarn";
  TWizardModel& m = Build();
  PlayRunner(true);
  EXPECT_EQ(ExitCodeOf([&] { m.RunSilently(); }), ExitScriptFailure);
  EXPECT_TRUE(System.Boxes().empty());
}

TEST_F(WizardRuns, SilentRunWithoutUninstallerEndsWithItsOwnCode) {
  AddDemo("DemoInstall");
  Process.CommandLine.SilentMode = true;
  Process.CommandLine.CommandLineInstallDir = "C:\\Games\\Tarn";
  TWizardModel& m = Build();
  PlayRunner(false);
  Process.UninstallerFailed = true;  // as the closing steps leave it when the log cannot be saved
  EXPECT_EQ(ExitCodeOf([&] { m.RunSilently(); }), ExitNoUninstaller);
}

// A held file the user gave up on: the runner has saved what was installed;
// the wizard ends with ExitCancelled, without the finish page or "Completed".
TEST_F(WizardRuns, ACancelledRunEndsTheWizardWithItsOwnCode) {
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "with the window");
    WizardFixture f;
    f.AddDemo("DemoInstall");
    f.Process.CommandLine.SilentMode = silent;
    TWizardModel& m = f.Build();
    f.View.OnPump = [&f] {
      if (!f.Process.RunRequested) return;
      f.Process.Cancelled = true;
      f.Process.StopRequested = true;
      f.Process.RunRequested = false;
    };
    if (silent) {
      EXPECT_EQ(ExitCodeOf([&] { m.RunSilently(); }), ExitCancelled);
    } else {
      for (int i = 0; i < 4; ++i) m.NextButtonClick();
      EXPECT_TRUE(m.Closed);
      EXPECT_EQ(f.View.Closes, 1);
      EXPECT_EQ(m.ExitCode(), ExitCancelled);
      EXPECT_EQ(m.PageControl.CurrentPage, 4);  // not moved on to the finish page
    }
    EXPECT_FALSE(m.Working);
    EXPECT_TRUE(f.System.Boxes().empty());
  }
}

// The runner publishes every file; the window shows the mailbox at a steady
// rate and the final count and text once the pass has ended.
TEST_F(WizardRuns, InstallRunRepaintsAtASteadyRate) {
  AddDemo("DemoInstall");
  AddGroupedFiles(500);
  TWizardModel& m = Build();
  int published = 0;
  View.OnPump = [&] {
    if (!Process.RunRequested) return;
    for (int i = 0; i < 5; ++i) {
      ++published;
      SetStatusText(Process, u"Extracting file" + Utf8ToUtf16(std::to_string(published)));
      StepProgress(Process, true);
    }
    System.Sleep(10);  // the work takes 10 ms between two looks at the window
    if (published == 500) Process.RunRequested = false;
  };
  for (int i = 0; i < 4; ++i) m.NextButtonClick();
  EXPECT_EQ(Page(), 5);
  EXPECT_GE(View.GaugePositions.size(), 10u);
  EXPECT_LE(View.GaugePositions.size(), 40u);  // 1 s of work: about 25 frames
  EXPECT_EQ(View.GaugePositions.back(), 500);
  EXPECT_EQ(View.StatusCaptions.back(), u"Extracting file500");
}

TEST_F(WizardRuns, NoGroupedFilesKeepsTheGaugeMaximum) {
  AddDemo("DemoInstall");
  TWizardModel& m = Build();
  PlayRunner(false);
  for (int i = 0; i < 4; ++i) m.NextButtonClick();
  EXPECT_EQ(View.StatusCaptions.at(0), u"Status: 0 of 0 files extracted");
  EXPECT_EQ(m.PatchingProgressBar->Gauge.Max(), 100);
}

TEST_F(WizardRuns, LanguageSelectionPageSetsTheVariable) {
  AddEntry("LANGUAGE-English", EnglishFile());
  AddEntry("Pages.txt", Lines({"[pages]", "w.txt", "lang.txt", "run.txt", "[pagetypes]", "welcome",
                               "languageselection", "patching"}));
  AddEntry("w.txt", Lines({"[A]", "type=tlabel"}));
  AddEntry("lang.txt", Lines({"[En]", "type=tradio", "caption=English", "checked=true", "[Fr]", "type=tradio",
                              "caption=Fran\xE7" "ais"}));
  AddEntry("run.txt", Lines({"[B]", "type=tlabel"}));
  TWizardModel& m = Build();
  PlayRunner(false);
  m.NextButtonClick();
  m.RadioClicked(*m.PageControl.PageList[1]->Controls[1]);
  m.NextButtonClick();
  EXPECT_EQ(Process.LanguageSelection, "Fran\xC3\xA7" "ais");  // the layout's code page text, as UTF-8
}

class UninstallRun : public WizardRuns {
 protected:
  // Two files, one folder, two registry values, the registration and the
  // log, as an installation leaves them.
  static void Install(WizardFixture& f) {
    f.Process.SetupInfoFile.Info.IsUninstaller = 1;
    f.Process.SetupInfoFile.Info.InstallDir = "C:\\Games\\Tarn";
    ASSERT_TRUE(f.System.CreateFolder("C:\\Games"));
    ASSERT_TRUE(f.System.CreateFolder("C:\\Games\\Tarn"));
    WriteEmpty(f, "C:\\Games\\Tarn\\a.exe");
    WriteEmpty(f, "C:\\Games\\Tarn\\b.txt");
    WriteEmpty(f, "C:\\Games\\Tarn\\TarnDemo_install.log");
    f.Process.InstallLog.Files = {"$INSTDIR\\a.exe", "$INSTDIR\\b.txt"};
    f.Process.InstallLog.Folders = {"C:\\Games\\Tarn"};
    f.Process.InstallLog.RegistryValues = {"\"HKLM\" \"SOFTWARE\\Tarn\\Demo\" \"InstallPath\" \"$INSTDIR\"",
                                         "\"HKCU\" \"Software\\Tarn\" \"\" \"x\""};
    f.System.RegWriteString(RegRoot::LocalMachine, "SOFTWARE\\Tarn\\Demo", "InstallPath", "C:\\Games\\Tarn");
    f.System.RegWriteString(RegRoot::LocalMachine, "SOFTWARE\\Tarn\\Demo", "Other", "kept");
    f.System.RegWriteString(RegRoot::CurrentUser, "Software\\Tarn", "", "x");
    const std::string reg = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarn Demo";
    f.System.RegWriteString(RegRoot::LocalMachine, reg, "DisplayName", "Tarn Demo");
    f.System.RegWriteString(RegRoot::LocalMachine, reg, "UninstallString", "\"C:\\Games\\Tarn\\u.exe\"");
    f.AddDemo("DemoUninstall");
    f.AddEntry("FINALISE.EXE", "MZfinaliser");
  }
  void Installed() { Install(*this); }
};

TEST_F(UninstallRun, RemovesWhatTheLogListsAndCountsItems) {
  Installed();
  TWizardModel& m = Build();
  ASSERT_NE(m.PatchingStatusLabel, nullptr);
  m.NextButtonClick();
  EXPECT_EQ(Page(), 2);  // moved on to the finish page by itself
  EXPECT_FALSE(m.Working);
  const std::vector<std::u16string> expected = {
      u"Status: 0 of 5 items remaining",
      u"Updating : file 1 of 2",
      u"Updating : file 2 of 2",
      u"Updating folder: file 1 of 1",
      u"Updating registry value: file 1 of 2",
      u"Updating registry value: file 2 of 2"};
  // The removal runs beside the window, which shows the latest of its
  // texts at a steady rate: what is shown comes in this order, starting with
  // the count and ending with the last item.
  ASSERT_GE(View.StatusCaptions.size(), 2u);
  EXPECT_EQ(View.StatusCaptions.front(), expected.front());
  EXPECT_EQ(View.StatusCaptions.back(), expected.back());
  auto at = expected.begin();
  for (const std::u16string& caption : View.StatusCaptions) {
    at = std::find(at, expected.end(), caption);
    ASSERT_NE(at, expected.end()) << "unexpected or out of order: " << Utf16ToUtf8(caption);
  }
  ASSERT_GE(View.GaugePositions.size(), 2u);
  EXPECT_EQ(View.GaugePositions.front(), 0);
  EXPECT_EQ(View.GaugePositions.back(), 5);
  EXPECT_TRUE(std::is_sorted(View.GaugePositions.begin(), View.GaugePositions.end()));
  EXPECT_FALSE(System.FileExists("C:\\Games\\Tarn\\a.exe"));
  EXPECT_FALSE(System.FileExists("C:\\Games\\Tarn\\b.txt"));
  EXPECT_FALSE(System.FileExists("C:\\Games\\Tarn\\TarnDemo_install.log"));
  EXPECT_TRUE(System.FolderExists("C:\\Games\\Tarn"));  // still held the log while folders went
  EXPECT_FALSE(System.RegValue(RegRoot::LocalMachine, "SOFTWARE\\Tarn\\Demo", "InstallPath"));
  EXPECT_TRUE(System.RegValue(RegRoot::LocalMachine, "SOFTWARE\\Tarn\\Demo", "Other"));
  EXPECT_FALSE(System.RegValue(RegRoot::CurrentUser, "Software\\Tarn", ""));
  EXPECT_FALSE(System.RegKeyExists(RegRoot::LocalMachine,
                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarn Demo"));
}

// The removal works beside the window, which paints at a steady rate: a
// long run is shown in a few frames, always ending with the last count.
TEST_F(UninstallRun, RepaintsAtASteadyRateWithTheLastCount) {
  Installed();
  for (int i = 0; i < 400; ++i) {
    const std::string name = "C:\\Games\\Tarn\\f" + std::to_string(i) + ".dat";
    Write(name);
    Process.InstallLog.Files.push_back(name);
  }
  System.AdvanceClockOnRead(1);
  TWizardModel& m = Build();
  m.NextButtonClick();
  std::vector<std::u16string> files;
  for (const std::u16string& caption : View.StatusCaptions)
    if (caption.find(u"Updating : file") == 0) files.push_back(caption);
  EXPECT_LE(files.size(), 14u);  // a few frames, not one paint per item
  EXPECT_EQ(View.StatusCaptions.back(), u"Updating registry value: file 2 of 2");
  EXPECT_EQ(View.GaugePositions.back(), 405);
  EXPECT_LE(View.GaugePositions.size(), 16u);
  EXPECT_GE(View.Pumps, 1);
  EXPECT_FALSE(System.FileExists("C:\\Games\\Tarn\\f399.dat"));
}

TEST_F(UninstallRun, SilentUninstallStartsTheFinaliser) {
  Installed();
  Process.CommandLine.SilentMode = true;
  Process.CommandLine.CommandLineInstallDir = "C:\\Games\\Tarn";
  TWizardModel& m = Build();
  EXPECT_EQ(ExitCodeOf([&] { m.RunSilently(); }), ExitSuccess);
  auto calls = System.ShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  // In a folder of its own, made by this run under a fresh name.
  const std::string& started = calls[0].File;
  EXPECT_EQ(started.rfind("C:\\Temp\\TarnFinalise-", 0), 0u) << started;
  EXPECT_EQ(started.size(), std::string("C:\\Temp\\TarnFinalise-12345678\\FINALISE.exe").size()) << started;
  EXPECT_EQ(calls[0].Parameters, "\"C:\\Setup\\setup.exe\"");
  EXPECT_FALSE(calls[0].Wait);
  auto f = System.OpenFile(started, FileMode::ReadShared);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Size(), 11);
  EXPECT_TRUE(System.Boxes().empty());
}

TEST_F(UninstallRun, AFileThatCannotBeDeletedEndsWithItsOwnCode) {
  Installed();
  System.HoldFile("C:\\Games\\Tarn\\a.exe", -1);  // in use for good; Cancel (unattended) leaves it
  Process.CommandLine.SilentMode = true;
  Process.CommandLine.CommandLineInstallDir = "C:\\Games\\Tarn";
  TWizardModel& m = Build();
  EXPECT_EQ(ExitCodeOf([&] { m.RunSilently(); }), ExitFilesLeft);
  EXPECT_TRUE(System.FileExists("C:\\Games\\Tarn\\a.exe"));
  EXPECT_FALSE(System.FileExists("C:\\Games\\Tarn\\b.txt"));  // the rest is removed as before
  EXPECT_EQ(Process.FilesLeft, 1);
}

// A damaged or crafted log: each entry that names something an uninstall may
// not remove is left in place and the run ends with the code of files left;
// the installation's own items are still removed.
TEST_F(UninstallRun, CraftedEntriesAreRefusedAndLeftInPlace) {
  struct TCase {
    const char* Name;
    const char* File;        // logged file (path variables allowed), or nullptr
    const char* Folder;      // logged folder, or nullptr
    const char* Registry;    // logged registry entry, or nullptr
    const char* Victim;      // what must still be there afterwards
    bool ThroughLink = false;  // needs the link (the host may have none)
  };
  const TCase cases[] = {
      {"absolute outside", "C:\\Windows\\victim.ini", nullptr, nullptr, "C:\\Windows\\victim.ini"},
      {"up and out", "$INSTDIR\\..\\..\\Windows\\victim.ini", nullptr, nullptr, "C:\\Windows\\victim.ini"},
      {"network path", "\\\\server\\share\\victim.ini", nullptr, nullptr, "C:\\Windows\\victim.ini"},
      {"device path", "\\\\?\\C:\\Windows\\victim.ini", nullptr, nullptr, "C:\\Windows\\victim.ini"},
      {"link inside the install folder", "$INSTDIR\\linked\\victim.ini", nullptr, nullptr,
       "C:\\Windows\\victim.ini", true},
      {"empty folder elsewhere", nullptr, "C:\\Windows\\Empty", nullptr, "C:\\Windows\\Empty"},
      {"folder through the link", nullptr, "C:\\Games\\Tarn\\linked\\Empty", nullptr, "C:\\Windows\\Empty",
       true},
      {"run key", nullptr, nullptr, "\"HKLM\" \"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\" \"Evil\" \"\"",
       nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WizardFixture f;
    Install(f);
    THostSystem& system = f.System;
    ASSERT_TRUE(system.CreateFolder("C:\\Windows") || system.FolderExists("C:\\Windows"));
    WriteEmpty(f, "C:\\Windows\\victim.ini");
    ASSERT_TRUE(system.CreateFolder("C:\\Windows\\Empty"));
    std::error_code error;
    std::filesystem::create_directory_symlink(system.HostPath("C:\\Windows"),
                                              system.HostPath("C:\\Games\\Tarn\\linked"), error);
    // Under Wine the host cannot make links (the Win32 layer's own test
    // covers them there, tests/win32/linked_folder_test.sh).
    if (c.ThroughLink && error) continue;
    const std::string runKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    system.RegWriteString(RegRoot::LocalMachine, runKey, "Evil", "x");
    TUninstallList& log = f.Process.InstallLog;
    if (c.File) log.Files.push_back(c.File);
    if (c.Folder) log.Folders.push_back(c.Folder);
    if (c.Registry) log.RegistryValues.push_back(c.Registry);
    f.Process.CommandLine.SilentMode = true;
    TWizardModel& m = f.Build();
    EXPECT_EQ(ExitCodeOf([&] { m.RunSilently(); }), ExitFilesLeft);
    EXPECT_EQ(f.Process.FilesLeft, 1);
    if (c.Victim) {
      EXPECT_TRUE(system.FileExists(c.Victim) || system.FolderExists(c.Victim));
    }
    std::string value;
    EXPECT_EQ(system.RegReadString(RegRoot::LocalMachine, runKey, "Evil", value), RegReadResult::Ok);
    // The installation's own items are removed as before.
    EXPECT_FALSE(system.FileExists("C:\\Games\\Tarn\\a.exe"));
    EXPECT_FALSE(system.FileExists("C:\\Games\\Tarn\\b.txt"));
    EXPECT_EQ(system.RegReadString(RegRoot::LocalMachine, "SOFTWARE\\Tarn\\Demo", "InstallPath", value),
              RegReadResult::NoValue);
  }
}

TEST_F(UninstallRun, ReadOnlyAndBrieflyHeldFilesAreRemoved) {
  Installed();
  ASSERT_TRUE(System.SetReadOnly("C:\\Games\\Tarn\\a.exe"));
  System.HoldFile("C:\\Games\\Tarn\\b.txt", 3);  // a scanner looks at it
  Process.CommandLine.SilentMode = true;
  Process.CommandLine.CommandLineInstallDir = "C:\\Games\\Tarn";
  TWizardModel& m = Build();
  EXPECT_EQ(ExitCodeOf([&] { m.RunSilently(); }), ExitSuccess);
  EXPECT_FALSE(System.FileExists("C:\\Games\\Tarn\\a.exe"));
  EXPECT_FALSE(System.FileExists("C:\\Games\\Tarn\\b.txt"));
  EXPECT_TRUE(System.Boxes().empty());
  EXPECT_GT(View.Pumps, 0);  // the window kept answering while it waited
}

TEST_F(UninstallRun, AFileHeldForGoodIsAskedAboutAndRetried) {
  Installed();
  System.HoldFile("C:\\Games\\Tarn\\a.exe", -1);
  System.OnMessageBox = [this](const TMessageRecord& box) {
    EXPECT_EQ(box.Buttons, MessageButtons::RetryCancel);
    EXPECT_NE(box.Text.find(u"\"C:\\Games\\Tarn\\a.exe\""), std::u16string::npos);
    System.Release("C:\\Games\\Tarn\\a.exe");
    return MessageAnswer::Retry;
  };
  TWizardModel& m = Build();
  m.NextButtonClick();
  EXPECT_FALSE(System.FileExists("C:\\Games\\Tarn\\a.exe"));
  EXPECT_EQ(System.Boxes().size(), 1u);
  EXPECT_EQ(Process.FilesLeft, 0);
}

TEST_F(UninstallRun, InteractiveFinishStartsTheFinaliserOnce) {
  Installed();
  TWizardModel& m = Build();
  m.NextButtonClick();
  m.CancelButtonClick();
  EXPECT_TRUE(m.Closed);
  EXPECT_EQ(m.ExitCode(), ExitSuccess);
  EXPECT_EQ(System.ShellCalls().size(), 1u);
}

TEST_F(UninstallRun, FolderWithUnloggedFilesStays) {
  Installed();
  Process.InstallLog.Folders = {"C:\\Games\\Tarn", "C:\\Games\\Tarn\\saves"};
  ASSERT_TRUE(System.CreateFolder("C:\\Games\\Tarn\\saves"));
  Write("C:\\Games\\Tarn\\saves\\mine.sav");
  Build().NextButtonClick();
  EXPECT_TRUE(System.FileExists("C:\\Games\\Tarn\\saves\\mine.sav"));
  EXPECT_TRUE(System.FolderExists("C:\\Games\\Tarn"));
}

// Folders are logged as they are made, parents first; they go from the last
// logged to the first, so nested folders that the files left empty all go.
TEST_F(UninstallRun, NestedFoldersGoInnermostFirst) {
  Installed();
  const std::vector<std::string> nested = {"C:\\Games\\Tarn\\data", "C:\\Games\\Tarn\\data\\maps",
                                           "C:\\Games\\Tarn\\data\\maps\\desert"};
  for (const std::string& folder : nested) {
    ASSERT_TRUE(System.CreateFolder(folder));
    Process.InstallLog.Folders.push_back(folder);
  }
  Write("C:\\Games\\Tarn\\data\\maps\\desert\\dune.map");
  Process.InstallLog.Files.push_back("$INSTDIR\\data\\maps\\desert\\dune.map");
  Build().NextButtonClick();
  // Removed innermost first, the folders go; the other way round each would
  // still hold the one below it.
  for (const std::string& folder : nested) EXPECT_FALSE(System.FolderExists(folder)) << folder;
}

TEST_F(UninstallRun, FinaliserMissingOrUnwritableStartsNothing) {
  WizardFixture other;
  RunFinaliser(other.Process);  // no package at all
  EXPECT_TRUE(other.System.ShellCalls().empty());
  other.AddEntry("FINALISE.EXE", "MZ");
  other.LoadLanguages();
  other.System.FailAt(FaultKind::FileWrite, 1, true);
  RunFinaliser(other.Process);
  EXPECT_TRUE(other.System.ShellCalls().empty());
  other.System.Disarm();
  RunFinaliser(other.Process);
  EXPECT_EQ(other.System.ShellCalls().size(), 1u);
}

// A finaliser left in the temporary folder by someone else (the fixed name
// of before) is neither started nor replaced, and two runs never share a
// folder.
TEST_F(UninstallRun, APlantedFinaliserIsNeverStarted) {
  WizardFixture other;
  other.AddEntry("FINALISE.EXE", "MZ ours");
  other.LoadLanguages();
  ASSERT_TRUE(other.System.CreateFolder("C:\\Temp") || other.System.FolderExists("C:\\Temp"));
  {
    auto planted = other.System.OpenFile("C:\\Temp\\FINALISE.exe", FileMode::Create);
    ASSERT_TRUE(planted);
    ASSERT_TRUE(planted->WriteExact("MZ planted", 10));
  }
  RunFinaliser(other.Process);
  RunFinaliser(other.Process);
  const auto calls = other.System.ShellCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].File, "C:\\Temp\\FINALISE.exe");
  EXPECT_NE(calls[0].File, calls[1].File);
  auto planted = other.System.OpenFile("C:\\Temp\\FINALISE.exe", FileMode::ReadShared);
  ASSERT_TRUE(planted);
  EXPECT_EQ(planted->Size(), 10);
}

TEST_F(UninstallRun, SilentUninstallWithoutFinishPageStops) {
  Installed();
  Process.CommandLine.SilentMode = true;
  TWizardModel& m = Build();
  // Drop the finish page: the run page becomes the last one.
  m.PageControl.PageList.resize(2);
  m.NextButtonClick();
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(ExitCodeOf([&] { m.NextButtonClick(); }), ExitNoProgress);
}

TEST(RunHelpers, ShouldRefreshFromTheFirstPercent) {
  EXPECT_TRUE(ShouldRefresh(1, 100));
  EXPECT_TRUE(ShouldRefresh(1, 1));
  EXPECT_FALSE(ShouldRefresh(1, 250));
  EXPECT_FALSE(ShouldRefresh(2, 250));
  EXPECT_TRUE(ShouldRefresh(3, 250));
  EXPECT_FALSE(ShouldRefresh(1, 0));
}

}  // namespace
