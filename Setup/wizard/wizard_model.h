// The main wizard form's behaviour without its window: the page state
// machine behind Next and Back, the entry actions of the page types, the
// install-folder page, the language menu and the question before leaving
// early. The work of the "patching" and "uninstall" pages is not the model's:
// it calls the runs it was given (TPageRuns; the program's are in
// wizard_runs.h), so the runs depend on the model and not the other way round.
//
// The spec'd form, TFrmMain, is split in two: this model, which owns the
// page data and runs in silent mode and in native tests, and a view
// (wizard_view.h) that draws it. Handlers keep the form's names so the Win32
// form can forward its events one to one.
//
// Ending: a silent run ends the process from inside NextButtonClick (see
// RunSilently). An interactive run ends when Close succeeds; the program then
// leaves its message loop and exits with ExitCode().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "layout_parser.h"
#include "page_controls.h"
#include "page_set.h"
#include "wizard_view.h"

struct TSetupProcess;

// What the run pages start: the installation run when a "patching" page is
// entered, the uninstallation run on an "uninstall" page, and the finaliser
// once a finished uninstaller ends. A model without runs only moves between
// pages.
class TPageRuns {
 public:
  virtual ~TPageRuns() = default;
  virtual void InstallRun() = 0;
  virtual void UninstallRun() = 0;
  virtual void StartFinaliser() = 0;
};

struct TLanguageMenuItem {
  std::u16string Caption;
  int32_t Tag = 0;  // index into Languages.Items
  bool Checked = false;
};

class TWizardModel {
 public:
  // Without a view nothing is drawn (silent runs).
  explicit TWizardModel(TSetupProcess& process, TWizardView* view = nullptr);
  TWizardModel(const TWizardModel&) = delete;
  TWizardModel& operator=(const TWizardModel&) = delete;

  void SetView(TWizardView* view);
  // The runs the run pages start; null for none.
  void SetRuns(TPageRuns* runs) { runs_ = runs; }

  // Builds the pages from "Pages.txt", finds the named controls, settles the
  // title, the install folder, the buttons and the language menu. Errors in
  // the layouts (EConvertError, EComponentError) propagate to start-up.
  void SetPagesUp();

  // Moves one page on and performs the entry action of the page now current.
  // In silent mode a call that can lead nowhere (the last page again, and it
  // neither runs the installation nor finishes) ends the process with
  // ExitNoProgress instead of repeating for ever.
  void NextButtonClick();
  void BackButtonClick();
  // Closing through the form: asks FormCloseQuery, then FormClose.
  void CancelButtonClick() { Close(); }
  bool Close();
  // False while a run works, or when the user answers No to the question of
  // strings 27/28 on any page but a "finish" page.
  bool FormCloseQuery();
  // Stops the runner (StopRunner) and, on a "finish" page of an uninstaller,
  // starts the finaliser.
  void FormClose();
  void SetWorkingState(bool working) {
    Working = working;
    view_->WorkingChanged(working);
  }

  // The language menu.
  void SetupLanguages();
  // A language item was chosen (its tag is the table's index).
  void English1Click(int32_t tag);
  void SetupCheckedLanguage();

  // The install-folder page. Its drive checks (the drive's type for Next,
  // its free space for the space texts, the deepest existing folder for the
  // tree) go to the view's worker when it has one: until the answer for the
  // folder now shown comes, Next keeps the state the last answer gave its
  // drive (disabled on another drive), and pressing Next measures at once.
  // Answers for a folder shown before are dropped.
  void InstallDir_Edit_Change();
  // The user typed into the install-folder edit box.
  void InstallDirEditTyped(const std::u16string& text);
  // The folder tree's selection changed to the folder at path.
  void ShellTreeViewChange(const std::string& path);
  // The view's worker answered a drive query (on the main thread).
  void DriveMeasured(const TDriveAnswer& answer);
  // A drive query for the folder in the edit box waits for its answer.
  bool DriveAnswerPending() const { return editQueryPending_; }
  void SelectPathInTree(const std::u16string& path, bool expanding);
  // The user selected a radio button.
  void RadioClicked(TPageControl& radio);

