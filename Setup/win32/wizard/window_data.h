// What the wizard's own window classes share: the object a window serves,
// kept in its user data from its creation on, and the font of a class that
// draws its own text, kept as a window property.
#pragma once

#include <windows.h>

// On WM_NCCREATE keeps the creation parameter as the window's user data;
// returns the user data (nullptr before WM_NCCREATE).
template <class T>
T* WindowData(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

inline constexpr wchar_t kOwnFontProperty[] = L"TarnFont";

// WM_SETFONT and WM_GETFONT of a class that keeps its font itself (true with
// the answer in result); on WM_DESTROY the property goes and the caller goes
// on as usual (false).
inline bool HandleOwnFont(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_SETFONT:
      SetPropW(window, kOwnFontProperty, reinterpret_cast<HANDLE>(wParam));
      if (LOWORD(lParam)) InvalidateRect(window, nullptr, FALSE);
      result = 0;
      return true;
    case WM_GETFONT:
      result = reinterpret_cast<LRESULT>(GetPropW(window, kOwnFontProperty));
      return true;
    case WM_DESTROY:
      RemovePropW(window, kOwnFontProperty);
      return false;
    default:
      return false;
  }
}

inline HFONT OwnFont(HWND window) { return reinterpret_cast<HFONT>(GetPropW(window, kOwnFontProperty)); }
