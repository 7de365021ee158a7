// "uninstalllogsave" and "uninstalllogload": the install log written or read
// at a point the script chooses (folder expanded, prefix as written).
#include "path_variables.h"
#include "run_steps.h"
#include "script_lines.h"
#include "setup_process.h"
#include "system_files.h"
#include "uninstaller.h"

namespace {
std::string LogFolder(TSetupProcess& process, const TCompLine& line) {
  return FolderWithoutTrailingBackslash(ExpandPathVariables(process, line.Param(1)));
}

std::string LogPrefix(const TCompLine& line) { return line.Params.size() >= 2 ? line.Param(2) : std::string(); }
}  // namespace

void TRunSteps::RunUninstallLogSave(int32_t index) {
  const TCompLine& line = ScriptLine(process_, index);
  // A failed save is reported to the user; the script goes on.
  SaveInstallLog(process_, LogFolder(process_, line), LogPrefix(line));
}

void TRunSteps::RunUninstallLogLoad(int32_t index) {
  const TCompLine& line = ScriptLine(process_, index);
  // What this run has recorded so far (the install folder first of all)
  // stays, after the loaded entries. A damaged log gives what it holds.
  LoadInstallLogMerged(process_, LogFolder(process_, line), LogPrefix(line));
}
