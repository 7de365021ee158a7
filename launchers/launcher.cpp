// A game launcher: starts one of the game's programs from the launcher's own
// folder and hands on every argument it was given. It shows nothing of its
// own; its exit code says whether the program could be started.
//
// LAUNCHER_TARGET names the program to start (set per launcher by the build).
#include <windows.h>
#include <shellapi.h>

#include "launcher_command_line.h"

#ifndef LAUNCHER_TARGET
#error "LAUNCHER_TARGET must name the program to start"
#endif

namespace {

// The full path of this program's file, however long.
bool OwnPath(TWideText& path) {
  for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
    wchar_t* data = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, size * sizeof(wchar_t)));
    if (!data) return false;
    const DWORD n = GetModuleFileNameW(nullptr, data, size);
    if (n > 0 && n < size) path.Append(data, n);
    HeapFree(GetProcessHeap(), 0, data);
    if (n == 0) return false;
    if (n < size) return !path.Failed;
  }
  return false;
}

// The launcher may run elevated (TarnDedicated asks for it): libraries the
// system loads on its behalf come from the system folder, never from the
// game's folder or the current one.
void RestrictLibrarySearch() {
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto restrict = reinterpret_cast<TSetDefaultDllDirectories>(
      reinterpret_cast<void*>(kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr));
  if (!restrict || !restrict(0x800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */)) SetDllDirectoryW(L"");
}

int Launch() {
  RestrictLibrarySearch();
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  TWideText own, commandLine;
  if (!argv || !OwnPath(own)) return 1;
  LauncherCommandLine(commandLine, own.Data, LAUNCHER_TARGET, argv + 1, count - 1);
  LocalFree(argv);
  if (commandLine.Failed) return 1;

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line: it gets the launcher's own copy.
  if (!CreateProcessW(nullptr, commandLine.Data, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return Launch(); }
