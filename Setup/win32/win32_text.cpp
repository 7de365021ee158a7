/*
 * Widens and narrows text through the UTF-16 converters and keeps each thread's last system error
 * code, turning it into the system's message only when LastFailureText asks for it.
 */
#include "win32_text.h"

#include "text_encoding.h"

namespace {
// The code of this thread's last failure (its text is made when asked for:
// a plain value keeps the thread's storage free of destructors).
thread_local DWORD g_lastFailureCode = 0;
// Separates a kept code, which may itself be 0, from no failure at all.
thread_local bool g_failedBefore = false;

std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  WideString text = length ? WideString(buffer, length) : WideString();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  // With no message for the code, for example 1234, the text is "Error 1234.".
  if (text.empty()) return "Error " + std::to_string(code) + ".";
  return Narrow(text);
}
}  // namespace

WideString Wide(const std::string& text) {
  const std::u16string wide = Utf8ToUtf16(text);
  return WideString(wide.begin(), wide.end());
}

std::string Narrow(const WideString& wide) { return Utf16ToUtf8(std::u16string(wide.begin(), wide.end())); }

WideString WideText(const std::u16string& text) { return WideString(text.begin(), text.end()); }

bool FailWith(DWORD code) {
  g_lastFailureCode = code;
  g_failedBefore = true;
  return false;
}

bool Failed() { return FailWith(GetLastError()); }

std::string LastFailureText() { return g_failedBefore ? SystemText(g_lastFailureCode) : std::string(); }

DWORD LastFailureCode() { return g_failedBefore ? g_lastFailureCode : 0; }
