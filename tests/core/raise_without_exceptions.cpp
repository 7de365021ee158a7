// Raised errors in a program built without exceptions (as the setup program
// is): the failing thread's guards run, newest first, then the fatal-error
// handler with the first error's text; a failure inside the handler ends in
// the last-resort exit. Each scenario ends the process, so each is its own
// run: raise_without_exceptions <scenario>; the test compares the printed
// trail.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarn_error.h"

#if defined(__cpp_exceptions)
#error "this test is built without exceptions"
#endif

namespace {
class ETestError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

std::string gTrail;

void Report(const char* text) {
  gTrail += "report:";
  gTrail += text;
  if (gTrail.find("handler-raises") != std::string::npos) Raise(ETestError("while reporting"));
  std::printf("%s\n", gTrail.c_str());
  std::exit(0);
}

void LastResort() {
  std::printf("%s,last resort\n", gTrail.c_str());
  std::exit(0);
}
}  // namespace

int main(int argc, char** argv) {
  SetFatalHandlers(Report, LastResort);
  const std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "guards") {
    {
      TOnFailure unused([] { gTrail += "never,"; });
    }
    TOnFailure outer([] { gTrail += "outer,"; });
    TOnFailure inner([] { gTrail += "inner,"; });
    Raise(ETestError("first"));
  } else if (scenario == "failing-guard") {
    TOnFailure outer([] { gTrail += "outer,"; });
    TOnFailure inner([] {
      gTrail += "inner,";
      Raise(ETestError("second"));
    });
    Raise(ETestError("first"));
  } else if (scenario == "handler-raises") {
    gTrail += "handler-raises,";
    Raise(ETestError("first"));
  }
  std::printf("unknown scenario\n");
  return 1;
}
