#include "wizard_runs.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "file_retry.h"
#include "folder_helpers.h"
#include "number_format.h"
#include "path_variables.h"
#include "registry_entries.h"
#include "removal_rules.h"
#include "repaint_limiter.h"
#include "system_files.h"
#include "setup_process.h"
#include "text_encoding.h"
#include "text_replace.h"
#include "threading.h"
#include "uninstaller.h"
#include "wizard_model.h"

namespace {
// How often the installation run handles the window's messages.
constexpr uint32_t kPumpIntervalMs = 10;

std::u16string Decimal(int64_t n) { return Utf8ToUtf16(std::to_string(n)); }

// A logged file of the uninstallation, removed only inside the folder the
// removal rules allow and never through a link (RemoveContained): read-only
// cleared, a held file tried again for a few seconds, then the user is asked
// to close the game; Cancel leaves the file (it counts in FilesLeft), and so
// does a removal the system layer refuses.
bool DeleteLoggedFile(TSystem& system, const TRemovalCheck& check) {
  for (;;) {
    RemoveOutcome outcome = RemoveOutcome::Failed;
    const bool ended = RetryWhileHeld(
        system,
        [&] {
          outcome = system.RemoveContained(check.Path, check.Within, false);
          return outcome != RemoveOutcome::Failed;
        },
        [&] { system.ClearReadOnly(check.Path); }, {});
    if (ended) return outcome != RemoveOutcome::Refused;
    if (!MayPassWithTime(system.LastFileFailure())) return false;
    if (!AskAboutHeldFile(system, "delete", check.Path, system.LastErrorText())) return false;
  }
}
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
  // user (or a program of theirs) can write to: it goes into a private folder
  // this run makes under a fresh name, as a new file, and starts only while
  // held and found to be the bytes written. A folder or file someone left
  // under the name is never used, so nothing planted there is started.
  const std::string temp = AddTrailingBackslash(process.TempFolder.empty() ? system.TempFolder() : process.TempFolder);
  const std::string folder = MakePrivateFolder(system, temp, "TarnFinalise-",
                                              system.TickCount() ^ (reinterpret_cast<uintptr_t>(&data) << 16));
  if (folder.empty()) return;
  const std::string path = folder + "\\FINALISE.exe";
  std::unique_ptr<TStream> file = system.OpenFile(path, FileMode::CreateNew);
  if (!file) return;
  const bool written = file->WriteExact(data.data(), data.size()) && file->Flush();
  file.reset();
  if (!written || !system.StartVerifiedProgram(path, "\"" + system.ProgramPath() + "\"", data.data(), data.size())) {
    system.DeleteFile(path);
    system.RemoveFolder(folder);
  }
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
        process.LanguageSelection = Utf16ToUtf8(control->Caption);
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
  // Window messages are handled every few milliseconds; what the runner
  // published is shown at a steady rate (the mailbox holds the latest
  // text and count), so the runner never waits for a repaint. The runner
  // wakes this thread when its pass has ended. A silent run has no window to
  // keep alive and waits for the end alone.
  const bool silent = model_.SilentMode();
  TRepaintLimiter frames;
  while (process.RunRequested) {
    view.PumpMessages();
    if (frames.Due(process.System.TickCount())) model_.ApplyMailbox();
    process.WaitForWake(silent ? 50 : kPumpIntervalMs, false, [&process] { return !process.RunRequested; });
  }
  // What the runner published last (the finish text of a failure) must
  // not be lost between the last poll and the end of the run.
  model_.ApplyMailbox();
  if (process.Cancelled) {  // the closing steps have saved what was installed
    model_.SetWorkingState(false);
    model_.EndCancelledRun();
    return;
  }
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
  {
    TLock hold(process.Mailbox.Lock);
    process.Mailbox.StatusChanged = process.Mailbox.ProgressChanged = process.Mailbox.FinishChanged = false;
  }
  // The removal works on a thread of its own and publishes its progress
  // through the mailbox, as the installation's runner does: this thread
  // keeps the window answering and paints at a steady rate, so painting never
  // slows the removal down.
  std::atomic<bool> removed{false};
  TThread worker;
  worker.Start([&] {
    RemoveLoggedItems(process, f, d, r);
    removed = true;
    process.Wake();
  });
  TWizardView& view = model_.View();
  TRepaintLimiter frames;
  do {  // the messages are looked at once at least, however short the work
    view.PumpMessages();
    if (frames.Due(system.TickCount())) model_.ApplyMailbox();
    process.WaitForWake(kPumpIntervalMs, false, [&removed] { return removed.load(); });
  } while (!removed);
  worker.Join();
  model_.ApplyMailbox();  // the last count
  RemoveUninstallRegistration(process);
  DeleteInstallLogFile(process);
  model_.SetWorkingState(false);
  model_.ShowPageAfterRun();
  // A silent run that has reached the finish page ends there, as the
  // installation run does, even when further pages (a main layout placed
  // last) follow it and the next Next would leave the finish page behind.
  if (model_.SilentMode() && model_.PageControl.CurrentType() == ptFinish) model_.EnterFinishPage();
}

