// The setup program's library support as it is built, without exceptions:
// a failure of the C++ library or of an allocation ends in the fatal-error
// handler with the library's text, and a function-local static is made once
// however many threads ask for it at once. Each scenario is its own run:
// library_failures_without_exceptions <scenario>; the test compares the line
// it prints.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "tarn_error.h"

#if defined(__cpp_exceptions)
#error "this test is built without exceptions"
#endif

namespace {

void Report(const char* text) {
  std::printf("report: %s\n", text);
  std::exit(0);
}

void LastResort() {
  std::printf("last resort\n");
  std::exit(0);
}

LONG gMade = 0;

int SlowlyMade() {
  InterlockedIncrement(&gMade);
  Sleep(100);  // long enough for every other thread to arrive meanwhile
  return 42;
}

int Shared() {
  static const int value = SlowlyMade();
  return value;
}

DWORD WINAPI AskShared(void* seen) {
  if (Shared() == 42) InterlockedIncrement(static_cast<LONG*>(seen));
  return 0;
}

int MadeFromItself();
int Recursive() {
  static const int value = MadeFromItself();
  return value;
}
int MadeFromItself() { return Recursive() + 1; }

}  // namespace

int main(int argc, char** argv) {
  SetFatalHandlers(Report, LastResort);
  const std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "static-once") {
    LONG seen = 0;
    HANDLE threads[8];
    for (HANDLE& thread : threads) thread = CreateThread(nullptr, 0, AskShared, &seen, 0, nullptr);
    WaitForMultipleObjects(8, threads, TRUE, INFINITE);
    std::printf("made %ld time(s), seen by %ld thread(s)\n", gMade, seen);
    return 0;
  }
  if (scenario == "static-recursive") std::printf("%d\n", Recursive());
  if (scenario == "allocation") std::printf("%p\n", operator new(~size_t{0} / 2));
  if (scenario == "string-range") std::printf("%s\n", std::string("abc").substr(5).c_str());
  std::printf("unknown scenario or no failure\n");
  return 1;
}
