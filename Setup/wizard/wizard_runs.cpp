#include "wizard_runs.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "folder_helpers.h"
#include "path_variables.h"
#include "registry_entries.h"
#include "removal_rules.h"
#include "setup_process.h"
#include "text_encoding.h"
#include "text_replace.h"
#include "uninstaller.h"
#include "wizard_model.h"

namespace {
std::u16string Decimal(int64_t n) { return AnsiToUtf16(std::to_string(n)); }

// A language string as the system code page can hold it.
std::u16string AnsiShaped(const std::u16string& text) { return AnsiToUtf16(Utf16ToAnsiLossy(text)); }
}  // namespace

std::u16string FormatProgress(const TSetupProcess& process, const std::u16string& name, int32_t k, int32_t n) {
  std::u16string text = process.Languages.GetString(19);
  text = ReplaceAll(text, u"<%TNPNAME%>", name);
  text = ReplaceAll(text, u"<%FNUM%>", Decimal(k));
  return ReplaceAll(text, u"<%FTOTAL%>", Decimal(n));
}

bool ShouldRefresh(int32_t k, int32_t n) {
  if (n <= 0) return false;
  return static_cast<int64_t>(static_cast<double>(k) * 100.0 / n) > 0;
}

void RunFinaliser(TSetupProcess& process) {
  // The uninstallation is complete; a finaliser that cannot be read or
  // started only leaves the uninstaller file behind.
  TSystem& system = process.System;
  TBytes data;
  uint32_t size = 0;
  std::string problem;
  if (!process.Package || !process.Package->ReadFileByName("FINALISE.EXE", 0, data, size, &problem) || data.empty())
    return;
  // The finaliser runs elevated from the user's temporary folder, which the
  // user (or a program of theirs) can write to: it goes into a folder this
  // run makes under a fresh name, as a new file. A folder or file someone
  // left under the name is never used, so nothing planted there is started.
  const std::string temp = AddTrailingBackslash(process.TempFolder.empty() ? system.TempFolder() : process.TempFolder);
  uint64_t seed = system.TickCount() ^ (reinterpret_cast<uintptr_t>(&data) << 16);
  std::string folder;
  for (int attempt = 0; attempt < 64 && folder.empty(); ++attempt) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    char name[32];
    std::snprintf(name, sizeof name, "TarnFinalise-%08x", static_cast<unsigned>(seed >> 32));
    if (system.CreateFolder(temp + name)) folder = temp + name;
  }
  if (folder.empty()) return;
  const std::string path = folder + "\\FINALISE.exe";
  std::unique_ptr<TStream> file = system.OpenFile(path, FileMode::CreateNew);
  if (!file) return;
  const bool written = file->WriteExact(data.data(), data.size()) && file->Flush();
  file.reset();
  if (!written) {
    system.DeleteFile(path);
    system.RemoveFolder(folder);
    return;
  }
  system.ShellStart(path, "\"" + system.ProgramPath() + "\"", false, nullptr);
}

// The script runs on the runner thread; this thread keeps the window alive
// and copies the runner's progress onto the page until the runner clears
// RunRequested.
void TWizardRuns::InstallRun() {
  TSetupProcess& process = model_.Process();
  TWizardView& view = model_.View();
  for (auto& page : model_.PageControl.PageList) {
    if (page->PageType != ptLanguageSelection) continue;
    for (TPageControl* control : page->Controls)
      if (control->Kind == TControlKind::Radio && control->Checked) {
        process.LanguageSelection = Utf16ToAnsiLossy(control->Caption);
        break;
      }
  }
  model_.SetWorkingState(true);
  const int n = process.Package ? process.Package->CountGroupedEntries() : 0;
  model_.SetCaption(model_.PatchingStatusLabel, u"Status: 0 of " + Decimal(n) + u" files extracted", true);
  model_.SetGauge(0, n, true);
  process.InstallLog.AddFolder(process.SetupInfoFile.Info.InstallDir);
  process.CurrentLine = -1;
  process.RunRequested = true;
  process.Wake();
  // Window messages are handled at least every few milliseconds; the runner
  // wakes this thread when it publishes progress (shown at once) and when its
  // pass has ended. A silent run has no window to keep alive and waits for the
  // end alone.
  const bool silent = model_.SilentMode();
  while (process.RunRequested) {
    view.PumpMessages();
    model_.ApplyMailbox();
    process.WaitForWake(silent ? 50 : 10, !silent, [&process] { return !process.RunRequested; });
  }
  // What the runner published last (the finish text of a failure) must
  // not be lost between the last poll and the end of the run.
  model_.ApplyMailbox();
  model_.ShowPageAfterRun();
  model_.SetWorkingState(false);
  if (silent) model_.EndSilentRun();
}

