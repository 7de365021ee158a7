#include "wizard_runs.h"

#include "text_replace.h"
#include "folder_helpers.h"
#include "path_variables.h"
#include "setup_process.h"
#include "text_encoding.h"
#include "registry_entries.h"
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
  const std::string folder = process.TempFolder.empty() ? system.TempFolder() : process.TempFolder;
  const std::string path = AddTrailingBackslash(folder) + "FINALISE.exe";
  if (!TryWriteBufferToFile(process, path, data.data(), data.size(), problem)) return;
  system.ShellStart(path, "\"" + system.ProgramPath() + "\"", false, nullptr);
}

void TWizardModel::ApplyMailbox() {
  TProgressMailbox& box = process_.Mailbox;
  std::u16string status, finish;
  int32_t count = 0;
  bool statusChanged, progressChanged, finishChanged;
  {
    TLock lock(box.Lock);
    statusChanged = box.StatusChanged;
    progressChanged = box.ProgressChanged;
    finishChanged = box.FinishChanged;
    if (statusChanged) status = box.StatusText;
    if (finishChanged) finish = box.FinishText;
    count = box.ProgressCount;
    box.StatusChanged = box.ProgressChanged = box.FinishChanged = false;
  }
  if (statusChanged) SetCaption(PatchingStatusLabel, status, true);
  if (progressChanged && PatchingProgressBar && PatchingProgressBar->Gauge.SetProgress(count))
    view_->ControlChanged(*PatchingProgressBar, true);
  if (finishChanged) SetCaption(FinishText, finish, true);
}

void TWizardModel::SetGauge(int32_t progress, int32_t max, bool setMax) {
  if (!PatchingProgressBar) return;
  TGradGauge& gauge = PatchingProgressBar->Gauge;
  gauge.SetProgress(progress);
  if (setMax) gauge.SetMax(max);  // 0 keeps the previous maximum
  view_->ControlChanged(*PatchingProgressBar, true);
}

// The script runs on the runner thread; this thread keeps the window alive
// and copies the runner's progress onto the page until the runner clears
// RunRequested.
void TWizardModel::InstallRun() {
  for (auto& page : PageControl.PageList) {
    if (page->PageType != ptLanguageSelection) continue;
    for (TPageControl* control : page->Controls)
      if (control->Kind == TControlKind::Radio && control->Checked) {
        process_.LanguageSelection = Utf16ToAnsiLossy(control->Caption);
        break;
      }
  }
  SetWorkingState(true);
  const int n = process_.Package ? process_.Package->CountGroupedEntries() : 0;
  SetCaption(PatchingStatusLabel, u"Status: 0 of " + Decimal(n) + u" files extracted", true);
  SetGauge(0, n, true);
  process_.InstallLog.AddFolder(process_.SetupInfoFile.Info.InstallDir);
  process_.CurrentLine = -1;
  process_.RunRequested = true;
  process_.Wake();
  // Window messages are handled at least every few milliseconds; the runner
  // wakes this thread when it publishes progress (shown at once) and when its
  // pass has ended. A silent run has no window to keep alive and waits for the
  // end alone.
  const bool silent = SilentMode();
  while (process_.RunRequested) {
    view_->PumpMessages();
    ApplyMailbox();
    process_.WaitForWake(silent ? 50 : 10, !silent, [this] { return !process_.RunRequested; });
  }
  // What the runner published last (the finish text of a failure) must
  // not be lost between the last poll and the end of the run.
  ApplyMailbox();
  PageControl.GoToPage(PageControl.CurrentPage + 1);
  view_->PageShown();
  SetWorkingState(false);
  if (SilentMode()) EndSilentRun();
}

// Runs on the main thread: files, then folders from the last logged to the
// first (inner folders before their parents, the install folder last), then
// registry values, then the registration and the log file itself.
void TWizardModel::UninstallRun() {
  SetWorkingState(true);
  TSystem& system = process_.System;
  const TUninstallList& log = process_.InstallLog;
  const auto f = static_cast<int32_t>(log.Files.size());
  const auto d = static_cast<int32_t>(log.Folders.size());
  const auto r = static_cast<int32_t>(log.RegistryValues.size());
  SetCaption(PatchingStatusLabel, u"Status: 0 of " + Decimal(f + d + r) + u" items remaining", true);
  SetGauge(0, f + d + r, true);
  auto refresh = [&](const std::u16string& name, int32_t k, int32_t n, int32_t position) {
    if (!ShouldRefresh(k, n)) return;
    SetCaption(PatchingStatusLabel, FormatProgress(process_, name, k, n), true);
    if (PatchingProgressBar) {
      PatchingProgressBar->Gauge.SetProgress(position);
      view_->ControlChanged(*PatchingProgressBar, true);
    }
  };
  for (int32_t k = 1; k <= f; ++k) {
    refresh(u"", k, f, k);
    const std::string path = ExpandPathVariables(process_, log.Files[static_cast<size_t>(k - 1)]);
    if (system.FileExists(path) && !system.DeleteFile(path)) ++process_.FilesLeft;
  }
  const std::u16string folderName = AnsiShaped(process_.Languages.GetString(25));
  for (int32_t k = 1; k <= d; ++k) {
    refresh(folderName, k, d, f + k);
    const std::string& folder = log.Folders[static_cast<size_t>(d - k)];
    if (system.FolderExists(folder)) system.RemoveFolder(folder);
  }
  const std::u16string registryName = AnsiShaped(process_.Languages.GetString(24));
  for (int32_t k = 1; k <= r; ++k) {
    refresh(registryName, k, r, f + d + k);
    DeleteLoggedRegistryValue(process_, log.RegistryValues[static_cast<size_t>(k - 1)]);
  }
  RemoveUninstallRegistration(process_);
  DeleteInstallLogFile(process_);
  SetWorkingState(false);
  PageControl.GoToPage(PageControl.CurrentPage + 1);
  view_->PageShown();
  // A silent run that has reached the finish page ends there, as the
  // installation run does, even when further pages (a main layout placed
  // last) follow it and the next Next would leave the finish page behind.
  if (SilentMode() && PageControl.CurrentType() == ptFinish) EnterFinishPage();
}
