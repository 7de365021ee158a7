/*
 * Shows the verification progress window. The class is registered once and the window is sized so
 * that its client area is 321 by 70 at 96 DPI, scaled. The window holds a fixed caption, a status
 * line and a 0 to 100 progress bar. SetStatus and SetBar change those controls and repaint at
 * once, and PumpMessages drains the queue between checks. When creation fails the handles stay
 * null, so every setter does nothing and the destructor frees only what exists.
 */
#include "verify_form.h"

#include <commctrl.h>

#include "system_libraries.h"
#include "window_scale.h"

namespace {
constexpr wchar_t kClassName[] = L"TFrmVerify";
constexpr int kClientWidth = 321, kClientHeight = 70;

// The window has no close box, and Alt+F4 must not take it away while the
// package is checked: closing is refused.
LRESULT CALLBACK VerifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;
  // The system uses the low four bits of SC_ values itself, so they are masked off before the
  // command is compared.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

ATOM RegisterVerifyClass(HINSTANCE instance) {
  // Registration happens once per process; a failed registration leaves the atom zero and is tried
  // again on the next call.
  static ATOM atom = 0;
  if (atom) return atom;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = VerifyProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  atom = RegisterClassExW(&windowClass);
  return atom;
}

// Positions and sizes of 96 DPI, scaled to the screen.
HWND Child(const wchar_t* windowClass, const wchar_t* text, DWORD style, int x, int y, int width, int height,
           HWND parent, HFONT font) {
  HWND child = CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, Scaled(x), Scaled(y),
                               Scaled(width), Scaled(height), parent,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  if (child && font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}
}  // namespace

TVerifyForm::TVerifyForm() {
  InitCommonControlClasses(ICC_PROGRESS_CLASS);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterVerifyClass(instance);

  const DWORD style = WS_POPUP | WS_CAPTION;  // no border icons
  const DWORD exStyle = WS_EX_TOOLWINDOW;
  // The client size is grown to the full window size, including the caption. The result is centred
  // using the screen metrics below.
  RECT frame = {0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  window_ = CreateWindowExW(exStyle, kClassName, L"Verifying Contents", style, left, top, width, height, nullptr,
                            nullptr, instance, nullptr);
  // Without a window, no child control or font is created, and the null handles make SetStatus and
  // SetBar return early.
  if (!window_) return;
  font_ = CreateFontW(-Scaled(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg 2");
  Child(L"STATIC", L"Verifying contents please wait...", 0, 8, 8, 305, 16, window_, font_);
  status_ = Child(L"STATIC", L"Status: 0 out of 0 files verifyed", 0, 8, 32, 305, 16, window_, font_);
  bar_ = Child(PROGRESS_CLASSW, L"", PBS_SMOOTH, 8, 48, 305, 16, window_, font_);
  // The bar starts at 0 of 100 until the first SetBar replaces the range.
  SendMessageW(bar_, PBM_SETRANGE32, 0, 100);
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

TVerifyForm::~TVerifyForm() {
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
}

void TVerifyForm::SetStatus(const std::u16string& text) {
  if (!status_) return;
  SetWindowTextW(status_, reinterpret_cast<const wchar_t*>(text.c_str()));
  UpdateWindow(window_);
}

void TVerifyForm::SetBar(int32_t position, int32_t maximum) {
  if (!bar_) return;
  // The range is set again on each call, so the maximum may change between calls; position 3 of
  // maximum 12 fills a quarter of the bar.
  SendMessageW(bar_, PBM_SETRANGE32, 0, maximum);
  SendMessageW(bar_, PBM_SETPOS, position, 0);
  // Painted at once, because the main thread goes back to checking entries before it would handle
  // WM_PAINT.
  UpdateWindow(bar_);
}

void TVerifyForm::PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // The messages behind WM_QUIT stay queued for the next loop.
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for whoever runs the next loop
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
