// A game launcher: starts one of the game's programs from the launcher's own
// folder and hands on every argument it was given. It shows nothing of its
// own; its exit code says whether the program could be started.
//
// LAUNCHER_TARGET names the program to start (set per launcher by the build).
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "launcher_command_line.h"

#ifndef LAUNCHER_TARGET
#error "LAUNCHER_TARGET must name the program to start"
#endif

namespace {

// The full path of this program's file, however long.
std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<std::wstring> arguments;
  int count = 0;
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
    LocalFree(argv);
  }

  std::wstring commandLine = LauncherCommandLine(LauncherFolder(OwnPath()), LAUNCHER_TARGET, arguments);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it gets a copy it owns.
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}
