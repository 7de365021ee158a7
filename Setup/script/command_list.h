// The command registry: script commands by number.
//
// A compiled line names its command by its one-based position in
// CommandTable, so the table's order is part of the "CompiledLines" format: a
// new command may only be appended at the end. The same table gives the
// keyword, class, group kind, definition flag and minimum parameter count to
// registration, to the compiler's checks and to its diagnostics.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TCompiler;
class TCommandClass;
struct TCompLine;

struct TCommandInfo {
  int32_t Index;            // value stored in CommandIndex
  const char* Keyword;      // lower case
  const char* ClassName;
  uint8_t Kind;             // GroupKind: 0 none, 1 plain files, 2 update data
  bool IsDefinition;        // only describes the setup
  int32_t MinParams;        // as written in the script
  const char* Usage;        // parameter synopsis for messages and help
  std::unique_ptr<TCommandClass> (*Create)(const TCommandInfo& info);
};

inline constexpr int32_t CommandCount = 32;

// CommandIndex values, in table order.
enum TCommandIndex : int32_t {
  ciGoto = 1,
  ciName = 2,
  ciOutFile = 3,
  ciInstallDir = 4,
  ciInstallDirRegKey = 5,
  ciIfFileExists = 6,
  ciFile = 7,
  ciDelete = 8,
  ciWriteRegStr = 9,
  ciChangelog = 10,
  ciTNPUpdate = 11,
  ciRMDir = 12,
  ciCreateDirectory = 13,
  ciCreateShortCut = 14,
  ciMessage = 15,
  ciMessageBox = 16,
  ciCopyFile = 17,
  ciLanguage = 18,
  ciFailure = 19,
  ciPages = 20,
  ciShortName = 21,
  ciUninstallPages = 22,
  ciUninstallLanguage = 23,
  ciUninstallPrefix = 24,
  ciUninstallLogLoad = 25,
  ciUninstallLogSave = 26,
  ciTNPOfficial = 27,
  ciDuplicateEntry = 28,
  ciWriteRegStr_URL = 29,
  ciVFSUpdate = 30,
  ciRename = 31,
  ciExecute = 32,
};


// Defined beside the command classes (script_commands.cpp).
extern const std::array<TCommandInfo, CommandCount> CommandTable;

// Row of a keyword (any letter case); nullptr for an unknown keyword.
const TCommandInfo* FindCommandInfo(std::string_view keyword);
// Row of a one-based command index; nullptr outside 1 .. CommandCount.
const TCommandInfo* CommandInfoAt(int32_t commandIndex);

class TCommandClass {
 public:
  explicit TCommandClass(const TCommandInfo& info);
  virtual ~TCommandClass() = default;
  TCommandClass(const TCommandClass&) = delete;
  TCommandClass& operator=(const TCommandClass&) = delete;

  std::string Keyword;
  bool IsDefinition;
  const TCommandInfo& Info() const { return *info_; }

  // Compile-time step for the line at that position of the compiler's lines:
  // the command's step from the compiler's table of compile steps, run when
  // the line has at least Info().MinParams parameters (a shorter line is left
  // as it is). Commands without a step do nothing. Never called by the setup
  // program, which does not link the table.
  virtual void Compile(TCompiler& compiler, int32_t line);
  // Run-time step for the line at that position of the running script. The
  // base does nothing (definition commands and languages keep it).
  virtual void SFXProcess(int32_t line);
  // 0: owns no package files; 1: a group of plain files; 2: a group of
  // archive update data.
  virtual uint8_t GroupKind() const;

 protected:
  // At least Info().MinParams parameters on the line.
  bool HasMinimumParams(const TCompiler& compiler, int32_t line) const;

 private:
  const TCommandInfo* info_;
};

class TCommandList {
 public:
  std::vector<std::unique_ptr<TCommandClass>> Commands;

  // Appends and returns the zero-based position.
  int32_t Add(std::unique_ptr<TCommandClass> command);
  // Command of a one-based CommandIndex; nullptr when there is none.
  TCommandClass* ByIndex(int32_t commandIndex) const;
  // The runner's step for one line: SFXProcess of its command with the line's
  // stored LineIndex. Lines without a command, and command numbers this
  // registry does not hold (a damaged script), are passed over: false.
  bool Dispatch(const TCompLine& line) const;
};

// Registry of the running program; filled once by RegisterCommands.
extern TCommandList CommandRegistry;

// Creates one object per command and adds them in CommandTable order. A list
// that already holds commands is left as it is, so a second call cannot shift
// the numbering.
void RegisterCommands(TCommandList& list = CommandRegistry);
