// A stand-in for a program the setup starts: waits the milliseconds of its
// first argument, then ends with the code of its second.
//
//   win32_child hold FILE MILLISECONDS
// plays a program that holds a file: opens FILE without sharing it, creates
// FILE + ".held" to say so, keeps the file open for the given time, then
// closes it and ends with 0 (2 when FILE cannot be opened).
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc > 3 && std::wcscmp(argv[1], L"hold") == 0) {
    HANDLE file = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    const std::wstring marker = std::wstring(argv[2]) + L".held";
    HANDLE held = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    Sleep(static_cast<DWORD>(_wtoi(argv[3])));
    CloseHandle(file);
    return 0;
  }
  if (argc > 1) Sleep(static_cast<DWORD>(_wtoi(argv[1])));
  return argc > 2 ? _wtoi(argv[2]) : 0;
}
