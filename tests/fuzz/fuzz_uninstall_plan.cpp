// Arbitrary bytes as an install log, and the removals the uninstallation run
// makes of it, recorded rather than done (TFuzzSystem::Planning).
//
// What holds: the run removes what the log names and the removal rules allow
// and nothing else, in the documented order: each allowed logged file with
// its path variables expanded, the allowed logged folders from the last to
// the first, each registry value whose entry the rules allow, then the
// uninstall registration and the log file itself. No file removed lies
// outside the install folder and the shortcut folders, and every refused
// item counts as an item left behind.
#include <string>

#include "fuzz_setup_process.h"
#include "path_variables.h"
#include "registry_entries.h"
#include "registry_roots.h"
#include "removal_rules.h"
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

  const TRemovalScope scope = RemovalScopeOf(process);
  int32_t refused = 0;
  // Files, then the log file.
  std::vector<std::string> files;
  for (const std::string& logged : log.Files) {
    const TRemovalCheck check = CheckFileRemoval(scope, ExpandPathVariables(process, logged));
    if (check.Allowed)
      files.push_back(check.Path);
    else
      ++refused;
  }
  if (system.DeletedFiles.size() != files.size() + 1) __builtin_trap();
  if (!std::equal(files.begin(), files.end(), system.DeletedFiles.begin())) __builtin_trap();
  auto inside = [](const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '\\';
  };
  for (const std::string& file : files) {
    bool allowed = inside(file, scope.InstallFolder);
    for (const std::string& folder : scope.ShortcutFolders) allowed = allowed || inside(file, folder);
    if (!allowed) __builtin_trap();
  }
  const std::string& logFile = system.DeletedFiles.back();
  const std::string logName = process.SetupInfoFile.Info.UninstallPrefix + "install.log";
  if (logFile.size() < logName.size() || logFile.compare(logFile.size() - logName.size(), logName.size(), logName) != 0)
    __builtin_trap();
  // Folders, last logged first.
  std::vector<std::string> folders;
  for (auto it = log.Folders.rbegin(); it != log.Folders.rend(); ++it) {
    const TRemovalCheck check = CheckFolderRemoval(scope, *it);
    if (check.Allowed)
      folders.push_back(check.Path);
    else
      ++refused;
  }
  if (system.RemovedFolders != folders) __builtin_trap();
  // Registry values the rules allow, then the registration's values and key.
  std::vector<TFuzzSystem::TRegistryItem> values;
  for (const std::string& entry : log.RegistryValues) {
    if (!RegistryRemovalProblem(entry).empty()) {
      ++refused;
      continue;
    }
    const std::vector<std::string> fields = SplitRegistryEntry(entry);
    if (fields.size() >= 3)
      values.push_back({static_cast<RegRoot>(RegRootIndex(fields[0])), RegistryKeyPath(fields[1]), fields[2]});
  }
  const std::string registration = UninstallRegistrationKey(process.SetupInfoFile.Info.SetupShortName);
  if (system.DeletedValues.size() < values.size() ||
      !std::equal(values.begin(), values.end(), system.DeletedValues.begin()))
    __builtin_trap();
  for (size_t i = values.size(); i < system.DeletedValues.size(); ++i)
    if (system.DeletedValues[i].Root != RegRoot::LocalMachine || system.DeletedValues[i].Key != registration)
      __builtin_trap();
  if (system.DeletedKeys != std::vector<TFuzzSystem::TRegistryItem>{{RegRoot::LocalMachine, registration, ""}})
    __builtin_trap();
  if (process.FilesLeft != refused) __builtin_trap();
  return 0;
}
