#include "run_steps.h"

#include "pak_update.h"
#include "path_variables.h"
#include "setup_patch_host.h"
#include "setup_process.h"
#include "vfs_update.h"

TRunSteps::TRunSteps(TSetupProcess& process) : process_(process) {
  // Files go into the install log in their path-variable form, so the log
  // still fits when the uninstaller's folders differ.
  if (!process_.InstallLog.CollapsePath)
    process_.InstallLog.CollapsePath = [&process](const std::string& path) {
      return CollapsePathVariables(process, path);
    };
}

TRunSteps::~TRunSteps() {
  if (CommandRuntime() == this) SetCommandRuntime(nullptr);
}
