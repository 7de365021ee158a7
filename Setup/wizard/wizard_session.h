// One wizard for the process, made and ended together as the main form's
// creation and closing make them: the run steps the script's commands use,
// the runner thread (started at once, idle until a run) and the page model.
//
// Start-up hands the prepared process to RunSilently (silent runs) or, for
// an interactive run, lets the window layer build its view over Model() and
// run its message loop.
#pragma once

#include <memory>

#include "wizard_model.h"
#include "wizard_runs.h"

struct TSetupProcess;
class TRunSteps;
class TSetupThread;

class TWizardSession {
 public:
  // In install mode the run steps are installed as the commands' runtime;
  // an uninstaller runs no script and gets neither steps nor runner.
  explicit TWizardSession(TSetupProcess& process, TWizardView* view = nullptr);
  // Stops the runner and waits for it.
  ~TWizardSession();
  TWizardSession(const TWizardSession&) = delete;
  TWizardSession& operator=(const TWizardSession&) = delete;

  TWizardModel& Model() { return model_; }
  // SetPagesUp, then Next until the wizard ends the process.
  [[noreturn]] void RunSilently();

 private:
  void StopRunner();

  std::unique_ptr<TRunSteps> steps_;
  std::unique_ptr<TSetupThread> runner_;
  TWizardModel model_;
  TWizardRuns runs_{model_};
};

// Start-up's hand-over for a run without a window (TStartupHooks::RunWizard
// of a silent run): a session that calls Next until the wizard ends the
// process, so it never returns.
[[noreturn]] int RunSilentWizard(TSetupProcess& process);
