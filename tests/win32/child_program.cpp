// A stand-in for a program the setup starts: waits the milliseconds of its
// first argument, then ends with the code of its second.
#include <windows.h>

#include <cstdlib>

int wmain(int argc, wchar_t** argv) {
  if (argc > 1) Sleep(static_cast<DWORD>(_wtoi(argv[1])));
  return argc > 2 ? _wtoi(argv[2]) : 0;
}
