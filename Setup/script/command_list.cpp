/*
 * Looks up script commands in CommandTable by keyword or by one-based index, and keeps a registry
 * of command objects built from that table. RegisterCommands fills the list in table order, so
 * ByIndex(n) finds the object of row n. Compile and Dispatch then route a line to that object.
 */
#include "command_list.h"

#include "ansi_text.h"
#include "script_compiler.h"

TCommandList CommandRegistry;

const TCommandInfo* FindCommandInfo(std::string_view keyword) {
  for (const TCommandInfo& info : CommandTable)
    if (TextSameText(info.Keyword, keyword)) return &info;
  return nullptr;
}

const TCommandInfo* CommandInfoAt(int32_t commandIndex) {
  if (commandIndex < 1 || commandIndex > CommandCount) return nullptr;
  return &CommandTable[static_cast<size_t>(commandIndex - 1)];
}

TCommandClass::TCommandClass(const TCommandInfo& info)
    : Keyword(info.Keyword), IsDefinition(info.IsDefinition), info_(&info) {}

void TCommandClass::Compile(TCompiler& compiler, int32_t line) {
  // The table comes with the compiler object: reaching it through the object
  // keeps the compile steps out of programs that never create one.
  const TCompileStep step = compiler.Steps ? compiler.Steps[info_->Index - 1] : nullptr;
  if (step && HasMinimumParams(compiler, line)) step(compiler, line);
}
void TCommandClass::SFXProcess(int32_t) {}
uint8_t TCommandClass::GroupKind() const { return 0; }

bool TCommandClass::HasMinimumParams(const TCompiler& compiler, int32_t line) const {
  // A line position outside the compiler's lines counts as too short, so Compile runs no step for
  // it.
  if (line < 0 || static_cast<size_t>(line) >= compiler.CompLines.Lines.size()) return false;
  return compiler.CompLines.Lines[static_cast<size_t>(line)].Params.size() >= static_cast<size_t>(info_->MinParams);
}

int32_t TCommandList::Add(std::unique_ptr<TCommandClass> command) {
  Commands.push_back(std::move(command));
  return static_cast<int32_t>(Commands.size() - 1);
}

TCommandClass* TCommandList::ByIndex(int32_t commandIndex) const {
  if (commandIndex < 1 || static_cast<size_t>(commandIndex) > Commands.size()) return nullptr;
  return Commands[static_cast<size_t>(commandIndex - 1)].get();
}

bool TCommandList::Dispatch(const TCompLine& line) const {
  TCommandClass* command = line.CommandIndex >= 1 ? ByIndex(line.CommandIndex) : nullptr;
  if (!command) return false;
  command->SFXProcess(line.LineIndex);
  return true;
}

void RegisterCommands(TCommandList& list) {
  if (!list.Commands.empty()) return;
  // Add returns the zero-based slot, so row n lands at slot n-1, which is where ByIndex(n) reads
  // it back.
  for (const TCommandInfo& info : CommandTable) list.Add(info.Create(info));
}
