// The setup program's command line.
//
//   -silent            no verification window and no wizard window; Next is
//                      pressed on the user's behalf until the run ends
//   -id FOLDER         the install folder (for an uninstaller: the folder whose
//                      install log is read). The argument after "-id" is still
//                      examined as an argument of its own, so "-id -silent"
//                      sets the folder to "-silent" and switches silent mode on.
//   -suppressmsgboxes  no message box is shown; each takes its default answer
//   -log FILE          a plain-text log of the run. FILE is taken as the log's
//                      name only: it is not examined again as a switch.
//
// Switches are compared whole, ignoring case; anything else is ignored. The
// package comes from the first argument when that names an existing file,
// otherwise from the program's own file; the choice looks at the first
// argument alone, so a switch in first place keeps the program's own file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "setup_process.h"

// arguments: without the program name, ANSI text. fileExists decides the
// package file; programPath is the running program's own file.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments, const std::string& programPath,
                              const std::function<bool(const std::string&)>& fileExists);
