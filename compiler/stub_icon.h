// Gives the copy of the setup program the installer page set's icon.
#pragma once

#include <string>

// Replaces the icon group "MAINICON" of the program at exePath (every
// language of it, and the icon images it referred to) by all images of the
// .ico file, as icon images 1..n and a group "MAINICON" in the neutral
// language. Needs the platform's resource update functions: on hosts without
// them it returns false and says so in why. exePath must not carry appended
// data yet: the resource update rewrites the file.
bool ApplyStubIcon(const std::string& exePath, const std::string& iconPath, std::string& why);
