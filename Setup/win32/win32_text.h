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

// The program's text (UTF-8: paths, registry names, messages) to the wide
// text the API takes, and back.
WideString Wide(const std::string& text);
std::string Narrow(const WideString& wide);
WideString WideText(const std::u16string& text);

// Keeps the system's text for the error code as this thread's last failure;
// returns false.
bool FailWith(DWORD code);
// FailWith(GetLastError()).
bool Failed();
std::string LastFailureText();
// The code of this thread's last failure (0 when none was kept).
DWORD LastFailureCode();
