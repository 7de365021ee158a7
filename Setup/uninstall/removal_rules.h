// What an uninstall may remove. The install log is a file in the install
// folder: damaged, crafted, or left there before an installation by someone
// else, it could name any file, folder or registry value of the machine, and
// the uninstaller runs elevated. So every logged item is checked before it is
// removed, and a log that "uninstalllogload" would merge is checked before
// its entries are carried into this installation's log.
//
// Files: only inside the install folder, or inside the shell folders setups
// write shortcuts into (the start menu's programs folder and the desktop).
// Folders: the same, the install folder itself, and the folders above it
// that an installation may have created (a drive root never).
// A path must be a full path on a local drive ("X:\..."): network and device
// paths ("\\server\share", "\\?\", "\\.\"), relative paths, "." and ".."
// parts, empty parts, stream colons and names Windows would not take as
// written (device names, a trailing dot or blank) are refused.
// The install folder itself must be such a path and must neither be nor
// hold a folder of the system (the Windows folder, Program Files, the user's
// profile, desktop, start menu programs or temporary folder), nor lie inside
// the Windows folder; otherwise no file or folder is removed through it.
//
// Registry values: only below HKLM or HKCU "Software\..." (at least one key
// below Software) or below HKCR, the forms "writeregstr" and
// "writeregstr_url" write, and never below the keys the system starts
// programs from or reads its policies and shell from (see
// RegistryRemovalProblem).
//
// The checks here look at names only. That no link or junction leads out of
// the allowed folder is checked on the opened item by the system layer
// (TSystem::RemoveContained).
#pragma once

#include <string>
#include <vector>

struct TSetupProcess;
class TUninstallList;

struct TRemovalScope {
  std::string InstallFolder;                 // empty when the install folder allows nothing
  std::string InstallFolderProblem;          // why, when it is empty
  std::vector<std::string> ShortcutFolders;  // start menu programs, desktop (each checked)
  std::vector<std::string> SystemFolders;    // folders an install folder must not be or hold
  std::string WindowsFolder;                 // an install folder must not lie inside it
};

// The scope of this process: its install folder and shell folders, with the
// system's folders from the shell and the environment.
TRemovalScope RemovalScopeOf(TSetupProcess& process);
// The same from the folders given (each with or without a trailing "\").
TRemovalScope MakeRemovalScope(const std::string& installFolder, const std::vector<std::string>& shortcutFolders,
                               const std::vector<std::string>& systemFolders, const std::string& windowsFolder);

struct TRemovalCheck {
  bool Allowed = false;
  std::string Path;    // the item as it is to be removed ("/" turned into "\", no trailing "\")
  std::string Within;  // the allowed folder it lies in (Path itself for a folder above the install folder)
  std::string Reason;  // why it is refused
};

// Why path is not a full path on a local drive below its root that Windows
// takes as written; empty when it is one.
std::string LocalPathProblem(const std::string& path);
// Whether the logged file or folder may be removed, and inside which folder.
TRemovalCheck CheckFileRemoval(const TRemovalScope& scope, const std::string& path);
TRemovalCheck CheckFolderRemoval(const TRemovalScope& scope, const std::string& path);
// Why the logged registry entry (the four-field text) may not be removed;
// empty when it may.
std::string RegistryRemovalProblem(const std::string& entry);

// Every entry of a log that breaks the rules above, each as one line: what
// it is and why ("file C:\Windows\win.ini: lies outside the install folder
// and the shortcut folders"). Files are expanded first (path variables).
std::vector<std::string> InstallLogProblems(TSetupProcess& process, const TRemovalScope& scope,
                                            const TUninstallList& log);
