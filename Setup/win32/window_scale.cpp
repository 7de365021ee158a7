#include "window_scale.h"

int ScreenDpi() {
  static int dpi = 0;
  if (dpi == 0) {
    HDC screen = GetDC(nullptr);
    const int read = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    dpi = read > 0 ? read : 96;
  }
  return dpi;
}
