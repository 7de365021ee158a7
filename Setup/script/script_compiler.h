// The script compiler's objects: the lines being compiled, the setup
// information the definition commands fill, and the list of files to pack by
// group. The compile steps of the command classes work on these; a driver
// (mksetup) reads the source, runs the steps in line order and writes the
// package.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command_list.h"
#include "compiled_lines.h"
#include "setup_info.h"

struct TCompilerError {
  std::string Message;
  int32_t Line = -1;  // LineIndex of the line in error
  bool Empty() const { return Message.empty(); }
};

struct TFile {
  std::string Source;     // path on the compiling machine
  std::string EntryName;  // package entry name, "\" between folders
  uint16_t Group = 0;
  // LineIndex of the script line that packs it (the compiler's CurrentLine
  // when it was added or last replaced), for messages; -1 for none.
  int32_t Line = -1;
};

struct TGroup {
  std::string GroupName;  // lower case; the archive of an update group
  std::vector<TFile> GroupFiles;
};

class TCompiler;

// A command's compile step for the line at that position of the compiler's
// lines; TCommandClass::Compile runs it once the line has the command's
// minimum parameter count.
using TCompileStep = void (*)(TCompiler& compiler, int32_t line);
// The compile steps by command, in CommandTable order; nullptr for the
// commands that only act at run time (compile_steps.cpp).
extern const std::array<TCompileStep, CommandCount> CompileSteps;

class TCompilerFileList {
 public:
  explicit TCompilerFileList(TCompiler& owner);

  std::vector<TGroup> Groups;  // indexed by group number; group 0 always there
  int32_t FileCount = 0;       // files added (replacements not counted)
  uint16_t GroupCount = 0;     // last group number handed out
  uint16_t RegKeyCount = 0;    // next "installdirregkey" slot, 0 to 4

  // One unnamed group 0, counters at 0.
  void Clear();
  // Extends Groups up to group (new ones empty) and names that group; a group
  // that exists already is left unchanged.
  void EnsureGroup(uint16_t group, std::string_view name);
  // Adds one file, or every file below a folder written with a trailing
  // backslash, breadth-first with each folder's listing sorted by name.
  // path is a host path; relative ones are joined to the compiler's
  // BaseFolder unless absolute is set. Entry names are the host names in the
  // code page; a name the code page cannot hold is an error. A missing
  // source adds nothing (the compiler reports it).
  void AddPath(const std::string& path, uint16_t group, const std::string& prefix, bool absolute,
               std::string_view groupName);
  // Adds one existing file (host path) under prefix + entryName (code page
  // text). In a named group, a file
  // of the same entry name in another group of that name is replaced instead,
  // and new files go to the first group of that name: update lines for one
  // archive pack into the earliest line's group.
  void AddPackFile(const std::string& source, const std::string& entryName, const std::string& prefix,
                   uint16_t group);

 private:
  bool IsPageSetIcon(const std::string& path) const;
  TCompiler& owner_;
};

class TCompiler {
 public:
  TCompiler();
  TCompiler(const TCompiler&) = delete;
  TCompiler& operator=(const TCompiler&) = delete;

  using TTextHandler = std::function<void(const std::string& text)>;
  // A warning's stable code (compile_warnings.h), its text and the LineIndex
  // being compiled.
  using TWarningHandler = std::function<void(const std::string& code, const std::string& text, int32_t line)>;

  TTextHandler OnMessage;  // normal messages
  TTextHandler OnVerbose;  // every file added
  // Problems that do not stop the compilation (folders without a trailing
  // backslash; missing sources when they are allowed).
  TWarningHandler OnWarning;

  // Missing source files (file lines, languages, the change log) are errors
  // unless this is set; then they are warnings and the setup lacks them.
  bool AllowMissingSources = false;

  // Host path (UTF-8) relative source paths are joined to; empty: used as
  // written.
  std::string BaseFolder;
  // Folder holding "languages\" and "layout\" (the compiler program's own
  // folder unless the driver chooses another).
  std::string ResourceFolder;

  // The compile steps the command objects run (CompileSteps).
  const TCompileStep* Steps;

  TSetupInfoFile SetupInfo;
  TCompLines CompLines;
  TCompilerFileList FileList;
  // Host path of the change-log file; SetupInfo.Info.Changelog holds the
  // package entry name the pages look it up by.
  std::string ChangelogSource;

  TCompilerError LastError;
  // Every error, in the order reported (LastError is the last of them).
  std::vector<TCompilerError> Errors;
  // Warnings reported through Warn.
  size_t WarningCount = 0;
  // LineIndex whose compile step is running; -1 outside compile steps.
  int32_t CurrentLine = -1;

  // Empty lines, file list, setup information and errors.
  void Clear();
  // Runs the compile step of every line with a command, once, in line order.
  // Returns true when no error was reported.
  bool CompileLines(const TCommandList& commands);

  // "0" gives "-1" (no jump); any other text becomes the position of the
  // last label line of that name (letter case ignored). Reports "Label not
  // found - <label>" when the result is not a number.
  std::string ResolveLabel(const std::string& label, int32_t line);

  void SetError(const std::string& message, int32_t line);
  void Warn(const std::string& code, const std::string& message);
  // A source that does not exist: an error, or a warning when missing sources
  // are allowed.
  void MissingSource(const std::string& message);

  // The host path of a path written in the script (code page text): converted
  // to UTF-8 and joined to BaseFolder with a backslash; absolute paths and an
  // empty BaseFolder are not joined.
  std::string SourcePath(const std::string& path) const;
  // Source of a language file: ResourceFolder\languages\<name>.wri.
  std::string LanguageSource(const std::string& name) const;
};

// Path helpers shared by the compiler and its driver. Script paths use "\";
// on hosts whose separator is "/" they are converted before the file system
// sees them.
namespace CompilerPath {
std::string Native(const std::string& path);
bool IsAbsolute(const std::string& path);
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);
// True, with the reason, for something at path that cannot be packed: a
// symbolic link to nothing, a device or pipe, a file that cannot be opened
// for reading. False for a readable file, a folder and nothing at all.
bool Unreadable(const std::string& path, std::string& why);
// Last component, after the last "\" or "/".
std::string FileName(const std::string& path);
// Names in a folder, sorted bytewise; folders flagged. Symbolic links to
// folders are listed as files, so a walk cannot loop.
struct Entry {
  std::string Name;
  bool Folder = false;
};
std::vector<Entry> List(const std::string& folder);
// Same file system object name, compared after normalising separators and
// letter case.
bool SamePath(const std::string& a, const std::string& b);
}  // namespace CompilerPath

// A decimal number as the run steps read targets: optional "-", digits,
// within 32 bits.
bool IsDecimalNumber(std::string_view text);