// Runs on the main thread: files, then folders from the last logged to the
// first (inner folders before their parents, the install folder last), then
// registry values, then the registration and the log file itself.
void TWizardRuns::UninstallRun() {
  TSetupProcess& process = model_.Process();
  model_.SetWorkingState(true);
  TSystem& system = process.System;
  const TUninstallList& log = process.InstallLog;
  const auto f = static_cast<int32_t>(log.Files.size());
  const auto d = static_cast<int32_t>(log.Folders.size());
  const auto r = static_cast<int32_t>(log.RegistryValues.size());
  model_.SetCaption(model_.PatchingStatusLabel, u"Status: 0 of " + Decimal(f + d + r) + u" items remaining", true);
  model_.SetGauge(0, f + d + r, true);
  auto refresh = [&](const std::u16string& name, int32_t k, int32_t n, int32_t position) {
    if (!ShouldRefresh(k, n)) return;
    model_.SetCaption(model_.PatchingStatusLabel, FormatProgress(process, name, k, n), true);
    if (TPageControl* bar = model_.PatchingProgressBar) {
      bar->Gauge.SetProgress(position);
      model_.View().ControlChanged(*bar, true);
    }
  };
  // Every item is checked against what an uninstall may remove (see
  // removal_rules.h); a refused one is left in place, logged, and makes the
  // run end with ExitFilesLeft like a file that could not be deleted.
  const TRemovalScope scope = RemovalScopeOf(process);
  auto refuse = [&](const std::string& what, const std::string& item, const std::string& reason) {
    system.LogLine("Refused to remove the " + what + " " + AnsiToUtf8(item) + ": " + AnsiToUtf8(reason));
    ++process.FilesLeft;
  };
  for (int32_t k = 1; k <= f; ++k) {
    refresh(u"", k, f, k);
    const TRemovalCheck check = CheckFileRemoval(scope, ExpandPathVariables(process, log.Files[static_cast<size_t>(k - 1)]));
    if (!check.Allowed) {
      refuse("file", check.Path, check.Reason);
      continue;
    }
    const RemoveOutcome outcome = system.RemoveContained(check.Path, check.Within, false);
    if (outcome == RemoveOutcome::Failed || outcome == RemoveOutcome::Refused) ++process.FilesLeft;
  }
  const std::u16string folderName = AnsiShaped(process.Languages.GetString(25));
  for (int32_t k = 1; k <= d; ++k) {
    refresh(folderName, k, d, f + k);
    const TRemovalCheck check = CheckFolderRemoval(scope, log.Folders[static_cast<size_t>(d - k)]);
    if (!check.Allowed) {
      refuse("folder", check.Path, check.Reason);
      continue;
    }
    // A folder that still holds files (not logged ones) stays, silently.
    if (system.RemoveContained(check.Path, check.Within, true) == RemoveOutcome::Refused) ++process.FilesLeft;
  }
  const std::u16string registryName = AnsiShaped(process.Languages.GetString(24));
  for (int32_t k = 1; k <= r; ++k) {
    refresh(registryName, k, r, f + d + k);
    const std::string& entry = log.RegistryValues[static_cast<size_t>(k - 1)];
    const std::string problem = RegistryRemovalProblem(entry);
    if (!problem.empty()) {
      refuse("registry value", entry, problem);
      continue;
    }
    DeleteLoggedRegistryValue(process, entry);
  }
  RemoveUninstallRegistration(process);
  DeleteInstallLogFile(process);
  model_.SetWorkingState(false);
  model_.ShowPageAfterRun();
  // A silent run that has reached the finish page ends there, as the
  // installation run does, even when further pages (a main layout placed
  // last) follow it and the next Next would leave the finish page behind.
  if (model_.SilentMode() && model_.PageControl.CurrentType() == ptFinish) model_.EnterFinishPage();
}

void TWizardRuns::StartFinaliser() { RunFinaliser(model_.Process()); }
