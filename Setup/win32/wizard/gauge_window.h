// The window of a gradient gauge ("TGradGauge" class): paints a TGradGauge's
// values by the gauge's drawing rules into a memory bitmap and copies it at
// once, so progress steps never flicker.
#pragma once

#include <windows.h>

#include "page_controls.h"

// Registers the class once; the control's data pointer is the page control.
void RegisterGaugeClass();
HWND CreateGaugeWindow(HWND parent, TPageControl& control, int id);
// Paints now (the uninstallation run pumps no messages).
void PaintGaugeNow(HWND gauge);
// The widget set's colour value as a COLORREF (system colours resolved).
COLORREF WidgetColourRef(int32_t colour);

// What a layout colour paints. In high-contrast mode the user's own system
// colours replace the layout's (window, window text, highlight), so pages
// stay readable in the scheme the user chose; pictures keep theirs.
enum class TColourRole { Background, Text, Fill, SelectedText, SelectedBackground };
bool HighContrast();
// The system's settings changed: HighContrast asks again.
void HighContrastChanged();
COLORREF LayoutColour(int32_t colour, TColourRole role, bool highContrast);
inline COLORREF LayoutColour(int32_t colour, TColourRole role) { return LayoutColour(colour, role, HighContrast()); }
