/*
 * Builds the wide command line a launcher passes to CreateProcessW, using heap buffers instead of
 * the C++ library. TWideText is a growable, always-terminated buffer whose Failed flag, once set,
 * makes every later Append do nothing. LauncherCommandLine writes the quoted target path from the
 * launcher's own folder, then hands each argument to AppendQuotedArgument. AppendQuotedArgument
 * decides whether the argument needs quoting and escapes quotes and backslashes.
 */
#include "launcher_command_line.h"

#include <windows.h>

TWideText::~TWideText() {
  if (Data) HeapFree(GetProcessHeap(), 0, Data);
}

void TWideText::Append(const wchar_t* text, size_t length) {
  if (Failed) return;
  // The + 1 keeps room for the terminator. Capacity starts at 256 characters and doubles, so
  // appending 300 characters to an empty text allocates 512.
  if (Length + length + 1 > Capacity) {
    size_t capacity = Capacity ? Capacity : 256;
    while (capacity < Length + length + 1) capacity *= 2;
    void* grown = Data ? HeapReAlloc(GetProcessHeap(), 0, Data, capacity * sizeof(wchar_t))
                       : HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(wchar_t));
    // On a failed allocation the old Data stays allocated, along with what it held; only the flag
    // changes.
    if (!grown) {
      Failed = true;
      return;
    }
    Data = static_cast<wchar_t*>(grown);
    Capacity = capacity;
  }
  for (size_t i = 0; i < length; ++i) Data[Length + i] = text[i];
  Length += length;
  Data[Length] = L'\0';
}

void TWideText::Append(const wchar_t* text) { Append(text, lstrlenW(text)); }

void AppendQuotedArgument(TWideText& out, const wchar_t* argument) {
  // An empty argument is never written bare, so it becomes "" and still counts as an argument.
  bool plain = argument[0] != L'\0';
  for (const wchar_t* c = argument; *c && plain; ++c)
    plain = *c != L' ' && *c != L'\t' && *c != L'\n' && *c != L'\v' && *c != L'"';
  if (plain) {
    out.Append(argument);
    return;
  }
  out.Append(L"\"", 1);
  size_t backslashes = 0;
  // Backslashes are counted instead of copied, because how many are written depends on what
  // follows them. For example, say "hi" becomes "say \"hi\"".
  for (const wchar_t* c = argument; *c; ++c) {
    if (*c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; others stay.
    const size_t written = *c == L'"' ? backslashes * 2 + 1 : backslashes;
    for (size_t i = 0; i < written; ++i) out.Append(L"\\", 1);
    backslashes = 0;
    out.Append(c, 1);
  }
  for (size_t i = 0; i < backslashes * 2; ++i) out.Append(L"\\", 1);
  out.Append(L"\"", 1);
}

void LauncherCommandLine(TWideText& out, const wchar_t* programPath, const wchar_t* target,
                         wchar_t* const* arguments, int count) {
  size_t folder = 0;
  for (size_t i = 0; programPath[i]; ++i)
    if (programPath[i] == L'\\' || programPath[i] == L'/') folder = i;
  out.Append(L"\"", 1);
  out.Append(programPath, folder);
  // "C:" alone would mean the drive's current folder, not its root.
  if (folder == 2 && programPath[1] == L':') out.Append(L"\\", 1);
  out.Append(L"\\", 1);
  out.Append(target);
  out.Append(L"\"", 1);
  for (int i = 0; i < count; ++i) {
    out.Append(L" ", 1);
    AppendQuotedArgument(out, arguments[i]);
  }
}
