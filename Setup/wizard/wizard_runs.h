// Helpers of the installation and uninstallation runs (the runs themselves
// are TWizardModel::InstallRun and UninstallRun) and the finaliser start.
#pragma once

#include <cstdint>
#include <string>

struct TSetupProcess;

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
