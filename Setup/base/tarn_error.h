// The engine's errors and how they are raised.
//
// The tools, the compiler and the tests are built with C++ exceptions: Raise
// throws, and handlers up the call chain decide. The setup program is built
// without them (unwind tables, landing pads and the unwinder made up about a
// third of it): there Raise ends in the program's fatal-error handler (the
// error report), after the clean-ups that guard the failing thread's work
// have run. So an error is raised only where the program reports it and ends;
// a failure a caller recovers from is returned, never raised.
#pragma once

#include <exception>
#include <string>
#include <utility>

// The base of the engine's own errors: their text in an ordinary string.
// (The standard library's runtime_error and logic_error keep their text in a
// reference-counted string type of their own; deriving from them would carry
// that type's whole code into the setup program for a few messages.)
class ETarnError : public std::exception {
 public:
  explicit ETarnError(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// Runs this thread's failure guards (newest first), then the fatal-error
// handler with text. A guard that fails in turn is left, the others still
// run and the first text is reported. Never returns: after a handler that
// does, or when the handler itself fails, the last-resort exit ends the
// process (std::abort when none is set).
[[noreturn]] void FailFatally(const char* text);

// What FailFatally ends in. report must not return; lastResort ends the
// process at once (a failure while reporting ends there).
using TFatalHandler = void (*)(const char* text);
using TLastResortExit = void (*)();
void SetFatalHandlers(TFatalHandler report, TLastResortExit lastResort);

template <class E>
[[noreturn]] inline void Raise(E&& error) {
#if defined(__cpp_exceptions)
  throw std::forward<E>(error);
#else
  FailFatally(error.what());
#endif
}

// Raises one of the standard errors without a text of its own
// (std::bad_alloc and its kind). Without exceptions the report gets text,
// what the class would say, and the class with its type information stays
// out of the program.
template <class E>
[[noreturn]] inline void RaiseStandard(const char* text) {
#if defined(__cpp_exceptions)
  throw E();
#else
  FailFatally(text);
#endif
}

// Runs work and tells whether it ended normally. With exceptions an error it
// raises is caught here and gives false; without them the error has ended
// the program. For work whose failure the caller can live with.
template <class F>
bool RanToEnd(F&& work) {
#if defined(__cpp_exceptions)
  try {
    work();
  } catch (...) {
    return false;
  }
#else
  work();
#endif
  return true;
}

// A clean-up that runs only when the guarded work ends in a raised error:
// while the error unwinds the guard (with exceptions), or before the
// fatal-error handler (without). A failure inside the clean-up does not run
// it again; the first error is the one reported.
class TFailureGuard {
 public:
  TFailureGuard(const TFailureGuard&) = delete;
  TFailureGuard& operator=(const TFailureGuard&) = delete;

 protected:
  using TRun = void (*)(TFailureGuard& guard);
  explicit TFailureGuard(TRun run);
  ~TFailureGuard();

 private:
  friend void FailFatally(const char* text);
  TRun run_;
  TFailureGuard* outer_;  // the guard this one was made inside, on this thread
  int pending_;           // exceptions in flight when the guard was made
};

template <class F>
class TOnFailure : public TFailureGuard {
 public:
  explicit TOnFailure(F cleanup)
      : TFailureGuard([](TFailureGuard& guard) { static_cast<TOnFailure&>(guard).cleanup_(); }),
        cleanup_(std::move(cleanup)) {}

 private:
  F cleanup_;
};
