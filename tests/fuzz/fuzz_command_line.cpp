// Arbitrary arguments (the input cut at zero bytes) as the setup program's
// command line. Each switch is recognised whole and ignoring case wherever it
// stands; "-id" takes the argument after it without consuming it; "-log"
// consumes its file name; the package is the first argument only when that
// names a file, otherwise the program itself; the arguments are kept as given.
// The folder given with "-id" becomes the install folder as it stands, for an
// uninstaller with one backslash added when it has none at its end (the log
// names files below the folder that way); a folder that is not a full path
// ends the run with the install-folder exit code instead.
#include <string>
#include <vector>

#include "ansi_text.h"
#include "command_line.h"
#include "fuzz_setup_process.h"
#include "exit_codes.h"
#include "setup_startup.h"
#include "system_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  static const std::string program = "C:\\Setup\\setup.exe";
  // Files that exist: names ending in ".pkg" (any case), a stand-in for the disk.
  auto exists = [](const std::string& path) {
    return path.size() >= 4 && AsciiSameText(path.substr(path.size() - 4), ".pkg");
  };
  const TCommandLine line = ParseCommandLine(arguments, program, exists);

  bool silent = false, suppress = false;
  std::string folder, log;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (AsciiSameText(a, "-silent")) silent = true;
    else if (AsciiSameText(a, "-suppressmsgboxes")) suppress = true;
    else if (AsciiSameText(a, "-id")) folder = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
    else if (AsciiSameText(a, "-log") && i + 1 < arguments.size()) log = arguments[++i];
  }
  if (line.SilentMode != silent || line.SuppressMessageBoxes != suppress || line.CommandLineInstallDir != folder ||
      line.LogFile != log || line.Arguments != arguments)
    __builtin_trap();
  const std::string package = !arguments.empty() && exists(arguments[0]) ? arguments[0] : program;
  if (line.PackageFile != package) __builtin_trap();

  if (folder.empty()) return 0;
  TSetupProcess& process = FuzzSetup().Process;
  process.CommandLine = line;
  for (uint8_t uninstaller : {0, 1}) {
    process.SetupInfoFile.Info.IsUninstaller = uninstaller;
    try {
      SettleInstallFolder(process);
    } catch (const EProcessExit& exit) {
      if (exit.ExitCode != ExitInstallFolderNotFound || IsFullPath(folder)) __builtin_trap();
      continue;
    }
    if (!IsFullPath(folder)) __builtin_trap();
    std::string expected = folder;
    if (uninstaller && expected.back() != '\\') expected += '\\';
    if (process.SetupInfoFile.Info.InstallDir != expected) __builtin_trap();
  }
  return 0;
}
