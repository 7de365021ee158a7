// mksetup --finalize: a command run on the finished setup program (signing,
// typically). The command is split into words and started directly, without
// a shell, so the output's name is always exactly one argument whatever it
// holds.
#pragma once

#include <string>
#include <vector>

// Splits command into words at blanks and tabs; a double- or single-quoted
// part keeps its blanks (the quotes go, backslashes are taken literally).
// Every "%1" in a word becomes output. False with why for an empty command
// or an unclosed quote.
bool SplitFinalizeCommand(const std::string& command, const std::string& output, std::vector<std::string>& words,
                          std::string& why);

// Starts the words' program (looked up on the PATH) with the other words as
// its arguments and waits for it. Returns its exit code; -1 with why when it
// could not be started or did not end normally.
int RunFinalizeCommand(const std::vector<std::string>& words, std::string& why);
