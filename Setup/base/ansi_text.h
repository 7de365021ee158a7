// Case handling of 8-bit text in the system's code page (Windows-1252 rules,
// identical on every host so that names match the same way everywhere).
#pragma once

#include <string>
#include <string_view>

char AnsiLowerChar(char c);
std::string AnsiLowerCase(std::string_view text);
bool AnsiSameText(std::string_view a, std::string_view b);
// ASCII-only folding (A-Z against a-z), as used by the install log.
bool AsciiSameText(std::string_view a, std::string_view b);
std::string AsciiLowerCase(std::string_view text);
std::string AsciiUpperCase(std::string_view text);
