// Stands in for a game program a launcher starts: writes the command line it
// was given and the arguments parsed from it, one per line in UTF-8, to
// "received.txt" in its own folder. The file appears whole (written under
// another name first), so a test may read it as soon as it exists.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  std::wstring folder(self, n);
  folder.resize(folder.find_last_of(L'\\') + 1);

  std::string text = Utf8(GetCommandLineW()) + "\n";
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; argv && i < count; ++i) text += Utf8(argv[i]) + "\n";
  if (argv) LocalFree(argv);

  const std::wstring partial = folder + L"received.part", whole = folder + L"received.txt";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return ok && MoveFileW(partial.c_str(), whole.c_str()) ? 0 : 1;
}
