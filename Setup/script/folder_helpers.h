// Folder and file helpers of the run steps, over the process's TSystem. Every
// folder they create is recorded in the install log.
#pragma once

#include <cstddef>
#include <string>

#include "tarn_error.h"

struct TSetupProcess;

// A file the installation could not write or read completely. The message
// (8-bit text, like the paths it names) names the file and the reason; it
// reaches the user through the error report.
class ESetupFileError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

// Creates every missing folder of "X:\a\b..." (other forms are left alone),
// recording each created one with AddFolder.
void ForceDirectoriesLogged(TSetupProcess& process, const std::string& path);
// Creates the folders above path, then writes the bytes to a temporary file
// beside it and renames that over path, so the target is only replaced by a
// complete copy. A target that another program holds, or a read-only one, is
// tried again for a few seconds (file_retry.h), then the user is asked to
// close the game: Cancel stops the run (CancelRun) and returns false. Any
// other failure raises ESetupFileError naming the file and the reason.
bool WriteBufferToFile(TSetupProcess& process, const std::string& path, const void* data, size_t count);
// The same for a write the caller can do without: held files are tried
// again, nobody is asked, a failure is false and that text in failure.
bool TryWriteBufferToFile(TSetupProcess& process, const std::string& path, const void* data, size_t count,
                          std::string& failure);
// A name beside path that no file or folder holds yet, for a write that only
// replaces path once it is complete. Raises ESetupFileError.
std::string FreeTemporaryName(TSetupProcess& process, const std::string& path);
// Moves a completely written temporary file over path (replacing it, held
// files tried again and asked about as WriteBufferToFile does), or removes it
// and raises ESetupFileError naming path. False after Cancel.
bool ReplaceWithTemporary(TSetupProcess& process, const std::string& temporary, const std::string& path);
// Stops the run because the user cancelled it: the walk ends after the
// current line, the closing steps save the install log and the uninstaller,
// and the program ends with ExitCancelled.
void CancelRun(TSetupProcess& process);
// Removes a folder with everything below it: one attempt per item, read-only
// cleared, links removed but never followed. Refuses (false) a drive root, a
// share root, an empty or relative path and a path with "." or ".." parts.
// True when the folder is gone (or was never there).
bool DeleteFolderTree(TSetupProcess& process, const std::string& folder);
// A shell link; its folder is created (logged). The icon is set only when it
// differs from the target.
void CreateShortcutSimple(TSetupProcess& process, const std::string& link, const std::string& target,
                          const std::string& arguments);
void CreateShortcutWithIcon(TSetupProcess& process, const std::string& link, const std::string& target,
                            const std::string& arguments, const std::string& iconFile);
