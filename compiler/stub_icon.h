// Gives the copy of the setup program the installer page set's icon.
#pragma once

#include <string>

// Replaces the icon group "MAINICON" of the program at exePath (every
// language of it, and the icon images it referred to) by all images of the
// .ico file, as icon images 1..n and a group "MAINICON" in the neutral
// language. Works on every host (the resource section is rebuilt by
// pe_resources, not by the platform). exePath must not carry appended data
// yet: the resource section grows or shrinks and what follows it moves.
bool ApplyStubIcon(const std::string& exePath, const std::string& iconPath, std::string& why);
