// The narrow interface through which the setup program reaches the operating
// system: files and folders, drives, the registry, shell folders, shortcuts,
// processes, message boxes, ending the process and machine information.
//
// The Win32 layer (Setup/win32) implements it for the real program; tests use
// a stand-in over the host file system with an in-memory registry and fault
// injection, so the start-up, runner, commands, page model and the install
// and uninstall runs are tested natively with the same code the program runs.
//
// Text conventions: paths, registry names and values are UTF-8 with "\"
// between folders, the program's text everywhere (see text_encoding.h); the
// system's implementation turns them into UTF-16 where it calls Windows.
// Texts shown to the user are UTF-16.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file_stream.h"
#include "ui_hooks.h"

enum class DriveType { Unknown, NoRootDir, Removable, Fixed, Remote, CDRom, RamDisk };

// Shell special folders by their system identifiers.
// Shell folder identifiers; the Common ones are the folders every account
// of the machine sees.
enum class ShellFolder : int {
  Desktop = 0,
  StartMenuPrograms = 2,
  CommonStartMenuPrograms = 23,
  CommonDesktop = 25,
  AppData = 26,
  ProgramFiles = 38
};

// Registry roots by the index of the one-byte root field (see RegRootIndex).
enum class RegRoot : uint8_t { LocalMachine = 0, CurrentUser = 1, ClassesRoot = 2, Users = 3, CurrentConfig = 4 };

enum class RegReadResult { Ok, NoKey, NoValue, NotAString };

// How a confined removal ended (TSystem::RemoveContained).
enum class RemoveOutcome {
  Removed,
  Missing,  // no such item, or not of the kind asked for
  Failed,   // in use, access denied, a folder that is not empty (LastErrorText says)
  Refused,  // a link or junction, or it lies elsewhere than its name says
};

// Why the last failed file call failed, as far as waiting can help: a file
// another program holds open (a sharing or lock violation) or one that
// cannot be replaced or deleted now (access denied: a running program, a
// read-only file, a file being scanned).
enum class FileFailure { Other, InUse, AccessDenied };

// Whether a reparse point of this tag is a link (a symbolic link or a
// junction) that a removal must never follow. Other reparse points (cloud
// file placeholders, deduplicated files) are the item's own content.
bool IsLinkReparseTag(uint32_t tag);

struct TFolderItem {
  std::string Name;       // without folder
  bool IsFolder = false;
  bool IsLink = false;    // a junction or symbolic link (never followed)
  bool ReadOnly = false;
};

struct TShortcut {
  std::string LinkPath;
  std::string Target;
  std::string Arguments;
  std::string WorkingFolder;
  int ShowCommand = 1;      // SW_SHOWNORMAL
  std::string IconFile;     // empty: the target's own icon
  int IconIndex = 0;
};

struct TProcessResult {
  bool Started = false;     // the shell accepted the file
  bool Waited = false;      // a process handle came back and was waited for
  bool StoppedEarly = false;  // the wait ended because stop was requested
  uint32_t ExitCode = 0;    // valid when Waited and not StoppedEarly
};

struct TOSVersion {
  bool NTFamily = true;
  uint32_t Major = 0, Minor = 0, Build = 0;
  std::string ServicePackText;
  bool HasExtendedInfo = false;
  uint16_t ServicePackMajor = 0, ServicePackMinor = 0;
  uint16_t SuiteMask = 0;
  uint8_t ProductType = 0;
  bool MediaCenter = false, TabletPC = false;
};

// How a process end was asked for; the real program never returns from
// ExitProcess, the test stand-in throws this so a test sees the code.
struct EProcessExit {
  int ExitCode;
};

class TSystem {
 public:
  virtual ~TSystem() = default;

  // Files and folders. Paths are absolute unless stated otherwise.
  virtual bool FileExists(const std::string& path) = 0;    // a file, not a folder
  virtual bool FolderExists(const std::string& path) = 0;
  virtual bool CreateFolder(const std::string& path) = 0;  // one level; false if it exists
  // A folder for this program's working files, made new (false when the name
  // exists): open to the creating user, the system and the administrators
  // alone and, where the system has integrity levels, closed to writes from
  // programs below this one's level. Elsewhere a plain new folder.
  virtual bool CreatePrivateFolder(const std::string& path) { return CreateFolder(path); }
  virtual bool RemoveFolder(const std::string& path) = 0;  // empty folders only
  virtual bool DeleteFile(const std::string& path) = 0;
  // Renames or moves; with replace an existing target is replaced atomically.
  virtual bool MoveFile(const std::string& from, const std::string& to, bool replace) = 0;
  virtual bool CopyFile(const std::string& from, const std::string& to) = 0;  // overwrites
  virtual std::unique_ptr<TStream> OpenFile(const std::string& path, FileMode mode) = 0;
  // Every item of a folder (hidden and system included), without "." and "..".
  virtual bool ListFolder(const std::string& path, std::vector<TFolderItem>& items) = 0;
  virtual bool ClearReadOnly(const std::string& path) = 0;
  // True when path itself is a junction or symbolic link (whatever its
  // spelling), never what it points at.
  virtual bool IsLink(const std::string& path) = 0;
  // Deletes the file (folder false) or removes the empty folder (folder
  // true) at path, which must lie inside the folder within (a folder may be
  // within itself). The item is opened first and the opened item is checked,
  // not its name: the removal is refused when the item is a link or junction,
  // or when it really lies elsewhere (a link or junction on the way). The
  // uninstall run removes every logged item through this. The default checks
  // each part below within by name; the Win32 layer checks the open handle.
  virtual RemoveOutcome RemoveContained(const std::string& path, const std::string& within, bool folder);
  // Human-readable reason (UTF-8) of the last failed call of this system
  // on this thread, stream reads and writes included ("Access is denied.",
  // "There is not enough space on the disk.").
  virtual std::string LastErrorText() = 0;
  // The kind of the same failure (see FileFailure).
  virtual FileFailure LastFileFailure() { return FileFailure::Other; }

