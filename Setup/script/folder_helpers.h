// Folder and file helpers of the run steps, over the process's TSystem. Every
// folder they create is recorded in the install log.
#pragma once

#include <cstddef>
#include <string>

struct TSetupProcess;

// Creates every missing folder of "X:\a\b..." (other forms are left alone),
// recording each created one with AddFolder.
void ForceDirectoriesLogged(TSetupProcess& process, const std::string& path);
// Creates the folders above path, then writes the bytes to a temporary file
// beside it and renames that over path, so the target is only replaced by a
// complete copy. Throws ESetupFileError naming the file and the reason.
void WriteBufferToFile(TSetupProcess& process, const std::string& path, const void* data, size_t count);
// Removes a folder with everything below it: one attempt per item, read-only
// cleared, links removed but never followed. Refuses (false) a drive root,
// an empty or relative path. True when the folder is gone.
bool DeleteFolderTree(TSetupProcess& process, const std::string& folder);
// A shell link; its folder is created (logged). The icon is set only when it
// differs from the target.
void CreateShortcutSimple(TSetupProcess& process, const std::string& link, const std::string& target,
                          const std::string& arguments);
void CreateShortcutWithIcon(TSetupProcess& process, const std::string& link, const std::string& target,
                            const std::string& arguments, const std::string& iconFile);
