// Path variables ("$INSTDIR" and the others) and the small text helpers the
// run steps share. Text with path variables is UTF-16 where it is shown and
// 8-bit (ANSI) where it is a path; both forms are offered.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct TSetupProcess;

// Replaces, ignoring case, "$INSTDIR", "$INSTALLDIR", "$SMPROGRAMS",
// "$PROGRAMFILES", "$APPDATA", "$DESKTOP", "$CDDRIVE", "$LANGUAGESELECTION",
// "$COMMONSMPROGRAMS", "$COMMONDESKTOP" and then "%NAME%" environment tokens; finally every run of backslashes
// becomes one, except a leading "\\" of a network path.
std::string ExpandPathVariables(TSetupProcess& process, const std::string& text);
std::u16string ExpandPathVariables(TSetupProcess& process, const std::u16string& text);
// The reverse, for paths recorded in the install log.
std::string CollapsePathVariables(TSetupProcess& process, const std::string& text);
std::string ExpandEnvironmentTokens(const TSetupProcess& process, const std::string& text);
// Fills EnvironmentTable from the process environment: every entry of the
// block but the first, split at its first "=".
void LoadEnvironmentTable(TSetupProcess& process);
// "$CDDRIVE" replaced by the first CD-ROM root under which the file exists;
// the text unchanged when none holds it.
std::string ResolveCDDrive(TSetupProcess& process, const std::string& text);

std::string AddTrailingBackslash(const std::string& text);
// The parts of a path after and up to (including) its last "\" or ":".
std::string FileNamePart(const std::string& path);
std::string FolderPart(const std::string& path);
// The decimal integer of the whole text, or -1.
int32_t IntOrMinusOne(const std::string& text);
// Split at the first "="; without one, the key is empty and the value whole.
std::pair<std::u16string, std::u16string> SplitKeyValue(const std::u16string& text);