  // Drives. root is "X:\" (only the first three characters are looked at).
  virtual DriveType GetDriveType(const std::string& root) = 0;
  // Free bytes for this user on the volume that holds path (a drive root or
  // any folder: the nearest folder of it that exists, so a volume mounted in
  // a folder counts as itself); -1 when unknown.
  virtual int64_t FreeBytes(const std::string& path) = 0;
  virtual std::vector<std::string> LogicalDriveRoots() = 0;

  // Folders of the machine and the program.
  virtual std::string TempFolder() = 0;  // ends in "\"
  virtual std::string ShellFolderPath(ShellFolder folder) = 0;  // empty when none
  virtual std::string ProgramPath() = 0;  // the running program's own file
  // The environment block's entries ("NAME=value"), in block order.
  virtual std::vector<std::string> EnvironmentBlock() = 0;

  // Registry. key paths below the root, "\" separated.
  virtual RegReadResult RegReadString(RegRoot root, const std::string& key, const std::string& name,
                                      std::string& value) = 0;  // opens read-only, never creates
  virtual bool RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                              const std::string& value) = 0;    // creates missing keys
  // A 32-bit number value (REG_DWORD); creates missing keys.
  virtual bool RegWriteDWord(RegRoot root, const std::string& key, const std::string& name, uint32_t value) = 0;
  virtual bool RegCreateKey(RegRoot root, const std::string& key) = 0;
  virtual bool RegKeyExists(RegRoot root, const std::string& key) = 0;
  virtual bool RegDeleteValue(RegRoot root, const std::string& key, const std::string& name) = 0;
  virtual bool RegDeleteKey(RegRoot root, const std::string& key) = 0;  // a key without subkeys

  // Shell.
  virtual bool CreateShortcut(const TShortcut& link) = 0;
  // Starts a file through the shell's default verb (no error box of its own).
  // With wait, waits for the process to end while stop stays false.
  virtual TProcessResult ShellStart(const std::string& file, const std::string& parameters, bool wait,
                                    const std::atomic<bool>* stop) = 0;
  // Replaces the program's icon with the first image of an icon file.
  // Opens a document (a readme, a web page, a shortcut to the game) for the
  // logged-on user through the desktop's own shell, without this program's
  // elevation, and without waiting. False when this program is not elevated
  // or the desktop's shell cannot be reached: the caller starts it itself.
  virtual bool OpenAsUser(const std::string& file, const std::string& parameters) {
    (void)file;
    (void)parameters;
    return false;
  }
  // Starts the program file (without waiting) while this program holds it
  // open against writing and deletion, after checking that it holds exactly
  // the given bytes: what starts is what was written. False, with nothing
  // started, when the file differs or cannot be held or started.
  virtual bool StartVerifiedProgram(const std::string& file, const std::string& parameters, const uint8_t* content,
                                    size_t size);
  virtual bool ReplaceExeIcon(const std::string& iconFile, const std::string& exeFile) = 0;

  // The user. No owner window; the answer of a closed box is Cancel (or No).
  virtual MessageAnswer MessageBox(const std::u16string& text, const std::u16string& caption,
                                   MessageButtons buttons, MessageIcon icon) = 0;

  // Ending the process. Neither returns in the real program.
  [[noreturn]] virtual void ExitProcess(int exitCode) = 0;
  // The system's fatal application exit box with text, then the end.
  [[noreturn]] virtual void FatalExit(const std::u16string& text, int exitCode) = 0;

  // Machine information.
  virtual uint16_t SystemDefaultLangID() = 0;
  virtual TOSVersion OSVersion() = 0;
  virtual uint64_t PhysicalMemoryBytes() = 0;
  virtual uint32_t CPUSpeedMHz() = 0;
  virtual uint64_t TickCount() = 0;  // milliseconds
  virtual void Sleep(uint32_t milliseconds) = 0;

  // The run log ("-log FILE"); both do nothing unless the system keeps one
  // (TLoggingSystem). LogLine takes one line of UTF-8 text (start-up steps,
  // what a command decided). LogSecret names a text that no later line may
  // show: wherever it would appear the log writes "***" (a pak password).
  virtual void LogLine(const std::string& utf8) { (void)utf8; }
  virtual void LogSecret(const std::string& text) { (void)text; }
};
