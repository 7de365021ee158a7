// The wizard's page state machine without a window: named controls, the
// install-folder page, the disk-space check, the language menu, closing.
#include <gtest/gtest.h>

#include <thread>

#include "exit_codes.h"
#include "language_tables.h"
#include "threading.h"
#include "wizard_fixture.h"
#include "work_queue.h"

namespace {

// Each test gets a fresh fixture (temp folder, host, process), and it can change Process before
// calling Build.
class WizardModel : public ::testing::Test, public WizardFixture {
 protected:
  // welcome, installdir, patch, patching, finish.
  void AddInstallPages() {
    // String 7 holds the space figures and string 40 reads "Hello". The pagetypes list the five
    // layouts in order, so Page() indices are welcome 0, installdir 1, patch 2, patching 3 and
    // finish 4.
    AddEntry("LANGUAGE-English", EnglishFile());
    AddEntry("Pages.txt", Lines({"[pages]", "w.txt", "dir.txt", "ready.txt", "run.txt", "end.txt", "[pagetypes]",
                                 "welcome", "installdir", "patch", "patching", "finish"}));
    AddEntry("w.txt", Lines({"[Hello]", "type=tlabel", "caption=<LANG40>"}));
    AddEntry("dir.txt", Lines({"[InstallDir_Edit]", "type=tedit", "[installdir_shelltreeview]",
                               "type=tshelltreeview"}));
    // SetPagesUp binds this section name to SpaceLabel, as SetPagesUpFindsTheNamedControls checks.
    AddEntry("ready.txt", Lines({"[SpaceAvalible]", "type=tlabel", "caption=<LANG7>"}));
    // The two names differ in case, and the model binds both.
    AddEntry("run.txt", Lines({"[Patching_StatusLabel]", "type=tlabel", "[PATCHING_PROGRESSBAR]",
                               "type=tprogressbar"}));
    AddEntry("end.txt", Lines({"[FinishText]", "type=tlabel"}));
  }
  void Next(int times = 1) {
    // Each step runs the model's Next handler once; on the last page the index stays where it is.
    for (int i = 0; i < times; ++i) Model->NextButtonClick();
  }
  int32_t Page() const { return Model->PageControl.CurrentPage; }
};

TEST_F(WizardModel, SetPagesUpFindsTheNamedControls) {
  AddInstallPages();
  TWizardModel& m = Build();
  ASSERT_NE(m.InstallDirEdit, nullptr);
  ASSERT_NE(m.InstallDirTree, nullptr);
  ASSERT_NE(m.SpaceLabel, nullptr);
  ASSERT_NE(m.PatchingStatusLabel, nullptr);
  ASSERT_NE(m.PatchingProgressBar, nullptr);
  ASSERT_NE(m.FinishText, nullptr);
  EXPECT_EQ(m.PatchingProgressBar->Kind, TControlKind::ProgressBar);
  EXPECT_TRUE(Process.HasStatusLabel);
  EXPECT_TRUE(Process.HasProgressBar);
  EXPECT_TRUE(Process.HasFinishText);
  EXPECT_EQ(m.Title, u"Tarn Demo 1.0");
  // The title comes from SetupName; the window caption is the same text with a leading space.
  EXPECT_EQ(m.Caption, u" Tarn Demo 1.0");
  EXPECT_EQ(m.Buttons.Back.Caption, u"< Back");
  EXPECT_EQ(m.Buttons.Cancel.Caption, u"Cancel");
  // The install folder is expanded and shown; the tree shows where it goes.
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "C:\\Program Files\\Tarn Demo");
  EXPECT_EQ(m.InstallDirEdit->Text, u"C:\\Program Files\\Tarn Demo");
  EXPECT_EQ(m.InstallDirTree->TreeFolder, "C:\\Program Files\\");
  EXPECT_FALSE(m.InstallDirTree->Visible);
}

TEST_F(WizardModel, PagesWithoutNamedControlsLeaveThemEmpty) {
  AddEntry("Pages.txt", Lines({"[pages]", "w.txt"}));
  // Controls named after the model's fields bind nothing: binding goes by the layout names, and
  // the Has flags follow the bound pointers.
  AddEntry("w.txt", Lines({"[PatchingStatusLabel]", "type=tlabel", "[SpaceLabel]", "type=tlabel"}));
  TWizardModel& m = Build();
  EXPECT_EQ(m.PatchingStatusLabel, nullptr);
  EXPECT_EQ(m.SpaceLabel, nullptr);
  EXPECT_FALSE(Process.HasStatusLabel);
  EXPECT_FALSE(Process.HasFinishText);
}

