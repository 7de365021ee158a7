#include "script_runner.h"

#include "error_report.h"
#include "folder_helpers.h"
#include "run_steps.h"
#include "setup_process.h"
#include "uninstaller.h"

namespace {
std::function<void()> g_passBegin, g_passEnd;
// The flags are looked at again this often even when nobody calls Wake.
constexpr uint32_t kIdleCheckMs = 20;
}

void SetDefaultPassHooks(std::function<void()> begin, std::function<void()> end) {
  g_passBegin = std::move(begin);
  g_passEnd = std::move(end);
}

TSetupThread::TSetupThread(TSetupProcess& process, TRunSteps* steps, const TCommandList& commands)
    : OnPassBegin(g_passBegin), OnPassEnd(g_passEnd), process_(process), steps_(steps), commands_(commands) {}

TSetupThread::~TSetupThread() { Join(); }

void TSetupThread::Start() {
  if (!thread_.Started()) thread_.Start([this] { Body(); });
}

void TSetupThread::Stop() {
  process_.Terminating = true;
  process_.Wake();
}

void TSetupThread::Join() {
  Stop();
  thread_.Join();
}

void TSetupThread::Body() {
  const bool ended = RanToEnd([this] {
    while (!process_.Terminating) {
      if (process_.RunRequested)
        RunReporting();
      else  // until the wizard asks for a pass or the program ends
        process_.WaitForWake(kIdleCheckMs, false, [this] { return process_.RunRequested || process_.Terminating; });
    }
  });
  // Only a stand-in system returns from ending the process (or from the
  // error report); the thread then ends as the process would have.
  if (!ended) process_.Terminating = true;
}

void TSetupThread::RunReporting() {
  ReportingErrors(process_, "Setup Thread", [this] { Run(); });
}

namespace {
// Pairs the Windows layer's per-pass hooks, also when the pass raises an error.
class TPassScope {
 public:
  TPassScope(const std::function<void()>& begin, const std::function<void()>& end) : end_(end) {
    if (begin) begin();
  }
  ~TPassScope() {
    if (end_) end_();
  }

 private:
  const std::function<void()>& end_;
};
}  // namespace

void TSetupThread::Run() {
  {
    TPassScope scope(OnPassBegin, OnPassEnd);
    Walk();
    ClosingSteps();
  }
  process_.RunRequested = false;
  process_.Wake();
}

void TSetupThread::Walk() {
  const auto& lines = process_.Script.Lines;
  // A script of zero or one line runs no command.
  if (lines.size() < 2) return;
  const int32_t last = static_cast<int32_t>(lines.size()) - 1;
  do {
    const int32_t current = ++process_.CurrentLine;
    if (current >= 0 && current <= last) commands_.Dispatch(lines[static_cast<size_t>(current)]);
  } while (process_.CurrentLine <= last && !process_.StopRequested);
}

// Also after "failure" stopped the walk: the install folder exists, the log
// of what was created is saved and the uninstaller can remove it.
void TSetupThread::ClosingSteps() {
  ForceDirectoriesLogged(process_, process_.SetupInfoFile.Info.InstallDir);
  if (steps_) steps_->FinishOpenArchives();
  if (process_.SetupInfoFile.Info.UninstallerEnabled == 1) {
    // Without a saved log an uninstaller could remove nothing: none is made.
    process_.UninstallerFailed = !(SaveInstallLog(process_) && CreateUninstaller(process_));
  }
}
