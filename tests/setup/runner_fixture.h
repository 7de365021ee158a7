// The runner with the real run steps over the host stand-in: a test writes a
// script as lines, runs one pass and looks at the disk, the install log, the
// registry and the boxes shown.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "command_list.h"
#include "engine_fixture.h"
#include "run_steps.h"
#include "script_runner.h"

class RunnerTest : public EngineTest {
 protected:
  TRunSteps steps{process};
  TSetupThread thread{process, &steps};

  RunnerTest() {
    // The archive engines open files through the C runtime: into the
    // stand-in's folder.
    steps.ArchiveFilePath = [this](const std::string& path) { return system.HostPath(path); };
    RegisterCommands(CommandRegistry);
    SetCommandRuntime(&steps);
  }

  struct TLineSpec {
    int32_t Command;  // 0: a label or empty line
    std::vector<std::string> Params;
  };
  void UseScript(std::initializer_list<TLineSpec> lines) {
    process.Script.Lines.clear();
    for (const TLineSpec& spec : lines) {
      TCompLine line;
      line.CommandIndex = spec.Command;
      for (const std::string& param : spec.Params) line.AddParam(param);
      line.LineIndex = static_cast<int32_t>(process.Script.Lines.size());
      process.Script.Lines.push_back(line);
    }
  }
  // One pass as the wizard starts it.
  void RunPass() {
    process.CurrentLine = -1;
    process.RunRequested = true;
    thread.Run();
  }
  // One line's run step alone.
  void RunLine(int32_t line) { CommandRegistry.Dispatch(process.Script.Lines.at(static_cast<size_t>(line))); }
};
