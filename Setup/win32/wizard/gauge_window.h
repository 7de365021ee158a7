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
