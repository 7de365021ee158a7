// The screen's scale for the windows of this program. The program declares
// itself DPI-aware per monitor (its manifest), so the system draws it at the
// monitor's resolution instead of stretching a 96-DPI bitmap: every position
// and size of a window (the layout files' rectangles, the form, its buttons,
// the fonts given in pixels) is scaled here from the 96 DPI it was drawn for.
#pragma once

#include "win32_text.h"  // first: the API headers, without their renaming macros

// Pixels per inch the program's windows are drawn at (96 at 100 %, 144 at
// 150 %): the system's at first; the wizard sets the monitor's when its window
// opens on or moves to a monitor of another resolution.
int ScreenDpi();
void SetScreenDpi(int dpi);
// The resolution of the monitor a window is on (the system's where the
// system cannot tell, before Windows 10).
int WindowDpi(HWND window);
// A length of 96 DPI at the screen's resolution.
inline int Scaled(int length) { return MulDiv(length, ScreenDpi(), 96); }