TEST_F(WizardModel, UninstallerTitle) {
  AddInstallPages();
  Process.SetupInfoFile.Info.IsUninstaller = 1;
  AddEntry("LANGUAGE-Deutsch", GermanFile());
  // English is still language 0, so the title is SetupShortName plus English string 26: "Tarn
  // Demo" + " Uninstall".
  EXPECT_EQ(Build().Title, u"Tarn Demo Uninstall");
}

TEST_F(WizardModel, InstallDirPageChecksTheDrive) {
  AddInstallPages();
  // A CD-ROM and a RAM disk are refused; the remote drive N: is usable and reports 5000 bytes
  // free.
  System.AddDrive('D', DriveType::CDRom);
  System.AddDrive('R', DriveType::RamDisk);
  System.AddDrive('N', DriveType::Remote, 5000);
  TWizardModel& m = Build();
  Next();
  ASSERT_EQ(Page(), 1);
  EXPECT_TRUE(m.InstallDirShown);
  EXPECT_TRUE(m.Buttons.Next.Enabled);
  // Opening the page adds a trailing backslash to the install folder and measures drive C:.
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "C:\\Program Files\\Tarn Demo\\");
  EXPECT_EQ(Process.FreeBytes, 100ll << 30);
  EXPECT_EQ(Process.SpaceAvailableText, "100.00 GB");
  const struct {
    std::u16string Typed;
    bool NextEnabled;
  } cases[] = {{u"Q:\\Games", false}, {u"D:\\Games", false}, {u"R:\\Games", false},
               {u"N:\\Games", true},  {u"", false},          {u"game", false},
               {u"C:game", false},     {u"\\Games", false},     {u"C:\\Games", true}};
  for (const auto& c : cases) {
    m.InstallDirEditTyped(c.Typed);
    EXPECT_EQ(m.Buttons.Next.Enabled, c.NextEnabled);
  }
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "C:\\Games\\");
  m.InstallDirEditTyped(u"N:\\Games");
  EXPECT_EQ(Process.FreeBytes, 5000);
  // 5000 / 1024 = 4.88..., shown as "4.88 KB".
  EXPECT_EQ(Process.SpaceAvailableText, "4.88 KB");
}

// With a worker, the install-folder page's drive checks leave the main
// thread: the answers come back later and only the newest counts.
class WizardDriveQueries : public WizardModel {
 protected:
  // AnswerDrivesLater makes the view keep each query and report it as taken, so no answer arrives
  // until the test calls Answer.
  void SetUp() override {
    AddInstallPages();
    System.AddDrive('D', DriveType::CDRom);
    System.AddDrive('N', DriveType::Remote, 5000);
    View.AnswerDrivesLater = true;
  }
  // Answers the query at index as the worker would.
  void Answer(size_t index) {
    ASSERT_LT(index, View.DriveQueries.size());
    // The test thread measures the query and hands the answer back, so a test can deliver answers
    // in any order.
    Model->DriveMeasured(MeasureDrive(System, View.DriveQueries[index]));
  }
  // With no queries, size() - 1 wraps around and the ASSERT_LT in Answer fails instead of indexing
  // out of range.
  void AnswerLast() { Answer(View.DriveQueries.size() - 1); }
  std::u16string SpaceText() { return Model->SpaceLabel->Caption; }
};

