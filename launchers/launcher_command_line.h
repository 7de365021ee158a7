// How a launcher builds the command line of the program it starts.
#pragma once

#include <string>
#include <vector>

// The folder of a program's file, without a trailing backslash; a drive root
// keeps its backslash ("C:\").
std::wstring LauncherFolder(const std::wstring& programPath);

// One argument written so that the started program's usual argument parsing
// (CommandLineToArgvW, the C runtime's) gives it back unchanged: bare when it
// holds no blank, tab, line break or quote and is not empty; otherwise in
// quotes, with each quote escaped by a backslash and the backslashes before a
// quote or the closing quote doubled.
std::wstring QuoteArgument(const std::wstring& argument);

// The quoted path of target in folder, then each argument after a blank.
std::wstring LauncherCommandLine(const std::wstring& folder, const std::wstring& target,
                                 const std::vector<std::wstring>& arguments);
