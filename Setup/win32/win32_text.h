// Conversions at the Win32 boundary and the per-thread failure reason that
// TWin32System::LastErrorText reports.
#pragma once

#include <windows.h>

// The system interface has members of these names; the API's macros would
// rename them.
#undef CopyFile
#undef DeleteFile
#undef GetDriveType
#undef MessageBox
#undef MoveFile
#undef RegCreateKey
#undef RegDeleteKey
#undef RegDeleteValue

#include <string>

#include "wide_string.h"

// ANSI text (paths, registry names) to the wide text the API takes, and back.
WideString Wide(const std::string& ansi);
std::string Ansi(const WideString& wide);
WideString WideText(const std::u16string& text);
// A path the system gave (the program's own file, the temporary and shell
// folders) as ANSI text that names the same file: a path with characters the
// code page cannot hold (a user name in Cyrillic, say) is given by its short
// form when the volume has one.
std::string SystemPath(const WideString& path);

// Keeps the system's text for the error code as this thread's last failure;
// returns false.
bool FailWith(DWORD code);
// FailWith(GetLastError()).
bool Failed();
std::string LastFailureText();
// The code of this thread's last failure (0 when none was kept).
DWORD LastFailureCode();
