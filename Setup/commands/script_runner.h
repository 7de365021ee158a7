// The script runner: one worker thread that walks the compiled script when
// the wizard asks for a pass, then performs the closing steps of an
// installation (install folder, install log, uninstaller).
//
// The wizard sets CurrentLine to -1 and RunRequested; the thread clears
// RunRequested when the pass and its closing steps are done. Both meet only
// through the atomics and the progress mailbox of TSetupProcess, and wake each
// other through its Wake.
#pragma once

#include <functional>

#include "command_list.h"
#include "threading.h"

struct TSetupProcess;
class TRunSteps;

// Defaults for OnPassBegin/OnPassEnd of every runner made afterwards, so the
// Windows entry point can install COM initialisation before the wizard makes
// its runner without the wizard knowing about it.
void SetDefaultPassHooks(std::function<void()> begin, std::function<void()> end);

class TSetupThread {
 public:
  // steps: the run steps whose open archives the closing steps finish
  // (nullptr: none, for tests of the walk alone). commands: the registry the
  // lines' command numbers refer to.
  TSetupThread(TSetupProcess& process, TRunSteps* steps, const TCommandList& commands = CommandRegistry);
  // Stops the polling loop and waits for a pass in progress to end.
  ~TSetupThread();
  TSetupThread(const TSetupThread&) = delete;
  TSetupThread& operator=(const TSetupThread&) = delete;

  // Called on the worker around each pass; the Windows layer initialises COM
  // (single-threaded apartment) here, for shortcut creation. Taken from
  // SetDefaultPassHooks when the runner is made.
  std::function<void()> OnPassBegin;
  std::function<void()> OnPassEnd;

  // Starts the thread: it sleeps until RunRequested is set, runs a pass,
  // and sleeps again until Terminating.
  void Start();
  // Sets Terminating; a pass in progress still runs to its end.
  void Stop();
  // Stop, then wait for the thread to end.
  void Join();

  // One pass with its closing steps, then RunRequested cleared. Raised
  // errors are left to the caller.
  void Run();
  // Run, with any error it raises ending in the error report (context
  // "Setup Thread"), which ends the process.
  void RunReporting();

 private:
  void Body();
  void Walk();
  void ClosingSteps();

  TSetupProcess& process_;
  TRunSteps* steps_;
  const TCommandList& commands_;
  TThread thread_;
};
