/*
 * Serves the archive engines on behalf of one TSetupProcess. Each call converts between the
 * engines' UTF-8 and the process's UTF-16 text, or maps a path through the file-path map. It then
 * forwards the call to the process's package, language table, progress mailbox or system
 * interface.
 */
#include "setup_patch_host.h"

#include "exit_codes.h"
#include "progress.h"
#include "setup_process.h"
#include "tarn_error.h"
#include "text_encoding.h"
#include "uninstaller.h"

// An empty map falls back to Utf8FilePath.
TSetupPatchHost::TSetupPatchHost(TSetupProcess& process, TFilePathMap filePath)
    : process_(process), filePath_(filePath ? std::move(filePath) : TFilePathMap(&Utf8FilePath)) {}

// Returns the path byte for byte.
std::string TSetupPatchHost::Utf8FilePath(const std::string& systemPath) { return systemPath; }

TPak& TSetupPatchHost::Package() {
  // Raises instead of handing the engines a reference through a null package.
  if (!process_.Package) Raise(ETarnError("the archive engines ran without a setup package"));
  return *process_.Package;
}

std::string TSetupPatchHost::InstallDir() {
  std::string folder = process_.SetupInfoFile.Info.InstallDir;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return filePath_(folder);
}

std::string TSetupPatchHost::GetString(int number) {
  // The number is cut to 16 bits, so 65537 looks up id 1. An id the current language lacks comes
  // back as "NOT FOUND <id>".
  return Utf16ToUtf8(process_.Languages.GetString(static_cast<uint16_t>(number)));
}

void TSetupPatchHost::SetStatusText(const std::string& text) { ::SetStatusText(process_, Utf8ToUtf16(text)); }

void TSetupPatchHost::StepProgress(bool notify) { ::StepProgress(process_, notify); }

void TSetupPatchHost::SetFinishText(const std::string& text) { ::SetFinishText(process_, Utf8ToUtf16(text)); }

void TSetupPatchHost::RequestStop() {
  // Walk checks StopRequested after each line, so the current line finishes first. The closing
  // steps still run after the walk stops.
  process_.ScriptFailed = true;
  process_.StopRequested = true;
}

MessageAnswer TSetupPatchHost::Ask(const std::string& text, const std::string& caption, MessageButtons buttons,
                                   MessageIcon icon) {
  return process_.System.MessageBox(Utf8ToUtf16(text), Utf8ToUtf16(caption), buttons, icon);
}

void TSetupPatchHost::FatalExit(const std::string& text) {
  SaveInstallLogOnExit(process_);
  process_.System.FatalExit(Utf8ToUtf16(text), ExitFatalArchive);
}

// The engine's exit code is ignored, and ExitCancelled is always used.
void TSetupPatchHost::Terminate(int /*exitCode*/) {
  // The engines end the process only when the user chose Cancel.
  SaveInstallLogOnExit(process_);
  process_.System.ExitProcess(ExitCancelled);
}
