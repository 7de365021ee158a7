// Arbitrary bytes as an install log, and the removals the uninstallation run
// makes of it, recorded rather than done (TFuzzSystem::Planning).
//
// What holds: the run removes what the log names and nothing else, in the
// documented order: each logged file with its path variables expanded, the
// logged folders from the last to the first, each registry value whose entry
// names a root, key and value, then the uninstall registration and the log
// file itself. Paths are not confined to the install folder and the shell
// folders yet (a logged "C:\Windows\x" is removed as named); once the run
// refuses such paths, this target checks that no removal leaves them.
#include <string>

#include "fuzz_setup_process.h"
#include "path_variables.h"
#include "registry_entries.h"
#include "registry_roots.h"
#include "uninstaller.h"
#include "wizard_model.h"
#include "wizard_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzSetup& setup = FuzzSetup();
  TSetupProcess& process = setup.Process;
  TFuzzSystem& system = setup.System;
  process.SetupInfoFile.Info.IsUninstaller = 1;
  process.FilesLeft = 0;
  process.InstallLog.Decode(std::string(reinterpret_cast<const char*>(data), size));
  const TUninstallList& log = process.InstallLog;

  TWizardModel model(process);
  TWizardRuns runs(model);
  model.SetRuns(&runs);
  system.ClearPlan();
  system.Planning = true;
  runs.UninstallRun();
  system.Planning = false;

  // Files, then the log file.
  if (system.DeletedFiles.size() != log.Files.size() + 1) __builtin_trap();
  for (size_t i = 0; i < log.Files.size(); ++i)
    if (system.DeletedFiles[i] != ExpandPathVariables(process, log.Files[i])) __builtin_trap();
  const std::string& logFile = system.DeletedFiles.back();
  const std::string logName = process.SetupInfoFile.Info.UninstallPrefix + "install.log";
  if (logFile.size() < logName.size() || logFile.compare(logFile.size() - logName.size(), logName.size(), logName) != 0)
    __builtin_trap();
  // Folders, last logged first, taken literally.
  if (system.RemovedFolders.size() != log.Folders.size() ||
      !std::equal(log.Folders.rbegin(), log.Folders.rend(), system.RemovedFolders.begin()))
    __builtin_trap();
  // Registry values named by their entries, then the registration.
  std::vector<TFuzzSystem::TRegistryItem> values;
  for (const std::string& entry : log.RegistryValues) {
    const std::vector<std::string> fields = SplitRegistryEntry(entry);
    if (fields.size() >= 3)
      values.push_back({static_cast<RegRoot>(RegRootIndex(fields[0])), RegistryKeyPath(fields[1]), fields[2]});
  }
  const std::string registration = UninstallRegistrationKey(process.SetupInfoFile.Info.SetupShortName);
  values.push_back({RegRoot::LocalMachine, registration, "DisplayName"});
  values.push_back({RegRoot::LocalMachine, registration, "UninstallString"});
  if (system.DeletedValues != values) __builtin_trap();
  if (system.DeletedKeys != std::vector<TFuzzSystem::TRegistryItem>{{RegRoot::LocalMachine, registration, ""}})
    __builtin_trap();
  if (process.FilesLeft != 0) __builtin_trap();
  return 0;
}
