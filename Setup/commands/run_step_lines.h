// How a run step finds its line in the running script.
#pragma once

#include <stdexcept>
#include <string>

#include "setup_process.h"

// The line whose LineIndex the runner passed. An index outside the script is
// a damaged script or a runner fault; it is reported, never guessed.
inline const TCompLine& RunStepLine(TSetupProcess& process, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= process.Script.Lines.size())
    throw std::out_of_range("script line " + std::to_string(index) + " does not exist");
  return process.Script.Lines[static_cast<size_t>(index)];
}

// A decimal number of 0 to 65535 making up the whole text, or -1.
inline int32_t GroupNumberOrMinusOne(const std::string& text) {
  if (text.empty() || text.size() > 5) return -1;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= 0xFFFF ? value : -1;
}
