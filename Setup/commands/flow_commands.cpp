// Run steps that steer the walk over the script: "goto", "iffileexists",
// "messagebox" and "failure". Jump targets are line positions put there by
// the compiler; a missing or non-numeric target means no jump.
#include "path_variables.h"
#include "progress.h"
#include "run_steps.h"
#include "script_lines.h"
#include "setup_process.h"
#include "text_encoding.h"

namespace {
constexpr uint16_t kFailureString = 23;
}

void TRunSteps::RunGoto(int32_t line) {
  const TCompLine& compiled = ScriptLine(process_, line);
  const int32_t target = IntOrMinusOne(compiled.Param(1));
  // The walk goes on with the line after the target (a label line).
  if (target >= 0) process_.CurrentLine = target;
}

void TRunSteps::RunIfFileExists(int32_t line) {
  const TCompLine& compiled = ScriptLine(process_, line);
  const int32_t existsTarget = IntOrMinusOne(compiled.Param(2));
  const int32_t missingTarget = IntOrMinusOne(compiled.Param(3));
  const std::string path = ExpandPathVariables(process_, ResolveCDDrive(process_, compiled.Param(1)));
  // A folder at the path counts as missing.
  if (process_.System.FileExists(path)) {
    if (existsTarget >= 0) process_.CurrentLine = existsTarget;
  } else if (missingTarget >= 0) {
    process_.CurrentLine = missingTarget;
  }
}

void TRunSteps::RunMessageBox(int32_t line) {
  const TCompLine& compiled = ScriptLine(process_, line);
  const int32_t okTarget = IntOrMinusOne(compiled.Param(3));
  const int32_t cancelTarget = IntOrMinusOne(compiled.Param(4));
  const std::u16string caption = ExpandPathVariables(process_, Utf8ToUtf16(compiled.Param(2)));
  const std::u16string text = ExpandPathVariables(process_, Utf8ToUtf16(compiled.Param(1)));
  const MessageAnswer answer =
      process_.System.MessageBox(text, caption, MessageButtons::OkCancel, MessageIcon::Question);
  // The walk goes on with the target (a label line) itself; target 0 is not
  // taken.
  if (answer == MessageAnswer::Ok) {
    if (okTarget > 0) process_.CurrentLine = okTarget - 1;
  } else if (cancelTarget > 0) {
    process_.CurrentLine = cancelTarget - 1;
  }
}

void TRunSteps::RunFailure(int32_t /*line*/) {
  SetFinishText(process_, process_.Languages.GetString(kFailureString));
  process_.ScriptFailed = true;
  process_.StopRequested = true;
}
