// Whole-file reads and replacing writes over the system interface, for the
// install log and the uninstaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TSystem;

// The file's whole content; false when it cannot be opened or read.
bool ReadWholeSystemFile(TSystem& system, const std::string& path, std::string& content);
// The same for a file of at most maxBytes bytes: a larger one is not read
// (false, content empty, tooLarge set).
bool ReadBoundedSystemFile(TSystem& system, const std::string& path, int64_t maxBytes, std::string& content,
                           bool& tooLarge);
// Writes the bytes to path + ".tmp", then renames that over path, so the old
// file stays as it was unless the new one was written completely. On failure
// the temporary file is removed and reason says what went wrong.
bool ReplaceSystemFile(TSystem& system, const std::string& path, const void* data, size_t size,
                       std::string& reason);
// stem + extension, or stem + 1 + extension, stem + 2 + ... : the first name
// no file or folder holds, so that a file written there replaces nothing.
// Empty when a thousand such names are all taken.
std::string FreeSystemName(TSystem& system, const std::string& stem, const std::string& extension);
// A private folder for working files (TSystem::CreatePrivateFolder) under
// parent: prefix and eight hex digits from seed, a fresh name each try, never
// a folder that exists. Empty when none could be made.
std::string MakePrivateFolder(TSystem& system, const std::string& parent, const std::string& prefix, uint64_t seed);
// path + ".tmp" (or ".tmp1", ...): where ReplaceSystemFile and the
// uninstaller build a file.
std::string TemporarySibling(TSystem& system, const std::string& path);
// The folder without trailing "\" (a drive root "X:\" keeps its own).
std::string FolderWithoutTrailingBackslash(const std::string& folder);
// A path that names its place by itself: "X:\..." or "\\server\share...". A
// relative one ("game", "C:game", "\game") would be resolved against the
// program's working folder (or the drive's), which is not what a user meant.
bool IsFullPath(const std::string& path);
// folder + "\" + name, without doubling a trailing "\" of folder.
std::string JoinSystemPath(const std::string& folder, const std::string& name);
