#include "system_libraries.h"

#include <string>

namespace {
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800;
#endif

// Kernel32 is loaded before the program runs; asking for it searches nothing.
FARPROC Kernel32Function(const char* name) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? GetProcAddress(kernel, name) : nullptr;
}
}  // namespace

void RestrictLibrarySearch() {
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  auto restrict = reinterpret_cast<TSetDefaultDllDirectories>(
      reinterpret_cast<void*>(Kernel32Function("SetDefaultDllDirectories")));
  if (!restrict || !restrict(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
  // Libraries the system's own libraries load later by name, some through
  // delay-load helpers that may search as they please (the theme library
  // loads msimg32 so under Wine): loaded now from the system folder, a later
  // load by name finds them loaded.
  for (const wchar_t* name : {L"uxtheme.dll", L"msimg32.dll", L"dwmapi.dll", L"usp10.dll"}) LoadSystemLibrary(name);
}

bool InitCommonControlClasses(DWORD classes) {
  using TInitCommonControlsEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  HMODULE library = LoadSystemLibrary(L"comctl32.dll");
  auto init = reinterpret_cast<TInitCommonControlsEx>(
      reinterpret_cast<void*>(library ? GetProcAddress(library, "InitCommonControlsEx") : nullptr));
  INITCOMMONCONTROLSEX controls = {sizeof controls, classes};
  return init && init(&controls);
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A loader that does not know the flag: the full path in the system folder,
  // its own dependencies looked for beside it first.
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path(folder, length);
  path += L'\\';
  path += name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
