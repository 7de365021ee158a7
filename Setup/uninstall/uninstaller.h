// The install log on disk and the uninstaller: a copy of the running program
// with a small package of its own, registered with Windows.
//
// Install run: the runner's closing steps call SaveInstallLog and, only when
// it returned true and the setup enables an uninstaller, CreateUninstaller.
// Uninstall run: DeleteLoggedRegistryValue (registry_entries.h) for each
// logged value, then RemoveUninstallRegistration, then DeleteInstallLogFile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TSetupProcess;

// Saves InstallLog as InstallDir + "\" + UninstallPrefix + "install.log".
bool SaveInstallLog(TSetupProcess& process);
// Saves InstallLog as folder + "\" + prefix + "install.log": written to a
// temporary file beside it, then renamed over the old log, so a failed save
// never leaves a cut log behind. A failure is reported to the user (a message
// box naming the file and the reason) and returns false.
bool SaveInstallLog(TSetupProcess& process, const std::string& folder, const std::string& prefix);
// For the paths that end the process early (error report, fatal archive
// exit, Cancel in an archive's Retry/Cancel box): saves the log when this run
// recorded anything and the install folder exists. Never raises an error.
void SaveInstallLogOnExit(TSetupProcess& process) noexcept;
// Reads folder + "\" + prefix + "install.log" and puts its entries in front
// of what this run has recorded (the run's own entries are kept after them,
// duplicates of loaded files and values dropped). Without a file nothing
// changes. False when the file exists but is unreadable or damaged; the
// entries read completely are still merged. A log that names anything an
// uninstall may not remove (removal_rules.h), or is larger than any log, is
// refused whole: a message box and a line per entry in the run log, nothing
// merged, false.
bool LoadInstallLogMerged(TSetupProcess& process, const std::string& folder, const std::string& prefix);

// Writes the uninstaller into the install folder (a temporary file, renamed
// when complete) and only then registers it. A failure is reported to the
// user and returns false; nothing is registered then.
bool CreateUninstaller(TSetupProcess& process);

// The uninstall registration: HKLM "SOFTWARE\...\Uninstall\" + short name.
std::string UninstallRegistrationKey(const std::string& setupShortName);
// One value of the registration: a string, or a number (REG_DWORD).
struct TUninstallValue {
  std::string Name;
  std::string Text;
  bool IsNumber = false;
  uint32_t Number = 0;
};
// What Add/Remove Programs and deployment tools read, for the uninstaller
// exe: its name and how to run it (also silently), the install folder, an
// icon (the "displayicon" setting expanded, else the uninstaller), the
// version, publisher and web site when the script gives them, the size in
// KB, and that it can neither change nor repair the installation.
std::vector<TUninstallValue> UninstallRegistrationValues(TSetupProcess& process, const std::string& exe);
// Deletes the registration's values and the key itself, opening the key
// without creating it. False when the key was there and stays.
bool RemoveUninstallRegistration(TSetupProcess& process);
// Deletes the install log file of this setup (uninstall run's last step).
bool DeleteInstallLogFile(TSetupProcess& process);
