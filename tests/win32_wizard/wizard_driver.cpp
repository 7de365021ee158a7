// Drives a setup program's wizard window from outside, as a user would:
// starts the program, finds its window, presses buttons, picks languages,
// types the install folder, and checks what the page shows through the
// Win32 API. Every wait has a time limit.
//
//   wizard_driver PROGRAM [ARGS...] -- STEP...
//
// Steps:
//   next | back | cancel        press that button (it must be visible and
//                               enabled, or become so within a few seconds)
//   lang=N                      pick the N-th item of the language menu
//   dir=FOLDER                  type FOLDER into the page's edit box
//   text=TEXT                   some visible page control shows TEXT (line
//                               breaks as "|")
//   button=ID:TEXT              the button row's button ID (10 language,
//                               12 back, 13 next, 14 cancel) shows TEXT
//   finish                      wait until the run's page moved on to the
//                               finish page (only Cancel left)
//   dump                        print the form's client size and every
//                               visible control of the page
//   dpichange=N                 tell the form it moved to a monitor of N DPI
//                               (the message Windows sends; no rectangle, so
//                               the form keeps its place)
//   shot=FILE                   save the window as it is on the screen as a
//                               24-bit BMP file
// At the end the driver waits for the program to exit and prints its exit
// code; it exits 0 when every step passed and the program ended.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bitmap_file.h"

namespace {
constexpr DWORD kLimitMs = 180000;  // any single wait
// How long a text or a button caption may take to show after the form answers.
constexpr DWORD kSettleMs = 10000;
constexpr int kLanguage = 10, kBack = 12, kNext = 13, kCancel = 14, kFirstLanguage = 1000;

struct TTarget {
  DWORD ProcessId = 0;
  HWND Form = nullptr;
  HWND Panel = nullptr;
};

// The control's own text: GetWindowText of another process's window reads
// only the window caption, which edit boxes do not keep.
std::wstring Text(HWND window) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kLimitMs, &length);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, kLimitMs,
                      &copied);
  text.resize(static_cast<size_t>(copied));
  std::wstring flat;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    flat += text[i] == L'\r' || text[i] == L'\n' ? L'|' : text[i];
  }
  return flat;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring Wide(const char* text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  return wide;
}

void Print(const char* status, const std::wstring& what) {
  std::printf("%s: %ls\n", status, what.c_str());
  std::fflush(stdout);
}

BOOL CALLBACK FindForm(HWND window, LPARAM param) {
  auto* target = reinterpret_cast<TTarget*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == target->ProcessId && ClassOf(window) == L"TFrmMain" && IsWindowVisible(window)) {
    target->Form = window;
    return FALSE;
  }
  return TRUE;
}

// The form's thread has handled everything sent before.
bool Settle(const TTarget& target) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(target.Form, WM_NULL, 0, 0, SMTO_NORMAL, kLimitMs, &result) != 0;
}

std::vector<HWND> PageControls(const TTarget& target) {
  std::vector<HWND> controls;
  for (HWND child = GetWindow(target.Panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child)) controls.push_back(child);
  return controls;
}

// A button the page has not enabled yet (Next while the install folder's
// drive is asked) is waited for, as a user would. The click is sent, not
// posted: the driver goes on once the form has handled it (or after the time
// limit, while a run the click started goes on), so the next step sees the
// page it led to. A posted click could still wait in the queue behind other
// posted messages while Settle's sent one overtook it.
bool Press(const TTarget& target, int id) {
  HWND button = GetDlgItem(target.Form, id);
  const DWORD start = GetTickCount();
  while (button && (!IsWindowVisible(button) || !IsWindowEnabled(button)) && GetTickCount() - start < kSettleMs) {
    Sleep(20);
    Settle(target);
  }
  if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) return false;
  DWORD_PTR result = 0;
  SendMessageTimeoutW(target.Form, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button),
                      SMTO_NORMAL, kLimitMs, &result);
  return true;
}

bool WaitForFinishPage(const TTarget& target) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kLimitMs) {
    if (!IsWindow(target.Form)) return false;
    HWND next = GetDlgItem(target.Form, kNext), back = GetDlgItem(target.Form, kBack);
    HWND cancel = GetDlgItem(target.Form, kCancel);
    if (!IsWindowVisible(next) && !IsWindowVisible(back) && IsWindowVisible(cancel) && IsWindowEnabled(cancel))
      return Settle(target);
    Sleep(20);
  }
  return false;
}

// The window as the screen shows it, as a BMP file.
bool Shot(HWND form, const std::wstring& path) {
  RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(300);  // the display catches up with the drawing
  RECT r;
  if (!GetWindowRect(form, &r)) return false;
  HDC screen = GetDC(nullptr);
  const bool saved = SaveBitmapFile(screen, r.left, r.top, r.right - r.left, r.bottom - r.top, path.c_str());
  ReleaseDC(nullptr, screen);
  return saved;
}