// The worker's thread asks the drives; the window's thread never does while
// the user types, and each answer is applied there.
TEST_F(WizardDriveQueries, KeystrokesAskNoDriveOnTheWindowsThread) {
  // This view measures on a TWorkQueue thread and collects the answers under Lock, because the
  // worker writes them while the test thread takes them.
  struct TWorkerView : TRecordingView {
    TSystem* System = nullptr;
    TMutex Lock;
    std::vector<TDriveAnswer> Answers;
    TWorkQueue Worker;  // last: it ends before what its jobs touch
    bool MeasureDriveLater(const TDriveQuery& query) override {
      Worker.Post([this, query] {
        TDriveAnswer answer = MeasureDrive(*System, query);
        TLock hold(Lock);
        Answers.push_back(answer);
      }, 1);
      return true;
    }
    std::vector<TDriveAnswer> Take() {
      TLock hold(Lock);
      return std::move(Answers);
    }
  } view;
  view.System = &System;
  TWizardModel& m = Build();
  // The worker view is swapped in after Build; SetView(&View) at the end restores the fixture's
  // view before this local one is destroyed.
  m.SetView(&view);
  const std::thread::id here = std::this_thread::get_id();
  // Drive calls made on the test thread are counted before entering the page, and they must not
  // grow through the keystrokes or through applying the answers.
  const long before = System.DriveCallsOn(here);
  Next();
  for (const char16_t* typed : {u"N", u"N:", u"N:\\", u"N:\\G", u"N:\\Games"}) m.InstallDirEditTyped(typed);
  EXPECT_EQ(System.DriveCallsOn(here), before);
  EXPECT_TRUE(m.DriveAnswerPending());
  ASSERT_TRUE(view.Worker.WaitIdle(10000));
  // Answers are applied on the test thread in arrival order; only the one for the folder shown
  // counts, so the end state is N:\Games.
  for (const TDriveAnswer& answer : view.Take()) m.DriveMeasured(answer);
  EXPECT_EQ(System.DriveCallsOn(here), before);
  EXPECT_FALSE(m.DriveAnswerPending());
  EXPECT_TRUE(m.Buttons.Next.Enabled);
  EXPECT_EQ(Process.FreeBytes, 5000);
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "N:\\Games\\");
  m.SetView(&View);
}

// Next while an answer waits, and after it, as the checks at once give it:
// unusable drives disable it, a drive already answered keeps its state
// while a folder on it is typed, another drive waits for its answer.
TEST_F(WizardDriveQueries, NextFollowsTheAnswerForTheFolderShown) {
  TWizardModel& m = Build();
  Next();
  ASSERT_FALSE(View.DriveQueries.empty());
  // The page-entry query for C: is still open, so Next starts disabled.
  EXPECT_FALSE(m.Buttons.Next.Enabled);  // nothing known of C: yet
  AnswerLast();
  EXPECT_TRUE(m.Buttons.Next.Enabled);
  const struct {
    std::u16string Typed;
    bool Asked, NextWhileWaiting, NextAfter;
  } cases[] = {{u"C:\\Games", true, true, true},        {u"Q:\\Games", true, false, false},
               {u"Q:\\Other", true, false, false},      {u"D:\\Games", true, false, false},
               {u"R:\\Games", true, false, false},      {u"N:\\Games", true, false, true},
               {u"N:\\Games\\Sub", true, true, true},   {u"game", false, false, false},
               {u"C:game", false, false, false},        {u"\\Games", false, false, false},
               {u"", false, false, false},              {u"C:\\Games", true, false, true}};
  for (const auto& c : cases) {
    // Failures are labelled with the typed text.
    SCOPED_TRACE(Utf16ToUtf8(c.Typed));
    const size_t asked = View.DriveQueries.size();
    m.InstallDirEditTyped(c.Typed);
    // Exactly one query is posted per asked case, and none otherwise.
    ASSERT_EQ(View.DriveQueries.size(), asked + (c.Asked ? 1 : 0));
    EXPECT_EQ(m.Buttons.Next.Enabled, c.NextWhileWaiting);
    EXPECT_EQ(m.DriveAnswerPending(), c.Asked);
    if (c.Asked) AnswerLast();
    EXPECT_EQ(m.Buttons.Next.Enabled, c.NextAfter);
    EXPECT_FALSE(m.DriveAnswerPending());
  }
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "C:\\Games\\");
}

TEST_F(WizardDriveQueries, TheAnswerRefreshesTheSpaceTextsAndTheTree) {
  // The folder exists, so the tree has a real folder to select once N: is answered.
  ASSERT_TRUE(System.CreateFolder("N:\\Games"));
  TWizardModel& m = Build();
  Next();
  AnswerLast();
  View.TreeSelections.clear();
  m.InstallDirEditTyped(u"N:\\Games\\Tarn");
  // While the query waits, the free bytes, the install folder and the tree all keep the C: values.
  EXPECT_EQ(Process.FreeBytes, 100ll << 30);
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "C:\\Program Files\\Tarn Demo\\");
  EXPECT_TRUE(View.TreeSelections.empty());
  AnswerLast();
  EXPECT_EQ(Process.FreeBytes, 5000);
  EXPECT_EQ(Process.SpaceAvailableText, "4.88 KB");
  // From string 7: SpaceRequiredText is unset, so nothing follows "Required: ". <BR> becomes "\r"
  // and the available figure is N:'s 4.88 KB.
  EXPECT_EQ(SpaceText(), u"Required: \rAvailable: 4.88 KB");
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "N:\\Games\\Tarn\\");
  ASSERT_EQ(View.TreeSelections.size(), 1u);
  // The tree selects the deepest existing folder, N:\Games\, and gets the full typed path, without
  // a trailing backslash, to expand.
  EXPECT_EQ(View.TreeSelections[0], "N:\\Games\\");
  EXPECT_EQ(m.InstallDirTree->TreeExpandPath, "N:\\Games\\Tarn");
}

