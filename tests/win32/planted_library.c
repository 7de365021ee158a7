/* Stands in for a DLL an attacker plants beside the setup program: when any
   process loads it, it leaves a file named after itself with ".loaded"
   appended beside it, holding the path of the program that loaded it. It
   does nothing else. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t path[MAX_PATH + 8];
    DWORD n = GetModuleFileNameW(instance, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      lstrcatW(path, L".loaded");
      HANDLE marker = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
      if (marker != INVALID_HANDLE_VALUE) {
        char program[MAX_PATH + 2];
        DWORD length = GetModuleFileNameA(NULL, program, MAX_PATH), written = 0;
        program[length++] = '\n';
        WriteFile(marker, program, length, &written, NULL);
        CloseHandle(marker);
      }
    }
  }
  return TRUE;
}