void RemoveLoggedItems(TSetupProcess& process, int32_t f, int32_t d, int32_t r) {
  TSystem& system = process.System;
  const TUninstallList& log = process.InstallLog;
  // Every item moves the gauge; the text changes from the first per cent of
  // a phase on (ShouldRefresh). The window shows the latest of both.
  auto publish = [&process](const std::u16string& name, int32_t k, int32_t n, int32_t position) {
    const bool text = ShouldRefresh(k, n);
    std::u16string status = text ? FormatProgress(process, name, k, n) : std::u16string();
    TLock hold(process.Mailbox.Lock);
    if (text) {
      process.Mailbox.StatusText = std::move(status);
      process.Mailbox.StatusChanged = true;
    }
    process.Mailbox.ProgressCount = position;
    process.Mailbox.ProgressChanged = true;
  };
  // Every item is checked against what an uninstall may remove (see
  // removal_rules.h); a refused one is left in place, logged, and makes the
  // run end with ExitFilesLeft like a file that could not be deleted.
  const TRemovalScope scope = RemovalScopeOf(process);
  auto refuse = [&](const std::string& what, const std::string& item, const std::string& reason) {
    system.LogLine("Refused to remove the " + what + " " + item + ": " + reason);
    ++process.FilesLeft;
  };
  for (int32_t k = 1; k <= f; ++k) {
    publish(u"", k, f, k);
    const TRemovalCheck check =
        CheckFileRemoval(scope, ExpandPathVariables(process, log.Files[static_cast<size_t>(k - 1)]));
    if (!check.Allowed) {
      refuse("file", check.Path, check.Reason);
      continue;
    }
    if (!DeleteLoggedFile(system, check)) ++process.FilesLeft;
  }
  const std::u16string folderName = process.Languages.GetString(25);
  for (int32_t k = 1; k <= d; ++k) {
    publish(folderName, k, d, f + k);
    const TRemovalCheck check = CheckFolderRemoval(scope, log.Folders[static_cast<size_t>(d - k)]);
    if (!check.Allowed) {
      refuse("folder", check.Path, check.Reason);
      continue;
    }
    // A folder that still holds files (not logged ones) stays, silently.
    if (system.RemoveContained(check.Path, check.Within, true) == RemoveOutcome::Refused) ++process.FilesLeft;
  }
  const std::u16string registryName = process.Languages.GetString(24);
  for (int32_t k = 1; k <= r; ++k) {
    publish(registryName, k, r, f + d + k);
    const std::string& entry = log.RegistryValues[static_cast<size_t>(k - 1)];
    const std::string problem = RegistryRemovalProblem(entry);
    if (!problem.empty()) {
      refuse("registry value", entry, problem);
      continue;
    }
    DeleteLoggedRegistryValue(process, entry);
  }
}

void TWizardRuns::StartFinaliser() { RunFinaliser(model_.Process()); }