// An answer that comes after the folder changed again is dropped, whether
// it comes before or after the newer one.
TEST_F(WizardDriveQueries, ALateAnswerForAnOlderFolderIsDropped) {
  TWizardModel& m = Build();
  Next();
  AnswerLast();
  // n is the N: query and d the D: query, posted by the next two keystrokes.
  const size_t n = View.DriveQueries.size(), d = n + 1;
  m.InstallDirEditTyped(u"N:\\Games");
  m.InstallDirEditTyped(u"D:\\Games");
  ASSERT_EQ(View.DriveQueries.size(), n + 2);
  // An answer for N: while D: is shown is dropped: the query stays pending and nothing is applied.
  Answer(n);  // N: answered while D: is shown
  EXPECT_TRUE(m.DriveAnswerPending());
  EXPECT_FALSE(m.Buttons.Next.Enabled);
  EXPECT_EQ(Process.FreeBytes, 100ll << 30);
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "C:\\Program Files\\Tarn Demo\\");
  m.InstallDirEditTyped(u"C:\\Games");
  AnswerLast();
  EXPECT_TRUE(m.Buttons.Next.Enabled);
  // Stale answers are ignored in either order, after the newer C: answer was applied.
  Answer(d);  // D: after C: was answered
  Answer(n);
  EXPECT_TRUE(m.Buttons.Next.Enabled);
  EXPECT_FALSE(m.DriveAnswerPending());
  EXPECT_EQ(Process.FreeBytes, 100ll << 30);
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "C:\\Games\\");
  // Left for another page: the answer does not touch that page's Next.
  m.InstallDirEditTyped(u"Q:\\Games");
  m.BackButtonClick();
  AnswerLast();
  EXPECT_TRUE(m.Buttons.Next.Enabled);
  EXPECT_FALSE(m.DriveAnswerPending());
}

// Next pressed before the answer came measures at once: the ready page's
// space check sees the folder shown, and the late answer changes nothing.
TEST_F(WizardDriveQueries, NextBeforeTheAnswerMeasuresAtOnce) {
  // Ten thousand bytes are required, against N:'s 5000.
  Process.RequiredBytes = 10000;
  TWizardModel& m = Build();
  Next();
  AnswerLast();
  m.InstallDirEditTyped(u"N:\\Games");
  AnswerLast();
  // Same drive as the last answer, so Next stays enabled while this query waits.
  m.InstallDirEditTyped(u"N:\\Games\\Tarn");
  ASSERT_TRUE(m.Buttons.Next.Enabled);
  const size_t asked = View.DriveQueries.size();
  // Next measures the shown folder itself and posts no new query, so the patch page compares 5000
  // free with 10000 required.
  Next();
  ASSERT_EQ(Page(), 2);
  EXPECT_EQ(View.DriveQueries.size(), asked);
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "N:\\Games\\Tarn\\");
  EXPECT_EQ(Process.FreeBytes, 5000);
  EXPECT_FALSE(m.Buttons.Next.Enabled);  // 5000 free, 10000 required
  // The answer for the open query arrives after the page changed and alters nothing.
  AnswerLast();
  EXPECT_FALSE(m.Buttons.Next.Enabled);
  EXPECT_EQ(Page(), 2);
}

