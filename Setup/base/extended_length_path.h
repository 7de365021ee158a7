// Paths beyond the old 260-character limit. The file API takes longer paths
// in their extended-length form ("\\?\C:\..." and "\\?\UNC\server\share\..."),
// which the system passes on unchanged: no "." or ".." parts are resolved,
// "/" is not a separator and trailing dots and blanks of a name are kept.
// ExtendedLengthPath does that normalising itself before it adds the prefix,
// so both forms name the same file.
#pragma once

#include <cstddef>
#include <string>

// Paths shorter than this keep their usual form (a folder's path must leave
// room for an 8.3 file name below it: 260 - 12).
constexpr size_t kLongPathLength = 248;

// An absolute path ("X:\..." or "\\server\share\...") of kLongPathLength
// characters or more in extended-length form: separators made "\", doubled
// ones and "." parts dropped, ".." parts resolved (never above the drive or
// share), trailing dots and blanks of each name removed. Anything else (a
// short path, a relative one, one that already has a "\\?\" or "\\.\"
// prefix) is returned as it is. Works on ANSI and UTF-8 text alike.
std::string ExtendedLengthPath(const std::string& path);
