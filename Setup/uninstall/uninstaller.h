// The install log on disk and the uninstaller: a copy of the running program
// with a small package of its own, registered with Windows.
#pragma once

struct TSetupProcess;

// Saves InstallLog as InstallDir + "\" + UninstallPrefix + "install.log":
// written to a temporary file beside it, then renamed over the old log. A
// failure is reported to the user (message box) and returns false.
bool SaveInstallLog(TSetupProcess& process);
// Saves the log when this run recorded anything; for the paths that end the
// process early (error report, fatal archive exit). Never throws.
void SaveInstallLogOnExit(TSetupProcess& process) noexcept;
// Writes the uninstaller into the install folder, then registers it. Only
// after SaveInstallLog succeeded.
void CreateUninstaller(TSetupProcess& process);
