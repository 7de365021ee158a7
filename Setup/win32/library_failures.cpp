// How the C++ library reports its own failures in the setup program: a string
// position out of range, a container grown beyond its limit, a thread or lock
// the system refused.
//
// The library raises them through the functions below. Its own versions build
// the standard exception classes, and those bring a second string
// implementation, the system-error categories and a formatter into the
// program, tens of kilobytes. These raise the engine's error with the
// same text instead (in the program built without exceptions: its
// fatal-error handler, the error report). Allocation and cast failures keep
// their own types.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

#include "tarn_error.h"

#if defined(__GLIBCXX__)

namespace {

[[noreturn]] void LibraryFailure(const char* text) { Raise(ETarnError(text ? text : "C++ library failure")); }

// The library's messages with positions ("__pos (which is %zu) > this->size()
// (which is %zu)") use %zu, %lu, %s and %%.
std::string Format(const char* format, va_list args) {
  std::string text;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      text += *p;
      continue;
    }
    const char size = *++p;
    if (size == 'z' || size == 'l') ++p;
    if (*p == 'u') {
      text += size == 'l' ? std::to_string(va_arg(args, unsigned long)) : std::to_string(va_arg(args, size_t));
    } else if (*p == 's') {
      const char* s = va_arg(args, const char*);
      text += s ? s : "(null)";
    } else if (*p == '%') {
      text += '%';
    } else {
      break;  // nothing else is used; the text ends here
    }
  }
  return text;
}

}  // namespace

namespace std {

void __throw_bad_exception() { RaiseStandard<bad_exception>("std::bad_exception"); }
void __throw_bad_alloc() { RaiseStandard<bad_alloc>("std::bad_alloc"); }
void __throw_bad_array_new_length() { RaiseStandard<bad_array_new_length>("std::bad_array_new_length"); }
void __throw_bad_cast() { RaiseStandard<bad_cast>("std::bad_cast"); }
void __throw_bad_typeid() { RaiseStandard<bad_typeid>("std::bad_typeid"); }
void __throw_bad_function_call() { LibraryFailure("bad function call"); }
void __throw_logic_error(const char* text) { LibraryFailure(text); }
void __throw_domain_error(const char* text) { LibraryFailure(text); }
void __throw_invalid_argument(const char* text) { LibraryFailure(text); }
void __throw_length_error(const char* text) { LibraryFailure(text); }
void __throw_out_of_range(const char* text) { LibraryFailure(text); }
void __throw_runtime_error(const char* text) { LibraryFailure(text); }
void __throw_range_error(const char* text) { LibraryFailure(text); }
void __throw_overflow_error(const char* text) { LibraryFailure(text); }
void __throw_underflow_error(const char* text) { LibraryFailure(text); }

void __throw_out_of_range_fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  Raise(ETarnError(std::move(text)));
}

// Weak: a program that links the library's system-error categories for their
// own sake (the tests do, through the test framework) keeps the library's
// version, which comes with them.
__attribute__((weak)) void __throw_system_error(int code) {
  Raise(ETarnError(std::string("system error: ") + std::strerror(code)));
}

}  // namespace std

#endif

#if !defined(__cpp_exceptions)
// Without exceptions, a failed allocation is an error the program reports
// and ends on, like every raised one. (The library's own operator new would
// throw std::bad_alloc and bring the exception machinery back in.)
void* operator new(std::size_t size) {
  if (void* block = std::malloc(size ? size : 1)) return block;
  RaiseStandard<std::bad_alloc>("std::bad_alloc");
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// First use of a function-local static. The library's guard functions report
// a recursive initialisation through the exception machinery; these keep the
// same contract (one thread initialises, the others wait; an initialiser that
// fails lets the next caller try again) with one lock and condition for all,
// as the library does where it has no futex. The guard's first byte says
// "done"; the second "in progress"; its second word names the initialising
// thread.
namespace {
SRWLOCK gGuardLock = SRWLOCK_INIT;
CONDITION_VARIABLE gGuardDone = CONDITION_VARIABLE_INIT;

struct TGuard {
  uint8_t Done;
  uint8_t InProgress;
  uint8_t Unused[2];
  DWORD Owner;
};
static_assert(sizeof(TGuard) == 8, "the guard object is 64 bits");
}  // namespace

extern "C" int __cxa_guard_acquire(uint64_t* object) {
  TGuard* guard = reinterpret_cast<TGuard*>(object);
  if (__atomic_load_n(&guard->Done, __ATOMIC_ACQUIRE)) return 0;
  AcquireSRWLockExclusive(&gGuardLock);
  while (guard->InProgress && !guard->Done) {
    if (guard->Owner == GetCurrentThreadId()) {
      ReleaseSRWLockExclusive(&gGuardLock);
      LibraryFailure("recursive initialisation of a function-local static");
    }
    SleepConditionVariableSRW(&gGuardDone, &gGuardLock, INFINITE, 0);
  }
  const bool initialise = !guard->Done;
  if (initialise) {
    guard->InProgress = 1;
    guard->Owner = GetCurrentThreadId();
  }
  ReleaseSRWLockExclusive(&gGuardLock);
  return initialise ? 1 : 0;
}

extern "C" void __cxa_guard_release(uint64_t* object) {
  TGuard* guard = reinterpret_cast<TGuard*>(object);
  AcquireSRWLockExclusive(&gGuardLock);
  guard->InProgress = 0;
  __atomic_store_n(&guard->Done, 1, __ATOMIC_RELEASE);
  ReleaseSRWLockExclusive(&gGuardLock);
  WakeAllConditionVariable(&gGuardDone);
}

extern "C" void __cxa_guard_abort(uint64_t* object) {
  TGuard* guard = reinterpret_cast<TGuard*>(object);
  AcquireSRWLockExclusive(&gGuardLock);
  guard->InProgress = 0;
  ReleaseSRWLockExclusive(&gGuardLock);
  WakeAllConditionVariable(&gGuardDone);
}
#endif