// A drive the tree offers is asked about before its folder fills the edit
// box; a drive already answered decides at once.
TEST_F(WizardDriveQueries, TreeChoicesOnAnotherDriveWaitForTheirAnswer) {
  TWizardModel& m = Build();
  Next();
  AnswerLast();
  // C: is already answered, so the edit box fills at once and posts its own check.
  m.ShellTreeViewChange("C:\\Games");  // C: is known
  EXPECT_EQ(m.InstallDirEdit->Text, u"C:\\Games");
  AnswerLast();
  // For an unanswered drive the tree posts a FromTree query; the edit box waits for that answer,
  // then fills and posts its own check.
  m.ShellTreeViewChange("N:\\Games");
  EXPECT_EQ(m.InstallDirEdit->Text, u"C:\\Games");
  ASSERT_TRUE(View.DriveQueries.back().FromTree);
  AnswerLast();
  EXPECT_EQ(m.InstallDirEdit->Text, u"N:\\Games");
  EXPECT_FALSE(View.DriveQueries.back().FromTree);  // the edit box's own check
  EXPECT_TRUE(m.Buttons.Next.Enabled);
  AnswerLast();
  // Once D: is answered as a CD-ROM, tree choices on it are refused from that answer, with no new
  // query.
  m.ShellTreeViewChange("D:\\");
  AnswerLast();
  EXPECT_EQ(m.InstallDirEdit->Text, u"N:\\Games");
  EXPECT_TRUE(m.Buttons.Next.Enabled);
  const size_t asked = View.DriveQueries.size();
  m.ShellTreeViewChange("D:\\Setup");  // D: is known to be unusable
  EXPECT_EQ(View.DriveQueries.size(), asked);
  EXPECT_EQ(m.InstallDirEdit->Text, u"N:\\Games");
  // Typed after the tree's choice: the typed folder stands.
  m.ShellTreeViewChange("Q:\\");
  const size_t treeQuery = View.DriveQueries.size() - 1;
  m.InstallDirEditTyped(u"N:\\Typed");
  Answer(treeQuery);
  EXPECT_EQ(m.InstallDirEdit->Text, u"N:\\Typed");
}

// A silent run measures at once: nothing waits, nothing races.
TEST_F(WizardDriveQueries, SilentRunsMeasureAtOnce) {
  // In silent mode the view is never asked, even with AnswerDrivesLater set; drives are measured
  // inside each call.
  Process.CommandLine.SilentMode = true;
  TWizardModel& m = Build();
  EXPECT_EQ(ExitCodeOf([&] { m.NextButtonClick(); }), -1);
  m.InstallDirEditTyped(u"N:\\Games");
  EXPECT_TRUE(View.DriveQueries.empty());
  EXPECT_FALSE(m.DriveAnswerPending());
  EXPECT_EQ(Process.FreeBytes, 5000);
  m.InstallDirEditTyped(u"D:\\Games");
  EXPECT_FALSE(m.Buttons.Next.Enabled);
}

TEST_F(WizardModel, TreeSelectsTheDeepestExistingFolder) {
  AddInstallPages();
  TWizardModel& m = Build();
  ASSERT_TRUE(System.CreateFolder("C:\\Games"));
  Next();
  View.TreeSelections.clear();
  m.InstallDirEditTyped(u"C:\\Games\\Tarn\\Demo");
  ASSERT_EQ(View.TreeSelections.size(), 1u);
  EXPECT_EQ(View.TreeSelections[0], "C:\\Games\\");
  EXPECT_EQ(m.InstallDirTree->TreeExpandPath, "C:\\Games\\Tarn\\Demo");
}

TEST_F(WizardModel, TreeSelectionsOfTheModelDoNotComeBack) {
  AddInstallPages();
  ASSERT_TRUE(System.CreateFolder("C:\\Games"));
  struct TEchoingView : TRecordingView {
    TWizardModel* Model = nullptr;
    void SelectTreeFolder(TPageControl& tree) override { Model->ShellTreeViewChange(tree.TreeFolder); }
  } view;
  TWizardModel& m = Build();
  view.Model = &m;
  m.SetView(&view);
  Next();
  m.InstallDirEditTyped(u"C:\\Games\\New");
  EXPECT_EQ(m.InstallDirEdit->Text, u"C:\\Games\\New");
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "C:\\Games\\New\\");
}

TEST_F(WizardModel, TreeSelectionFillsTheEditBox) {
  AddInstallPages();
  System.AddDrive('D', DriveType::CDRom);
  TWizardModel& m = Build();
  // Tree changes are ignored until the install-folder page is shown.
  m.ShellTreeViewChange("C:\\Games");  // not on the install-folder page yet
  EXPECT_EQ(m.InstallDirEdit->Text, u"C:\\Program Files\\Tarn Demo");
  Next();
  m.ShellTreeViewChange("C:\\Games");
  EXPECT_EQ(m.InstallDirEdit->Text, u"C:\\Games");
  EXPECT_EQ(Process.SetupInfoFile.Info.InstallDir, "C:\\Games\\");
  // D: is a CD-ROM, so choosing it leaves the edit box as it was.
  m.ShellTreeViewChange("D:\\");
  EXPECT_EQ(m.InstallDirEdit->Text, u"C:\\Games");
}

