// Names Windows does not take as they are written. A file or folder name
// that is a device name ("CON", "nul.txt", "COM1") opens the device instead
// of a file; a name that ends in a dot or a blank is stored without them,
// so it names another item than the one written (". ." is "..").
#pragma once

#include <string>

// Why one part of a path (no "\" or "/" in it) cannot name a file or folder
// of its own: "names the device X" or "ends in a dot or blank"; empty when it
// can. "." and ".." are left to the caller.
std::string SpecialNameProblem(const std::string& part);
