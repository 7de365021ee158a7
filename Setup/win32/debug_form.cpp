/*
 * Shows a modal text window listing DebugViewLines, one per line. The window class is registered
 * once per process, and the window is centred on the screen. It holds a read-only rich edit box
 * whose handle is kept in the window's user data, so that DebugProc can resize the box. A local
 * message loop runs until WM_CLOSE destroys the window, and only then is the font freed.
 */
#include "debug_form.h"

#include <windows.h>

#include <richedit.h>

#include "setup_startup.h"
#include "system_libraries.h"
#include "text_encoding.h"
#include "window_scale.h"

namespace {
constexpr wchar_t kClassName[] = L"TFrmDebug";
constexpr int kWidth = 870, kHeight = 600;

LRESULT CALLBACK DebugProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      // The user data stays zero until the box's handle is stored after creation, so an earlier
      // WM_SIZE moves nothing. After that, the box fills the new client area, whose width and
      // height come in lParam's low and high words.
      HWND text = reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (text) MoveWindow(text, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
}  // namespace

void ShowDebugView(const TSetupProcess& process) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // Loading this library registers MSFTEDIT_CLASS. Without it, the text box is not created and the
  // window stays empty.
  LoadSystemLibrary(L"Msftedit.dll");
  // If registration fails, the atom stays zero and the next call tries again.
  static ATOM atom = 0;
  if (!atom) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DebugProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    atom = RegisterClassExW(&windowClass);
  }
  const int width = Scaled(kWidth), height = Scaled(kHeight);
  // With a 1920-pixel screen and an unscaled width of 870, left is (1920 - 870) / 2 = 525.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExW(0, kClassName, L"Debug", WS_OVERLAPPEDWINDOW, left, top, width, height, nullptr,
                                nullptr, instance, nullptr);
  if (!window) return;
  RECT client;
  GetClientRect(window, &client);
  HWND text = CreateWindowExW(0, MSFTEDIT_CLASS, L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                  ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                              0, 0, client.right, client.bottom, window, nullptr, instance, nullptr);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(text));
  HFONT font = CreateFontW(-Scaled(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg 2");
  if (text) {
    SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    std::u16string all;
    for (const std::string& line : DebugViewLines(process)) all += Utf8ToUtf16(line) + u"\r\n";
    SetWindowTextW(text, reinterpret_cast<const wchar_t*>(all.c_str()));
  }
  ShowWindow(window, SW_SHOWNORMAL);
  // Modal: until the window is gone.
  MSG message;
  // IsWindow is tested first, so the loop ends as soon as WM_CLOSE has destroyed the window; a
  // WM_QUIT or an error from GetMessageW also ends it.
  while (IsWindow(window) && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The font is freed only after the text box that used it is gone; it is freed even when the box
  // was never created.
  DeleteObject(font);
}