// Layouts are read before the install folder ("$PROGRAMFILES\...") is
// known; captions with the space figures show them from the start and
// follow the folder the player types.
TEST_F(WizardModel, SpaceTextsShowWhenTheirPageOpens) {
  AddEntry("LANGUAGE-English", EnglishFile());
  AddEntry("Pages.txt", Lines({"[pages]", "w.txt", "dir.txt", "[pagetypes]", "welcome", "installdir"}));
  // The lower-case <%spaceava%> marker is replaced too, as the assertions below show.
  AddEntry("w.txt", Lines({"[Hello]", "type=tpanel", "caption=Free: <%spaceava%>"}));
  AddEntry("dir.txt", Lines({"[InstallDir_Edit]", "type=tedit", "[DirSpace]", "type=tlabel", "caption=<LANG7>",
                             "[Plain]", "type=tlabel", "caption=<LANG40>"}));
  System.AddDrive('N', DriveType::Remote, 5000);
  Process.SpaceRequiredText = "1.00 KB";
  Process.SetupInfoFile.Info.InstallDir = "$PROGRAMFILES\\Tarn Demo";
  TWizardModel& m = Build();
  auto caption = [&m](const char* name) {
    for (auto& page : m.PageControl.PageList)
      for (TPageControl* c : page->Controls)
        if (c->Name == name) return c->Caption;
    return std::u16string(u"(none)");
  };
  // At Build the folder expands to C:, so the available figure is 100.00 GB. Plain has no space
  // markers and just shows string 40.
  EXPECT_EQ(caption("DirSpace"), u"Required: 1.00 KB\rAvailable: 100.00 GB");
  EXPECT_EQ(caption("Hello"), u"Free: 100.00 GB");
  EXPECT_EQ(caption("Plain"), u"Hello");
  Next();
  ASSERT_EQ(Page(), 1);
  EXPECT_EQ(caption("DirSpace"), u"Required: 1.00 KB\rAvailable: 100.00 GB");
  // No AnswerDrivesLater here, so typing measures N: at once and updates the captions on both
  // pages, including page 0.
  m.InstallDirEditTyped(u"N:\\Games");
  EXPECT_EQ(caption("DirSpace"), u"Required: 1.00 KB\rAvailable: 4.88 KB");
  EXPECT_EQ(caption("Hello"), u"Free: 4.88 KB");
}

TEST_F(WizardModel, PatchPageChecksTheSpace) {
  AddInstallPages();
  Process.RequiredBytes = 200ll << 30;
  Process.SpaceRequiredText = "200.00 GB";
  TWizardModel& m = Build();
  Next(2);
  ASSERT_EQ(Page(), 2);
  // 200 GiB required against 100 GiB free disables Next; its caption comes from string 15 on the
  // patch page.
  EXPECT_FALSE(m.Buttons.Next.Enabled);
  EXPECT_EQ(m.Buttons.Next.Caption, u"Install");
  EXPECT_EQ(m.SpaceLabel->Caption, u"Required: 200.00 GB\rAvailable: 100.00 GB");
}

// Drive C has 100 GB free: exactly that much required still lets the user
// install; one byte more does not.
TEST_F(WizardModel, PatchPageAllowsFreeSpaceEqualToTheRequiredSpace) {
  AddInstallPages();
  TWizardModel& m = Build();
  Next();
  const struct {
    int64_t Required;
    bool NextEnabled;
  } cases[] = {{(100ll << 30) - 1, true}, {100ll << 30, true}, {(100ll << 30) + 1, false}, {100ll << 30, true}};
  for (const auto& c : cases) {
    Process.RequiredBytes = c.Required;
    Next();
    ASSERT_EQ(Page(), 2);
    ASSERT_EQ(Process.FreeBytes, 100ll << 30);
    EXPECT_EQ(m.Buttons.Next.Enabled, c.NextEnabled) << c.Required;
    m.BackButtonClick();
    ASSERT_EQ(Page(), 1);
  }
}

