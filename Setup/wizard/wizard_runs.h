// The installation and uninstallation runs of the wizard's run pages and the
// finaliser start, over the page model they report to.
#pragma once

#include <cstdint>
#include <string>

#include "wizard_model.h"

struct TSetupProcess;

// The program's runs: the installation hands the script to the runner thread
// and keeps the window alive until the runner's pass ends; the uninstallation
// removes what the install log lists on a thread of its own meanwhile. Both
// show the published progress at a steady rate.
class TWizardRuns : public TPageRuns {
 public:
  explicit TWizardRuns(TWizardModel& model) : model_(model) {}
  void InstallRun() override;
  // Files, then folders from the last logged to the first (inner folders
  // before their parents, the install folder last), then registry values,
  // then the registration and the log file itself.
  void UninstallRun() override;
  void StartFinaliser() override;

 private:
  TWizardModel& model_;
};

// The uninstallation's removal of the f logged files, d folders (from the
// last logged to the first) and r registry values, publishing its progress
// through the mailbox: the gauge at every item, the text of string 19 once a
// phase has reached its first per cent. Files are deleted as
// DeleteFileRetrying does, a file still held is asked about; one that stays
// counts in FilesLeft.
void RemoveLoggedItems(TSetupProcess& process, int32_t f, int32_t d, int32_t r);
// String 19 with "<%TNPNAME%>", "<%FNUM%>" and "<%FTOTAL%>" filled in.
std::u16string FormatProgress(const TSetupProcess& process, const std::u16string& name, int32_t k, int32_t n);
// True once item k has reached at least 1 % of its phase of n items, so
// long phases do not repaint for their first items.
bool ShouldRefresh(int32_t k, int32_t n);
// Writes the package's "FINALISE.EXE" completely to "FINALISE.exe" in the
// temporary folder and starts it through the shell, without waiting, with
// the running program's path in double quotes. Nothing is started when the
// entry is missing or empty or the file could not be written; nothing is
// reported.
void RunFinaliser(TSetupProcess& process);
