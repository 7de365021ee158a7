// How the C++ library reports its own failures in the setup program: a string
// position out of range, a container grown beyond its limit, a thread or lock
// the system refused.
//
// The library raises them through the functions below. Its own versions build
// the standard exception classes, and those bring a second string
// implementation, the system-error categories and a formatter into the
// program, tens of kilobytes. These raise the engine's error with the
// same text instead; every handler of the program catches it as the
// std::exception it is. Allocation and cast failures keep their own types.
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

#include "tarn_error.h"

#if defined(__GLIBCXX__)

namespace {

[[noreturn]] void Raise(const char* text) { throw ETarnError(text ? text : "C++ library failure"); }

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

void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_logic_error(const char* text) { Raise(text); }
void __throw_domain_error(const char* text) { Raise(text); }
void __throw_invalid_argument(const char* text) { Raise(text); }
void __throw_length_error(const char* text) { Raise(text); }
void __throw_out_of_range(const char* text) { Raise(text); }
void __throw_runtime_error(const char* text) { Raise(text); }
void __throw_range_error(const char* text) { Raise(text); }
void __throw_overflow_error(const char* text) { Raise(text); }
void __throw_underflow_error(const char* text) { Raise(text); }

void __throw_out_of_range_fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  throw ETarnError(std::move(text));
}

// Weak: a program that links the library's system-error categories for their
// own sake (the tests do, through the test framework) keeps the library's
// version, which comes with them.
__attribute__((weak)) void __throw_system_error(int code) {
  throw ETarnError(std::string("system error: ") + std::strerror(code));
}

}  // namespace std

#endif
