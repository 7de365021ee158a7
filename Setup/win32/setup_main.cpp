// The setup program's entry: the process-wide objects, made here in one
// place, then start-up (which never returns).
//
//   system    the Win32 services, wrapped by the run log and the unattended
//             answers when "-log" or "-suppressmsgboxes" ask for them
//   process   everything start-up, the runner, the commands and the wizard
//             share (TSetupProcess)
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "win32_text.h"  // first: the API headers, without their renaming macros

#include "command_line.h"
#include "error_report.h"
#include "exit_codes.h"
#include "logging_system.h"
#include "run_log.h"
#include "script_runner.h"
#include "setup_startup.h"
#include "system_libraries.h"
#include "text_encoding.h"
#include "verify_form.h"
#include "win32_system.h"
#include "wizard_session.h"
#include "wizard_window.h"

namespace {

std::vector<std::string> Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!list) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(list[i]));
  LocalFree(list);
  return arguments;
}

// The run log asked for with "-log". Its folder is made first, so a log named
// C:\Logs\setup.log is written on a machine without C:\Logs. A log that cannot
// be created ends the program before it changes anything: the caller asked
// for a record and would otherwise see a run without one.
std::shared_ptr<TRunLog> OpenRunLog(TWin32System& system, const TCommandLine& commandLine) {
  const std::string& path = commandLine.LogFile;
  for (size_t cut = path.find_first_of("\\/", 1); cut != std::string::npos; cut = path.find_first_of("\\/", cut + 1))
    if (!system.FolderExists(path.substr(0, cut))) system.CreateFolder(path.substr(0, cut));
  if (std::unique_ptr<TStream> file = system.OpenFile(path, FileMode::Create))
    // Not make_shared: built without type information, the program would get
    // the library's compiled support for it, exception handling included.
    return std::shared_ptr<TRunLog>(new TRunLog(std::move(file)));
  const std::string reason = system.LastErrorText();
  if (!commandLine.SuppressMessageBoxes)
    system.MessageBox(Utf8ToUtf16("Cannot create the log file \"" + path + "\": " + reason), u"Setup Error",
                      MessageButtons::Ok, MessageIcon::Error);
  system.ExitProcess(ExitCannotStart);
  std::abort();  // ExitProcess never returns
}

}  // namespace

#if defined(__GLIBCXX__)
// The program has no exceptions, but should anything of the C++ library ever
// end in std::terminate: its handler from the library writes the demangled
// type name of an exception to a console this program does not have. This one
// only ends the process, as that one does afterwards, and keeps the library's
// demangler (46 KB) out of the program.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything else: no library is ever loaded from the program's own
  // folder or the current one.
  RestrictLibrarySearch();
  // One processor, as the runner and the wizard were designed for.
  SetProcessAffinityMask(GetCurrentProcess(), 1);
  // An empty CD drive or a missing floppy never asks the user anything.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // The runner creates shortcuts through COM on its own thread.
  SetDefaultPassHooks([] { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }, [] { CoUninitialize(); });

  static TWin32System win32;
  TCommandLine commandLine = ParseCommandLine(Arguments(), win32.ProgramPath(),
                                              [](const std::string& path) { return win32.FileExists(path); });

  std::shared_ptr<TRunLog> log;
  if (!commandLine.LogFile.empty()) log = OpenRunLog(win32, commandLine);
  static std::unique_ptr<TLoggingSystem> logging;
  if (log || commandLine.SuppressMessageBoxes)
    logging = std::make_unique<TLoggingSystem>(win32, log, commandLine.SuppressMessageBoxes);
  TSystem& system = logging ? static_cast<TSystem&>(*logging) : win32;

  static std::unique_ptr<TSetupProcess> process;
  process = std::make_unique<TSetupProcess>(system);
  process->CommandLine = commandLine;
  // From here on an error raised anywhere ends in the error report.
  InstallErrorReport(*process);
  PrepareSetupProcess(*process);

  TStartupHooks hooks;
  hooks.ShowVerifyView = [] { return std::unique_ptr<TVerifyView>(new TVerifyForm()); };
  hooks.RunWizard = [](TSetupProcess& running) {
    return running.CommandLine.SilentMode ? RunSilentWizard(running) : RunWizardWindow(running);
  };
  RunSetup(*process, hooks);
}
