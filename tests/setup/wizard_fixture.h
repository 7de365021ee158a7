// A setup process over the host stand-in with an in-memory package, for the
// page model's tests: layouts, page sets and language files are added as
// package entries, then the wizard is built from them.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host_system.h"
#include "setup_process.h"
#include "temp_dir.h"
#include "wizard_runs.h"

// A language file: name, LANGIDs and "id text" lines, CR LF ended.
std::string LanguageFile(const std::u16string& name, const std::u16string& ids,
                         const std::vector<std::u16string>& lines);
// The fixed English table of these tests (strings 7, 12-16, 19, 24-28, 40).
std::string EnglishFile();
std::string GermanFile();
// Layout or page-set text from lines, each ended with CR LF.
std::string Lines(const std::vector<std::string>& lines);

// Records what the model asked of the window.
class TRecordingView : public TWizardView {
 public:
  void PageShown() override { ++PagesShown; }
  void ControlChanged(TPageControl& control, bool now) override;
  void ButtonsChanged() override { ++ButtonChanges; }
  void SelectTreeFolder(TPageControl& tree) override { TreeSelections.push_back(tree.TreeFolder); }
  // Drive queries are kept for the test to answer when AnswerDrivesLater;
  // otherwise the model measures at once, as without a worker.
  bool MeasureDriveLater(const TDriveQuery& query) override {
    if (AnswerDrivesLater) DriveQueries.push_back(query);
    return AnswerDrivesLater;
  }
  // Plays the runner through OnPump; a run that never ends fails the test
  // after MaxPumps polls instead of waiting for ever.
  void PumpMessages() override;
  void Close() override { ++Closes; }

  std::function<void()> OnPump;
  std::atomic<bool>* RunFlag = nullptr;
  static constexpr int MaxPumps = 20000;
  int PagesShown = 0, ButtonChanges = 0, Pumps = 0, Closes = 0;
  std::vector<std::u16string> StatusCaptions;  // each caption the status label showed
  std::vector<int32_t> GaugePositions;         // each position the gauge was painted at
  std::vector<std::string> TreeSelections;
  bool AnswerDrivesLater = false;
  std::vector<TDriveQuery> DriveQueries;
  TPageControl* StatusLabel = nullptr;
  TPageControl* Gauge = nullptr;
};

class WizardFixture {
 public:
  WizardFixture();

  // Entries of group 0 (and grouped files with group > 0); the package is
  // written on first use of Build or Model.
  void AddEntry(const std::string& name, const std::string& bytes, uint16_t group = 0);
  // Loads the language entries ("LANGUAGE-" ...) in package order and makes
  // the first current.
  void LoadLanguages();
  // Writes the package, loads the languages and builds the wizard.
  TWizardModel& Build();
  // The demo's page set and languages ("DemoInstall" or "DemoUninstall").
  void AddDemo(const std::string& pageSet);
  // A process end expected from call; returns its code, or -1 if none came.
  template <class F>
  static int ExitCodeOf(F call) {
    try {
      call();
    } catch (const EProcessExit& e) {
      return e.ExitCode;
    }
    return -1;
  }

  TempDir Dir;
  THostSystem System{Dir.Path()};
  TSetupProcess Process{System};
  TRecordingView View;
  std::unique_ptr<TWizardModel> Model;
  std::unique_ptr<TWizardRuns> Runs;

 private:
  void WritePackage();
  std::vector<std::pair<std::string, std::pair<std::string, uint16_t>>> entries_;
};
