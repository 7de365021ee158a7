// Access of the run steps to the running script's lines.
#pragma once

#include <cstdint>
#include <string>

#include "compiled_lines.h"
#include "setup_process.h"
#include "tarn_error.h"

// The line a run step was handed. The runner passes a line's stored
// LineIndex, which equals its position in a sound script; any other value is
// a damaged script and raises ETarnError.
inline const TCompLine& ScriptLine(TSetupProcess& process, int32_t line) {
  const auto& lines = process.Script.Lines;
  if (line < 0 || static_cast<size_t>(line) >= lines.size())
    Raise(ETarnError("Script line " + std::to_string(line) + " does not exist (the script has " +
                     std::to_string(lines.size()) + " lines)"));
  return lines[static_cast<size_t>(line)];
}
