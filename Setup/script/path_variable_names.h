// The names of the path variables, in the order the setup program expands
// them. One list for the run steps (path_variables.cpp) and the compiler,
// which warns about "$NAME" words that are none of these.
#pragma once

#include <array>

inline constexpr std::array<const char*, 10> PathVariableNames = {
    "$INSTDIR", "$INSTALLDIR", "$SMPROGRAMS",        "$PROGRAMFILES",     "$APPDATA",
    "$DESKTOP", "$CDDRIVE",    "$LANGUAGESELECTION", "$COMMONSMPROGRAMS", "$COMMONDESKTOP",
};
