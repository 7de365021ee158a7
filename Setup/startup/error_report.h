// The last-resort error path: writes a plain-text report into the temporary
// folder, tells the user where it is, opens it and ends the process with
// ExitErrorReport. One report per process, whichever thread fails first.
#pragma once

#include <string>

struct TSetupProcess;

// stage: "Verification Stage", "Setup Thread" or empty ("Unknown").
[[noreturn]] void WriteErrorReport(TSetupProcess& process, const std::string& message, const std::string& stage);
