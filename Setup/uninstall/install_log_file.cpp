// Saving and loading the install log through the system interface.
#include "buffer_type.h"
#include "setup_process.h"
#include "system_files.h"
#include "removal_rules.h"
#include "text_encoding.h"
#include "uninstaller.h"

namespace {
std::string InstallFolder(const TSetupProcess& process) {
  return FolderWithoutTrailingBackslash(process.SetupInfoFile.Info.InstallDir);
}

std::string LogFilePath(const std::string& folder, const std::string& prefix) {
  return JoinSystemPath(folder, prefix + "install.log");
}

void ReportSaveFailure(TSetupProcess& process, const std::string& path, const std::string& reason) {
  process.System.MessageBox(u"Unable to save the install log " + Utf8ToUtf16(path) + u": " + Utf8ToUtf16(reason) +
                                u"\nThe installation cannot be removed by an uninstaller.",
                            u"Setup Error", MessageButtons::Ok, MessageIcon::Error);
}

bool RecordedAnything(const TUninstallList& log) {
  return !log.Files.empty() || !log.RegistryValues.empty() || !log.Folders.empty();
}

// Appends entries that are already in their logged form.
void AppendLogged(TUninstallList& log, const TUninstallList& from) {
  for (const std::string& file : from.Files) log.AddFile(file);
  for (const std::string& value : from.RegistryValues) log.AddRegistryValue(value);
  for (const std::string& folder : from.Folders) log.AddFolder(folder);
}
}  // namespace

bool SaveInstallLog(TSetupProcess& process) {
  return SaveInstallLog(process, InstallFolder(process), process.SetupInfoFile.Info.UninstallPrefix);
}

bool SaveInstallLog(TSetupProcess& process, const std::string& folder, const std::string& prefix) {
  const std::string path = LogFilePath(folder, prefix);
  std::string content, reason;
  if (!process.InstallLog.Encode(content, reason)) {
    ReportSaveFailure(process, path, reason);
    return false;
  }
  if (ReplaceSystemFile(process.System, path, content.data(), content.size(), reason)) return true;
  ReportSaveFailure(process, path, reason);
  return false;
}

void SaveInstallLogOnExit(TSetupProcess& process) noexcept {
  // The process is ending on another error; that one is the one to report.
  RanToEnd([&] {
    if (!RecordedAnything(process.InstallLog)) return;
    // Nothing of this run lies in an install folder that does not exist.
    if (!process.System.FolderExists(InstallFolder(process))) return;
    SaveInstallLog(process);
  });
}

bool LoadInstallLogMerged(TSetupProcess& process, const std::string& folder, const std::string& prefix) {
  const std::string path = LogFilePath(folder, prefix);
  if (!process.System.FileExists(path)) return true;
  std::string content;
  bool tooLarge = false;
  bool readable = ReadBoundedSystemFile(process.System, path, MaxInstallLogBytes, content, tooLarge);
  TUninstallList loaded;
  bool complete = readable && loaded.Decode(content);
  // A log lying in the install folder before this installation may come from
  // anyone: what it names is carried into this installation's log, and the
  // uninstaller would remove it, only when an uninstall may remove it.
  std::vector<std::string> problems;
  if (tooLarge) problems.push_back("the file is larger than any install log (" + std::to_string(MaxInstallLogBytes) + " bytes)");
  for (std::string& problem : InstallLogProblems(process, RemovalScopeOf(process), loaded))
    problems.push_back(std::move(problem));
  if (!problems.empty()) {
    for (const std::string& problem : problems)
      process.System.LogLine("Install log " + path + " not loaded: " + problem);
    process.System.MessageBox(u"The install log " + Utf8ToUtf16(path) +
                                  u" was not loaded: it names what an uninstall may not remove (" +
                                  Utf8ToUtf16(problems.front()) +
                                  (problems.size() > 1 ? u", and " + Utf8ToUtf16(std::to_string(problems.size() - 1)) +
                                                             u" more" : u"") + u").",
                              u"Setup Error", MessageButtons::Ok, MessageIcon::Error);
    return false;
  }

  TUninstallList& log = process.InstallLog;
  TUninstallList recorded;
  recorded.Files = log.Files;
  recorded.RegistryValues = log.RegistryValues;
  recorded.Folders = log.Folders;
  // Both sides are in logged form already; collapsing them again could only
  // change them.
  auto collapse = std::move(log.CollapsePath);
  log.CollapsePath = nullptr;
  log.Clear();
  AppendLogged(log, loaded);
  AppendLogged(log, recorded);
  log.CollapsePath = std::move(collapse);
  return complete;
}

bool DeleteInstallLogFile(TSetupProcess& process) {
  const std::string path = LogFilePath(InstallFolder(process), process.SetupInfoFile.Info.UninstallPrefix);
  return !process.System.FileExists(path) || process.System.DeleteFile(path);
}
