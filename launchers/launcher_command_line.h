// How a launcher builds the command line of the program it starts. Plain
// buffers on the process heap, so the launchers link no C++ library.
#pragma once

#include <stddef.h>

// Text that grows as it is appended to; Failed is set when memory ran out.
struct TWideText {
  wchar_t* Data = nullptr;  // always terminated once anything was appended
  size_t Length = 0;
  size_t Capacity = 0;
  bool Failed = false;

  TWideText() = default;
  TWideText(const TWideText&) = delete;
  TWideText& operator=(const TWideText&) = delete;
  ~TWideText();
  void Append(const wchar_t* text, size_t length);
  void Append(const wchar_t* text);
};

// Appends one argument written so that the started program's usual argument
// parsing (CommandLineToArgvW, the C runtime's) gives it back unchanged: bare
// when it holds no blank, tab, line break or quote and is not empty;
// otherwise in quotes, with each quote escaped by a backslash and the
// backslashes before a quote or the closing quote doubled.
void AppendQuotedArgument(TWideText& out, const wchar_t* argument);

// The command line: a quote, the folder of programPath without a trailing
// backslash (a drive root keeps its backslash), a backslash, the target, a
// quote, then each argument after a blank.
void LauncherCommandLine(TWideText& out, const wchar_t* programPath, const wchar_t* target,
                         wchar_t* const* arguments, int count);