TEST_F(WizardModel, NextOnTheLastPageRunsItsActionAgain) {
  AddEntry("Pages.txt", Lines({"[pages]", "w.txt", "ready.txt", "[pagetypes]", "welcome", "patch"}));
  AddEntry("w.txt", Lines({"[A]", "type=tlabel"}));
  AddEntry("ready.txt", Lines({"[spaceavalible]", "type=tlabel"}));
  TWizardModel& m = Build();
  Next();
  EXPECT_TRUE(m.Buttons.Next.Enabled);
  Process.RequiredBytes = 200ll << 30;
  // The patch page is last, so Next stays on it and reruns its check against 200 GiB.
  Next();  // same page: the check runs again
  EXPECT_EQ(Page(), 1);
  EXPECT_FALSE(m.Buttons.Next.Enabled);
}

TEST_F(WizardModel, LanguageSwitchReEnablesNextAndRetranslates) {
  AddInstallPages();
  AddEntry("LANGUAGE-Deutsch", GermanFile());
  Process.RequiredBytes = 200ll << 30;
  TWizardModel& m = Build();
  ASSERT_EQ(m.LanguageMenu.size(), 2u);
  EXPECT_TRUE(m.LanguageMenu[0].Checked);
  EXPECT_FALSE(m.LanguageMenu[1].Checked);
  EXPECT_TRUE(m.Buttons.Language.Visible);
  EXPECT_EQ(m.Buttons.Language.Caption, u"English");
  Next(2);
  EXPECT_FALSE(m.Buttons.Next.Enabled);
  // Index 1 is Deutsch. Switching re-enables Next even though 200 GiB are still required, and
  // every caption, page 0's label included, is taken from the German table.
  m.English1Click(1);
  EXPECT_TRUE(m.Buttons.Next.Enabled);
  EXPECT_EQ(m.Buttons.Next.Caption, u"Installieren");
  EXPECT_EQ(m.Buttons.Back.Caption, u"< Zurück");
  EXPECT_EQ(m.Buttons.Cancel.Caption, u"Abbrechen");
  EXPECT_EQ(m.Buttons.Language.Caption, u"Deutsch");
  EXPECT_FALSE(m.LanguageMenu[0].Checked);
  EXPECT_TRUE(m.LanguageMenu[1].Checked);
  EXPECT_EQ(m.PageControl.PageList[0]->Controls[0]->Caption, u"Hallo");
  EXPECT_EQ(Page(), 2);
}

TEST_F(WizardModel, OneLanguageHidesTheButtonNoneKeepsItsCaption) {
  AddInstallPages();
  TWizardModel& m = Build();
  EXPECT_FALSE(m.Buttons.Language.Visible);
  EXPECT_EQ(m.LanguageMenu.size(), 1u);

  // A second fixture with no "LANGUAGE-" entry has no tables. The language button keeps "English",
  // a missing string id shows as "NOT FOUND 13", and markers stay unreplaced.
  WizardFixture bare;
  bare.AddEntry("Pages.txt", Lines({"[pages]", "w.txt"}));
  bare.AddEntry("w.txt", Lines({"[A]", "type=tlabel", "caption=<LANG40>"}));
  TWizardModel& none = bare.Build();
  EXPECT_FALSE(none.Buttons.Language.Visible);
  EXPECT_EQ(none.Buttons.Language.Caption, u"English");
  EXPECT_EQ(none.Buttons.Next.Caption, u"NOT FOUND 13");
  // Without tables markers stay as they are.
  EXPECT_EQ(none.PageControl.PageList[0]->Controls[0]->Caption, u"<LANG40>");
}

TEST_F(WizardModel, ClosingEarlyAsksAndNoKeepsTheWizard) {
  AddInstallPages();
  TWizardModel& m = Build();
  Next();
  // The queued No answers the box built from strings 27 and 28, and Close returns false.
  System.QueueAnswer(MessageAnswer::No);
  EXPECT_FALSE(m.Close());
  auto boxes = System.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, u"Quit?");
  EXPECT_EQ(boxes[0].Caption, u"Quit Setup");
  EXPECT_EQ(boxes[0].Buttons, MessageButtons::YesNo);
  EXPECT_FALSE(m.Closed);

  // While working, Close refuses without showing a second box.
  m.SetWorkingState(true);
  EXPECT_FALSE(m.Close());
  EXPECT_EQ(System.Boxes().size(), 1u);  // refused without a question
  m.SetWorkingState(false);

  bool stopped = false;
  // A confirmed cancel calls StopRunner, sets ExitCancelled and closes the view once.
  m.StopRunner = [&] { stopped = true; };
  System.QueueAnswer(MessageAnswer::Yes);
  m.CancelButtonClick();
  EXPECT_TRUE(m.Closed);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(m.ExitCode(), ExitCancelled);
  EXPECT_EQ(View.Closes, 1);
}

