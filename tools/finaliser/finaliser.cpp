// FINALISE.EXE: the last step of an uninstall. The uninstaller writes this
// program into the temporary folder and starts it with its own path, in
// double quotes, as the only argument, then ends. This program waits until
// that file can be deleted (the uninstaller's process has ended), deletes it
// and removes the install folder when nothing else is left in it.
//
// It only ever deletes a file that carries a setup package (the uninstaller
// is a setup program with a package of its own), and only an empty folder.
// A running program cannot delete its own file: it has the system remove its
// file and its private folder at the next restart.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

namespace {

constexpr DWORD kPollMs = 100;
constexpr DWORD kGiveUpMs = 60000;

// The last 16 bytes of a setup program hold the package header, "TNPF" first.
bool CarriesSetupPackage(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char magic[4] = {};
  DWORD read = 0;
  LARGE_INTEGER position;
  position.QuadPart = -16;
  const bool ok = SetFilePointerEx(file, position, nullptr, FILE_END) &&
                  ReadFile(file, magic, sizeof magic, &read, nullptr) && read == sizeof magic &&
                  std::memcmp(magic, "TNPF", 4) == 0;
  CloseHandle(file);
  return ok;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Retries until done() or the time limit; true when done.
template <class F>
bool RetryFor(DWORD limitMs, F done) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() - start >= limitMs) return false;
    Sleep(kPollMs);
  }
}

std::wstring ParentFolder(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// A drive root or a bare name is never removed.
bool IsRemovableFolder(const std::wstring& folder) {
  if (folder.size() <= 3) return false;
  return folder.find(L'\\') != std::wstring::npos;
}

int Finalise(const std::wstring& uninstaller) {
  if (uninstaller.empty()) return 2;
  // Do not hold the install folder open as the current folder.
  wchar_t temp[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, temp)) SetCurrentDirectoryW(temp);

  if (Exists(uninstaller)) {
    if (!CarriesSetupPackage(uninstaller)) return 3;
    const bool deleted = RetryFor(kGiveUpMs, [&] {
      SetFileAttributesW(uninstaller.c_str(), FILE_ATTRIBUTE_NORMAL);
      return DeleteFileW(uninstaller.c_str()) || !Exists(uninstaller);
    });
    if (!deleted) return 4;
  }
  const std::wstring folder = ParentFolder(uninstaller);
  if (!IsRemovableFolder(folder) || !Exists(folder)) return 0;
  // The folder may still be some process's current folder for a moment;
  // anything else left in it keeps it.
  RetryFor(2000, [&] { return RemoveDirectoryW(folder.c_str()) || !Exists(folder) ||
                              GetLastError() == ERROR_DIR_NOT_EMPTY; });
  return 0;
}

// The uninstaller made this program's folder for it alone (TarnFinalise- and
// eight hex digits): the file and that folder go at the next restart. Only an
// elevated program may ask so; otherwise they stay until the user's temporary
// folder is cleaned.
void ScheduleOwnRemoval() {
  wchar_t self[32768];
  const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
  if (length == 0 || length >= 32768) return;
  const std::wstring file(self, length);
  if (!MoveFileExW(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return;
  const std::wstring folder = ParentFolder(file);
  const size_t slash = folder.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? folder : folder.substr(slash + 1);
  if (name.size() == 21 && name.compare(0, 13, L"TarnFinalise-") == 0)
    MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Started elevated from the temporary folder: libraries the system loads on
// its behalf come from the system folder, never from beside this program.
void RestrictLibrarySearch() {
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto restrict = reinterpret_cast<TSetDefaultDllDirectories>(
      reinterpret_cast<void*>(kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr));
  if (!restrict || !restrict(0x800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */)) SetDllDirectoryW(L"");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  RestrictLibrarySearch();
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring uninstaller = arguments && count >= 2 ? arguments[1] : L"";
  if (arguments) LocalFree(arguments);
  const int code = Finalise(uninstaller);
  ScheduleOwnRemoval();
  return code;
}
