// What the archive engines need from the setup program, and nothing more.
//
// The setup program implements this over its package reader, the progress
// mailbox, the language tables and the Windows message and exit functions;
// tools and tests implement it with fakes. All calls come from the thread
// that runs the engine (the script runner in the setup program).
#pragma once

#include <cstdint>
#include <string>

#include "package_file.h"
#include "tarn_error.h"
#include "ui_hooks.h"

class TPatchHost {
 public:
  virtual ~TPatchHost() = default;

  // The setup package whose groups the engines copy into archives.
  virtual TPak& Package() = 0;
  // The install folder of the setup information record, without a trailing
  // separator; archive paths are this + "\" + the script's name.
  virtual std::string InstallDir() = 0;
  // String `number` of the current language (UTF-8).
  virtual std::string GetString(int number) = 0;
  // The progress mailbox: the status label's text and one step of the gauge;
  // notify says whether the wizard should repaint now.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void StepProgress(bool notify) = 0;
  // What the script's "failure" does: the finish page's text and a request
  // that no further script line runs.
  virtual void SetFinishText(const std::string& text) = 0;
  virtual void RequestStop() = 0;
  // A message box without an owner window.
  virtual MessageAnswer Ask(const std::string& text, const std::string& caption, MessageButtons buttons,
                            MessageIcon icon) = 0;
  // Ends the process at once with the fatal-application-exit box showing text
  // (no further script line, cleanup or error report). A fake may return; the
  // engine then raises EPatchAborted so the operation still stops there.
  virtual void FatalExit(const std::string& text) = 0;
  // Ends the process at once with the exit code (Cancel in a Retry/Cancel
  // box). Same rule as FatalExit for fakes that return.
  virtual void Terminate(int exitCode) = 0;
};

// Raised after FatalExit or Terminate returned (only with a test or tool
// host): the operation was ended where the setup program would have ended the
// process. what() is the fatal text, or "exit <code>".
class EPatchAborted : public ETarnError {
 public:
  EPatchAborted(const std::string& text, bool fatal) : ETarnError(text), Fatal(fatal) {}
  bool Fatal;
};

// Raised for problems the engines report as errors to their caller (damaged
// package data, an archive without room for a file); the setup program
// passes them to the runner's error handling.
class EPatchError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

// The game's archives hold Windows-1252 names (their format belongs to the
// game); names from the package and the script are UTF-8. The error's text
// for a name the code page cannot hold: the engines check every name before
// they change the archive.
inline std::string OutsideCodePage(const std::string& name, const std::string& archive) {
  return "The name \"" + name + "\" cannot be stored in the archive " + archive +
         ": its names are Windows-1252 text. Nothing was written.";
}