TEST_F(WizardModel, SilentRunWithoutAnEndingPageStops) {
  AddEntry("Pages.txt", Lines({"[pages]", "w.txt", "ready.txt", "[pagetypes]", "welcome", "patch"}));
  AddEntry("w.txt", Lines({"[A]", "type=tlabel"}));
  AddEntry("ready.txt", Lines({"[B]", "type=tlabel"}));
  Process.CommandLine.SilentMode = true;
  TWizardModel& m = Build();
  EXPECT_EQ(ExitCodeOf([&] { m.NextButtonClick(); }), -1);
  // There is no patching or finish page, so the silent run ends with ExitNoProgress and the page
  // stays at 1.
  EXPECT_EQ(ExitCodeOf([&] { m.RunSilently(); }), ExitNoProgress);
  EXPECT_EQ(Page(), 1);
}

TEST_F(WizardModel, InteractiveNextOntoFinishCloses) {
  AddEntry("Pages.txt", Lines({"[pages]", "w.txt", "end.txt", "[pagetypes]", "welcome", "finish"}));
  AddEntry("w.txt", Lines({"[A]", "type=tlabel"}));
  AddEntry("end.txt", Lines({"[B]", "type=tlabel"}));
  // A FINALISE.EXE entry is present, yet closing an installer makes no shell call.
  AddEntry("FINALISE.EXE", "MZ");
  TWizardModel& m = Build();
  Next();
  EXPECT_TRUE(m.Closed);
  EXPECT_EQ(m.ExitCode(), ExitSuccess);
  EXPECT_TRUE(System.Boxes().empty());
  EXPECT_TRUE(System.ShellCalls().empty());  // an installer starts no finaliser
}

TEST_F(WizardModel, RadioClickSelectsOne) {
  AddEntry("Pages.txt", Lines({"[pages]", "w.txt"}));
  AddEntry("w.txt", Lines({"[A]", "type=tradio", "checked=true", "[B]", "type=tradio"}));
  TWizardModel& m = Build();
  auto& controls = m.PageControl.PageList[0]->Controls;
  // Clicking B clears A, the radio checked in the layout.
  m.RadioClicked(*controls[1]);
  EXPECT_FALSE(controls[0]->Checked);
  EXPECT_TRUE(controls[1]->Checked);
}

TEST_F(WizardModel, ErrorsInANextHandlerEndInTheErrorReport) {
  // String 7 has an unclosed "<LANG" marker; the failure inside the Next handler ends in
  // ExitErrorReport.
  AddEntry("LANGUAGE-English", LanguageFile(u"English", u"0409;", {u"7 broken <LANG", u"27 Quit?"}));
  AddEntry("Pages.txt", Lines({"[pages]", "w.txt", "ready.txt", "[pagetypes]", "welcome", "patch"}));
  AddEntry("w.txt", Lines({"[A]", "type=tlabel"}));
  AddEntry("ready.txt", Lines({"[spaceavalible]", "type=tlabel"}));
  TWizardModel& m = Build();
  EXPECT_EQ(ExitCodeOf([&] { m.NextButtonClick(); }), ExitErrorReport);
}

TEST_F(WizardModel, LayoutErrorsReachStartUp) {
  AddEntry("Pages.txt", Lines({"[pages]", "w.txt"}));
  // "1O" ends with a letter O, so the conversion fails and EConvertError leaves Build unchanged.
  AddEntry("w.txt", Lines({"[A]", "type=tlabel", "left=1O"}));
  EXPECT_THROW(Build(), EConvertError);
}

TEST_F(WizardModel, BackRunsNoEntryAction) {
  AddInstallPages();
  Process.RequiredBytes = 200ll << 30;
  TWizardModel& m = Build();
  Next(2);
  EXPECT_FALSE(m.Buttons.Next.Enabled);
  // Back to the install-folder page leaves Next enabled there; on page 0 the Back button is
  // hidden.
  m.BackButtonClick();
  EXPECT_EQ(Page(), 1);
  EXPECT_TRUE(m.Buttons.Next.Enabled);
  m.BackButtonClick();
  EXPECT_EQ(Page(), 0);
  EXPECT_FALSE(m.Buttons.Back.Visible);
}

}  // namespace
