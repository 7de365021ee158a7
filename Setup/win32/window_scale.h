// The screen's scale for the windows of this program. The program declares
// itself DPI-aware (its manifest), so the system draws it at the screen's
// resolution instead of stretching a 96-DPI bitmap: every position and size
// of a window (the layout files' rectangles, the form, its buttons, the
// fonts given in pixels) is scaled here from the 96 DPI it was drawn for.
#pragma once

#include "win32_text.h"  // first: the API headers, without their renaming macros

// Pixels per inch of the screen (96 at 100 %, 144 at 150 %), read once.
int ScreenDpi();
// A length of 96 DPI at the screen's resolution.
inline int Scaled(int length) { return MulDiv(length, ScreenDpi(), 96); }
