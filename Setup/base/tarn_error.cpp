#include "tarn_error.h"

#include <cstdlib>

namespace {

TFatalHandler gReport = nullptr;
TLastResortExit gLastResort = nullptr;

thread_local TFailureGuard* tInnermostGuard = nullptr;
enum class TPhase { Working, CleaningUp, Reporting };
thread_local TPhase tPhase = TPhase::Working;
thread_local const char* tFirstText = nullptr;

[[noreturn]] void LastResort() {
  if (gLastResort) gLastResort();
  std::abort();
}

}  // namespace

void SetFatalHandlers(TFatalHandler report, TLastResortExit lastResort) {
  gReport = report;
  gLastResort = lastResort;
}

namespace {
int ExceptionsInFlight() {
#if defined(__cpp_exceptions)
  return std::uncaught_exceptions();
#else
  return 0;
#endif
}
}  // namespace

TFailureGuard::TFailureGuard(TRun run) : run_(run), outer_(tInnermostGuard), pending_(ExceptionsInFlight()) {
  tInnermostGuard = this;
}

TFailureGuard::~TFailureGuard() {
  tInnermostGuard = outer_;
  // With exceptions the guard's own unwinding is the failure. A clean-up
  // that fails in turn must not throw out of a destructor: its error is
  // dropped, the first one goes on.
  if (ExceptionsInFlight() > pending_ && run_) {
#if defined(__cpp_exceptions)
    try {
      run_(*this);
    } catch (...) {
    }
#endif
  }
}

void FailFatally(const char* text) {
  // A clean-up that fails goes on with the remaining ones and the first
  // error (whose text is still alive: no frame of this thread returns); a
  // failure inside the report ends the process at once.
  if (tPhase == TPhase::Reporting) LastResort();
  if (tPhase == TPhase::Working) {
    tPhase = TPhase::CleaningUp;
    tFirstText = text ? text : "";
  }
  while (TFailureGuard* guard = tInnermostGuard) {
    tInnermostGuard = guard->outer_;
    TFailureGuard::TRun run = guard->run_;
    guard->run_ = nullptr;
    run(*guard);
  }
  tPhase = TPhase::Reporting;
  if (gReport) gReport(tFirstText);
  LastResort();
}
