/*
 * Caches the screen resolution from its first read (96 if unreadable) and asks for a window's own
 * resolution where GetDpiForWindow exists.
 */
#include "window_scale.h"

namespace {
int g_dpi = 0;
}  // namespace

int ScreenDpi() {
  if (g_dpi == 0) {
    HDC screen = GetDC(nullptr);
    const int read = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    g_dpi = read > 0 ? read : 96;
  }
  return g_dpi;
}

void SetScreenDpi(int dpi) {
  if (dpi > 0) g_dpi = dpi;
}

int WindowDpi(HWND window) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  HMODULE user = GetModuleHandleW(L"user32.dll");
  const auto get = reinterpret_cast<TGetDpiForWindow>(
      reinterpret_cast<void*>(user ? GetProcAddress(user, "GetDpiForWindow") : nullptr));
  const int dpi = get && window ? static_cast<int>(get(window)) : 0;
  return dpi > 0 ? dpi : ScreenDpi();
}
