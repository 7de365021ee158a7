// ReplaceAll: the text replacement every format and command uses for its
// placeholders and path variables.
#pragma once

#include <string>
#include <string_view>

// Replaces every occurrence of search (ASCII letters compared without case,
// every other character exactly) by replacement, looking again from the start
// after each replacement, so a run like "\\\\" replaced by "\" collapses to
// one. When the replacement itself contains the search text that rule would
// never end; the search then resumes after the inserted text instead.
std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view search,
                          std::u16string_view replacement);