bool RunStep(const TTarget& target, const std::string& step) {
  bool ok = false;
  if (step == "next") ok = Press(target, kNext);
  else if (step == "back") ok = Press(target, kBack);
  else if (step == "cancel") ok = Press(target, kCancel);
  else if (step == "finish") ok = WaitForFinishPage(target);
  else if (step.rfind("lang=", 0) == 0)
    ok = PostMessageW(target.Form, WM_COMMAND, kFirstLanguage + std::stoi(step.substr(5)), 0) != 0;
  else if (step.rfind("dir=", 0) == 0) {
    for (HWND control : PageControls(target))
      if (ClassOf(control) == L"Edit" && !(GetWindowLongW(control, GWL_STYLE) & ES_MULTILINE)) {
        const std::wstring folder = Wide(step.c_str() + 4);
        DWORD_PTR result = 0;
        ok = SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()), SMTO_NORMAL,
                                 kLimitMs, &result) != 0;
        break;
      }
  } else if (step.rfind("text=", 0) == 0) {
    // A page may still be filling its controls when the form first answers
    // (a handler that handles messages itself answers in the middle), so the
    // text is looked for until it shows or the time limit passes.
    const std::wstring wanted = Wide(step.c_str() + 5);
    const DWORD start = GetTickCount();
    do {
      if (!Settle(target)) break;
      for (HWND control : PageControls(target)) ok = ok || Text(control) == wanted;
      if (!ok) Sleep(50);
    } while (!ok && GetTickCount() - start < kSettleMs);
    if (!ok)
      for (HWND control : PageControls(target)) Print("shown", ClassOf(control) + L" " + Text(control));
  } else if (step.rfind("button=", 0) == 0) {
    const size_t colon = step.find(':');
    const int id = std::stoi(step.substr(7, colon - 7));
    const DWORD start = GetTickCount();
    do {
      if (!Settle(target)) break;
      ok = colon != std::string::npos && Text(GetDlgItem(target.Form, id)) == Wide(step.c_str() + colon + 1);
      if (!ok) Sleep(50);
    } while (!ok && GetTickCount() - start < kSettleMs);
    if (!ok) Print("shown", Text(GetDlgItem(target.Form, id)));
  } else if (step.rfind("dpichange=", 0) == 0) {
    const int dpi = std::stoi(step.substr(10));
    DWORD_PTR result = 0;
    ok = SendMessageTimeoutW(target.Form, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi, dpi), 0, SMTO_NORMAL, kLimitMs,
                             &result) != 0;
  } else if (step.rfind("shot=", 0) == 0) {
    ok = Settle(target) && Shot(target.Form, Wide(step.c_str() + 5));
  } else if (step == "dump") {
    Settle(target);
    RECT client;
    GetClientRect(target.Form, &client);
    wchar_t size[32];
    swprintf(size, 32, L"%ldx%ld", client.right, client.bottom);
    Print("form", size);
    for (HWND control : PageControls(target)) {
      RECT r;
      GetWindowRect(control, &r);
      MapWindowPoints(nullptr, target.Panel, reinterpret_cast<POINT*>(&r), 2);
      wchar_t line[64];
      swprintf(line, 64, L"%ld,%ld %ldx%ld ", r.left, r.top, r.right - r.left, r.bottom - r.top);
      Print("control", ClassOf(control) + L" " + line + Text(control));
    }
    ok = true;
  }
  // Cancel on the last page ends the program: nothing is left to settle.
  if (ok && step != "finish" && step != "cancel") ok = Settle(target);
  Print(ok ? "ok" : "FAIL", Wide(step.c_str()));
  return ok;
}

// The arguments as UTF-8, whatever the code page: folders and texts to look
// for may be in any language.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, list[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, list[i], -1, text.data(), n, nullptr, nullptr);
    text.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    arguments.push_back(text);
  }
  LocalFree(list);
  return arguments;
}
}  // namespace

int main() {
  const std::vector<std::string> args = Arguments();
  const int argc = static_cast<int>(args.size());
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  int split = 1;
  while (split < argc && std::string(argv[split]) != "--") ++split;
  if (split < 2) {
    std::fprintf(stderr, "usage: wizard_driver PROGRAM [ARGS...] -- STEP...\n");
    return 2;
  }
  std::wstring command;
  for (int i = 1; i < split; ++i) command += (i > 1 ? L" \"" : L"\"") + Wide(argv[i]) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    Print("FAIL", L"cannot start " + command);
    return 1;
  }
  TTarget target;
  target.ProcessId = process.dwProcessId;
  const DWORD start = GetTickCount();
  while (!target.Form && GetTickCount() - start < kLimitMs) {
    EnumWindows(FindForm, reinterpret_cast<LPARAM>(&target));
    if (!target.Form) {
      if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) break;
    }
  }
  bool passed = target.Form != nullptr;
  if (passed) {
    target.Panel = FindWindowExW(target.Form, nullptr, L"TPanelPage", nullptr);
    Settle(target);
    Print("ok", L"wizard window found");
    for (int i = split + 1; i < argc && passed; ++i) passed = RunStep(target, argv[i]);
  } else {
    Print("FAIL", L"no wizard window");
  }
  // A failed walk ends the program: a short wait for it to close, then force.
  if (!passed && target.Form) PostMessageW(target.Form, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, passed ? kLimitMs : 5000) != WAIT_OBJECT_0) {
    Print("FAIL", L"the program did not end");
    TerminateProcess(process.hProcess, 99);
    passed = false;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("exit code: %lu\n", code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return passed ? 0 : 1;
}