  // Copies what the runner published into the status label, the gauge and
  // the finish text.
  void ApplyMailbox();

  // What the runs use of the page they work on.
  TSetupProcess& Process() { return process_; }
  TWizardView& View() { return *view_; }
  bool SilentMode() const;
  void SetCaption(TPageControl* control, const std::u16string& caption, bool now);
  // Captions that show the space figures ("<%SPACEREQ%>", "<%SPACEAVA%>",
  // directly or through a language string) made again from their raw text,
  // after the figures changed: the layouts are read before the install
  // folder is known.
  void RefreshSpaceTexts();
  void SetGauge(int32_t progress, int32_t max, bool setMax);
  // After a run: the page that follows the run page is shown.
  void ShowPageAfterRun();
  // Ends a silent run that reached its end (the "Completed" box unless "-id"
  // was given, then the exit code of the outcome).
  [[noreturn]] void EndSilentRun();
  // Ends a run the user cancelled (a held file, Cancel): the window closes
  // without a question and the exit code is ExitCancelled; a silent run ends
  // the process with it.
  void EndCancelledRun();
  void EnterFinishPage();

  // Calls NextButtonClick until the process ends.
  [[noreturn]] void RunSilently();
  // The exit code of an interactive run that closed.
  int ExitCode() const { return exitCode_; }

  TLanguageStrings LanguageStrings;
  TWizardButtons Buttons;
  TPagePanel Panel;
  TQVPageControl PageControl;

  // The named controls ("patching_statuslabel" ...); null when no page has one.
  TPageControl* PatchingStatusLabel = nullptr;
  TPageControl* PatchingProgressBar = nullptr;
  TPageControl* FinishText = nullptr;
  TPageControl* InstallDirEdit = nullptr;
  TPageControl* InstallDirTree = nullptr;
  TPageControl* SpaceLabel = nullptr;

  std::u16string Title;    // the application's title (task bar)
  std::u16string Caption;  // the window's caption
  std::vector<TLanguageMenuItem> LanguageMenu;
  bool InstallDirShown = false;
  bool Working = false;
  bool Closed = false;

  // Stops the runner thread and waits for it; set by whoever created it.
  std::function<void()> StopRunner;

 private:
  bool UninstallMode() const;
  void EnterPage(uint8_t type);
  void EnterInstallDirPage();
  // Asks about the drive of the folder in the edit box: of the view's
  // worker when later allows and the view has one, else at once.
  void CheckInstallDrive(bool later);
  void ApplyEditAnswer(const TDriveAnswer& answer);
  void ApplyTreeAnswer(const TDriveAnswer& answer);
  void SetNextEnabled(bool enabled);
  // Measures the free space of the folder's drive; false for a folder that
  // names no drive (a network path).
  bool UpdateFreeSpace(const std::string& folder);
  void SetFreeBytes(int64_t bytes);
  // Selects folder (an existing one, or none) in the tree for path.
  void ShowFolderInTree(const std::string& folder, const std::u16string& path, bool expanding);
  void EnterPatchPage();
  void SetEditText(const std::u16string& text);
  int CompletedExitCode() const;

  TSetupProcess& process_;
  TNullWizardView nullView_;
  TWizardView* view_;
  TPageRuns* runs_ = nullptr;
  bool treeSync_ = false;
  bool editHandlerAttached_ = false;
  bool treeHandlerAttached_ = false;
  int exitCode_ = 0;
  // The drive queries: the newest for the edit box and for the tree, and
  // what the worker last said of a drive (its root, lower case).
  uint64_t lastTicket_ = 0;
  TDriveQuery editQuery_, treeQuery_;
  std::string treePath_;
  bool editQueryPending_ = false, treeQueryPending_ = false;
  bool workerAnswers_ = false;
  std::string knownRoot_;
  bool knownRootUsable_ = false;
};
