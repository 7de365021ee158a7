// The engine fixture with the setup program's run steps and a script the
// test writes line by line.
#pragma once

#include <initializer_list>
#include <string>

#include "engine_fixture.h"
#include "run_steps.h"

class RunStepsTest : public EngineTest {
 protected:
  TRunSteps steps{process};

  RunStepsTest() {
    // The archive engines open files through the C runtime: into the
    // stand-in's folder.
    steps.ArchiveFilePath = [this](const std::string& path) { return system.HostPath(path); };
  }

  // Appends a line with the parameters; returns its index.
  int32_t Line(std::initializer_list<std::string> params) {
    TCompLine line;
    line.CommandIndex = 1;
    line.LineIndex = static_cast<int32_t>(process.Script.Lines.size());
    for (const std::string& p : params) line.AddParam(p);
    process.Script.Lines.push_back(line);
    return line.LineIndex;
  }
  const std::vector<std::string>& Params(int32_t line) { return process.Script.Lines[static_cast<size_t>(line)].Params; }
  std::u16string FinishText() {
    TLock hold(process.Mailbox.Lock);
    return process.Mailbox.FinishText;
  }
};
