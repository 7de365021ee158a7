/*
 * Owns one wizard for the process: in install mode the run steps become the commands' runtime and
 * the runner thread starts at once, and destruction joins that thread before anything else.
 */
#include "wizard_session.h"

#include "run_steps.h"
#include "script_commands.h"
#include "script_runner.h"
#include "setup_process.h"

TWizardSession::TWizardSession(TSetupProcess& process, TWizardView* view) : model_(process, view) {
  if (process.SetupInfoFile.Info.IsUninstaller != 1) {
    steps_ = std::make_unique<TRunSteps>(process);
    SetCommandRuntime(steps_.get());
    runner_ = std::make_unique<TSetupThread>(process, steps_.get());
    runner_->Start();
  }
  model_.SetRuns(&runs_);
  model_.StopRunner = [this] { StopRunner(); };
}

TWizardSession::~TWizardSession() {
  StopRunner();
  // The runtime is cleared only while it still points at these steps, so a runtime set by someone
  // else since stays in place.
  if (steps_ && CommandRuntime() == steps_.get()) SetCommandRuntime(nullptr);
}

void TWizardSession::StopRunner() {
  if (runner_) runner_->Join();
}

void TWizardSession::RunSilently() {
  model_.SetPagesUp();
  model_.RunSilently();
}

int RunSilentWizard(TSetupProcess& process) {
  TWizardSession session(process);
  session.RunSilently();
}
